#ifndef VARQUIL_TESTS_CLI_EXPECTED_HELP_H_
#define VARQUIL_TESTS_CLI_EXPECTED_HELP_H_

// The usage block as the user must see it, written out by hand so that the
// tests do not derive it from the code that prints it.

namespace varquil::cli::expected {

inline constexpr char kUsageBlock[] =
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

}  // namespace varquil::cli::expected

#endif  // VARQUIL_TESTS_CLI_EXPECTED_HELP_H_
