// Name constraints over hand-made records: only names and constraints
// matter here.

#include "verify/name_constraints.h"

#include <gtest/gtest.h>

namespace varquil::verify {
namespace {

using x509::Certificate;
using x509::GeneralNames;

constexpr std::string_view kNotAuthorized =
    "x509: a root or intermediate certificate is not authorized to sign for "
    "this name: ";

struct NameCase {
  std::string name;
  GeneralNames permitted;
  GeneralNames excluded;
  GeneralNames leaf;
  std::string error;  // empty: allowed
};

class NameConstraintsTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameConstraintsTest, Verdict) {
  const NameCase& c = GetParam();
  Certificate issuer;
  issuer.name_constraints = x509::NameConstraints{c.permitted, c.excluded};
  Certificate leaf;
  leaf.subject_alt_names = c.leaf;
  const Result<void> result = CheckNameConstraints(issuer, leaf);
  if (c.error.empty()) {
    EXPECT_TRUE(result) << result.error().message;
  } else {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, c.error);
  }
}

GeneralNames Dns(std::vector<std::string> names) {
  return GeneralNames{.dns_names = std::move(names)};
}
GeneralNames Email(std::vector<std::string> names) {
  return GeneralNames{.email_addresses = std::move(names)};
}
GeneralNames Uri(std::vector<std::string> names) {
  return GeneralNames{.uris = std::move(names)};
}
GeneralNames Ip(std::vector<Bytes> addresses) {
  return GeneralNames{.ip_addresses = std::move(addresses)};
}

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
                "IP address \"2001:db8:0:0:0:0:0:1\" is excluded by "
                "constraint \"2001:db8:0:0:0:0:0:0/ffff:ffff:0:0:0:0:0:0\""},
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
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace varquil::verify
