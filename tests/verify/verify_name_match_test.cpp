// Names compared as RFC 5280 7.1 says: every string type, case, spaces,
// compatibility forms, and RDNs as sets.

#include "verify/verify_name_match.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "asn1/der.h"
#include "verify/name_builder.h"

namespace varquil::verify {
namespace {

using testing::Attribute;
using testing::kCommonName;
using testing::kCountry;
using testing::kOrganization;
using testing::kOrganizationalUnit;
using testing::MakeName;
using testing::Wide;

struct PrepareCase {
  std::string name;
  uint8_t tag;
  std::string value;  // as the certificate record holds it
  std::optional<std::string> prepared;
};

void PrintTo(const PrepareCase& c, std::ostream* out) { *out << c.name; }

class PrepareDirectoryStringTest
    : public ::testing::TestWithParam<PrepareCase> {};

TEST_P(PrepareDirectoryStringTest, Prepared) {
  const PrepareCase& c = GetParam();
  EXPECT_EQ(PrepareDirectoryString(c.tag, c.value), c.prepared);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PrepareDirectoryStringTest,
    ::testing::Values(
        PrepareCase{"Printable", asn1::kPrintableString, "Evil Corp",
                    "evil corp"},
        PrepareCase{"Utf8Upper", asn1::kUtf8String, "EVIL CORP", "evil corp"},
        PrepareCase{"Ia5", asn1::kIa5String, "Evil Corp", "evil corp"},
        PrepareCase{"Visible", asn1::kVisibleString, "Evil Corp", "evil corp"},
        // The record holds BMPString and UniversalString values as UTF-8.
        PrepareCase{"Bmp", asn1::kBmpString, "Evil Corp", "evil corp"},
        PrepareCase{"Universal", asn1::kUniversalString, "Evil Corp",
                    "evil corp"},
        // T61String is read as Latin-1.
        PrepareCase{"T61Latin1", asn1::kT61String, "\xc9vil", "\xc3\xa9vil"},
        PrepareCase{"LeadingTrailingInnerSpaces", asn1::kUtf8String,
                    "  Evil   Corp  ", "evil corp"},
        PrepareCase{"TabsAndLineBreaksAreSpaces", asn1::kUtf8String,
                    "Evil\t\r\nCorp", "evil corp"},
        PrepareCase{"NoBreakAndIdeographicSpaces", asn1::kUtf8String,
                    "Evil\xc2\xa0\xe3\x80\x80"
                    "Corp",
                    "evil corp"},
        PrepareCase{"SoftHyphenAndZeroWidthSpaceVanish", asn1::kUtf8String,
                    "Ev\xc2\xadi\xe2\x80\x8bl", "evil"},
        PrepareCase{"ControlsVanish", asn1::kUtf8String, "Ev\x01il", "evil"},
        PrepareCase{"NonAsciiCaseFolded", asn1::kUtf8String, "\xc3\x89VIL",
                    "\xc3\xa9vil"},
        PrepareCase{"SharpSFoldsToSs", asn1::kUtf8String,
                    "Stra\xc3\x9f"
                    "e",
                    "strasse"},
        // NFKC: fullwidth letters are their ASCII compatibility forms.
        PrepareCase{"FullwidthNormalized", asn1::kUtf8String,
                    "\xef\xbc\xa5\xef\xbd\x96\xef\xbd\x89\xef\xbd\x8c", "evil"},
        PrepareCase{"Empty", asn1::kUtf8String, "", ""},
        PrepareCase{"OnlySpaces", asn1::kUtf8String, "   ", ""},
        // Values that cannot be prepared.
        PrepareCase{"PrintableWithHighByte", asn1::kPrintableString, "\xc9vil",
                    std::nullopt},
        PrepareCase{"InvalidUtf8", asn1::kUtf8String, "Ev\xffil", std::nullopt},
        PrepareCase{"PrivateUse", asn1::kUtf8String, "Ev\xee\x80\x80il",
                    std::nullopt},
        PrepareCase{"ReplacementCharacter", asn1::kUtf8String,
                    "Ev\xef\xbf\xbdil", std::nullopt},
        PrepareCase{"UnassignedCodePoint", asn1::kUtf8String, "\xc8\xa1",
                    std::nullopt}),
    [](const auto& row) { return row.param.name; });

TEST(PrepareDirectoryStringTest, WideStringsAsTheParserHoldsThem) {
  // BMPString and UniversalString go through the name reader, which turns
  // them into UTF-8 first.
  const x509::Name bmp =
      MakeName({{{kOrganization, asn1::kBmpString, Wide("EVIL  Corp", 2)}}});
  const x509::Name universal = MakeName(
      {{{kOrganization, asn1::kUniversalString, Wide("evil corp ", 4)}}});
  const x509::Name printable =
      MakeName({{{kOrganization, asn1::kPrintableString, "Evil Corp"}}});
  EXPECT_TRUE(NameInSubtree(PrepareName(bmp), PrepareName(printable)));
  EXPECT_TRUE(NameInSubtree(PrepareName(universal), PrepareName(printable)));
}

struct SubtreeCase {
  std::string name;
  std::vector<testing::Rdn> subject;
  std::vector<testing::Rdn> base;
  bool inside;
};

void PrintTo(const SubtreeCase& c, std::ostream* out) { *out << c.name; }

class NameInSubtreeTest : public ::testing::TestWithParam<SubtreeCase> {};

TEST_P(NameInSubtreeTest, Verdict) {
  const SubtreeCase& c = GetParam();
  EXPECT_EQ(NameInSubtree(PrepareName(MakeName(c.subject)),
                          PrepareName(MakeName(c.base))),
            c.inside);
}

const Attribute kC{kCountry, asn1::kPrintableString, "DE"};
const Attribute kO{kOrganization, asn1::kPrintableString, "Good Corp"};
const Attribute kOUtf8{kOrganization, asn1::kUtf8String, "GOOD  CORP"};
const Attribute kOu{kOrganizationalUnit, asn1::kUtf8String, "Web"};
const Attribute kCn{kCommonName, asn1::kUtf8String, "Leaf"};

INSTANTIATE_TEST_SUITE_P(
    Table, NameInSubtreeTest,
    ::testing::Values(
        SubtreeCase{"SameName", {{kC}, {kO}}, {{kC}, {kO}}, true},
        SubtreeCase{"BaseBeginsName", {{kC}, {kO}, {kCn}}, {{kC}, {kO}}, true},
        SubtreeCase{"OtherEncodingOfTheBase",
                    {{kC}, {kOUtf8}, {kCn}},
                    {{kC}, {kO}},
                    true},
        SubtreeCase{"EmptyBaseCoversAll", {{kC}, {kCn}}, {}, true},
        SubtreeCase{"BaseLongerThanName", {{kC}}, {{kC}, {kO}}, false},
        SubtreeCase{"RdnsInOtherOrder", {{kO}, {kC}}, {{kC}, {kO}}, false},
        SubtreeCase{"OtherValue",
                    {{kC}, {{kOrganization, asn1::kUtf8String, "Good Corp2"}}},
                    {{kC}, {kO}},
                    false},
        SubtreeCase{
            "OtherType",
            {{kC},
             {{kOrganizationalUnit, asn1::kPrintableString, "Good Corp"}}},
            {{kC}, {kO}},
            false},
        // A multi-valued RDN is a set: the order of its values does not
        // count, their number does.
        SubtreeCase{"MultiValuedRdnAsSet",
                    {{kC}, {kOu, kOUtf8}},
                    {{kC}, {kO, kOu}},
                    true},
        SubtreeCase{"MultiValuedRdnNeedsAllValues",
                    {{kC}, {kO, kOu}},
                    {{kC}, {kO}},
                    false}),
    [](const auto& row) { return row.param.name; });

TEST(PrepareNameTest, ValuesThatCannotBePreparedAreMarked) {
  const PreparedName name = PrepareName(
      MakeName({{{kOrganization, asn1::kUtf8String, "Ev\xee\x80\x80il"}}}));
  EXPECT_TRUE(name.has_unprepared_value);
  // Such a value still matches its own encoding.
  EXPECT_TRUE(NameInSubtree(name, name));
  EXPECT_FALSE(PrepareName(MakeName({{kO}})).has_unprepared_value);
}

// A wide string whose code units do not all decode is read (the record
// shows them as U+FFFD) but never prepared, so that it cannot pass for
// another value under the matching rules.
TEST(PrepareNameTest, UndecodableWideValuesAreNotPrepared) {
  for (const Attribute& attribute : {
           Attribute{kOrganization, asn1::kBmpString,
                     std::string("\0E\xd8\0", 4)},
           Attribute{kOrganization, asn1::kBmpString, std::string("\0E\0", 3)},
           Attribute{kOrganization, asn1::kUniversalString,
                     std::string("\0\0\0E\0\x11\0\0", 8)},
           Attribute{kOrganization, asn1::kUniversalString,
                     std::string("\0\0\xdf\xff", 4)},
       }) {
    SCOPED_TRACE(static_cast<int>(attribute.tag));
    const PreparedName name = PrepareName(MakeName({{attribute}}));
    EXPECT_TRUE(name.has_unprepared_value);
    EXPECT_TRUE(NameInSubtree(name, name));
  }
}

}  // namespace
}  // namespace varquil::verify
