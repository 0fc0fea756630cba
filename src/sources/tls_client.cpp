/*
 * Runs a TLS client handshake on a non-blocking socket and keeps the certificates the server
 * presents. Open starts the session with a callback that hands those certificates to
 * ReadPeerCertificates, then alternates handshake steps with poll waits until the handshake is
 * done, fails or reaches the deadline. The callback leaves the parsed list in a local variable,
 * which Open moves into the connection. Close repeats the same step-and-wait pattern for
 * close_notify under a limit of its own.
 */
#include "sources/tls_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <span>
#include <utility>

#include "fmt/format.h"
#include "x509/parse_certificate.h"

namespace varquil::sources {
namespace {

// Inclusive: a key of exactly 8192 bits passes, one of 8193 is refused.
constexpr int kMaxRsaBits = 8192;

Result<void> WaitFor(int fd, short events, const Deadline& deadline) {
  while (true) {
    pollfd wait{fd, events, 0};
    int ready = poll(&wait, 1, deadline.PollTimeout());
    // Error and hang-up events count as ready too; the TLS call that follows each wait then meets
    // the actual failure.
    if (ready > 0) return {};
    if (ready == 0) return MakeError(deadline.TimedOut());
    // A signal only restarts the wait, and PollTimeout is asked again for each round.
    if (errno != EINTR) return MakeError(std::strerror(errno));
  }
}

}  // namespace

Result<x509::CertificateList> ReadPeerCertificates(
    std::span<const ByteView> sent, const crypto::PeerKey* leaf_key) {
  const size_t count = sent.size();
  x509::CertificateList certificates;
  for (size_t i = 0; i < count; ++i) {
    // Starts as the error for an empty entry, so an unencodable second certificate of three is
    // reported as "certificate 2 of 3 sent by the server: cannot be encoded".
    Result<x509::Certificate> cert = MakeError("cannot be encoded");
    if (!sent[i].empty()) cert = x509::ParseCertificate(sent[i]);
    if (!cert) {
      return MakeError(
          fmt::format("certificate {} of {} sent by the server: {}", i + 1,
                      count, cert.error().message));
    }
    certificates.push_back(std::move(*cert));
  }
  // With no certificates there is no leaf, so a null key is no error then and the empty list is
  // returned.
  if (count > 0) {
    if (leaf_key == nullptr) {
      return MakeError("the server's public key cannot be read");
    }
    switch (leaf_key->kind) {
      case crypto::KeyKind::kRsa:
        if (leaf_key->bits > kMaxRsaBits) {
          return MakeError(
              fmt::format("the server's RSA key has {} bits, more than {}",
                          leaf_key->bits, kMaxRsaBits));
        }
        break;
      case crypto::KeyKind::kEc:
      case crypto::KeyKind::kEd25519:
        break;
      case crypto::KeyKind::kRsaPss:
      case crypto::KeyKind::kOther:
        return MakeError(
            fmt::format("the server's public key type {} is not supported",
                        leaf_key->type_name));
    }
  }
  return certificates;
}

std::string ServerNameFor(std::string_view host) {
  // inet_pton takes no zone, so "fe80::1%eth0" is tested as "fe80::1". The cut serves this test
  // alone; a name is returned from the uncut host.
  std::string address(host.substr(0, host.find('%')));
  in_addr v4;
  in6_addr v6;
  if (inet_pton(AF_INET, address.c_str(), &v4) == 1 ||
      inet_pton(AF_INET6, address.c_str(), &v6) == 1) {
    return "";
  }
  while (host.ends_with('.')) host.remove_suffix(1);
  return std::string(host);
}

Result<TlsConnection> TlsConnection::Open(UniqueFd socket,
                                          std::string_view host,
                                          const Deadline& deadline) {
  auto fail = [](std::string_view why) {
    return MakeError(fmt::format("TLS handshake: {}", why));
  };
  x509::CertificateList peer;
  Result<crypto::TlsSession> session = crypto::TlsSession::Start(
      socket.get(), ServerNameFor(host),
      [&peer](std::span<const ByteView> sent, const crypto::PeerKey* leaf_key) {
        // A returned text is the reason for refusing the certificates; nullopt accepts them.
        // `peer` is set only on acceptance, so it stays empty after a refusal.
        Result<x509::CertificateList> parsed =
            ReadPeerCertificates(sent, leaf_key);
        if (!parsed) return std::optional(std::move(parsed.error().message));
        peer = std::move(*parsed);
        return std::optional<std::string>();
      });
  if (!session) return fail(session.error().message);
  while (true) {
    Result<crypto::TlsProgress> progress = session->Handshake();
    // Must come before the general failure below, which would discard the certificates. The
    // connection made here has no session, so Close sends nothing and just closes the socket.
    if (!progress && session->FailedAfterServerSignature() && !peer.empty()) {
      return TlsConnection(std::move(socket), std::nullopt, std::move(peer),
                           std::move(progress.error().message));
    }
    if (!progress) return fail(progress.error().message);
    if (*progress == crypto::TlsProgress::kDone) break;
    auto ready =
        WaitFor(socket.get(),
                *progress == crypto::TlsProgress::kWantRead ? POLLIN : POLLOUT,
                deadline);
    if (!ready) return fail(ready.error().message);
  }
  return TlsConnection(std::move(socket), std::move(*session), std::move(peer));
}

void TlsConnection::Close(std::chrono::milliseconds limit) {
  if (session_) {
    Deadline deadline(limit);
    // Any result but kWantWrite ends the loop, so the peer's own close_notify is not waited for; a
    // failed or timed-out wait ends it too.
    while (session_->Shutdown() == crypto::TlsProgress::kWantWrite &&
           WaitFor(socket_.get(), POLLOUT, deadline)) {
    }
  }
  session_.reset();
  socket_.reset();
}

}  // namespace varquil::sources
