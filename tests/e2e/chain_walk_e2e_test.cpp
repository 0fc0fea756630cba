// The issuer chain walk through the built binary: certificates made by
// make_chain_certs.sh name CA-issuers URLs on issuer_server.py, which the
// test starts on 127.0.0.1 and which serves the certificates' folder. The
// one trusted root is the generated one (SSL_CERT_FILE), and SSL_CERT_DIR
// names an empty folder, so the machine's own store plays no part.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/walk_texts.h"
#include "sources/tls_test_server.h"
#include "support/run_binary.h"

namespace varquil::testing {
namespace {

namespace fs = std::filesystem;

const std::string kSourceDir = VARQUIL_SOURCE_DIR;

// The summary report of leaf.pem, whose walk goes through the intermediate
// to the trusted root; $BASE stands for the issuer server's URL.
constexpr std::string_view kSummaryReport =
    R"(╭─ Certificate Information
│  ├─ Version: 3
│  ├─ Subject: CN=Demo Leaf
│  ├─ Serial Number: 77
│  ╰─ Is CA: false
├─ Validity
│  ├─ Currently Valid
│  ├─ Not Before: 2025-06-01 00:00:00 +0000 UTC
│  ╰─ Not After: 2049-06-01 00:00:00 +0000 UTC
├─ Algorithms
│  ├─ Signature Algorithm: ECDSA-SHA256
│  ╰─ Public Key Algorithm: ECDSA
├─ SANs
│  ╰─ DNS Names
│     ├─ demo.example
│     ╰─ www.demo.example
├─ Misc
│  ╰─ OCSP Servers
│     ╰─ $BASE/ocsp
├─ Issuer
│  ├─ Issuer: CN=Demo Intermediate CA,O=Demo Org,C=DE
│  ├─ Issuing Certificate URL: [$BASE/intermediate.cer]
│  ├─ To fetch the full chain, use the --chain flag
│  ╰─ Issuer Certificate
│     ├─ Trusted by system root CAs
│     ├─ Subject: CN=Demo Intermediate CA,O=Demo Org,C=DE
│     ╰─ Issuer Certificate
│        ├─ Trusted by system root CAs
│        ├─ Subject: CN=Demo Root CA,O=Demo Org,C=DE
│        ╰─ Trusted Root CA
╰─ -------------------------------------------------
)";

// The same leaf with --chain: every issuer gets its full report.
constexpr std::string_view kFullChainReport =
    R"(╭─ Certificate Information
│  ├─ Version: 3
│  ├─ Subject: CN=Demo Leaf
│  ├─ Serial Number: 77
│  ╰─ Is CA: false
├─ Validity
│  ├─ Currently Valid
│  ├─ Not Before: 2025-06-01 00:00:00 +0000 UTC
│  ╰─ Not After: 2049-06-01 00:00:00 +0000 UTC
├─ Algorithms
│  ├─ Signature Algorithm: ECDSA-SHA256
│  ╰─ Public Key Algorithm: ECDSA
├─ SANs
│  ╰─ DNS Names
│     ├─ demo.example
│     ╰─ www.demo.example
├─ Misc
│  ╰─ OCSP Servers
│     ╰─ $BASE/ocsp
├─ Issuer
│  ├─ Issuer: CN=Demo Intermediate CA,O=Demo Org,C=DE
│  ├─ Issuing Certificate URL: [$BASE/intermediate.cer]
│  ╰─ Issuer Certificate
│     ├─ Certificate Information
│     │  ├─ Trusted by system root CAs
│     │  ├─ Version: 3
│     │  ├─ Subject: CN=Demo Intermediate CA,O=Demo Org,C=DE
│     │  ├─ Serial Number: 8192
│     │  ╰─ Is CA: true
│     ├─ Validity
│     │  ├─ Currently Valid
│     │  ├─ Not Before: 2025-06-01 00:00:00 +0000 UTC
│     │  ╰─ Not After: 2049-06-01 00:00:00 +0000 UTC
│     ├─ Algorithms
│     │  ├─ Signature Algorithm: ECDSA-SHA256
│     │  ╰─ Public Key Algorithm: ECDSA
│     ├─ SANs
│     │  ╰─ No Subject Alternate Names present
│     ├─ Misc
│     ╰─ Issuer
│        ├─ Issuer: CN=Demo Root CA,O=Demo Org,C=DE
│        ├─ Issuing Certificate URL: [$BASE/root.cer]
│        ╰─ Issuer Certificate
│           ├─ Certificate Information
│           │  ├─ Trusted by system root CAs
│           │  ├─ Version: 3
│           │  ├─ Subject: CN=Demo Root CA,O=Demo Org,C=DE
│           │  ├─ Serial Number: 4096
│           │  ╰─ Is CA: true
│           ├─ Validity
│           │  ├─ Currently Valid
│           │  ├─ Not Before: 2025-06-01 00:00:00 +0000 UTC
│           │  ╰─ Not After: 2049-06-01 00:00:00 +0000 UTC
│           ├─ Algorithms
│           │  ├─ Signature Algorithm: ECDSA-SHA256
│           │  ╰─ Public Key Algorithm: ECDSA
│           ├─ SANs
│           │  ╰─ No Subject Alternate Names present
│           ╰─ Misc
│              ╰─ Trusted Root CA
╰─ -------------------------------------------------
)";

constexpr std::string_view kUnknownAuthority =
    "Not trusted by system root CAs: x509: certificate signed by unknown "
    "authority";

// One file item whose walk is judged by its Issuer section, its log lines
// after the item's own and the paths it asked the issuer server for.
// $BASE, $LDAP and $UNKNOWN in the texts stand for the server's URL, the
// ldap URL of leaf-ldap.pem and the trust line of an unknown authority.
struct IssuerSectionCase {
  std::string leaf;
  std::string issuer_section;
  std::string log;
  std::vector<std::string> requests;
};

class ChainWalkE2eTest : public ::testing::Test {
 protected:
  // One issuer server and one set of certificates for the whole binary.
  static void SetUpTestSuite() {
    std::string pattern =
        (fs::temp_directory_path() / "varquil-walk-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    dir_ = new std::string(pattern);
    fs::create_directories(*dir_ + "/www");
    std::string python =
        fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    server_ =
        TestServer::Start({python, kSourceDir + "/tests/e2e/issuer_server.py",
                           *dir_ + "/www"})
            .release();
    if (server_ != nullptr && !MakeCerts("main")) {
      delete server_;
      server_ = nullptr;
    }
  }

  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
    if (dir_ != nullptr) {
      std::error_code ignored;
      fs::remove_all(*dir_, ignored);
      delete dir_;
      dir_ = nullptr;
    }
  }

  void SetUp() override {
    ASSERT_NE(server_, nullptr) << "the issuer server or its certificates";
    Requests();  // forgets what earlier tests asked for
  }

  // Runs make_chain_certs.sh for `set` into the suite's folder, for two
  // minutes at most, unless that set was made already. `port` is the
  // issuer server's unless given.
  static bool MakeCerts(std::string_view set, std::string port = "") {
    static std::set<std::string, std::less<>> made;
    if (made.contains(set)) return true;
    std::string command = "timeout 120 bash '" + kSourceDir +
                          "/tests/e2e/make_chain_certs.sh' '" + *dir_ + "' " +
                          (port.empty() ? server_->port() : port) + " " +
                          std::string(set) + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return false;
    made.emplace(set);
    return true;
  }

  static std::string Base() { return "http://127.0.0.1:" + server_->port(); }

  // `text` with $BASE standing for the issuer server's URL.
  static std::string WithBase(std::string_view text) {
    return ReplaceAll(std::string(text), "$BASE", Base());
  }

  // Runs the binary in the certificates' folder with colours off, the
  // generated root as the only trusted one and no proxy; `trust` replaces
  // the certificate variables when given.
  static RunOutcome Walk(
      const std::vector<std::string>& args,
      const std::map<std::string, std::optional<std::string>>& trust = {}) {
    RunOptions options;
    options.working_dir = *dir_;
    options.timeout_seconds = 60;
    options.env = {{"NO_COLOR", "1"},
                   {"SSL_CERT_FILE", *dir_ + "/trust/root.pem"},
                   {"SSL_CERT_DIR", *dir_ + "/trust/dir"}};
    for (const char* name :
         {"HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY", "http_proxy",
          "https_proxy", "all_proxy", "no_proxy", "REQUEST_METHOD"}) {
      options.env[name] = std::nullopt;
    }
    for (const auto& [name, value] : trust) options.env[name] = value;
    return RunBinary(args, options);
  }

  // The paths asked of the issuer server since the last call, in order.
  static std::vector<std::string> Requests() {
    std::vector<std::string> paths;
    while (std::optional<std::string> path =
               server_->NextLine("REQUEST ", std::chrono::milliseconds(300))) {
      paths.push_back(*path);
    }
    return paths;
  }

  static void ExpectIssuerSections(
      const std::vector<IssuerSectionCase>& cases) {
    auto fill = [](std::string text) {
      text = ReplaceAll(std::move(text), "$LDAP",
                        "ldap://127.0.0.1:" + server_->port() +
                            "/cn=Demo%20Intermediate%20CA");
      text = ReplaceAll(std::move(text), "$UNKNOWN", kUnknownAuthority);
      return WithBase(text);
    };
    for (const IssuerSectionCase& c : cases) {
      SCOPED_TRACE(c.leaf);
      RunOutcome run = Walk({c.leaf});
      PrintFigures(c.leaf, run);
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(IssuerSection(run.out), fill(c.issuer_section));
      EXPECT_EQ(run.err, ItemHeader(c.leaf) + fill(c.log));
      EXPECT_EQ(Requests(), c.requests);
    }
  }

  // Prints the run's wall time and peak memory, and fails the test when
  // the run was killed at its time limit or held more than twice the
  // 64 MiB body limit plus 20 MB (not measured under AddressSanitizer,
  // whose shadow memory would count).
  static void PrintFigures(std::string_view name, const RunOutcome& run) {
    std::printf("[ figures  ] %.*s: %lld ms, peak RSS %.1f MiB\n",
                static_cast<int>(name.size()), name.data(),
                static_cast<long long>(run.wall.count()),
                static_cast<double>(run.peak_rss_bytes) / (1 << 20));
    EXPECT_FALSE(run.timed_out);
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LE(run.peak_rss_bytes, 2 * (size_t{64} << 20) + 20'000'000);
#endif
  }

  static std::string* dir_;
  static TestServer* server_;
};

std::string* ChainWalkE2eTest::dir_ = nullptr;
TestServer* ChainWalkE2eTest::server_ = nullptr;

// The leaf is not trusted on its own and so has no trust line; its issuers
// are, and the walk ends at the self-issued root.
TEST_F(ChainWalkE2eTest, SummaryReachesTheTrustedRoot) {
  RunOutcome run = Walk({"leaf.pem"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, WithBase(kSummaryReport));
  EXPECT_EQ(run.err, ItemHeader("leaf.pem"));
  EXPECT_EQ(Requests(),
            (std::vector<std::string>{"/intermediate.cer", "/root.cer"}));

  // Nothing downloaded is kept: the second item fetches the same issuers
  // again.
  run = Walk({"leaf.pem", "leaf.pem"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, WithBase(kSummaryReport) + WithBase(kSummaryReport));
  EXPECT_EQ(run.err, ItemHeader("leaf.pem") + ItemHeader("leaf.pem"));
  EXPECT_EQ(Requests(),
            (std::vector<std::string>{"/intermediate.cer", "/root.cer",
                                      "/intermediate.cer", "/root.cer"}));
}

// Every download of a run goes over the one kept-alive connection: the
// server sees all four requests of two items come from one client port.
TEST_F(ChainWalkE2eTest, OneConnectionServesTheWholeRun) {
  RunOutcome run = Walk({"leaf.pem", "leaf.pem"});
  EXPECT_EQ(run.status, 0);
  std::vector<std::string> peers;
  while (std::optional<std::string> peer =
             server_->NextLine("PEER ", std::chrono::milliseconds(300))) {
    peers.push_back(*peer);
  }
  ASSERT_EQ(peers.size(), 4u);
  EXPECT_EQ(std::ranges::count(peers, peers.front()), 4) << peers[1];
}

TEST_F(ChainWalkE2eTest, FullChainReportsEveryIssuer) {
  RunOutcome run = Walk({"--chain", "leaf.pem"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, WithBase(kFullChainReport));
  EXPECT_EQ(run.err, ItemHeader("leaf.pem"));
}

// The whole road of one item: the TLS handshake with a server that
// presents the leaf, then the walk from its CA-issuers URL to the root.
TEST_F(ChainWalkE2eTest, TlsServerLeafIsWalkedToTheTrustedRoot) {
  std::unique_ptr<TestServer> tls = TestServer::Start(
      {"openssl", "s_server", "-accept", "127.0.0.1:0", "-cert",
       *dir_ + "/leaf.pem", "-key", *dir_ + "/leaf.key"});
  ASSERT_TRUE(tls);
  std::string item = "localhost:" + tls->port();
  RunOutcome run = Walk({"--chain", item});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "\n\nReading from host: " + item + "\n" +
                         WithBase(kFullChainReport));
  EXPECT_EQ(run.err,
            "-------------------------------------------------\n"
            "Processing item: " +
                item + "\n");
  EXPECT_EQ(Requests(),
            (std::vector<std::string>{"/intermediate.cer", "/root.cer"}));
}

// An issuer served over HTTPS by a server whose root is trusted only as a
// file of SSL_CERT_DIR without a subject-hash name: the download trusts
// the roots that the report trusts, so the walk reaches the root.
TEST_F(ChainWalkE2eTest, HttpsIssuerVerifiedAgainstTheRootsOfTheReport) {
  std::string python =
      fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  std::unique_ptr<TestServer> https = TestServer::Start(
      {python, kSourceDir + "/tests/e2e/issuer_server.py", *dir_ + "/www",
       *dir_ + "/tls-server.pem", *dir_ + "/tls-server.key"});
  ASSERT_TRUE(https);
  ASSERT_TRUE(MakeCerts("https", https->port()));
  RunOutcome run =
      Walk({"leaf-https.pem"}, {{"SSL_CERT_FILE", *dir_ + "/trust/none.pem"},
                                {"SSL_CERT_DIR", *dir_ + "/trust/unhashed"}});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(IssuerSection(run.out),
            IssuerSectionToRoot("https://127.0.0.1:" + https->port() +
                                "/intermediate.cer"));
  EXPECT_EQ(run.err, ItemHeader("leaf-https.pem"));
  EXPECT_EQ(https->NextLine("REQUEST "), "/intermediate.cer");
  EXPECT_EQ(Requests(), std::vector<std::string>{"/root.cer"});
}

// A TLS 1.2 server that signs its handshake only with SHA-1: the probe,
// which judges nothing about the server, reads its leaf, while an issuer
// download from it, which must trust the server, keeps the TLS library's
// defaults and refuses it.
TEST_F(ChainWalkE2eTest, Sha1OnlyServerIsProbedButNotDownloadedFrom) {
  std::unique_ptr<TestServer> sha1 = TestServer::Start(
      {"openssl", "s_server", "-accept", "127.0.0.1:0", "-cert",
       *dir_ + "/tls-server.pem", "-key", *dir_ + "/tls-server.key", "-tls1_2",
       "-sigalgs", "ECDSA+SHA1", "-cipher", "DEFAULT@SECLEVEL=0"});
  ASSERT_TRUE(sha1);
  const std::string host = "https://127.0.0.1:" + sha1->port();
  RunOutcome run = Walk({host});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Subject: CN=127.0.0.1\n"), std::string::npos)
      << run.out;

  ASSERT_TRUE(MakeCerts("https-sha1", sha1->port()));
  run = Walk({"leaf-https-sha1.pem"});
  EXPECT_EQ(run.status, 0);
  const std::string url = host + "/intermediate.cer";
  EXPECT_TRUE(run.err.starts_with(ItemHeader("leaf-https-sha1.pem") +
                                  "Failed to fetch issuer certificate from " +
                                  url + ": "))
      << run.err;
  EXPECT_NE(run.err.find("sslv3 alert handshake failure"), std::string::npos)
      << run.err;
  EXPECT_EQ(IssuerSection(run.out).find("Issuer Certificate"),
            std::string::npos)
      << run.out;
}

// Every form of body that the decoder reads gives the same issuer; a
// PKCS#7 body with two certificates is warned about and its first one
// (the intermediate) is used.
TEST_F(ChainWalkE2eTest, BodyFormsGiveTheSameIssuer) {
  struct Case {
    std::string leaf;
    std::string path;
    std::string log;
  };
  const std::vector<Case> kCases = {
      {"form-pem.pem", "/intermediate.pem", ""},
      {"form-b64.pem", "/intermediate.b64", ""},
      {"form-p7c.pem", "/intermediate.p7c", ""},
      {"form-ber.pem", "/intermediate-ber.p7c", ""},
      {"form-pair.p7c.pem", "/pair.p7c",
       "Warning: Multiple certificates found at $BASE/pair.p7c, using the "
       "first one\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.leaf);
    RunOutcome run = Walk({c.leaf});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(IssuerSection(run.out), IssuerSectionToRoot(Base() + c.path));
    EXPECT_EQ(run.err, ItemHeader(c.leaf) + WithBase(c.log));
    EXPECT_EQ(Requests(), (std::vector<std::string>{c.path, "/root.cer"}));
  }
}

// Bodies near the 64 MiB limit in every form that the decoder reads, each
// holding the intermediate first (the containers hold it again and again),
// served gzip-encoded. The walk holds the body and one record at a time,
// so each run stays within PrintFigures' bound. The one large certificate
// carries a serial number of 62 MB that its signature does not cover.
TEST_F(ChainWalkE2eTest, LargeBodiesOfEveryFormStayWithinTheMemoryBound) {
  ASSERT_TRUE(MakeCerts("big"));
  const std::string unsigned_line =
      "Not trusted by system root CAs: x509: certificate signed by unknown "
      "authority (possibly because of \"x509: ECDSA verification failure\" "
      "while trying to verify candidate authority certificate \"Demo Root "
      "CA\")";
  struct Case {
    std::string form;
    bool one_certificate;  // the large certificate, or base64 of it
  };
  const std::vector<Case> kCases = {
      {"pem", false},     {"p7c", false},     {"ber", false},
      {"cer", true},      {"pem.b64", false}, {"p7c.b64", false},
      {"ber.b64", false}, {"cer.b64", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.form);
    const std::string leaf = "leaf-big-" + c.form + ".pem";
    const std::string path = "/gzip/big/" + c.form;
    RunOutcome run = Walk({leaf});
    PrintFigures(leaf, run);
    EXPECT_EQ(run.status, 0);
    std::string section = IssuerSectionToRoot(Base() + path);
    if (c.one_certificate) {
      section.replace(section.find("Trusted by system root CAs"),
                      std::string_view("Trusted by system root CAs").size(),
                      unsigned_line);
    }
    EXPECT_EQ(IssuerSection(run.out), section);
    EXPECT_EQ(run.err,
              ItemHeader(leaf) +
                  (c.one_certificate
                       ? ""
                       : "Warning: Multiple certificates found at " + Base() +
                             path + ", using the first one\n"));
    EXPECT_EQ(Requests(), (std::vector<std::string>{path, "/root.cer"}));
  }
}

// A download that fails ends the walk with one log line and no item, and
// the Issuer section keeps its own lines. Only the first of two CA-issuers
// URLs is tried, and an ldap URL fails in the HTTP layer.
TEST_F(ChainWalkE2eTest, FailedDownloadEndsTheWalk) {
  const std::vector<IssuerSectionCase> kCases = {
      {"leaf-404.pem",
       R"(├─ Issuer
│  ├─ Issuer: CN=Demo Intermediate CA,O=Demo Org,C=DE
│  ├─ Issuing Certificate URL: [$BASE/missing.cer]
│  ╰─ To fetch the full chain, use the --chain flag
╰─ -------------------------------------------------
)",
       "Failed to fetch issuer certificate from $BASE/missing.cer: HTTP 404\n",
       {"/missing.cer"}},
      {"leaf-ldap.pem",
       R"(├─ Issuer
│  ├─ Issuer: CN=Demo Intermediate CA,O=Demo Org,C=DE
│  ├─ Issuing Certificate URL: [$LDAP]
│  ╰─ To fetch the full chain, use the --chain flag
╰─ -------------------------------------------------
)",
       "Failed to fetch issuer certificate from $LDAP: Get \"$LDAP\": "
       "unsupported protocol scheme \"ldap\"\n",
       {}},
      {"leaf-two.pem",
       R"(├─ Issuer
│  ├─ Issuer: CN=Demo Intermediate CA,O=Demo Org,C=DE
│  ├─ Issuing Certificate URL: [$BASE/missing.cer $BASE/intermediate.cer]
│  ╰─ To fetch the full chain, use the --chain flag
╰─ -------------------------------------------------
)",
       "Failed to fetch issuer certificate from $BASE/missing.cer: HTTP 404\n",
       {"/missing.cer"}},
  };
  ExpectIssuerSections(kCases);
}

// Walks that end below a trusted root: at an untrusted self-signed issuer,
// at an issuer without a CA-issuers URL, and in a circle, before a URL is
// fetched a second time. The report up to that point is complete.
TEST_F(ChainWalkE2eTest, WalkEndsAtTheLastIssuerFound) {
  const std::vector<IssuerSectionCase> kCases = {
      {"leaf-untrusted.pem",
       R"(├─ Issuer
│  ├─ Issuer: CN=Other Root CA,O=Other Org,C=DE
│  ├─ Issuing Certificate URL: [$BASE/other-root.cer]
│  ├─ To fetch the full chain, use the --chain flag
│  ╰─ Issuer Certificate
│     ├─ $UNKNOWN
│     ├─ Subject: CN=Other Root CA,O=Other Org,C=DE
│     ╰─ Self-signed certificate
╰─ -------------------------------------------------
)",
       "",
       {"/other-root.cer"}},
      {"leaf-plain.pem",
       R"(├─ Issuer
│  ├─ Issuer: CN=Plain CA,O=Demo Org,C=DE
│  ├─ Issuing Certificate URL: [$BASE/plain-ca.cer]
│  ├─ To fetch the full chain, use the --chain flag
│  ╰─ Issuer Certificate
│     ├─ Trusted by system root CAs
│     ╰─ Subject: CN=Plain CA,O=Demo Org,C=DE
╰─ -------------------------------------------------
)",
       "",
       {"/plain-ca.cer"}},
      {"leaf-loop.pem",
       R"(├─ Issuer
│  ├─ Issuer: CN=Loop A
│  ├─ Issuing Certificate URL: [$BASE/loop-a.cer]
│  ├─ To fetch the full chain, use the --chain flag
│  ╰─ Issuer Certificate
│     ├─ $UNKNOWN
│     ├─ Subject: CN=Loop A
│     ╰─ Issuer Certificate
│        ├─ $UNKNOWN
│        ╰─ Subject: CN=Loop B
╰─ -------------------------------------------------
)",
       "Stopping the issuer chain walk at $BASE/loop-a.cer: this URL was "
       "already fetched for this certificate\n",
       {"/loop-a.cer", "/loop-b.cer"}},
  };
  ExpectIssuerSections(kCases);
}

// Issuer servers that misbehave without end: redirects, a body that never
// ends, gzip that inflates to 10 GB. Each download ends with one log line
// once its bound is reached (10 requests, 64 MiB after decoding), and the
// report below it stays whole. The loop of issuers that name each other
// is WalkEndsAtTheLastIssuerFound's.
TEST_F(ChainWalkE2eTest, EndlessIssuerAnswersAreCutOff) {
  ASSERT_TRUE(MakeCerts("hostile"));
  auto stopped = [](std::string_view path) {
    return ReplaceAll(std::string(kStoppedIssuerSection), "$URL",
                      "$BASE" + std::string(path));
  };
  std::vector<std::string> redirects;
  for (int n = 0; n < 10; ++n) {
    redirects.push_back("/hostile/redirect/" + std::to_string(n));
  }
  const std::vector<IssuerSectionCase> kCases = {
      {"leaf-redirects.pem", stopped("/hostile/redirect/0"),
       "Failed to fetch issuer certificate from $BASE/hostile/redirect/0: "
       "Get \"$BASE/hostile/redirect/10\": stopped after 10 redirects\n",
       redirects},
      {"leaf-endless.pem",
       stopped("/hostile/endless"),
       "Failed to read body from $BASE/hostile/endless: response body "
       "larger than the limit of 64 MiB\n",
       {"/hostile/endless"}},
      {"leaf-gzip-bomb.pem",
       stopped("/hostile/gzip-bomb"),
       "Failed to read body from $BASE/hostile/gzip-bomb: response body "
       "larger than the limit of 64 MiB\n",
       {"/hostile/gzip-bomb"}},
  };
  ExpectIssuerSections(kCases);
}

// An issuer that answers only after 5 s is waited for: the walk has no
// time limit of its own short of the exchange's.
TEST_F(ChainWalkE2eTest, SlowIssuerIsWaitedFor) {
  ASSERT_TRUE(MakeCerts("hostile"));
  RunOutcome run = Walk({"leaf-slow.pem"});
  PrintFigures("leaf-slow.pem", run);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(IssuerSection(run.out),
            IssuerSectionToRoot(Base() + "/hostile/slow/intermediate.cer"));
  EXPECT_EQ(run.err, ItemHeader("leaf-slow.pem"));
  EXPECT_GE(run.wall, std::chrono::seconds(5));
  EXPECT_EQ(Requests(), (std::vector<std::string>{
                            "/hostile/slow/intermediate.cer", "/root.cer"}));
}

// An issuer whose serial number is 10^2525000, a megabyte of DER: its full
// report shows all 2,525,001 digits.
TEST_F(ChainWalkE2eTest, MegabyteSerialNumberIsShownWhole) {
  ASSERT_TRUE(MakeCerts("hostile"));
  RunOutcome run = Walk({"--chain", "leaf-big-serial.pem"});
  PrintFigures("leaf-big-serial.pem", run);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, ItemHeader("leaf-big-serial.pem"));
  const std::string serial_line =
      "│     │  ├─ Serial Number: 1" + std::string(2'525'000, '0') + "\n";
  EXPECT_NE(run.out.find(serial_line), std::string::npos);
  EXPECT_EQ(Requests(),
            (std::vector<std::string>{"/big-serial.cer", "/root.cer"}));
}

// A body with no certificate in any form, served with status 200, ends the
// run with the decoder's fatal line; the item's tree is never written.
TEST_F(ChainWalkE2eTest, HtmlPageEndsTheRun) {
  RunOutcome run = Walk({"leaf-html.pem", "leaf.pem"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, ItemHeader("leaf-html.pem") +
                         "Failed to parse certificate: illegal base64 data at "
                         "input byte 0\n");
  EXPECT_EQ(Requests(), std::vector<std::string>{"/page.html"});
}

// 34 CAs, each naming the next: the walk stops after 32 issuers, logs
// where, and the report of those 32 stays whole.
TEST_F(ChainWalkE2eTest, LongChainStopsAfter32Issuers) {
  ASSERT_TRUE(MakeCerts("long"));
  RunOutcome run = Walk({"leaf-long.pem"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            ItemHeader("leaf-long.pem") +
                WithBase("Stopping the issuer chain walk at "
                         "$BASE/long-33.cer: 32 issuer levels reached\n"));
  std::vector<std::string> expected_requests;
  std::string issuers;
  for (int n = 1; n <= 32; ++n) {
    expected_requests.push_back("/long-" + std::to_string(n) + ".cer");
    // Each issuer one level deeper than the one below it.
    std::string rail = "│  ";
    for (int level = 1; level < n; ++level) rail += "   ";
    issuers += rail + "╰─ Issuer Certificate\n" + rail + "   ├─ " +
               std::string(kUnknownAuthority) + "\n" + rail + "   " +
               (n == 32 ? "╰" : "├") + "─ Subject: CN=Long " +
               std::to_string(n) + "\n";
  }
  EXPECT_EQ(IssuerSection(run.out),
            WithBase("├─ Issuer\n"
                     "│  ├─ Issuer: CN=Long 1\n"
                     "│  ├─ Issuing Certificate URL: [$BASE/long-1.cer]\n"
                     "│  ├─ To fetch the full chain, use the --chain flag\n") +
                issuers +
                "╰─ -------------------------------------------------\n");
  EXPECT_EQ(Requests(), expected_requests);
}

// The report of $NAME-root.pem, a trusted root whose name constraints
// permit $name.example and hold a subtree that path validation cannot
// apply.
constexpr std::string_view kConstrainedRootReport =
    R"(╭─ Certificate Information
│  ├─ Trusted by system root CAs
│  ├─ Version: 3
│  ├─ Subject: CN=$NAME Root CA,O=Demo Org,C=DE
│  ├─ Serial Number: 61
│  ╰─ Is CA: true
├─ Validity
│  ├─ Currently Valid
│  ├─ Not Before: 2025-06-01 00:00:00 +0000 UTC
│  ╰─ Not After: 2049-06-01 00:00:00 +0000 UTC
├─ Algorithms
│  ├─ Signature Algorithm: ECDSA-SHA256
│  ╰─ Public Key Algorithm: ECDSA
├─ SANs
│  ╰─ No Subject Alternate Names present
├─ Misc
│  ├─ Permitted DNS Domains
│  │  ╰─ Permitted DNS Domain: $name.example
│  ╰─ Trusted Root CA
╰─ -------------------------------------------------
)";

// Name constraints a CA should not write but a real one does: a subtree
// with a maximum, and one in a form outside GeneralName. The root is read
// and shown, and trusted itself; the intermediate below it is not, and its
// trust line names what the check cannot apply.
TEST_F(ChainWalkE2eTest, NameConstraintsThatCannotBeApplied) {
  ASSERT_TRUE(MakeCerts("constraints"));
  struct Case {
    std::string name;  // in file and domain names
    std::string title;
    std::string reason;
  };
  const std::vector<Case> kCases = {
      {"bridge", "Bridge",
       "x509: nameConstraints: excluded subtree with minimum or maximum "
       "cannot be processed"},
      {"ninth", "Ninth",
       "x509: nameConstraints: excluded subtree of form [9] primitive, "
       "outside GeneralName, cannot be processed"},
  };
  const std::map<std::string, std::optional<std::string>> trust = {
      {"SSL_CERT_FILE", *dir_ + "/trust/constraints.pem"}};
  for (const auto& [name, title, reason] : kCases) {
    SCOPED_TRACE(name);
    const std::string root = name + "-root.pem";
    RunOutcome run = Walk({root}, trust);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              ReplaceAll(ReplaceAll(std::string(kConstrainedRootReport),
                                    "$name", name),
                         "$NAME", title));
    EXPECT_EQ(run.err, ItemHeader(root));

    const std::string leaf = "leaf-" + name + ".pem";
    run = Walk({leaf}, trust);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(IssuerSection(run.out),
              IssuerSectionToRoot(Base() + "/" + name + "-intermediate.cer",
                                  title + " Intermediate CA",
                                  "Not trusted by system root CAs: " + reason,
                                  title + " Root CA"));
    EXPECT_EQ(run.err, ItemHeader(leaf));
    EXPECT_EQ(Requests(),
              (std::vector<std::string>{"/" + name + "-intermediate.cer",
                                        "/" + name + "-root.cer"}));
  }
}

}  // namespace
}  // namespace varquil::testing
