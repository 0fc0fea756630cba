/*
 * Runs the built program as a child process and checks its exit status, standard output and
 * standard error for help, command errors, items and shell completion. Most tests go through
 * RunBinary with a list of arguments. Those that need a real shell write a script into a TempDir
 * and pass it to RunBash, which returns what the script printed.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/expected_help.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "support/run_binary.h"

namespace varquil {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::RunBinary;
using testing::RunOptions;
using testing::RunOutcome;

using cli::expected::kUsageBlock;

// The usage block is shared with the error report tested below, so a change to it shows up in
// both.
std::string HelpText() {
  return "Get information about a certificate from an URL, file path or "
         "stdin\n\n" +
         std::string(kUsageBlock);
}

// A fresh directory for one test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the final name over the X's, so it needs a writable string.
    std::string pattern = ::testing::TempDir() + "varquil_cli_XXXXXX";
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  std::string Write(const std::string& name, const std::string& text) const {
    std::string file = path_ + "/" + name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a child process can read it. An existing file of that name is overwritten, which
    // lets a loop reuse one name.
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }

 private:
  std::string path_;
};

// Runs a bash script file and returns its standard output. The script
// starts with SIGPIPE at its default action, whatever this process did
// with it.
std::string RunBash(const std::string& script_file, int* status) {
  *status = -1;
  int out[2];
  if (pipe(out) != 0) return "";
  pid_t pid = fork();
  if (pid == 0) {
    // An ignored signal stays ignored across exec, and then a writer without a reader would get an
    // error instead of dying by SIGPIPE.
    signal(SIGPIPE, SIG_DFL);
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execlp("bash", "bash", script_file.c_str(), nullptr);
    // Reached only if bash could not be started. _exit skips the exit handlers and buffered output
    // the child copied from the test process.
    _exit(127);
  }
  // The parent has to drop its own write end, or the read loop below would never see the end of
  // the output.
  close(out[1]);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  int wstatus = 0;
  // Waiting comes after reading: a child that fills the pipe blocks until someone drains it, so
  // the other order could hang. A script ended by a signal leaves the status at -1.
  waitpid(pid, &wstatus, 0);
  *status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return text;
}

TEST(CliHelpE2eTest, HelpOnStandardOutputAndNoItemProcessed) {
  // Help wins wherever it stands, also inside a cluster such as "-ch". The empty standard error
  // checked below shows that no item was started, since processing one logs a line.
  const std::vector<std::vector<std::string>> command_lines = {
      {"-h"},
      {"--help"},
      {"--help", ":not-processed", "-c"},
      {":not-processed", "-ch", "--pass", "x"},
      {"-h", "--", "-"},
  };
  for (const auto& args : command_lines) {
    RunOutcome run = RunBinary(args);
    std::string label = ::testing::PrintToString(args);
    EXPECT_EQ(run.status, 0) << label;
    EXPECT_EQ(run.out, HelpText()) << label;
    EXPECT_EQ(run.raw_err, "") << label;
  }
}

// Help that cannot be written is a failure (status 1, with a fatal line);
// a closed standard error changes nothing, as the fatal line of a command
// error has nowhere else to go; a completion script whose reader has gone
// away ends as a pipeline's writer does, by SIGPIPE (141 in the shell).
TEST(CliHelpE2eTest, WriteErrorsOnStandardOutputAreFailures) {
  TempDir dir;
  std::string bin = testing::BinaryPath();
  // Descriptor 3 keeps the script's own output, because inside the braces standard output is the
  // pipe to true. The sleep gives true time to exit, so that the completion script is written to a
  // pipe without a reader. The shell reports death by a signal as 128 plus its number, and SIGPIPE
  // is 13, hence 141.
  std::string driver =
      dir.Write("driver", "'" + bin +
                              "' --help >&- 2>/dev/null; echo \"closed $?\"\n"
                              "'" +
                              bin +
                              "' --bogus 2>&-; echo \"closed-error $?\"\n"
                              "exec 3>&1\n"
                              "{ sleep 0.3; '" +
                              bin +
                              "' completion bash; echo \"pipe $?\" >&3; } "
                              "| true\n");
  int status = -1;
  EXPECT_EQ(RunBash(driver, &status), "closed 1\nclosed-error 1\npipe 141\n");
}

// The message is given without its prefixes, as it appears twice in the output: once after "Error:
// " and once in the fatal line.
struct ErrorCase {
  std::vector<std::string> args;
  std::string message;
};

TEST(CliErrorE2eTest, ErrorReportThenFatalLine) {
  // In "-pxc" the p is accepted first, so the message quotes only what is left of the cluster,
  // "xc".
  const ErrorCase cases[] = {
      {{"--url", "https://example.com"}, "unknown flag: --url"},
      {{"-pxc", ":x"}, "unknown shorthand flag: 'x' in -xc"},
      {{":x", "--pass"}, "flag needs an argument: --pass"},
      {{"-P"}, "flag needs an argument: 'P' in -P"},
      {{"--path=yes", ":x"},
       "invalid argument \"yes\" for \"-p, --path\" flag: invalid boolean "
       "value \"yes\""},
      {{"---x"}, "bad flag syntax: ---x"},
      {{"--=x"}, "bad flag syntax: --=x"},
      // An error wins over help.
      {{"-h", "--bogus"}, "unknown flag: --bogus"},
  };
  for (const ErrorCase& c : cases) {
    RunOutcome run = RunBinary(c.args);
    std::string label = ::testing::PrintToString(c.args);
    EXPECT_EQ(run.status, 1) << label;
    EXPECT_EQ(run.out, "") << label;
    // This text is compared without the time stamp that raw_err carries before the fatal line.
    EXPECT_EQ(run.err, "Error: " + c.message + "\n" + kUsageBlock + "\n" +
                           "Error executing command: " + c.message + "\n")
        << label;
    // Only the last line is a log line; the report has no time stamp.
    EXPECT_THAT(run.raw_err,
                ::testing::MatchesRegex(
                    "Error: [^\n]*\n(.|\n)*\n\n[0-9]{4}/[0-9]{2}/[0-9]{2} "
                    "[0-9]{2}:[0-9]{2}:[0-9]{2} Error executing command: "
                    "[^\n]*\n"))
        << label;
  }
}

// Items that reach the item loop. ":x" is never a URL, so the loop stops at
// once with its fatal line and nothing goes to the network; files with
// text that holds no certificate stop it the same way.
TEST(CliItemsE2eTest, ArgumentsReachTheItemLoop) {
  TempDir dir;
  const std::string junk = "no certificate here\n";
  // These files are named like flags, flag values and command words, so that such an argument,
  // once taken as an item, names a file that exists in the working directory.
  for (const char* name : {"-p", "-h", "false", "help", "completion"}) {
    dir.Write(name, junk);
  }
  RunOptions in_dir;
  in_dir.working_dir = dir.path();

  struct ItemCase {
    std::vector<std::string> args;
    std::string first_item;
    bool path_flag;
  };
  // A boolean flag takes a value only after "=", so in "--path false" the word false is the item.
  // "-P" does take the next argument: in "-P -c :x" its value is "-c", and ":x" remains. The word
  // completion is an item when it stands alone or after another item.
  const ItemCase cases[] = {
      {{"-pc", ":x"}, ":x", true},
      {{"--path=false", ":x"}, ":x", false},
      {{"-p=false", ":x"}, ":x", false},
      {{"--path", "false"}, "false", true},
      {{"-H=false", ":x"}, ":x", false},
      {{"--", "-p"}, "-p", false},
      {{"-c", "--", "-h"}, "-h", false},
      {{"help"}, "help", false},
      {{"completion"}, "completion", false},
      {{":x", "completion", "bash"}, ":x", false},
      {{"-P", "-c", ":x"}, ":x", false},
  };
  for (const ItemCase& c : cases) {
    RunOutcome run = RunBinary(c.args, in_dir);
    std::string label = ::testing::PrintToString(c.args);
    EXPECT_EQ(run.status, 1) << label;
    EXPECT_THAT(run.err, HasSubstr("Processing item: " + c.first_item + "\n"))
        << label;
    std::string reading = "Reading from path: " + c.first_item + "\n";
    // Existing files named without the path flag, such as "-p" after "--", fall in neither branch:
    // for them the test leaves open whether this line is logged.
    if (c.path_flag) {
      EXPECT_THAT(run.err, HasSubstr(reading)) << label;
    } else if (c.first_item == ":x") {
      EXPECT_THAT(run.err, Not(HasSubstr("Reading from path:"))) << label;
    }
    // A command error also exits with 1, so the missing line is what shows that the arguments were
    // accepted.
    EXPECT_THAT(run.err, Not(HasSubstr("Error executing command"))) << label;
    // Neither help nor a completion script.
    EXPECT_THAT(run.out, Not(HasSubstr("varquil"))) << label;
  }
}

TEST(CliItemsE2eTest, NoArgumentsReadsStandardInput) {
  RunOptions options;
  options.stdin_data = "no certificate here\n";
  RunOutcome run = RunBinary({}, options);
  EXPECT_EQ(run.status, 1);
  // With no arguments the program acts as if given the single item "-".
  EXPECT_THAT(run.err, HasSubstr("Processing item: -\n"
                                 "Waiting to read from stdin...\n"));
}

TEST(CliCompletionE2eTest, Scripts) {
  const std::pair<std::string, std::string> cases[] = {
      {"bash", "# bash completion for varquil\n"},
      {"zsh", "#compdef varquil\n"},
      {"fish", "# fish completion for varquil\n"},
      {"powershell", "# powershell completion for varquil\n"},
  };
  for (const auto& [shell, start] : cases) {
    RunOutcome run = RunBinary({"completion", shell});
    EXPECT_EQ(run.status, 0) << shell;
    EXPECT_EQ(run.raw_err, "") << shell;
    EXPECT_TRUE(run.out.starts_with(start)) << run.out;
  }
  // Flags before the word do not hide it.
  RunOutcome after_flags =
      RunBinary({"-c", "--pass", "x", "completion", "bash"});
  EXPECT_EQ(after_flags.status, 0);
  // The whole script is compared, so the flags before the word must not alter it.
  EXPECT_EQ(after_flags.out, RunBinary({"completion", "bash"}).out);
}

TEST(CliCompletionE2eTest, BashScriptIsValidBash) {
  TempDir dir;
  std::string script =
      dir.Write("script", RunBinary({"completion", "bash"}).out);
  // With -n bash parses the script without running it, and "ok" is printed only if that succeeds.
  std::string check =
      dir.Write("check", "bash -n '" + script + "' && echo ok\n");
  int status = -1;
  EXPECT_EQ(RunBash(check, &status), "ok\n");
  EXPECT_EQ(status, 0);
}

TEST(CliCompletionE2eTest, Answers) {
  // The last argument is the word being completed, and an empty one means a new word. Candidates
  // come one per line, with a tab and a description only for __complete, and a line with a colon
  // and a number ends every answer. After "--pass" a value is due, so no flags are offered.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"__complete", "--ch"},
       "--chain\tPrint the full chain of trust (if available)\n:4\n"},
      {{"__completeNoDesc", "--ch"}, "--chain\n:4\n"},
      {{"__completeNoDesc", "-c", "--h"}, "--help\n--host\n:4\n"},
      {{"__completeNoDesc", "--pass", ""}, ":4\n"},
      {{"__completeNoDesc", "-c", "cert", ""}, ":0\n"},
      {{"__complete", "--bogus", "x", ""}, ":0\n"},
      {{"__complete"}, ":0\n"},
  };
  for (const auto& [args, answer] : cases) {
    RunOutcome run = RunBinary(args);
    std::string label = ::testing::PrintToString(args);
    EXPECT_EQ(run.status, 0) << label;
    EXPECT_EQ(run.out, answer) << label;
    EXPECT_EQ(run.raw_err, "") << label;
  }
}

// Sources the script in a real bash and calls the completion function the
// way bash does when TAB is pressed at the end of `line`.
TEST(CliCompletionE2eTest, BashCompletesThroughTheProgram) {
  TempDir dir;
  std::string script =
      dir.Write("script", RunBinary({"completion", "bash"}).out);
  const std::pair<std::string, std::string> cases[] = {
      {" --ch", "--chain\n"},
      {" -c --pa", "--pass\n--path\n"},
      {" item -",
       "-c\n--chain\n-h\n--help\n-H\n--host\n-P\n--pass\n-p\n"
       "--path\n"},
      {" --pass ", ""},
      {" --pass=se", ""},
      {" -- --ch", ""},
      {" ", ""},
  };
  for (const auto& [tail, expected] : cases) {
    // Exit codes 9 and 8 tell a script that fails to load from one that registers nothing for
    // varquil. Setting COMP_POINT to the length of the line puts the cursor at its end.
    std::string driver =
        dir.Write("driver", "source '" + script +
                                "' || exit 9\n"
                                "complete -p varquil >/dev/null || exit 8\n"
                                "COMP_LINE='" +
                                testing::BinaryPath() + tail +
                                "'\n"
                                "COMP_POINT=${#COMP_LINE}\n"
                                "read -a COMP_WORDS <<<\"$COMP_LINE\"\n"
                                "COMP_CWORD=${#COMP_WORDS[@]}\n"
                                "_varquil varquil x x\n"
                                "for reply in \"${COMPREPLY[@]}\"; do printf "
                                "'%s\\n' \"$reply\"; done\n");
    int status = -1;
    // An empty COMPREPLY expands to no words, so the loop prints nothing and the expected text is
    // "".
    EXPECT_EQ(RunBash(driver, &status), expected) << tail;
    EXPECT_EQ(status, 0) << tail;
  }
}

}  // namespace
}  // namespace varquil
