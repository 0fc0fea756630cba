#ifndef VARQUIL_CRYPTO_HASH_H_
#define VARQUIL_CRYPTO_HASH_H_

// Hashes, HMAC and PBKDF2. The sizes are known here; the computations run
// in OpenSSL, and each of them may fail with "<what> failed in OpenSSL"
// ("HMAC", "PBKDF2", "hashing").

#include <cstddef>
#include <span>
#include <string_view>

#include "base/bytes.h"
#include "base/error.h"

namespace varquil::crypto {

enum class Hash { kSha1, kSha256, kSha384, kSha512 };

// Output size in bytes.
constexpr size_t DigestSize(Hash hash) {
  switch (hash) {
    case Hash::kSha1:
      return 20;
    case Hash::kSha256:
      return 32;
    case Hash::kSha384:
      return 48;
    case Hash::kSha512:
      return 64;
  }
  return 0;
}

// Input block size in bytes.
constexpr size_t DigestBlockSize(Hash hash) {
  return hash == Hash::kSha384 || hash == Hash::kSha512 ? 128 : 64;
}

// H^rounds(parts[0] || parts[1] || ...): the hash of the concatenated
// parts, hashed again rounds - 1 times. `rounds` must be at least 1.
[[nodiscard]] Result<Bytes> IteratedDigest(Hash hash,
                                           std::span<const ByteView> parts,
                                           int rounds);

[[nodiscard]] Result<Bytes> Hmac(Hash hash, ByteView key, ByteView data);

// PBKDF2 (RFC 8018) with HMAC-`prf`; `iterations` must be positive.
[[nodiscard]] Result<Bytes> Pbkdf2(Hash prf, std::string_view password,
                                   ByteView salt, int iterations,
                                   size_t length);

// Compares in time that depends on the sizes only, as a MAC check must.
[[nodiscard]] bool ConstantTimeEqual(ByteView a, ByteView b);

}  // namespace varquil::crypto

#endif  // VARQUIL_CRYPTO_HASH_H_
