#include "crypto/tls_session.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/openssl_internal.h"
#include "crypto/openssl_ptr.h"

namespace varquil::crypto {

struct TlsHandle {
  SslCtxPtr context;
  SslPtr ssl;
  PeerCheck check;
  std::optional<std::string> fault;  // why the check refused the peer

  // What the handshake messages seen so far show (ObserveMessage).
  bool certificate_received = false;  // the server's Certificate
  bool certificate_requested = false;
  // The server's signature over the handshake: ServerKeyExchange in TLS
  // 1.2, CertificateVerify in 1.3.
  bool signature_received = false;
  // A handshake message of ours went out after that signature came in:
  // OpenSSL writes the client's next flight only once it has processed
  // every message of the server's flight, and so checked the signature.
  bool signature_checked = false;
  bool fatal_alert_received = false;
};

namespace {

// The largest Certificate message taken from a server. OpenSSL's default
// of 100 KB refuses a long chain of large certificates, and the leaf with
// it (a hundred of 16 KB make 1.6 MB); 4 MiB holds any chain seen in
// practice and still bounds what a server can make the client hold.
constexpr long kMaxCertificateListBytes = 4L << 20;

// Keeps what TlsHandle records from the protocol messages OpenSSL reports.
void ObserveMessage(int write_p, int /*version*/, int content_type,
                    const void* buf, size_t len, SSL* ssl, void* /*arg*/) {
  auto* session = static_cast<TlsHandle*>(SSL_get_app_data(ssl));
  if (session == nullptr || len == 0) return;
  const auto* bytes = static_cast<const unsigned char*>(buf);
  const bool received = write_p == 0;
  if (content_type == SSL3_RT_ALERT) {
    if (received && bytes[0] == SSL3_AL_FATAL) {
      session->fatal_alert_received = true;
    }
    return;
  }
  if (content_type != SSL3_RT_HANDSHAKE) return;
  if (!received) {
    if (session->signature_received) session->signature_checked = true;
    return;
  }
  switch (bytes[0]) {
    case SSL3_MT_CERTIFICATE:
      session->certificate_received = true;
      break;
    case SSL3_MT_CERTIFICATE_REQUEST:
      session->certificate_requested = true;
      break;
    // A client receives ServerKeyExchange only in TLS 1.2, CertificateVerify
    // only in 1.3.
    case SSL3_MT_SERVER_KEY_EXCHANGE:
    case SSL3_MT_CERTIFICATE_VERIFY:
      session->signature_received = true;
      break;
    default:
      break;
  }
}

// What happened, in words a user can act on, for the OpenSSL reasons that
// a handshake with the wrong kind of server, or with one that wants what
// this client lacks, ends with; empty for the others.
std::string_view Explanation(int reason, const TlsHandle& session) {
  switch (reason) {
    case SSL_R_WRONG_VERSION_NUMBER:
      return "the server did not answer with TLS";
    case SSL_R_TLSV1_ALERT_PROTOCOL_VERSION:
    case SSL_R_UNSUPPORTED_PROTOCOL:
      return "the server offers no TLS version this client speaks, TLS 1.2 "
             "or 1.3";
    case SSL_R_SSLV3_ALERT_HANDSHAKE_FAILURE:
      // A TLS 1.2 server refuses the empty certificate of a client that it
      // asked for one with this alert. (In TLS 1.3 the client's side of the
      // handshake is done before the server has read it.)
      if (session.certificate_requested) {
        return "the server asks for a client certificate, which this client "
               "does not send";
      }
      return "the server has no cipher suite or signature algorithm in "
             "common with this client";
    case SSL_R_TLSV1_UNRECOGNIZED_NAME:
      return "the server does not serve the name it was sent";
    case SSL_R_UNEXPECTED_EOF_WHILE_READING:
      return "the server closed the connection during the handshake";
    default:
      break;
  }
  // OpenSSL gives a fatal alert from the peer a reason of its own.
  if (reason > SSL_AD_REASON_OFFSET && reason < SSL_AD_REASON_OFFSET + 256 &&
      session.fatal_alert_received) {
    return "the server refused the handshake";
  }
  return "";
}

// The cause of a failed handshake step, from what OpenSSL left behind:
// what happened and, in parentheses, the library's reason.
std::string Failure(SSL* ssl, int result, const TlsHandle* session) {
  int saved_errno = errno;
  int kind = ssl == nullptr ? SSL_ERROR_SSL : SSL_get_error(ssl, result);
  unsigned long code = ERR_peek_last_error();
  ERR_clear_error();
  if (code != 0) {
    const char* reason = ERR_reason_error_string(code);
    std::string text;
    if (reason != nullptr) {
      text = reason;
    } else {
      char number[40];
      std::snprintf(number, sizeof number, "OpenSSL error %#lx", code);
      text = number;
    }
    const std::string_view explanation =
        session != nullptr && ERR_GET_LIB(code) == ERR_LIB_SSL
            ? Explanation(ERR_GET_REASON(code), *session)
            : "";
    if (explanation.empty()) return text;
    return std::string(explanation) + " (" + text + ")";
  }
  if (kind == SSL_ERROR_SYSCALL && saved_errno != 0) {
    if (saved_errno == ECONNRESET) {
      return "the server reset the connection during the handshake (" +
             std::string(std::strerror(saved_errno)) + ")";
    }
    return std::strerror(saved_errno);
  }
  return "the server closed the connection during the handshake";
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
  if (context == nullptr) return MakeError(Failure(nullptr, 0, nullptr));
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  // The probe judges nothing about the server (the report does, later), so
  // it also reaches a TLS 1.2 server that signs its handshake with SHA-1
  // alone. From security level 1 up OpenSSL refuses SHA-1 signatures
  // whatever list is set; at level 0 its default list offers them (TLS 1.3
  // never uses them). Level 0 also lets a server's TLS 1.2 DH group be
  // smaller than 1024 bits; the cipher suites, groups and other signature
  // algorithms stay OpenSSL's defaults. This context is the probe's alone:
  // HTTPS downloads keep libcurl's.
  SSL_CTX_set_security_level(context, 0);
  SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);
  SSL_CTX_set_options(context, SSL_OP_NO_TICKET);
  SSL_CTX_set_max_cert_list(context, kMaxCertificateListBytes);
  // Peer "verification" on, so that a refusal by the callback fails the
  // handshake; the callback itself judges no trust.
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_cert_verify_callback(context, CheckServerCertificates, nullptr);
  SSL_CTX_set_msg_callback(context, ObserveMessage);

  session->ssl.reset(SSL_new(context));
  SSL* ssl = session->ssl.get();
  if (ssl == nullptr || SSL_set_fd(ssl, fd) != 1) {
    return MakeError(Failure(ssl, 0, nullptr));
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
  return MakeError(Failure(ssl, result, session));
}

bool TlsSession::FailedAfterServerSignature() const {
  return handle_->certificate_received && handle_->signature_checked &&
         handle_->fatal_alert_received;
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
