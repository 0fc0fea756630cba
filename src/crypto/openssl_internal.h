#ifndef VARQUIL_CRYPTO_OPENSSL_INTERNAL_H_
#define VARQUIL_CRYPTO_OPENSSL_INTERNAL_H_

// What the sources of the crypto facade share over OpenSSL; nothing outside
// src/crypto/ includes this.

#include <openssl/evp.h>

#include <string>

#include "base/error.h"
#include "crypto/hash.h"
#include "crypto/public_key.h"

namespace varquil::crypto::internal {

// The digest's implementation, fetched once: an implicit fetch on every
// use costs more than hashing a certificate. Null if OpenSSL has none.
const EVP_MD* FetchedDigest(Hash hash);

// The kind and OpenSSL's type name of a key, "(unknown)" when it has none.
KeyKind KindOf(const EVP_PKEY* key);
std::string TypeNameOf(const EVP_PKEY* key);

// "<what> failed in OpenSSL", with OpenSSL's error queue cleared: nothing
// it queued on the way is of use to a later caller.
std::unexpected<Error> Failed(const char* what);

}  // namespace varquil::crypto::internal

#endif  // VARQUIL_CRYPTO_OPENSSL_INTERNAL_H_
