/*
 * Works out the next step of a redirect chain with functions that keep no state between calls. A
 * status and its headers first yield a Location or end the chain; the Location is then resolved
 * into a URL, and method and headers are adapted to it. The header rewrite combines the credential
 * and Referer rules, and Referer building and password masking share one search for user
 * information.
 */
#include "plov/redirect.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/ascii.h"
#include "base/quote.h"
#include "url/reference.h"

namespace varquil::plov {
namespace {

// Offsets of the user information with its "@" in an absolute URL.
std::optional<std::pair<size_t, size_t>> UserinfoSpan(std::string_view url) {
  size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0 ||
      !std::ranges::all_of(url.substr(0, scheme_end), url::IsSchemeChar)) {
    return std::nullopt;
  }
  size_t begin = scheme_end + 3;
  size_t end = url.find_first_of("/?#", begin);
  if (end == std::string_view::npos) end = url.size();
  size_t at = url.substr(begin, end - begin).rfind('@');
  if (at == std::string_view::npos) return std::nullopt;
  return std::pair(begin, begin + at + 1);
}

}  // namespace

bool IsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 ||
         status == 308;
}

std::optional<std::string> RedirectLocation(int status,
                                            const HeaderMap& headers) {
  if (!IsRedirect(status)) return std::nullopt;
  auto location = headers.find("Location");
  if (location == headers.end() || location->second.front().empty()) {
    return std::nullopt;
  }
  return location->second.front();
}

Result<url::Url> NextUrl(const url::Url& from, std::string_view location) {
  Result<url::Url> next = url::Parse(location);
  if (next) {
    // The Location is parsed alone first, then resolved and parsed again in request form. Failure
    // at either stage ends in the same error below, which quotes the Location as received.
    next =
        url::Parse(url::RequestForm(url::Resolve(from.written, next->written)));
  }
  if (!next) {
    return MakeError("failed to follow the Location header " +
                     QuoteText(location));
  }
  return next;
}

std::string MethodAfterRedirect(int status, std::string_view method) {
  if (status == 307 || status == 308 || method == "GET" || method == "HEAD") {
    return std::string(method);
  }
  return "GET";
}

bool KeepsCredentials(std::string_view initial_host,
                      std::string_view next_host) {
  std::string initial = ToLowerAscii(initial_host);
  std::string next = ToLowerAscii(next_host);
  // The character before the matching tail must be a dot: for "example.com", "api.example.com" has
  // one at 15 - 11 - 1 = 3 and passes, while "badexample.com" has "d" at 2 and fails.
  return next == initial ||
         (next.size() > initial.size() && next.ends_with(initial) &&
          next[next.size() - initial.size() - 1] == '.');
}

bool IsCredentialHeader(std::string_view name) {
  for (std::string_view sensitive :
       {"Authorization", "Www-Authenticate", "Cookie", "Cookie2"}) {
    if (EqualsIgnoringAsciiCase(name, sensitive)) return true;
  }
  return false;
}

std::optional<std::string> RefererFor(std::string_view from_url,
                                      bool next_is_http) {
  if (from_url.starts_with("https:") && next_is_http) return std::nullopt;
  std::string referer(from_url.substr(0, from_url.find('#')));
  if (auto span = UserinfoSpan(referer)) {
    referer.erase(span->first, span->second - span->first);
  }
  return referer;
}

HeaderList HeadersAfterRedirect(HeaderList headers,
                                std::string_view initial_host,
                                std::string_view from_url,
                                std::string_view next_host, bool next_is_http) {
  const bool keep_credentials = KeepsCredentials(initial_host, next_host);
  // The old Referer goes in every case, so when RefererFor returns none, the next request carries
  // none.
  std::erase_if(headers, [keep_credentials](const auto& header) {
    return EqualsIgnoringAsciiCase(header.first, "Referer") ||
           (!keep_credentials && IsCredentialHeader(header.first));
  });
  if (auto referer = RefererFor(from_url, next_is_http)) {
    headers.emplace_back("Referer", std::move(*referer));
  }
  return headers;
}

std::string RedactPassword(std::string_view url) {
  auto span = UserinfoSpan(url);
  if (!span) return std::string(url);
  std::string_view userinfo =
      url.substr(span->first, span->second - 1 - span->first);
  size_t colon = userinfo.find(':');
  if (colon == std::string_view::npos) return std::string(url);
  return fmt::format("{}***{}", url.substr(0, span->first + colon + 1),
                     url.substr(span->second - 1));
}

}  // namespace varquil::plov
