#include "crypto/hash.h"

#include "crypto/provider.h"

namespace varquil::crypto {

Result<Bytes> IteratedDigest(Hash hash, std::span<const ByteView> parts,
                             int rounds) {
  Result<const Provider*> provider = GetProvider();
  if (!provider) return std::unexpected(provider.error());
  return (*provider)->iterated_digest(hash, parts, rounds);
}

Result<Bytes> Hmac(Hash hash, ByteView key, ByteView data) {
  Result<const Provider*> provider = GetProvider();
  if (!provider) return std::unexpected(provider.error());
  return (*provider)->hmac(hash, key, data);
}

Result<Bytes> Pbkdf2(Hash prf, std::string_view password, ByteView salt,
                     int iterations, size_t length) {
  Result<const Provider*> provider = GetProvider();
  if (!provider) return std::unexpected(provider.error());
  return (*provider)->pbkdf2(prf, password, salt, iterations, length);
}

bool ConstantTimeEqual(ByteView a, ByteView b) {
  if (a.size() != b.size()) return false;
  // Volatile keeps the compiler from ending the loop at the first
  // difference.
  volatile uint8_t difference = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    difference = static_cast<uint8_t>(difference | (a[i] ^ b[i]));
  }
  return difference == 0;
}

}  // namespace varquil::crypto
