#ifndef VARQUIL_PLOV_CLIENT_H_
#define VARQUIL_PLOV_CLIENT_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/environment.h"
#include "base/error.h"
#include "plov/headers.h"
#include "plov/http_response.h"
#include "url/url.h"

namespace varquil::plov {

// A fixed address to connect to for a host name and port, used instead of
// resolving the name; the name still counts for TLS and proxy choice.
struct HostOverride {
  std::string host;
  int port = 0;
  std::string address;
};

struct ClientOptions {
  // Bound on a whole exchange: every request of a redirect chain and the
  // reading of the final body.
  std::chrono::milliseconds exchange_timeout = std::chrono::seconds(120);
  // Largest body a response hands out, counted after gzip decoding.
  size_t max_body_bytes = size_t{64} << 20;
  std::chrono::milliseconds connect_timeout = std::chrono::seconds(30);
  std::chrono::milliseconds tls_handshake_timeout = std::chrono::seconds(10);
  // Where the proxy variables are read, at every request.
  Environment environment = Environment::System();
  std::vector<HostOverride> host_overrides;
  // The roots that HTTPS servers (and HTTPS proxies) are verified against,
  // as PEM "CERTIFICATE" blocks: the whole set trusted, asked for by every
  // request that speaks TLS. The run hands in the roots of its trust check.
  // Without it such a request fails; an error it gives fails the request
  // with its message as the cause.
  std::function<Result<std::shared_ptr<const std::string>>()> trusted_roots;
};

// A request as handed to the client, and every request of a redirect chain
// as the client sends it.
struct OutgoingRequest {
  std::string method;
  // As url::Parse read it; errors name its text (url::Recompose).
  url::Url url;
  // In their final names, sent in this order.
  HeaderList headers;
  std::optional<Bytes> body;
};

// Sends requests over libcurl with the project's client settings. All
// clients share one process-wide pool of idle connections (at most 100,
// each closed after 90 s idle). libcurl is initialised by the first request.
class HttpClient {
 public:
  explicit HttpClient(ClientOptions options = {});

  const ClientOptions& options() const { return options_; }

  // Sends `request` and follows redirects (301, 302, 303, 307 and 308 with a
  // Location, at most 10 requests). Any status code is a response. An error
  // reads "Get \"URL\": cause": the request's method with only its first
  // letter upper case, the URL of the failing request with any password
  // shown as "***".
  [[nodiscard]] Result<std::shared_ptr<HttpResponse>> Send(
      const OutgoingRequest& request) const;

 private:
  ClientOptions options_;
};

// The client a request gets when it names none.
std::shared_ptr<HttpClient> DefaultClient();

}  // namespace varquil::plov

#endif  // VARQUIL_PLOV_CLIENT_H_
