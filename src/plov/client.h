#ifndef VARQUIL_PLOV_CLIENT_H_
#define VARQUIL_PLOV_CLIENT_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "base/environment.h"
#include "base/error.h"

namespace varquil::plov {

// Response headers: canonical name to its values in arrival order.
using HeaderMap = std::map<std::string, std::vector<std::string>>;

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
  // Where the proxy variables and SSL_CERT_FILE / SSL_CERT_DIR are read, at
  // every request.
  Environment environment = Environment::System();
  std::vector<HostOverride> host_overrides;
  // The roots that HTTPS servers (and HTTPS proxies) are verified against,
  // as PEM "CERTIFICATE" blocks, asked for by every HTTPS request. Empty:
  // the places of SSL_CERT_FILE and SSL_CERT_DIR are handed to libcurl,
  // whose OpenSSL reads from a directory only the entries named by subject
  // hash. An error fails the request with its message as the cause.
  std::function<Result<std::shared_ptr<const std::string>>()> trusted_roots;
};

// One request as handed to the client: headers already in their final
// names, sent in this order.
struct OutgoingRequest {
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<Bytes> body;
};

class Transfer;

// The final response of an exchange. Status and headers have arrived; the
// body waits in the connection until ReadAll. Destroying the response
// releases its connection.
class HttpResponse {
 public:
  explicit HttpResponse(std::unique_ptr<Transfer> transfer);
  HttpResponse(const HttpResponse&) = delete;
  HttpResponse& operator=(const HttpResponse&) = delete;
  ~HttpResponse();

  int status_code() const { return status_code_; }
  // "HTTP/1.1" or "HTTP/2".
  const std::string& protocol() const { return protocol_; }
  const HeaderMap& headers() const { return headers_; }

  // Reads the body to its end and closes it, also when reading fails. The
  // error text is the cause: the size limit, the exchange bound, a broken
  // connection or bad gzip data. A closed body cannot be read again.
  [[nodiscard]] Result<Bytes> ReadAll();

  // Releases the connection: back to the shared pool when the body was read
  // to its end, closed otherwise.
  void Close();

 private:
  int status_code_ = 0;
  std::string protocol_;
  HeaderMap headers_;
  std::unique_ptr<Transfer> transfer_;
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

// "content-type" -> "Content-Type": the first letter and every letter after
// "-" upper case, the others lower case. A name holding a byte not allowed
// in header names (a blank, for one) is returned unchanged.
std::string CanonicalHeaderKey(std::string_view name);

}  // namespace varquil::plov

#endif  // VARQUIL_PLOV_CLIENT_H_
