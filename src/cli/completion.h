#ifndef VARQUIL_CLI_COMPLETION_H_
#define VARQUIL_CLI_COMPLETION_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"

namespace varquil::cli {

// Shell completion.
//
// "PROGRAM completion SHELL" prints a script that teaches SHELL to complete
// the program's command line. The scripts ask the program itself:
// "PROGRAM __complete WORD..." (or __completeNoDesc) completes the last WORD,
// which may be empty, given the words before it. The answer is one
// candidate per line, "candidate<TAB>description" for __complete and the
// bare candidate for __completeNoDesc, then a last line ":N" where N is a
// sum of the directive bits below.
inline constexpr int kCompleteError = 1;    // show nothing at all
inline constexpr int kCompleteNoSpace = 2;  // no blank after the candidate
inline constexpr int kCompleteNoFiles = 4;  // never offer file names
// Directive 0: offer the candidates; when there are none, complete file
// names as the shell does by default.

enum class Shell { kBash, kZsh, kFish, kPowerShell };

struct CompletionRequest {
  enum class Kind { kScript, kAnswer };
  Kind kind = Kind::kAnswer;
  Shell shell = Shell::kBash;  // kScript only
  bool descriptions = true;    // kAnswer only
  // kAnswer only: the command line after the request word; the last word is
  // the one being completed.
  std::vector<std::string> words;
};

// Looks at the first positional argument (flags before it are skipped, and
// nothing after "--" counts): "completion" directly followed by "bash",
// "zsh", "fish" or "powershell" asks for a script; "__complete" or
// "__completeNoDesc" asks for an answer about the arguments after it.
// Anything else is no completion request.
std::optional<CompletionRequest> FindCompletionRequest(
    const Command& command, const std::vector<std::string>& args);

// The text to write to standard output for the request.
std::string AnswerCompletionRequest(const Command& command,
                                    const CompletionRequest& request);

std::string CompletionScript(const Command& command, Shell shell);
std::string CompleteWords(const Command& command,
                          const std::vector<std::string>& words,
                          bool descriptions);

}  // namespace varquil::cli

#endif  // VARQUIL_CLI_COMPLETION_H_
