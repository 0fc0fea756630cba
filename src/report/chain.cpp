#include "report/chain.h"

namespace varquil::report {

// Provisional: the issuer download is not in place, so the walk appends
// nothing and logs nothing.
Result<void> PrintNextIssuer(std::string_view, ReportTree&, bool, RunContext&) {
  return {};
}

}  // namespace varquil::report
