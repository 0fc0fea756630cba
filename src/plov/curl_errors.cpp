/*
 * Turns a failed libcurl transfer into one line of text about the request. CauseOf picks the
 * wording by result code, and two helpers handle the codes whose text depends on further fields:
 * ConnectionFailure looks at the proxy flag and the system error, BufferBound at the bytes sent.
 * Everything is read from the FailedTransfer passed in, and nothing is kept between calls.
 */
#include "plov/curl_errors.h"

#include <cstring>

#include "base/duration_text.h"
#include "base/quote.h"
#include "fmt/format.h"

namespace varquil::plov {
namespace {

// Prefers the system's reason and falls back to libcurl's words when os_errno is 0. For
// ECONNREFUSED through a proxy this gives "cannot connect to the proxy for example.com:443:
// Connection refused".
std::string ConnectionFailure(const FailedTransfer& failure) {
  return fmt::format(
      "cannot connect to {}{}: {}", failure.via_proxy ? "the proxy for " : "",
      failure.host_and_port,
      failure.os_errno != 0 ? std::strerror(static_cast<int>(failure.os_errno))
                            : std::string(failure.detail));
}

// libcurl (7.88, as Debian 12 ships it) gives its fixed buffer bounds
// CURLE_OUT_OF_MEMORY: the request it builds (request line and headers) is
// held to 1 MiB, each line of the response head to 100 KiB. Nothing sent
// yet means the first.
std::string BufferBound(const FailedTransfer& failure) {
  if (failure.request_size == 0) {
    return "request line and headers larger than the limit of 1 MiB";
  }
  return "response header line larger than the limit of 100 KiB";
}

}  // namespace

std::string CauseOf(const FailedTransfer& failure) {
  switch (failure.result) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return "cannot resolve host name " + QuoteText(failure.host_name);
    case CURLE_COULDNT_RESOLVE_PROXY:
      return fmt::format("cannot resolve the proxy's host name: {}",
                         failure.detail);
    case CURLE_COULDNT_CONNECT:
      return ConnectionFailure(failure);
    case CURLE_OPERATION_TIMEDOUT:
      return fmt::format("timed out: the exchange took longer than {}",
                         DurationText(failure.exchange_timeout));
    case CURLE_PEER_FAILED_VERIFICATION:
      return fmt::format("TLS certificate not accepted: {}", failure.detail);
    case CURLE_SSL_CONNECT_ERROR:
      return fmt::format("TLS handshake failed: {}", failure.detail);
    case CURLE_SSL_CACERT_BADFILE:
      return fmt::format("cannot load the trusted root certificates: {}",
                         failure.detail);
    case CURLE_GOT_NOTHING:
      return "the server closed the connection without a response";
    case CURLE_PARTIAL_FILE:
      return "the connection closed before the end of the body";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return fmt::format("connection failed: {}", failure.detail);
    case CURLE_OUT_OF_MEMORY:
      return BufferBound(failure);
    // A code without wording of its own keeps libcurl's text, copied because detail is only a
    // view.
    default:
      return std::string(failure.detail);
  }
}

}  // namespace varquil::plov
