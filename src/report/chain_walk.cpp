#include "report/chain_walk.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "base/duration_text.h"
#include "log/log.h"
#include "report/value_texts.h"

namespace varquil::report {
namespace {

// The URL and the error texts come from a certificate or from the network:
// like the report's lines, a log line must not carry their control
// characters to the terminal.
void LogLine(std::string_view message) { Log(DisplayText(message)); }

void LogStop(std::string_view url, std::string_view reason) {
  LogLine(fmt::format("Stopping the issuer chain walk at {}: {}", url, reason));
}

}  // namespace

Result<std::optional<x509::Certificate>> ChainWalk::NextIssuer(
    std::string_view url, const RunContext& context) {
  if (!started_) started_ = clock_();
  if (std::optional<std::string> reason = StopReason(url)) {
    LogStop(url, *reason);
    return std::nullopt;
  }
  return Download(url, context);
}

// What is left of the walk's time; zero or less once it is up.
std::chrono::milliseconds ChainWalk::TimeLeft() const {
  const auto spent = clock_() - *started_;
  return kTimeLimit - std::chrono::ceil<std::chrono::milliseconds>(spent);
}

std::string ChainWalk::TimeLimitReached() const {
  return DurationText(kTimeLimit) + " time limit reached";
}

// Why the walk must stop before fetching `url`, or nothing when it may go
// on. The walk is a single path, and every download on it either appended
// one issuer or ended it, so the URLs fetched so far count the issuers
// above the top-level certificate.
std::optional<std::string> ChainWalk::StopReason(std::string_view url) const {
  if (std::ranges::find(fetched_urls_, url) != fetched_urls_.end()) {
    return "this URL was already fetched for this certificate";
  }
  if (std::ssize(fetched_urls_) >= kMaxIssuerLevels) {
    return fmt::format("{} issuer levels reached", kMaxIssuerLevels);
  }
  if (TimeLeft().count() <= 0) return TimeLimitReached();
  return std::nullopt;
}

Result<std::optional<x509::Certificate>> ChainWalk::Download(
    std::string_view url, const RunContext& context) {
  fetched_urls_.emplace_back(url);
  // A failure that came with the end of the walk's time, most likely as the
  // download's own time limit, says so after its own line.
  auto failed = [&](const std::string& message)
      -> Result<std::optional<x509::Certificate>> {
    LogLine(message);
    if (TimeLeft().count() <= 0) LogStop(url, TimeLimitReached());
    return std::nullopt;
  };
  Result<IssuerResponse> response = context.fetch_issuer(url, TimeLeft());
  if (!response) {
    return failed(fmt::format("Failed to fetch issuer certificate from {}: {}",
                              url, response.error().message));
  }
  if (response->status_code >= 300) {
    return failed(
        fmt::format("Failed to fetch issuer certificate from {}: HTTP {}", url,
                    response->status_code));
  }
  Result<Bytes> body = response->read_body();
  if (!body) {
    return failed(fmt::format("Failed to read body from {}: {}", url,
                              body.error().message));
  }
  Result<sources::FirstCertificate> certs = context.parse_file(*body, "");
  if (!certs) return std::unexpected(std::move(certs.error()));
  if (!certs->certificate) {
    LogLine(fmt::format("Failed to parse issuer certificate from {}", url));
    return std::nullopt;
  }
  if (certs->count > 1) {
    LogLine(fmt::format(
        "Warning: Multiple certificates found at {}, using the first one",
        url));
  }
  return std::move(certs->certificate);
}

}  // namespace varquil::report
