/*
 * Parses an argument list against a command's flag table and writes the help and error texts from
 * the same table. Parse first sets the defaults, then sends each argument to the long or the
 * shorthand parser, or keeps it as an item; flags and items may be mixed. Both parsers share the
 * argument index, which they advance when a flag takes the next argument as its value, and both
 * store through SetValue. The first error ends parsing, and no partial result is returned.
 */
#include "cli/command.h"

#include <algorithm>
#include <optional>

#include "base/quote.h"

namespace varquil::cli {
namespace {

// Compared exactly, so a mixed form such as "tRUE" is an error rather than true.
constexpr std::string_view kTrueSpellings[] = {"1",    "t",    "T",
                                               "TRUE", "true", "True"};
constexpr std::string_view kFalseSpellings[] = {"0",     "f",     "F",
                                                "FALSE", "false", "False"};

// "-p, --path" for messages about a flag; "--path" without a shorthand.
std::string FlagNames(const FlagSpec& flag) {
  std::string names;
  if (flag.shorthand != '\0') {
    names += '-';
    names += flag.shorthand;
    names += ", ";
  }
  names += "--";
  names += flag.long_name;
  return names;
}

// Text is stored as given, while a boolean is reduced to "true" or "false" whatever its spelling,
// so "T" and "1" are stored alike.
Result<void> SetValue(const FlagSpec& flag, std::string value, FlagSet& flags) {
  if (flag.type == FlagType::kText) {
    flags.Set(flag.long_name, std::move(value));
    return {};
  }
  std::optional<bool> parsed = ParseBool(value);
  if (!parsed) {
    return MakeError("invalid argument " + QuoteText(value) + " for " +
                     QuoteText(FlagNames(flag)) +
                     " flag: invalid boolean value " + QuoteText(value));
  }
  flags.Set(flag.long_name, *parsed ? "true" : "false");
  return {};
}

// "--name" or "--name=value" at args[index]; may take args[index + 1] as
// the value, and then advances `index` past it.
Result<void> ParseLong(const Command& command,
                       const std::vector<std::string>& args, std::size_t& index,
                       FlagSet& flags) {
  const std::string& arg = args[index];
  std::string_view body = std::string_view(arg).substr(2);
  // Refuses "--=x" and "---x". A bare "--" does not get here from Parse, which handles it first.
  if (body.empty() || body.front() == '-' || body.front() == '=') {
    return MakeError("bad flag syntax: " + arg);
  }
  // Splits at the first '=' only, so "--path=a=b" gives the value "a=b"; with no '=', the name is
  // the whole body.
  std::size_t equals = body.find('=');
  std::string_view name = body.substr(0, equals);
  const FlagSpec* flag = command.FindLong(name);
  if (flag == nullptr) {
    return MakeError("unknown flag: --" + std::string(name));
  }
  std::string value;
  if (equals != std::string_view::npos) {
    value = body.substr(equals + 1);
  } else if (flag->type == FlagType::kBool) {
    // A boolean never takes the next argument: in "--flag false", "false" becomes an item, and
    // only "--flag=false" turns it off.
    value = "true";
  } else if (index + 1 < args.size()) {
    // Taken whatever it looks like, even "--" or another flag's name.
    value = args[++index];
  } else {
    return MakeError("flag needs an argument: --" + std::string(name));
  }
  return SetValue(*flag, std::move(value), flags);
}

// "-" and one or more shorthand letters at args[index]. A text flag's
// letter ends the group: the rest of the argument, or else the next
// argument, is its value.
Result<void> ParseShorthands(const Command& command,
                             const std::vector<std::string>& args,
                             std::size_t& index, FlagSet& flags) {
  std::string_view rest = std::string_view(args[index]).substr(1);
  while (!rest.empty()) {
    // Takes a whole UTF-8 character, not one byte, so the error for an unknown letter can quote it
    // intact.
    std::string_view letter = rest.substr(0, Utf8SequenceLength(rest));
    const FlagSpec* flag = command.FindShorthand(letter);
    if (flag == nullptr) {
      // The message shows the group from the failing letter on: for "-vx" with a boolean v and no
      // x, it says "in -x".
      return MakeError("unknown shorthand flag: " + QuoteLetter(letter) +
                       " in -" + std::string(rest));
    }
    std::string_view after = rest.substr(letter.size());
    std::string value;
    // Checked before the flag's type, so "-v=false" sets a boolean; everything after the '=' is
    // the value and the group ends.
    if (!after.empty() && after.front() == '=') {
      value = after.substr(1);
      after = {};
    } else if (flag->type == FlagType::kBool) {
      // Leaves `after` as it is, so the loop goes on with the next letter of the group.
      value = "true";
    } else if (!after.empty()) {
      // The attached form: "-pfile" gives p the value "file".
      value = after;
      after = {};
    } else if (index + 1 < args.size()) {
      value = args[++index];
    } else {
      return MakeError("flag needs an argument: " + QuoteLetter(letter) +
                       " in -" + std::string(rest));
    }
    if (auto set = SetValue(*flag, std::move(value), flags); !set) {
      return set;
    }
    rest = after;
  }
  return {};
}

}  // namespace

// The name is the first word of `use`; without a space, find gives npos and substr keeps the whole
// text.
std::string_view Command::Name() const {
  std::string_view name = use;
  return name.substr(0, name.find(' '));
}

const FlagSpec* Command::FindLong(std::string_view long_name) const {
  for (const FlagSpec& flag : flags) {
    if (flag.long_name == long_name) return &flag;
  }
  return nullptr;
}

const FlagSpec* Command::FindShorthand(std::string_view letter) const {
  // '\0' marks a flag without a shorthand, so it must not match as a letter. Longer UTF-8
  // characters never match either.
  if (letter.size() != 1 || letter.front() == '\0') return nullptr;
  for (const FlagSpec& flag : flags) {
    if (flag.shorthand == letter.front()) return &flag;
  }
  return nullptr;
}

// Does nothing if the command defines its own "help". Only the long name is checked: an earlier
// flag with shorthand 'h' keeps that letter, since FindShorthand returns the first match.
void AddHelpFlag(Command& command) {
  if (command.FindLong("help") != nullptr) return;
  command.flags.push_back({.long_name = "help",
                           .shorthand = 'h',
                           .type = FlagType::kBool,
                           .default_value = "false",
                           .usage = "help for " + std::string(command.Name())});
}

std::optional<bool> ParseBool(std::string_view text) {
  for (std::string_view spelling : kTrueSpellings) {
    if (text == spelling) return true;
  }
  for (std::string_view spelling : kFalseSpellings) {
    if (text == spelling) return false;
  }
  return std::nullopt;
}

Result<CommandLine> Parse(const Command& command,
                          const std::vector<std::string>& args) {
  CommandLine line;
  for (const FlagSpec& flag : command.flags) {
    // Defaults go in before any argument is read, so flags that are not given still have a value.
    line.flags.Set(flag.long_name, flag.default_value);
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Ends flag parsing: what follows is kept as items, even when it starts with '-'.
    if (arg == "--") {
      line.items.insert(line.items.end(), args.begin() + i + 1, args.end());
      break;
    }
    // An empty argument and a lone "-" are items, not flags; the length check also makes arg[1]
    // below valid.
    if (arg.size() < 2 || arg.front() != '-') {
      line.items.push_back(arg);
      continue;
    }
    // `i` is passed by reference, so an argument consumed as a value is not parsed again.
    Result<void> parsed = arg[1] == '-'
                              ? ParseLong(command, args, i, line.flags)
                              : ParseShorthands(command, args, i, line.flags);
    if (!parsed) return std::unexpected(parsed.error());
  }
  return line;
}

std::string UsageBlock(const Command& command) {
  std::string block = "Usage:\n  " + command.use;
  // Adds the "[flags]" marker only when the command's own usage line has not placed it.
  if (!command.flags.empty() &&
      command.use.find("[flags]") == std::string::npos) {
    block += " [flags]";
  }
  block += '\n';
  if (!command.example.empty()) {
    block += "\nExamples:\n" + command.example + '\n';
  }
  if (command.flags.empty()) return block;

  // Sorts pointers, which leaves the command's own flag order untouched.
  std::vector<const FlagSpec*> sorted;
  for (const FlagSpec& flag : command.flags) sorted.push_back(&flag);
  std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) {
    return a->long_name < b->long_name;
  });
  std::vector<std::string> left_parts;
  std::size_t widest = 0;
  for (const FlagSpec* flag : sorted) {
    // Both prefixes are eight characters wide, so long names line up with or without a shorthand.
    std::string left = flag->shorthand != '\0'
                           ? std::string("  -") + flag->shorthand + ", --"
                           : std::string("      --");
    left += flag->long_name;
    if (flag->type == FlagType::kText) left += " string";
    widest = std::max(widest, left.size());
    left_parts.push_back(std::move(left));
  }
  block += "\nFlags:\n";
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const FlagSpec& flag = *sorted[i];
    block += left_parts[i];
    // Pads to a common column, three past the widest left part: beside "  -p, --path string" (19),
    // "  -h, --help" (12) gets 10 spaces.
    block.append(widest + 3 - left_parts[i].size(), ' ');
    block += flag.usage;
    // Defaults of false and of empty text are left out, as they tell the reader nothing.
    if (flag.type == FlagType::kBool && flag.default_value != "false") {
      block += " (default " + flag.default_value + ")";
    } else if (flag.type == FlagType::kText && !flag.default_value.empty()) {
      block += " (default " + QuoteText(flag.default_value) + ")";
    }
    block += '\n';
  }
  return block;
}

std::string HelpText(const Command& command) {
  return command.short_description + "\n\n" + UsageBlock(command);
}

// UsageBlock already ends its last line, so the final newline leaves a blank line after the
// report.
std::string ErrorReport(const Command& command, std::string_view message) {
  return "Error: " + std::string(message) + "\n" + UsageBlock(command) + "\n";
}

}  // namespace varquil::cli
