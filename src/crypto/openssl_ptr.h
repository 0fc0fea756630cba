#ifndef VARQUIL_CRYPTO_OPENSSL_PTR_H_
#define VARQUIL_CRYPTO_OPENSSL_PTR_H_

// std::unique_ptr aliases that free OpenSSL objects with their own free
// functions, for the sources of the crypto facade.

#include <openssl/evp.h>
#include <openssl/ssl.h>

#include <memory>

namespace varquil::crypto {

// Calls `Free` on a non-null pointer, as std::unique_ptr's deleter.
template <auto Free>
struct OpenSslDeleter {
  template <typename T>
  void operator()(T* object) const {
    Free(object);
  }
};

template <typename T, auto Free>
using OpenSslPtr = std::unique_ptr<T, OpenSslDeleter<Free>>;

using SslCtxPtr = OpenSslPtr<SSL_CTX, SSL_CTX_free>;
using SslPtr = OpenSslPtr<SSL, SSL_free>;
using EvpPkeyPtr = OpenSslPtr<EVP_PKEY, EVP_PKEY_free>;
using EvpPkeyCtxPtr = OpenSslPtr<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;
using EvpMdCtxPtr = OpenSslPtr<EVP_MD_CTX, EVP_MD_CTX_free>;
using EvpCipherCtxPtr = OpenSslPtr<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;

}  // namespace varquil::crypto

#endif  // VARQUIL_CRYPTO_OPENSSL_PTR_H_
