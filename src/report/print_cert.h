#ifndef VARQUIL_REPORT_PRINT_CERT_H_
#define VARQUIL_REPORT_PRINT_CERT_H_

#include "base/environment.h"
#include "base/error.h"
#include "report/report_tree.h"
#include "x509/certificate.h"

namespace varquil::report {

// Appends the report of one certificate at the tree's current level and
// leaves the level where it found it. A problem of the certificate becomes
// a report line; the only error returned is a fatal condition raised by the
// issuer chain walk, whose message the driver writes as the fatal line.
[[nodiscard]] Result<void> PrintCert(
    const x509::Certificate& cert, ReportTree& tree, bool full_chain,
    bool top_level, const Environment& env = Environment::System());

// Checks the certificate against the system trust store. Success means
// trusted; the error's message says why not.
[[nodiscard]] Result<void> IsTrusted(
    const x509::Certificate& cert,
    const Environment& env = Environment::System());

}  // namespace varquil::report

#endif  // VARQUIL_REPORT_PRINT_CERT_H_
