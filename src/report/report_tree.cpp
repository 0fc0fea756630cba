#include "report/report_tree.h"

#include <algorithm>
#include <atomic>
#include <optional>

#include "base/utf8.h"

namespace varquil::report {
namespace {

// Glyphs. Each marker is two characters and is followed by a space; a column
// is three characters wide.
constexpr std::string_view kSingle = "\u2500\u2500";  // ──
constexpr std::string_view kTop = "\u256d\u2500";     // ╭─
constexpr std::string_view kFirst = "\u251c\u2500";   // ├─
constexpr std::string_view kMiddle = kFirst;
constexpr std::string_view kBottom = "\u2570\u2500";  // ╰─
constexpr std::string_view kVertical = "\u2502  ";    // │ and two spaces
constexpr std::string_view kBlank = "   ";
constexpr std::string_view kLineSeparator = "\n";
constexpr std::string_view kLinePrefix = "";

// The longest column, and the longest marker with its space, in bytes.
constexpr std::size_t kMaxColumnBytes =
    std::max(kVertical.size(), kBlank.size());
constexpr std::size_t kMaxMarkerBytes =
    std::max({kSingle.size(), kTop.size(), kFirst.size(), kMiddle.size(),
              kBottom.size()}) +
    1;

constexpr std::string_view kEscapeBracket = "\x1b[";
constexpr std::string_view kReset = "\x1b[0m";

// Appends the line as a terminal would show it: a carriage return sends the
// cursor back to the start, and every other character overwrites the one
// under the cursor or extends the line.
void AppendOverstruck(std::string_view line, std::string& out) {
  std::vector<char32_t> shown;
  std::size_t cursor = 0;
  for (std::size_t pos = 0; pos < line.size();) {
    // A byte that starts no valid sequence stands for U+FFFD on its own.
    const std::optional<Utf8Char> decoded = DecodeUtf8(line.substr(pos));
    const Utf8Char d = decoded.value_or(Utf8Char{0xfffd, 1});
    pos += d.length;
    if (d.code_point == U'\r') {
      cursor = 0;
      continue;
    }
    if (cursor < shown.size()) {
      shown[cursor] = d.code_point;
    } else {
      shown.push_back(d.code_point);
    }
    ++cursor;
  }
  for (char32_t c : shown) AppendUtf8(c, out);
}

// Tabs become four spaces and CR LF becomes LF; then every line that still
// holds a carriage return is rebuilt. Appends the result to `out`.
void AppendNormalised(std::string_view text, std::string& out) {
  std::string plain;
  plain.reserve(text.size());
  bool lone_cr = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\t') {
      plain += "    ";
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      // The line feed that follows is copied on the next round.
    } else {
      lone_cr = lone_cr || c == '\r';
      plain += c;
    }
  }
  if (!lone_cr) {
    out += plain;
    return;
  }
  std::string_view rest = plain;
  while (true) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    if (line.find('\r') == std::string_view::npos) {
      out += line;
    } else {
      AppendOverstruck(line, out);
    }
    if (end == std::string_view::npos) break;
    out += '\n';
    rest.remove_prefix(end + 1);
  }
}

std::atomic<bool> colours_on{true};

// Whether each item closes its group, that is whether no item of its level
// follows before a shallower one, found in one backward pass. `more[d]`
// tells whether, from the current position on, an item of level d comes
// before any item of a level below d. Only levels up to the last item seen
// can be set, so the vector is cut back to that level, which keeps the pass
// linear however deep the tree.
std::vector<bool> ClosingItems(const std::vector<int>& levels) {
  std::vector<bool> closes(levels.size());
  std::vector<bool> more;
  for (std::size_t i = levels.size(); i-- > 0;) {
    const auto level = static_cast<std::size_t>(levels[i]);
    closes[i] = level >= more.size() || !more[level];
    more.resize(level + 1);
    more[level] = true;
  }
  return closes;
}

// The marker of an item: whether it is the tree's first item, opens a group
// (comes first at its level below its parent) and closes it.
std::string_view Marker(bool top, bool opens, bool closes) {
  if (opens && closes) return top ? kSingle : kBottom;
  if (top) return kTop;
  if (opens) return kFirst;
  return closes ? kBottom : kMiddle;
}

}  // namespace

void ReportTree::Append(std::string_view text) {
  const std::size_t begin = texts_.size();
  if (text.find_first_of("\t\r") == std::string_view::npos) {
    texts_ += text;
  } else {
    AppendNormalised(text, texts_);
  }
  const std::string_view stored = std::string_view(texts_).substr(begin);
  const auto level = static_cast<std::size_t>(level_);
  const auto lines =
      static_cast<std::size_t>(std::count(stored.begin(), stored.end(), '\n')) +
      1;
  // Separator before the item, its text with its own line feeds, the columns
  // on every line, the marker on the first line and the continuation glyph
  // on every further line.
  render_bound_ += (ends_.empty() ? 0 : kLineSeparator.size()) + stored.size() +
                   lines * (kLinePrefix.size() + level * kMaxColumnBytes) +
                   kMaxMarkerBytes + (lines - 1) * kMaxColumnBytes;
  ends_.push_back(texts_.size());
  levels_.push_back(level_);
}

void ReportTree::Indent() {
  if (!levels_.empty() && levels_.back() >= level_) ++level_;
}

void ReportTree::Outdent() {
  if (level_ > 0) --level_;
}

std::string ReportTree::Render() const {
  const std::size_t count = levels_.size();
  if (count == 0) return {};
  const std::vector<bool> closes = ClosingItems(levels_);

  // The columns of an item depend only on whether each of its ancestors
  // closes its group, so they are kept as one string that grows by a column
  // after each item and is cut back to the next item's level.
  // column_ends[d] is the length of the columns of an item at level d.
  std::string out;
  out.reserve(render_bound_);
  std::string columns(kLinePrefix);
  std::vector<std::size_t> column_ends{columns.size()};
  std::size_t begin = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const auto level = static_cast<std::size_t>(levels_[i]);
    const std::string_view text =
        std::string_view(texts_).substr(begin, ends_[i] - begin);
    begin = ends_[i];

    columns.resize(column_ends[level]);
    column_ends.resize(level + 1);

    const bool top = i == 0;
    const bool opens = top || levels_[i - 1] < levels_[i];
    if (!top) out += kLineSeparator;
    std::size_t end = text.find('\n');
    out += columns;
    out += Marker(top, opens, closes[i]);
    out += ' ';
    out += text.substr(0, end);

    // Further lines of this item and the items below it share the same
    // columns: this item's, then its own continuation glyph.
    columns += closes[i] ? kBlank : kVertical;
    column_ends.push_back(columns.size());
    while (end != std::string_view::npos) {
      const std::size_t start = end + 1;
      end = text.find('\n', start);
      out += kLineSeparator;
      out += columns;
      out += text.substr(start, end == std::string_view::npos
                                    ? std::string_view::npos
                                    : end - start);
    }
  }
  return out;
}

std::string Colourise(std::string_view text, int code) {
  if (!ColoursOn()) return std::string(text);
  std::string start(kEscapeBracket);
  start += std::to_string(code);
  start += 'm';

  std::string coloured;
  coloured.reserve(2 * start.size() + text.size() + kReset.size());
  if (!text.starts_with(kEscapeBracket)) coloured += start;
  // The text, with the colour switched on again after every reset in it.
  for (std::string_view rest = text;;) {
    const std::size_t found = rest.find(kReset);
    if (found == std::string_view::npos) {
      coloured += rest;
      break;
    }
    coloured += rest.substr(0, found + kReset.size());
    coloured += start;
    rest.remove_prefix(found + kReset.size());
  }
  if (!std::string_view(coloured).ends_with(kReset)) coloured += kReset;

  // Drop every colour that is reset at once, in one pass from the left.
  const std::string empty_span = start + std::string(kReset);
  std::string result;
  result.reserve(coloured.size());
  for (std::string_view rest = coloured;;) {
    const std::size_t found = rest.find(empty_span);
    if (found == std::string_view::npos) {
      result += rest;
      break;
    }
    result += rest.substr(0, found);
    rest.remove_prefix(found + empty_span.size());
  }
  return result;
}

bool ColoursFromEnvironment(const Environment& env) {
  if (env.get("FORCE_COLOR") == "1") return true;
  const std::optional<std::string> no_color = env.get("NO_COLOR");
  if (!no_color.has_value() || no_color->empty()) return true;
  return *no_color == "0";
}

void SetColours(bool on) { colours_on.store(on, std::memory_order_relaxed); }

bool ColoursOn() { return colours_on.load(std::memory_order_relaxed); }

}  // namespace varquil::report
