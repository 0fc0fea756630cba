#ifndef VARQUIL_DRIVER_RUN_H_
#define VARQUIL_DRIVER_RUN_H_

#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "base/error.h"
#include "cli/flags.h"
#include "report/report_tree.h"
#include "report/run_context.h"
#include "x509/certificate.h"

namespace varquil::driver {

// The first log line of every item, and the tree item after each
// certificate's report.
inline constexpr std::string_view kSeparator =
    "-------------------------------------------------";

// The fatal message when standard output's reader has gone away (EPIPE).
// That is how a pipeline such as `varquil certs.pem | head -1` ends, not a
// fault of the run: the caller ends quietly instead of writing it.
inline constexpr std::string_view kStdoutClosed =
    "Error writing to stdout: Broken pipe";

// Writes `text` to `fd`, the run's standard output. The error is fatal:
// "Error writing to stdout: " and the system's text, or kStdoutClosed.
[[nodiscard]] Result<void> WriteToStdout(int fd, std::string_view text);

// Whether `error` ends the run because standard output's reader went away.
bool IsStdoutClosed(const Error& error);

// What Run reaches beyond itself. Errors returned by the three operations
// are fatal and passed up unchanged.
struct Services {
  // Takes the bytes over, so that it can let them go while it still works.
  std::function<Result<x509::CertificateList>(Bytes data,
                                              std::string_view password)>
      parse_file;
  std::function<Result<std::optional<x509::Certificate>>(std::string_view host,
                                                         std::string_view port)>
      read_host;
  std::function<Result<void>(const x509::Certificate& cert,
                             report::ReportTree& tree, bool full_chain,
                             bool top_level)>
      print_cert;
  int stdin_fd = STDIN_FILENO;
  int stdout_fd = STDOUT_FILENO;
  // Only the stdin prompt goes here; log lines go through Log.
  int stderr_fd = STDERR_FILENO;

  // ParseFile, ReadHost, PrintCert reporting through `context` with a
  // chain walk of its own for every certificate, and the standard streams.
  // `context` must outlive the services.
  static Services System(const report::RunContext& context);
};

// The run's context with the real clock, environment, trust check and
// decoder.
report::RunContext SystemRunContext();

// Handles the items in order ("-" alone when there are none): reads
// standard input, a file, or a TLS server, and writes each item's rendered
// report to standard output. One run context serves every item. An error
// is fatal: the caller writes its message as the fatal log line and exits
// with status 1, unless IsStdoutClosed says the reader has gone away.
[[nodiscard]] Result<void> Run(const cli::FlagSet& flags,
                               const std::vector<std::string>& items);

[[nodiscard]] Result<void> Run(const cli::FlagSet& flags,
                               const std::vector<std::string>& items,
                               const Services& services);

}  // namespace varquil::driver

#endif  // VARQUIL_DRIVER_RUN_H_
