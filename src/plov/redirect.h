#ifndef VARQUIL_PLOV_REDIRECT_H_
#define VARQUIL_PLOV_REDIRECT_H_

// What the default client does between one request of an exchange and the
// next: which answers are followed and where to, which method and headers
// the next request carries, and how URLs show in messages. Pure functions
// over texts and URLs; the loop that applies them is client.cpp's, the
// transfer transfer.cpp's.

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "plov/headers.h"
#include "url/url.h"

namespace varquil::plov {

// 301, 302, 303, 307 and 308 (with a Location header) are followed.
bool IsRedirect(int status);

// Where a response with `status` and `headers` sends the request on: the
// first Location header of a followed status, unless it is empty (a bare
// "return 302;" of nginx sends "Location: " and nothing after it). None:
// the response is the final one, whatever its status.
std::optional<std::string> RedirectLocation(int status,
                                            const HeaderMap& headers);

// The URL that `location` leads to from `from`: the reference resolved
// against it (RFC 3986 5.2) and written as a request carries it
// (url::RequestForm). The error is the cause when the Location does not
// read as a URL: "failed to follow the Location header \"...\"".
[[nodiscard]] Result<url::Url> NextUrl(const url::Url& from,
                                       std::string_view location);

// The method of the request that follows a redirect with `status`: 307 and
// 308 keep method and body; the others turn every method but GET and HEAD
// into a GET without body.
std::string MethodAfterRedirect(int status, std::string_view method);

// Whether credentials meant for `initial_host` may go to `next_host`: the
// same host or one below it, compared without regard to case.
bool KeepsCredentials(std::string_view initial_host,
                      std::string_view next_host);

// Authorization, Www-Authenticate, Cookie and Cookie2, in any case.
bool IsCredentialHeader(std::string_view name);

// The Referer of a request that follows one to `from_url`: that URL without
// user information and fragment; none when the redirect leads from https to
// `next_is_http`.
std::optional<std::string> RefererFor(std::string_view from_url,
                                      bool next_is_http);

// `headers` as the next request sends them: the Referer replaced (or
// dropped, see RefererFor), and the credential headers dropped unless
// KeepsCredentials(initial_host, next_host).
HeaderList HeadersAfterRedirect(HeaderList headers,
                                std::string_view initial_host,
                                std::string_view from_url,
                                std::string_view next_host, bool next_is_http);

// The URL with the password of its user information, if any, shown as
// "***".
std::string RedactPassword(std::string_view url);

}  // namespace varquil::plov

#endif  // VARQUIL_PLOV_REDIRECT_H_
