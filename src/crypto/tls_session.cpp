#include "crypto/tls_session.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "crypto/openssl_internal.h"
#include "crypto/openssl_ptr.h"

namespace varquil::crypto {

struct TlsHandle {
  SslCtxPtr context;
  SslPtr ssl;
  PeerCheck check;
  std::optional<std::string> fault;  // why the check refused the peer
};

namespace {

// The largest Certificate message taken from a server. OpenSSL's default
// of 100 KB refuses a long chain of large certificates, and the leaf with
// it (a hundred of 16 KB make 1.6 MB); 4 MiB holds any chain seen in
// practice and still bounds what a server can make the client hold.
constexpr long kMaxCertificateListBytes = 4L << 20;

// The cause of a failed handshake step, from what OpenSSL left behind.
std::string Failure(SSL* ssl, int result) {
  int saved_errno = errno;
  int kind = ssl == nullptr ? SSL_ERROR_SSL : SSL_get_error(ssl, result);
  unsigned long code = ERR_peek_last_error();
  ERR_clear_error();
  if (code != 0) {
    const char* reason = ERR_reason_error_string(code);
    if (reason != nullptr) return reason;
    char text[40];
    std::snprintf(text, sizeof text, "OpenSSL error %#lx", code);
    return text;
  }
  if (kind == SSL_ERROR_SYSCALL && saved_errno != 0) {
    return std::strerror(saved_errno);
  }
  return "connection closed by the server";
}

// Stands in for OpenSSL's chain verification, which stays on only so that
// a refusal fails the handshake: the session's check judges, not OpenSSL.
// Returning 0 fails the handshake with a bad_certificate alert.
int CheckServerCertificates(X509_STORE_CTX* store, void* /*unused*/) {
  auto* ssl = static_cast<SSL*>(
      X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  auto* session =
      ssl == nullptr ? nullptr : static_cast<TlsHandle*>(SSL_get_app_data(ssl));
  if (session == nullptr || !session->check) return 0;

  // For a client, the "untrusted" list is the server's Certificate
  // message: leaf first, in the order sent.
  STACK_OF(X509)* sent = X509_STORE_CTX_get0_untrusted(store);
  const int count = sent == nullptr ? 0 : sk_X509_num(sent);
  std::vector<Bytes> encodings;
  std::vector<ByteView> views;
  encodings.reserve(count);
  for (int i = 0; i < count; ++i) {
    unsigned char* der = nullptr;
    int length = i2d_X509(sk_X509_value(sent, i), &der);
    encodings.emplace_back(der, der + (length > 0 ? length : 0));
    OPENSSL_free(der);
  }
  for (const Bytes& encoding : encodings) views.emplace_back(encoding);

  std::optional<PeerKey> leaf_key;
  if (count > 0) {
    if (EVP_PKEY* key = X509_get0_pubkey(sk_X509_value(sent, 0))) {
      leaf_key = PeerKey{.kind = internal::KindOf(key),
                         .bits = EVP_PKEY_get_bits(key),
                         .type_name = internal::TypeNameOf(key)};
    }
    ERR_clear_error();
  }
  session->fault = session->check(views, leaf_key ? &*leaf_key : nullptr);
  if (session->fault) {
    X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_REJECTED);
    return 0;
  }
  return 1;
}

// SSL_set_tlsext_host_name is a macro whose expansion casts in C style.
bool SetServerName(SSL* ssl, const std::string& name) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
  return SSL_set_tlsext_host_name(ssl, name.c_str()) == 1;
#pragma GCC diagnostic pop
}

}  // namespace

Result<TlsSession> TlsSession::Start(int fd, const std::string& server_name,
                                     PeerCheck check) {
  ERR_clear_error();
  auto session = std::make_unique<TlsHandle>();
  session->check = std::move(check);
  // Creating the first context initialises OpenSSL's TLS side, so a run
  // that reads only files never does.
  session->context.reset(SSL_CTX_new(TLS_client_method()));
  SSL_CTX* context = session->context.get();
  if (context == nullptr) return MakeError(Failure(nullptr, 0));
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);
  SSL_CTX_set_options(context, SSL_OP_NO_TICKET);
  SSL_CTX_set_max_cert_list(context, kMaxCertificateListBytes);
  // Peer "verification" on, so that a refusal by the callback fails the
  // handshake; the callback itself judges no trust.
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_cert_verify_callback(context, CheckServerCertificates, nullptr);

  session->ssl.reset(SSL_new(context));
  SSL* ssl = session->ssl.get();
  if (ssl == nullptr || SSL_set_fd(ssl, fd) != 1) {
    return MakeError(Failure(ssl, 0));
  }
  if (!server_name.empty() && !SetServerName(ssl, server_name)) {
    ERR_clear_error();
    return MakeError("server name " + server_name + " cannot be sent");
  }
  SSL_set_app_data(ssl, session.get());
  return TlsSession(session.release());
}

TlsSession::~TlsSession() { delete handle_; }

Result<TlsProgress> TlsSession::Handshake() {
  TlsHandle* session = handle_;
  SSL* ssl = session->ssl.get();
  int result = SSL_connect(ssl);
  if (result == 1) {
    SSL_set_app_data(ssl, nullptr);
    session->check = nullptr;
    return TlsProgress::kDone;
  }
  int kind = SSL_get_error(ssl, result);
  if (kind == SSL_ERROR_WANT_READ) return TlsProgress::kWantRead;
  if (kind == SSL_ERROR_WANT_WRITE) return TlsProgress::kWantWrite;
  if (session->fault) {
    ERR_clear_error();
    return MakeError(*session->fault);
  }
  return MakeError(Failure(ssl, result));
}

TlsProgress TlsSession::Shutdown() {
  SSL* ssl = handle_->ssl.get();
  // 0 or 1: our close_notify is written; the server's is not awaited.
  int result = SSL_shutdown(ssl);
  bool again = result < 0 && SSL_get_error(ssl, result) == SSL_ERROR_WANT_WRITE;
  ERR_clear_error();
  return again ? TlsProgress::kWantWrite : TlsProgress::kDone;
}

}  // namespace varquil::crypto
