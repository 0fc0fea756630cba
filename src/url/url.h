#ifndef VARQUIL_URL_URL_H_
#define VARQUIL_URL_URL_H_

#include <string>
#include <string_view>

#include "base/error.h"

namespace varquil::url {

// A URL as this program reads it (RFC 3986 syntax). Percent escapes in
// `host` and `path` are decoded.
struct Url {
  std::string scheme;    // empty when there is none
  std::string opaque;    // the rest after "scheme:" when it does not begin
                         // with "/"
  std::string user;      // user information, dropped from `host`
  std::string host;      // the authority's host as written, with any port
  std::string path;
  std::string raw_query;  // after "?", not examined
  std::string fragment;   // after "#", decoded
};

// Reads `text` as a URL; an error means it is not one.
[[nodiscard]] Result<Url> Parse(std::string_view text);

// Host name and port of a host field ("name:port", "[v6]:port", "name").
std::string Hostname(std::string_view host_field);
std::string Port(std::string_view host_field);

}  // namespace varquil::url

#endif  // VARQUIL_URL_URL_H_
