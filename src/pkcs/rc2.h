#ifndef VARQUIL_PKCS_RC2_H_
#define VARQUIL_PKCS_RC2_H_

// RC2 (RFC 2268), for the PKCS#12 stores that still use it. OpenSSL keeps
// RC2 in its legacy provider, which a machine need not be able to load, so
// the cipher is written here; it is only ever used to decrypt stores.

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/bytes.h"

namespace varquil::pkcs {

class Rc2 {
 public:
  static constexpr size_t kBlockSize = 8;
  using Block = std::array<uint8_t, kBlockSize>;

  // Expands `key` (1 to 128 bytes) for `effective_bits` (1 to 1024), as in
  // RFC 2268 section 2. Keys outside these bounds are a programming error.
  Rc2(ByteView key, int effective_bits);

  Block EncryptBlock(const Block& plain) const;
  Block DecryptBlock(const Block& cipher) const;

 private:
  std::array<uint16_t, 64> expanded_key_{};
};

// CBC decryption of whole blocks; `cipher_text.size()` must be a multiple of
// the block size. No padding is removed.
Bytes Rc2CbcDecrypt(const Rc2& rc2, const Rc2::Block& iv, ByteView cipher_text);
// CBC encryption of whole blocks, for building test data.
Bytes Rc2CbcEncrypt(const Rc2& rc2, const Rc2::Block& iv, ByteView plain_text);

}  // namespace varquil::pkcs

#endif  // VARQUIL_PKCS_RC2_H_
