#ifndef VARQUIL_CRYPTO_PUBLIC_KEY_H_
#define VARQUIL_CRYPTO_PUBLIC_KEY_H_

// Public keys for signature checks, decoded and used in OpenSSL.

#include <optional>
#include <string>
#include <utility>

#include "base/bytes.h"
#include "crypto/hash.h"

namespace varquil::crypto {

struct KeyHandle;

enum class KeyKind { kRsa, kRsaPss, kEc, kEd25519, kOther };

enum class SignaturePadding { kPkcs1, kPss };

// A decoded key, with the verification context of each (hash, padding)
// pair it is used with kept once set up: setting one up costs several times
// a check. Move-only; one thread at a time.
class PublicKey {
 public:
  // Decodes a whole SubjectPublicKeyInfo TLV; nullopt when OpenSSL cannot
  // read the bytes as a key, or bytes follow it.
  [[nodiscard]] static std::optional<PublicKey> Parse(ByteView spki);

  PublicKey(PublicKey&& other) noexcept
      : key_(std::exchange(other.key_, nullptr)) {}
  PublicKey& operator=(PublicKey&& other) noexcept {
    std::swap(key_, other.key_);
    return *this;
  }
  PublicKey(const PublicKey&) = delete;
  PublicKey& operator=(const PublicKey&) = delete;
  ~PublicKey();

  // False once moved from; such a key is of kind kOther and verifies
  // nothing.
  explicit operator bool() const { return key_ != nullptr; }

  KeyKind Kind() const;
  // OpenSSL's name of the key type, e.g. "DSA"; "(unknown)" when it has
  // none.
  std::string TypeName() const;

  // Whether `signature` is a valid signature over the `hash` digest of
  // `data`. With kPss the parameters are those of the hash: MGF1 with the
  // same hash, a salt as long as the digest, trailer 1.
  [[nodiscard]] bool VerifyDigest(Hash hash, SignaturePadding padding,
                                  ByteView data, ByteView signature) const;
  // Whether `signature` is a valid signature over `data` itself, for
  // schemes that hash internally (Ed25519).
  [[nodiscard]] bool VerifyMessage(ByteView data, ByteView signature) const;

 private:
  explicit PublicKey(KeyHandle* key) : key_(key) {}

  KeyHandle* key_;
};

}  // namespace varquil::crypto

#endif  // VARQUIL_CRYPTO_PUBLIC_KEY_H_
