#ifndef VARQUIL_CRYPTO_OPENSSL_PROVIDER_H_
#define VARQUIL_CRYPTO_OPENSSL_PROVIDER_H_

// The functions of the OpenSSL provider's table, by topic; see provider.h
// for their contracts.

#include <openssl/evp.h>

#include "crypto/provider.h"

namespace varquil::crypto::openssl {

// The digest's implementation, fetched once: an implicit fetch on every
// use costs more than hashing a certificate.
const EVP_MD* FetchedDigest(Hash hash);

Result<Bytes> IteratedDigest(Hash hash, std::span<const ByteView> parts,
                             int rounds);
Result<Bytes> Hmac(Hash hash, ByteView key, ByteView data);
Result<Bytes> Pbkdf2(Hash prf, std::string_view password, ByteView salt,
                     int iterations, size_t length);
Result<Bytes> CbcDecrypt(BlockCipher cipher, ByteView key, ByteView iv,
                         ByteView cipher_text);

KeyHandle* ParsePublicKey(ByteView spki);
void FreePublicKey(KeyHandle* key);
KeyKind Kind(const KeyHandle* key);
std::string TypeName(const KeyHandle* key);
bool VerifyDigest(KeyHandle* key, Hash hash, SignaturePadding padding,
                  ByteView data, ByteView signature);
bool VerifyMessage(KeyHandle* key, ByteView data, ByteView signature);
// The kind and name of an OpenSSL key, shared with the TLS side.
KeyKind KindOf(const EVP_PKEY* key);
std::string TypeNameOf(const EVP_PKEY* key);

Result<TlsHandle*> TlsStart(int fd, const std::string& server_name,
                            PeerCheck check);
Result<TlsProgress> TlsHandshake(TlsHandle* session);
TlsProgress TlsShutdown(TlsHandle* session);
void TlsFree(TlsHandle* session);

}  // namespace varquil::crypto::openssl

#endif  // VARQUIL_CRYPTO_OPENSSL_PROVIDER_H_
