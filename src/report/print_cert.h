#ifndef VARQUIL_REPORT_PRINT_CERT_H_
#define VARQUIL_REPORT_PRINT_CERT_H_

#include "base/error.h"
#include "report/chain_walk.h"
#include "report/report_tree.h"
#include "report/run_context.h"
#include "x509/certificate.h"

namespace varquil::report {

// Appends the report of one certificate at the tree's current level and
// leaves the level where it found it. `top_level` is true for a certificate
// the user named (a failed trust check then shows no line) and false for an
// issuer shown by the chain walk; `full_chain` and `walk`, the walk above
// the certificate the user named, are handed on to the walk.
// A problem of the certificate becomes a report line; the only error
// returned is a fatal condition raised by the issuer chain walk, whose
// message the driver writes as the fatal line.
[[nodiscard]] Result<void> PrintCert(const x509::Certificate& cert,
                                     ReportTree& tree, bool full_chain,
                                     bool top_level, const RunContext& context,
                                     ChainWalk& walk);

}  // namespace varquil::report

#endif  // VARQUIL_REPORT_PRINT_CERT_H_
