#include "cli/varquil_command.h"

namespace varquil::cli {

Command VarquilCommand() {
  Command command;
  command.use = "varquil --[path or url] [path or url]";
  command.short_description =
      "Get information about a certificate from an URL, file path or stdin";
  command.example =
      "varquil --url https://example.com\n"
      "varquil example.com\n"
      "varquil --host example.com:443\n"
      "varquil --path /path/to/cert.pem\n"
      "cat /path/to/cert.pem | varquil -";
  // `host` is accepted for symmetry with `path` but nothing reads it: an
  // item is treated as a host whenever it is not read as a file.
  command.flags = {
      {.long_name = "host",
       .shorthand = 'H',
       .type = FlagType::kBool,
       .default_value = "true",
       .usage = "Specify that the argument is a hostname (with optional "
                "port) (default)"},
      {.long_name = "path",
       .shorthand = 'p',
       .type = FlagType::kBool,
       .default_value = "false",
       .usage = "Specify that the argument is a file path"},
      {.long_name = "chain",
       .shorthand = 'c',
       .type = FlagType::kBool,
       .default_value = "false",
       .usage = "Print the full chain of trust (if available)"},
      {.long_name = "pass",
       .shorthand = 'P',
       .type = FlagType::kText,
       .default_value = "",
       .usage = "Password for decrypting PKCS#12 or encrypted PEM files"},
  };
  return command;
}

}  // namespace varquil::cli
