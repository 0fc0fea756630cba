// The command line as the entry point reads it, without running any item:
// the input split at NUL bytes is the argument list after the program
// name (an empty input: no argument). A completion request is answered;
// otherwise the flags are parsed and the error report, the help text or the
// parsed flags are looked at.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "cli/completion.h"
#include "cli/varquil_command.h"

namespace {

using namespace varquil;

std::vector<std::string> SplitAtNul(std::string_view input) {
  std::vector<std::string> args;
  if (input.empty()) return args;
  while (true) {
    const size_t nul = input.find('\0');
    args.emplace_back(input.substr(0, nul));
    if (nul == std::string_view::npos) break;
    input.remove_prefix(nul + 1);
  }
  return args;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const cli::Command command = [] {
    cli::Command with_help = cli::VarquilCommand();
    cli::AddHelpFlag(with_help);
    return with_help;
  }();
  const std::vector<std::string> args =
      SplitAtNul(std::string_view(reinterpret_cast<const char*>(data), size));

  if (auto request = cli::FindCompletionRequest(command, args)) {
    const std::string answer = cli::AnswerCompletionRequest(command, *request);
    if (answer.empty()) std::abort();
    return 0;
  }

  Result<cli::CommandLine> line = cli::Parse(command, args);
  if (!line) {
    if (line.error().message.empty()) std::abort();
    const std::string report = cli::ErrorReport(command, line.error().message);
    if (!report.starts_with("Error: ")) std::abort();
    return 0;
  }
  if (line->items.size() > args.size()) std::abort();
  if (line->flags.GetBool("help")) (void)cli::HelpText(command);
  (void)line->flags.GetBool("chain");
  (void)line->flags.GetBool("path");
  (void)line->flags.GetString("pass");
  return 0;
}
