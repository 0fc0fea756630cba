/*
 * Computes iterated digests, HMACs and PBKDF2 keys through OpenSSL, and compares byte strings
 * without stopping at the first difference. The computing functions share the digest objects held
 * by FetchedDigest and report errors through Failed.
 */
#include "crypto/hash.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <climits>
#include <cstdint>
#include <string>

#include "crypto/openssl_internal.h"
#include "crypto/openssl_ptr.h"

namespace varquil::crypto {

namespace internal {

// The first call fetches all four digests, and they live until the process ends, so callers must
// not free them. A failed fetch leaves a null that is never retried, hence the null check in each
// caller.
const EVP_MD* FetchedDigest(Hash hash) {
  static EVP_MD* const kSha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  static EVP_MD* const kSha256 = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
  static EVP_MD* const kSha384 = EVP_MD_fetch(nullptr, "SHA2-384", nullptr);
  static EVP_MD* const kSha512 = EVP_MD_fetch(nullptr, "SHA2-512", nullptr);
  switch (hash) {
    case Hash::kSha1:
      return kSha1;
    case Hash::kSha256:
      return kSha256;
    case Hash::kSha384:
      return kSha384;
    case Hash::kSha512:
      return kSha512;
  }
  return nullptr;
}

std::unexpected<Error> Failed(const char* what) {
  // Empties this thread's OpenSSL error queue, so that old entries are not blamed on a later call.
  ERR_clear_error();
  return MakeError(std::string(what) + " failed in OpenSSL");
}

}  // namespace internal

using internal::Failed;
using internal::FetchedDigest;

// `rounds` counts every hash, including the one over the parts: 3 means that one plus two passes
// of the loop. Values below 1 still hash once.
Result<Bytes> IteratedDigest(Hash hash, std::span<const ByteView> parts,
                             int rounds) {
  const EVP_MD* md = FetchedDigest(hash);
  const size_t size = DigestSize(hash);
  EvpMdCtxPtr context(EVP_MD_CTX_new());
  std::array<uint8_t, EVP_MAX_MD_SIZE> digest{};
  if (md == nullptr || !context ||
      EVP_DigestInit_ex2(context.get(), md, nullptr) != 1) {
    return Failed("hashing");
  }
  for (ByteView part : parts) {
    if (EVP_DigestUpdate(context.get(), part.data(), part.size()) != 1) {
      return Failed("hashing");
    }
  }
  if (EVP_DigestFinal_ex(context.get(), digest.data(), nullptr) != 1) {
    return Failed("hashing");
  }
  // Re-initialising without naming the digest again keeps the rounds free
  // of lookups, which would cost more than the hash.
  for (int round = 1; round < rounds; ++round) {
    if (EVP_DigestInit_ex2(context.get(), nullptr, nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), digest.data(), size) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest.data(), nullptr) != 1) {
      return Failed("hashing");
    }
  }
  // The array has room for the largest digest; SHA-256 fills just 32 bytes of it.
  return Bytes(digest.begin(), digest.begin() + size);
}

Result<Bytes> Hmac(Hash hash, ByteView key, ByteView data) {
  const EVP_MD* md = FetchedDigest(hash);
  Bytes mac(EVP_MAX_MD_SIZE);
  unsigned int size = 0;
  // OpenSSL wants a non-null key pointer even for an empty key.
  static constexpr uint8_t kNoKey = 0;
  if (md == nullptr || key.size() > INT_MAX ||
      HMAC(md, key.empty() ? &kNoKey : key.data(), static_cast<int>(key.size()),
           data.data(), data.size(), mac.data(), &size) == nullptr) {
    return Failed("HMAC");
  }
  mac.resize(size);
  return mac;
}

Result<Bytes> Pbkdf2(Hash prf, std::string_view password, ByteView salt,
                     int iterations, size_t length) {
  const EVP_MD* md = FetchedDigest(prf);
  // These limits come before the casts to int, which could otherwise turn a large size negative.
  if (md == nullptr || password.size() > INT_MAX || salt.size() > INT_MAX ||
      length > INT_MAX) {
    return Failed("PBKDF2");
  }
  Bytes key(length);
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        salt.data(), static_cast<int>(salt.size()), iterations,
                        md, static_cast<int>(length), key.data()) != 1) {
    return Failed("PBKDF2");
  }
  return key;
}

bool ConstantTimeEqual(ByteView a, ByteView b) {
  // Different lengths return at once, so the running time does reveal a length mismatch.
  if (a.size() != b.size()) return false;
  // Volatile keeps the compiler from ending the loop at the first
  // difference.
  volatile uint8_t difference = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    // OR never clears a bit: 0x01 against 0x03 leaves 0x02 set whatever follows.
    difference = static_cast<uint8_t>(difference | (a[i] ^ b[i]));
  }
  return difference == 0;
}

}  // namespace varquil::crypto
