#ifndef VARQUIL_PLOV_EASY_SETUP_H_
#define VARQUIL_PLOV_EASY_SETUP_H_

// The set-up of one libcurl easy handle for one request, a group of options
// at a time. Each function returns the cause when an option is refused or
// what it needs cannot be had.

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "base/bytes.h"
#include "base/error.h"
#include "plov/client.h"
#include "plov/curl_api.h"
#include "plov/target.h"

namespace varquil::plov {

// What libcurl reads from while a handle lives. The transfer holds it for
// as long as the handle, and nothing in it changes after the set-up.
// (libcurl copies the texts of string options; these it does not.)
struct EasyInputs {
  Bytes body;
  StringList headers;
  StringList connect_to;
  std::shared_ptr<const std::string> roots_pem;
};

// Whether the request offers gzip: it sets neither Accept-Encoding nor
// Range, and it is not a HEAD.
bool OffersGzip(const OutgoingRequest& request);

// The request itself: URL, method and body, the header lines, HTTP/2 where
// the server agrees, and neither redirects nor decoding by libcurl.
[[nodiscard]] Result<void> SetRequest(CURL* easy,
                                      const OutgoingRequest& request,
                                      const Target& target, EasyInputs& inputs);

// The way to the server: proxy (`proxy`, as ProxyFor chose it), fixed
// addresses, time bounds and keep-alive. `time_left` is what remains of the
// exchange.
[[nodiscard]] Result<void> SetConnection(
    CURL* easy, const std::optional<std::string>& proxy,
    const ClientOptions& options, std::chrono::milliseconds time_left,
    EasyInputs& inputs);

// Verification of the server (and of an HTTPS proxy) against the roots
// that `options` hands in, when `tls` says that TLS is spoken.
[[nodiscard]] Result<void> SetTls(CURL* easy, bool tls,
                                  const ClientOptions& options,
                                  EasyInputs& inputs);

}  // namespace varquil::plov

#endif  // VARQUIL_PLOV_EASY_SETUP_H_
