#ifndef VARQUIL_SOURCES_TLS_CLIENT_H_
#define VARQUIL_SOURCES_TLS_CLIENT_H_

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/unique_fd.h"
#include "crypto/tls_session.h"
#include "sources/deadline.h"
#include "x509/certificate.h"

namespace varquil::sources {

// The server name sent for `host` (SNI): the host text without trailing
// dots, or empty, meaning none is sent, for an IP address literal.
[[nodiscard]] std::string ServerNameFor(std::string_view host);

// The certificates of the server's Certificate message (`sent`, leaf
// first, in the order sent, as DER; an empty entry is one OpenSSL could not
// encode), each parsed with x509::ParseCertificate, and the leaf's key
// (`leaf_key`, null when it cannot be read) checked as TlsConnection::Open
// describes. The error's message is the cause alone, e.g. "certificate 2 of
// 3 sent by the server: x509: ...".
[[nodiscard]] Result<x509::CertificateList> ReadPeerCertificates(
    std::span<const ByteView> sent, const crypto::PeerKey* leaf_key);

// A TLS client connection whose handshake has completed, made only to see
// what the server presents. It owns its socket; destroying it closes the
// socket without a close_notify, which Close sends.
//
// Writes may hit a peer that has gone away: the process must ignore
// SIGPIPE.
class TlsConnection {
 public:
  // Runs the client handshake on `socket`, a connected non-blocking TCP
  // socket, giving up at `deadline`. `host` is the host text the socket was
  // opened for; it gives the server name.
  //
  // Settings: TLS 1.2 at least, 1.3 offered; OpenSSL's default cipher
  // suites, groups and signature algorithms, SHA-1 signatures in TLS 1.2
  // included (see crypto::TlsSession::Start); no ALPN, no client
  // certificate, no session cache and no tickets asked for. The server is
  // not verified (neither chain nor name), but every certificate it sends
  // must parse with x509::ParseCertificate, and the leaf's key must be RSA
  // of at most 8192 bits, ECDSA or Ed25519; otherwise the handshake fails.
  // OpenSSL checks the handshake signature with the leaf's key.
  //
  // The error's message is the cause alone, e.g. "TLS handshake: the
  // server offers no TLS version this client speaks, TLS 1.2 or 1.3 (tlsv1
  // alert protocol version)".
  //
  // One failure still gives a connection: a fatal alert from the server
  // after its certificates were read and its signature over the handshake
  // verified (crypto::TlsSession::FailedAfterServerSignature), as a server
  // that requires a client certificate sends. The connection then holds
  // the server's certificates and the failure (FailureAfterCertificates).
  [[nodiscard]] static Result<TlsConnection> Open(UniqueFd socket,
                                                  std::string_view host,
                                                  const Deadline& deadline);

  TlsConnection(TlsConnection&&) = default;
  TlsConnection& operator=(TlsConnection&&) = default;

  // The certificates the server sent, in the order sent (its leaf first);
  // empty when it sent none.
  const x509::CertificateList& PeerCertificates() const { return peer_; }

  // Why the handshake failed after the server's certificates, when it did;
  // the cause alone, without "TLS handshake: ".
  const std::optional<std::string>& FailureAfterCertificates() const {
    return failure_;
  }

  // Sends close_notify, allowing at most `limit` for writing it, then
  // closes the socket. Errors are ignored. The connection is unusable
  // afterwards.
  void Close(std::chrono::milliseconds limit);

 private:
  TlsConnection(UniqueFd socket, std::optional<crypto::TlsSession> session,
                x509::CertificateList peer,
                std::optional<std::string> failure = std::nullopt)
      : socket_(std::move(socket)),
        session_(std::move(session)),
        peer_(std::move(peer)),
        failure_(std::move(failure)) {}

  // Declared first so that it is closed after the session that uses it
  // ends.
  UniqueFd socket_;
  // None after a failed handshake, which leaves nothing to close.
  std::optional<crypto::TlsSession> session_;
  x509::CertificateList peer_;
  std::optional<std::string> failure_;
};

}  // namespace varquil::sources

#endif  // VARQUIL_SOURCES_TLS_CLIENT_H_
