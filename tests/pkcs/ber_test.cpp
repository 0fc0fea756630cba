#include "pkcs/ber.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>

#include "asn1/der.h"
#include "gtest/gtest.h"

namespace varquil::pkcs {
namespace {

// Hex digits, blanks ignored, to bytes.
Bytes Hex(std::string_view hex) {
  Bytes bytes;
  int high = -1;
  for (char c : hex) {
    if (c == ' ') continue;
    const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<uint8_t>(high << 4 | digit));
      high = -1;
    }
  }
  return bytes;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts)
    out.insert(out.end(), part.begin(), part.end());
  return out;
}

struct ConvertCase {
  std::string_view name;
  Bytes ber;
  Bytes der;
  friend void PrintTo(const ConvertCase& c, std::ostream* out) {
    *out << c.name;
  }
};

class ConvertTest : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertTest, GivesDer) {
  Result<Bytes> der = BerToDer(GetParam().ber);
  ASSERT_TRUE(der) << der.error().message;
  EXPECT_EQ(*der, GetParam().der);
}

// The same bytes as a view: into the input when its first object already
// is DER, else into the storage.
TEST_P(ConvertTest, ViewReadsDerWhereItLies) {
  const Bytes& ber = GetParam().ber;
  const Bytes& der = GetParam().der;
  Bytes storage;
  Result<ByteView> view = BerToDerView(ber, &storage);
  ASSERT_TRUE(view) << view.error().message;
  EXPECT_EQ(Bytes(view->begin(), view->end()), der);
  const bool already_der = ber.size() >= der.size() &&
                           std::equal(der.begin(), der.end(), ber.begin());
  EXPECT_EQ(view->data() == ber.data(), already_der);
  EXPECT_EQ(storage.empty(), already_der);
}

// CheckBer accepts what BerToDer converts, and tells whether it already is
// DER.
TEST_P(ConvertTest, CheckTellsWhetherItIsDer) {
  const Bytes& ber = GetParam().ber;
  const Bytes& der = GetParam().der;
  Result<bool> is_der = CheckBer(ber);
  ASSERT_TRUE(is_der) << is_der.error().message;
  EXPECT_EQ(*is_der, ber.size() >= der.size() &&
                         std::equal(der.begin(), der.end(), ber.begin()));
}

// BerReader finds the first value where it stands, and the values inside
// it, which converted one by one make the contents of its DER.
TEST_P(ConvertTest, ReaderReadsTheValuesWhereTheyStand) {
  const Bytes& ber = GetParam().ber;
  Result<asn1::Tlv> der = asn1::ParseTlv(GetParam().der);
  ASSERT_TRUE(der) << der.error().message;
  BerReader reader(ber);
  Result<BerValue> first = reader.Next();
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(first->encoding.data(), ber.data());
  EXPECT_EQ(reader.HasMore(), first->encoding.size() < ber.size());
  Result<Bytes> converted = BerToDer(first->encoding);
  ASSERT_TRUE(converted) << converted.error().message;
  EXPECT_EQ(*converted, Bytes(der->encoding.begin(), der->encoding.end()));
  EXPECT_EQ(first->identifier.size() + asn1::DerLengthSize(der->value.size()),
            der->encoding.size() - der->value.size());
  if (!first->constructed) {
    EXPECT_EQ(Bytes(first->contents.begin(), first->contents.end()),
              Bytes(der->value.begin(), der->value.end()));
    return;
  }
  Bytes contents;
  for (BerReader children(first->contents); children.HasMore();) {
    Result<BerValue> child = children.Next();
    ASSERT_TRUE(child) << child.error().message;
    Result<Bytes> part = BerToDer(child->encoding);
    ASSERT_TRUE(part) << part.error().message;
    contents.insert(contents.end(), part->begin(), part->end());
  }
  EXPECT_EQ(contents, Bytes(der->value.begin(), der->value.end()));
}

const Bytes k200(200, 0xab);

INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertTest,
    ::testing::Values(
        ConvertCase{"DerUnchanged", Hex("30 06 02 01 05 04 01 aa"),
                    Hex("30 06 02 01 05 04 01 aa")},
        ConvertCase{"OnlyFirstObject", Hex("02 01 05 30 80 00 00"),
                    Hex("02 01 05")},
        ConvertCase{"TrailingGarbage", Hex("30 03 02 01 05 ff ff ff"),
                    Hex("30 03 02 01 05")},
        ConvertCase{"Indefinite", Hex("30 80 02 01 05 00 00"),
                    Hex("30 03 02 01 05")},
        ConvertCase{"EmptyIndefinite", Hex("31 80 00 00"), Hex("31 00")},
        ConvertCase{"NestedIndefinite",
                    Hex("30 80 a0 80 30 80 02 01 05 00 00 00 00 00 00"),
                    Hex("30 07 a0 05 30 03 02 01 05")},
        ConvertCase{"IndefiniteInsideDefinite",
                    Hex("30 09 30 80 02 01 05 00 00 05 00"),
                    Hex("30 07 30 03 02 01 05 05 00")},
        ConvertCase{"LongFormShortValue", Hex("04 81 02 aa bb"),
                    Hex("04 02 aa bb")},
        ConvertCase{"LongFormConstructed", Hex("30 81 03 02 01 05"),
                    Hex("30 03 02 01 05")},
        ConvertCase{"IndefiniteGrowsLongLength",
                    Concat({Hex("30 80 04 81 c8"), k200, Hex("00 00")}),
                    Concat({Hex("30 81 cb 04 81 c8"), k200})},
        ConvertCase{"HighTagNumber", Hex("bf 81 01 80 9f 22 01 aa 00 00"),
                    Hex("bf 81 01 04 9f 22 01 aa")},
        // Strings keep their constructed form; only lengths change.
        ConvertCase{"ConstructedString",
                    Hex("24 80 04 01 aa 04 81 01 bb 00 00"),
                    Hex("24 06 04 01 aa 04 01 bb")}),
    [](const auto& row) { return std::string(row.param.name); });

struct ErrorCase {
  std::string_view name;
  Bytes ber;
  std::string_view message;
  friend void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }
};

class ErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorTest, Fails) {
  Result<Bytes> der = BerToDer(GetParam().ber);
  ASSERT_FALSE(der);
  EXPECT_EQ(der.error().message, "ber2der: " + std::string(GetParam().message));
  Result<bool> checked = CheckBer(GetParam().ber);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().message, der.error().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorTest,
    ::testing::Values(
        ErrorCase{"Empty", {}, "offset is after end of ber data"},
        ErrorCase{"NoEndOfContents", Hex("30 80 02 01 05"),
                  "offset is after end of ber data"},
        ErrorCase{"NoLength", Hex("30"),
                  "cannot move offset forward, end of ber data reached"},
        ErrorCase{"TagCut", Hex("bf 81"),
                  "cannot move offset forward, end of ber data reached"},
        ErrorCase{"LengthBytesCut", Hex("30 82 01"),
                  "cannot move offset forward, end of ber data reached"},
        ErrorCase{"EndOfContentsCut", Hex("30 80 02 01 05 00"),
                  "cannot move offset forward, end of ber data reached"},
        ErrorCase{"FiveLengthBytes", Hex("04 85 00 00 00 00 01 aa"),
                  "BER tag length too long"},
        ErrorCase{"ReservedLengthByte", Hex("04 ff"),
                  "BER tag length too long"},
        ErrorCase{"LengthOverTwoGiB", Hex("04 84 80 00 00 00"),
                  "BER tag length is negative"},
        ErrorCase{"LeadingZero", Hex("04 82 00 01 aa"),
                  "BER tag length has leading zero"},
        ErrorCase{"LengthPastData", Hex("30 05 02 01 05"),
                  "BER tag length is more than available data"},
        ErrorCase{"ChildPastParent", Hex("30 03 02 03 01 02 03"),
                  "BER tag length is more than available data"},
        ErrorCase{"IndefinitePrimitive", Hex("04 80 aa 00 00"),
                  "Indefinite form tag must have constructed encoding"},
        ErrorCase{"EndOfContentsWithLength", Hex("30 80 00 01 00"),
                  "Invalid BER format"},
        ErrorCase{"EndOfContentsAtTop", Hex("00 00"), "Invalid BER format"},
        ErrorCase{"EndOfContentsInDefinite", Hex("30 02 00 00"),
                  "Invalid BER format"}),
    [](const auto& row) { return std::string(row.param.name); });

// `depth` constructed values, each inside the one before, indefinite.
Bytes Nested(int depth) {
  Bytes ber;
  for (int i = 0; i < depth; ++i) ber.insert(ber.end(), {0x30, 0x80});
  for (int i = 0; i < depth; ++i) ber.insert(ber.end(), {0x00, 0x00});
  return ber;
}

TEST(BerToDerTest, NestingDepthIsBounded) {
  Result<Bytes> der = BerToDer(Nested(kMaxBerDepth));
  ASSERT_TRUE(der) << der.error().message;
  EXPECT_EQ(der->size(), 2u * kMaxBerDepth);
  der = BerToDer(Nested(kMaxBerDepth + 1));
  ASSERT_FALSE(der);
  EXPECT_EQ(der.error().message, "ber2der: Invalid BER format");
  // Deep enough to exhaust the stack if nothing stopped it.
  EXPECT_FALSE(BerToDer(Nested(1'000'000)));
  EXPECT_FALSE(CheckBer(Nested(1'000'000)));
  EXPECT_FALSE(BerReader(Nested(1'000'000)).Next());
}

}  // namespace
}  // namespace varquil::pkcs
