#ifndef VARQUIL_X509_ALGORITHM_H_
#define VARQUIL_X509_ALGORITHM_H_

// Signature and public-key algorithms as the certificate parser decodes
// them once from their AlgorithmIdentifiers. The report names them and path
// validation verifies with them, so both read the same decision.

#include <optional>
#include <string_view>

#include "asn1/der.h"
#include "base/bytes.h"
#include "base/error.h"
#include "x509/oid.h"

namespace varquil::x509 {

// AlgorithmIdentifier ::= SEQUENCE {
//   algorithm   OBJECT IDENTIFIER,
//   parameters  ANY DEFINED BY algorithm OPTIONAL }
// A view into the encoding it was read from, as the certificate record's
// other fields are: those bytes must outlive it. In a Certificate the
// record's `der` keeps them; the PKCS readers use an identifier only while
// the input they were given is alive. One built by hand (tests, constants)
// owns its OID through Oid::FromString and points `parameters` at bytes
// that the caller keeps.
struct AlgorithmIdentifier {
  Oid algorithm;
  // The whole TLV of the parameters (tag and length included), when present.
  std::optional<ByteView> parameters;
};

// Reads the next element of `parser` as an AlgorithmIdentifier. Errors: the
// asn1 reader's, or "x509: AlgorithmIdentifier: unexpected data after
// parameters" when the SEQUENCE holds more than its two fields.
[[nodiscard]] Result<AlgorithmIdentifier> ReadAlgorithmIdentifier(
    asn1::Parser& parser);

enum class HashAlgorithm { kMd5, kSha1, kSha256, kSha384, kSha512 };

// A signature algorithm this program knows. The three RSASSA-PSS values
// stand for one parameter set each: the hash, MGF1 with the same hash, a
// salt as long as the hash and the trailer field 1. Any other RSASSA-PSS
// parameters, and Ed25519 with parameters, are kUnknown.
enum class SignatureScheme {
  kUnknown,
  kMd5Rsa,
  kSha1Rsa,
  kSha256Rsa,
  kSha384Rsa,
  kSha512Rsa,
  kDsaSha1,
  kDsaSha256,
  kEcdsaSha1,
  kEcdsaSha256,
  kEcdsaSha384,
  kEcdsaSha512,
  kSha256RsaPss,
  kSha384RsaPss,
  kSha512RsaPss,
  kEd25519,
};

enum class KeyType { kUnknown, kRsa, kDsa, kEcdsa, kEd25519 };

// The curve of an ECDSA key; kNone for other keys, kOther for a curve named
// by another OID or given by explicit parameters.
enum class NamedCurve { kNone, kP224, kP256, kP384, kP521, kOther };

struct PublicKeyInfo {
  KeyType type = KeyType::kUnknown;
  NamedCurve curve = NamedCurve::kNone;
  // The bit length of an RSA key's modulus; 0 for other keys and for an RSA
  // key whose RSAPublicKey does not decode.
  int rsa_modulus_bits = 0;

  friend bool operator==(const PublicKeyInfo&, const PublicKeyInfo&) = default;
};

// The scheme's name, shown in the report and in messages: "SHA256-RSA",
// "ECDSA-SHA384", "SHA256-RSAPSS", "Ed25519" and so on; nullopt for
// kUnknown.
std::optional<std::string_view> SignatureSchemeName(SignatureScheme scheme);

// The hash a scheme signs with; nullopt for Ed25519 and kUnknown.
std::optional<HashAlgorithm> SignatureHash(SignatureScheme scheme);
bool IsRsaPss(SignatureScheme scheme);

// The scheme of a signatureAlgorithm field.
SignatureScheme IdentifySignatureScheme(const AlgorithmIdentifier& algorithm);

// The key of a SubjectPublicKeyInfo: its algorithm identifier and the bytes
// of its subjectPublicKey BIT STRING.
PublicKeyInfo IdentifyPublicKey(const AlgorithmIdentifier& algorithm,
                                ByteView public_key);

}  // namespace varquil::x509

#endif  // VARQUIL_X509_ALGORITHM_H_
