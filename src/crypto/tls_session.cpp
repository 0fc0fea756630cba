#include "crypto/tls_session.h"

#include "crypto/provider.h"

namespace varquil::crypto {

Result<TlsSession> TlsSession::Start(int fd, const std::string& server_name,
                                     PeerCheck check) {
  Result<const Provider*> provider = GetProvider();
  if (!provider) return std::unexpected(provider.error());
  Result<TlsHandle*> handle =
      (*provider)->tls_start(fd, server_name, std::move(check));
  if (!handle) return std::unexpected(handle.error());
  return TlsSession(*provider, *handle);
}

TlsSession::~TlsSession() {
  if (handle_ != nullptr) provider_->tls_free(handle_);
}

Result<TlsProgress> TlsSession::Handshake() {
  return provider_->tls_handshake(handle_);
}

TlsProgress TlsSession::Shutdown() { return provider_->tls_shutdown(handle_); }

}  // namespace varquil::crypto
