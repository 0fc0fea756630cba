#include "report/print_cert.h"

namespace varquil::report {

Result<void> IsTrusted(const x509::Certificate&, const Environment&) {
  return MakeError("trust check not available yet");
}

Result<void> PrintCert(const x509::Certificate&, ReportTree&, bool, bool,
                       const Environment&) {
  return {};
}

}  // namespace varquil::report
