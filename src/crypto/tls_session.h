#ifndef VARQUIL_CRYPTO_TLS_SESSION_H_
#define VARQUIL_CRYPTO_TLS_SESSION_H_

// The client side of a TLS connection, in OpenSSL, driven one step at a
// time by a caller that owns the socket and does the waiting.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "base/bytes.h"
#include "base/error.h"
#include "crypto/public_key.h"

namespace varquil::crypto {

struct TlsHandle;

// The leaf's public key as OpenSSL reads it.
struct PeerKey {
  KeyKind kind = KeyKind::kOther;
  int bits = 0;
  std::string type_name;  // as PublicKey::TypeName
};

// Judges what the server sent during the handshake, in place of chain
// verification: the certificates in the order sent, leaf first, as DER,
// and the leaf's key, null when there is no leaf or its key cannot be
// read. A text refuses them (and fails the handshake with a bad_certificate
// alert); the text becomes the handshake's error.
using PeerCheck = std::function<std::optional<std::string>(
    std::span<const ByteView> certificates, const PeerKey* leaf_key)>;

enum class TlsProgress { kDone, kWantRead, kWantWrite };

class TlsSession {
 public:
  // Sets up a client on `fd`, a connected non-blocking socket that must
  // outlive the session. Settings: TLS 1.2 at least, 1.3 offered; OpenSSL's
  // default cipher suites, groups and signature algorithms at security
  // level 0, which lets SHA-1 signatures in TLS 1.2 count; no ALPN, no
  // client certificate, no session cache and no tickets asked for.
  // `server_name`, when not empty, is sent as SNI. Errors are the cause
  // alone, e.g. "server name x cannot be sent".
  [[nodiscard]] static Result<TlsSession> Start(int fd,
                                                const std::string& server_name,
                                                PeerCheck check);

  TlsSession(TlsSession&& other) noexcept
      : handle_(std::exchange(other.handle_, nullptr)) {}
  TlsSession& operator=(TlsSession&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  TlsSession(const TlsSession&) = delete;
  TlsSession& operator=(const TlsSession&) = delete;
  ~TlsSession();

  // Runs the handshake as far as the socket allows: done, or what to wait
  // for before calling again. The check is not called after the handshake
  // is done. The error is the cause: the check's text, or OpenSSL's reason,
  // after what happened in words a user can act on where the reason is one
  // that the wrong kind of server gives, e.g. "the server offers no TLS
  // version this client speaks, TLS 1.2 or 1.3 (tlsv1 alert protocol
  // version)".
  [[nodiscard]] Result<TlsProgress> Handshake();

  // After Handshake failed: true when the failure was a fatal alert from
  // the server that came after the server's Certificate had been accepted
  // by the check and its signature over the handshake (ServerKeyExchange
  // in TLS 1.2, CertificateVerify in 1.3) had been verified, as when a
  // server that requires a client certificate refuses the client's empty
  // one. Without a signature (RSA key exchange in TLS 1.2) it is false.
  bool FailedAfterServerSignature() const;

  // Sends close_notify without waiting for the server's: kDone once written
  // or when it cannot be, kWantWrite to call again once writable.
  TlsProgress Shutdown();

 private:
  explicit TlsSession(TlsHandle* handle) : handle_(handle) {}

  TlsHandle* handle_;
};

}  // namespace varquil::crypto

#endif  // VARQUIL_CRYPTO_TLS_SESSION_H_
