#include "encoding/pem.h"

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace varquil::encoding {
namespace {

using ::testing::ElementsAre;
using ::testing::FieldsAre;

// "foobar" and "f" in base64.
constexpr std::string_view kFoobar = "Zm9vYmFy";

struct Found {
  std::string label;
  std::string body;
  friend bool operator==(const Found&, const Found&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Found& found) {
    return out << found.label << ": " << found.body;
  }
};

// Asks for blocks the way certificate decoding does: in the whole text,
// then in the text after the block found last, until none is left.
std::vector<Found> FindAll(std::string_view text) {
  std::vector<Found> found;
  ByteView rest = AsBytes(text);
  while (!rest.empty()) {
    std::optional<PemMatch> match = FindPemBlock(rest);
    if (!match) break;
    found.push_back(
        {match->block.label, std::string(AsText(match->block.body))});
    rest = match->rest;
  }
  return found;
}

struct Case {
  std::string_view name;
  std::string text;
  std::vector<Found> found;
  friend void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }
};

class FindTest : public ::testing::TestWithParam<Case> {};

TEST_P(FindTest, FindsTheBlocks) {
  EXPECT_EQ(FindAll(GetParam().text), GetParam().found);
}

std::string Block(std::string_view label, std::string_view body) {
  return "-----BEGIN " + std::string(label) + "-----\n" + std::string(body) +
         "\n-----END " + std::string(label) + "-----\n";
}

INSTANTIATE_TEST_SUITE_P(
    Lines, FindTest,
    ::testing::Values(
        Case{"Plain", Block("A", kFoobar), {{"A", "foobar"}}},
        Case{"LabelWithBlanks",
             Block("PRIVATE KEY", kFoobar),
             {{"PRIVATE KEY", "foobar"}}},
        Case{"EmptyLabel", Block("", "Zg=="), {{"", "f"}}},
        Case{"CrLf",
             "-----BEGIN A-----\r\nZm9v\r\nYmFy\r\n-----END A-----\r\n",
             {{"A", "foobar"}}},
        Case{"BlanksAndTabsAtLineEnds",
             "-----BEGIN A----- \t\r\nZm9vYmFy\n-----END A-----\t \r\n",
             {{"A", "foobar"}}},
        Case{"BlanksInBody",
             "-----BEGIN A-----\n Zm9v\tYm Fy \n\n-----END A-----\n",
             {{"A", "foobar"}}},
        Case{"NoLineFeedAtEnd",
             "-----BEGIN A-----\nZm9vYmFy\n-----END A-----",
             {{"A", "foobar"}}},
        Case{
            "NoBodyLines", "-----BEGIN A-----\n-----END A-----\n", {{"A", ""}}},
        Case{"TextAround",
             "Certificate:\n  Data: x\n" + Block("A", "Zg==") +
                 "between: text\n" + Block("B", kFoobar) + "after",
             {{"A", "f"}, {"B", "foobar"}}},
        Case{"EndLineWithoutBegin",
             "-----END A-----\n" + Block("A", "Zg=="),
             {{"A", "f"}}}),
    [](const auto& row) { return std::string(row.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Pairing, FindTest,
    ::testing::Values(
        // The first END line pairs with the last BEGIN line before it.
        Case{"BeginWithoutEndPassedOver",
             "-----BEGIN A-----\nZg==\n" + Block("B", kFoobar),
             {{"B", "foobar"}}},
        Case{"InnerBlockWins",
             "-----BEGIN A-----\n" + Block("B", "Zg==") + kFoobar.data() +
                 "\n-----END A-----\n",
             {{"B", "f"}}},
        Case{"BlocksInOrder",
             Block("A", "Zg==") + Block("B", "Zg==") + Block("C", "Zg=="),
             {{"A", "f"}, {"B", "f"}, {"C", "f"}}}),
    [](const auto& row) { return std::string(row.param.name); });

// A candidate that breaks a rule is skipped and the search goes on, so each
// case ends with a good block that must still be found.
INSTANTIATE_TEST_SUITE_P(
    BrokenCandidates, FindTest,
    ::testing::Values(
        Case{"DifferentEndLabel",
             "-----BEGIN A-----\nZg==\n-----END B-----\n" + Block("C", "Zg=="),
             {{"C", "f"}}},
        Case{"EndLabelOfAnotherLength",
             "-----BEGIN A-----\nZg==\n-----END AB-----\n" + Block("C", "Zg=="),
             {{"C", "f"}}},
        Case{"BodyNotBase64",
             Block("A", "Zm9v*mFy") + Block("C", "Zg=="),
             {{"C", "f"}}},
        Case{"BodyMissingPadding",
             Block("A", "Zg=") + Block("C", "Zg=="),
             {{"C", "f"}}},
        Case{
            "TextAfterEndLine",
            "-----BEGIN A-----\nZg==\n-----END A----- x\n" + Block("C", "Zg=="),
            {{"C", "f"}}},
        Case{"ExtraDashOnEndLine",
             "-----BEGIN A-----\nZg==\n-----END A------\n" + Block("C", "Zg=="),
             {{"C", "f"}}},
        Case{"BeginLineNotEndingInDashes",
             "-----BEGIN A----\nZg==\n-----END A----\n" + Block("C", "Zg=="),
             {{"C", "f"}}},
        Case{"BeginLineWithoutLabel",
             "-----BEGIN \nZg==\n-----END -----\n" + Block("C", "Zg=="),
             {{"C", "f"}}},
        Case{"BeginNotAtLineStart",
             " -----BEGIN A-----\nZg==\n-----END A-----\n" + Block("C", "Zg=="),
             {{"C", "f"}}},
        Case{"EndNotAtLineStart",
             "-----BEGIN A-----\nZg==\n -----END A-----\n" + Block("C", "Zg=="),
             {{"C", "f"}}},
        Case{"LowerCaseMarkers",
             "-----begin A-----\nZg==\n-----end A-----\n" + Block("C", "Zg=="),
             {{"C", "f"}}},
        // Only a CR directly before the line feed ends a line; any other CR
        // is text, and blanks and tabs do not hide it.
        Case{"CarriageReturnBeforeBlankOnBeginLine",
             "-----BEGIN A-----\r \nZg==\n-----END A-----\n" +
                 Block("C", "Zg=="),
             {{"C", "f"}}},
        Case{"TwoCarriageReturnsOnBeginLine",
             "-----BEGIN A-----\r\r\nZg==\n-----END A-----\n" +
                 Block("C", "Zg=="),
             {{"C", "f"}}},
        Case{"CarriageReturnBeforeTabOnEndLine",
             "-----BEGIN A-----\nZg==\n-----END A-----\r\t\n" +
                 Block("C", "Zg=="),
             {{"C", "f"}}},
        Case{"TwoCarriageReturnsOnEndLine",
             "-----BEGIN A-----\nZg==\n-----END A-----\r\r\n" +
                 Block("C", "Zg=="),
             {{"C", "f"}}},
        Case{"HeaderLikeLineInBody",
             "-----BEGIN A-----\nZg==\nName: value\n-----END A-----\n" +
                 Block("C", "Zg=="),
             {{"C", "f"}}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(FindPemBlockTest, ReadsHeaderLines) {
  const std::string text =
      "-----BEGIN RSA PRIVATE KEY-----\n"
      "Proc-Type: 4,ENCRYPTED\n"
      " DEK-Info :\tAES-128-CBC:00FF \r\n"
      "\n"
      "Zm9v\nYmFy\n"
      "-----END RSA PRIVATE KEY-----\n";
  std::optional<PemMatch> match = FindPemBlock(AsBytes(text));
  ASSERT_TRUE(match);
  EXPECT_EQ(match->block.label, "RSA PRIVATE KEY");
  EXPECT_THAT(match->block.headers,
              ElementsAre(FieldsAre("Proc-Type", "4,ENCRYPTED"),
                          FieldsAre("DEK-Info", "AES-128-CBC:00FF")));
  EXPECT_EQ(AsText(match->block.body), "foobar");
}

TEST(FindPemBlockTest, HeadersNeedNoBlankLine) {
  std::optional<PemMatch> match =
      FindPemBlock(AsBytes("-----BEGIN A-----\nk: v\nZg==\n-----END A-----\n"));
  ASSERT_TRUE(match);
  EXPECT_THAT(match->block.headers, ElementsAre(FieldsAre("k", "v")));
  EXPECT_EQ(AsText(match->block.body), "f");
}

TEST(FindPemBlockTest, HeaderLinesStopAtTheEndLine) {
  // The END line of a label with a colon is no header line.
  std::optional<PemMatch> match =
      FindPemBlock(AsBytes("-----BEGIN A:B-----\n-----END A:B-----\n"));
  ASSERT_TRUE(match);
  EXPECT_EQ(match->block.label, "A:B");
  EXPECT_TRUE(match->block.headers.empty());
  EXPECT_TRUE(match->block.body.empty());
}

TEST(FindPemBlockTest, RestStartsAfterTheEndLine) {
  const std::string text = "x\n" + Block("A", "Zg==") + "after\n";
  std::optional<PemMatch> match = FindPemBlock(AsBytes(text));
  ASSERT_TRUE(match);
  EXPECT_EQ(AsText(match->rest), "after\n");

  // At the end of the text the rest is empty and still points into it.
  const std::string last = "-----BEGIN A-----\n-----END A----- \r\n";
  match = FindPemBlock(AsBytes(last));
  ASSERT_TRUE(match);
  EXPECT_TRUE(match->rest.empty());
  EXPECT_EQ(match->rest.data(), AsBytes(last).data() + last.size());
}

TEST(LocatePemBlockTest, LeavesTheBodyAsText) {
  const std::string text =
      "x\n-----BEGIN A-----\nk: v\nZm9v\r\n Ym Fy\n-----END A-----\nrest";
  std::optional<PemLocation> location = LocatePemBlock(AsBytes(text));
  ASSERT_TRUE(location);
  EXPECT_EQ(location->label, "A");
  EXPECT_THAT(location->headers, ElementsAre(FieldsAre("k", "v")));
  EXPECT_EQ(AsText(location->body_text), "Zm9v\r\n Ym Fy\n");
  EXPECT_EQ(AsText(location->rest), "rest");
}

TEST(FindPemBlockTest, NoBlock) {
  for (std::string_view text :
       {"", "\n", "no pem here", "-----BEGIN A-----\nZg==\n",
        "Zg==\n-----END A-----\n", "-----BEGIN A-----",
        // A CR at the very end is text, not a line ending.
        "-----BEGIN A-----\nZg==\n-----END A-----\r",
        "-----BEGIN A-----\nZg==\n-----END A----- \r"}) {
    EXPECT_FALSE(FindPemBlock(AsBytes(text))) << text;
  }
}

// Written blocks have lines of 64 characters and read back whole, for
// lengths that end a line, end a group, and need one or two "=".
TEST(AppendPemBlockTest, WritesWhatFindPemBlockReads) {
  struct SizeCase {
    size_t size;
    std::string last_line;
  } cases[] = {
      {0, "-----BEGIN X-----"},
      {1, "AA=="},
      {2, "AAE="},
      {3, "AAEC"},
      {48, "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4v"},
      {49, "MA=="},
  };
  for (const SizeCase& c : cases) {
    Bytes der(c.size);
    for (size_t i = 0; i < der.size(); ++i) der[i] = static_cast<uint8_t>(i);
    std::string text = "before\n";
    AppendPemBlock("X", der, text);
    SCOPED_TRACE(text);
    ASSERT_TRUE(text.ends_with("\n-----END X-----\n"));
    std::string_view body(text);
    body.remove_suffix(std::string_view("\n-----END X-----\n").size());
    EXPECT_EQ(body.substr(body.rfind('\n') + 1), c.last_line);
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos;
         at = end + 1) {
      EXPECT_LE(end - at, 64u);
    }
    ByteView view(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    std::optional<PemMatch> match = FindPemBlock(view);
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->block.label, "X");
    EXPECT_EQ(match->block.body, der);
    EXPECT_TRUE(match->rest.empty());
  }
}

}  // namespace
}  // namespace varquil::encoding
