#ifndef VARQUIL_TESTS_PLOV_LOCAL_SERVER_H_
#define VARQUIL_TESTS_PLOV_LOCAL_SERVER_H_

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/environment.h"
#include "plov/client.h"

namespace varquil::plov::testing {

// tests/plov/test_server.py running on 127.0.0.1 for one test or suite. The
// process is killed when the object goes.
class LocalServer {
 public:
  // Starts the script with `args` and waits (at most 10 s) for the port it
  // prints. Null when it does not start.
  static std::unique_ptr<LocalServer> Start(
      const std::vector<std::string>& args = {});
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;
  ~LocalServer();

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" followed by `path`.
  std::string Url(std::string_view path, std::string_view scheme = "http",
                  std::string_view host = "127.0.0.1") const;

 private:
  LocalServer(pid_t pid, int port) : pid_(pid), port_(port) {}
  pid_t pid_;
  int port_;
};

// An environment that holds only `variables`, for requests that must not
// see the test's own proxy or certificate variables.
Environment FakeEnvironment(std::map<std::string, std::string> variables);

// Default client settings, but with an environment of `variables` alone.
ClientOptions IsolatedOptions(
    std::map<std::string, std::string> variables = {});

// A fresh directory with the TLS material of make_tls.sh; empty on failure.
std::string MakeTlsMaterial();

}  // namespace varquil::plov::testing

#endif  // VARQUIL_TESTS_PLOV_LOCAL_SERVER_H_
