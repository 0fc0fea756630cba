/*
 * Builds small trees through scripted calls to Append, Indent and Outdent and compares each
 * drawing with a literal picture, then does the same for two thousand random trees against a
 * second renderer written here. Text normalisation is checked through the drawing as well: a tree
 * of one item is rendered and its margin is cut off again. The colour tests change a switch that
 * outlives a single test, so their fixture puts it back afterwards. The environment tests pass in
 * a lookup backed by a map, so the real environment plays no part.
 */
#include "report/report_tree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/environment.h"

namespace varquil::report {
namespace {

// One call on a tree: Append when `text` is set, else Indent or Outdent.
struct Op {
  // The kind alone decides which call Build makes. A("") is still an append, of an item with no
  // characters, and the text of the two moves is ignored.
  enum Kind { kAppend, kIndent, kOutdent } kind;
  std::string text;
};
Op A(std::string text) { return {Op::kAppend, std::move(text)}; }
const Op kIn{Op::kIndent, ""};
const Op kOut{Op::kOutdent, ""};

// Replays the calls in order on a fresh tree, so the level an item gets depends on the moves that
// come before it in the list.
ReportTree Build(const std::vector<Op>& ops) {
  ReportTree tree;
  for (const Op& op : ops) {
    switch (op.kind) {
      case Op::kAppend:
        tree.Append(op.text);
        break;
      case Op::kIndent:
        tree.Indent();
        break;
      case Op::kOutdent:
        tree.Outdent();
        break;
    }
  }
  return tree;
}

// Keeps the colour switch as each test found it.
class ColourSwitchTest : public ::testing::Test {
 protected:
  // Runs after the test body even when an assertion has failed, so a later test does not inherit
  // the switch.
  void TearDown() override { SetColours(saved_); }

 private:
  // Read while the fixture is constructed. googletest makes a new fixture object for each test
  // before its body runs, so a body may call SetColours at once.
  bool saved_ = ColoursOn();
};

// The name becomes part of the test name, so within a table it must be unique and made of letters,
// digits and underscores.
struct RenderCase {
  std::string name;
  std::vector<Op> ops;
  std::string want;
};
// googletest finds this through argument-dependent lookup, so it has to stay in the namespace of
// RenderCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }

class RenderTest : public ::testing::TestWithParam<RenderCase> {};

TEST_P(RenderTest, DrawsTree) {
  // Held as const, so the test stops compiling if Render ever needs a mutable tree.
  const ReportTree tree = Build(GetParam().ops);
  EXPECT_EQ(tree.Render(), GetParam().want);
  // Rendering changes nothing.
  EXPECT_EQ(tree.Render(), GetParam().want);
}

// A level's column holds a bar while a later item of that level still belongs to the same group,
// and blanks once none does. In ThreeLevels c stands behind two bars, the first leading down to f
// and the second to e. In MultiLineUnderLoneRoot nothing follows root at the top, so its children
// start with three blanks. The drawing has no line feed of its own at the end, but a text ending
// in one gives an extra line with only the columns.
INSTANTIATE_TEST_SUITE_P(
    Trees, RenderTest,
    ::testing::Values(
        RenderCase{"Empty", {}, ""},
        RenderCase{"OnlyLevelMoves", {kIn, kOut, kIn}, ""},
        RenderCase{"Single", {A("x")}, "── x"},
        RenderCase{"ThreeAtTop",
                   {A("first"), A("second"), A("third")},
                   "╭─ first\n"
                   "├─ second\n"
                   "╰─ third"},
        RenderCase{"ThreeLevels",
                   {A("a"), kIn, A("b"), kIn, A("c"), A("d"), kOut, A("e"),
                    kOut, A("f")},
                   "╭─ a\n"
                   "│  ├─ b\n"
                   "│  │  ├─ c\n"
                   "│  │  ╰─ d\n"
                   "│  ╰─ e\n"
                   "╰─ f"},
        RenderCase{"MultiLineUnderLoneRoot",
                   {A("root"), kIn, A("x\ny"), A("z")},
                   "── root\n"
                   "   ├─ x\n"
                   "   │  y\n"
                   "   ╰─ z"},
        RenderCase{"MultiLineClosingItsGroup",
                   {A("p"), kIn, A("q\nr"), kOut, A("s")},
                   "╭─ p\n"
                   "│  ╰─ q\n"
                   "│     r\n"
                   "╰─ s"},
        RenderCase{"FirstItemFollowedOnlyByDeeperOnes",
                   {A("a"), kIn, A("b"), kIn, A("c"), A("d")},
                   "── a\n"
                   "   ╰─ b\n"
                   "      ├─ c\n"
                   "      ╰─ d"},
        RenderCase{
            "DeeperItemsArePassedOver",
            {A("a"), A("b"), kIn, A("c"), kIn, A("d"), kOut, kOut, A("e")},
            "╭─ a\n"
            "├─ b\n"
            "│  ╰─ c\n"
            "│     ╰─ d\n"
            "╰─ e"},
        RenderCase{"GroupOpenedBelowTop",
                   {A("a"), A("b"), kIn, A("c"), A("d"), A("e"), kOut, A("f")},
                   "╭─ a\n"
                   "├─ b\n"
                   "│  ├─ c\n"
                   "│  ├─ d\n"
                   "│  ╰─ e\n"
                   "╰─ f"},
        RenderCase{"LoneItemInsideGroup",
                   {A("a"), kIn, A("b"), kIn, A("c"), kOut, A("d")},
                   "── a\n"
                   "   ├─ b\n"
                   "   │  ╰─ c\n"
                   "   ╰─ d"},
        RenderCase{"EmptyTexts",
                   {A(""), kIn, A(""), kOut, A("")},
                   "╭─ \n"
                   "│  ╰─ \n"
                   "╰─ "},
        RenderCase{"TextEndingWithLineFeedInsideGroup",
                   {A("x\n"), A("y")},
                   "╭─ x\n"
                   "│  \n"
                   "╰─ y"},
        RenderCase{"TextEndingWithLineFeedClosingGroup",
                   {A("a"), kIn, A("x\n")},
                   "── a\n"
                   "   ╰─ x\n"
                   "      "},
        RenderCase{"OnlyLineFeeds",
                   {A("\n\n")},
                   "── \n"
                   "   \n"
                   "   "},
        RenderCase{"IndentOnEmptyTreeDoesNothing",
                   {kIn, A("a"), A("b")},
                   "╭─ a\n"
                   "╰─ b"},
        RenderCase{"DoubleIndentRaisesOnce",
                   {A("a"), kIn, kIn, A("b")},
                   "── a\n"
                   "   ╰─ b"},
        RenderCase{"OutdentAtTopDoesNothing",
                   {kOut, A("a"), kOut, kOut, A("b")},
                   "╭─ a\n"
                   "╰─ b"},
        RenderCase{"SeveralOutdentsAtOnce",
                   {A("a"), kIn, A("b"), kIn, A("c"), kIn, A("d"), kOut, kOut,
                    kOut, A("e")},
                   "╭─ a\n"
                   "│  ╰─ b\n"
                   "│     ╰─ c\n"
                   "│        ╰─ d\n"
                   "╰─ e"},
        RenderCase{"IndentsAfterOutdentsStopOneAboveLastItem",
                   {A("a"), kIn, A("b"), kIn, A("c"), kOut, kOut, kIn, kIn, kIn,
                    kIn, kIn, A("d")},
                   "── a\n"
                   "   ╰─ b\n"
                   "      ╰─ c\n"
                   "         ╰─ d"},
        RenderCase{"EscapesTakeNoPartInLayout",
                   {A("\x1b[32mok\x1b[0m"), kIn, A("\x1b[41mbad\nx\x1b[0m"),
                    kOut, A("z")},
                   "╭─ \x1b[32mok\x1b[0m\n"
                   "│  ╰─ \x1b[41mbad\n"
                   "│     x\x1b[0m\n"
                   "╰─ z"}),
    [](const auto& row) { return row.param.name; });

// Renders straight from the definitions of the facts of each item, scanning
// forward from every item.
std::string ReferenceRender(
    const std::vector<std::pair<int, std::string>>& items) {
  // Tells whether the line at depth d goes on below item i. Deeper items are skipped until one at
  // level d or a shallower one settles it. With levels 0, 1, 2, 1 the call more(1, 1) passes over
  // the 2 and finds the last 1, so it is true, while more(0, 0) runs off the end and is false.
  const auto more = [&](std::size_t i, int d) {
    for (std::size_t j = i + 1; j < items.size(); ++j) {
      if (items[j].first == d) return true;
      // A shallower item ends the group, so an equal level found after it would belong to another
      // parent.
      if (items[j].first < d) return false;
    }
    return false;
  };
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& [level, text] = items[i];
    const bool top = i == 0;
    // An item opens a group when the one before it is shallower. After a deeper one it returns to
    // a group that is already open. Testing `top` first keeps the index from going below zero.
    const bool opens = top || items[i - 1].first < level;
    const bool closes = !more(i, level);
    const bool alone = opens && closes;
    std::string columns;
    // Stops short of the item's own level, whose column is filled by the marker or, on further
    // lines, by a bar or blanks.
    for (int d = 0; d < level; ++d) columns += more(i, d) ? "│  " : "   ";
    // The order of the tests matters. The first item also counts as opening a group, so `top` has
    // to be asked before `opens`. The first item of a deeper group gets "├─" because the line
    // reaches it from its parent; "╭─" is left to the first item of the whole tree.
    std::string marker = alone && top ? "──"
                         : alone      ? "╰─"
                         : top        ? "╭─"
                         : opens      ? "├─"
                         : closes     ? "╰─"
                                      : "├─";
    // The line feed goes before each item but the first, which leaves none at the end.
    if (!top) out += "\n";
    std::size_t start = 0;
    // Runs at least once, so an empty text still draws its marker. "end\n" takes two passes: "end"
    // beside the marker, then a line that holds only columns.
    for (bool first = true;; first = false) {
      const std::size_t end = text.find('\n', start);
      if (!first) out += "\n";
      out += columns;
      // Both fillers are as wide as the marker and its blank, so further lines start right below
      // the text of the first.
      out += first ? marker + " " : (closes ? "   " : "│  ");
      // On the last line `end` is npos and the count is far too large, which substr cuts to what
      // is left. `start` can equal the size of the text but not exceed it, so substr does not
      // throw.
      out += text.substr(start, end - start);
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  return out;
}

TEST(RenderReferenceTest, MatchesItemFactsOnRandomTrees) {
  // These cover a line feed inside, at the end and alone, besides plain and empty text. None holds
  // a tab or carriage return, because ReferenceRender draws texts as given and does not normalise
  // them.
  const std::vector<std::string> texts = {"x", "", "two\nlines", "end\n", "\n"};
  // A fixed seed makes a failing round repeatable. The standard fixes the generator's numbers but
  // not how the distributions use them, so rounds may differ between standard libraries.
  std::mt19937 random(20240601);
  for (int round = 0; round < 2000; ++round) {
    ReportTree tree;
    std::vector<std::pair<int, std::string>> items;
    int level = 0;
    const int ops = std::uniform_int_distribution<int>(0, 60)(random);
    for (int k = 0; k < ops; ++k) {
      switch (std::uniform_int_distribution<int>(0, 5)(random)) {
        case 0:
        case 1:
          tree.Indent();
          // The level may rise to one above the last item and no further, and not at all before
          // the first item. After an item at level 1, a first Indent goes from 1 to 2 and a second
          // finds 1 >= 2 false and stays.
          if (!items.empty() && items.back().first >= level) ++level;
          break;
        case 2:
          tree.Outdent();
          if (level > 0) --level;
          break;
        default: {
          const std::string& text = texts[random() % texts.size()];
          tree.Append(text);
          items.emplace_back(level, text);
        }
      }
    }
    // ASSERT leaves the test at the first mismatch, so a failure prints one pair of drawings and
    // its round.
    ASSERT_EQ(tree.Render(), ReferenceRender(items)) << "round " << round;
  }
}

// The text stored for one item, read back from the rendering of a tree that
// holds only that item: "── " before the first line and three blanks before
// every further one.
std::string Stored(std::string_view text) {
  ReportTree tree;
  tree.Append(text);
  const std::string rendered = tree.Render();
  EXPECT_TRUE(rendered.starts_with("── ")) << rendered;
  std::string stored;
  // The prefix is measured in bytes. Each dash takes three in UTF-8, so with the blank the loop
  // starts at 7.
  for (std::size_t i = std::string_view("── ").size(); i < rendered.size();
       ++i) {
    stored += rendered[i];
    if (rendered[i] == '\n') {
      EXPECT_EQ(rendered.substr(i + 1, 3), "   ");
      // Steps over the margin; the loop's own increment then lands on the first byte of the next
      // line.
      i += 3;
    }
  }
  return stored;
}

struct NormaliseCase {
  std::string name;
  std::string text;
  std::string want;
};
void PrintTo(const NormaliseCase& c, std::ostream* os) { *os << c.name; }

class NormaliseTest : public ::testing::TestWithParam<NormaliseCase> {};

// Stored makes expectations of its own, so a case can also fail on the margin and not just on the
// text.
TEST_P(NormaliseTest, StoresNormalisedText) {
  EXPECT_EQ(Stored(GetParam().text), GetParam().want);
}

// A lone carriage return goes back to the start of its line and later characters replace earlier
// ones, place by place: "abcdef" becomes "xycdef" and then "zycdef". Places are characters, so X
// replaces all three bytes of U+65E5. Only lines with such a return are rebuilt; there each
// invalid byte turns into U+FFFD, while \x80 on another line stays. Some literals are split
// because a hex escape would swallow a following b, and the explicit length 7 carries the NUL
// byte, at which a plain literal would end.
INSTANTIATE_TEST_SUITE_P(
    Texts, NormaliseTest,
    ::testing::Values(
        NormaliseCase{"Plain", "plain text", "plain text"},
        NormaliseCase{"Empty", "", ""}, NormaliseCase{"Tab", "a\tb", "a    b"},
        NormaliseCase{"TabsHaveNoStops", "ab\t\tc", "ab        c"},
        NormaliseCase{"CrLf", "abc\r\ndef", "abc\ndef"},
        NormaliseCase{"CrLfThenLoneCr", "abc\r\ndef\rghi", "abc\nghi"},
        NormaliseCase{"LoneCrOverwrites", "abc\rX", "Xbc"},
        NormaliseCase{"TrailingCr", "ab\r", "ab"},
        NormaliseCase{"LineOfOnlyCr", "x\n\r", "x\n"},
        NormaliseCase{"CrBeforeCrLf", "\r\r\n", "\n"},
        NormaliseCase{"SeveralCrs", "abcdef\rxy\rz", "zycdef"},
        NormaliseCase{"TabInRebuiltLine", "a\tb\rX", "X    b"},
        NormaliseCase{"OtherLinesUntouched", "\x80 \x1b[1m\nab\rX",
                      "\x80 \x1b[1m\nXb"},
        NormaliseCase{"CharactersNotBytes", "h\u00e9llo\rXY", "XYllo"},
        NormaliseCase{"WideCharacterIsOnePlace", "\u65e5\u672cab\rX",
                      "X\u672cab"},
        NormaliseCase{"FourByteCharacter", "\U0001F600xy\ra", "axy"},
        NormaliseCase{"ValidReplacementCharacterStays", "a\uFFFD\rb",
                      "b\uFFFD"},
        NormaliseCase{"InvalidByteInRebuiltLine",
                      "a\x80"
                      "b\rX",
                      "X\uFFFD"
                      "b"},
        NormaliseCase{"EveryInvalidByteCounts", "\xff\xfe\r", "\uFFFD\uFFFD"},
        NormaliseCase{"TruncatedSequence", "\xe2\x94\rZ", "Z\uFFFD"},
        NormaliseCase{"SequenceCutByCr", "\xe2\x94\r\x80", "\uFFFD\uFFFD"},
        NormaliseCase{"Surrogate", "\xed\xa0\x80\r", "\uFFFD\uFFFD\uFFFD"},
        NormaliseCase{"Overlong", "\xc0\xaf\r", "\uFFFD\uFFFD"},
        NormaliseCase{"AboveUnicodeRange", "\xf4\x90\x80\x80\r",
                      "\uFFFD\uFFFD\uFFFD\uFFFD"},
        NormaliseCase{"ControlsAndEscapesKept",
                      std::string("\x1b[1m\x07 \x00 ", 7),
                      std::string("\x1b[1m\x07 \x00 ", 7)}),
    [](const auto& row) { return row.param.name; });

struct ColouriseCase {
  std::string name;
  std::string text;
  int code;
  std::string want;
};
void PrintTo(const ColouriseCase& c, std::ostream* os) { *os << c.name; }

// Uses WithParamInterface because TestWithParam brings its own Test base, and together with
// ColourSwitchTest there would be two.
class ColouriseTest : public ColourSwitchTest,
                      public ::testing::WithParamInterface<ColouriseCase> {};

TEST_P(ColouriseTest, WrapsWhenOn) {
  SetColours(true);
  EXPECT_EQ(Colourise(GetParam().text, GetParam().code), GetParam().want);
}

// Runs the same rows with the switch off. `want` is not used here: the text must come back
// unchanged, with any escapes it already had.
TEST_P(ColouriseTest, KeepsTextWhenOff) {
  SetColours(false);
  EXPECT_EQ(Colourise(GetParam().text, GetParam().code), GetParam().text);
}

// A reset inside the text would end the colour early, so the start code is repeated after it when
// more text follows, as in InnerResetReapplied. A text that ends with a reset gets no second one,
// and one that starts with an escape gets no start code.
INSTANTIATE_TEST_SUITE_P(
    Texts, ColouriseTest,
    ::testing::Values(ColouriseCase{"Green", "Currently Valid", kGreen,
                                    "\x1b[32mCurrently Valid\x1b[0m"},
                      ColouriseCase{"Red", "(invalid URL) x", kRed,
                                    "\x1b[31m(invalid URL) x\x1b[0m"},
                      ColouriseCase{"RedBackground", "Expired", kRedBackground,
                                    "\x1b[41mExpired\x1b[0m"},
                      ColouriseCase{"Empty", "", kGreen, ""},
                      ColouriseCase{"InnerResetReapplied",
                                    "a\x1b[0m"
                                    "b",
                                    kRedBackground,
                                    "\x1b[41ma\x1b[0m\x1b[41mb\x1b[0m"},
                      ColouriseCase{"EndsWithReset", "ok\x1b[0m", kGreen,
                                    "\x1b[32mok\x1b[0m"},
                      ColouriseCase{"StartsWithEscape", "\x1b[1mbold", kGreen,
                                    "\x1b[1mbold\x1b[0m"},
                      ColouriseCase{"AlreadyColoured", "\x1b[32mok\x1b[0m",
                                    kRedBackground, "\x1b[32mok\x1b[0m"},
                      ColouriseCase{"OnlyReset", "\x1b[0m", kGreen, "\x1b[0m"},
                      ColouriseCase{"MultiLine", "one\ntwo", kGreen,
                                    "\x1b[32mone\ntwo\x1b[0m"}),
    [](const auto& row) { return row.param.name; });

// Colour is added before the tree splits the text into lines, so the start code lands on the first
// line and the reset on the last, with the second line's columns between them.
TEST_F(ColourSwitchTest, ColouredMultiLineItem) {
  SetColours(true);
  ReportTree tree;
  tree.Append("a");
  tree.Indent();
  tree.Append(Colourise("x\ny", kGreen));
  tree.Append("z");
  EXPECT_EQ(tree.Render(),
            "── a\n"
            "   ├─ \x1b[32mx\n"
            "   │  y\x1b[0m\n"
            "   ╰─ z");
}

struct SwitchCase {
  std::string name;
  // std::less<> lets find take a string_view without building a string first.
  std::map<std::string, std::string, std::less<>> variables;
  bool want;
};
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

class ColoursFromEnvironmentTest : public ::testing::TestWithParam<SwitchCase> {
};

TEST_P(ColoursFromEnvironmentTest, Decides) {
  const auto& variables = GetParam().variables;
  Environment env{
      .now = {},
      .get = [&](std::string_view name) -> std::optional<std::string> {
        const auto it = variables.find(name);
        // Keeps an unset variable apart from one set to an empty string.
        if (it == variables.end()) return std::nullopt;
        return it->second;
      },
  };
  EXPECT_EQ(ColoursFromEnvironment(env), GetParam().want);
}

// In these rows FORCE_COLOR settles the matter only when it is "1"; with "2", "true", "0" or
// nothing the answer comes from NO_COLOR. That turns colours off unless it is unset, empty or
// exactly "0". The value is not trimmed, so " 0" turns them off.
INSTANTIATE_TEST_SUITE_P(
    Variables, ColoursFromEnvironmentTest,
    ::testing::Values(
        SwitchCase{"NothingSet", {}, true},
        SwitchCase{"NoColorEmpty", {{"NO_COLOR", ""}}, true},
        SwitchCase{"NoColorOne", {{"NO_COLOR", "1"}}, false},
        SwitchCase{"NoColorZero", {{"NO_COLOR", "0"}}, true},
        SwitchCase{"NoColorFalse", {{"NO_COLOR", "false"}}, false},
        SwitchCase{"NoColorPaddedZero", {{"NO_COLOR", " 0"}}, false},
        SwitchCase{"ForceBeatsNoColor",
                   {{"FORCE_COLOR", "1"}, {"NO_COLOR", "1"}},
                   true},
        SwitchCase{"ForceTwoLeavesItToNoColor",
                   {{"FORCE_COLOR", "2"}, {"NO_COLOR", "1"}},
                   false},
        SwitchCase{"ForceTrueLeavesItToNoColor",
                   {{"FORCE_COLOR", "true"}, {"NO_COLOR", "yes"}},
                   false},
        SwitchCase{"ForceZeroAlone", {{"FORCE_COLOR", "0"}}, true},
        SwitchCase{"ForceEmptyNoColorZero",
                   {{"FORCE_COLOR", ""}, {"NO_COLOR", "0"}},
                   true}),
    [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace varquil::report
