#ifndef VARQUIL_PLOV_TRANSFER_H_
#define VARQUIL_PLOV_TRANSFER_H_

#include <curl/curl.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/bytes.h"
#include "base/error.h"
#include "plov/client.h"
#include "plov/curl_api.h"
#include "plov/easy_setup.h"
#include "plov/response_body.h"
#include "plov/response_stream.h"
#include "plov/target.h"

namespace varquil::plov {

// One request on the shared pool of connections, from its set-up to the
// end of its body. Every call that waits drives the pool on the caller's
// thread until it is done. Destroying the transfer takes it off the pool:
// its connection goes back to the pool's cache when the body was read to
// its end, and is closed otherwise.
//
// Time bounds: the connection phases have bounds of their own, kept here
// (TCP connect with name lookup and any proxy tunnel, then the TLS
// handshake); the exchange's bound is libcurl's, set once per request to
// what remains of it, and words every timeout that libcurl reports.
class Transfer {
 public:
  using Clock = std::chrono::steady_clock;

  enum class State {
    kSetUp,           // made, not yet on the pool
    kConnecting,      // name lookup, TCP connect, a proxy's tunnel
    kTlsHandshake,    // TLS with the server or an HTTPS proxy
    kWaitingForHead,  // connected: the request goes out, the head comes in
    kHeld,            // head complete; the body waits in the connection
    kReading,         // the body goes to the body reader
    kDraining,        // a redirect's own body is read and dropped
    kEnded,           // libcurl is done with it, well or not
  };

  // Sets up `request`, whose URL is `target`, and puts it on the pool.
  // `time_left` is what remains of the exchange's bound (at least 1 ms).
  // The error is the cause alone.
  [[nodiscard]] static Result<std::unique_ptr<Transfer>> Start(
      const OutgoingRequest& request, const Target& target,
      const ClientOptions& options, std::chrono::milliseconds time_left);

  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer();

  // The response as far as it has come; complete once AwaitHead succeeds.
  const ResponseHead& head() const { return head_; }

  // Runs the pool until the head of the final (non-1xx) response is
  // complete. The error is the cause.
  [[nodiscard]] Result<void> AwaitHead();

  // For a redirect: reads its own body when it is short and of known
  // length, so that its connection can serve the next request; otherwise
  // the connection closes with the transfer.
  void Drain();

  // For the final response, once, before its head is handed out: whether
  // its body is decoded from gzip (the request offered gzip and the
  // response is gzip-encoded); if so Content-Encoding and Content-Length,
  // which speak of the encoded body, are dropped from the head. The error:
  // zlib cannot be had.
  [[nodiscard]] Result<void> PrepareBody();

  // Reads the body to its end, after PrepareBody. The error is the cause
  // that ends it: the size limit, bad gzip data, the exchange's bound or a
  // failed connection.
  [[nodiscard]] Result<Bytes> ReadBody();

  // Called by the pool when libcurl ends the transfer with `result`.
  void End(CURLcode result);

 private:
  Transfer(const OutgoingRequest& request, const Target& target, bool via_proxy,
           const ClientOptions& options);

  Result<void> SetHandle();
  // The cause that the connection phase's bound has passed, if it has.
  std::optional<std::string> PhaseTimeout(Clock::time_point now) const;
  std::optional<Clock::time_point> PhaseDeadline() const;
  // Runs the pool until `done` holds or the transfer ends. Returns a cause
  // when a connection phase's bound passes first, or the pool fails.
  std::optional<std::string> Drive(const std::function<bool()>& done);
  // Lets a held body come. libcurl hands over what it kept at the pause
  // from inside this call.
  CURLcode Resume();
  // The cause of a transfer that libcurl ended with an error.
  std::string Cause() const;

  static CURLcode OnTlsStart(CURL* easy, void* ssl_context, void* self);
  static int OnConnected(void* self, char* remote_ip, char* local_ip,
                         int remote_port, int local_port);
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static size_t OnBody(char* data, size_t size, size_t count, void* self);
  size_t TakeBody(ByteView bytes);

  // The client's bounds are copied: a response may outlive its client.
  const std::chrono::milliseconds exchange_timeout_;
  const std::chrono::milliseconds connect_timeout_;
  const std::chrono::milliseconds tls_handshake_timeout_;
  const bool offers_gzip_;
  const bool via_proxy_;
  const std::string host_name_;
  const std::string host_and_port_;

  State state_ = State::kSetUp;
  Clock::time_point connect_started_;
  Clock::time_point tls_started_;  // in kTlsHandshake
  CURLcode result_ = CURLE_OK;     // in kEnded
  ResponseHead head_;
  ResponseBody body_;
  size_t drained_ = 0;

  // What libcurl reads from while the handle lives; declared before the
  // handle so that it outlives it.
  EasyInputs inputs_;
  std::array<char, CURL_ERROR_SIZE> error_text_{};
  EasyHandle easy_;
};

}  // namespace varquil::plov

#endif  // VARQUIL_PLOV_TRANSFER_H_
