#ifndef VARQUIL_TESTS_CLI_POWERSHELL_SYNTAX_H_
#define VARQUIL_TESTS_CLI_POWERSHELL_SYNTAX_H_

#include <string>
#include <string_view>
#include <vector>

namespace varquil::testing {

// A syntax-level check of a PowerShell script, for machines without
// PowerShell. It reads the script as PowerShell's tokenizer does (comments,
// block comments, single- and double-quoted strings with their escapes and
// $(...) inside, here-strings, backtick escapes) and reports, one text per
// fault, each beginning with "line N: ":
// - a string, comment or here-string that never ends;
// - a bracket ( [ { @( @{ $( that is closed by the wrong bracket or never
//   closed, and a closing bracket with nothing open;
// - a variable read ($name, ${name} or the splat @name, also inside a
//   double-quoted string) that the script never sets (by "=" or a compound
//   assignment, several at once with commas, in a param(...) list or as a
//   foreach variable) and that is none of PowerShell's automatic ones;
// - a lower-case dash word (-name) that is no PowerShell operator. Cmdlet
//   parameters are written in PascalCase (-CommandName), which this check
//   leaves alone.
// It does not know cmdlets, types or members, nor which statement may stand
// where. No faults: an empty list.
std::vector<std::string> PowerShellSyntaxFaults(std::string_view script);

}  // namespace varquil::testing

#endif  // VARQUIL_TESTS_CLI_POWERSHELL_SYNTAX_H_
