#include <string>

#include "cli/command.h"
#include "cli/varquil_command.h"
#include "gtest/gtest.h"

namespace varquil::cli {
namespace {

constexpr char kUsageBlock[] =
    "Usage:\n"
    "  varquil --[path or url] [path or url] [flags]\n"
    "\n"
    "Examples:\n"
    "varquil --url https://example.com\n"
    "varquil example.com\n"
    "varquil --host example.com:443\n"
    "varquil --path /path/to/cert.pem\n"
    "cat /path/to/cert.pem | varquil -\n"
    "\n"
    "Flags:\n"
    "  -c, --chain         Print the full chain of trust (if available)\n"
    "  -h, --help          help for varquil\n"
    "  -H, --host          Specify that the argument is a hostname (with "
    "optional port) (default) (default true)\n"
    "  -P, --pass string   Password for decrypting PKCS#12 or encrypted PEM "
    "files\n"
    "  -p, --path          Specify that the argument is a file path\n";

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

TEST(CliHelpTest, ErrorReportReusesUsageBlock) {
  EXPECT_EQ(ErrorReport(CommandWithHelp(), "unknown flag: --url"),
            "Error: unknown flag: --url\n" + std::string(kUsageBlock) + "\n");
}

TEST(CliHelpTest, CommandNameAndHelpFlag) {
  Command command = CommandWithHelp();
  EXPECT_EQ(command.Name(), "varquil");
  const FlagSpec* help = command.FindShorthand("h");
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->long_name, "help");
  EXPECT_EQ(help->usage, "help for varquil");
  AddHelpFlag(command);  // a second call adds nothing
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
