// The rendered report of the bundled example, through the real binary, and
// the colour switch as the environment sets it.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "support/run_binary.h"

namespace varquil::testing {
namespace {

const std::string kExample =
    std::string(VARQUIL_SOURCE_DIR) + "/examples/example.pem";

constexpr std::string_view kExampleReport =
    R"(╭─ Certificate Information
│  ├─ Version: 3
│  ├─ Subject: CN=www.example.com,OU=Documentation,O=Varquil Example,L=Exampleton,ST=Example County,C=GB
│  ├─ Serial Number: 4096
│  ╰─ Is CA: false
├─ Validity
│  ├─ Currently Valid
│  ├─ Not Before: 2020-01-01 00:00:00 +0000 UTC
│  ╰─ Not After: 2120-01-01 00:00:00 +0000 UTC
├─ Algorithms
│  ├─ Signature Algorithm: ECDSA-SHA256
│  ╰─ Public Key Algorithm: ECDSA
├─ SANs
│  ├─ DNS Names
│  │  ├─ www.example.com
│  │  ├─ example.com
│  │  ╰─ *.static.example.com
│  ├─ Email Addresses
│  │  ╰─ hostmaster@example.com
│  ├─ IP Addresses
│  │  ├─ 192.0.2.10
│  │  ╰─ 2001:db8::10
│  ╰─ URIs
│     ╰─ https://www.example.com/
├─ Misc
│  ├─ CRL Distribution Points
│  │  ├─ http://crl.example.com/example.crl
│  │  ╰─ http://crl2.example.com/example.crl
│  ├─ OCSP Servers
│  │  ╰─ http://ocsp.example.com
│  ├─ Policy Identifiers
│  │  ├─ 2.23.140.1.2.2
│  │  ╰─ 1.3.6.1.4.1.99999.1
│  ╰─ Self-signed certificate
╰─ -------------------------------------------------
)";

TEST(ReportE2eTest, ExampleReportWithColoursOff) {
  RunOutcome run = RunBinary({kExample}, {.env = {{"NO_COLOR", "1"}}});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kExampleReport);
  EXPECT_EQ(run.err,
            "-------------------------------------------------\n"
            "Processing item: " +
                kExample +
                "\n"
                "Reading from path: " +
                kExample + "\n");
}

struct ColourCase {
  std::optional<std::string> force_color;
  std::optional<std::string> no_color;
  bool coloured;
};

// A row is told by its environment.
void PrintTo(const ColourCase& c, std::ostream* out) {
  auto variable = [out](std::string_view name,
                        const std::optional<std::string>& value) {
    *out << name;
    if (value) {
      *out << "=\"" << *value << "\"";
    } else {
      *out << " unset";
    }
  };
  variable("FORCE_COLOR", c.force_color);
  *out << ", ";
  variable("NO_COLOR", c.no_color);
}

class ColourSwitchTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColourSwitchTest, EnvironmentDecides) {
  const ColourCase& c = GetParam();
  RunOutcome run = RunBinary(
      {kExample},
      {.env = {{"FORCE_COLOR", c.force_color}, {"NO_COLOR", c.no_color}}});
  ASSERT_EQ(run.status, 0);
  const bool green =
      run.out.find("\x1b[32mCurrently Valid\x1b[0m") != std::string::npos;
  const bool red = run.out.find("\x1b[41mSelf-signed certificate\x1b[0m") !=
                   std::string::npos;
  EXPECT_EQ(green, c.coloured);
  EXPECT_EQ(red, c.coloured);
  EXPECT_EQ(run.out.find('\x1b') != std::string::npos, c.coloured);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ColourSwitchTest,
    ::testing::Values(ColourCase{std::nullopt, std::nullopt, true},
                      ColourCase{std::nullopt, "", true},
                      ColourCase{std::nullopt, "1", false},
                      ColourCase{std::nullopt, "0", true},
                      ColourCase{std::nullopt, "true", false},
                      ColourCase{"1", "1", true}, ColourCase{"2", "1", false},
                      ColourCase{"true", "1", false},
                      ColourCase{"0", std::nullopt, true},
                      ColourCase{"", "1", false}));

}  // namespace
}  // namespace varquil::testing
