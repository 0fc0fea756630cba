#include "crypto/block_cipher.h"

#include "crypto/provider.h"

namespace varquil::crypto {

Result<Bytes> CbcDecrypt(BlockCipher cipher, ByteView key, ByteView iv,
                         ByteView cipher_text) {
  Result<const Provider*> provider = GetProvider();
  if (!provider) return std::unexpected(provider.error());
  return (*provider)->cbc_decrypt(cipher, key, iv, cipher_text);
}

}  // namespace varquil::crypto
