#include "encoding/base64.h"

#include <openssl/evp.h>

#include <ostream>
#include <random>
#include <string>
#include <string_view>

#include "gtest/gtest.h"

namespace varquil::encoding {
namespace {

using std::string_view_literals::operator""sv;

struct DecodeCase {
  std::string_view name;
  std::string_view input;
  std::string_view decoded;
  friend void PrintTo(const DecodeCase& c, std::ostream* out) {
    *out << c.name;
  }
};

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, Decodes) {
  const DecodeCase& c = GetParam();
  Result<Bytes> decoded = DecodeBase64(AsBytes(c.input));
  ASSERT_TRUE(decoded) << decoded.error().message;
  EXPECT_EQ(AsText(*decoded), c.decoded);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeTest,
    ::testing::Values(
        DecodeCase{"Empty", "", ""},
        DecodeCase{"OnlyLineBreaks", "\r\n\n\r\r", ""},
        DecodeCase{"OneByte", "Zg==", "f"},
        DecodeCase{"TwoBytes", "Zm8=", "fo"},
        DecodeCase{"ThreeBytes", "Zm9v", "foo"},
        DecodeCase{"Groups", "Zm9vYmFyYg==", "foobarb"},
        DecodeCase{"FullAlphabet", "+/+/AAAA", "\xfb\xff\xbf\0\0\0"sv},
        DecodeCase{"LineBreaksAnywhere", "\nZ\rm\r\n9\nvYm\nFy\r\n", "foobar"},
        DecodeCase{"LineBreakBetweenPads", "Zg=\r\n=", "f"},
        DecodeCase{"LineBreaksAfterPadding", "Zm8=\r\n\n", "fo"},
        // Bits below the last whole byte are not checked.
        DecodeCase{"NonzeroTrailingBits", "Zh==", "f"}),
    [](const auto& row) { return std::string(row.param.name); });

struct ErrorCase {
  std::string_view name;
  std::string_view input;
  size_t offset;
  friend void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }
};

class ErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorTest, NamesTheOffset) {
  const ErrorCase& c = GetParam();
  Result<Bytes> decoded = DecodeBase64(AsBytes(c.input));
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error().message,
            "illegal base64 data at input byte " + std::to_string(c.offset));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorTest,
    ::testing::Values(
        // A byte outside the alphabet, at its own offset.
        ErrorCase{"PemText", "-----BEGIN CERTIFICATE-----", 0},
        ErrorCase{"DerLengthByte", "0\x82\x01\x0a", 1},
        ErrorCase{"Blank", "Zm9v YmFy", 4}, ErrorCase{"Tab", "Zm9vYmFy\t", 8},
        ErrorCase{"Nul", "Zm\0v"sv, 2},
        ErrorCase{"HighByte", "Zm9vYm\xc3\xa9", 6},
        ErrorCase{"UrlAlphabet", "Zm9v-_8=", 4},
        // "=" first or second in a group, at its own offset.
        ErrorCase{"PadFirst", "=", 0},
        ErrorCase{"PadFirstInSecondGroup", "Zm9v====", 4},
        ErrorCase{"PadSecond", "Z===", 1},
        ErrorCase{"PadSecondAfterBreak", "Zm9v\r\nZ=", 7},
        // Third character "=" and fourth not: the first "=", or the length
        // when only line breaks follow it.
        ErrorCase{"PadThenLetter", "Zg=a", 2},
        ErrorCase{"PadBreakThenLetter", "Zg=\r\na", 2},
        ErrorCase{"PadAtEnd", "Zg=", 3},
        ErrorCase{"PadThenBreaks", "Zg=\r\n", 5},
        // After the padding, the first byte that is not a line break.
        ErrorCase{"DataAfterDoublePad", "Zg==Zm9v", 4},
        ErrorCase{"DataAfterSinglePad", "Zm8=\r\nZm9v", 6},
        ErrorCase{"ThirdPad", "Zg===", 4},
        ErrorCase{"BlankAfterPad", "Zm8= ", 4},
        // Ending inside a group: the length minus the characters read in it.
        ErrorCase{"OneCharacter", "Z", 0},
        ErrorCase{"FiveCharacters", "Zm9vY", 4},
        ErrorCase{"SevenCharacters", "Zm9vYmF", 4},
        ErrorCase{"MissingPadWithBreak", "Zm9vYmF\n", 5},
        ErrorCase{"SplitGroupWithBreaks", "Zm9vY\r\nm\r\n", 8}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Base64Test, DecodesWhatOpenSslEncodes) {
  std::mt19937 random(7);
  for (size_t length = 0; length < 200; ++length) {
    Bytes data(length);
    for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
    std::string encoded(4 * ((length + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&encoded[0]),
                                  data.data(), static_cast<int>(length));
    encoded.resize(static_cast<size_t>(n));
    // Line breaks every 64 characters, as PEM bodies and openssl base64 have.
    std::string wrapped;
    for (size_t i = 0; i < encoded.size(); i += 64) {
      wrapped += encoded.substr(i, 64) + "\r\n";
    }
    for (const std::string& text : {encoded, wrapped}) {
      Result<Bytes> decoded = DecodeBase64(AsBytes(text));
      ASSERT_TRUE(decoded) << text << ": " << decoded.error().message;
      EXPECT_EQ(*decoded, data) << text;
    }
  }
}

TEST(Base64Test, PemBodyFormSkipsBlanksAndTabs) {
  Result<Bytes> decoded =
      DecodeBase64IgnoringBlanks(AsBytes(" Zm9v\tYm Fy\r\n Zg =\t= \n"));
  ASSERT_TRUE(decoded) << decoded.error().message;
  EXPECT_EQ(AsText(*decoded), "foobarf");
  // Other faults stay faults.
  EXPECT_FALSE(DecodeBase64IgnoringBlanks(AsBytes("Zm9v\vYmFy")));
  EXPECT_FALSE(DecodeBase64IgnoringBlanks(AsBytes("Zm9 ")));
  EXPECT_FALSE(DecodeBase64IgnoringBlanks(AsBytes("Zg== x")));
}

}  // namespace
}  // namespace varquil::encoding
