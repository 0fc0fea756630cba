#ifndef VARQUIL_TESTS_E2E_PEER_DAEMONS_H_
#define VARQUIL_TESTS_E2E_PEER_DAEMONS_H_

// Running real servers and proxies (nginx, tinyproxy) as the peers of the
// built binary: a network and a hosts file of the test process's own, the
// daemon processes, and their log files.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varquil::testing {

// Moves the calling process, and so everything it starts afterwards, into
// a network namespace of its own with only loopback up and a mount
// namespace in which `hosts` is bound over /etc/hosts. Root does it
// directly; any other user inside a user namespace that maps only the
// caller's own user and group, so the daemons run as that user. The
// namespace the process came from is unchanged. Must be called while the
// process has one thread. Returns the cause on failure, else empty.
std::string EnterPrivateNetwork(const std::filesystem::path& hosts);

// The program's path in PATH, /usr/sbin or /sbin; empty when none.
std::string FindProgram(std::string_view name);

// The user and group that root runs a daemon as: "nobody" and its group.
struct DaemonUser {
  std::string user;
  std::string group;
  uid_t uid = 0;
  gid_t gid = 0;
};
DaemonUser Nobody();

// Changes the owner of `path` and everything below it to `user`.
bool HandOver(const std::filesystem::path& path, const DaemonUser& user);

// A daemon that the test starts in the foreground, in a process group of
// its own with standard output and error appended to a log file. It gets
// SIGTERM when the thread that started it ends, and the object stops it
// when it goes.
class Daemon {
 public:
  // Runs `argv`, as `user` when given (the test's own user otherwise), and
  // waits up to 10 s until 127.0.0.1:`port` accepts a connection. Null
  // (after ADD_FAILURE, with the end of `log`) when it exits or does not
  // listen in time. The log is opened as that user.
  static std::unique_ptr<Daemon> Start(
      const std::vector<std::string>& argv, int port,
      const std::filesystem::path& log,
      const std::optional<DaemonUser>& user = std::nullopt);
  Daemon(const Daemon&) = delete;
  Daemon& operator=(const Daemon&) = delete;
  // SIGTERM, up to 5 s for it to exit, then SIGKILL to what is left of its
  // process group (its workers too).
  ~Daemon();

 private:
  explicit Daemon(pid_t pid) : pid_(pid) {}
  pid_t pid_;
};

// The lines that a daemon appends to its log file, read as they come.
class LogLines {
 public:
  explicit LogLines(std::filesystem::path path) : path_(std::move(path)) {}

  // The complete lines appended since the last call, waiting up to
  // `timeout` until there are at least `count` of them.
  std::vector<std::string> Next(
      size_t count = 0,
      std::chrono::milliseconds timeout = std::chrono::seconds(5));

 private:
  std::filesystem::path path_;
  size_t offset_ = 0;
};

}  // namespace varquil::testing

#endif  // VARQUIL_TESTS_E2E_PEER_DAEMONS_H_
