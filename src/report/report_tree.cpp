#include "report/report_tree.h"

namespace varquil::report {

void ReportTree::Append(std::string_view text) {
  items_.push_back({level_, std::string(text)});
}
void ReportTree::Indent() {}
void ReportTree::Outdent() {}
std::string ReportTree::Render() const { return {}; }

std::string Colourise(std::string_view text, int) { return std::string(text); }
bool ColoursFromEnvironment(const Environment&) { return true; }
void SetColours(bool) {}
bool ColoursOn() { return true; }

}  // namespace varquil::report
