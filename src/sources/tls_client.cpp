#include "sources/tls_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <poll.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "fmt/format.h"
#include "x509/parse_certificate.h"

namespace varquil::sources {
namespace {

constexpr int kMaxRsaBits = 8192;

// The largest Certificate message taken from a server. OpenSSL's default
// of 100 KB refuses a long chain of large certificates, and the leaf with
// it (a hundred of 16 KB make 1.6 MB); 4 MiB holds any chain seen in
// practice and still bounds what a server can make the client hold.
constexpr long kMaxCertificateListBytes = 4L << 20;

// What the certificate check finds during one handshake, reached from
// OpenSSL's callback through the SSL object's app data.
struct HandshakeCheck {
  x509::CertificateList certificates;  // as sent, each parsed
  std::optional<std::string> fault;    // why the certificates were refused
};

Result<x509::Certificate> ParseX509(X509* cert) {
  unsigned char* der = nullptr;
  int length = i2d_X509(cert, &der);
  if (length <= 0) return MakeError("cannot be encoded");
  Bytes bytes(der, der + length);
  OPENSSL_free(der);
  return x509::ParseCertificate(bytes);
}

// Refuses the leaf's key unless it is one this client accepts.
std::optional<std::string> CheckLeafKey(X509* leaf) {
  EVP_PKEY* key = X509_get0_pubkey(leaf);
  if (key == nullptr) return "the server's public key cannot be read";
  switch (EVP_PKEY_get_base_id(key)) {
    case EVP_PKEY_RSA:
      if (int bits = EVP_PKEY_get_bits(key); bits > kMaxRsaBits) {
        return fmt::format("the server's RSA key has {} bits, more than {}",
                           bits, kMaxRsaBits);
      }
      return std::nullopt;
    case EVP_PKEY_EC:
    case EVP_PKEY_ED25519:
      return std::nullopt;
    default: {
      const char* name = EVP_PKEY_get0_type_name(key);
      return fmt::format("the server's public key type {} is not supported",
                         name != nullptr ? name : "(unknown)");
    }
  }
}

// Stands in for OpenSSL's chain verification, which stays off: instead of
// judging trust it parses what the server sent and checks the leaf's key.
// Returning 0 fails the handshake with a bad_certificate alert.
int CheckServerCertificates(X509_STORE_CTX* store, void* /*unused*/) {
  auto* ssl = static_cast<SSL*>(
      X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  auto* check = ssl == nullptr
                    ? nullptr
                    : static_cast<HandshakeCheck*>(SSL_get_app_data(ssl));
  if (check == nullptr) return 0;
  auto refuse = [&](std::string why) {
    check->fault = std::move(why);
    X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_REJECTED);
    return 0;
  };

  // For a client, the "untrusted" list is the server's Certificate
  // message: leaf first, in the order sent.
  STACK_OF(X509)* sent = X509_STORE_CTX_get0_untrusted(store);
  int count = sent == nullptr ? 0 : sk_X509_num(sent);
  x509::CertificateList parsed;
  for (int i = 0; i < count; ++i) {
    auto cert = ParseX509(sk_X509_value(sent, i));
    if (!cert) {
      return refuse(fmt::format("certificate {} of {} sent by the server: {}",
                                i + 1, count, cert.error().message));
    }
    parsed.push_back(std::move(*cert));
  }
  if (count > 0) {
    if (auto fault = CheckLeafKey(sk_X509_value(sent, 0))) {
      return refuse(std::move(*fault));
    }
  }
  check->certificates = std::move(parsed);
  return 1;
}

// The cause of a failed handshake step, from what OpenSSL left behind.
std::string HandshakeFailure(SSL* ssl, int result) {
  int saved_errno = errno;
  int kind = ssl == nullptr ? SSL_ERROR_SSL : SSL_get_error(ssl, result);
  unsigned long code = ERR_peek_last_error();
  ERR_clear_error();
  if (code != 0) {
    const char* reason = ERR_reason_error_string(code);
    if (reason != nullptr) return reason;
    return fmt::format("OpenSSL error {:#x}", code);
  }
  if (kind == SSL_ERROR_SYSCALL && saved_errno != 0) {
    return std::strerror(saved_errno);
  }
  return "connection closed by the server";
}

Result<void> WaitFor(int fd, short events, const Deadline& deadline) {
  while (true) {
    pollfd wait{fd, events, 0};
    int ready = poll(&wait, 1, deadline.PollTimeout());
    if (ready > 0) return {};
    if (ready == 0) return MakeError(deadline.TimedOut());
    if (errno != EINTR) return MakeError(std::strerror(errno));
  }
}

}  // namespace

std::string ServerNameFor(std::string_view host) {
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
  ERR_clear_error();
  // Creating the first context initialises OpenSSL's TLS side, so a run
  // that reads only files never does.
  SslCtxPtr context(SSL_CTX_new(TLS_client_method()));
  if (!context) return fail(HandshakeFailure(nullptr, 0));
  SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
  SSL_CTX_set_session_cache_mode(context.get(), SSL_SESS_CACHE_OFF);
  SSL_CTX_set_options(context.get(), SSL_OP_NO_TICKET);
  SSL_CTX_set_max_cert_list(context.get(), kMaxCertificateListBytes);
  // Peer "verification" on, so that a refusal by the callback fails the
  // handshake; the callback itself judges no trust.
  SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_cert_verify_callback(context.get(), CheckServerCertificates,
                                   nullptr);

  SslPtr ssl(SSL_new(context.get()));
  if (!ssl || SSL_set_fd(ssl.get(), socket.get()) != 1) {
    return fail(HandshakeFailure(ssl.get(), 0));
  }
  std::string server_name = ServerNameFor(host);
  if (!server_name.empty() &&
      SSL_set_tlsext_host_name(ssl.get(), server_name.c_str()) != 1) {
    ERR_clear_error();
    return fail(fmt::format("server name {} cannot be sent", server_name));
  }

  HandshakeCheck check;
  SSL_set_app_data(ssl.get(), &check);
  while (true) {
    int result = SSL_connect(ssl.get());
    if (result == 1) break;
    int kind = SSL_get_error(ssl.get(), result);
    if (kind == SSL_ERROR_WANT_READ || kind == SSL_ERROR_WANT_WRITE) {
      auto ready =
          WaitFor(socket.get(), kind == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT,
                  deadline);
      if (!ready) return fail(ready.error().message);
      continue;
    }
    if (check.fault) {
      ERR_clear_error();
      return fail(*check.fault);
    }
    return fail(HandshakeFailure(ssl.get(), result));
  }
  SSL_set_app_data(ssl.get(), nullptr);
  return TlsConnection(std::move(socket), std::move(context), std::move(ssl),
                       std::move(check.certificates));
}

void TlsConnection::Close(std::chrono::milliseconds limit) {
  if (ssl_) {
    Deadline deadline(limit);
    while (true) {
      // 0 or 1: our close_notify is written; the server's is not awaited.
      int result = SSL_shutdown(ssl_.get());
      if (result >= 0) break;
      if (SSL_get_error(ssl_.get(), result) != SSL_ERROR_WANT_WRITE) break;
      if (!WaitFor(socket_.get(), POLLOUT, deadline)) break;
    }
    ERR_clear_error();
  }
  ssl_.reset();
  context_.reset();
  socket_.reset();
}

}  // namespace varquil::sources
