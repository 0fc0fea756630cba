#ifndef VARQUIL_CRYPTO_BLOCK_CIPHER_H_
#define VARQUIL_CRYPTO_BLOCK_CIPHER_H_

// CBC decryption under the block ciphers of PKCS#12 stores, run in OpenSSL.

#include <cstddef>

#include "base/bytes.h"
#include "base/error.h"

namespace varquil::crypto {

enum class BlockCipher { kDesEde3, kAes128, kAes192, kAes256 };

constexpr size_t KeySize(BlockCipher cipher) {
  switch (cipher) {
    case BlockCipher::kDesEde3:
      return 24;
    case BlockCipher::kAes128:
      return 16;
    case BlockCipher::kAes192:
      return 24;
    case BlockCipher::kAes256:
      return 32;
  }
  return 0;
}

constexpr size_t BlockSize(BlockCipher cipher) {
  return cipher == BlockCipher::kDesEde3 ? 8 : 16;
}

// Decrypts whole blocks in CBC mode and leaves any padding in place: the
// caller checks it with its own message. `key` must be KeySize(cipher)
// bytes, `iv` BlockSize(cipher) bytes and `cipher_text` a multiple of the
// block size. The error is "decryption failed in OpenSSL".
[[nodiscard]] Result<Bytes> CbcDecrypt(BlockCipher cipher, ByteView key,
                                       ByteView iv, ByteView cipher_text);

}  // namespace varquil::crypto

#endif  // VARQUIL_CRYPTO_BLOCK_CIPHER_H_
