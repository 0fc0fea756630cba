#ifndef VARQUIL_CRYPTO_PROVIDER_H_
#define VARQUIL_CRYPTO_PROVIDER_H_

// The table behind the crypto facade (hash.h, block_cipher.h, public_key.h,
// tls_session.h): one implementation over OpenSSL, which the program's
// executable loads from a shared module at the first call, so that a run
// that needs no cryptography never maps libcrypto or libssl. Tests and
// tools link the same implementation directly.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/error.h"
#include "crypto/block_cipher.h"
#include "crypto/hash.h"
#include "crypto/public_key.h"
#include "crypto/tls_session.h"

namespace varquil::crypto {

// Changes whenever the table does, so that a module from another build is
// refused instead of called wrongly.
inline constexpr uint32_t kProviderVersion = 1;

struct Provider {
  uint32_t version;
  uint32_t size;  // sizeof(Provider)

  Result<Bytes> (*iterated_digest)(Hash hash, std::span<const ByteView> parts,
                                   int rounds);
  Result<Bytes> (*hmac)(Hash hash, ByteView key, ByteView data);
  Result<Bytes> (*pbkdf2)(Hash prf, std::string_view password, ByteView salt,
                          int iterations, size_t length);
  Result<Bytes> (*cbc_decrypt)(BlockCipher cipher, ByteView key, ByteView iv,
                               ByteView cipher_text);

  // Null when the bytes are not a key.
  KeyHandle* (*parse_public_key)(ByteView spki);
  void (*free_public_key)(KeyHandle* key);
  KeyKind (*key_kind)(const KeyHandle* key);
  std::string (*key_type_name)(const KeyHandle* key);
  bool (*verify_digest)(KeyHandle* key, Hash hash, SignaturePadding padding,
                        ByteView data, ByteView signature);
  bool (*verify_message)(KeyHandle* key, ByteView data, ByteView signature);

  Result<TlsHandle*> (*tls_start)(int fd, const std::string& server_name,
                                  PeerCheck check);
  Result<TlsProgress> (*tls_handshake)(TlsHandle* session);
  TlsProgress (*tls_shutdown)(TlsHandle* session);
  void (*tls_free)(TlsHandle* session);
};

// The provider, loaded on the first call where it comes from a module;
// later calls give the same table, or the same error when loading failed:
// "cannot load <path>: <reason>".
[[nodiscard]] Result<const Provider*> GetProvider();

// The OpenSSL implementation's table.
const Provider& OpenSslProvider();

// The module's one exported symbol.
inline constexpr char kModuleEntry[] = "varquil_crypto_provider";

}  // namespace varquil::crypto

#endif  // VARQUIL_CRYPTO_PROVIDER_H_
