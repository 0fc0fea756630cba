/*
 * Checks how completion arguments are recognised, how a partly typed command line is answered and
 * what the generated shell scripts contain, all as plain function calls on strings.
 * FindCompletionRequest sorts the arguments into a script request, an answer request or neither.
 * CompleteWords turns the typed words into the text that a script reads back, and CompletionScript
 * writes the script that asks for that text through __complete. The tests call the three
 * separately, so an error in one does not hide another; what they share is the command with its
 * help flag.
 */
#include "cli/completion.h"

#include <optional>
#include <string>
#include <vector>

#include "cli/varquil_command.h"
#include "gtest/gtest.h"

namespace varquil::cli {
namespace {

Command CommandWithHelp() {
  Command command = VarquilCommand();
  AddHelpFlag(command);
  return command;
}

// An empty expected means that the arguments are no completion request and are left to ordinary
// parsing.
struct RequestCase {
  std::vector<std::string> args;
  std::optional<CompletionRequest> expected;
};

CompletionRequest Script(Shell shell) {
  return {
      .kind = CompletionRequest::Kind::kScript, .shell = shell, .words = {}};
}

// The shell member is left out because an answer does not depend on it; the test below compares it
// for script requests only.
CompletionRequest Answer(bool descriptions, std::vector<std::string> words) {
  return {.kind = CompletionRequest::Kind::kAnswer,
          .descriptions = descriptions,
          .words = std::move(words)};
}

TEST(CliFindCompletionRequestTest, OnlyTheFirstPositionalArgumentCounts) {
  // Finding the first positional argument takes knowledge of which flags consume a value. In
  // {"-P", "secret", "completion", "fish"} the password is "secret", so "completion" is the first
  // positional. In {"--pass", "completion", "bash"} the password is "completion" itself, which
  // leaves "bash" in first place and gives no request.
  const RequestCase cases[] = {
      {{"completion", "bash"}, Script(Shell::kBash)},
      {{"completion", "zsh"}, Script(Shell::kZsh)},
      {{"completion", "fish"}, Script(Shell::kFish)},
      {{"completion", "powershell"}, Script(Shell::kPowerShell)},
      {{"-c", "--path=1", "completion", "bash"}, Script(Shell::kBash)},
      {{"-P", "secret", "completion", "fish"}, Script(Shell::kFish)},
      {{"__complete", "--ch"}, Answer(true, {"--ch"})},
      {{"__completeNoDesc"}, Answer(false, {})},
      {{"-h", "__complete", "a", ""}, Answer(true, {"a", ""})},
      // Not in first position, or not a completion request at all.
      {{}, std::nullopt},
      {{"example.com", "completion", "bash"}, std::nullopt},
      {{"--", "completion", "bash"}, std::nullopt},
      {{"--pass", "completion", "bash"}, std::nullopt},
      {{"-cP", "completion", "bash"}, std::nullopt},
      {{"-Pcompletion", "bash"}, std::nullopt},
      {{"completion"}, std::nullopt},
      {{"completion", "tcsh"}, std::nullopt},
      {{"completion", "-c", "bash"}, std::nullopt},
      {{"help"}, std::nullopt},
      {{"x", "__complete"}, std::nullopt},
  };
  Command command = CommandWithHelp();
  for (const RequestCase& c : cases) {
    std::string label = ::testing::PrintToString(c.args);
    std::optional<CompletionRequest> got =
        FindCompletionRequest(command, c.args);
    // Presence must agree before anything is dereferenced: past this line, got and c.expected are
    // either both set or both empty, so the one check of got below covers both.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << label;
    if (!got) continue;
    EXPECT_EQ(got->kind, c.expected->kind) << label;
    if (got->kind == CompletionRequest::Kind::kScript) {
      EXPECT_EQ(got->shell, c.expected->shell) << label;
    } else {
      EXPECT_EQ(got->descriptions, c.expected->descriptions) << label;
      EXPECT_EQ(got->words, c.expected->words) << label;
    }
  }
}

// The last of the words is the one being completed, and those before it only set the context. The
// answer holds one candidate per line and closes with a line of a colon and a number, which is
// there even when nothing is offered.
struct AnswerCase {
  std::vector<std::string> words;
  std::string answer;
};

TEST(CliCompleteWordsTest, FlagsValuesAndItems) {
  // The rows that leave the word to file names end in ":0", the others in ":4". In {"a", "-c",
  // "--h"} neither the item nor the boolean flag claims the next word, so flags are offered. In
  // {"-cP", "se"} the group ends with P, which takes "se" as its password, so nothing is offered.
  const AnswerCase cases[] = {
      {{"--ch"}, "--chain\n:4\n"},
      {{"--p"}, "--pass\n--path\n:4\n"},
      {{"--"}, "--chain\n--help\n--host\n--pass\n--path\n:4\n"},
      {{"-"},
       "-c\n--chain\n-h\n--help\n-H\n--host\n-P\n--pass\n-p\n--path\n:4\n"},
      {{"-c"}, "-c\n:4\n"},
      {{"-pc"}, ":4\n"},
      {{"--x"}, ":4\n"},
      {{"--pass="}, ":4\n"},
      {{"a", "-c", "--h"}, "--help\n--host\n:4\n"},
      // Items: file names.
      {{}, ":0\n"},
      {{""}, ":0\n"},
      {{"cert"}, ":0\n"},
      {{"-c", "x", ""}, ":0\n"},
      {{"--", "--ch"}, ":0\n"},
      {{"-Pabc", ""}, ":0\n"},
      {{"--pass=abc", ""}, ":0\n"},
      // A password: neither flags nor file names.
      {{"--pass", ""}, ":4\n"},
      {{"--pass", "--ch"}, ":4\n"},
      {{"-P", ""}, ":4\n"},
      {{"-cP", "se"}, ":4\n"},
      // "--" as the password does not end the flags.
      {{"--pass", "--", "--ch"}, "--chain\n:4\n"},
  };
  Command command = CommandWithHelp();
  for (const AnswerCase& c : cases) {
    EXPECT_EQ(CompleteWords(command, c.words, false), c.answer)
        << ::testing::PrintToString(c.words);
  }
}

TEST(CliCompleteWordsTest, DescriptionsAfterATab) {
  Command command = CommandWithHelp();
  // The text after the TAB is the usage text of the flag, the same wording that the help output
  // prints, so a change to it must be made in both expectations.
  EXPECT_EQ(CompleteWords(command, {"--ch"}, true),
            "--chain\tPrint the full chain of trust (if available)\n:4\n");
  // A lone "-" is an item and does not end the flags, so "--pa" after it still completes to flag
  // names.
  EXPECT_EQ(CompleteWords(command, {"-", "--pa"}, true),
            "--pass\tPassword for decrypting PKCS#12 or encrypted PEM files\n"
            "--path\tSpecify that the argument is a file path\n:4\n");
}

TEST(CliCompletionScriptTest, EveryScriptCallsBackWithTheCommandName) {
  Command command = CommandWithHelp();
  for (Shell shell :
       {Shell::kBash, Shell::kZsh, Shell::kFish, Shell::kPowerShell}) {
    std::string script = CompletionScript(command, shell);
    // @NAME@ and @FUNC@ are template marks; one left in the script would reach the shell as
    // literal text.
    EXPECT_EQ(script.find("@NAME@"), std::string::npos) << script;
    EXPECT_EQ(script.find("@FUNC@"), std::string::npos) << script;
    EXPECT_NE(script.find("__complete"), std::string::npos) << script;
    EXPECT_TRUE(script.ends_with("\n"));
  }
  // With -o default, bash falls back to its own file name completion when the function yields no
  // matches.
  EXPECT_NE(CompletionScript(command, Shell::kBash)
                .find("complete -o default -F _varquil varquil\n"),
            std::string::npos);
  // The zsh completion system reads the #compdef tag from the first line of an autoloaded file, so
  // nothing may come before it.
  EXPECT_TRUE(
      CompletionScript(command, Shell::kZsh).starts_with("#compdef varquil\n"));
  // In fish, -f turns off the built-in file candidates, so file names for items have to come out
  // of the function named after -a.
  EXPECT_NE(CompletionScript(command, Shell::kFish)
                .find("complete -c varquil -f -a '(__varquil_complete)'\n"),
            std::string::npos);
  EXPECT_NE(CompletionScript(command, Shell::kPowerShell)
                .find("Register-ArgumentCompleter -Native -CommandName "
                      "'varquil'"),
            std::string::npos);
}

}  // namespace
}  // namespace varquil::cli
