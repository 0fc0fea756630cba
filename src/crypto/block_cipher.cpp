/*
 * Decrypts CBC data through OpenSSL's EVP interface, keeping no state between calls. Sizes are
 * checked first, then initialisation, switching padding off, update and final run in that order,
 * and each failure gives the same error.
 */
#include "crypto/block_cipher.h"

#include <openssl/evp.h>

#include <climits>

#include "crypto/openssl_internal.h"
#include "crypto/openssl_ptr.h"

namespace varquil::crypto {
namespace {

const EVP_CIPHER* Cipher(BlockCipher cipher) {
  switch (cipher) {
    case BlockCipher::kDesEde3:
      return EVP_des_ede3_cbc();
    case BlockCipher::kAes128:
      return EVP_aes_128_cbc();
    case BlockCipher::kAes192:
      return EVP_aes_192_cbc();
    case BlockCipher::kAes256:
      return EVP_aes_256_cbc();
  }
  return nullptr;
}

}  // namespace

// OpenSSL's padding stays off: the caller checks the padding with its own
// message.
Result<Bytes> CbcDecrypt(BlockCipher cipher, ByteView key, ByteView iv,
                         ByteView cipher_text) {
  using internal::Failed;
  // EVP takes the key and IV as bare pointers and reads as many bytes as the cipher needs, so
  // their sizes must be verified before initialisation.
  const EVP_CIPHER* evp = Cipher(cipher);
  // OpenSSL counts in int.
  if (evp == nullptr || key.size() != KeySize(cipher) ||
      iv.size() != BlockSize(cipher) || cipher_text.size() > INT_MAX / 2) {
    return Failed("decryption");
  }
  EvpCipherCtxPtr context(EVP_CIPHER_CTX_new());
  // The spare block is the output room EVP_DecryptUpdate may require. 32 bytes of AES input get a
  // 48-byte buffer, which the final resize cuts to 32.
  Bytes plain(cipher_text.size() + BlockSize(cipher));
  int written = 0;
  int final_written = 0;
  if (!context ||
      EVP_DecryptInit_ex(context.get(), evp, nullptr, key.data(), iv.data()) !=
          1 ||
      EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1 ||
      EVP_DecryptUpdate(context.get(), plain.data(), &written,
                        cipher_text.data(),
                        static_cast<int>(cipher_text.size())) != 1 ||
      EVP_DecryptFinal_ex(context.get(), plain.data() + written,
                          &final_written) != 1) {
    return Failed("decryption");
  }
  plain.resize(written + final_written);
  return plain;
}

}  // namespace varquil::crypto
