#ifndef VARQUIL_URL_URL_H_
#define VARQUIL_URL_URL_H_

#include <optional>
#include <string>
#include <string_view>

#include "base/ascii.h"
#include "base/error.h"

namespace varquil::url {

// RFC 3986 3.1: a character of a scheme (ALPHA / DIGIT / "+" / "-" / ".").
constexpr bool IsSchemeChar(char c) {
  return IsAsciiAlphanumeric(c) || c == '+' || c == '-' || c == '.';
}

// RFC 3986 2.3 unreserved: ALPHA / DIGIT / "-" / "." / "_" / "~".
constexpr bool IsUnreserved(char c) {
  return IsAsciiAlphanumeric(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// RFC 3986 2.2 sub-delims.
constexpr bool IsSubDelim(char c) {
  return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
}

// RFC 3986 3.3: pchar and "/", what a path holds as it stands.
constexpr bool IsPathChar(char c) {
  return IsUnreserved(c) || IsSubDelim(c) || c == ':' || c == '@' || c == '/';
}

// RFC 3986 3.4: what a query holds as it stands.
constexpr bool IsQueryChar(char c) { return IsPathChar(c) || c == '?'; }

// The five components of a URI reference as written, escapes and all (RFC
// 3986 appendix B). An absent component differs from an empty one: "h?" has
// an empty query, "h" none.
struct Components {
  std::optional<std::string> scheme;  // as written, case kept
  std::optional<std::string> authority;
  std::string path;  // also the opaque rest after "scheme:"
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  friend bool operator==(const Components&, const Components&) = default;
};

// A URL as this program reads it (RFC 3986 syntax). Percent escapes in
// `user`, `host`, `path` and `fragment` are decoded.
struct Url {
  std::string scheme;  // lower case; empty when there is none
  std::string opaque;  // the rest after "scheme:" when it does not begin
                       // with "/"; not examined
  std::string user;    // user information, dropped from `host`
  std::string host;    // the authority's host with any ":port"; for an
                       // IPv6 literal only the bracketed address and port
  std::string path;
  std::string raw_query;  // after "?", not examined
  std::string fragment;   // after "#"
  // The text cut into its components and nothing else: what resolving a
  // reference against the URL and writing it into a request start from.
  Components written;
};

// Reads `text` as a URL; an error means it is not one. Rejected, among
// others: any ASCII control byte; a leading ":"; a reference without scheme
// whose first path segment holds ":"; user information or a host with a
// character they may not hold; an unclosed "[" or a bracketed text that is
// not an IPv6 address; a port that is not all digits; a "%" not followed by
// two hexadecimal digits outside the query.
[[nodiscard]] Result<Url> Parse(std::string_view text);

// Host name and port of a host field ("name:port", "[v6]:port", "name").
// The split is at the last ":" when only digits (or nothing) follow it;
// brackets around the host name are removed. Port is empty when there is
// none.
std::string Hostname(std::string_view host_field);
std::string Port(std::string_view host_field);

}  // namespace varquil::url

#endif  // VARQUIL_URL_URL_H_
