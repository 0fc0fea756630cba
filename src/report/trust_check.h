#ifndef VARQUIL_REPORT_TRUST_CHECK_H_
#define VARQUIL_REPORT_TRUST_CHECK_H_

#include <functional>
#include <memory>

#include "base/environment.h"
#include "base/error.h"
#include "report/report_tree.h"
#include "verify/trust_store_loader.h"
#include "x509/certificate.h"

// The trust check of one certificate against the system's roots, and the
// two report lines that show its result.

namespace varquil::report {

// Checks the certificate against the system trust store held by `roots`
// (loaded by the first check and kept, loaded again after a failure) at
// env.now(). Success means trusted; the error's message says why not.
// Appends nothing and logs nothing.
[[nodiscard]] Result<void> IsTrusted(const x509::Certificate& cert,
                                     verify::SystemTrustStore& roots,
                                     const Environment& env);

// A trust check with IsTrusted's contract.
using TrustCheck =
    std::function<Result<void>(const x509::Certificate&, const Environment&)>;

// IsTrusted over `roots`; every copy of the check shares that holder, so a
// run context made once per run loads the store once per run.
TrustCheck SystemTrustCheck(std::shared_ptr<verify::SystemTrustStore> roots =
                                std::make_shared<verify::SystemTrustStore>());

// Appends the trust line of a check's result: "Trusted by system root CAs"
// in green, or "Not trusted by system root CAs: " and the reason on red.
void AppendTrustLine(ReportTree& tree, const Result<void>& trusted);

// Appends the verdict that closes the report of a self-issued certificate:
// "Trusted Root CA" in green when its trust check passed, else
// "Self-signed certificate" on red.
void AppendRootVerdict(ReportTree& tree, const Result<void>& trusted);

}  // namespace varquil::report

#endif  // VARQUIL_REPORT_TRUST_CHECK_H_
