#include "plov/easy_setup.h"

#include <string_view>
#include <vector>

#include "fmt/format.h"
#include "plov/easy_options.h"
#include "plov/headers.h"

namespace varquil::plov {
namespace {

constexpr long kKeepAliveSeconds = 30;
constexpr long kExpectContinueMs = 1000;
constexpr long kIdleSeconds = 90;
// For the options that name a file or directory of roots: none.
constexpr const char* kNoPlace = nullptr;

bool SendsBody(const OutgoingRequest& request) {
  return request.body.has_value() || request.method == "POST" ||
         request.method == "PUT" || request.method == "PATCH";
}

Result<void> AppendLines(StringList& list,
                         const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (!AppendLine(list, line)) return MakeError("out of memory");
  }
  return {};
}

std::vector<std::string> HeaderLines(const OutgoingRequest& request) {
  std::vector<std::string> lines;
  for (const auto& [name, value] : request.headers) {
    // "Name;" is how libcurl sends a header with an empty value.
    lines.push_back(value.empty() ? name + ";" : name + ": " + value);
  }
  // Offered here, not with CURLOPT_ACCEPT_ENCODING: that would have libcurl
  // decode every coding it knows, where this client decodes gzip alone
  // (GzipDecoder).
  if (OffersGzip(request)) lines.emplace_back("Accept-Encoding: gzip");
  // libcurl's own defaults that this client does not send are switched off
  // with an empty "Name:".
  if (!HasHeader(request.headers, "Accept")) lines.emplace_back("Accept:");
  if (!HasHeader(request.headers, "Expect")) lines.emplace_back("Expect:");
  if (SendsBody(request) && !HasHeader(request.headers, "Content-Type")) {
    lines.emplace_back("Content-Type:");
  }
  return lines;
}

}  // namespace

bool OffersGzip(const OutgoingRequest& request) {
  return !HasHeader(request.headers, "Accept-Encoding") &&
         !HasHeader(request.headers, "Range") && request.method != "HEAD";
}

Result<void> SetRequest(CURL* easy, const OutgoingRequest& request,
                        const Target& target, EasyInputs& inputs) {
  if (auto added = AppendLines(inputs.headers, HeaderLines(request)); !added) {
    return added;
  }
  OptionSetter set(easy);
  VARQUIL_SET_OPTION(set, CURLOPT_URL, target.url.c_str());
  VARQUIL_SET_OPTION(set, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are followed by the client, which chooses the proxy, the
  // headers and the method again for every request.
  VARQUIL_SET_OPTION(set, CURLOPT_FOLLOWLOCATION, 0L);
  VARQUIL_SET_OPTION(set, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_2TLS});
  VARQUIL_SET_OPTION(set, CURLOPT_HTTPHEADER, inputs.headers.get());
  VARQUIL_SET_OPTION(set, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  const bool sends_body = SendsBody(request);
  if (sends_body) {
    if (request.body) inputs.body = *request.body;
    VARQUIL_SET_OPTION(set, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(inputs.body.size()));
    // Never null: libcurl would read the body from standard input instead.
    VARQUIL_SET_OPTION(set, CURLOPT_POSTFIELDS,
                       inputs.body.empty()
                           ? ""
                           : reinterpret_cast<const char*>(inputs.body.data()));
  } else {
    VARQUIL_SET_OPTION(set, CURLOPT_HTTPGET, 1L);
  }
  // libcurl sends POST for a request with a body and GET otherwise.
  if (request.method != (sends_body ? "POST" : "GET")) {
    VARQUIL_SET_OPTION(set, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  return set.result();
}

Result<void> SetConnection(CURL* easy, const std::optional<std::string>& proxy,
                           const ClientOptions& options,
                           std::chrono::milliseconds time_left,
                           EasyInputs& inputs) {
  // Connect-to entries, unlike resolve entries, stay with this handle and
  // do not enter the name cache that all clients share. Through a proxy
  // they do not apply: the proxy finds the host, and libcurl would open a
  // tunnel to the entry's address instead.
  if (!proxy) {
    std::vector<std::string> lines;
    for (const HostOverride& entry : options.host_overrides) {
      lines.push_back(fmt::format("{}:{}:{}:{}", entry.host, entry.port,
                                  entry.address, entry.port));
    }
    if (auto added = AppendLines(inputs.connect_to, lines); !added) {
      return added;
    }
  }
  OptionSetter set(easy);
  if (inputs.connect_to) {
    VARQUIL_SET_OPTION(set, CURLOPT_CONNECT_TO, inputs.connect_to.get());
  }
  // An empty proxy and an empty no-proxy list keep libcurl from reading the
  // proxy variables itself. The choice is ProxyFor's: CURLOPT_NOPROXY knows
  // neither ports in entries, nor that ".example.com" leaves example.com
  // itself to the proxy, nor the CGI rule.
  VARQUIL_SET_OPTION(set, CURLOPT_PROXY, proxy ? proxy->c_str() : "");
  VARQUIL_SET_OPTION(set, CURLOPT_NOPROXY, "");
  VARQUIL_SET_OPTION(set, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // The one bound libcurl keeps is the rest of the exchange, through the
  // reading of the body (also while it waits, paused, to be read). Its
  // connection bound is the same, never sooner, so that every timeout that
  // libcurl reports is the exchange's; the connection phases have bounds of
  // their own, which the transfer keeps.
  const long left_ms = static_cast<long>(time_left.count());
  VARQUIL_SET_OPTION(set, CURLOPT_TIMEOUT_MS, left_ms);
  VARQUIL_SET_OPTION(set, CURLOPT_CONNECTTIMEOUT_MS, left_ms);
  VARQUIL_SET_OPTION(set, CURLOPT_TCP_KEEPALIVE, 1L);
  VARQUIL_SET_OPTION(set, CURLOPT_TCP_KEEPIDLE, kKeepAliveSeconds);
  VARQUIL_SET_OPTION(set, CURLOPT_TCP_KEEPINTVL, kKeepAliveSeconds);
  VARQUIL_SET_OPTION(set, CURLOPT_EXPECT_100_TIMEOUT_MS, kExpectContinueMs);
  VARQUIL_SET_OPTION(set, CURLOPT_MAXAGE_CONN, kIdleSeconds);
  return set.result();
}

Result<void> SetTls(CURL* easy, bool tls, const ClientOptions& options,
                    EasyInputs& inputs) {
  OptionSetter set(easy);
  VARQUIL_SET_OPTION(set, CURLOPT_SSL_VERIFYPEER, 1L);
  VARQUIL_SET_OPTION(set, CURLOPT_SSL_VERIFYHOST, 2L);
  VARQUIL_SET_OPTION(set, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
  VARQUIL_SET_OPTION(set, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
  if (!tls) return set.result();
  if (!options.trusted_roots) {
    return MakeError(
        "cannot verify the server: the client holds no trusted root "
        "certificates");
  }
  auto roots = options.trusted_roots();
  if (!roots) {
    return MakeError(
        fmt::format("cannot load the trusted root certificates: {}",
                    roots.error().message));
  }
  // The roots handed in are the whole set: libcurl reads no file or
  // directory besides them. It copies the blob's place, not its bytes.
  inputs.roots_pem = std::move(*roots);
  curl_blob blob{const_cast<char*>(inputs.roots_pem->data()),
                 inputs.roots_pem->size(), CURL_BLOB_NOCOPY};
  VARQUIL_SET_OPTION(set, CURLOPT_CAINFO_BLOB, &blob);
  VARQUIL_SET_OPTION(set, CURLOPT_PROXY_CAINFO_BLOB, &blob);
  VARQUIL_SET_OPTION(set, CURLOPT_CAINFO, kNoPlace);
  VARQUIL_SET_OPTION(set, CURLOPT_PROXY_CAINFO, kNoPlace);
  VARQUIL_SET_OPTION(set, CURLOPT_CAPATH, kNoPlace);
  VARQUIL_SET_OPTION(set, CURLOPT_PROXY_CAPATH, kNoPlace);
  return set.result();
}

}  // namespace varquil::plov
