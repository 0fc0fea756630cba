/*
 * Checks a signature over given bytes by turning its scheme into a key family and a digest, then
 * handing the work to crypto::PublicKey. Both VerifySignedData overloads pass CheckScheme first;
 * the one given an SPKI then decodes the key and calls the other, which matches the key's kind to
 * the family before checking. CheckKeyStrength stands apart: neither overload calls it, so a
 * caller that wants weak keys refused must run it on the PublicKeyInfo itself. No state is kept
 * between calls.
 */
#include "verify/verify_signed_data.h"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <utility>

namespace varquil::verify {
namespace {

using x509::HashAlgorithm;
using x509::SignatureScheme;

// The key type a scheme needs, and the family name for messages.
struct KeyFamily {
  crypto::KeyKind kind;
  std::string_view name;
};

// Nullopt marks a scheme that is not checked here, which CheckScheme turns into an error. The PSS
// schemes share kRsa with the PKCS#1 v1.5 ones; VerifySignedData separately lets them use a
// kRsaPss key.
std::optional<KeyFamily> FamilyOf(SignatureScheme scheme) {
  switch (scheme) {
    case SignatureScheme::kMd5Rsa:
    case SignatureScheme::kSha1Rsa:
    case SignatureScheme::kSha256Rsa:
    case SignatureScheme::kSha384Rsa:
    case SignatureScheme::kSha512Rsa:
    case SignatureScheme::kSha256RsaPss:
    case SignatureScheme::kSha384RsaPss:
    case SignatureScheme::kSha512RsaPss:
      return KeyFamily{crypto::KeyKind::kRsa, "RSA"};
    case SignatureScheme::kEcdsaSha1:
    case SignatureScheme::kEcdsaSha256:
    case SignatureScheme::kEcdsaSha384:
    case SignatureScheme::kEcdsaSha512:
      return KeyFamily{crypto::KeyKind::kEc, "ECDSA"};
    case SignatureScheme::kEd25519:
      return KeyFamily{crypto::KeyKind::kEd25519, "Ed25519"};
    case SignatureScheme::kDsaSha1:
    case SignatureScheme::kDsaSha256:
    case SignatureScheme::kUnknown:
      break;
  }
  return std::nullopt;
}

// The digests of the schemes checked; MD5 and SHA-1 are refused before
// any digest is needed.
std::optional<crypto::Hash> Digest(HashAlgorithm hash) {
  switch (hash) {
    case HashAlgorithm::kSha256:
      return crypto::Hash::kSha256;
    case HashAlgorithm::kSha384:
      return crypto::Hash::kSha384;
    case HashAlgorithm::kSha512:
      return crypto::Hash::kSha512;
    // VerifySignedData never gets here, because CheckScheme has refused both hashes; that is why
    // it may dereference the result.
    case HashAlgorithm::kMd5:
    case HashAlgorithm::kSha1:
      break;
  }
  return std::nullopt;
}

// MD5 and SHA-1 are broken for signatures: a collision lets one signed
// certificate stand for another.
bool IsInsecure(SignatureScheme scheme) {
  // An absent hash, as for Ed25519, equals neither value, so such a scheme does not count as
  // insecure.
  const std::optional<HashAlgorithm> hash = x509::SignatureHash(scheme);
  return hash == HashAlgorithm::kMd5 || hash == HashAlgorithm::kSha1;
}

// Refuses the schemes this program does not check: unknown ones, DSA, and
// those built on a broken hash.
Result<void> CheckScheme(SignatureScheme scheme) {
  // Tested before the hash, so kDsaSha1 is reported as unimplemented, while kEcdsaSha1 passes this
  // test and fails the next one with its name in the text.
  if (!FamilyOf(scheme)) {
    return MakeError("x509: cannot verify signature: algorithm unimplemented");
  }
  if (IsInsecure(scheme)) {
    return MakeError(
        fmt::format("x509: cannot verify signature: insecure algorithm {}",
                    x509::SignatureSchemeName(scheme).value_or("unknown")));
  }
  return {};
}

}  // namespace

// Judges the fields that describe the key and does not decode it again: an RSA key of 1023 bits
// fails and one of 1024 passes.
Result<void> CheckKeyStrength(const x509::PublicKeyInfo& key) {
  constexpr int kMinRsaBits = 1024;
  switch (key.type) {
    case x509::KeyType::kRsa:
      // A key whose size cannot be told is not one to rely on either.
      if (key.rsa_modulus_bits == 0) {
        return MakeError("x509: cannot parse the issuer's public key");
      }
      if (key.rsa_modulus_bits < kMinRsaBits) {
        return MakeError(fmt::format(
            "x509: cannot verify signature: RSA key of {} bits is too weak "
            "(at least {} bits)",
            key.rsa_modulus_bits, kMinRsaBits));
      }
      return {};
    case x509::KeyType::kEcdsa:
      // CurveOf reports absent and explicit parameters as kOther too, so they are refused along
      // with unlisted curves.
      if (key.curve == x509::NamedCurve::kOther ||
          key.curve == x509::NamedCurve::kNone) {
        return MakeError(
            "x509: cannot verify signature: elliptic curve not allowed "
            "(P-224, P-256, P-384 or P-521)");
      }
      return {};
    default:
      return {};
  }
}

Result<crypto::PublicKey> ParseIssuerKey(ByteView spki) {
  std::optional<crypto::PublicKey> key = crypto::PublicKey::Parse(spki);
  if (!key) return MakeError("x509: cannot parse the issuer's public key");
  return std::move(*key);
}

Result<void> VerifySignedData(SignatureScheme scheme, ByteView signed_data,
                              ByteView signature, ByteView spki) {
  // The scheme is judged before the key costs anything.
  if (auto r = CheckScheme(scheme); !r) return r;
  auto key = ParseIssuerKey(spki);
  if (!key) return std::unexpected(key.error());
  return VerifySignedData(scheme, signed_data, signature, *key);
}

Result<void> VerifySignedData(SignatureScheme scheme, ByteView signed_data,
                              ByteView signature,
                              const crypto::PublicKey& key) {
  // Repeated for callers that come straight here with a parsed key. The dereferences of FamilyOf
  // and Digest below depend on it: past this line the scheme has a family, and its hash is either
  // absent or SHA-256, SHA-384 or SHA-512.
  if (auto r = CheckScheme(scheme); !r) return r;
  const KeyFamily family = *FamilyOf(scheme);
  if (!key) return MakeError("x509: cannot parse the issuer's public key");
  const crypto::KeyKind kind = key.Kind();
  // A kRsa key fits both paddings, a kRsaPss key only the PSS schemes. For kSha256Rsa with a
  // kRsaPss key, family.kind is kRsa and IsRsaPss is false, so the pair is refused.
  const bool key_fits =
      kind == family.kind ||
      (x509::IsRsaPss(scheme) && kind == crypto::KeyKind::kRsaPss);
  if (!key_fits) {
    return MakeError(fmt::format(
        "x509: signature algorithm specifies an {} public key, but have "
        "public key of type {}",
        family.name, key.TypeName()));
  }

  // Nullopt can only mean Ed25519 here, since kUnknown was refused above. ECDSA schemes pass
  // kPkcs1 as well, because the choice below asks only whether the scheme is PSS.
  const std::optional<HashAlgorithm> hash = x509::SignatureHash(scheme);
  // Ed25519 signs the message itself, in one pass.
  const bool valid =
      hash ? key.VerifyDigest(*Digest(*hash),
                              x509::IsRsaPss(scheme)
                                  ? crypto::SignaturePadding::kPss
                                  : crypto::SignaturePadding::kPkcs1,
                              signed_data, signature)
           : key.VerifyMessage(signed_data, signature);
  if (!valid) {
    return MakeError(fmt::format("x509: {} verification failure", family.name));
  }
  return {};
}

}  // namespace varquil::verify
