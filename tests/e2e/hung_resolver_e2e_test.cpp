// A name lookup that never ends, through the built binary: the test moves
// into a mount namespace of its own, binds over /etc/resolv.conf a file
// that names silent_resolver.py (one address per case, so that cases run in
// parallel in the suite's network namespace do not meet) with a resolver
// timeout of 30 s and 5 attempts, and asks for a host that only that server
// could name. Each run must end within its own bound plus 2 s: the TLS
// probe's 30 s for resolving, connecting and the handshake, and the issuer
// download's 30 s for resolving and connecting, whatever the resolver
// thread still waits for. Needs root (the suite runs as root); skipped
// otherwise.

#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/hostile_certs.h"
#include "sources/tls_test_server.h"
#include "support/run_binary.h"
#include "support/script_fixtures.h"

namespace varquil::testing {
namespace {

namespace fs = std::filesystem;

const std::string kSourceDir = VARQUIL_SOURCE_DIR;

struct HungResolverCase {
  std::string name;
  // The address silent_resolver.py listens on.
  std::string resolver;
  // The item, a file of HostileCerts() when it ends in ".pem".
  std::string item;
  std::chrono::seconds bound;
  // A line the run's standard error must hold.
  std::string log;
  int status = 0;
};

void PrintTo(const HungResolverCase& c, std::ostream* out) { *out << c.name; }

class HungResolverE2eTest : public ::testing::TestWithParam<HungResolverCase> {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root for a mount namespace";
    ASSERT_EQ(unshare(CLONE_NEWNS), 0) << "unshare";
    // Mounts made here must not reach the namespace the test came from.
    ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
    std::string pattern =
        (fs::temp_directory_path() / "varquil-resolver-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    const fs::path conf = dir_ / "resolv.conf";
    std::ofstream(conf) << "nameserver " << GetParam().resolver
                        << "\noptions timeout:30 attempts:5\n";
    ASSERT_EQ(
        mount(conf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr), 0);
    mounted_ = true;
  }

  void TearDown() override {
    if (mounted_) umount2("/etc/resolv.conf", MNT_DETACH);
    if (!dir_.empty()) {
      std::error_code ignored;
      fs::remove_all(dir_, ignored);
    }
  }

  fs::path dir_;
  bool mounted_ = false;
};

TEST_P(HungResolverE2eTest, EndsWithinItsBound) {
  const HungResolverCase& c = GetParam();
  std::unique_ptr<TestServer> resolver = TestServer::Start(
      {Python(), kSourceDir + "/tests/e2e/silent_resolver.py", c.resolver}, 53);
  ASSERT_TRUE(resolver);

  RunOptions options;
  options.working_dir = HostileCerts().string();
  options.timeout_seconds = static_cast<int>(c.bound.count()) + 30;
  options.env = {{"NO_COLOR", "1"}};
  for (const char* name :
       {"HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY", "http_proxy",
        "https_proxy", "all_proxy", "no_proxy", "REQUEST_METHOD"}) {
    options.env[name] = std::nullopt;
  }
  RunOutcome run = RunBinary({c.item}, options);
  resolver.reset();
  std::printf("[ figures  ] %s: %lld ms, peak RSS %.1f MiB\n", c.name.c_str(),
              static_cast<long long>(run.wall.count()),
              static_cast<double>(run.peak_rss_bytes) / (1 << 20));
  EXPECT_FALSE(run.timed_out);
  EXPECT_GE(run.wall, c.bound);
  EXPECT_LE(run.wall, c.bound + std::chrono::seconds(2));
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_NE(run.err.find(c.log + "\n"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HungResolverE2eTest,
    ::testing::Values(
        HungResolverCase{
            .name = "TlsProbe",
            .resolver = "127.0.0.61",
            .item = "unresolvable.example:443",
            .bound = std::chrono::seconds(30),
            .log = "Error connecting to unresolvable.example:443 - lookup "
                   "unresolvable.example: timed out after 30 s",
            .status = 1,
        },
        HungResolverCase{
            .name = "HttpIssuer",
            .resolver = "127.0.0.62",
            .item = "leaf-unresolvable-http.pem",
            .bound = std::chrono::seconds(30),
            .log = "Failed to fetch issuer certificate from "
                   "http://unresolvable.example/x: Get "
                   "\"http://unresolvable.example/x\": connecting to "
                   "unresolvable.example:80 timed out after 30 s",
        },
        HungResolverCase{
            .name = "HttpsIssuer",
            .resolver = "127.0.0.63",
            .item = "leaf-unresolvable-https.pem",
            .bound = std::chrono::seconds(30),
            .log = "Failed to fetch issuer certificate from "
                   "https://unresolvable.example/x: Get "
                   "\"https://unresolvable.example/x\": connecting to "
                   "unresolvable.example:443 timed out after 30 s",
        }),
    [](const ::testing::TestParamInfo<HungResolverCase>& row) {
      return row.param.name;
    });

}  // namespace
}  // namespace varquil::testing
