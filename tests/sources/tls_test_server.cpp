/*
 * Runs TLS servers as child processes for the tests and supplies their certificates, made on
 * demand in a temporary directory shared by the whole test process. Starting a server forks the
 * command with its stdin and stdout on pipes, then waits for an ACCEPT line to learn the port.
 * Later output is read through the same line buffer, so lines must be asked for in the order the
 * server prints them. Destroying the server object kills the child.
 */
#include "sources/tls_test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace varquil::testing {
namespace {

namespace fs = std::filesystem;

// A temporary directory, removed with its contents when the test process
// ends.
struct TempDir {
  std::string path;
  TempDir() {
    std::string pattern =
        (fs::temp_directory_path() / "varquil-tls-XXXXXX").string();
    // mkdtemp fills in the X's in place. On failure the path stays empty, which the destructor and
    // TlsCerts both check.
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
  }
};

}  // namespace

std::string TlsCerts(std::string_view set) {
  static const TempDir dir;
  static std::set<std::string, std::less<>> made;
  if (dir.path.empty()) {
    ADD_FAILURE() << "no temporary directory";
    return "";
  }
  // Each set is generated once per process. A failed set is not recorded, so the next call tries
  // it again.
  if (!made.contains(set)) {
    std::string command = "bash '" + std::string(VARQUIL_SOURCE_DIR) +
                          "/tests/sources/make_tls_certs.sh' '" + dir.path +
                          "' '" + std::string(set) + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
      ADD_FAILURE() << "make_tls_certs.sh failed for " << set;
      return "";
    }
    made.emplace(set);
  }
  return dir.path;
}

std::unique_ptr<TestServer> TestServer::Start(
    const std::vector<std::string>& argv, int port) {
  int in_pipe[2], out_pipe[2];
  // Close-on-exec keeps these ends out of servers started later; dup2 clears the flag on the
  // child's copies at 0 and 1.
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe";
    return nullptr;
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    std::vector<char*> args;
    std::vector<std::string> copies = argv;
    for (std::string& a : copies) args.push_back(a.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Unlike exit, _exit skips static destructors; the forked child would otherwise delete the
    // parent's certificate directory.
    _exit(127);
  }
  close(in_pipe[0]);
  // While the parent held this write end, a child that died early would never show up as end of
  // file.
  close(out_pipe[1]);
  std::unique_ptr<TestServer> server(new TestServer);
  server->pid_ = pid;
  server->stdin_fd_ = in_pipe[1];
  server->stdout_fd_ = out_pipe[0];
  // openssl s_server names the port only when it was asked for port 0.
  auto accept = server->NextLine("ACCEPT", std::chrono::seconds(20));
  // The last colon is the one before the port, also in "[::1]:4433". An ACCEPT line without a
  // colon falls back to the caller's port.
  size_t colon = accept ? accept->rfind(':') : std::string::npos;
  if (accept && colon != std::string::npos) {
    server->port_ = std::atoi(accept->c_str() + colon + 1);
  } else if (accept) {
    server->port_ = port;
  }
  if (server->port_ <= 0) {
    ADD_FAILURE() << "server did not start: " << argv[0];
    return nullptr;
  }
  return server;
}

std::unique_ptr<TestServer> TestServer::StartOpenSsl(
    std::string_view name, const std::vector<std::string>& extra,
    std::string_view listen) {
  std::string dir = TlsCerts(name);
  if (dir.empty()) return nullptr;
  std::string base = dir + "/" + std::string(name);
  std::vector<std::string> argv = {
      "openssl", "s_server",    "-accept", std::string(listen),
      "-cert",   base + ".pem", "-key",    base + ".key"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  return Start(argv, std::atoi(listen.substr(listen.rfind(':') + 1).data()));
}

TestServer::~TestServer() {
  // A failed fork leaves -1 here, and kill(-1) would signal every process it may reach.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  close(stdin_fd_);
  close(stdout_fd_);
}

// Skipped lines are dropped for good, while an unfinished line stays in pending_. With "SNI
// a\nCLO" buffered, asking for "SNI " returns "a" and keeps "CLO". Timeout, end of file and read
// errors all give nullopt.
std::optional<std::string> TestServer::NextLine(
    std::string_view prefix, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    for (size_t end; (end = pending_.find('\n')) != std::string::npos;) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      if (line.starts_with(prefix)) return line.substr(prefix.size());
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd ready{stdout_fd_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    ssize_t n = read(stdout_fd_, buffer, sizeof buffer);
    if (n <= 0) return std::nullopt;
    pending_.append(buffer, static_cast<size_t>(n));
  }
}

// Binding to port 0 lets the kernel choose. Nothing listens there after the close, so connections
// are refused unless another process takes the port. Returns 0 on failure.
int UnusedPort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), length) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0) {
    port = ntohs(addr.sin_port);
  }
  close(fd);
  return port;
}

bool HaveIpv6Loopback() {
  int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in6 addr{};
  addr.sin6_family = AF_INET6;
  addr.sin6_addr = in6addr_loopback;
  // A socket can be created even where ::1 is not configured, so only the bind settles it.
  bool bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return bound;
}

}  // namespace varquil::testing
