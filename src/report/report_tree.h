#ifndef VARQUIL_REPORT_REPORT_TREE_H_
#define VARQUIL_REPORT_REPORT_TREE_H_

#include <cstddef>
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
  // Adds one item at the current level. Tabs become four spaces, CR LF
  // becomes LF, and a line that still holds a carriage return is rebuilt as
  // a terminal would show it. Everything else is kept byte for byte.
  void Append(std::string_view text);
  // Raises the current level by one, unless the tree is empty or the last
  // item is already below the current level.
  void Indent();
  // Lowers the current level by one, unless it is 0.
  void Outdent();
  // The whole tree as text, without a final line feed. Empty tree: "".
  // Runs in time linear in the size of the text it returns.
  std::string Render() const;

 private:
  // Item texts are stored back to back in `texts_`; item i spans
  // [ends_[i - 1], ends_[i]) and sits at `levels_[i]`. This keeps a large
  // tree at a few bytes per item beyond its text.
  std::string texts_;
  std::vector<std::size_t> ends_;
  std::vector<int> levels_;
  int level_ = 0;
  // An upper bound of the rendered size in bytes, kept up to date by Append
  // so that Render can reserve its buffer once.
  std::size_t render_bound_ = 0;
};

// Colour codes used by the report.
inline constexpr int kGreen = 32;
inline constexpr int kRed = 31;
inline constexpr int kRedBackground = 41;

// Wraps the text in the SGR sequence for `code`, or returns it unchanged
// when colours are off. A reset inside the text is followed by the colour
// again; a text that already starts with an escape sequence gets no colour
// in front; an empty text stays empty.
std::string Colourise(std::string_view text, int code);

// The process-wide colour switch. Decide it once, at start-up, before the
// command line is parsed:
//   SetColours(ColoursFromEnvironment(Environment::System()));
// ColoursFromEnvironment only reads the environment; it sets nothing.
bool ColoursFromEnvironment(const Environment& env);
void SetColours(bool on);
bool ColoursOn();

}  // namespace varquil::report

#endif  // VARQUIL_REPORT_REPORT_TREE_H_
