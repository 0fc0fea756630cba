#include "report/chain.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/duration_text.h"
#include "log/log.h"
#include "report/name_text.h"
#include "report/value_texts.h"

namespace varquil::report {
namespace {

// The URL and the error texts come from a certificate or from the network:
// like the report's lines, a log line must not carry their control
// characters to the terminal.
void LogLine(std::string_view message) { Log(DisplayText(message)); }

// What is left of the walk's time; zero or less once it is up.
std::chrono::milliseconds TimeLeft(const RunContext& context) {
  const auto spent = context.steady_now() - *context.walk.started;
  return context.walk_time_limit -
         std::chrono::ceil<std::chrono::milliseconds>(spent);
}

void LogStop(std::string_view url, std::string_view reason) {
  LogLine(fmt::format("Stopping the issuer chain walk at {}: {}", url, reason));
}

std::string TimeLimitReached(const RunContext& context) {
  return DurationText(context.walk_time_limit) + " time limit reached";
}

// Why the walk must stop before fetching `url`, or nothing when it may go
// on. The walk is a single path, and every download on it either appended
// one issuer or ended it, so the URLs fetched so far count the issuers
// above the top-level certificate.
std::optional<std::string> StopReason(std::string_view url,
                                      const RunContext& context) {
  const std::vector<std::string>& fetched = context.walk.fetched_urls;
  if (std::ranges::find(fetched, url) != fetched.end()) {
    return "this URL was already fetched for this certificate";
  }
  if (std::ssize(fetched) >= context.max_issuer_levels) {
    return fmt::format("{} issuer levels reached", context.max_issuer_levels);
  }
  if (TimeLeft(context).count() <= 0) return TimeLimitReached(context);
  return std::nullopt;
}

// The issuer certificate that `url` serves: the first of the body's
// certificates. Nothing after a failure that was logged; an error only for
// the fatal one of the decoder, unchanged.
Result<std::optional<x509::Certificate>> DownloadIssuer(std::string_view url,
                                                        RunContext& context) {
  context.walk.fetched_urls.emplace_back(url);
  // A failure that came with the end of the walk's time, most likely as the
  // download's own time limit, says so after its own line.
  auto failed = [&](const std::string& message)
      -> Result<std::optional<x509::Certificate>> {
    LogLine(message);
    if (TimeLeft(context).count() <= 0) {
      LogStop(url, TimeLimitReached(context));
    }
    return std::nullopt;
  };
  Result<IssuerResponse> response =
      context.fetch_issuer(url, TimeLeft(context));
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
  Result<IssuerCertificates> certs = context.parse_file(*body, "");
  if (!certs) return std::unexpected(std::move(certs.error()));
  if (!certs->first) {
    LogLine(fmt::format("Failed to parse issuer certificate from {}", url));
    return std::nullopt;
  }
  if (certs->count > 1) {
    LogLine(fmt::format(
        "Warning: Multiple certificates found at {}, using the first one",
        url));
  }
  return std::move(certs->first);
}

}  // namespace

Result<void> PrintNextIssuer(std::string_view url, ReportTree& tree,
                             bool full_chain, RunContext& context) {
  if (url.empty() || !context.fetch_issuer) return {};
  if (!context.walk.started) context.walk.started = context.steady_now();
  if (std::optional<std::string> reason = StopReason(url, context)) {
    LogStop(url, *reason);
    return {};
  }
  Result<std::optional<x509::Certificate>> downloaded =
      DownloadIssuer(url, context);
  if (!downloaded) return std::unexpected(std::move(downloaded.error()));
  if (!*downloaded) return {};
  const x509::Certificate& issuer = **downloaded;

  tree.Append("Issuer Certificate");
  tree.Indent();
  if (full_chain) {
    Result<void> printed = PrintCert(issuer, tree, /*full_chain=*/true,
                                     /*top_level=*/false, context);
    tree.Outdent();
    return printed;
  }

  const Result<void> trusted = context.is_trusted(issuer, context.env);
  if (trusted) {
    tree.Append(Colourise("Trusted by system root CAs", kGreen));
  } else {
    tree.Append(Colourise(DisplayText("Not trusted by system root CAs: " +
                                      trusted.error().message),
                          kRedBackground));
  }
  tree.Append(DisplayText("Subject: " + NameText(issuer.subject)));
  Result<void> walk;
  if (IsSelfIssued(issuer)) {
    tree.Append(trusted ? Colourise("Trusted Root CA", kGreen)
                        : Colourise("Self-signed certificate", kRedBackground));
  } else if (!issuer.issuing_certificate_urls.empty()) {
    // Only the first CA-issuers URL is followed.
    walk = PrintNextIssuer(issuer.issuing_certificate_urls.front(), tree,
                           /*full_chain=*/false, context);
  }
  tree.Outdent();
  return walk;
}

}  // namespace varquil::report
