#ifndef VARQUIL_PLOV_PROXY_H_
#define VARQUIL_PLOV_PROXY_H_

#include <optional>
#include <string>
#include <string_view>

#include "base/environment.h"
#include "base/error.h"

namespace varquil::plov {

// The proxy for one request, chosen from the environment: HTTP_PROXY (else
// http_proxy) for http, HTTPS_PROXY (else https_proxy) for https; hosts
// matched by NO_PROXY (else no_proxy) go direct, and so do localhost and
// loopback addresses whatever the variables say. Empty variables count as
// unset. When REQUEST_METHOD is set the program runs as a CGI script, where
// a client's "Proxy:" header arrives as HTTP_PROXY: a request that would use
// that variable fails instead.
//
// `host` is the request's host name (no brackets), `port` its port, empty
// for the scheme's default. Returns the proxy URL in a form libcurl takes,
// nullopt for a direct connection, or an error whose text is the cause.
[[nodiscard]] Result<std::optional<std::string>> ProxyFor(
    std::string_view scheme, std::string_view host, std::string_view port,
    const Environment& environment);

// Whether a NO_PROXY list sends host:port direct. The list is separated by
// commas; an entry is "*" (every host), an IP address or CIDR block, or a
// domain name that matches itself and its subdomains (only its subdomains
// when written with a leading "." or "*."), each optionally with ":port".
bool MatchesNoProxy(std::string_view list, std::string_view host,
                    std::string_view port);

}  // namespace varquil::plov

#endif  // VARQUIL_PLOV_PROXY_H_
