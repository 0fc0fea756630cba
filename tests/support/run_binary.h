#ifndef VARQUIL_TESTS_SUPPORT_RUN_BINARY_H_
#define VARQUIL_TESTS_SUPPORT_RUN_BINARY_H_

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace varquil::testing {

struct RunOutcome {
  std::string out;      // standard output, unchanged
  std::string err;      // standard error with every log line's prefix removed
  std::string raw_err;  // standard error, unchanged
  int status = -1;      // exit status, or -1 when killed by a signal
  int signal = 0;       // the signal that ended it, or 0
  bool timed_out = false;             // killed at the time limit
  std::chrono::milliseconds wall{0};  // from start to end
  size_t peak_rss_bytes = 0;          // its largest resident memory
};

struct RunOptions {
  std::string stdin_data;
  // Variables set (or, with nullopt, removed) on top of the test's own
  // environment. NO_COLOR and FORCE_COLOR are removed unless given.
  std::map<std::string, std::optional<std::string>> env;
  std::string working_dir;  // empty: the test's own
  int timeout_seconds = 60;
  // Standard output goes to this file (such as /dev/full) instead of being
  // collected.
  std::string stdout_file;
  // The reader of standard output goes away before the binary starts: its
  // writes there fail with EPIPE.
  bool stdout_closed = false;
};

// The path of the built varquil executable.
std::string BinaryPath();

// Runs the built binary with `args` and collects its output. The test
// process should hold little memory when it calls this: the child's peak
// counts what it held between fork and exec.
RunOutcome RunBinary(const std::vector<std::string>& args,
                     const RunOptions& options = {});

// Runs the executable at `program` (a path, not looked up in PATH) the same
// way.
RunOutcome RunProgram(const std::string& program,
                      const std::vector<std::string>& args,
                      const RunOptions& options = {});

// Removes the "YYYY/MM/DD HH:MM:SS " prefix from every line that has one.
std::string StripLogPrefixes(const std::string& text);

}  // namespace varquil::testing

#endif  // VARQUIL_TESTS_SUPPORT_RUN_BINARY_H_
