#ifndef VARQUIL_TESTS_SOURCES_TLS_TEST_SERVER_H_
#define VARQUIL_TESTS_SOURCES_TLS_TEST_SERVER_H_

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace varquil::testing {

// The directory holding the keys and certificates of make_tls_certs.sh's
// `set`, which is made on first use in a temporary directory of the test
// process; empty when making it failed (after ADD_FAILURE).
std::string TlsCerts(std::string_view set);

// A server process that a test starts on a loopback address, with an
// ephemeral port the kernel picks, and that is killed when the object is
// destroyed. Its standard input stays open (openssl s_server stops at its
// end) and its standard output is read line by line.
class TestServer {
 public:
  // Runs `argv` and waits up to 20 s for a line "ACCEPT address:port", or
  // "ACCEPT" alone when `port` is given. Returns null (after ADD_FAILURE)
  // when the server does not start.
  static std::unique_ptr<TestServer> Start(const std::vector<std::string>& argv,
                                           int port = 0);

  // openssl s_server on `listen` ("127.0.0.1:0", "[::1]:0" or with a
  // given port) presenting NAME.pem with NAME.key from TlsCerts(NAME), plus
  // `extra` arguments.
  static std::unique_ptr<TestServer> StartOpenSsl(
      std::string_view name, const std::vector<std::string>& extra = {},
      std::string_view listen = "127.0.0.1:0");

  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;
  ~TestServer();

  std::string port() const { return std::to_string(port_); }

  // The rest of the next output line that starts with `prefix`, waiting
  // up to `timeout`; nullopt when none comes.
  std::optional<std::string> NextLine(
      std::string_view prefix,
      std::chrono::milliseconds timeout = std::chrono::seconds(10));

 private:
  TestServer() = default;

  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  int port_ = 0;
  std::string pending_;  // output read but not yet handed out
};

// A loopback TCP port on which nothing listens, at least when chosen.
int UnusedPort();

// True when a socket can be bound to ::1.
bool HaveIpv6Loopback();

}  // namespace varquil::testing

#endif  // VARQUIL_TESTS_SOURCES_TLS_TEST_SERVER_H_
