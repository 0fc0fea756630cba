#ifndef VARQUIL_VERIFY_VERIFY_SIGNED_DATA_H_
#define VARQUIL_VERIFY_VERIFY_SIGNED_DATA_H_

#include <string_view>
#include <utility>

#include "base/bytes.h"
#include "base/error.h"
#include "x509/algorithm.h"

struct evp_pkey_st;

namespace varquil::verify {

// A public key decoded once for any number of signature checks (decoding
// costs more than many a check). Move-only.
class PublicKey {
 public:
  // Decodes a whole SubjectPublicKeyInfo TLV; fails with "x509: cannot
  // parse the issuer's public key".
  [[nodiscard]] static Result<PublicKey> FromSpki(ByteView spki);

  PublicKey(PublicKey&& other) noexcept
      : key_(std::exchange(other.key_, nullptr)) {}
  PublicKey& operator=(PublicKey&& other) noexcept {
    std::swap(key_, other.key_);
    return *this;
  }
  PublicKey(const PublicKey&) = delete;
  PublicKey& operator=(const PublicKey&) = delete;
  ~PublicKey();

 private:
  explicit PublicKey(evp_pkey_st* key) : key_(key) {}
  friend Result<void> VerifySignedData(x509::SignatureScheme, ByteView,
                                       ByteView, const PublicKey&);
  evp_pkey_st* key_ = nullptr;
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
