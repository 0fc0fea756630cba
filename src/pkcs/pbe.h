#ifndef VARQUIL_PKCS_PBE_H_
#define VARQUIL_PKCS_PBE_H_

// Password-based cryptography of PKCS#12 stores: the password's encodings,
// the key derivations of RFC 7292 Appendix B and of PBKDF2 (RFC 8018), HMAC,
// and decryption under the PKCS#12 PBE algorithms and PBES2. OpenSSL does
// the hashing, HMAC, PBKDF2, AES and 3DES (crypto/); RC2 is our own
// (rc2.h). Whatever needs OpenSSL fails with "pkcs12: " and the crypto
// layer's error when OpenSSL cannot be loaded.
//
// Every iteration count is checked against a limit before any derivation
// runs, so a hostile store cannot keep the program busy for hours.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "asn1/der.h"
#include "base/bytes.h"
#include "base/error.h"
#include "crypto/hash.h"
#include "x509/algorithm.h"

namespace varquil::pkcs {

// The largest iteration count accepted anywhere in a store. Well above what
// tools write (2048 for openssl, 600,000 at most in current advice), and
// about a few seconds of SHA-1.
inline constexpr int64_t kMaxPkcs12Iterations = 10'000'000;

// A password in the two forms the algorithms take.
struct Pkcs12Password {
  // BMPString (UTF-16BE) followed by two zero bytes, for Appendix B; empty
  // for the zero-length password that some writers use instead of "".
  Bytes bmp;
  // The password's bytes as given, for PBKDF2.
  std::string utf8;
};

// Encodes a UTF-8 password. Bytes that are not UTF-8 count as U+FFFD.
// Error: "pkcs12: string contains characters that cannot be encoded in
// UCS-2" for a character outside the Basic Multilingual Plane.
[[nodiscard]] Result<Pkcs12Password> EncodePassword(std::string_view password);

// The ID byte of an Appendix B derivation: what the bytes are for.
enum class DerivedPurpose : uint8_t { kKey = 1, kIv = 2, kMac = 3 };

// RFC 7292 Appendix B.2 with `hash`; `iterations` must have passed
// IterationLimit::Take.
[[nodiscard]] Result<Bytes> DeriveAppendixB(crypto::Hash hash,
                                            ByteView bmp_password,
                                            ByteView salt, int iterations,
                                            DerivedPurpose purpose,
                                            size_t length);

// Pbkdf2 and Hmac are crypto::Pbkdf2 and crypto::Hmac with the store
// reader's errors. Both names take the same arguments in crypto/, which
// argument-dependent lookup finds through crypto::Hash: call these as
// pkcs::Pbkdf2 and pkcs::Hmac.

// PBKDF2 with HMAC-`prf`; `iterations` must have passed IterationLimit::Take.
[[nodiscard]] Result<Bytes> Pbkdf2(crypto::Hash prf, std::string_view password,
                                   ByteView salt, int iterations,
                                   size_t length);

[[nodiscard]] Result<Bytes> Hmac(crypto::Hash digest, ByteView key,
                                 ByteView data);

// What one input may spend on derivations in all: five at the ceiling (a
// MAC tried twice, two encryptedData and a key), so that many stores in one
// input cannot add up to hours either.
inline constexpr int64_t kPkcs12IterationBudget = 5 * kMaxPkcs12Iterations;

// Checks iteration counts before they are spent: each against a ceiling
// and, when a budget is given, all of them together against what is left
// of it.
class IterationLimit {
 public:
  // `per_count` is capped at kMaxPkcs12Iterations. `budget`, when not null,
  // may be shared with other calls and must outlive this object.
  explicit IterationLimit(int64_t per_count = kMaxPkcs12Iterations,
                          int64_t* budget = nullptr);

  // Checks `count` and charges it to the budget. Errors: "pkcs12: iteration
  // count N exceeds the limit of M", "pkcs12: iteration count N is not
  // positive", "pkcs12: iteration count N exceeds the M left for this
  // input".
  [[nodiscard]] Result<int> Take(int64_t count);

 private:
  int64_t per_count_;
  int64_t* budget_;
};

// Which algorithm reads PBKDF2-params; the messages name it.
enum class Pbkdf2Use { kPbes2, kPbmac1 };

// PBKDF2-params (RFC 8018 A.2). The salt must be an OCTET STRING and the
// PRF HMAC with SHA-1 (also when absent), SHA-256 or SHA-512.
struct Pbkdf2Params {
  ByteView salt;
  int iterations = 0;
  std::optional<int64_t> key_length;
  crypto::Hash prf = crypto::Hash::kSha1;
};
[[nodiscard]] Result<Pbkdf2Params> ReadPbkdf2Params(ByteView parameters,
                                                    Pbkdf2Use use,
                                                    IterationLimit& limit);

// Decrypts `cipher_text` under `algorithm`: pbeWithSHAAnd3-KeyTripleDES-CBC,
// pbeWithSHAAnd128BitRC2-CBC, pbeWithSHAAnd40BitRC2-CBC, or PBES2 with
// PBKDF2 and AES-CBC. Checks and removes the padding of RFC 5652 6.3.
// Errors are the "pkcs12: ..." texts of the store reader, or the ASN.1
// layer's for malformed parameters.
[[nodiscard]] Result<Bytes> PbeDecrypt(
    const x509::AlgorithmIdentifier& algorithm, ByteView cipher_text,
    const Pkcs12Password& password, IterationLimit& limit);

}  // namespace varquil::pkcs

#endif  // VARQUIL_PKCS_PBE_H_
