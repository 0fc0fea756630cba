/*
 * Runs one HTTP exchange as a loop of hops. Each turn starts a transfer for the current request
 * and waits for its head, then either wraps that live transfer in the returned response or builds
 * the next request from the redirect. The hops share one deadline taken on entry, and the host of
 * the first URL is kept for filtering headers on later hops.
 */
#include "plov/client.h"

#include <algorithm>
#include <utility>

#include "base/ascii.h"
#include "base/quote.h"
#include "fmt/format.h"
#include "plov/redirect.h"
#include "plov/target.h"
#include "plov/transfer.h"
#include "url/reference.h"

namespace varquil::plov {
namespace {

using Clock = std::chrono::steady_clock;

// Counts requests, the first included: nine redirects can be followed, and one that answers the
// tenth request ends the exchange with an error.
constexpr int kMaxRequests = 10;

// "GET" -> "Get".
std::string MethodTitle(std::string_view method) {
  std::string title = ToLowerAscii(method);
  if (!title.empty()) title[0] = ToUpperAscii(title[0]);
  return title;
}

// Send passes the method of the caller's request, even after a redirect has changed it, but the
// URL of the hop that failed.
std::unexpected<Error> ExchangeError(std::string_view method,
                                     const url::Url& url,
                                     std::string_view cause) {
  return MakeError(fmt::format(
      "{} {}: {}", MethodTitle(method),
      QuoteText(RedactPassword(url::Recompose(url.written))), cause));
}

// What remains of the exchange's bound, at least 1 ms: a request that
// starts once it has passed gets libcurl's timeout, and its words, at once.
std::chrono::milliseconds TimeLeft(Clock::time_point deadline) {
  // Rounds up, so 0.4 ms left becomes 1 ms. A passed deadline gives zero or less, which the max
  // lifts to 1, since libcurl takes a timeout of 0 as no limit.
  auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return std::max(left, std::chrono::milliseconds(1));
}

// The request that follows `from` after a redirect with `status` to `next`.
OutgoingRequest Redirected(OutgoingRequest from, int status, url::Url next,
                           const Target& next_target,
                           std::string_view initial_host) {
  std::string method = MethodAfterRedirect(status, from.method);
  // Compares with the old method, so it must run before the assignment below. A redirect that
  // keeps the method sends the body again.
  if (method != from.method) from.body.reset();
  from.method = std::move(method);
  // Needs the URL just answered, so `from.url` is replaced only afterwards.
  from.headers = HeadersAfterRedirect(std::move(from.headers), initial_host,
                                      url::Recompose(from.url.written),
                                      next_target.host, !next_target.https);
  from.url = std::move(next);
  return from;
}

}  // namespace

HttpClient::HttpClient(ClientOptions options) : options_(std::move(options)) {}

Result<std::shared_ptr<HttpResponse>> HttpClient::Send(
    const OutgoingRequest& request) const {
  const Clock::time_point deadline = Clock::now() + options_.exchange_timeout;
  OutgoingRequest hop = request;
  Result<Target> target = TargetOf(hop.url);
  if (!target) {
    return ExchangeError(request.method, hop.url, target.error().message);
  }
  // A copy, because `target` is overwritten at each redirect.
  const std::string initial_host = target->host;
  for (int requests = 1;; ++requests) {
    auto transfer = Transfer::Start(hop, *target, options_, TimeLeft(deadline));
    if (!transfer) {
      return ExchangeError(request.method, hop.url, transfer.error().message);
    }
    if (auto head = (*transfer)->AwaitHead(); !head) {
      return ExchangeError(request.method, hop.url, head.error().message);
    }
    const ResponseHead& head = (*transfer)->head();
    std::optional<std::string> location =
        RedirectLocation(head.status, head.headers);
    if (!location) {
      if (auto prepared = (*transfer)->PrepareBody(); !prepared) {
        return ExchangeError(request.method, hop.url, prepared.error().message);
      }
      return std::make_shared<HttpResponse>(std::move(*transfer));
    }

    Result<url::Url> next = NextUrl(hop.url, *location);
    if (!next) {
      return ExchangeError(request.method, hop.url, next.error().message);
    }
    // A Location with a scheme that is not fetched fails as a request URL
    // with that scheme does.
    Result<Target> next_target = TargetOf(*next);
    if (!next_target) {
      return ExchangeError(request.method, *next, next_target.error().message);
    }
    if (requests == kMaxRequests) {
      return ExchangeError(request.method, *next, "stopped after 10 redirects");
    }
    // Copied because `head` is reached through the transfer, which is destroyed before the status
    // is used.
    const int status = head.status;
    (*transfer)->Drain();
    transfer->reset();
    hop = Redirected(std::move(hop), status, std::move(*next), *next_target,
                     initial_host);
    target = std::move(next_target);
  }
}

std::shared_ptr<HttpClient> DefaultClient() {
  static const std::shared_ptr<HttpClient> client =
      std::make_shared<HttpClient>();
  return client;
}

}  // namespace varquil::plov
