/*
 * Checks the quoting of text that may hold control characters or broken UTF-8. QuoteText and
 * QuoteLetter run over tables of input and expected output, and Utf8SequenceLength is checked on
 * the sequence lengths that tell whole characters from stray bytes.
 */
#include "base/quote.h"

#include <string>

#include "gtest/gtest.h"

namespace varquil {
namespace {

// The expected string includes the surrounding quote marks.
struct QuoteCase {
  std::string text;
  std::string quoted;
};

TEST(QuoteTextTest, EscapesWhatWouldNotReadBack) {
  // The row with a NUL passes its length, 4, as the literal would otherwise end at its first byte.
  // The zero-width space row splits its literal because a hex escape takes in every hex digit that
  // follows, and "b" is one.
  const QuoteCase cases[] = {
      {"", "\"\""},
      {"plain text", "\"plain text\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"it's", "\"it's\""},
      {"\a\b\f\n\r\t\v", "\"\\a\\b\\f\\n\\r\\t\\v\""},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\x00\\x01\\x1f\\x7f\""},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x94\x92",
       "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x94\x92\""},
      // Stray continuation byte, truncated sequence, overlong "/", UTF-16
      // surrogate, beyond U+10FFFF.
      {"a\x80z", "\"a\\x80z\""},
      {"\xe2\x82", "\"\\xe2\\x82\""},
      {"\xc0\xaf", "\"\\xc0\\xaf\""},
      {"\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},
      {"\xf4\x90\x80\x80", "\"\\xf4\\x90\\x80\\x80\""},
      // C1 control, zero-width space, byte-order mark.
      {"\xc2\x85", "\"\\u0085\""},
      {"a\xe2\x80\x8b"
       "b",
       "\"a\\u200bb\""},
      {"\xef\xbb\xbf", "\"\\ufeff\""},
  };
  for (const QuoteCase& c : cases) {
    EXPECT_EQ(QuoteText(c.text), c.quoted) << c.quoted;
  }
}

// Only the delimiter in use is escaped: here ' gets a backslash and " does not, the reverse of
// QuoteText.
TEST(QuoteLetterTest, SingleQuotes) {
  const QuoteCase cases[] = {
      {"x", "'x'"},        {"'", "'\\''"},  {"\"", "'\"'"},
      {"\\", "'\\\\'"},    {"\t", "'\\t'"}, {"\xc3\xa9", "'\xc3\xa9'"},
      {"\xff", "'\\xff'"},
  };
  for (const QuoteCase& c : cases) {
    EXPECT_EQ(QuoteLetter(c.text), c.quoted) << c.quoted;
  }
}

// Only empty input gives 0. A broken sequence counts as 1, so a loop that advances by the result
// still moves on.
TEST(Utf8SequenceLengthTest, WholeSequencesOrOneByte) {
  EXPECT_EQ(Utf8SequenceLength(""), 0u);
  EXPECT_EQ(Utf8SequenceLength("ab"), 1u);
  EXPECT_EQ(Utf8SequenceLength("\xc3\xa9z"), 2u);
  EXPECT_EQ(Utf8SequenceLength("\xe2\x82\xac"), 3u);
  EXPECT_EQ(Utf8SequenceLength("\xf0\x9f\x94\x92"), 4u);
  EXPECT_EQ(Utf8SequenceLength("\xe2\x82"), 1u);
  EXPECT_EQ(Utf8SequenceLength("\x80\x80"), 1u);
}

}  // namespace
}  // namespace varquil
