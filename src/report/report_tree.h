#ifndef VARQUIL_REPORT_REPORT_TREE_H_
#define VARQUIL_REPORT_REPORT_TREE_H_

#include <string>
#include <string_view>
#include <vector>

#include "base/environment.h"

namespace varquil::report {

// The report of one input item: an ordered list of text items, each at a
// nesting level, drawn as a tree with rounded box-drawing characters.
// Items are only ever appended.
class ReportTree {
 public:
  // Adds one item at the current level. Tabs, CR LF and lone carriage
  // returns in the text are normalised first.
  void Append(std::string_view text);
  // Raises the current level by one, unless the tree is empty or the last
  // item is already below the current level.
  void Indent();
  // Lowers the current level by one, unless it is 0.
  void Outdent();
  // The whole tree as text, without a final line feed. Empty tree: "".
  std::string Render() const;

 private:
  struct Item {
    int level;
    std::string text;
  };
  std::vector<Item> items_;
  int level_ = 0;
};

// Colour codes used by the report.
inline constexpr int kGreen = 32;
inline constexpr int kRed = 31;
inline constexpr int kRedBackground = 41;

// Wraps the text in the SGR sequence for `code`, or returns it unchanged
// when colours are off.
std::string Colourise(std::string_view text, int code);

// The process-wide colour switch. Decide it once, at start-up, before the
// command line is parsed.
bool ColoursFromEnvironment(const Environment& env);
void SetColours(bool on);
bool ColoursOn();

}  // namespace varquil::report

#endif  // VARQUIL_REPORT_REPORT_TREE_H_
