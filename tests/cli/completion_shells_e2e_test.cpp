// The completion scripts at work in the shells they are written for: each
// row loads the script that `varquil completion SHELL` writes into a real
// shell, the way a user loads it, and completes one command line there
// (tests/cli/shells/ holds a driver per shell that says how). The binary
// under test is on PATH as `varquil`, as the scripts call the program by
// the command word typed.

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "support/run_binary.h"

namespace varquil {
namespace {

namespace fs = std::filesystem;
using testing::RunOptions;
using testing::RunOutcome;

enum class Loading {
  kSource,    // the script is sourced
  kInstalled  // the shell finds it in a completion directory by its name
};

struct ShellCase {
  std::string name;
  std::string shell;  // bash, zsh or fish
  Loading loading = Loading::kSource;
  std::string line;  // the command line, with the cursor at its end
  std::vector<std::string> candidates;  // in any order
  // A text that the shell shows beside some candidate, if any.
  std::string description;
};

void PrintTo(const ShellCase& row, std::ostream* os) {
  *os << row.shell << " completing \"" << row.line << "\"";
}

// The lines every shell sees the same way, with the files of the working
// directory: "cert.pem" and "--chain.pem".
std::vector<ShellCase> CommonCases(const std::string& shell) {
  const std::vector<std::string> all_flags = {"-c", "--chain", "-h", "--help",
                                              "-H", "--host",  "-P", "--pass",
                                              "-p", "--path"};
  std::vector<ShellCase> rows = {
      {.name = "Flag",
       .line = "varquil --ch",
       .candidates = {"--chain"},
       .description = "Print the full chain of trust (if available)"},
      {.name = "AllFlags", .line = "varquil -", .candidates = all_flags},
      {.name = "FlagAfterAFlag",
       .line = "varquil -c --pa",
       .candidates = {"--pass", "--path"}},
      {.name = "FlagAfterAnItem",
       .line = "varquil item --h",
       .candidates = {"--help", "--host"}},
      {.name = "FlagAfterAnAttachedPassword",
       .line = "varquil --pass=a:b --ch",
       .candidates = {"--chain"}},
      // The command word as typed: the working directory is work/ beside
      // bin/, and HOME holds bin/varquil.
      {.name = "ProgramByPath",
       .line = "../bin/varquil --ch",
       .candidates = {"--chain"}},
      {.name = "ProgramUnderHome",
       .line = "~/bin/varquil --ch",
       .candidates = {"--chain"}},
      // A password: neither flags nor file names.
      {.name = "Password", .line = "varquil --pass ", .candidates = {}},
      {.name = "AttachedPassword",
       .line = "varquil --pass=se",
       .candidates = {}},
      {.name = "ShortPassword", .line = "varquil -cP ", .candidates = {}},
      // Items: file names.
      {.name = "Item", .line = "varquil ce", .candidates = {"cert.pem"}},
      {.name = "EmptyWord",
       .line = "varquil ",
       .candidates = {"--chain.pem", "cert.pem"}},
      {.name = "ItemAfterAPassword",
       .line = "varquil --pass se c",
       .candidates = {"cert.pem"}},
      {.name = "ItemAfterDoubleDash",
       .line = "varquil -- --ch",
       .candidates = {"--chain.pem"}},
  };
  for (ShellCase& row : rows) {
    row.shell = shell;
    row.name = shell + "_" + row.name;
    // bash lists bare candidates.
    if (shell == "bash") row.description.clear();
  }
  return rows;
}

std::vector<ShellCase> Cases() {
  std::vector<ShellCase> rows;
  for (const char* shell : {"bash", "zsh", "fish"}) {
    std::vector<ShellCase> common = CommonCases(shell);
    rows.insert(rows.end(), common.begin(), common.end());
  }
  // As installed: zsh from a directory of $fpath, fish from one of
  // $fish_complete_path.
  for (const char* shell : {"zsh", "fish"}) {
    rows.push_back(
        {.name = std::string(shell) + "_InstalledFlag",
         .shell = shell,
         .loading = Loading::kInstalled,
         .line = "varquil --ch",
         .candidates = {"--chain"},
         .description = "Print the full chain of trust (if available)"});
    rows.push_back({.name = std::string(shell) + "_InstalledItem",
                    .shell = shell,
                    .loading = Loading::kInstalled,
                    .line = "varquil ce",
                    .candidates = {"cert.pem"}});
  }
  return rows;
}

// The file a shell loads the script from, as the install names it.
std::string ScriptFileName(const std::string& shell) {
  if (shell == "zsh") return "_varquil";
  if (shell == "fish") return "varquil.fish";
  return "varquil";
}

std::optional<std::string> FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (dir.empty()) continue;
    std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// A scratch directory with the binary as bin/varquil and home/bin/varquil,
// the script as scripts/SHELL/FILE and a working directory with two files.
class ShellCompletionTest : public ::testing::TestWithParam<ShellCase> {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "varquil_shells_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    for (const char* dir : {"bin", "home/bin", "work"}) {
      fs::create_directories(root_ / dir);
    }
    fs::create_symlink(testing::BinaryPath(), root_ / "bin/varquil");
    fs::create_symlink(testing::BinaryPath(), root_ / "home/bin/varquil");
    for (const char* file : {"cert.pem", "--chain.pem"}) {
      std::ofstream(root_ / "work" / file) << "no certificate here\n";
    }
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  fs::path root_;
};

// Each line of the drivers' answers: a candidate, then a TAB and what the
// shell shows beside it where it shows more.
struct Answer {
  std::vector<std::string> candidates;  // sorted
  std::vector<std::string> shown;
};

Answer ParseAnswer(const std::string& out) {
  Answer answer;
  std::stringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::size_t tab = line.find('\t');
    answer.candidates.push_back(line.substr(0, tab));
    if (tab != std::string::npos) answer.shown.push_back(line.substr(tab + 1));
  }
  std::sort(answer.candidates.begin(), answer.candidates.end());
  return answer;
}

TEST_P(ShellCompletionTest, OffersTheCandidates) {
  const ShellCase& row = GetParam();
  std::optional<std::string> shell = FindOnPath(row.shell);
  if (!shell) {
    GTEST_SKIP() << row.shell << " is not installed (scripts/setup.sh "
                 << "installs it): its completion script is not tried";
  }

  RunOutcome script = testing::RunBinary({"completion", row.shell});
  ASSERT_EQ(script.status, 0) << script.raw_err;
  fs::path script_file =
      root_ / "scripts" / row.shell / ScriptFileName(row.shell);
  fs::create_directories(script_file.parent_path());
  std::ofstream(script_file) << script.out;

  std::string driver = std::string(VARQUIL_SOURCE_DIR) +
                       "/tests/cli/shells/complete." + row.shell;
  std::string mode = row.loading == Loading::kSource ? "source"
                     : row.shell == "zsh"            ? "fpath"
                                                     : "autoload";
  std::vector<std::string> args;
  if (row.shell == "bash") {
    args = {"--norc", "--noprofile", driver, script_file, row.line};
  } else if (row.shell == "zsh") {
    args = {"-f", driver, mode, script_file, row.line};
  } else {
    args = {"--no-config", driver, mode, script_file, row.line};
  }
  const char* path = std::getenv("PATH");
  RunOptions options;
  options.working_dir = root_ / "work";
  options.timeout_seconds = 30;
  options.env = {
      {"PATH", (root_ / "bin").string() + ":" + (path != nullptr ? path : "")},
      {"HOME", (root_ / "home").string()},
      {"XDG_CONFIG_HOME", (root_ / "home/.config").string()},
      {"XDG_DATA_HOME", (root_ / "home/.local/share").string()},
      {"TERM", "dumb"},
      {"LC_ALL", "C.UTF-8"},
  };
  RunOutcome run = testing::RunProgram(*shell, args, options);

  std::string what =
      row.shell + " completing \"" + row.line + "\" answered (status " +
      std::to_string(run.status) +
      (run.timed_out
           ? ", stopped after " + std::to_string(options.timeout_seconds) + " s"
           : "") +
      "):\n" + run.out + "and wrote on standard error:\n" + run.raw_err;
  ASSERT_FALSE(run.timed_out) << what;
  EXPECT_EQ(run.status, 0) << what;
  // Whatever a script writes there lands on the user's terminal.
  EXPECT_EQ(run.raw_err, "") << what;
  Answer answer = ParseAnswer(run.out);
  std::vector<std::string> expected = row.candidates;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(answer.candidates, expected) << what;
  if (!row.description.empty()) {
    EXPECT_TRUE(std::any_of(answer.shown.begin(), answer.shown.end(),
                            [&](const std::string& shown) {
                              return shown.find(row.description) !=
                                     std::string::npos;
                            }))
        << "expected \"" << row.description << "\" beside a candidate; "
        << what;
  }
}

INSTANTIATE_TEST_SUITE_P(Shells, ShellCompletionTest,
                         ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ShellCase>& row) {
                           return row.param.name;
                         });

}  // namespace
}  // namespace varquil
