#ifndef VARQUIL_REPORT_CHAIN_WALK_H_
#define VARQUIL_REPORT_CHAIN_WALK_H_

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "report/run_context.h"
#include "x509/certificate.h"

namespace varquil::report {

// The clock the walk's time limit is measured with.
using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

// The walk up the issuer chain above one certificate that the user named:
// its bounds and clock, the issuer URLs fetched so far (so that a walk in a
// circle ends) and the time it has left. The driver makes one for each such
// certificate; the summary and the full-chain reports above it share it.
class ChainWalk {
 public:
  // The walk stops after this many issuers above the certificate that the
  // user named.
  static constexpr int kMaxIssuerLevels = 32;
  // The walk stops once it has run this long, counted from its first
  // download; a download also ends when the walk's time is up.
  static constexpr std::chrono::milliseconds kTimeLimit =
      std::chrono::seconds(300);

  explicit ChainWalk(SteadyClock clock = std::chrono::steady_clock::now)
      : clock_(std::move(clock)) {}

  // The issuer certificate that `url` serves, downloaded with `context`'s
  // fetcher and decoded with its decoder: the first certificate of the
  // body. The walk's time starts with its first call. Nothing, after a log
  // line, when the walk must stop before fetching `url` (fetched before on
  // this walk, the issuer levels used up, the time up) or when the download
  // or decoding fails; each download is bounded by the time left. An error
  // only for the decoder's fatal one, unchanged.
  [[nodiscard]] Result<std::optional<x509::Certificate>> NextIssuer(
      std::string_view url, const RunContext& context);

 private:
  std::optional<std::string> StopReason(std::string_view url) const;
  std::chrono::milliseconds TimeLeft() const;
  std::string TimeLimitReached() const;
  Result<std::optional<x509::Certificate>> Download(std::string_view url,
                                                    const RunContext& context);

  SteadyClock clock_;
  std::vector<std::string> fetched_urls_;
  std::optional<std::chrono::steady_clock::time_point> started_;
};

}  // namespace varquil::report

#endif  // VARQUIL_REPORT_CHAIN_WALK_H_
