/*
 * Runs a Python test server as a child process and builds the isolated settings that tests use to
 * talk to it. Start forks the script with its standard output on a pipe, reads the first line as
 * the port number, and hands back an object that owns the process until its destructor kills it.
 * The helpers below it make environments from a plain map and TLS files through a shell script.
 */
#include "plov/local_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "fmt/format.h"

namespace varquil::plov::testing {
namespace {

constexpr int kStartMillis = 10'000;

std::string ScriptPath(std::string_view name) {
  return fmt::format("{}/tests/plov/{}", VARQUIL_SOURCE_DIR, name);
}

}  // namespace

std::unique_ptr<LocalServer> LocalServer::Start(
    const std::vector<std::string>& args) {
  // Everything the child needs is made before fork: a child of a threaded
  // process may only call async-signal-safe functions until exec.
  // Debian's own interpreter when there is one: a version manager's shim in
  // PATH can take seconds to start.
  std::string python =
      access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  std::vector<std::string> command = {python, ScriptPath("test_server.py")};
  command.insert(command.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers refer into the strings of command, so command must be complete before this loop
  // and must outlive the exec.
  for (std::string& arg : command) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return nullptr;
  pid_t pid = fork();
  if (pid < 0) return nullptr;
  if (pid == 0) {
    // The copy made by dup2 does not inherit O_CLOEXEC, so standard output survives the exec while
    // both original pipe ends go.
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // With the parent's write end closed, read returns 0 once the child has exited, instead of
  // waiting out the deadline.
  close(out[1]);
  // Owning the pid from here on means that a later null return also kills and reaps the child.
  auto server = std::unique_ptr<LocalServer>(new LocalServer(pid, 0));
  std::string line;
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(kStartMillis);
  // The port line may arrive in pieces, so the time left is worked out again before each poll.
  while (line.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd fd{out[0], POLLIN, 0};
    if (left.count() <= 0 ||
        poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
      break;
    }
    char buffer[64];
    ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  // atoi gives 0 for an empty or non-numeric line, which counts as a failed start.
  server->port_ = std::atoi(line.c_str());
  if (server->port_ <= 0) return nullptr;
  return server;
}

LocalServer::~LocalServer() {
  kill(pid_, SIGKILL);
  // Reaping after the kill keeps a zombie from staying behind.
  waitpid(pid_, nullptr, 0);
}

std::string LocalServer::Url(std::string_view path, std::string_view scheme,
                             std::string_view host) const {
  return fmt::format("{}://{}:{}{}", scheme, host, port_, path);
}

Environment FakeEnvironment(std::map<std::string, std::string> variables) {
  return Environment{
      .now = [] { return std::chrono::system_clock::now(); },
      .get = [variables = std::move(variables)](
                 std::string_view name) -> std::optional<std::string> {
        auto it = variables.find(std::string(name));
        if (it == variables.end()) return std::nullopt;
        return it->second;
      },
  };
}

ClientOptions IsolatedOptions(std::map<std::string, std::string> variables) {
  ClientOptions options;
  options.environment = FakeEnvironment(std::move(variables));
  return options;
}

std::string MakeTlsMaterial() {
  char pattern[] = "/tmp/plov-tls-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return "";
  std::string command =
      fmt::format("bash {} {}", ScriptPath("make_tls.sh"), pattern);
  if (std::system(command.c_str()) != 0) return "";
  return pattern;
}

}  // namespace varquil::plov::testing
