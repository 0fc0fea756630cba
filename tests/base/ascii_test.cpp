#include "base/ascii.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "gtest/gtest.h"

namespace varquil {
namespace {

// Bytes outside ASCII (here the two bytes of "É" and "é") are never folded,
// whatever the locale would say about them.
TEST(AsciiTest, FoldsAsciiLettersOnly) {
  EXPECT_EQ(ToLowerAscii("GZip-Ä É09[@`{"), "gzip-Ä É09[@`{");
  EXPECT_EQ(ToUpperAscii('q'), 'Q');
  EXPECT_EQ(ToUpperAscii('\xe9'), '\xe9');
  EXPECT_EQ(ToLowerAscii('\xc9'), '\xc9');
}

TEST(AsciiTest, ComparesIgnoringCase) {
  struct Case {
    std::string_view a;
    std::string_view b;
    bool equal;
    bool ends_with;
  };
  const Case cases[] = {
      {"User-Agent", "user-agent", true, true},
      {"", "", true, true},
      {"www.Example.COM", ".example.com", false, true},
      {"example.com", "www.example.com", false, false},
      {"\xc3\x89", "\xc3\xa9", false, false},
      {"a[", "A{", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EqualsIgnoringAsciiCase(c.a, c.b), c.equal) << c.a;
    EXPECT_EQ(EndsWithIgnoringAsciiCase(c.a, c.b), c.ends_with) << c.a;
  }
}

TEST(AsciiTest, Classes) {
  for (char c : std::string_view("azAZ09")) {
    EXPECT_TRUE(IsAsciiAlphanumeric(c)) << c;
  }
  for (char c : std::string_view("@[`{/:_-\x80\xff")) {
    EXPECT_FALSE(IsAsciiAlphanumeric(c)) << c;
  }
  EXPECT_TRUE(IsAsciiDigit('7'));
  EXPECT_FALSE(IsAsciiDigit('a'));
  EXPECT_TRUE(IsAsciiLetter('z'));
  EXPECT_FALSE(IsAsciiLetter('5'));
}

// Two digits a byte, so that values below 16 keep their leading zero, and
// the result is appended to what the text holds.
TEST(AsciiTest, AppendsLowerHex) {
  const uint8_t bytes[] = {0x00, 0x0f, 0x10, 0xab, 0xff};
  std::string text = "#";
  AppendLowerHex(bytes, text);
  EXPECT_EQ(text, "#000f10abff");
  AppendLowerHex({}, text);
  EXPECT_EQ(text, "#000f10abff");
  EXPECT_EQ(LowerHexDigit(0x3c), 'c');
  EXPECT_EQ(LowerHex(bytes), "000f10abff");
  EXPECT_EQ(LowerHex({}), "");
}

TEST(AsciiTest, AppendsPercentEscapesInUpperHex) {
  std::string text = "a";
  const uint8_t bytes[] = {0x00, 0x0a, 0x7f, 0xc3};
  for (uint8_t byte : bytes) AppendPercentEscape(byte, text);
  EXPECT_EQ(text, "a%00%0A%7F%C3");
}

TEST(AsciiTest, ReadsHexBytes) {
  EXPECT_EQ(HexByteValue('0', '0'), 0x00);
  EXPECT_EQ(HexByteValue('7', 'f'), 0x7f);
  EXPECT_EQ(HexByteValue('F', 'e'), 0xfe);
  EXPECT_EQ(HexByteValue('g', '0'), -1);
  EXPECT_EQ(HexByteValue('0', ' '), -1);
}

}  // namespace
}  // namespace varquil
