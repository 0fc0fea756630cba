/*
 * Runs Parse over tables of command lines and checks the items and flag values it returns, or the
 * exact message when it refuses. Accepted and rejected lines have a table and a fixture each,
 * because their rows are of different types. Every parse uses the command built by
 * CommandWithHelp, so the flags are host, path, chain, help and pass, of which only pass takes
 * text. The last tests call ParseBool directly, repeat its spellings through Parse, and look up a
 * name that is no flag.
 */
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/varquil_command.h"
#include "gtest/gtest.h"

namespace varquil::cli {
namespace {

Command CommandWithHelp() {
  Command command = VarquilCommand();
  AddHelpFlag(command);
  return command;
}

// A row lists only the flags that end up different from their defaults, or that are worth naming;
// the test fills in the rest. A flag set back to its default, as in "--path=false", therefore
// needs no entry.
struct ParseCase {
  std::string name;
  std::vector<std::string> args;
  std::vector<std::string> items;
  // Expected values of the flags this case is about; all others must keep
  // their defaults.
  std::map<std::string, std::string> changed;
};

// GoogleTest finds this overload by the type of its argument, so it has to stay in the namespace
// of ParseCase. Without it a failure would print the raw bytes of the row.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

class CliParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CliParseTest, ItemsAndFlagValues) {
  const ParseCase& c = GetParam();
  Result<CommandLine> line = Parse(CommandWithHelp(), c.args);
  ASSERT_TRUE(line.has_value()) << line.error().message;
  EXPECT_EQ(line->items, c.items);
  // Starts from the defaults and lays the row's changes over them, so a flag that changes without
  // being listed fails the test too. Boolean values are compared in their normal form: "-c=1" must
  // read back as "true", not "1".
  std::map<std::string, std::string> expected = {{"host", "true"},
                                                 {"path", "false"},
                                                 {"chain", "false"},
                                                 {"help", "false"},
                                                 {"pass", ""}};
  for (const auto& [name, value] : c.changed) expected[name] = value;
  for (const auto& [name, value] : expected) {
    EXPECT_EQ(line->flags.GetString(name), value) << "flag " << name;
  }
}

// A boolean flag takes a value only after "=": {"--path", "false"} sets path to true and leaves
// "false" as an item. A text flag takes the rest of its argument or, if nothing is left, the next
// argument whatever it looks like. So "-Pc" sets pass to "c" and leaves chain alone, "-pc" sets
// path and chain, and {"--pass", "--", "-c"} uses up "--" as the password and still reads -c as a
// flag. The row names become test names, so they must be unique and hold no spaces or hyphens.
INSTANTIATE_TEST_SUITE_P(
    Parses, CliParseTest,
    ::testing::Values(
        ParseCase{"NoArguments", {}, {}, {}},
        ParseCase{"FlagsAndItemsMixed",
                  {"a", "-c", "b", "--path", "c"},
                  {"a", "b", "c"},
                  {{"chain", "true"}, {"path", "true"}}},
        ParseCase{"BoolTakesNoSeparateValue",
                  {"--path", "false"},
                  {"false"},
                  {{"path", "true"}}},
        ParseCase{"BoolLongAttachedValue", {"--path=false"}, {}, {}},
        ParseCase{"BoolShortAttachedValue", {"-p=false"}, {}, {}},
        ParseCase{"GroupedShorthands",
                  {"-pc", "item"},
                  {"item"},
                  {{"path", "true"}, {"chain", "true"}}},
        ParseCase{
            "GroupEndsWithAttachedValue", {"-cp=0"}, {}, {{"chain", "true"}}},
        ParseCase{"DoubleHyphenEndsFlags",
                  {"-c", "--", "-p", "--pass", "-", "--"},
                  {"-p", "--pass", "-", "--"},
                  {{"chain", "true"}}},
        ParseCase{"LoneHyphenIsAnItem",
                  {"-", "-c", "-"},
                  {"-", "-"},
                  {{"chain", "true"}}},
        ParseCase{"EmptyArgumentIsAnItem", {""}, {""}, {}},
        ParseCase{"TextLongSeparateValue",
                  {"--pass", "secret", "x"},
                  {"x"},
                  {{"pass", "secret"}}},
        ParseCase{
            "TextLongTakesHyphenValue", {"--pass", "-c"}, {}, {{"pass", "-c"}}},
        ParseCase{"TextLongTakesDoubleHyphen",
                  {"--pass", "--", "-c"},
                  {},
                  {{"pass", "--"}, {"chain", "true"}}},
        ParseCase{
            "TextLongAttachedValue", {"--pass=a=b"}, {}, {{"pass", "a=b"}}},
        ParseCase{
            "TextLongAttachedEmpty", {"--pass=", "x"}, {"x"}, {{"pass", ""}}},
        ParseCase{
            "TextShortRestOfArgument", {"-Pvalue"}, {}, {{"pass", "value"}}},
        ParseCase{"TextShortRestIsNotShorthands", {"-Pc"}, {}, {{"pass", "c"}}},
        ParseCase{"TextShortAfterBooleans",
                  {"-cPvalue"},
                  {},
                  {{"chain", "true"}, {"pass", "value"}}},
        ParseCase{"TextShortNextArgument",
                  {"-P", "-x", "item"},
                  {"item"},
                  {{"pass", "-x"}}},
        ParseCase{"TextShortEndsGroupNextArgument",
                  {"-pP", "secret"},
                  {},
                  {{"path", "true"}, {"pass", "secret"}}},
        ParseCase{"TextShortEquals", {"-P=x=y"}, {}, {{"pass", "x=y"}}},
        ParseCase{"TextShortEqualsEmpty", {"-P="}, {}, {{"pass", ""}}},
        ParseCase{"LastValueWins",
                  {"--pass", "a", "-Pb", "-p", "--path=false", "-c=1"},
                  {},
                  {{"pass", "b"}, {"chain", "true"}}},
        ParseCase{"HostFalseAccepted",
                  {"-H=false", "example.com"},
                  {"example.com"},
                  {{"host", "false"}}},
        ParseCase{
            "HelpWithItems", {"a", "-h", "b"}, {"a", "b"}, {{"help", "true"}}},
        ParseCase{"LongHelp", {"--help"}, {}, {{"help", "true"}}},
        ParseCase{"HelpSwitchedOff", {"--help=false"}, {}, {}},
        ParseCase{"WordsAreItems",
                  {"help", "completion", "false"},
                  {"help", "completion", "false"},
                  {}}),
    [](const auto& row) { return row.param.name; });

// The message is compared whole, so quoting and escaping inside it count as well.
struct ErrorCase {
  std::string name;
  std::vector<std::string> args;
  std::string message;
};

void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }

// Separate from CliParseTest because a parameterised fixture is tied to one row type.
class CliParseErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(CliParseErrorTest, Message) {
  const ErrorCase& c = GetParam();
  Result<CommandLine> line = Parse(CommandWithHelp(), c.args);
  // Stops the test if parsing succeeded, as there would be no error to read on the next line.
  ASSERT_FALSE(line.has_value());
  EXPECT_EQ(line.error().message, c.message);
}

// Shorthand errors quote the group from the failing letter on, not as typed: in "-pxc" the p is
// accepted first, so the message says 'x' in -xc, and "-cP" is reported as -P. A letter outside
// ASCII is reported as one character, not as its first byte. Parsing stops at the first error, so
// {"--bogus", "-x", "--pass"} names only --bogus although the other two would fail as well.
INSTANTIATE_TEST_SUITE_P(
    Rejects, CliParseErrorTest,
    ::testing::Values(
        ErrorCase{"UnknownLong",
                  {"--url", "https://example.com"},
                  "unknown flag: --url"},
        ErrorCase{"UnknownLongWithValue", {"--url=x"}, "unknown flag: --url"},
        ErrorCase{
            "UnknownShorthand", {"-x"}, "unknown shorthand flag: 'x' in -x"},
        ErrorCase{"UnknownShorthandInGroup",
                  {"-pxc"},
                  "unknown shorthand flag: 'x' in -xc"},
        ErrorCase{"ShorthandsAreCaseSensitive",
                  {"-C"},
                  "unknown shorthand flag: 'C' in -C"},
        ErrorCase{"UnknownNonAsciiShorthand",
                  {"-\xc3\xa9z"},
                  "unknown shorthand flag: '\xc3\xa9' in -\xc3\xa9z"},
        ErrorCase{"UnknownQuoteShorthand",
                  {"-'"},
                  "unknown shorthand flag: '\\'' in -'"},
        ErrorCase{
            "EqualsIsNoShorthand", {"-="}, "unknown shorthand flag: '=' in -="},
        ErrorCase{"TripleHyphen", {"---x"}, "bad flag syntax: ---x"},
        ErrorCase{"LongStartsWithEquals", {"--=x"}, "bad flag syntax: --=x"},
        ErrorCase{
            "TextLongLast", {"x", "--pass"}, "flag needs an argument: --pass"},
        ErrorCase{"TextShortLast", {"-P"}, "flag needs an argument: 'P' in -P"},
        ErrorCase{"TextShortLastInGroup",
                  {"-cP"},
                  "flag needs an argument: 'P' in -P"},
        ErrorCase{"InvalidBoolLong",
                  {"--path=yes"},
                  "invalid argument \"yes\" for \"-p, --path\" flag: invalid "
                  "boolean value \"yes\""},
        ErrorCase{"InvalidBoolShort",
                  {"-c=2"},
                  "invalid argument \"2\" for \"-c, --chain\" flag: invalid "
                  "boolean value \"2\""},
        ErrorCase{"InvalidBoolEmpty",
                  {"-H="},
                  "invalid argument \"\" for \"-H, --host\" flag: invalid "
                  "boolean value \"\""},
        ErrorCase{"InvalidBoolQuoted",
                  {"--help=a\"b\n"},
                  "invalid argument \"a\\\"b\\n\" for \"-h, --help\" flag: "
                  "invalid boolean value \"a\\\"b\\n\""},
        ErrorCase{"FirstErrorStops",
                  {"--bogus", "-x", "--pass"},
                  "unknown flag: --bogus"}),
    [](const auto& row) { return row.param.name; });

// ParseBool has three outcomes: true, false and no value for text it does not know.
TEST(CliParseBoolTest, TwelveSpellingsAndNothingElse) {
  for (std::string_view text : {"1", "t", "T", "TRUE", "true", "True"}) {
    EXPECT_EQ(ParseBool(text), true) << text;
  }
  // Comparing the optional itself with false matters here: an empty optional is not equal to
  // false, so a spelling that is refused fails this check instead of passing as false.
  for (std::string_view text : {"0", "f", "F", "FALSE", "false", "False"}) {
    EXPECT_EQ(ParseBool(text), false) << text;
  }
  // Near misses: other mixes of case, surrounding spaces and extra digits are refused, with no
  // trimming or case folding.
  for (std::string_view text :
       {"", "yes", "no", "tRUE", "fALSE", "True ", " 1", "01", "on", "y"}) {
    EXPECT_EQ(ParseBool(text), std::nullopt) << text;
  }
}

// Ties the spellings to the parser, since the test above does not show that Parse accepts the same
// ones.
TEST(CliParseBoolTest, EverySpellingWorksOnTheCommandLine) {
  Command command = CommandWithHelp();
  for (auto [text, value] :
       std::vector<std::pair<std::string, bool>>{{"1", true},
                                                 {"t", true},
                                                 {"T", true},
                                                 {"TRUE", true},
                                                 {"true", true},
                                                 {"True", true},
                                                 {"0", false},
                                                 {"f", false},
                                                 {"F", false},
                                                 {"FALSE", false},
                                                 {"false", false},
                                                 {"False", false}}) {
    // Start from the opposite value so each spelling has to change it.
    std::vector<std::string> args = {value ? "--chain=false" : "--chain",
                                     "-c=" + text};
    // Relies on the later of two values for a flag winning. For "0" the arguments are "--chain"
    // and "-c=0", so chain goes to true and must come back to false; for "t" it starts from
    // "--chain=false" and must end as true.
    Result<CommandLine> line = Parse(command, args);
    ASSERT_TRUE(line.has_value()) << text;
    EXPECT_EQ(line->flags.GetBool("chain"), value) << text;
  }
}

// Asking for a name that the command does not define gives false or an empty string, not a
// failure, so a misspelt name in a caller goes unnoticed. The last check, on path, shows that the
// same flag set does return true for a flag that was given.
TEST(CliFlagSetTest, UnknownNamesAreFalseAndEmpty) {
  Result<CommandLine> line = Parse(CommandWithHelp(), {"-p"});
  ASSERT_TRUE(line.has_value());
  EXPECT_FALSE(line->flags.GetBool("url"));
  EXPECT_EQ(line->flags.GetString("url"), "");
  EXPECT_TRUE(line->flags.GetBool("path"));
}

}  // namespace
}  // namespace varquil::cli
