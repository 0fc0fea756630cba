#ifndef VARQUIL_VERIFY_VERIFY_SIGNED_DATA_H_
#define VARQUIL_VERIFY_VERIFY_SIGNED_DATA_H_

#include <array>
#include <string_view>
#include <utility>

#include "base/bytes.h"
#include "base/error.h"
#include "x509/algorithm.h"

struct evp_pkey_st;
struct evp_pkey_ctx_st;

namespace varquil::verify {

// A public key decoded once for any number of signature checks (decoding
// costs more than many a check), with the verification context of each
// scheme it is used with kept beside it once set up. Move-only; one thread
// at a time.
class PublicKey {
 public:
  // Decodes a whole SubjectPublicKeyInfo TLV; fails with "x509: cannot
  // parse the issuer's public key".
  [[nodiscard]] static Result<PublicKey> FromSpki(ByteView spki);

  PublicKey(PublicKey&& other) noexcept
      : key_(std::exchange(other.key_, nullptr)),
        prepared_(std::exchange(other.prepared_, {})) {}
  PublicKey& operator=(PublicKey&& other) noexcept {
    std::swap(key_, other.key_);
    std::swap(prepared_, other.prepared_);
    return *this;
  }
  PublicKey(const PublicKey&) = delete;
  PublicKey& operator=(const PublicKey&) = delete;
  ~PublicKey();

 private:
  static constexpr size_t kSchemes =
      static_cast<size_t>(x509::SignatureScheme::kEd25519) + 1;

  explicit PublicKey(evp_pkey_st* key) : key_(key) {}
  // The context set up to verify digests under `scheme`; null when
  // OpenSSL refuses. Made on first use.
  evp_pkey_ctx_st* Prepared(x509::SignatureScheme scheme) const;

  friend Result<void> VerifySignedData(x509::SignatureScheme, ByteView,
                                       ByteView, const PublicKey&);
  evp_pkey_st* key_ = nullptr;
  mutable std::array<evp_pkey_ctx_st*, kSchemes> prepared_{};
};

// The only place that asks OpenSSL to check a signature.
//
// Checks that `signature` is a valid signature by the key in `spki` (a whole
// SubjectPublicKeyInfo TLV) over `signed_data`, made with `scheme`. RSA
// PKCS#1 v1.5, RSA-PSS, ECDSA and Ed25519 are checked. Schemes built on MD5
// or SHA-1 are refused before any work, so that no trusted key can vouch for
// a certificate through a broken hash; DSA and unknown schemes are refused
// as unimplemented. The error says why, e.g.
// "x509: cannot verify signature: insecure algorithm SHA1-RSA".
[[nodiscard]] Result<void> VerifySignedData(x509::SignatureScheme scheme,
                                            ByteView signed_data,
                                            ByteView signature,
                                            const PublicKey& key);
// The same with the key given as a SubjectPublicKeyInfo TLV.
[[nodiscard]] Result<void> VerifySignedData(x509::SignatureScheme scheme,
                                            ByteView signed_data,
                                            ByteView signature, ByteView spki);

// The scheme's name in messages ("SHA256-RSA", "ECDSA-SHA384", ...).
std::string_view SignatureSchemeName(x509::SignatureScheme scheme);

}  // namespace varquil::verify

#endif  // VARQUIL_VERIFY_VERIFY_SIGNED_DATA_H_
