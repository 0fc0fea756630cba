#ifndef VARQUIL_VERIFY_VERIFY_SIGNED_DATA_H_
#define VARQUIL_VERIFY_VERIFY_SIGNED_DATA_H_

#include <string_view>

#include "base/bytes.h"
#include "base/error.h"
#include "crypto/public_key.h"
#include "x509/algorithm.h"

namespace varquil::verify {

// Decodes a whole SubjectPublicKeyInfo TLV into a key that VerifySignedData
// can check any number of signatures with (decoding costs more than many a
// check); fails with "x509: cannot parse the issuer's public key".
[[nodiscard]] Result<crypto::PublicKey> ParseIssuerKey(ByteView spki);

// The only place that has OpenSSL (through crypto/) check a signature.
//
// Checks that `signature` is a valid signature by `key` (from
// ParseIssuerKey) over `signed_data`, made with `scheme`. RSA PKCS#1 v1.5,
// RSA-PSS, ECDSA and Ed25519 are checked. Schemes built on MD5 or SHA-1 are
// refused before any work, so that no trusted key can vouch for a
// certificate through a broken hash; DSA and unknown schemes are refused as
// unimplemented. The error says why, e.g.
// "x509: cannot verify signature: insecure algorithm SHA1-RSA".
[[nodiscard]] Result<void> VerifySignedData(x509::SignatureScheme scheme,
                                            ByteView signed_data,
                                            ByteView signature,
                                            const crypto::PublicKey& key);
// The same with the key given as a SubjectPublicKeyInfo TLV.
[[nodiscard]] Result<void> VerifySignedData(x509::SignatureScheme scheme,
                                            ByteView signed_data,
                                            ByteView signature, ByteView spki);

// Refuses keys too weak to vouch for anything, for the same reason as
// broken hashes: RSA keys under 1024 bits, and EC keys on curves other than
// P-224, P-256, P-384 and P-521 (a curve such as P-192 no longer resists
// an attacker, and explicit parameters may describe a weak one). Errors:
// "x509: cannot verify signature: RSA key of %d bits is too weak (at least
// 1024 bits)", "x509: cannot verify signature: elliptic curve not allowed
// (P-224, P-256, P-384 or P-521)".
[[nodiscard]] Result<void> CheckKeyStrength(const x509::PublicKeyInfo& key);

}  // namespace varquil::verify

#endif  // VARQUIL_VERIFY_VERIFY_SIGNED_DATA_H_
