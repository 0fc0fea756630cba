/*
 * Runs one certificate through verification against the system roots and turns the outcome into
 * coloured report lines; PrintCert checks once and hands the same result to both line writers, so
 * the trust line and the closing verdict cannot disagree.
 */
#include "report/trust_check.h"

#include <utility>

#include "report/value_texts.h"
#include "verify/verify.h"

namespace varquil::report {

Result<void> IsTrusted(const x509::Certificate& cert,
                       verify::SystemTrustStore& roots,
                       const Environment& env) {
  return verify::VerifyAgainstSystemRoots(cert, roots, env);
}

TrustCheck SystemTrustCheck(std::shared_ptr<verify::SystemTrustStore> roots) {
  // The closure owns a share of the holder, which therefore lives as long as any copy of the
  // check. It must not be null, since each check dereferences it.
  return [roots = std::move(roots)](const x509::Certificate& cert,
                                    const Environment& env) {
    return IsTrusted(cert, *roots, env);
  };
}

void AppendTrustLine(ReportTree& tree, const Result<void>& trusted) {
  if (trusted) {
    tree.Append(Colourise("Trusted by system root CAs", kGreen));
    return;
  }
  // The reason may quote the certificate.
  tree.Append(Colourise(
      DisplayText("Not trusted by system root CAs: " + trusted.error().message),
      kRedBackground));
}

void AppendRootVerdict(ReportTree& tree, const Result<void>& trusted) {
  tree.Append(trusted ? Colourise("Trusted Root CA", kGreen)
                      : Colourise("Self-signed certificate", kRedBackground));
}

}  // namespace varquil::report
