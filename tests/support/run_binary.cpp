/*
 * Runs a program as a child process, feeds it standard input and gathers its two output streams,
 * exit status, wall time and peak memory. RunBinary hands the built executable to RunProgram,
 * which forks, sets up the child's descriptors, environment and directory, and then serves the
 * pipes from one poll loop until both outputs end or the time limit passes. After the loop it
 * reaps the child and fills in the rest of the outcome, with StripLogPrefixes deriving err from
 * raw_err.
 */
#include "support/run_binary.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <regex>

namespace varquil::testing {

std::string BinaryPath() {
  return std::string(VARQUIL_BINARY_DIR) + "/varquil";
}

std::string StripLogPrefixes(const std::string& text) {
  static const std::regex kPrefix(
      R"((^|\n)\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");
  // "$1" puts back the newline the group matched, so "a\n2024/01/02 03:04:05 b" becomes "a\nb" and
  // the lines stay apart.
  return std::regex_replace(text, kPrefix, "$1");
}

RunOutcome RunBinary(const std::vector<std::string>& args,
                     const RunOptions& options) {
  return RunProgram(BinaryPath(), args, options);
}

RunOutcome RunProgram(const std::string& program,
                      const std::vector<std::string>& args,
                      const RunOptions& options) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
    return {};
  }
  if (options.stdout_closed) {
    // Before the fork: closed after it, the child could write everything
    // into the pipe first.
    close(out_pipe[0]);
    out_pipe[0] = -1;
  }
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    if (!options.stdout_file.empty()) {
      int fd = open(options.stdout_file.c_str(),
                    O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0 || dup2(fd, 1) < 0) _exit(127);
    }
    // The child must drop its own copy of in_pipe[1]; while it held a write end, its standard
    // input would never reach end of file.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1],
                   err_pipe[0], err_pipe[1]}) {
      if (fd >= 0) close(fd);
    }
    unsetenv("NO_COLOR");
    unsetenv("FORCE_COLOR");
    for (const auto& [name, value] : options.env) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    if (!options.working_dir.empty() &&
        chdir(options.working_dir.c_str()) != 0) {
      _exit(127);
    }
    std::string path = program;
    std::vector<char*> argv;
    argv.push_back(path.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers that fork
    // copied from the test process.
    _exit(127);
  }
  // With the parent's write ends still open, the reads below would never report end of file.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  // A child that exits without reading its input then makes write fail with EPIPE instead of
  // killing the test process.
  signal(SIGPIPE, SIG_IGN);

  RunOutcome outcome;
  bool out_open = true, err_open = true;
  if (options.stdout_closed || !options.stdout_file.empty()) {
    if (out_pipe[0] >= 0) close(out_pipe[0]);
    out_pipe[0] = -1;
    out_open = false;
  }
  std::string_view to_write = options.stdin_data;
  if (to_write.empty()) {
    close(in_pipe[1]);
    in_pipe[1] = -1;
  } else {
    // A blocking write of more than the pipe holds could deadlock with a child that is itself
    // blocked on a full output pipe.
    fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
  }
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::seconds(options.timeout_seconds);
  while (out_open || err_open) {
    std::vector<pollfd> fds;
    if (out_open) fds.push_back({out_pipe[0], POLLIN, 0});
    if (err_open) fds.push_back({err_pipe[0], POLLIN, 0});
    if (in_pipe[1] >= 0) fds.push_back({in_pipe[1], POLLOUT, 0});
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // When poll times out it leaves every revents at 0, so the loop comes round to this check and
    // the child is killed here.
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      outcome.timed_out = true;
      break;
    }
    if (poll(fds.data(), fds.size(), static_cast<int>(left.count())) < 0) {
      break;
    }
    for (const pollfd& p : fds) {
      if (p.revents == 0) continue;
      if (p.fd == in_pipe[1]) {
        ssize_t n = write(in_pipe[1], to_write.data(), to_write.size());
        if (n > 0) to_write.remove_prefix(static_cast<size_t>(n));
        if (n < 0 || to_write.empty()) {
          close(in_pipe[1]);
          in_pipe[1] = -1;
        }
        continue;
      }
      char buffer[65536];
      ssize_t n = read(p.fd, buffer, sizeof buffer);
      std::string& sink = p.fd == out_pipe[0] ? outcome.out : outcome.raw_err;
      if (n > 0) {
        sink.append(buffer, static_cast<size_t>(n));
      } else {
        (p.fd == out_pipe[0] ? out_open : err_open) = false;
      }
    }
  }
  if (in_pipe[1] >= 0) close(in_pipe[1]);
  if (out_pipe[0] >= 0) close(out_pipe[0]);
  close(err_pipe[0]);
  int wstatus = 0;
  rusage usage{};
  wait4(pid, &wstatus, 0, &usage);
  outcome.wall = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  // Linux reports ru_maxrss in units of 1024 bytes.
  outcome.peak_rss_bytes = static_cast<size_t>(usage.ru_maxrss) * 1024;
  outcome.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  outcome.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
  outcome.err = StripLogPrefixes(outcome.raw_err);
  return outcome;
}

}  // namespace varquil::testing
