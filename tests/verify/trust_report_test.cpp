// IsTrusted as the report reaches it through the run context: one store
// load per run, and the verdict shown for certificates of a generated
// store.

#include <gtest/gtest.h>

#include <memory>

#include "report/print_cert.h"
#include "report/run_context.h"
#include "report/trust_check.h"
#include "verify/trust_fixtures.h"

namespace varquil::report {
namespace {

using namespace std::chrono;
using varquil::testing::Fixture;
using varquil::testing::TempDir;

RunContext ContextWith(std::map<std::string, std::string> vars,
                       std::shared_ptr<verify::SystemTrustStore> roots) {
  RunContext context;
  context.env = Environment{
      .now = [] { return sys_days(2030y / June / 1) + 12h; },
      .get = [vars](std::string_view name) -> std::optional<std::string> {
        auto it = vars.find(std::string(name));
        if (it == vars.end()) return std::nullopt;
        return it->second;
      }};
  context.is_trusted = SystemTrustCheck(std::move(roots));
  return context;
}

TEST(TrustReportTest, ThousandCertificatesOneStoreLoad) {
  TempDir dir;
  auto roots = std::make_shared<verify::SystemTrustStore>();
  RunContext context = ContextWith(
      {{"SSL_CERT_FILE", dir.WriteBundle("roots.pem", {"root", "rsa_root"})},
       {"SSL_CERT_DIR", (dir.path() / "none").string()}},
      roots);
  const x509::Certificate leaf = Fixture("leaf_server");
  for (int i = 0; i < 1000; ++i) {
    ReportTree tree;
    ChainWalk walk;
    ASSERT_TRUE(PrintCert(leaf, tree, false, false, context, walk));
    ASSERT_NE(tree.Render().find("Trusted by system root CAs"),
              std::string::npos);
  }
  EXPECT_EQ(roots->load_count(), 1);
}

TEST(TrustReportTest, FailedLoadRetriedByEveryCheck) {
  TempDir dir;
  auto roots = std::make_shared<verify::SystemTrustStore>();
  RunContext context =
      ContextWith({{"SSL_CERT_FILE", dir.path().string()},
                   {"SSL_CERT_DIR", (dir.path() / "none").string()}},
                  roots);
  const x509::Certificate leaf = Fixture("leaf_server");
  for (int i = 0; i < 3; ++i) {
    auto result = context.is_trusted(leaf, context.env);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "failed to load system root CAs: read " +
                                          dir.path().string() +
                                          ": Is a directory");
  }
  EXPECT_EQ(roots->load_count(), 3);
}

// The report of fixture `name` below the top level, with the fixture
// "root" as the one store certificate.
std::string ReportBelowTopLevel(std::string_view name) {
  TempDir dir;
  RunContext context =
      ContextWith({{"SSL_CERT_FILE", dir.WriteBundle("roots.pem", {"root"})},
                   {"SSL_CERT_DIR", (dir.path() / "none").string()}},
                  std::make_shared<verify::SystemTrustStore>());
  ReportTree tree;
  ChainWalk walk;
  EXPECT_TRUE(PrintCert(Fixture(name), tree, false, false, context, walk));
  return tree.Render();
}

// Below the top level a failed check is shown with its text.
TEST(TrustReportTest, IssuerShownWithTheReason) {
  const std::string text = ReportBelowTopLevel("leaf_client");
  EXPECT_NE(text.find("Not trusted by system root CAs: x509: "
                      "certificate specifies an incompatible key "
                      "usage"),
            std::string::npos)
      << text;
}

// A critical certificatePolicies with a qualifier the check cannot
// interpret: the report still shows the policy identifiers, and the trust
// line names the qualifier.
TEST(TrustReportTest, PoliciesShownQualifierRefused) {
  const std::string text = ReportBelowTopLevel("odd_qualifier_critical");
  EXPECT_NE(text.find("Not trusted by system root CAs: x509: "
                      "certificatePolicies: policy 1.3.6.1.4.1.99999.7 has "
                      "qualifier 1.3.6.1.4.1.99999.8, neither a CPS pointer "
                      "nor a user notice"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Policy Identifiers\n"), std::string::npos) << text;
  EXPECT_NE(text.find("─ 1.3.6.1.4.1.99999.7\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace varquil::report
