#ifndef VARQUIL_REPORT_CHAIN_H_
#define VARQUIL_REPORT_CHAIN_H_

#include <string_view>

#include "base/error.h"
#include "report/print_cert.h"
#include "report/report_tree.h"

namespace varquil::report {

// Downloads the issuer certificate that `url` (a CA-issuers URL) names and
// appends its report at the tree's current level, then goes on upward:
// with `full_chain` through PrintCert, else as a summary. Returns with the
// level where it found it. An empty URL, or a context without a fetcher,
// appends and logs nothing. Download and decoding problems are logged and
// end the walk without an item. The walk of one top-level certificate
// (`context.walk`) also ends, with a log line, before it would fetch a URL
// a second time, go past `context.max_issuer_levels` issuers or run past
// `context.walk_time_limit`, which also bounds each download. The only
// error returned is a fatal condition, whose message the driver writes as
// the fatal line; the tree is then incomplete.
[[nodiscard]] Result<void> PrintNextIssuer(std::string_view url,
                                           ReportTree& tree, bool full_chain,
                                           RunContext& context);

}  // namespace varquil::report

#endif  // VARQUIL_REPORT_CHAIN_H_
