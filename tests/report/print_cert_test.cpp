/*
 * Renders certificate reports through PrintCert and compares them with the expected tree, whole or
 * in part. LoadFixture parses a DER file, some tests then alter the parsed fields, Context pins
 * the clock and the trust verdict, and Report prints into a fresh tree, adds the separator and
 * renders it. Colour is a global switch that the test fixture turns off before each test and on
 * again afterwards, so tests that check colours must turn it on themselves. One test leaves the
 * context at its defaults to reach the real trust check.
 */
#include "report/print_cert.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "report/name_text.h"
#include "x509/parse_certificate.h"

// The certificates come from tests/report/make_fixtures.sh; see there what
// each one holds.

namespace varquil::report {
namespace {

using std::chrono::sys_days;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

// Appended after the sections, this is the last item at their level. That is why the last section
// of a report still gets a ├─ branch and the dashes get the ╰─.
constexpr char kSeparator[] =
    "-------------------------------------------------";

x509::Certificate LoadFixture(const std::string& name) {
  const std::string path =
      std::string(VARQUIL_SOURCE_DIR) + "/tests/report/fixtures/" + name;
  // Binary mode keeps the DER bytes from being changed by newline translation.
  std::ifstream file(path, std::ios::binary);
  const Bytes der{std::istreambuf_iterator<char>(file),
                  std::istreambuf_iterator<char>()};
  // EXPECT is used here since ASSERT cannot return from a function with a result. A failed load is
  // therefore recorded and the test runs on with an empty certificate, so later mismatches may be
  // mere consequences; read the first failure.
  EXPECT_FALSE(der.empty()) << "cannot read " << path;
  Result<x509::Certificate> cert = x509::ParseCertificate(der);
  EXPECT_TRUE(cert.has_value())
      << name << ": " << (cert ? "" : cert.error().message);
  return cert.value_or(x509::Certificate{});
}

// A context with the clock stopped at `now` and a trust check that gives
// `verdict` for every certificate.
RunContext Context(std::chrono::system_clock::time_point now,
                   Result<void> verdict) {
  RunContext context;
  // Every variable reads as unset, so settings on the machine that runs the tests do not come in
  // through this lookup. The clock is captured by value because the lambda outlives the parameter.
  context.env = {.now = [now] { return now; },
                 .get = [](std::string_view) -> std::optional<std::string> {
                   return std::nullopt;
                 }};
  // Ignores both the certificate and the environment, so a test can pair any fixture with either
  // outcome.
  context.is_trusted = [verdict](const x509::Certificate&, const Environment&) {
    return verdict;
  };
  return context;
}

// A default-constructed Result<void> holds success; the error below carries the text that the
// report prints after "Not trusted by system root CAs: ".
const Result<void> kTrusted;
const Result<void> kUnknownAuthority =
    MakeError("x509: certificate signed by unknown authority");

// The report as the driver renders it: the certificate's sections and the
// separator after them.
std::string Report(const x509::Certificate& cert, RunContext context,
                   bool full_chain = false, bool top_level = true) {
  // Tree and walk are new for each report, so nothing carries over when one test renders several.
  ReportTree tree;
  ChainWalk walk;
  EXPECT_TRUE(PrintCert(cert, tree, full_chain, top_level, context, walk));
  // Relies on PrintCert returning to the level at which it was called; otherwise the separator
  // would land inside the last section.
  tree.Append(kSeparator);
  return tree.Render();
}

class PrintCertTest : public ::testing::Test {
 protected:
  // The expected trees are plain text, and escape sequences around the status lines would break
  // their comparison. This also clears what a preceding test in the suite set.
  void SetUp() override { SetColours(false); }
  void TearDown() override { SetColours(true); }
};

TEST_F(PrintCertTest, TrustedRootAtTopLevel) {
  const x509::Certificate root = LoadFixture("demo_root.der");
  // The subject and issuer of this root are equal as text, so the report has no Issuer section and
  // closes Misc with a verdict on the root.
  EXPECT_EQ(Report(root, Context(sys_days{2030y / 1 / 1}, kTrusted)),
            R"(╭─ Certificate Information
│  ├─ Trusted by system root CAs
│  ├─ Version: 3
│  ├─ Subject: CN=Demo Root CA,O=Demo Org,C=DE
│  ├─ Serial Number: 4096
│  ╰─ Is CA: true
├─ Validity
│  ├─ Currently Valid
│  ├─ Not Before: 2020-01-01 00:00:00 +0000 UTC
│  ╰─ Not After: 2040-01-01 00:00:00 +0000 UTC
├─ Algorithms
│  ├─ Signature Algorithm: SHA256-RSA
│  ╰─ Public Key Algorithm: RSA
├─ SANs
│  ╰─ No Subject Alternate Names present
├─ Misc
│  ╰─ Trusted Root CA
╰─ -------------------------------------------------)");
}

TEST_F(PrintCertTest, UntrustedLeafAtTopLevelInSummaryMode) {
  // The chain walk below the Issuer section reaches for 127.0.0.1:9, where
  // nothing answers, so it adds no item.
  const x509::Certificate leaf = LoadFixture("demo_leaf.der");
  // At the top level an untrusted result prints no trust line, so Version comes first. The failure
  // text must not show up anywhere in this full comparison.
  EXPECT_EQ(Report(leaf, Context(sys_days{2026y / 1 / 1}, kUnknownAuthority)),
            R"(╭─ Certificate Information
│  ├─ Version: 3
│  ├─ Subject: CN=Demo Leaf
│  ├─ Serial Number: 77
│  ╰─ Is CA: false
├─ Validity
│  ├─ Currently Valid
│  ├─ Not Before: 2025-06-01 00:00:00 +0000 UTC
│  ╰─ Not After: 2026-06-01 00:00:00 +0000 UTC
├─ Algorithms
│  ├─ Signature Algorithm: ECDSA-SHA256
│  ╰─ Public Key Algorithm: ECDSA
├─ SANs
│  ╰─ DNS Names
│     ├─ leaf.demo.test
│     ╰─ www.leaf.demo.test
├─ Misc
│  ╰─ OCSP Servers
│     ╰─ http://127.0.0.1:9/ocsp
├─ Issuer
│  ├─ Issuer: CN=Demo Intermediate CA,O=Demo Org,C=DE
│  ├─ Issuing Certificate URL: [http://127.0.0.1:9/demo-intermediate.crt]
│  ╰─ To fetch the full chain, use the --chain flag
╰─ -------------------------------------------------)");
}

TEST_F(PrintCertTest, EveryMiscListAndSanForm) {
  const x509::Certificate cert = LoadFixture("misc_details.der");
  // URLs that do not parse stay in their list with a prefix instead of being dropped: one has a
  // blank in its host, the other a port that is not a number. The signature algorithm is RSA and
  // the public key ECDSA because the first belongs to the issuer's key and the second to the
  // certificate's own.
  EXPECT_EQ(Report(cert, Context(sys_days{2030y / 1 / 1}, kUnknownAuthority)),
            R"(╭─ Certificate Information
│  ├─ Version: 3
│  ├─ Subject: CN=Misc Demo,OU=Ops+OU=Web,O=Demo Org,C=DE
│  ├─ Serial Number: 0
│  ╰─ Is CA: true
├─ Validity
│  ├─ Currently Valid
│  ├─ Not Before: 2000-01-01 00:00:00 +0000 UTC
│  ╰─ Not After: 2099-12-31 23:59:59 +0000 UTC
├─ Algorithms
│  ├─ Signature Algorithm: SHA256-RSA
│  ╰─ Public Key Algorithm: ECDSA
├─ SANs
│  ├─ DNS Names
│  │  ╰─ misc.demo.test
│  ├─ Email Addresses
│  │  ╰─ ops@demo.test
│  ├─ IP Addresses
│  │  ├─ 192.0.2.7
│  │  ├─ 198.51.100.1
│  │  ╰─ 2001:db8::1
│  ╰─ URIs
│     ╰─ https://demo.test/ops
├─ Misc
│  ├─ CRL Distribution Points
│  │  ├─ http://127.0.0.1:9/demo.crl
│  │  ╰─ (invalid URL) http://bad host/demo.crl
│  ├─ OCSP Servers
│  │  ├─ http://127.0.0.1:9/ocsp
│  │  ╰─ (invalid URL) http://127.0.0.1:port/ocsp
│  ├─ Permitted DNS Domains
│  │  ├─ Permitted DNS Domain: demo.test
│  │  ╰─ Permitted DNS Domain: .example.org
│  ╰─ Policy Identifiers
│     ├─ 2.23.140.1.2.1
│     ╰─ 1.3.6.1.4.1.55555.7
├─ Issuer
│  ├─ Issuer: CN=Demo Root CA,O=Demo Org,C=DE
│  ├─ Issuing Certificate URL: [http://127.0.0.1:9/a.crt http://127.0.0.1:9/b.crt]
│  ╰─ To fetch the full chain, use the --chain flag
╰─ -------------------------------------------------)");
}

TEST_F(PrintCertTest, SanUrisShowTheirRebuiltText) {
  x509::Certificate cert = LoadFixture("misc_details.der");
  // The names are copied out, changed and stored back. The dereference needs a fixture that has
  // alternative names, as this one does.
  x509::GeneralNames names = *cert.subject_alt_names;
  // Rebuilding lowers the scheme's case but keeps the host's, and it turns a blank in the path
  // into %20 while a blank in the query stays. The third text does not parse and is shown
  // unchanged, here without the prefix that the Misc lists use.
  names.uris = {"HTTPS://Demo.Test/Ops", "https://demo.test/team a?x y",
                "http://bad host/x y"};
  cert.subject_alt_names = names;
  EXPECT_THAT(Report(cert, Context(sys_days{2030y / 1 / 1}, kTrusted)),
              HasSubstr(R"(│  ╰─ URIs
│     ├─ https://Demo.Test/Ops
│     ├─ https://demo.test/team%20a?x y
│     ╰─ http://bad host/x y
├─ Misc
)"));
}

// A certificate's texts cannot carry control sequences to the terminal nor
// add lines of their own to the report.
TEST_F(PrintCertTest, ControlCharactersFromTheCertificateAreNotPassedOn) {
  x509::Certificate cert = LoadFixture("misc_details.der");
  // Carries erase-line and colour sequences and a carriage return, which on a terminal could
  // overwrite the line and show a green "Trusted".
  cert.subject.rdns.back().back().value_text =
      "x\x1b[2K\r\x1b[32mTrusted\x1b[0m";
  x509::GeneralNames names = *cert.subject_alt_names;
  // If the line break got through, the rest of this name would look like a trust line of the
  // report itself.
  names.dns_names = {"a.test\n├─ Trusted by system root CAs"};
  cert.subject_alt_names = names;
  cert.crl_distribution_points =
      std::vector<std::string_view>{"http://crl.test/\x1b]0;title\x07"};
  x509::AuthorityInfoAccess aia = *cert.authority_info_access;
  // The bytes c2 9b are U+009B, the one-character form of ESC [. The literal is split because a
  // hex escape would otherwise take in the digits 31 that follow.
  aia.issuing_certificate_urls = {
      "http://ca.test/\xc2\x9b"
      "31m"};
  cert.authority_info_access = aia;
  // Colours are on to show that the report's own sequences still get through while those from the
  // certificate are replaced.
  SetColours(true);
  const std::string report =
      Report(cert, Context(sys_days{2030y / 1 / 1}, kUnknownAuthority));
  SetColours(false);
  const std::string r = "\xef\xbf\xbd";  // U+FFFD
  // Just the control characters are replaced, one for one: ESC, then CR and ESC side by side, then
  // the last ESC. The harmless remainder such as [2K stays readable.
  EXPECT_THAT(report,
              HasSubstr("x" + r + "[2K" + r + r + "[32mTrusted" + r + "[0m"));
  EXPECT_THAT(report,
              HasSubstr("a.test" + r + "├─ Trusted by system root CAs"));
  // The outer colour sequence is the report's own mark for an invalid URL. Inside it, the ESC and
  // BEL that frame the title are replaced.
  EXPECT_THAT(report, HasSubstr("\x1b[31m(invalid URL) http://crl.test/" + r +
                                "]0;title" + r + "\x1b[0m"));
  // The two bytes of U+009B give one replacement, so valid UTF-8 is counted by character here and
  // not by byte.
  EXPECT_THAT(report, HasSubstr("[http://ca.test/" + r + "31m]"));
  // CR and BEL can be ruled out for the whole report. ESC cannot, since the coloured lines contain
  // it.
  EXPECT_EQ(report.find('\r'), std::string::npos);
  EXPECT_EQ(report.find('\x07'), std::string::npos);
}

TEST_F(PrintCertTest, OtherNameFormsOnlyEmptyMiscAndNoIssuerUrl) {
  const x509::Certificate cert = LoadFixture("other_names_only.der");
  const std::string report =
      Report(cert, Context(sys_days{2030y / 1 / 1}, kUnknownAuthority));
  // Misc keeps its heading with nothing below it, and the missing issuer URLs show as an empty
  // list, not as a missing line.
  EXPECT_THAT(report, HasSubstr(R"(├─ SANs
│  ╰─ No Subject Alternate Names present
├─ Misc
├─ Issuer
│  ├─ Issuer: CN=Demo Root CA,O=Demo Org,C=DE
│  ├─ Issuing Certificate URL: []
│  ╰─ To fetch the full chain, use the --chain flag
╰─ -------------------------------------------------)"));
}

TEST_F(PrintCertTest, FullChainModeHasNoHint) {
  const x509::Certificate cert = LoadFixture("other_names_only.der");
  const std::string report =
      Report(cert, Context(sys_days{2030y / 1 / 1}, kUnknownAuthority), true);
  // With the hint gone, the URL line is the last item of its section and takes the ╰─ branch. The
  // list is empty, so the walk has no address to fetch from and adds no issuer below it.
  EXPECT_THAT(report, HasSubstr(R"(├─ Issuer
│  ├─ Issuer: CN=Demo Root CA,O=Demo Org,C=DE
│  ╰─ Issuing Certificate URL: []
╰─ -------------------------------------------------)"));
  EXPECT_THAT(report, Not(HasSubstr("--chain")));
}

TEST_F(PrintCertTest, TrustLineByResultAndLevel) {
  const x509::Certificate cert = LoadFixture("demo_intermediate.der");
  const auto now = sys_days{2030y / 1 / 1};
  struct Case {
    std::string name;
    bool top_level;
    Result<void> verdict;
    // The line directly below the heading. Where no trust line is due, this is the Version line,
    // which proves the absence.
    std::string first_line;
  };
  const Case cases[] = {
      {"TrustedTopLevel", true, kTrusted, "│  ├─ Trusted by system root CAs\n"},
      {"TrustedIssuer", false, kTrusted, "│  ├─ Trusted by system root CAs\n"},
      {"UntrustedIssuer", false, kUnknownAuthority,
       "│  ├─ Not trusted by system root CAs: x509: certificate signed by "
       "unknown authority\n"},
      {"UntrustedTopLevel", true, kUnknownAuthority, "│  ├─ Version: 3\n"},
  };
  // The four rows are all pairs of verdict and level. Success prints the same line at both levels;
  // failure is reported for an issuer and left out at the top level.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string report =
        Report(cert, Context(now, c.verdict), false, c.top_level);
    EXPECT_THAT(report,
                HasSubstr("╭─ Certificate Information\n" + c.first_line))
        << report;
  }
}

TEST_F(PrintCertTest, NamesEqualInTextMakeCertificateSelfIssued) {
  // twin_leaf's issuer and subject differ only in string types and it was
  // signed by another key; its report still ends with a root verdict.
  const x509::Certificate cert = LoadFixture("twin_leaf.der");
  const auto now = sys_days{2030y / 1 / 1};
  const std::string untrusted = Report(cert, Context(now, kUnknownAuthority));
  EXPECT_THAT(untrusted, HasSubstr(R"(├─ Misc
│  ╰─ Self-signed certificate
╰─ -------------------------------------------------)"));
  // The lower-case "trusted" is meant: it matches the "Not trusted by" line, which a top-level
  // report must leave out.
  EXPECT_THAT(untrusted, Not(HasSubstr("trusted by system root CAs")));
  EXPECT_THAT(untrusted, Not(HasSubstr("Issuer")));

  // The verdict in Misc follows the trust result: the same certificate counts as a trusted root
  // once the check passes, although another key signed it.
  EXPECT_THAT(Report(cert, Context(now, kTrusted)), HasSubstr(R"(├─ Misc
│  ╰─ Trusted Root CA
╰─ -------------------------------------------------)"));
}

// The report's self-issued test and path validation's answer differently
// where the two names are equal as text but not as encoding (twin_leaf).
TEST_F(PrintCertTest, SelfIssuedByNameTextIsNotSelfIssuedByEncoding) {
  const x509::Certificate twin = LoadFixture("twin_leaf.der");
  EXPECT_TRUE(IsSelfIssuedByNameText(twin));
  EXPECT_FALSE(x509::IsSelfIssuedByEncoding(twin));
  // The root is the control case, where both tests agree because its names are equal in their
  // encoding too.
  const x509::Certificate root = LoadFixture("demo_root.der");
  EXPECT_TRUE(IsSelfIssuedByNameText(root));
  EXPECT_TRUE(x509::IsSelfIssuedByEncoding(root));
}

TEST_F(PrintCertTest, ValidityStatusFollowsPinnedClock) {
  const x509::Certificate root = LoadFixture("demo_root.der");
  struct Case {
    std::string name;
    std::chrono::system_clock::time_point now;
    std::string block;
  };
  // Both limits are exclusive for the status line. At exactly 2020-01-01 00:00:00 or 2040-01-01
  // 00:00:00 none of the three statuses applies and the section starts with Not Before; one second
  // further on, "Currently Valid" or "Expired on" appears. Changing a comparison to include its
  // limit would break the two "At" rows.
  const Case cases[] = {
      {"SecondBeforeNotBefore", sys_days{2019y / 12 / 31} + 23h + 59min + 59s,
       "├─ Validity\n"
       "│  ├─ Not valid yet. Valid from 2020-01-01 00:00:00 +0000 UTC\n"
       "│  ├─ Not Before: "},
      {"AtNotBefore", sys_days{2020y / 1 / 1},
       "├─ Validity\n│  ├─ Not Before: "},
      {"SecondAfterNotBefore", sys_days{2020y / 1 / 1} + 1s,
       "├─ Validity\n│  ├─ Currently Valid\n│  ├─ Not Before: "},
      {"AtNotAfter", sys_days{2040y / 1 / 1},
       "├─ Validity\n│  ├─ Not Before: "},
      {"SecondAfterNotAfter", sys_days{2040y / 1 / 1} + 1s,
       "├─ Validity\n"
       "│  ├─ Expired on 2040-01-01 00:00:00 +0000 UTC\n"
       "│  ├─ Not Before: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(Report(root, Context(c.now, kTrusted)), HasSubstr(c.block));
  }
}

TEST_F(PrintCertTest, AlgorithmNamesOfGeneratedCertificates) {
  // A signature algorithm for which the report has no name prints as 0, as pss_salt20.der shows;
  // its public key is still named.
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"demo_root.der", "SHA256-RSA", "RSA"},
      {"demo_intermediate.der", "SHA256-RSA", "ECDSA"},
      {"demo_leaf.der", "ECDSA-SHA256", "ECDSA"},
      {"pss_sha256.der", "SHA256-RSAPSS", "RSA"},
      {"pss_salt20.der", "0", "RSA"},
      {"ed25519.der", "Ed25519", "Ed25519"},
  };
  for (const auto& [file, signature, public_key] : cases) {
    const std::string report =
        Report(LoadFixture(file), Context(sys_days{2030y / 1 / 1}, kTrusted));
    // The line break after each name matters: without it, SHA256-RSA would also match a report
    // that says SHA256-RSAPSS.
    EXPECT_THAT(report, HasSubstr("├─ Algorithms\n"
                                  "│  ├─ Signature Algorithm: " +
                                  signature +
                                  "\n"
                                  "│  ╰─ Public Key Algorithm: " +
                                  public_key + "\n"))
        << file;
  }
}

TEST_F(PrintCertTest, NestedReportLeavesLevelWhereItWas) {
  // As the chain walk shows an issuer in full-chain mode.
  ReportTree tree;
  tree.Append("Issuer Certificate");
  // Moves below the item just added, so the report's sections become its children.
  tree.Indent();
  RunContext context = Context(sys_days{2030y / 1 / 1}, kUnknownAuthority);
  ChainWalk walk;
  ASSERT_TRUE(PrintCert(LoadFixture("demo_root.der"), tree, true, false,
                        context, walk));
  // Shows where PrintCert left the level: "after" must come out beside the sections, not under
  // Misc and not beside "Issuer Certificate".
  tree.Append("after");
  // A tree with a single item at the top starts with ── instead of a corner. As an issuer's
  // report, this one states the failed trust check, and Misc calls the root self-signed instead of
  // trusted.
  EXPECT_EQ(tree.Render(), R"(── Issuer Certificate
   ├─ Certificate Information
   │  ├─ Not trusted by system root CAs: x509: certificate signed by unknown authority
   │  ├─ Version: 3
   │  ├─ Subject: CN=Demo Root CA,O=Demo Org,C=DE
   │  ├─ Serial Number: 4096
   │  ╰─ Is CA: true
   ├─ Validity
   │  ├─ Currently Valid
   │  ├─ Not Before: 2020-01-01 00:00:00 +0000 UTC
   │  ╰─ Not After: 2040-01-01 00:00:00 +0000 UTC
   ├─ Algorithms
   │  ├─ Signature Algorithm: SHA256-RSA
   │  ╰─ Public Key Algorithm: RSA
   ├─ SANs
   │  ╰─ No Subject Alternate Names present
   ├─ Misc
   │  ╰─ Self-signed certificate
   ╰─ after)");
}

TEST_F(PrintCertTest, StatusLinesAreColoured) {
  // Overrides SetUp for this test; TearDown needs no matching call, since it leaves colours on.
  // The codes expected are 32 for green text, 31 for red text and 41 for a red background.
  SetColours(true);
  const auto now = sys_days{2030y / 1 / 1};
  const std::string root =
      Report(LoadFixture("demo_root.der"), Context(now, kTrusted));
  EXPECT_THAT(root,
              HasSubstr("├─ \x1b[32mTrusted by system root CAs\x1b[0m\n"));
  EXPECT_THAT(root, HasSubstr("├─ \x1b[32mCurrently Valid\x1b[0m\n"));
  EXPECT_THAT(root, HasSubstr("╰─ \x1b[32mTrusted Root CA\x1b[0m\n"));

  // Printed as an issuer (the last argument is false), because an untrusted certificate at the top
  // level would have no trust line to colour.
  const std::string misc =
      Report(LoadFixture("misc_details.der"), Context(now, kUnknownAuthority),
             false, false);
  EXPECT_THAT(misc, HasSubstr("├─ \x1b[41mNot trusted by system root CAs: "
                              "x509: certificate signed by unknown "
                              "authority\x1b[0m\n"));
  EXPECT_THAT(misc, HasSubstr("╰─ \x1b[31m(invalid URL) http://bad "
                              "host/demo.crl\x1b[0m\n"));

  // One year past the root's end date, so the status line is "Expired on" with the error colour,
  // and the untrusted root gets that colour as well.
  const std::string expired =
      Report(LoadFixture("demo_root.der"),
             Context(sys_days{2041y / 1 / 1}, kUnknownAuthority));
  EXPECT_THAT(expired, HasSubstr("├─ \x1b[41mExpired on 2040-01-01 00:00:00 "
                                 "+0000 UTC\x1b[0m\n"));
  EXPECT_THAT(expired,
              HasSubstr("╰─ \x1b[41mSelf-signed certificate\x1b[0m\n"));
}

TEST_F(PrintCertTest, DefaultContextRunsRealTrustCheck) {
  // With the default context, the report runs the real trust check, which
  // does not pass this fixture's private root.
  const std::string report = [] {
    ReportTree tree;
    RunContext context;
    ChainWalk walk;
    // Not at the top level, so that a failed trust check leaves a line to look for.
    EXPECT_TRUE(PrintCert(LoadFixture("demo_root.der"), tree, false, false,
                          context, walk));
    return tree.Render();
  }();
  // Stops before the reason, whose wording comes from the real check. The validity lines are not
  // compared either, as they depend on the clock of the default context.
  EXPECT_THAT(report, HasSubstr("Not trusted by system root CAs: "));
  EXPECT_THAT(report, HasSubstr("Self-signed certificate"));
  EXPECT_THAT(report, Not(HasSubstr("Trusted Root CA")));
}

}  // namespace
}  // namespace varquil::report
