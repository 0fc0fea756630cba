/*
 * Pins the help and error texts character by character, spacing and final line breaks included.
 * The varquil texts are compared with the handwritten kUsageBlock, which HelpText and ErrorReport
 * both have to reproduce. Small commands built in place then cover layouts that varquil does not
 * have, such as a flag without shorthand or no flags at all.
 */
#include <string>

#include "cli/command.h"
#include "cli/expected_help.h"
#include "cli/varquil_command.h"
#include "gtest/gtest.h"

namespace varquil::cli {
namespace {

using expected::kUsageBlock;

Command CommandWithHelp() {
  Command command = VarquilCommand();
  AddHelpFlag(command);
  return command;
}

TEST(CliHelpTest, VarquilHelpText) {
  EXPECT_EQ(HelpText(CommandWithHelp()),
            "Get information about a certificate from an URL, file path or "
            "stdin\n\n" +
                std::string(kUsageBlock));
}

// The report is the message after "Error: ", then the usage block, then one more line break that
// leaves a blank line at the end.
TEST(CliHelpTest, ErrorReportReusesUsageBlock) {
  EXPECT_EQ(ErrorReport(CommandWithHelp(), "unknown flag: --url"),
            "Error: unknown flag: --url\n" + std::string(kUsageBlock) + "\n");
}

TEST(CliHelpTest, CommandNameAndHelpFlag) {
  Command command = CommandWithHelp();
  EXPECT_EQ(command.Name(), "varquil");
  const FlagSpec* help = command.FindShorthand("h");
  // An assertion that stops the test, since the next checks dereference the pointer.
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->long_name, "help");
  EXPECT_EQ(help->usage, "help for varquil");
  AddHelpFlag(command);  // a second call adds nothing
  // The five are chain, help, host, pass and path; a repeated help flag would make six.
  EXPECT_EQ(command.flags.size(), 5u);
}

TEST(CliHelpTest, LayoutFollowsTheFlags) {
  // No examples, a use text that already names [flags], a flag without
  // shorthand, and a text flag with a default.
  Command command{.use = "tool [flags] FILE",
                  .short_description = "Does things",
                  .example = "",
                  .flags = {{.long_name = "zone",
                             .shorthand = 'z',
                             .type = FlagType::kText,
                             .default_value = "a \"b\"",
                             .usage = "Zone"},
                            {.long_name = "all",
                             .type = FlagType::kBool,
                             .default_value = "false",
                             .usage = "All"}}};
  // Flags come out sorted by long name, so "all" precedes "zone" although it is declared second.
  // The missing shorthand is filled with spaces to keep the long names aligned, and the usage
  // column starts three spaces after the widest entry, "--zone string". A false boolean default is
  // not shown, while a text default is quoted with its inner quotes escaped.
  EXPECT_EQ(HelpText(command),
            "Does things\n"
            "\n"
            "Usage:\n"
            "  tool [flags] FILE\n"
            "\n"
            "Flags:\n"
            "      --all           All\n"
            "  -z, --zone string   Zone (default \"a \\\"b\\\"\")\n");
}

TEST(CliHelpTest, NoFlagsNoFlagsSection) {
  Command command{
      .use = "tool", .short_description = "Short", .example = "", .flags = {}};
  EXPECT_EQ(HelpText(command), "Short\n\nUsage:\n  tool\n");
}

}  // namespace
}  // namespace varquil::cli
