#ifndef VARQUIL_CLI_COMMAND_H_
#define VARQUIL_CLI_COMMAND_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "cli/flags.h"

namespace varquil::cli {

enum class FlagType { kBool, kText };

// One flag of a command: "--long_name", and "-shorthand" when it has one.
struct FlagSpec {
  std::string long_name;
  char shorthand = '\0';  // '\0': no shorthand
  FlagType type = FlagType::kBool;
  // The value before parsing: "true" or "false" for a boolean flag.
  std::string default_value;
  std::string usage;
};

// A command without subcommands: what its help shows and the flags it
// accepts. Positional arguments are not limited in number.
struct Command {
  std::string use;  // the command name, a space, and the argument synopsis
  std::string short_description;
  std::string example;  // lines separated by "\n", none after the last
  std::vector<FlagSpec> flags;

  // The use text up to its first space.
  std::string_view Name() const;
  const FlagSpec* FindLong(std::string_view long_name) const;
  // `letter` is one character as written on the command line.
  const FlagSpec* FindShorthand(std::string_view letter) const;
};

// Adds "-h, --help" unless the command already has a flag named "help".
void AddHelpFlag(Command& command);

// The outcome of a successful parse: every flag's value (defaults for the
// flags not given) and the positional arguments in their order.
struct CommandLine {
  FlagSet flags;
  std::vector<std::string> items;
};

// Parses the arguments that follow the program name. The first error stops
// parsing; its message is the one the error report shows.
Result<CommandLine> Parse(const Command& command,
                          const std::vector<std::string>& args);

// The twelve accepted spellings of a boolean; nullopt for anything else.
std::optional<bool> ParseBool(std::string_view text);

// "Usage:" down to the last flag row, ending with a line feed.
std::string UsageBlock(const Command& command);
// The short description, an empty line and the usage block.
std::string HelpText(const Command& command);
// What standard error shows for a command-line error: the "Error:" line,
// the usage block and an empty line.
std::string ErrorReport(const Command& command, std::string_view message);

}  // namespace varquil::cli

#endif  // VARQUIL_CLI_COMMAND_H_
