// The trust check through the real binary, with the store named by
// SSL_CERT_FILE and SSL_CERT_DIR pointing at nothing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/run_binary.h"
#include "verify/trust_fixtures.h"

namespace varquil::testing {
namespace {

const std::string kFixtures =
    std::string(VARQUIL_SOURCE_DIR) + "/tests/report/fixtures/";

// The store as a PEM bundle of the given DER fixtures of the report tests.
std::string BundleOf(const TempDir& dir, const std::string& der_fixture) {
  const std::string pem = (dir.path() / "roots.pem").string();
  const std::string command = "openssl x509 -inform DER -in '" + kFixtures +
                              der_fixture + "' -out '" + pem + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return pem;
}

RunOutcome Report(const std::string& path, const std::string& store,
                  const TempDir& dir) {
  return RunBinary({"--path", path},
                   {.env = {{"NO_COLOR", "1"},
                            {"SSL_CERT_FILE", store},
                            {"SSL_CERT_DIR", (dir.path() / "none").string()}}});
}

TEST(TrustE2eTest, TrustedRootAsTheReportShowsIt) {
  TempDir dir;
  const std::string store = BundleOf(dir, "demo_root.der");
  const RunOutcome run = Report(kFixtures + "demo_root.der", store, dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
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
╰─ -------------------------------------------------
)");
}

// A self-issued certificate the store does not hold: no trust line at the
// top level, and the Misc section closes with the negative verdict.
TEST(TrustE2eTest, UntrustedSelfIssuedAtTopLevel) {
  TempDir dir;
  const std::string store = BundleOf(dir, "demo_root.der");
  const RunOutcome run = Report(kFixtures + "ed25519.der", store, dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.find("Trusted by system root CAs"), std::string::npos);
  EXPECT_EQ(run.out.find("Not trusted"), std::string::npos);
  EXPECT_NE(run.out.find("│  ╰─ Self-signed certificate\n"), std::string::npos)
      << run.out;
}

// A store that cannot be read fails every check; at the top level that
// shows no line, and nothing is logged.
TEST(TrustE2eTest, UnreadableStoreShowsNoTrustLine) {
  TempDir dir;
  const RunOutcome run =
      Report(kFixtures + "demo_root.der", dir.path().string(), dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.find("Trusted"), std::string::npos);
  EXPECT_NE(run.out.find("╰─ Self-signed certificate\n"), std::string::npos);
  EXPECT_EQ(run.err.find("root CAs"), std::string::npos);
}

}  // namespace
}  // namespace varquil::testing
