// The binary probing TLS servers that the test starts on 127.0.0.1
// (openssl s_server with certificates from make_tls_certs.sh).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sources/tls_test_server.h"
#include "support/run_binary.h"

namespace varquil {
namespace {

using testing::RunBinary;
using testing::RunOutcome;
using testing::TestServer;
// Each accepted key type, and an expired self-signed leaf, is reported
// like any other certificate; the run succeeds.
TEST(ReadHostE2eTest, ServerLeafIsReported) {
  struct Case {
    std::string name;
    std::vector<std::string> report_lines;
  };
  const std::vector<Case> kCases = {
      {"rsa", {"Subject: CN=rsa.test", "Public Key Algorithm: RSA"}},
      {"ecdsa", {"Subject: CN=ecdsa.test", "Public Key Algorithm: ECDSA"}},
      {"ed25519",
       {"Subject: CN=ed25519.test", "Public Key Algorithm: Ed25519"}},
      {"expired",
       {"Subject: CN=expired.test",
        "Not After: 2020-01-31 00:00:00 +0000 UTC"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto server = TestServer::StartOpenSsl(c.name);
    ASSERT_TRUE(server);
    std::string item = "https://localhost:" + server->port() + "/";
    RunOutcome run = RunBinary({item});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with("localhost\n" + server->port() +
                                    "\nReading from host: localhost " +
                                    server->port() + "\n"))
        << run.out;
    for (const std::string& line : c.report_lines) {
      EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
    }
    EXPECT_EQ(run.err.find("Error"), std::string::npos) << run.err;
  }
}

// The host of "https://[::1]:port" reaches ReadHost as "::1" and is
// connected to as that address; the texts keep it unbracketed.
TEST(ReadHostE2eTest, Ipv6LiteralUrlReachesTheServer) {
  if (!testing::HaveIpv6Loopback()) GTEST_SKIP() << "no IPv6 loopback";
  auto server = TestServer::StartOpenSsl("ecdsa", {}, "[::1]:0");
  ASSERT_TRUE(server);
  std::string item = "https://[::1]:" + server->port();
  RunOutcome run = RunBinary({item});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.out.starts_with("::1\n" + server->port() +
                                  "\nReading from host: ::1 " + server->port() +
                                  "\n"))
      << run.out;
  EXPECT_NE(run.out.find("Subject: CN=ecdsa.test"), std::string::npos)
      << run.out;
}

TEST(ReadHostE2eTest, Tls11OnlyServerEndsTheRun) {
  auto server = TestServer::StartOpenSsl(
      "rsa", {"-tls1_1", "-cipher", "DEFAULT@SECLEVEL=0"});
  ASSERT_TRUE(server);
  std::string item = "localhost:" + server->port();
  // The second item is never reached.
  RunOutcome run = RunBinary({item, item});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "\n\nReading from host: " + item + "\n");
  EXPECT_EQ(run.err,
            "-------------------------------------------------\n"
            "Processing item: " +
                item +
                "\n"
                "Error connecting to " +
                item +
                " - TLS handshake: the server offers no TLS version this "
                "client speaks, TLS 1.2 or 1.3 (tlsv1 alert protocol "
                "version)\n");
}

// A TLS 1.2 server that requires a client certificate refuses the handshake
// once it has sent its own and signed the key exchange: its certificate is
// reported, after a warning that names the failure, and the run goes on.
TEST(ReadHostE2eTest, ServerRequiringAClientCertificateIsReportedWithAWarning) {
  auto server = TestServer::StartOpenSsl("ecdsa", {"-tls1_2", "-Verify", "1"});
  ASSERT_TRUE(server);
  std::string item = "localhost:" + server->port();
  RunOutcome run = RunBinary({item, item});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string warning =
      "Warning: TLS handshake with " + item +
      " failed after the server's certificate: the server asks for a client "
      "certificate, which this client does not send (sslv3 alert handshake "
      "failure)\n";
  const std::string item_log =
      "-------------------------------------------------\n"
      "Processing item: " +
      item + "\n" + warning;
  EXPECT_EQ(run.err, item_log + item_log);
  const std::string header = "\n\nReading from host: " + item + "\n";
  ASSERT_TRUE(run.out.starts_with(header)) << run.out;
  EXPECT_NE(run.out.find("Subject: CN=ecdsa.test"), std::string::npos)
      << run.out;
}

}  // namespace
}  // namespace varquil
