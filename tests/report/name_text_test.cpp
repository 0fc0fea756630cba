/*
 * Checks the text that NameText writes for an X.509 name, and the self-issued test that goes by
 * this text instead of the encoding. The first table gives MakeName values that are already
 * decoded, so its rows show how order, joining, escaping and the hex form follow from the text.
 * The second table starts from a string type's tag and content octets and so also covers decoding,
 * whose failures must reach the text as replacement characters. Both tables feed parameterized
 * tests that compare the whole text, so a further rule takes a new row and no new test body.
 */
#include "report/name_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asn1/tag.h"
#include "verify/name_builder.h"

namespace varquil::report {
namespace {

struct Attribute {
  std::string type;  // dotted
  std::string value;
  // Rows may leave the tag out because the text does not depend on it: the given name "Ann"
  // carries 0x0c here and is still expected as #1303416e6e, with the tag 0x13 of PrintableString.
  uint8_t tag = 0x0c;  // UTF8String
};

// A name from RDNs of attributes, in encoded order. Only the fields that the
// text reads are filled.
x509::Name MakeName(const std::vector<std::vector<Attribute>>& rdns) {
  x509::Name name;
  for (const auto& rdn : rdns) {
    x509::RelativeDistinguishedName attributes;
    for (const Attribute& attribute : rdn) {
      // With value_tlv empty, the hex form of an unlisted type cannot be copied from an encoding;
      // it has to be built from value_text.
      attributes.push_back({.type = x509::Oid::FromString(attribute.type),
                            .value_tag = attribute.tag,
                            .value_text = attribute.value,
                            .value_tlv = {}});
    }
    // Each inner list becomes one RDN: two attributes in one list make a multi-valued RDN, while
    // two lists of one attribute make two RDNs.
    name.rdns.push_back(std::move(attributes));
  }
  return name;
}

constexpr char kC[] = "2.5.4.6";
constexpr char kSt[] = "2.5.4.8";
constexpr char kL[] = "2.5.4.7";
constexpr char kStreet[] = "2.5.4.9";
constexpr char kPostalCode[] = "2.5.4.17";
constexpr char kO[] = "2.5.4.10";
constexpr char kOu[] = "2.5.4.11";
constexpr char kCn[] = "2.5.4.3";
constexpr char kSerialNumber[] = "2.5.4.5";
// This type and kSurname have no short name in the text. They are expected in dotted form, and
// their value normally as a number sign and the hex of its DER encoding.
constexpr char kGivenName[] = "2.5.4.42";
constexpr char kSurname[] = "2.5.4.4";

struct NameCase {
  std::string label;
  std::vector<std::vector<Attribute>> rdns;
  // Listed types stand in the fixed order SERIALNUMBER, CN, OU, O, POSTALCODE, STREET, L, ST, C,
  // wherever rdns has them. Unlisted types follow, the last encoded one first.
  std::string text;
};

// Shows the case's label in test output instead of its bytes.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

class NameTextTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameTextTest, WritesText) {
  EXPECT_EQ(NameText(MakeName(GetParam().rdns)), GetParam().text);
}

// U+FFFD in UTF-8. Invalid input gives one of these for each byte, not for each broken sequence:
// the cut-off e2 82 gives two, the overlong c0 80 two and the surrogate ed a0 80 three.
const std::string kReplacement = "\xef\xbf\xbd";

// Values of OU join with a plus sign even when another RDN stands between them, but CN and
// SERIALNUMBER keep just their last value. A blank is escaped at either end of a value and not
// inside it, a number sign just at the start. An unlisted type's value is encoded as
// PrintableString if its characters all belong to that set, otherwise as UTF8String: "a*b" gives
// 0c 03 61 2a 62, since the asterisk is outside the set. If the value is not valid UTF-8, there is
// no hex form and the escaped text stands in its place.
INSTANTIATE_TEST_SUITE_P(
    Cases, NameTextTest,
    ::testing::Values(
        NameCase{"Empty", {}, ""},
        NameCase{"MultiValuedOu",
                 {{{kC, "DE", 0x13}},
                  {{kO, "Demo Org"}},
                  {{kOu, "Ops"}, {kOu, "Web"}},
                  {{kCn, "Demo Leaf"}}},
                 "CN=Demo Leaf,OU=Ops+OU=Web,O=Demo Org,C=DE"},
        NameCase{"ValuesOfOneTypeJoinAcrossRdns",
                 {{{kOu, "Ops"}}, {{kO, "Demo Org"}}, {{kOu, "Web"}}},
                 "OU=Ops+OU=Web,O=Demo Org"},
        NameCase{"FixedTypeOrderWhateverTheEncodedOrder",
                 {{{kSerialNumber, "42"}},
                  {{kCn, "n"}},
                  {{kOu, "ou"}},
                  {{kO, "o"}},
                  {{kPostalCode, "12345"}},
                  {{kStreet, "Main St 1"}},
                  {{kL, "Town"}},
                  {{kSt, "State"}},
                  {{kC, "DE"}}},
                 "SERIALNUMBER=42,CN=n,OU=ou,O=o,POSTALCODE=12345,"
                 "STREET=Main St 1,L=Town,ST=State,C=DE"},
        NameCase{"OnlyTheLastCommonName",
                 {{{kCn, "First"}}, {{kCn, "Second"}}},
                 "CN=Second"},
        NameCase{"OnlyTheLastSerialNumber",
                 {{{kSerialNumber, "1"}, {kSerialNumber, "2"}}},
                 "SERIALNUMBER=2"},
        NameCase{"Comma", {{{kCn, "a,b"}}}, "CN=a\\,b"},
        NameCase{"EverySpecialCharacter",
                 {{{kO, R"(a+b"c\d<e>f;g)"}}},
                 R"(O=a\+b\"c\\d\<e\>f\;g)"},
        NameCase{"BlanksAtEitherEnd",
                 {{{kCn, "  two  words  "}}},
                 "CN=\\  two  words \\ "},
        NameCase{"SingleBlank", {{{kCn, " "}}}, "CN=\\ "},
        NameCase{"LeadingNumberSign",
                 {{{kCn, "#1"}}, {{kO, "a#b"}}},
                 "CN=\\#1,O=a#b"},
        NameCase{"InvalidUtf8ByteByByte",
                 {{{kCn,
                    "a\xff"
                    "b\xe2\x82"}}},
                 "CN=a" + kReplacement + "b" + kReplacement + kReplacement},
        NameCase{"OverlongAndSurrogateAreInvalid",
                 {{{kCn, "\xc0\x80|\xed\xa0\x80"}}},
                 "CN=" + kReplacement + kReplacement + "|" + kReplacement +
                     kReplacement + kReplacement},
        NameCase{"ValidMultiByteKept",
                 {{{kCn, "Zo\xc3\xab \xe2\x82\xac \xf0\x9f\x94\x91"}}},
                 "CN=Zo\xc3\xab \xe2\x82\xac \xf0\x9f\x94\x91"},
        NameCase{"UnlistedTypeAsPrintableString",
                 {{{kGivenName, "Ann"}}},
                 "2.5.4.42=#1303416e6e"},
        NameCase{"UnlistedTypeAsUtf8String",
                 {{{kGivenName, "Zo\xc3\xab"}}},
                 "2.5.4.42=#0c045a6fc3ab"},
        NameCase{"PrintableStringCharacterSet",
                 {{{kGivenName, "a '()+,-./:=?"}}},
                 "2.5.4.42=#130d6120272829"
                 "2b2c2d2e2f3a3d3f"},
        NameCase{"CharacterOutsidePrintableString",
                 {{{kGivenName, "a*b"}}},
                 "2.5.4.42=#0c03612a62"},
        NameCase{"UnlistedTypeValueWithLongLength",
                 {{{kGivenName, std::string(200, 'x')}}},
                 "2.5.4.42=#1381c8" +
                     [] {
                       // Each x is the byte 0x78, so the value takes 400 hex digits. A length of
                       // 200 exceeds 127 and needs DER's long form: 81 announces one length octet,
                       // and c8 is 200.
                       std::string hex;
                       for (int i = 0; i < 200; ++i) hex += "78";
                       return hex;
                     }()},
        NameCase{"UnlistedTypeWithInvalidUtf8IsEscapedText",
                 {{{kGivenName, " \xff,"}}},
                 "2.5.4.42=\\ " + kReplacement + "\\,"},
        NameCase{"UnlistedTypesComeLastInReverseOrder",
                 {{{kC, "DE", 0x13}},
                  {{kGivenName, "Ann"}},
                  {{kCn, "X"}},
                  {{kSurname, "Lee"}}},
                 "CN=X,C=DE,2.5.4.4=#13034c6565,2.5.4.42=#1303416e6e"},
        NameCase{"UnlistedTypesOfOneRdnStandApart",
                 {{{kGivenName, "Ann"}, {kSurname, "Lee"}}},
                 "2.5.4.4=#13034c6565,2.5.4.42=#1303416e6e"}),
    [](const ::testing::TestParamInfo<NameCase>& row) {
      // The label becomes part of the test's name, so it must be unique in its table and keep to
      // letters, digits and underscores.
      return row.param.label;
    });

// Values as the name reader decodes them from their encoding: in every
// string type, what does not decode shows as U+FFFD, one for each code
// unit of the type (a byte, two bytes of a BMPString, four of a
// UniversalString), and the rest of the value as it is.
struct EncodedCase {
  std::string label;
  uint8_t tag;
  // Content with zero bytes is built with an explicit length, because a string made from the bare
  // literal would end at the first zero.
  std::string content;  // the value's content octets
  std::string text;     // the name text
};

void PrintTo(const EncodedCase& c, std::ostream* os) { *os << c.label; }

class EncodedValueTextTest : public ::testing::TestWithParam<EncodedCase> {};

TEST_P(EncodedValueTextTest, UndecodableUnitsAsReplacement) {
  const EncodedCase& c = GetParam();
  // This builder takes a tag and content octets. The local MakeName stores decoded text and would
  // bypass the step under test.
  const x509::Name name =
      testing::MakeName({{{testing::kCommonName, c.tag, c.content}}});
  EXPECT_EQ(NameText(name), c.text);
}

// The BMPString rows show how units are counted. In 00 41 00 the first two bytes are "A" and the
// odd byte left over counts as one bad unit. In d8 3d 00 41 the high surrogate has no partner, so
// it alone is replaced and the "A" after it survives. The pair d8 3d de 00 is valid and gives
// U+1F600. For UniversalString, 00 11 00 00 is one above the last code point, 10FFFF, and its four
// bytes become a single replacement.
INSTANTIATE_TEST_SUITE_P(
    EveryStringType, EncodedValueTextTest,
    ::testing::Values(
        EncodedCase{"Utf8InvalidByte", asn1::kUtf8String, "a\xffz",
                    "CN=a" + kReplacement + "z"},
        EncodedCase{"Utf8Truncated", asn1::kUtf8String, "a\xe2\x82",
                    "CN=a" + kReplacement + kReplacement},
        EncodedCase{"PrintableHighByte", asn1::kPrintableString, "a\xe9z",
                    "CN=a" + kReplacement + "z"},
        EncodedCase{"Ia5HighByte", asn1::kIa5String, "a\x80z",
                    "CN=a" + kReplacement + "z"},
        EncodedCase{"NumericHighByte", asn1::kNumericString, "1\xff",
                    "CN=1" + kReplacement},
        EncodedCase{"VisibleHighByte", asn1::kVisibleString, "\xfe~",
                    "CN=" + kReplacement + "~"},
        EncodedCase{"T61Latin1Byte", asn1::kT61String, "Z\xe9",
                    "CN=Z" + kReplacement},
        EncodedCase{"VideotexHighByte", asn1::kVideotexString, "\xc0",
                    "CN=" + kReplacement},
        EncodedCase{"GraphicHighByte", asn1::kGraphicString, "\x81",
                    "CN=" + kReplacement},
        EncodedCase{"GeneralHighByte", asn1::kGeneralString, "x\x9b",
                    "CN=x" + kReplacement},
        EncodedCase{"BmpOddLength", asn1::kBmpString, std::string("\0A\0", 3),
                    "CN=A" + kReplacement},
        EncodedCase{"BmpLoneHighSurrogate", asn1::kBmpString,
                    std::string("\xd8\x3d\0A", 4), "CN=" + kReplacement + "A"},
        EncodedCase{"BmpLoneLowSurrogate", asn1::kBmpString,
                    std::string("\0A\xde\0", 4), "CN=A" + kReplacement},
        EncodedCase{"BmpPairKept", asn1::kBmpString,
                    std::string("\xd8\x3d\xde\0", 4), "CN=\U0001F600"},
        EncodedCase{"UniversalAboveLastCodePoint", asn1::kUniversalString,
                    std::string("\0\x11\0\0\0\0\0Z", 8),
                    "CN=" + kReplacement + "Z"},
        EncodedCase{"UniversalSurrogate", asn1::kUniversalString,
                    std::string("\0\0\xd8\0", 4), "CN=" + kReplacement},
        EncodedCase{"UniversalIncompleteUnit", asn1::kUniversalString,
                    std::string("\0\0\0Z\0", 5), "CN=Z" + kReplacement},
        // An escaped character next to a replaced one keeps its escape.
        EncodedCase{"ReplacementBesideEscape", asn1::kBmpString,
                    std::string("\0,\xdc\0", 4), "CN=\\," + kReplacement}),
    [](const ::testing::TestParamInfo<EncodedCase>& row) {
      return row.param.label;
    });

TEST(IsSelfIssuedTest, ComparesTextsNotEncodings) {
  x509::Certificate cert;
  // Both names read CN=Demo Twin,C=DE. Their common names differ in string type, UTF8String
  // against PrintableString, which the text does not show.
  cert.subject = MakeName({{{kC, "DE", 0x13}}, {{kCn, "Demo Twin", 0x0c}}});
  cert.issuer = MakeName({{{kC, "DE", 0x13}}, {{kCn, "Demo Twin", 0x13}}});
  EXPECT_TRUE(IsSelfIssuedByNameText(cert));

  // Same attributes, arranged in different RDNs: the text is the same.
  cert.issuer = MakeName({{{kCn, "Demo Twin"}, {kC, "DE", 0x13}}});
  EXPECT_TRUE(IsSelfIssuedByNameText(cert));

  // The counterexample: CN=Demo Twin CA,C=DE is not CN=Demo Twin,C=DE, so a shared beginning of
  // the common name is not enough.
  cert.issuer = MakeName({{{kC, "DE", 0x13}}, {{kCn, "Demo Twin CA"}}});
  EXPECT_FALSE(IsSelfIssuedByNameText(cert));
}

}  // namespace
}  // namespace varquil::report
