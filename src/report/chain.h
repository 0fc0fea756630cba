#ifndef VARQUIL_REPORT_CHAIN_H_
#define VARQUIL_REPORT_CHAIN_H_

#include <string_view>

#include "base/error.h"
#include "report/chain_walk.h"
#include "report/report_tree.h"
#include "report/run_context.h"

namespace varquil::report {

// Downloads the issuer certificate that `url` (a CA-issuers URL) names and
// appends its report at the tree's current level, then goes on upward:
// with `full_chain` through PrintCert, else as a summary. Returns with the
// level where it found it. An empty URL, or a context without a fetcher,
// appends and logs nothing. Download and decoding problems are logged and
// end the walk without an item, and so does `walk` reaching one of its
// bounds (ChainWalk::NextIssuer). The only error returned is a fatal
// condition, whose message the driver writes as the fatal line; the tree
// is then incomplete.
[[nodiscard]] Result<void> PrintNextIssuer(std::string_view url,
                                           ReportTree& tree, bool full_chain,
                                           const RunContext& context,
                                           ChainWalk& walk);

}  // namespace varquil::report

#endif  // VARQUIL_REPORT_CHAIN_H_
