/*
 * Turns the AlgorithmIdentifier structures of a certificate into enum values that the rest of the
 * program can switch on. ReadAlgorithmIdentifier splits the OID from the still encoded parameters;
 * IdentifySignatureScheme and IdentifyPublicKey then match the OID and decode the parameters only
 * where they change the answer, as for RSA-PSS and elliptic curves. Input that the identifying
 * functions do not recognise yields kUnknown, kOther, a size of 0 or default fields, not an error,
 * so callers must test for those values. The lookup tables are constant and nothing else is
 * shared.
 */
#include "x509/algorithm.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "asn1/der.h"
#include "asn1/oid.h"
#include "x509/oids.h"

namespace varquil::x509 {
namespace {

using asn1::OidIs;

// Lets an Oid be compared as directly as raw content bytes. The call inside picks the asn1
// overload, because oid.der is not itself an Oid; the using declaration above keeps that overload
// visible beside this one.
bool OidIs(const Oid& oid, std::span<const uint8_t> expected) {
  return OidIs(oid.der, expected);
}

// One row of the OID lookup. Several OIDs may lead to one scheme, as the two for kSha1Rsa do, so
// the table cannot be read backwards to find the OID of a scheme.
struct SchemeOid {
  std::span<const uint8_t> oid;
  SignatureScheme scheme;
};

// The schemes named by their OID alone. Their parameters (NULL or absent)
// are not looked at.
const std::array<SchemeOid, 12> kSchemesByOid = {{
    {oids::kMd5WithRsa, SignatureScheme::kMd5Rsa},
    {oids::kSha1WithRsa, SignatureScheme::kSha1Rsa},
    {oids::kSha1WithRsaOiw, SignatureScheme::kSha1Rsa},
    {oids::kSha256WithRsa, SignatureScheme::kSha256Rsa},
    {oids::kSha384WithRsa, SignatureScheme::kSha384Rsa},
    {oids::kSha512WithRsa, SignatureScheme::kSha512Rsa},
    {oids::kDsaWithSha1, SignatureScheme::kDsaSha1},
    {oids::kDsaWithSha256, SignatureScheme::kDsaSha256},
    {oids::kEcdsaWithSha1, SignatureScheme::kEcdsaSha1},
    {oids::kEcdsaWithSha256, SignatureScheme::kEcdsaSha256},
    {oids::kEcdsaWithSha384, SignatureScheme::kEcdsaSha384},
    {oids::kEcdsaWithSha512, SignatureScheme::kEcdsaSha512},
}};

// AlgorithmIdentifier ::= SEQUENCE { algorithm OID, parameters ANY }
// for a hash function, whose parameters must be absent or NULL. Returns the
// OID's content, or nullopt when the element is anything else.
std::optional<ByteView> ReadHashAlgorithm(asn1::Parser& parser) {
  asn1::Parser identifier;
  if (!parser.ReadSequence(&identifier)) return std::nullopt;
  auto oid = identifier.ReadOid();
  if (!oid) return std::nullopt;
  if (identifier.HasMore() && !identifier.ReadNull()) return std::nullopt;
  // Parameters were absent or a NULL that has now been consumed, so whatever is left is surplus
  // and spoils the identifier.
  if (identifier.HasMore()) return std::nullopt;
  return *oid;
}

// The fields of RSASSA-PSS-params (RFC 4055 3.1). An absent hash stands for
// the SHA-1 default, which no accepted parameter set uses.
struct PssParameters {
  // Both hashes are views into the parsed encoding and must not outlive it.
  std::optional<ByteView> hash;
  std::optional<ByteView> mask_gen_hash;  // MGF1's hash; absent: SHA-1
  // This and the trailer start at their ASN.1 defaults, so a field left out of the encoding needs
  // no further handling.
  int64_t salt_length = 20;
  int64_t trailer_field = 1;
};

// Reads the parameters' whole encoding; nullopt when it is not a well-formed
// RSASSA-PSS-params with nothing after it.
std::optional<PssParameters> ParsePssParameters(ByteView encoding) {
  asn1::Parser outer(encoding);
  asn1::Parser params;
  // The fields are read in tag order, each at most once. One that is repeated or out of order
  // stays unread and is caught by the HasMore test at the end.
  if (!outer.ReadSequence(&params) || outer.HasMore()) return std::nullopt;
  PssParameters result;
  asn1::Parser field;

  // hashAlgorithm [0] HashAlgorithm DEFAULT sha1
  auto present = params.ReadOptionalConstructed(
      asn1::ContextSpecificConstructed(0), &field);
  // Two levels of result: a failed read ends the parsing, while a successful read of false means
  // the field is absent and its default stands.
  if (!present) return std::nullopt;
  if (*present) {
    result.hash = ReadHashAlgorithm(field);
    // The explicit tag must wrap exactly one element, so data after it is refused; the other
    // fields follow the same rule.
    if (!result.hash || field.HasMore()) return std::nullopt;
  }

  // maskGenAlgorithm [1] MaskGenAlgorithm DEFAULT mgf1SHA1
  //   MaskGenAlgorithm ::= SEQUENCE { OID id-mgf1, HashAlgorithm }
  present = params.ReadOptionalConstructed(asn1::ContextSpecificConstructed(1),
                                           &field);
  if (!present) return std::nullopt;
  if (*present) {
    asn1::Parser mask_gen;
    if (!field.ReadSequence(&mask_gen) || field.HasMore()) return std::nullopt;
    auto mask_gen_oid = mask_gen.ReadOid();
    // Only MGF1 is accepted, so another function ends the reading.
    if (!mask_gen_oid || !OidIs(*mask_gen_oid, oids::kMgf1))
      return std::nullopt;
    result.mask_gen_hash = ReadHashAlgorithm(mask_gen);
    if (!result.mask_gen_hash || mask_gen.HasMore()) return std::nullopt;
  }

  // saltLength [2] INTEGER DEFAULT 20
  present = params.ReadOptionalConstructed(asn1::ContextSpecificConstructed(2),
                                           &field);
  if (!present) return std::nullopt;
  if (*present) {
    auto salt_length = field.ReadSmallInteger();
    if (!salt_length || field.HasMore()) return std::nullopt;
    // Any small integer is accepted at this point; PssScheme decides which lengths count.
    result.salt_length = *salt_length;
  }

  // trailerField [3] TrailerField DEFAULT trailerFieldBC (1)
  present = params.ReadOptionalConstructed(asn1::ContextSpecificConstructed(3),
                                           &field);
  if (!present) return std::nullopt;
  if (*present) {
    auto trailer_field = field.ReadSmallInteger();
    if (!trailer_field || field.HasMore()) return std::nullopt;
    result.trailer_field = *trailer_field;
  }

  if (params.HasMore()) return std::nullopt;
  return result;
}

// A parameter set that is accepted as a whole. The salt is as long as the digest in bytes: 32 for
// SHA-256, 48 for SHA-384, 64 for SHA-512.
struct PssVariant {
  std::span<const uint8_t> hash;
  int64_t salt_length;
  SignatureScheme scheme;
};
const std::array<PssVariant, 3> kPssVariants = {{
    {oids::kSha256, 32, SignatureScheme::kSha256RsaPss},
    {oids::kSha384, 48, SignatureScheme::kSha384RsaPss},
    {oids::kSha512, 64, SignatureScheme::kSha512RsaPss},
}};

// Maps the parameters to a scheme only if both hashes and the salt length match one row. SHA-256
// for both with a salt of 32 gives kSha256RsaPss; leaving out the salt means 20, which fits no row
// and gives kUnknown.
SignatureScheme PssScheme(const std::optional<ByteView>& parameters) {
  if (!parameters) return SignatureScheme::kUnknown;
  const std::optional<PssParameters> pss = ParsePssParameters(*parameters);
  // The hashes must be present before the loop dereferences them. An absent one means SHA-1, which
  // has no row anyway.
  if (!pss || !pss->hash || !pss->mask_gen_hash || pss->trailer_field != 1) {
    return SignatureScheme::kUnknown;
  }
  for (const PssVariant& variant : kPssVariants) {
    if (OidIs(*pss->hash, variant.hash) &&
        OidIs(*pss->mask_gen_hash, variant.hash) &&
        pss->salt_length == variant.salt_length) {
      return variant.scheme;
    }
  }
  return SignatureScheme::kUnknown;
}

// ECParameters ::= CHOICE { namedCurve OID, implicitCurve NULL,
//                           specifiedCurve SpecifiedECDomain }
NamedCurve CurveOf(const std::optional<ByteView>& parameters) {
  // kOther is also the answer for missing or undecodable parameters, and CheckKeyStrength refuses
  // it.
  if (!parameters) return NamedCurve::kOther;
  asn1::Parser parser(*parameters);
  // Only the namedCurve choice begins with an OID, so explicit or implicit parameters fail this
  // read.
  auto oid = parser.ReadOid();
  if (!oid || parser.HasMore()) return NamedCurve::kOther;
  if (OidIs(*oid, oids::kP224)) return NamedCurve::kP224;
  if (OidIs(*oid, oids::kP256)) return NamedCurve::kP256;
  if (OidIs(*oid, oids::kP384)) return NamedCurve::kP384;
  if (OidIs(*oid, oids::kP521)) return NamedCurve::kP521;
  return NamedCurve::kOther;
}

// RSAPublicKey ::= SEQUENCE { modulus INTEGER, publicExponent INTEGER }
// The bit length of a positive modulus; 0 when the key does not decode.
int RsaModulusBits(ByteView public_key) {
  asn1::Parser outer(public_key);
  asn1::Parser key;
  if (!outer.ReadSequence(&key) || outer.HasMore()) return 0;
  auto modulus = key.ReadInteger();
  // DER integers are signed, so a set top bit in the first byte means a negative modulus. A
  // positive one with that bit set carries a leading zero byte, stripped below.
  if (!modulus || modulus->empty() || ((*modulus)[0] & 0x80) != 0) return 0;
  ByteView digits = *modulus;
  while (!digits.empty() && digits[0] == 0) digits = digits.subspan(1);
  // A modulus of zero has no digits left; going on would read digits[0] out of range.
  if (digits.empty()) return 0;
  // Whole bytes after the first count 8 bits each, and the loop adds the significant bits of the
  // first. A modulus of 256 bytes starting with 0x80 gives 255 * 8 + 8 = 2048; starting with 0x01
  // it gives 2041.
  int bits = static_cast<int>(digits.size() - 1) * 8;
  for (unsigned top = digits[0]; top != 0; top >>= 1) ++bits;
  return bits;
}

struct SchemeName {
  SignatureScheme scheme;
  std::string_view name;
};

// These names end up in error texts, such as the insecure algorithm message of CheckScheme.
// kUnknown has no row, so SignatureSchemeName returns nullopt for it.
const std::array<SchemeName, 15> kSchemeNames = {{
    {SignatureScheme::kMd5Rsa, "MD5-RSA"},
    {SignatureScheme::kSha1Rsa, "SHA1-RSA"},
    {SignatureScheme::kSha256Rsa, "SHA256-RSA"},
    {SignatureScheme::kSha384Rsa, "SHA384-RSA"},
    {SignatureScheme::kSha512Rsa, "SHA512-RSA"},
    {SignatureScheme::kDsaSha1, "DSA-SHA1"},
    {SignatureScheme::kDsaSha256, "DSA-SHA256"},
    {SignatureScheme::kEcdsaSha1, "ECDSA-SHA1"},
    {SignatureScheme::kEcdsaSha256, "ECDSA-SHA256"},
    {SignatureScheme::kEcdsaSha384, "ECDSA-SHA384"},
    {SignatureScheme::kEcdsaSha512, "ECDSA-SHA512"},
    {SignatureScheme::kSha256RsaPss, "SHA256-RSAPSS"},
    {SignatureScheme::kSha384RsaPss, "SHA384-RSAPSS"},
    {SignatureScheme::kSha512RsaPss, "SHA512-RSAPSS"},
    {SignatureScheme::kEd25519, "Ed25519"},
}};

}  // namespace

Result<AlgorithmIdentifier> ReadAlgorithmIdentifier(asn1::Parser& parser) {
  asn1::Parser sequence;
  if (auto r = parser.ReadSequence(&sequence); !r) {
    return std::unexpected(r.error());
  }
  AlgorithmIdentifier out;
  //   algorithm   OBJECT IDENTIFIER,
  auto oid = sequence.ReadOid();
  if (!oid) return std::unexpected(oid.error());
  out.algorithm = *oid;
  //   parameters  ANY DEFINED BY algorithm OPTIONAL }
  if (sequence.HasMore()) {
    auto parameters = sequence.ReadTlv();
    if (!parameters) return std::unexpected(parameters.error());
    // The whole TLV is kept, tag and length included, because ParsePssParameters and CurveOf parse
    // it from its tag. An explicit NULL therefore counts as present parameters.
    out.parameters = parameters->encoding;
  }
  if (sequence.HasMore()) {
    return MakeError(
        "x509: AlgorithmIdentifier: unexpected data after parameters");
  }
  return out;
}

std::optional<std::string_view> SignatureSchemeName(SignatureScheme scheme) {
  for (const SchemeName& entry : kSchemeNames) {
    if (entry.scheme == scheme) return entry.name;
  }
  return std::nullopt;
}

// Nullopt covers two cases, Ed25519 and kUnknown, so a caller must rule out kUnknown before taking
// it to mean that the message is signed without a separate digest.
std::optional<HashAlgorithm> SignatureHash(SignatureScheme scheme) {
  switch (scheme) {
    case SignatureScheme::kMd5Rsa:
      return HashAlgorithm::kMd5;
    case SignatureScheme::kSha1Rsa:
    case SignatureScheme::kDsaSha1:
    case SignatureScheme::kEcdsaSha1:
      return HashAlgorithm::kSha1;
    case SignatureScheme::kSha256Rsa:
    case SignatureScheme::kDsaSha256:
    case SignatureScheme::kEcdsaSha256:
    case SignatureScheme::kSha256RsaPss:
      return HashAlgorithm::kSha256;
    case SignatureScheme::kSha384Rsa:
    case SignatureScheme::kEcdsaSha384:
    case SignatureScheme::kSha384RsaPss:
      return HashAlgorithm::kSha384;
    case SignatureScheme::kSha512Rsa:
    case SignatureScheme::kEcdsaSha512:
    case SignatureScheme::kSha512RsaPss:
      return HashAlgorithm::kSha512;
    case SignatureScheme::kEd25519:
    case SignatureScheme::kUnknown:
      return std::nullopt;
  }
  return std::nullopt;
}

bool IsRsaPss(SignatureScheme scheme) {
  return scheme == SignatureScheme::kSha256RsaPss ||
         scheme == SignatureScheme::kSha384RsaPss ||
         scheme == SignatureScheme::kSha512RsaPss;
}

SignatureScheme IdentifySignatureScheme(const AlgorithmIdentifier& algorithm) {
  // PSS and Ed25519 come before the table because their parameters help decide the result; the
  // table looks at the OID alone.
  if (OidIs(algorithm.algorithm, oids::kRsassaPss)) {
    return PssScheme(algorithm.parameters);
  }
  // RFC 8410 3: the parameters MUST be absent.
  if (OidIs(algorithm.algorithm, oids::kEd25519)) {
    // Even a NULL counts as present, so an Ed25519 identifier that carries one becomes kUnknown.
    return algorithm.parameters ? SignatureScheme::kUnknown
                                : SignatureScheme::kEd25519;
  }
  for (const SchemeOid& entry : kSchemesByOid) {
    if (OidIs(algorithm.algorithm, entry.oid)) return entry.scheme;
  }
  return SignatureScheme::kUnknown;
}

// Fills in only the detail that belongs to the key type: the modulus size for RSA, the curve for
// EC. An OID that matches no branch returns the info with its defaults.
PublicKeyInfo IdentifyPublicKey(const AlgorithmIdentifier& algorithm,
                                ByteView public_key) {
  PublicKeyInfo info;
  if (OidIs(algorithm.algorithm, oids::kRsaEncryption)) {
    info.type = KeyType::kRsa;
    // The size comes from the key bits, the curve below from the algorithm parameters. An RSA key
    // that does not decode keeps type kRsa with 0 bits, which CheckKeyStrength reports as
    // unparsable.
    info.rsa_modulus_bits = RsaModulusBits(public_key);
  } else if (OidIs(algorithm.algorithm, oids::kDsa)) {
    info.type = KeyType::kDsa;
  } else if (OidIs(algorithm.algorithm, oids::kEcPublicKey)) {
    info.type = KeyType::kEcdsa;
    info.curve = CurveOf(algorithm.parameters);
  } else if (OidIs(algorithm.algorithm, oids::kEd25519)) {
    info.type = KeyType::kEd25519;
  }
  return info;
}

}  // namespace varquil::x509
