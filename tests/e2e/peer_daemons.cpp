/*
 * Gives the calling process its own network and mounts, and runs server programs there as children
 * that tests can wait for, stop and read logs of. EnterPrivateNetwork comes before Daemon::Start,
 * because a forked child inherits the namespaces and the readiness check needs loopback up. A
 * daemon that runs as another user needs write access to its log, which HandOver can give for a
 * directory tree. LogLines keeps its own byte offset into a file, so successive calls continue
 * where the last one ended.
 */
#include "e2e/peer_daemons.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace varquil::testing {
namespace {

namespace fs = std::filesystem;

// Reads errno, so it must run before any cleanup call that could overwrite it.
std::string Cause(std::string_view what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// The text goes out in a single write because the kernel takes an id map only whole.
bool WriteFile(const char* path, const std::string& text) {
  int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool written =
      write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return written;
}

// Whether something accepts TCP connections on 127.0.0.1:port.
bool Accepts(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool connected =
      connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return connected;
}

std::string Tail(const fs::path& path) {
  std::ostringstream text;
  text << std::ifstream(path).rdbuf();
  std::string all = text.str();
  return all.size() > 2000 ? all.substr(all.size() - 2000) : all;
}

// Whether the process has ended, without reaping it.
bool Ended(pid_t pid) {
  // With WNOHANG, waitid also returns 0 while the child still runs, and si_pid then stays at this
  // zero. WNOWAIT keeps an ended child as a zombie, so its pid cannot be reused before the
  // destructor signals it.
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info,
                WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

}  // namespace

// Returns an empty string on success, else the failed step and its cause; steps already taken are
// not undone. Without root, the process must still be single-threaded, or unshare refuses the user
// namespace.
std::string EnterPrivateNetwork(const fs::path& hosts) {
  // Read before unshare: inside a new user namespace, ids show as the overflow id until they are
  // mapped.
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (uid == 0) {
    if (unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) return Cause("unshare");
  } else {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWNET) != 0) {
      return Cause("unshare with a user namespace");
    }
    // An unprivileged process may write gid_map only after setgroups is denied. User 1000 writes
    // "1000 1000 1" and so keeps its number. As setgroups now fails, a daemon started with a user
    // exits with 126 here.
    if (!WriteFile("/proc/self/setgroups", "deny") ||
        !WriteFile("/proc/self/uid_map",
                   std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
        !WriteFile("/proc/self/gid_map",
                   std::to_string(gid) + " " + std::to_string(gid) + " 1")) {
      return Cause("mapping the user into its namespace");
    }
  }
  // Mounts made here must not reach the namespace the process came from.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return Cause("making the mounts private");
  }
  if (mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0) {
    return Cause("binding the hosts file");
  }
  // A new network namespace starts with loopback down; this socket only serves as a handle for the
  // ioctls.
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq loopback{};
  std::strncpy(loopback.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &loopback) == 0;
  loopback.ifr_flags |= IFF_UP;
  up = up && ioctl(fd, SIOCSIFFLAGS, &loopback) == 0;
  std::string cause = up ? "" : Cause("bringing loopback up");
  if (fd >= 0) close(fd);
  return cause;
}

// PATH wins over the two appended system directories; the result is empty when nothing matches.
std::string FindProgram(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string dirs = std::string(path ? path : "") + ":/usr/sbin:/sbin";
  std::istringstream list(dirs);
  for (std::string dir; std::getline(list, dir, ':');) {
    if (dir.empty()) continue;
    fs::path candidate = fs::path(dir) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return "";
}

// The group's name comes from the user's gid, since systems differ in what they call it.
DaemonUser Nobody() {
  DaemonUser nobody{"nobody", "nogroup", 65534, 65534};
  if (const passwd* entry = getpwnam("nobody")) {
    nobody.uid = entry->pw_uid;
    nobody.gid = entry->pw_gid;
    if (const group* its_group = getgrgid(entry->pw_gid)) {
      nobody.group = its_group->gr_name;
    }
  }
  return nobody;
}

// The path must be a directory: iterating over a plain file sets the error and returns false.
bool HandOver(const fs::path& path, const DaemonUser& user) {
  if (chown(path.c_str(), user.uid, user.gid) != 0) return false;
  std::error_code error;
  for (const fs::directory_entry& entry :
       fs::recursive_directory_iterator(path, error)) {
    if (chown(entry.path().c_str(), user.uid, user.gid) != 0) return false;
  }
  return !error;
}

// The first argument must be a path, as execv does not search PATH. Any listener on the port
// counts as ready, so it must be free beforehand.
std::unique_ptr<Daemon> Daemon::Start(const std::vector<std::string>& argv,
                                      int port, const fs::path& log,
                                      const std::optional<DaemonUser>& user) {
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    // Parent and child both set the group, so it exists whichever runs first.
    setpgid(0, 0);
    // The test drops the privileges, not the daemon: a change of user
    // would clear the parent-death signal.
    if (user && (setgroups(0, nullptr) != 0 || setgid(user->gid) != 0 ||
                 setuid(user->uid) != 0)) {
      // Groups and gid change before the uid, because setuid gives up the right to change them.
      _exit(126);
    }
    // A test that dies without its destructors still stops its daemons.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl, no signal would ever come; a changed parent pid reveals
    // that.
    if (getppid() != parent) _exit(127);
    int null = open("/dev/null", O_RDONLY);
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (null < 0 || out < 0) _exit(127);
    dup2(null, 0);
    dup2(out, 1);
    dup2(out, 2);
    std::vector<std::string> copies = argv;
    std::vector<char*> args;
    for (std::string& arg : copies) args.push_back(arg.data());
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  if (pid < 0) {
    ADD_FAILURE() << Cause("fork");
    return nullptr;
  }
  setpgid(pid, pid);
  // Owned from here on, so the failure return below also stops and reaps the child.
  std::unique_ptr<Daemon> daemon(new Daemon(pid));
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!Accepts(port)) {
    if (Ended(pid) || std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << argv[0] << " did not listen on 127.0.0.1:" << port
                    << "; its log " << log << " ends:\n"
                    << Tail(log);
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return daemon;
}

// SIGTERM goes to the leader alone, which gets up to 5 s to finish; SIGKILL then takes whatever
// remains of its group.
Daemon::~Daemon() {
  kill(pid_, SIGTERM);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!Ended(pid_) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The group is still there while the leader is unreaped.
  killpg(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

// Can return more than count lines, or fewer at the timeout. From "a\nbc" it takes "a" and
// advances by 2; "bc" waits for its line feed. A file that does not exist yet reads as empty.
std::vector<std::string> LogLines::Next(size_t count,
                                        std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::vector<std::string> lines;
  while (true) {
    std::ifstream file(path_, std::ios::binary);
    file.seekg(static_cast<std::streamoff>(offset_));
    std::string text((std::istreambuf_iterator<char>(file)),
                     std::istreambuf_iterator<char>());
    for (size_t end; (end = text.find('\n')) != std::string::npos;) {
      lines.push_back(text.substr(0, end));
      text.erase(0, end + 1);
      offset_ += end + 1;
    }
    if (lines.size() >= count || std::chrono::steady_clock::now() > deadline) {
      return lines;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace varquil::testing
