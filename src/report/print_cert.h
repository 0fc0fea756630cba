#ifndef VARQUIL_REPORT_PRINT_CERT_H_
#define VARQUIL_REPORT_PRINT_CERT_H_

#include <functional>

#include "base/environment.h"
#include "base/error.h"
#include "report/report_tree.h"
#include "x509/certificate.h"

namespace varquil::report {

// Checks the certificate against the system trust store. Success means
// trusted; the error's message says why not. Appends nothing and logs
// nothing.
[[nodiscard]] Result<void> IsTrusted(
    const x509::Certificate& cert,
    const Environment& env = Environment::System());

// A trust check with IsTrusted's contract.
using TrustCheck =
    std::function<Result<void>(const x509::Certificate&, const Environment&)>;

// What the report of a certificate reads besides the certificate: the clock
// and the process environment, and the trust check. The defaults are the
// real ones; tests pin the clock and put a fixed verdict in `is_trusted`.
struct ReportContext {
  Environment env = Environment::System();
  TrustCheck is_trusted = IsTrusted;
};

// Appends the report of one certificate at the tree's current level and
// leaves the level where it found it. `top_level` is true for a certificate
// the user named (a failed trust check then shows no line) and false for an
// issuer shown by the chain walk; `full_chain` is handed on to the walk.
// A problem of the certificate becomes a report line; the only error
// returned is a fatal condition raised by the issuer chain walk, whose
// message the driver writes as the fatal line.
[[nodiscard]] Result<void> PrintCert(const x509::Certificate& cert,
                                     ReportTree& tree, bool full_chain,
                                     bool top_level,
                                     const ReportContext& context = {});

}  // namespace varquil::report

#endif  // VARQUIL_REPORT_PRINT_CERT_H_
