// ReadHost against servers the tests start on loopback: openssl s_server
// presenting certificates made by make_tls_certs.sh, a small Python server
// that reports what the client sent, and plain sockets that never answer.
// Names used resolve from /etc/hosts ("localhost") or are literals, so no
// DNS query is sent.

#include "sources/read_host.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/unique_fd.h"
#include "sources/deadline.h"
#include "sources/dial.h"
#include "sources/tls_client.h"
#include "sources/tls_test_server.h"

namespace varquil::sources {
namespace {

using namespace std::chrono_literals;
using testing::TestServer;
using testing::TlsCerts;

// The common name of a certificate's subject, for telling them apart.
std::string CommonName(const x509::Certificate& cert) {
  for (const auto& rdn : cert.subject.rdns) {
    for (const auto& attribute : rdn) {
      if (attribute.type == x509::Oid::FromString("2.5.4.3")) {
        return attribute.value_text;
      }
    }
  }
  return "";
}

// A loopback listener that never accepts: connections complete in the
// kernel and then hear nothing. With a backlog of 0 and one connection
// queued (Fill), further connection attempts are left unanswered.
class SilentListener {
 public:
  explicit SilentListener(int backlog, int family = AF_INET) {
    fd_.reset(socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_storage storage{};
    auto* addr = reinterpret_cast<sockaddr*>(&storage);
    socklen_t length;
    if (family == AF_INET6) {
      int only = 1;
      setsockopt(fd_.get(), IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
      auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
      v6->sin6_family = AF_INET6;
      v6->sin6_addr = in6addr_loopback;
      length = sizeof *v6;
    } else {
      auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
      v4->sin_family = AF_INET;
      v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      length = sizeof *v4;
    }
    if (bind(fd_.get(), addr, length) != 0 || listen(fd_.get(), backlog) != 0 ||
        getsockname(fd_.get(), addr, &length) != 0) {
      ADD_FAILURE() << "cannot listen on loopback";
    }
    port_ = std::to_string(ntohs(
        family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(addr)->sin6_port
                           : reinterpret_cast<sockaddr_in*>(addr)->sin_port));
    host_ = family == AF_INET6 ? "::1" : "127.0.0.1";
  }
  const std::string& port() const { return port_; }

  // Queues one connection, so that the next attempts go unanswered.
  void Fill() {
    filler_ = Dial({host_, port_}, Deadline(std::chrono::seconds(5)));
    ASSERT_TRUE(filler_) << filler_.error().message;
  }

 private:
  UniqueFd fd_;
  std::string host_;
  std::string port_;
  Result<UniqueFd> filler_;
};

class ReadHostTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // As in the binary: a server that goes away must not kill the test.
    signal(SIGPIPE, SIG_IGN);
  }
};

// A connection to `server` on 127.0.0.1, opened as ReadHost opens one for
// the host text `host`.
Result<TlsConnection> Connect(TestServer& server,
                              std::string_view host = "localhost") {
  Deadline deadline(10s);
  auto socket = Dial({"127.0.0.1", server.port()}, deadline);
  if (!socket) return std::unexpected(socket.error());
  return TlsConnection::Open(std::move(*socket), host, deadline);
}

TEST_F(ReadHostTest, FullChainYieldsOnlyTheLeaf) {
  auto server = TestServer::StartOpenSsl(
      "leaf", {"-cert_chain", TlsCerts("leaf") + "/chain.pem"});
  ASSERT_TRUE(server);

  // The server does send all three...
  auto connection = Connect(*server);
  ASSERT_TRUE(connection) << connection.error().message;
  std::vector<std::string> sent;
  for (const auto& cert : connection->PeerCertificates()) {
    sent.push_back(CommonName(cert));
  }
  EXPECT_EQ(sent, (std::vector<std::string>{"leaf.test", "intermediate.test",
                                            "root.test"}));
  connection->Close(5s);

  // ...and ReadHost keeps the first.
  auto leaf = ReadHost("localhost", server->port());
  ASSERT_TRUE(leaf) << leaf.error().message;
  ASSERT_TRUE(leaf->has_value());
  EXPECT_EQ(CommonName(**leaf), "leaf.test");
}

// The server name comes from the host text; the connection itself always
// goes to the server on 127.0.0.1.
TEST_F(ReadHostTest, ServerNameWithoutTrailingDotsAndNoneForAddresses) {
  std::string certs = TlsCerts("rsa");
  ASSERT_FALSE(certs.empty());
  auto server = TestServer::Start({"python3",
                                   std::string(VARQUIL_SOURCE_DIR) +
                                       "/tests/sources/recording_tls_server.py",
                                   certs + "/rsa.pem", certs + "/rsa.key"});
  ASSERT_TRUE(server);
  struct Case {
    std::string host;
    std::string sni;
  };
  const std::vector<Case> kCases = {
      {"localhost", "localhost"},   {"localhost.", "localhost"},
      {"localhost..", "localhost"}, {"Example.Test.", "Example.Test"},
      {"127.0.0.1", "<none>"},      {"::1", "<none>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.host);
    auto connection = Connect(*server, c.host);
    ASSERT_TRUE(connection) << connection.error().message;
    EXPECT_EQ(server->NextLine("SNI ").value_or("(none)"), c.sni);
    connection->Close(5s);
    EXPECT_EQ(server->NextLine("CLOSE ").value_or("(none)"), "notify");
  }

  // Through ReadHost: an address sends no name, and the connection ends
  // with close_notify.
  auto leaf = ReadHost("127.0.0.1", server->port());
  ASSERT_TRUE(leaf) << leaf.error().message;
  EXPECT_TRUE(leaf->has_value());
  EXPECT_EQ(server->NextLine("SNI ").value_or("(none)"), "<none>");
  EXPECT_EQ(server->NextLine("CLOSE ").value_or("(none)"), "notify");
}

// TLS 1.2 servers that take only SHA-1 signature algorithms, and so sign
// their key exchange with SHA-1 (such a server needs security level 0
// itself): the probe offers SHA-1 and reads the leaf.
TEST_F(ReadHostTest, Sha1OnlyServersAreReached) {
  struct Case {
    std::string name;  // the certificate the server presents
    std::string sigalgs;
  };
  const std::vector<Case> kCases = {
      {"rsa", "RSA+SHA1"},
      {"ecdsa", "ECDSA+SHA1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.sigalgs);
    auto server = TestServer::StartOpenSsl(
        c.name,
        {"-tls1_2", "-sigalgs", c.sigalgs, "-cipher", "DEFAULT@SECLEVEL=0"});
    ASSERT_TRUE(server);
    auto leaf = ReadHost("localhost", server->port());
    ASSERT_TRUE(leaf) << leaf.error().message;
    ASSERT_TRUE(leaf->has_value());
    EXPECT_EQ(CommonName(**leaf), c.name + ".test");
  }
}

// A server that fails the handshake, and the cause in the fatal line.
struct RefusingServer {
  std::string name;
  // openssl s_server presenting this certificate set, with `args` after
  // it; or, when `script` is given, that Python server of tests/sources
  // run with `args`.
  std::string certificate;
  std::vector<std::string> args;
  std::string cause;
  std::string script = {};
};

// Servers that the client cannot shake hands with: the wrong kind of
// server, one that wants what this client does not offer, and ones whose
// certificates the client refuses. The whole fatal line, with what
// happened in words a user can act on and the library's reason after it.
TEST_F(ReadHostTest, RefusedHandshakesAreFatal) {
  const std::string ecdsa = TlsCerts("ecdsa");
  const std::string rsa = TlsCerts("rsa");
  const std::vector<RefusingServer> kCases = {
      {"a plain HTTP port",
       "",
       {"http"},
       "TLS handshake: the server did not answer with TLS (wrong version "
       "number)",
       "stalling_server.py"},
      {"an SSH server",
       "",
       {"ssh"},
       "TLS handshake: the server did not answer with TLS (wrong version "
       "number)",
       "stalling_server.py"},
      // Only TLS 1.1 or 1.0, which need the lowest security level to run
      // at all.
      {"TLS 1.1 only",
       "rsa",
       {"-tls1_1", "-cipher", "DEFAULT@SECLEVEL=0"},
       "TLS handshake: the server offers no TLS version this client speaks, "
       "TLS 1.2 or 1.3 (tlsv1 alert protocol version)"},
      {"TLS 1.0 only",
       "rsa",
       {"-tls1", "-cipher", "DEFAULT@SECLEVEL=0"},
       "TLS handshake: the server offers no TLS version this client speaks, "
       "TLS 1.2 or 1.3 (tlsv1 alert protocol version)"},
      {"no cipher suite in common",
       "rsa",
       {"-tls1_2", "-cipher", "ECDHE-ARIA256-GCM-SHA384"},
       "TLS handshake: the server has no cipher suite or signature algorithm "
       "in common with this client (sslv3 alert handshake failure)"},
      {"another server name",
       "rsa",
       {"-servername", "other.test", "-servername_fatal", "-cert2",
        ecdsa + "/ecdsa.pem", "-key2", ecdsa + "/ecdsa.key"},
       "TLS handshake: the server does not serve the name it was sent "
       "(tlsv1 unrecognized name)"},
      // RSA key exchange: the server signs nothing, so nothing shows that it
      // holds the key of the certificate it sent.
      {"a client certificate required, RSA key exchange",
       "rsa",
       {"-tls1_2", "-Verify", "1", "-cipher", "AES128-SHA"},
       "TLS handshake: the server asks for a client certificate, which this "
       "client does not send (sslv3 alert handshake failure)"},
      {"another alert",
       "",
       {rsa + "/rsa.pem", rsa + "/rsa.key", "ACCESS_DENIED"},
       "TLS handshake: the server refused the handshake (tlsv1 alert access "
       "denied)",
       "recording_tls_server.py"},
      {"a close at once",
       "",
       {"close"},
       "TLS handshake: the server closed the connection during the handshake "
       "(unexpected eof while reading)",
       "stalling_server.py"},
      {"a reset at once",
       "",
       {"reset"},
       "TLS handshake: the server reset the connection during the handshake "
       "(Connection reset by peer)",
       "stalling_server.py"},
      {"an RSA key over the limit",
       "big_rsa",
       {},
       "TLS handshake: the server's RSA key has 8200 bits, more than 8192"},
      // A chain certificate that OpenSSL reads but a DER reader does not.
      {"a certificate that is not DER",
       "leaf",
       {"-cert_chain", TlsCerts("leaf") + "/bad_chain.pem"},
       "TLS handshake: certificate 2 of 2 sent by the server: x509: "
       "extensions: asn1: BOOLEAN must be 0x00 or 0xff in DER"},
  };
  for (const RefusingServer& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> python = {
        "python3",
        std::string(VARQUIL_SOURCE_DIR) + "/tests/sources/" + c.script};
    python.insert(python.end(), c.args.begin(), c.args.end());
    auto server = c.script.empty()
                      ? TestServer::StartOpenSsl(c.certificate, c.args)
                      : TestServer::Start(python);
    ASSERT_TRUE(server);
    auto leaf = ReadHost("localhost", server->port());
    ASSERT_FALSE(leaf);
    EXPECT_EQ(leaf.error().message, "Error connecting to localhost:" +
                                        server->port() + " - " + c.cause);
  }
}

// A server that requires a client certificate refuses the empty one this
// client sends, after its Certificate and its signature over the
// handshake: in TLS 1.2 the handshake fails on the server's alert, and the
// connection still holds the server's certificates and that failure. In
// TLS 1.3 the client's side of the handshake is done before the server
// has read the client's certificate, so nothing fails.
TEST_F(ReadHostTest, ServerRequiringAClientCertificateStillShowsItsOwn) {
  struct Case {
    std::string name;  // the certificate the server presents
    std::string version;
    std::optional<std::string> failure;
  };
  const std::string kRefused =
      "the server asks for a client certificate, which this client does not "
      "send (sslv3 alert handshake failure)";
  const std::vector<Case> kCases = {
      {"rsa", "-tls1_2", kRefused},
      {"ecdsa", "-tls1_2", kRefused},
      {"rsa", "-tls1_3", std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name + " " + c.version);
    auto server = TestServer::StartOpenSsl(c.name, {c.version, "-Verify", "1"});
    ASSERT_TRUE(server);
    auto connection = Connect(*server);
    ASSERT_TRUE(connection) << connection.error().message;
    EXPECT_EQ(connection->FailureAfterCertificates(), c.failure);
    ASSERT_EQ(connection->PeerCertificates().size(), 1u);
    EXPECT_EQ(CommonName(connection->PeerCertificates().front()),
              c.name + ".test");
    connection->Close(5s);

    auto leaf = ReadHost("localhost", server->port());
    ASSERT_TRUE(leaf) << leaf.error().message;
    ASSERT_TRUE(leaf->has_value());
    EXPECT_EQ(CommonName(**leaf), c.name + ".test");
  }
}

TEST_F(ReadHostTest, Ipv6LiteralReachesTheServerOnLoopback) {
  if (!testing::HaveIpv6Loopback()) GTEST_SKIP() << "no IPv6 loopback";
  auto server = TestServer::StartOpenSsl("ecdsa", {}, "[::1]:0");
  ASSERT_TRUE(server);
  auto leaf = ReadHost("::1", server->port());
  ASSERT_TRUE(leaf) << leaf.error().message;
  ASSERT_TRUE(leaf->has_value());
  EXPECT_EQ(CommonName(**leaf), "ecdsa.test");
}

// Failures before any TLS: the fatal line keeps host and port as given.
TEST_F(ReadHostTest, AddressAndConnectionFailuresAreFatal) {
  std::string closed = std::to_string(testing::UnusedPort());
  struct Case {
    std::string host;
    std::string port;
    std::string cause;
  };
  std::vector<Case> cases = {
      {"127.0.0.1", closed,
       "connect to 127.0.0.1:" + closed + ": Connection refused"},
      // A service name is looked up as a port.
      {"127.0.0.1", "https", "connect to 127.0.0.1:443: Connection refused"},
      {"127.0.0.1", "no-such-service",
       "lookup port no-such-service: Servname not supported for ai_socktype"},
      // Only an IPv6 literal is bracketed; other hosts with a colon are not
      // addresses.
      {"a:b", "443", "address a:b:443: too many colons in address"},
      {"a]", "443", "address a]:443: unexpected bracket in address"},
  };
  if (testing::HaveIpv6Loopback()) {
    // Bracketed or not, the address is the same.
    cases.push_back(
        {"::1", closed, "connect to [::1]:" + closed + ": Connection refused"});
    cases.push_back({"[::1]", closed,
                     "connect to [::1]:" + closed + ": Connection refused"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host + " " + c.port);
    auto leaf = ReadHost(c.host, c.port);
    ASSERT_FALSE(leaf);
    EXPECT_EQ(leaf.error().message,
              "Error connecting to " + c.host + ":" + c.port + " - " + c.cause);
  }
}

// The time limit covers the connection attempt and the handshake. The
// limit is shortened here; the fatal line names it.
TEST_F(ReadHostTest, UnansweredServersHitTheTimeLimit) {
  const TlsProbeOptions kShort{.time_limit = 300ms};

  SilentListener silent(8);
  auto start = std::chrono::steady_clock::now();
  auto leaf = ReadHostWith("127.0.0.1", silent.port(), kShort);
  ASSERT_FALSE(leaf);
  EXPECT_EQ(leaf.error().message,
            "Error connecting to 127.0.0.1:" + silent.port() +
                " - TLS handshake: timed out after 300 ms");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);

  SilentListener full(0);
  full.Fill();
  start = std::chrono::steady_clock::now();
  leaf = ReadHostWith("127.0.0.1", full.port(), kShort);
  ASSERT_FALSE(leaf);
  EXPECT_EQ(leaf.error().message,
            "Error connecting to 127.0.0.1:" + full.port() +
                " - connect to 127.0.0.1:" + full.port() +
                ": timed out after 300 ms");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

// The empty host stands for this machine: ::1 and 127.0.0.1. When the
// first address refuses or never answers, the next one is reached, and
// one that never answers holds it back by the attempt delay only.
TEST_F(ReadHostTest, EveryAddressIsTriedInTurn) {
  if (!testing::HaveIpv6Loopback()) GTEST_SKIP() << "no IPv6 loopback";
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  ASSERT_EQ(getaddrinfo(nullptr, "1", &hints, &found), 0);
  int first = found->ai_family;
  bool two = found->ai_next != nullptr;
  freeaddrinfo(found);
  if (!two) GTEST_SKIP() << "this machine has one loopback address";
  int second = first == AF_INET6 ? AF_INET : AF_INET6;
  std::string second_host = second == AF_INET6 ? "[::1]" : "127.0.0.1";

  for (bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "first address never answers"
                        : "first address refuses");
    // The port comes from a listener on the first address, which then
    // stays and never answers or goes and leaves the port closed.
    std::optional<SilentListener> first_listener(std::in_place, 0, first);
    std::string port = first_listener->port();
    if (silent) {
      first_listener->Fill();
    } else {
      first_listener.reset();
    }
    auto server = TestServer::StartOpenSsl("rsa", {}, second_host + ":" + port);
    ASSERT_TRUE(server);
    const auto start = std::chrono::steady_clock::now();
    auto leaf = ReadHost("", port);
    ASSERT_TRUE(leaf) << leaf.error().message;
    // Well before the 30 s limit, or half of it, is used up.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    ASSERT_TRUE(leaf->has_value());
    EXPECT_EQ(CommonName(**leaf), "rsa.test");
  }
}

// What an address in a ConnectAny case does with a connection attempt.
enum class Peer {
  kAccepts,  // a listener with room in its queue
  kRefuses,  // a closed port
  kSilent,   // a listener whose full queue drops every SYN
};

struct ConnectAnyCase {
  std::string name;
  std::vector<Peer> peers;
  std::chrono::milliseconds time_limit = 30s;
  // The peer that gets the connection, or else the error, in which "{N}"
  // stands for peer N's port.
  std::optional<size_t> winner = std::nullopt;
  std::string error = {};
};

SocketAddress LoopbackAddress(const std::string& port) {
  SocketAddress address{};
  auto* v4 = reinterpret_cast<sockaddr_in*>(&address.storage);
  v4->sin_family = AF_INET;
  v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  v4->sin_port = htons(static_cast<uint16_t>(std::stoi(port)));
  address.length = sizeof *v4;
  return address;
}

std::string PeerPort(int fd) {
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
    return "(none)";
  }
  return std::to_string(ntohs(peer.sin_port));
}

// Addresses race (RFC 8305): one that never answers holds the next back by
// the attempt delay only, not by a share of the time limit, and the first
// to connect wins. The bounds on time are loose; they catch a wait for the
// limit, which is 30 s where it matters.
TEST_F(ReadHostTest, ConnectAnyRacesTheAddresses) {
  const std::vector<ConnectAnyCase> kCases = {
      {.name = "both accept: the first wins",
       .peers = {Peer::kAccepts, Peer::kAccepts},
       .winner = 0},
      {.name = "a refusal hands over at once",
       .peers = {Peer::kRefuses, Peer::kAccepts},
       .winner = 1},
      {.name = "a silent first address",
       .peers = {Peer::kSilent, Peer::kAccepts},
       .winner = 1},
      {.name = "silent, refused, accepted",
       .peers = {Peer::kSilent, Peer::kRefuses, Peer::kAccepts},
       .winner = 2},
      {.name = "all refuse: the first names the cause",
       .peers = {Peer::kRefuses, Peer::kRefuses},
       .error = "connect to 127.0.0.1:{0}: Connection refused"},
      {.name = "all silent: the first names the time limit",
       .peers = {Peer::kSilent, Peer::kSilent},
       .time_limit = 1s,
       .error = "connect to 127.0.0.1:{0}: timed out after 1 s"},
      {.name = "a timeout outweighs an earlier refusal",
       .peers = {Peer::kRefuses, Peer::kSilent},
       .time_limit = 1s,
       .error = "connect to 127.0.0.1:{1}: timed out after 1 s"},
      {.name = "no address", .peers = {}, .error = "no address to connect to"},
  };
  for (const ConnectAnyCase& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::unique_ptr<SilentListener>> listeners;
    std::vector<std::string> ports;
    std::vector<SocketAddress> addresses;
    for (Peer peer : c.peers) {
      if (peer == Peer::kRefuses) {
        ports.push_back(std::to_string(testing::UnusedPort()));
      } else {
        listeners.push_back(
            std::make_unique<SilentListener>(peer == Peer::kSilent ? 0 : 8));
        if (peer == Peer::kSilent) listeners.back()->Fill();
        ports.push_back(listeners.back()->port());
      }
      addresses.push_back(LoopbackAddress(ports.back()));
    }
    const auto start = std::chrono::steady_clock::now();
    Result<UniqueFd> fd = ConnectAny(addresses, Deadline(c.time_limit));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (c.winner) {
      ASSERT_TRUE(fd) << fd.error().message;
      EXPECT_EQ(PeerPort(fd->get()), ports[*c.winner]);
      EXPECT_LT(elapsed, 5s);
      // A silent address ahead of the winner is given the attempt delay.
      if (c.peers.front() == Peer::kSilent) {
        EXPECT_GE(elapsed, kConnectionAttemptDelay - 50ms);
      }
    } else {
      std::string error = c.error;
      for (size_t i = 0; i < ports.size(); ++i) {
        const std::string mark = "{" + std::to_string(i) + "}";
        if (size_t at = error.find(mark); at != std::string::npos) {
          error.replace(at, mark.size(), ports[i]);
        }
      }
      ASSERT_FALSE(fd);
      EXPECT_EQ(fd.error().message, error);
      EXPECT_LT(elapsed, c.time_limit + 5s);
    }
  }
}

TEST(DeadlineTest, TimedOutNamesTheLimit) {
  EXPECT_EQ(Deadline(TlsProbeOptions{}.time_limit).TimedOut(),
            "timed out after 30 s");
  EXPECT_EQ(Deadline(1500ms).TimedOut(), "timed out after 1500 ms");
}

}  // namespace
}  // namespace varquil::sources
