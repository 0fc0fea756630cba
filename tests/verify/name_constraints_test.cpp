// Name constraints over hand-made records: only names and constraints
// matter here.

#include "verify/name_constraints.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>

#include "verify/name_builder.h"

namespace varquil::verify {
namespace {

using x509::Certificate;
using x509::GeneralNames;

// Opens the message for a name that could be read and compared but lost. Rows append the quoted
// name and then either "is not permitted by any constraint" or "is excluded by constraint" with
// the constraint's text. The trailing space matters, since the table compares whole messages.
constexpr std::string_view kNotAuthorized =
    "x509: a root or intermediate certificate is not authorized to sign for "
    "this name: ";
// Opens the message for a name that could not be judged at all, which fails the check instead of
// passing it. Three endings occur: the name itself "cannot be checked", it cannot be checked
// "against constraint" a named one, or a URI "has no host name to check". Some rows spell this
// prefix out in full.
constexpr std::string_view kUnconstrained =
    "x509: issuer has name constraints but leaf contains unknown or "
    "unconstrained name: ";

// One row of the table: the two constraint lists of an issuer, the names of a leaf, and the
// verdict expected for that pair. A side written as {} puts no constraint on the leaf.
struct NameCase {
  // Becomes the last part of the gtest name through the lambda that ends the table, so it must be
  // unique among the rows and hold just letters, digits or underscores.
  std::string name;
  GeneralNames permitted;
  // A single match here is enough to refuse the leaf.
  GeneralNames excluded;
  // Placed in the leaf as its subjectAltName; the leaf's subject stays empty in these rows.
  GeneralNames leaf;
  // When set, this is the complete message and not a fragment, so quoting and escaping are part of
  // what a row pins down.
  std::string error;  // empty: allowed
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of NameCase.
// Without it a failing row would be printed as a dump of the object's bytes.
void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

// Carries no state beyond the row. The plain TESTs further down share the name without using this
// class; that does not clash, because the parameterized tests are registered under the "Table/"
// prefix as a suite of their own.
class NameConstraintsTest : public ::testing::TestWithParam<NameCase> {};

// Runs once per row, building both certificates from scratch so that no row can influence another.
TEST_P(NameConstraintsTest, Verdict) {
  const NameCase& c = GetParam();
  Certificate issuer;
  // The third member, which carries the error of a subtree that cannot be processed, is left at
  // its default, so the verdict comes from comparing names.
  issuer.name_constraints = x509::NameConstraints{c.permitted, c.excluded};
  Certificate leaf;
  leaf.subject_alt_names = c.leaf;
  const Result<void> result = CheckNameConstraints(issuer, leaf);
  if (c.error.empty()) {
    // The streamed part is evaluated only when the expectation fails, so error() is not touched on
    // a successful result.
    EXPECT_TRUE(result) << result.error().message;
  } else {
    // Has to be an ASSERT: the next line reads error(), which exists only when the check failed.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, c.error);
  }
}

// Builds DNS names for either role. As a constraint, "example.com" covers itself and hosts below
// it, ignoring case, but not "badexample.com", because whole labels are compared. ".example.com"
// covers what lies below and not "example.com" itself.
GeneralNames Dns(std::vector<std::string> names) {
  return GeneralNames{.dns_names = testing::KeepTexts(std::move(names))};
}
GeneralNames Email(std::vector<std::string> names) {
  return GeneralNames{.email_addresses = testing::KeepTexts(std::move(names))};
}
// A constraint here is a bare host and not a URI, while a leaf name is a whole URI from which the
// host is taken. Unlike with DNS names, "example.com" does not reach host.example.com; that takes
// the leading dot.
GeneralNames Uri(std::vector<std::string> names) {
  return GeneralNames{.uris = testing::KeepTexts(std::move(names))};
}
// Takes raw bytes: 4 or 16 for a leaf address, and twice as many for a constraint, where the mask
// follows the address. Lengths are not checked here, which lets rows pass a 5-byte address or a
// constraint without its mask.
GeneralNames Ip(std::vector<Bytes> addresses) {
  GeneralNames out;
  for (Bytes& address : addresses) {
    // The loop variable is a non-const reference so that the bytes can be moved into Keep, whose
    // result is what the list stores.
    out.ip_addresses.push_back(testing::Keep(std::move(address)));
  }
  return out;
}
// The nesting explains the braces in the table: a list of names, each a list of RDNs, each a list
// of attributes, each a type, string tag and value.
GeneralNames Dir(std::vector<std::vector<testing::Rdn>> names) {
  GeneralNames out;
  for (const auto& rdns : names) {
    // The name goes through a DER encoding and the parser's reader, so it has the form a parsed
    // certificate would give. The hex in the expected directory messages is that same encoding.
    out.directory_names.push_back(testing::MakeName(rdns));
  }
  return out;
}

using testing::kCommonName;
using testing::kOrganization;

const Bytes kMapped10001 = {0, 0, 0,    0,    0,  0, 0, 0,
                            0, 0, 0xff, 0xff, 10, 0, 0, 1};

INSTANTIATE_TEST_SUITE_P(
    Table, NameConstraintsTest,
    ::testing::Values(
        NameCase{"DomainCoversItself",
                 Dns({"example.com"}),
                 {},
                 Dns({"example.com"}),
                 ""},
        NameCase{"DomainCoversHostsCaseBlind",
                 Dns({"example.com"}),
                 {},
                 Dns({"WWW.Example.COM"}),
                 ""},
        NameCase{"DomainIsNoSuffixMatch",
                 Dns({"example.com"}),
                 {},
                 Dns({"badexample.com"}),
                 std::string(kNotAuthorized) +
                     "DNS name \"badexample.com\" is not permitted by any "
                     "constraint"},
        NameCase{"LeadingDotOnlyBelow",
                 Dns({".example.com"}),
                 {},
                 Dns({"example.com"}),
                 std::string(kNotAuthorized) +
                     "DNS name \"example.com\" is not permitted by any "
                     "constraint"},
        NameCase{"UnformedDnsName",
                 Dns({"example.com"}),
                 {},
                 Dns({"a..example.com"}),
                 "x509: issuer has name constraints but leaf contains unknown "
                 "or unconstrained name: DNS name \"a..example.com\" cannot "
                 "be checked"},
        NameCase{"OtherFormUnconstrained",
                 Dns({"example.com"}),
                 {},
                 Email({"a@other.org"}),
                 ""},
        NameCase{"MailboxAtHost",
                 Email({"example.com"}),
                 {},
                 Email({"a@example.com"}),
                 ""},
        NameCase{"MailboxExcluded",
                 {},
                 Email({"bad@example.com"}),
                 Email({"bad@EXAMPLE.com"}),
                 std::string(kNotAuthorized) +
                     "email address \"bad@EXAMPLE.com\" is excluded by "
                     "constraint \"bad@example.com\""},
        NameCase{"MailboxInSubdomain",
                 Email({".example.com"}),
                 {},
                 Email({"a@example.com"}),
                 std::string(kNotAuthorized) +
                     "email address \"a@example.com\" is not permitted by "
                     "any constraint"},
        NameCase{"IpInRange",
                 Ip({{10, 0, 0, 0, 255, 0, 0, 0}}),
                 {},
                 Ip({{10, 1, 2, 3}}),
                 ""},
        NameCase{"IpOutOfRange",
                 Ip({{10, 0, 0, 0, 255, 0, 0, 0}}),
                 {},
                 Ip({{11, 1, 2, 3}}),
                 std::string(kNotAuthorized) +
                     "IP address \"11.1.2.3\" is not permitted by any "
                     "constraint"},
        NameCase{
            "Ipv6Excluded",
            {},
            Ip({{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}),
            Ip({{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}}),
            std::string(kNotAuthorized) +
                "IP address \"2001:db8::1\" is excluded by constraint "
                "\"2001:db8::/32\""},
        NameCase{"IpMaskNotAPrefixShownWhole",
                 {},
                 Ip({{10, 0, 0, 0, 255, 0, 255, 0}}),
                 Ip({{10, 1, 0, 3}}),
                 std::string(kNotAuthorized) +
                     "IP address \"10.1.0.3\" is excluded by constraint "
                     "\"10.0.0.0/255.0.255.0\""},
        // An IPv4-mapped IPv6 address reaches the IPv4 host.
        NameCase{"Ipv4MappedExcludedByIpv4Range",
                 {},
                 Ip({{10, 0, 0, 0, 255, 0, 0, 0}}),
                 Ip({kMapped10001}),
                 std::string(kNotAuthorized) +
                     "IP address \"10.0.0.1\" is excluded by constraint "
                     "\"10.0.0.0/8\""},
        NameCase{"Ipv4ExcludedByMappedIpv6Range",
                 {},
                 Ip({{0,    0,    0,    0,    0,    0,    0,    0,
                      0,    0,    0xff, 0xff, 10,   0,    0,    0,
                      0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                      0xff, 0xff, 0xff, 0xff, 0xff, 0,    0,    0}}),
                 Ip({{10, 0, 0, 1}}),
                 std::string(kNotAuthorized) +
                     "IP address \"10.0.0.1\" is excluded by constraint "
                     "\"::ffff:10.0.0.0/104\""},
        NameCase{"Ipv4MappedPermittedByIpv4Range",
                 Ip({{10, 0, 0, 0, 255, 0, 0, 0}}),
                 {},
                 Ip({kMapped10001}),
                 ""},
        // A wildcard stands for every name one label below its base.
        NameCase{"WildcardExcludedByOneOfItsNames",
                 {},
                 Dns({"bad.example.com"}),
                 Dns({"*.example.com"}),
                 std::string(kNotAuthorized) +
                     "DNS name \"*.example.com\" is excluded by constraint "
                     "\"bad.example.com\""},
        NameCase{"WildcardExcludedCaseBlind",
                 {},
                 Dns({"BAD.Example.com"}),
                 Dns({"*.example.COM"}),
                 std::string(kNotAuthorized) +
                     "DNS name \"*.example.COM\" is excluded by constraint "
                     "\"BAD.Example.com\""},
        NameCase{"WildcardReachesOneLabelOnly",
                 {},
                 Dns({"x.bad.example.com", ".bad.example.com"}),
                 Dns({"*.example.com"}),
                 ""},
        NameCase{"WildcardInsidePermittedDomain",
                 Dns({"example.com"}),
                 {},
                 Dns({"*.example.com"}),
                 ""},
        NameCase{"WildcardWiderThanPermittedHost",
                 Dns({"www.example.com"}),
                 {},
                 Dns({"*.example.com"}),
                 std::string(kNotAuthorized) +
                     "DNS name \"*.example.com\" is not permitted by any "
                     "constraint"},
        NameCase{"PartialWildcardCannotBeChecked",
                 {},
                 Dns({"bad.example.com"}),
                 Dns({"b*d.example.com"}),
                 "x509: issuer has name constraints but leaf contains unknown "
                 "or unconstrained name: DNS name \"b*d.example.com\" cannot "
                 "be checked"},
        // A URI's host is compared with its escapes decoded.
        NameCase{"UriPercentEncodedHostExcluded",
                 {},
                 Uri({"bad.example.com"}),
                 Uri({"https://b%61d.example.com/"}),
                 std::string(kNotAuthorized) +
                     "URI \"https://b%61d.example.com/\" is excluded by "
                     "constraint \"bad.example.com\""},
        NameCase{"UriEncodedDotExcluded",
                 {},
                 Uri({".example.com"}),
                 Uri({"https://bad%2Eexample.com/"}),
                 std::string(kNotAuthorized) +
                     "URI \"https://bad%2Eexample.com/\" is excluded by "
                     "constraint \".example.com\""},
        NameCase{"UriBackslashInAuthority",
                 Uri({"good.example.com"}),
                 {},
                 Uri({"https://good.example.com\\@bad.example.com/"}),
                 "x509: issuer has name constraints but leaf contains unknown "
                 "or unconstrained name: URI "
                 "\"https://good.example.com\\\\@bad.example.com/\" has no "
                 "host name to check"},
        NameCase{"UriHostEscapingToNonName",
                 Uri({".example.com"}),
                 {},
                 Uri({"https://a%2Fb.example.com/"}),
                 "x509: issuer has name constraints but leaf contains unknown "
                 "or unconstrained name: URI \"https://a%2Fb.example.com/\" "
                 "has no host name to check"},
        // Directory names match as RFC 5280 7.1 says, in every string type.
        NameCase{
            "DirectoryExcludedInAnotherStringType",
            {},
            Dir({{{{kOrganization, asn1::kPrintableString, "Evil Corp"}}}}),
            Dir({{{{kOrganization, asn1::kUtf8String, "evil  CORP"}},
                  {{kCommonName, asn1::kUtf8String, "x"}}}}),
            std::string(kNotAuthorized) +
                "directory name "
                "\"302131133011060355040a0c0a6576696c2020434f5250310a"
                "300806035504030c0178\" is excluded by constraint "
                "\"30143112301006035504"
                "0a13094576696c20436f7270\""},
        NameCase{
            "DirectoryPermittedInAnotherStringType",
            Dir({{{{kOrganization, asn1::kPrintableString, "Good Corp"}}}}),
            {},
            Dir({{{{kOrganization, asn1::kBmpString,
                    testing::Wide("Good Corp", 2)}},
                  {{kCommonName, asn1::kUtf8String, "x"}}}}),
            ""},
        NameCase{
            "DirectoryValueThatCannotBePrepared",
            {},
            Dir({{{{kOrganization, asn1::kPrintableString, "Evil Corp"}}}}),
            Dir({{{{kOrganization, asn1::kUtf8String,
                    "Evil\xee\x80\x80"
                    "Corp"}}}}),
            "x509: issuer has name constraints but leaf contains unknown "
            "or unconstrained name: directory name "
            "\"301631143012060355040a0c0b4576696cee8080436f7270\" "
            "cannot be checked"},
        // A code unit that does not decode cannot be prepared either.
        NameCase{
            "DirectoryValueThatDoesNotDecode",
            {},
            Dir({{{{kOrganization, asn1::kPrintableString, "Evil Corp"}}}}),
            Dir({{{{kOrganization, asn1::kBmpString,
                    std::string("\0E\xdc\0", 4)}}}}),
            "x509: issuer has name constraints but leaf contains unknown "
            "or unconstrained name: directory name "
            "\"300f310d300b060355040a1e040045dc00\" cannot be checked"},
        // Under constraints of its form, a name that does not read as that
        // form fails, in every form; a second unquoted '@' may be read
        // either way.
        NameCase{"MailboxWithTwoAts",
                 {},
                 Email({"foo@example.com"}),
                 Email({"foo@bar@example.com"}),
                 std::string(kUnconstrained) +
                     "email address \"foo@bar@example.com\" cannot be "
                     "checked"},
        NameCase{"MailboxWithTwoAtsUnderPermittedHost",
                 Email({"example.com"}),
                 {},
                 Email({"foo@bar@example.com"}),
                 std::string(kUnconstrained) +
                     "email address \"foo@bar@example.com\" cannot be "
                     "checked"},
        NameCase{"MailboxAtAddressLiteral",
                 Email({"example.com"}),
                 {},
                 Email({"foo@[192.0.2.1]"}),
                 std::string(kUnconstrained) +
                     "email address \"foo@[192.0.2.1]\" cannot be checked"},
        NameCase{"MailboxLocalPartWithEmptyAtom",
                 Email({"example.com"}),
                 {},
                 Email({"foo..bar@example.com"}),
                 std::string(kUnconstrained) +
                     "email address \"foo..bar@example.com\" cannot be "
                     "checked"},
        NameCase{"MailboxWithoutLocalPart",
                 Email({"example.com"}),
                 {},
                 Email({"@example.com"}),
                 std::string(kUnconstrained) +
                     "email address \"@example.com\" cannot be checked"},
        // A quoted local part is the same mailbox as its value unquoted.
        NameCase{"QuotedLocalPartExcluded",
                 {},
                 Email({"foo@example.com"}),
                 Email({"\"f\\oo\"@example.com"}),
                 std::string(kNotAuthorized) +
                     "email address \"\\\"f\\\\oo\\\"@example.com\" is "
                     "excluded by constraint \"foo@example.com\""},
        NameCase{"QuotedLocalPartMayHoldAt",
                 Email({"example.com"}),
                 {},
                 Email({"\"foo@bar\"@example.com"}),
                 ""},
        NameCase{"IpAddressOfOtherLength",
                 Ip({{10, 0, 0, 0, 255, 0, 0, 0}}),
                 {},
                 Ip({{10, 1, 2, 3, 4}}),
                 std::string(kUnconstrained) +
                     "IP address \"?0a01020304\" cannot be checked"},
        // A constraint that does not read as any form of its type fails
        // the check of every name of that type.
        NameCase{"DnsConstraintWithWildcard",
                 {},
                 Dns({"*.example.com"}),
                 Dns({"www.example.com"}),
                 std::string(kUnconstrained) +
                     "DNS name \"www.example.com\" cannot be checked against "
                     "constraint \"*.example.com\""},
        NameCase{"DnsConstraintWithEmptyLabel",
                 Dns({"good.example", "a..example.com"}),
                 {},
                 Dns({"www.good.example"}),
                 std::string(kUnconstrained) +
                     "DNS name \"www.good.example\" cannot be checked "
                     "against constraint \"a..example.com\""},
        NameCase{"MailboxConstraintWithoutLocalPart",
                 {},
                 Email({"@example.com"}),
                 Email({"foo@example.com"}),
                 std::string(kUnconstrained) +
                     "email address \"foo@example.com\" cannot be checked "
                     "against constraint \"@example.com\""},
        NameCase{"HostConstraintNotAHostName",
                 Email({"exa mple.com"}),
                 {},
                 Email({"foo@example.com"}),
                 std::string(kUnconstrained) +
                     "email address \"foo@example.com\" cannot be checked "
                     "against constraint \"exa mple.com\""},
        NameCase{"UriConstraintThatIsAUri",
                 {},
                 Uri({"https://bad.example.com/"}),
                 Uri({"https://bad.example.com/x"}),
                 std::string(kUnconstrained) +
                     "URI \"https://bad.example.com/x\" cannot be checked "
                     "against constraint \"https://bad.example.com/\""},
        NameCase{"IpConstraintWithoutMask",
                 {},
                 Ip({{10, 0, 0, 0}}),
                 Ip({{10, 1, 2, 3}}),
                 std::string(kUnconstrained) +
                     "IP address \"10.1.2.3\" cannot be checked against "
                     "constraint \"10.0.0.0\""},
        NameCase{"DirectoryConstraintThatCannotBePrepared",
                 {},
                 Dir({{{{kOrganization, asn1::kBmpString,
                         std::string("\0E\xdc\0", 4)}}}}),
                 Dir({{{{kOrganization, asn1::kUtf8String, "Good Corp"}}}}),
                 std::string(kUnconstrained) +
                     "directory name \"3014311230100603550"
                     "40a0c09476f6f6420436f7270\" cannot be checked against "
                     "constraint \"300f310d300b060355040a1e040045dc00\""},
        // Nothing to judge: a constraint of another form.
        NameCase{"UnreadableConstraintOfAnotherForm",
                 {},
                 Email({"@example.com"}),
                 Dns({"www.example.com"}),
                 ""},
        NameCase{"UriHostExact",
                 Uri({"host.example.com"}),
                 {},
                 Uri({"https://user@host.example.com:8443/x"}),
                 ""},
        NameCase{"UriHostBelowNeedsDot",
                 Uri({"example.com"}),
                 {},
                 Uri({"https://host.example.com/"}),
                 std::string(kNotAuthorized) +
                     "URI \"https://host.example.com/\" is not permitted by "
                     "any constraint"},
        NameCase{"UriWithoutHost",
                 Uri({".example.com"}),
                 {},
                 Uri({"urn:isbn:123"}),
                 "x509: issuer has name constraints but leaf contains unknown "
                 "or unconstrained name: URI \"urn:isbn:123\" has no host "
                 "name to check"}),
    [](const auto& row) { return row.param.name; });

// Without a subjectAltName, the names the certificate has are checked: its
// subject name under directory-name constraints and its emailAddress
// attributes under rfc822Name constraints; DNS constraints have nothing to
// judge.
TEST(NameConstraintsTest, LeafWithoutSubjectAltName) {
  // This issuer is reused with new constraints for the last step, while the leaf gets a new
  // subject for each step and keeps its empty subjectAltName throughout.
  Certificate issuer;
  // The first list is permitted and the second excluded, so the two forms pull on the same
  // subject: DNS names must lie under example.com, and directory names must not start with O=Evil
  // Corp.
  issuer.name_constraints = x509::NameConstraints{
      Dns({"example.com"}),
      Dir({{{{kOrganization, asn1::kPrintableString, "Evil Corp"}}}})};
  Certificate leaf;
  // The common name looks like a host outside the permitted domain. The check still passes, which
  // shows that a common name is not judged as a DNS name.
  leaf.subject = testing::MakeName(
      {{{kCommonName, asn1::kUtf8String, "www.elsewhere.example"}}});
  EXPECT_TRUE(CheckNameConstraints(issuer, leaf));

  // The organization differs from the constraint in case and string type but still matches, and
  // the extra RDN after it does not help, since a constraint covers the names that begin with it.
  // The common name inside example.com does not rescue the subject either.
  leaf.subject = testing::MakeName(
      {{{kOrganization, asn1::kUtf8String, "EVIL CORP"}},
       {{kCommonName, asn1::kUtf8String, "www.example.com"}}});
  const Result<void> evil = CheckNameConstraints(issuer, leaf);
  ASSERT_FALSE(evil);
  // Only the start is compared, because the rest holds the subject's encoding in hex, and the
  // table already pins that format.
  EXPECT_TRUE(evil.error().message.starts_with(std::string(kNotAuthorized) +
                                               "directory name"))
      << evil.error().message;

  // Replaces the whole record, so the excluded directory name from the earlier steps no longer
  // applies and the mailbox rule alone decides.
  issuer.name_constraints = x509::NameConstraints{Email({"example.com"}), {}};
  // The attribute type is written inline because the shared constants do not include emailAddress.
  // Its value is an IA5String at a host other than example.com.
  leaf.subject = testing::MakeName(
      {{{Bytes{0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x09, 0x01},
         asn1::kIa5String, "a@elsewhere.example"}}});
  const Result<void> mail = CheckNameConstraints(issuer, leaf);
  ASSERT_FALSE(mail);
  // The wording is the same as for an address from a subjectAltName; the message does not reveal
  // that this one came from the subject.
  EXPECT_EQ(mail.error().message,
            std::string(kNotAuthorized) +
                "email address \"a@elsewhere.example\" is not permitted by "
                "any constraint");
}

// A subtree the check cannot apply fails it for every subject, whatever
// names it has.
TEST(NameConstraintsTest, UnprocessableSubtreeFailsEverySubject) {
  // The issuer's record carries this text, and the check must hand it back unchanged, without
  // either of the two prefixes above.
  const std::string kText =
      "x509: nameConstraints: excluded subtree with minimum or maximum cannot "
      "be processed";
  Certificate issuer;
  issuer.name_constraints =
      x509::NameConstraints{Dns({"example.com"}), {}, Error{kText}};
  Certificate leaf;
  // Covers a name that the permitted list allows, a name of a form that has no constraints, and a
  // leaf with no names at all. The last shows that the error is reported even when there is
  // nothing to compare.
  for (const GeneralNames& names :
       {Dns({"www.example.com"}), Email({"a@example.com"}), GeneralNames{}}) {
    // The same leaf is reused, and assigning the whole GeneralNames clears the names of the
    // previous round.
    leaf.subject_alt_names = names;
    const Result<void> result = CheckNameConstraints(issuer, leaf);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, kText);
  }
}

// The names times the constraints are bounded before any comparison.
TEST(NameConstraintsTest, TooManyComparisons) {
  // With 2048 entries in each list, the names times both constraint lists come to 2048 * 4096 =
  // 8388608 comparisons, far above the limit of 250000. Either constraint list alone, at 4194304,
  // would exceed it too.
  std::vector<std::string> names;
  std::vector<std::string> permitted;
  std::vector<std::string> excluded;
  // The prefixes differ so that no name matches a constraint: host0.example.com is under neither
  // p0.example.com nor x0.example.com. Without the limit the leaf would be refused as not
  // permitted, so the message tells the two outcomes apart.
  for (int i = 0; i < 2048; ++i) {
    names.push_back("host" + std::to_string(i) + ".example.com");
    permitted.push_back("p" + std::to_string(i) + ".example.com");
    excluded.push_back("x" + std::to_string(i) + ".example.com");
  }
  Certificate issuer;
  issuer.name_constraints =
      x509::NameConstraints{Dns(permitted), Dns(excluded)};
  Certificate leaf;
  leaf.subject_alt_names = Dns(names);
  // A steady clock cannot jump when the system time is adjusted, so the measured span is reliable.
  const auto start = std::chrono::steady_clock::now();
  const Result<void> result = CheckNameConstraints(issuer, leaf);
  ASSERT_FALSE(result);
  // The limit is spelled out as a number here and at the end of the test, so a change to the limit
  // shown in the message has to be made in both places.
  EXPECT_EQ(result.error().message,
            "x509: too many name constraint comparisons (limit 250000)");
  // Refused before the work, not after it (a generous bound, not a
  // benchmark).
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

  // One budget serves a whole check: what one issuer spent, the next lacks.
  leaf.subject_alt_names = Dns({"host.example.com"});
  // One name against limit - 1 constraints costs limit - 1 comparisons: 249999 of 250000. The
  // copies are identical and the first already matches, yet each is charged, so the cost depends
  // on the list sizes and not on where a match is found.
  issuer.name_constraints = x509::NameConstraints{
      Dns(std::vector<std::string>(kMaxNameConstraintComparisons - 1,
                                   "example.com")),
      {}};
  // Starts with the full allowance. The check lowers it in place, so the same object must be
  // passed on for the spending to add up.
  NameConstraintBudget fresh;
  // Passes because host.example.com lies below the permitted domain and the cost just fits the
  // allowance.
  EXPECT_TRUE(CheckNameConstraints(issuer, leaf, fresh));
  // Pins the exact charge: one comparison is left, so nothing beyond names times constraints was
  // counted.
  EXPECT_EQ(fresh.remaining, 1u);
  // The same issuer and leaf that just passed now fail, since they need 249999 comparisons and 1
  // remains. The difference comes from the shared budget alone.
  const Result<void> exhausted = CheckNameConstraints(issuer, leaf, fresh);
  ASSERT_FALSE(exhausted);
  // The message names the overall limit and not the amount that was left when the check gave up.
  EXPECT_EQ(exhausted.error().message,
            "x509: too many name constraint comparisons (limit 250000)");
}

}  // namespace
}  // namespace varquil::verify
