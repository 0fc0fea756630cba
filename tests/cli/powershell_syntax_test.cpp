/*
 * Runs the syntax check on the completion script the program generates for PowerShell, then on a
 * table of small scripts that test the check itself. Whole fault lists are compared, so an extra
 * fault or another order fails just as a missing one does.
 */
#include "cli/powershell_syntax.h"

#include <ostream>
#include <string>
#include <vector>

#include "cli/completion.h"
#include "cli/varquil_command.h"
#include "gtest/gtest.h"

namespace varquil {
namespace {

using testing::PowerShellSyntaxFaults;

// PowerShell is not packaged for Debian 12, so its script gets the syntax
// check instead of a run.
TEST(CliPowerShellScriptTest, PassesTheSyntaxCheck) {
  cli::Command command = cli::VarquilCommand();
  cli::AddHelpFlag(command);
  std::string script = cli::CompletionScript(command, cli::Shell::kPowerShell);
  // The script is printed on failure, so the line numbers in the faults can be looked up.
  EXPECT_EQ(PowerShellSyntaxFaults(script), std::vector<std::string>{})
      << script;
}

struct FaultCase {
  const char* name;
  std::string script;
  std::vector<std::string> faults;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FaultCase. Without it, failures would show the row's raw bytes.
void PrintTo(const FaultCase& row, std::ostream* os) { *os << row.name; }

class PowerShellSyntaxCheckTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(PowerShellSyntaxCheckTest, ReportsEachFault) {
  EXPECT_EQ(PowerShellSyntaxFaults(GetParam().script), GetParam().faults)
      << GetParam().script;
}

// In "Clean", $notRead stands only in comments and a single-quoted string, so reading any of them
// as code would give a fault; the lone ")" in the here-string does the same for brackets.
// "HereStringNeverEnds" has a space before its end mark. In "SubexpressionNeverClosed" the
// string's fault comes first, because brackets left open are reported after the whole text is
// read.
INSTANTIATE_TEST_SUITE_P(
    Cases, PowerShellSyntaxCheckTest,
    ::testing::Values(
        FaultCase{"Clean",
                  "param($word, [int]$count = 2)\n"
                  "<# $notRead #>\n"
                  "$a, $b = $word -split ',', $count  # $notRead\n"
                  "$total = 0; $total += 1\n"
                  "foreach ($e in @($a)) {\n"
                  "    \"`t$($e.Length + $total) $b ${a} $env:HOME `$x\"\n"
                  "    'it''s $notRead'\n"
                  "}\n"
                  "$text = @\"\n$b )\n\"@\n"
                  "if ($a -notmatch '^\\s$' -and -not $Matches) { & $a @b }\n"
                  "Select-Object -SkipLast 1 2>$null\n",
                  {}},
        FaultCase{"SingleQuotedStringNeverEnds",
                  "$a = 1\n$b = 'it''s\n",
                  {"line 2: string never ends"}},
        FaultCase{"DoubleQuotedStringNeverEnds",
                  "$a = \"$(1)`\"\n",
                  {"line 1: string never ends"}},
        FaultCase{"BlockCommentNeverEnds",
                  "<# x\n",
                  {"line 1: block comment never ends"}},
        FaultCase{"HereStringNeverEnds",
                  "$a = @'\nx\n '@\n",
                  {"line 1: here-string never ends"}},
        FaultCase{"WrongBracketCloses",
                  "if ($true) {\n    $b = 1\n)\n",
                  {"line 3: ')' closes '{' opened on line 1"}},
        FaultCase{"BracketNeverClosed",
                  "$x = @(1,\n2\n",
                  {"line 1: '@(' is never closed"}},
        FaultCase{
            "SubexpressionNeverClosed",
            "$x = \"$(1 +\n2\n",
            {"line 1: string never ends", "line 1: '$(' is never closed"}},
        FaultCase{"CloseWithNothingOpen",
                  "$x = 1 }\n",
                  {"line 1: '}' with nothing open"}},
        FaultCase{"VariableNeverSet",
                  "param($wordToComplete)\n$x = $wordToCompete\n",
                  {"line 2: $wordToCompete is read but never set"}},
        FaultCase{"VariableInAStringNeverSet",
                  "$name = 1\n\"hello $nmae\"\n",
                  {"line 2: $nmae is read but never set"}},
        FaultCase{"SplatNeverSet",
                  "& x @rest\n",
                  {"line 1: $rest is read but never set"}},
        FaultCase{"UnknownOperator",
                  "$a = 1\nif ($a -bnad 2) {}\n",
                  {"line 2: -bnad is no operator"}}),
    [](const ::testing::TestParamInfo<FaultCase>& row) {
      // Becomes part of the test's name, so each row needs a unique name of letters, digits or
      // underscores.
      return std::string(row.param.name);
    });

}  // namespace
}  // namespace varquil
