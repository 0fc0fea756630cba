/*
 * Builds a request record, checks it and sends it through its client. Execute validates before it
 * touches the record, then completes the URL and headers in place, and only then parses the URL. A
 * parse failure therefore leaves the query and User-Agent already added, but the client not yet
 * filled in.
 */
#include "plov/request.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/quote.h"
#include "fmt/format.h"
#include "plov/errors.h"
#include "plov/headers.h"
#include "url/reference.h"
#include "url/url.h"

namespace varquil::plov {
namespace {

void AppendEscaped(std::string& out, std::string_view text) {
  url::AppendPercentEncoded(
      out, text, {.allowed = url::IsUnreserved, .blank_as_plus = true});
}

}  // namespace

PRequest NewRequest(std::string method, std::string url) {
  PRequest request;
  request.Method = std::move(method);
  request.URL = std::move(url);
  return request;
}

PRequest GetRequest(std::string url) {
  return NewRequest("GET", std::move(url));
}

std::string EncodeQuery(const QueryMap& query) {
  std::string out;
  for (const auto& [name, values] : query) {
    for (const std::string& value : values) {
      // Testing the output rather than an index keeps separators right when a name has no values
      // and so adds nothing.
      if (!out.empty()) out += '&';
      AppendEscaped(out, name);
      out += '=';
      AppendEscaped(out, value);
    }
  }
  return out;
}

Result<void> PRequest::Validate() const {
  if (!Errors.empty()) return std::unexpected(MultipleErrors{Errors}.ToError());
  if (URL.empty() || URL.starts_with('?')) {
    return std::unexpected(InvalidFieldError{"url cannot be empty"}.ToError());
  }
  static constexpr std::string_view kMethods[] = {"GET", "POST", "PUT",
                                                  "DELETE", "PATCH"};
  // The comparison is exact, so "get" and an empty method are both rejected.
  if (std::ranges::find(kMethods, Method) == std::end(kMethods)) {
    return std::unexpected(InvalidFieldError{
        "method must be one of GET, POST, PUT, DELETE, or PATCH"}
                               .ToError());
  }
  return {};
}

void PRequest::addHeader(std::string name, std::string value) {
  if (!Header) Header.emplace();
  (*Header)[std::move(name)] = std::move(value);
}

Result<PResponse> PRequest::Execute() {
  if (auto valid = Validate(); !valid) return std::unexpected(valid.error());
  if (Query && !Query->empty()) {
    URL += URL.find('?') != std::string::npos ? '&' : '?';
    URL += EncodeQuery(*Query);
  }
  // Map keys are case-sensitive, so the search ignores case; otherwise a caller's "user-agent"
  // would be joined by the default. An empty value still counts as set.
  bool has_user_agent =
      Header && std::ranges::any_of(*Header, [](const auto& header) {
        return EqualsIgnoringAsciiCase(header.first, "user-agent");
      });
  if (!has_user_agent) {
    // This also creates the map when there was none, which the loop over *Header below relies on.
    addHeader("User-Agent", std::string(kDefaultUserAgent));
  }
  auto parsed = url::Parse(URL);
  if (!parsed) {
    return MakeError(
        fmt::format("parse {}: {}", QuoteText(URL), parsed.error().message));
  }
  OutgoingRequest outgoing;
  outgoing.method = Method;
  outgoing.url = std::move(*parsed);
  outgoing.body = Body;
  for (const auto& [name, value] : *Header) {
    outgoing.headers.emplace_back(CanonicalHeaderKey(name), value);
  }
  if (!Client) Client = DefaultClient();
  auto response = Client->Send(outgoing);
  if (!response) return std::unexpected(response.error());
  PResponse result;
  // Status and headers are taken before the move, which leaves the source pointer null.
  result.StatusCode = (*response)->status_code();
  result.Headers = (*response)->headers();
  result.Response = std::move(*response);
  return result;
}

}  // namespace varquil::plov
