#include "verify/verify_signed_data.h"

#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>
#include <optional>
#include <string>

#include "base/openssl_ptr.h"

namespace varquil::verify {
namespace {

using x509::HashAlgorithm;
using x509::SignatureScheme;

// The OpenSSL key type a scheme needs, and the family name for messages.
struct KeyFamily {
  int pkey_id;
  std::string_view name;
};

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
      return KeyFamily{EVP_PKEY_RSA, "RSA"};
    case SignatureScheme::kEcdsaSha1:
    case SignatureScheme::kEcdsaSha256:
    case SignatureScheme::kEcdsaSha384:
    case SignatureScheme::kEcdsaSha512:
      return KeyFamily{EVP_PKEY_EC, "ECDSA"};
    case SignatureScheme::kEd25519:
      return KeyFamily{EVP_PKEY_ED25519, "Ed25519"};
    case SignatureScheme::kDsaSha1:
    case SignatureScheme::kDsaSha256:
    case SignatureScheme::kUnknown:
      break;
  }
  return std::nullopt;
}

// The digests of the schemes checked, fetched once: an implicit fetch on
// every check costs more than hashing a certificate.
const EVP_MD* Digest(HashAlgorithm hash) {
  static EVP_MD* const kSha256 = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
  static EVP_MD* const kSha384 = EVP_MD_fetch(nullptr, "SHA2-384", nullptr);
  static EVP_MD* const kSha512 = EVP_MD_fetch(nullptr, "SHA2-512", nullptr);
  switch (hash) {
    case HashAlgorithm::kSha256:
      return kSha256;
    case HashAlgorithm::kSha384:
      return kSha384;
    case HashAlgorithm::kSha512:
      return kSha512;
    case HashAlgorithm::kMd5:
    case HashAlgorithm::kSha1:
      break;  // refused before any digest is needed
  }
  return nullptr;
}

std::unexpected<Error> Failed(std::string message) {
  // Nothing OpenSSL queued on the way is of use to a later caller.
  ERR_clear_error();
  return MakeError(std::move(message));
}

// MD5 and SHA-1 are broken for signatures: a collision lets one signed
// certificate stand for another.
bool IsInsecure(SignatureScheme scheme) {
  const std::optional<HashAlgorithm> hash = x509::SignatureHash(scheme);
  return hash == HashAlgorithm::kMd5 || hash == HashAlgorithm::kSha1;
}

}  // namespace

std::string_view SignatureSchemeName(SignatureScheme scheme) {
  switch (scheme) {
    case SignatureScheme::kMd5Rsa:
      return "MD5-RSA";
    case SignatureScheme::kSha1Rsa:
      return "SHA1-RSA";
    case SignatureScheme::kSha256Rsa:
      return "SHA256-RSA";
    case SignatureScheme::kSha384Rsa:
      return "SHA384-RSA";
    case SignatureScheme::kSha512Rsa:
      return "SHA512-RSA";
    case SignatureScheme::kDsaSha1:
      return "DSA-SHA1";
    case SignatureScheme::kDsaSha256:
      return "DSA-SHA256";
    case SignatureScheme::kEcdsaSha1:
      return "ECDSA-SHA1";
    case SignatureScheme::kEcdsaSha256:
      return "ECDSA-SHA256";
    case SignatureScheme::kEcdsaSha384:
      return "ECDSA-SHA384";
    case SignatureScheme::kEcdsaSha512:
      return "ECDSA-SHA512";
    case SignatureScheme::kSha256RsaPss:
      return "SHA256-RSAPSS";
    case SignatureScheme::kSha384RsaPss:
      return "SHA384-RSAPSS";
    case SignatureScheme::kSha512RsaPss:
      return "SHA512-RSAPSS";
    case SignatureScheme::kEd25519:
      return "Ed25519";
    case SignatureScheme::kUnknown:
      break;
  }
  return "unknown";
}

namespace {

// Refuses the schemes this program does not check: unknown ones, DSA, and
// those built on a broken hash.
Result<void> CheckScheme(SignatureScheme scheme) {
  if (!FamilyOf(scheme)) {
    return MakeError("x509: cannot verify signature: algorithm unimplemented");
  }
  if (IsInsecure(scheme)) {
    return MakeError(
        fmt::format("x509: cannot verify signature: insecure algorithm {}",
                    SignatureSchemeName(scheme)));
  }
  return {};
}

}  // namespace

PublicKey::~PublicKey() {
  for (EVP_PKEY_CTX* ctx : prepared_) EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(key_);
}

EVP_PKEY_CTX* PublicKey::Prepared(SignatureScheme scheme) const {
  EVP_PKEY_CTX*& slot = prepared_[static_cast<size_t>(scheme)];
  if (slot != nullptr) return slot;
  // Setting up a context fetches the algorithm through OpenSSL's method
  // store, which costs several times the check itself; a context made once
  // verifies any number of digests.
  const EVP_MD* md = Digest(*x509::SignatureHash(scheme));
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key_, nullptr);
  bool ready =
      ctx != nullptr && md != nullptr && EVP_PKEY_verify_init(ctx) == 1;
  if (ready && x509::IsRsaPss(scheme)) {
    // The parameters the scheme stands for: MGF1 with the same hash, a
    // salt as long as the hash, trailer 1.
    ready = EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PSS_PADDING) == 1 &&
            EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, md) == 1 &&
            EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx, RSA_PSS_SALTLEN_DIGEST) == 1;
  }
  ready = ready && EVP_PKEY_CTX_set_signature_md(ctx, md) == 1;
  if (!ready) {
    EVP_PKEY_CTX_free(ctx);
    return nullptr;
  }
  slot = ctx;
  return slot;
}

Result<PublicKey> PublicKey::FromSpki(ByteView spki) {
  const unsigned char* cursor = spki.data();
  EVP_PKEY* key = d2i_PUBKEY(nullptr, &cursor, static_cast<long>(spki.size()));
  if (key == nullptr || cursor != spki.data() + spki.size()) {
    EVP_PKEY_free(key);
    return Failed("x509: cannot parse the issuer's public key");
  }
  return PublicKey(key);
}

Result<void> VerifySignedData(SignatureScheme scheme, ByteView signed_data,
                              ByteView signature, ByteView spki) {
  // The scheme is judged before the key costs anything.
  if (auto r = CheckScheme(scheme); !r) return r;
  auto key = PublicKey::FromSpki(spki);
  if (!key) return std::unexpected(key.error());
  return VerifySignedData(scheme, signed_data, signature, *key);
}

Result<void> VerifySignedData(SignatureScheme scheme, ByteView signed_data,
                              ByteView signature, const PublicKey& public_key) {
  if (auto r = CheckScheme(scheme); !r) return r;
  const KeyFamily family = *FamilyOf(scheme);
  EVP_PKEY* key = public_key.key_;
  if (key == nullptr) {
    return Failed("x509: cannot parse the issuer's public key");
  }
  const int key_id = EVP_PKEY_get_base_id(key);
  const bool key_fits = key_id == family.pkey_id ||
                        (x509::IsRsaPss(scheme) && key_id == EVP_PKEY_RSA_PSS);
  if (!key_fits) {
    return Failed(fmt::format(
        "x509: signature algorithm specifies an {} public key, but have "
        "public key of type {}",
        family.name, EVP_PKEY_get0_type_name(key)));
  }

  const std::string failure =
      fmt::format("x509: {} verification failure", family.name);
  const std::optional<HashAlgorithm> hash = x509::SignatureHash(scheme);
  if (!hash) {
    // Ed25519 signs the message itself, in one pass.
    EvpMdCtxPtr ctx(EVP_MD_CTX_new());
    if (!ctx ||
        EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key) != 1 ||
        EVP_DigestVerify(ctx.get(), signature.data(), signature.size(),
                         signed_data.data(), signed_data.size()) != 1) {
      return Failed(failure);
    }
    return {};
  }
  EVP_PKEY_CTX* ctx = public_key.Prepared(scheme);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  if (ctx == nullptr ||
      EVP_Digest(signed_data.data(), signed_data.size(), digest, &digest_size,
                 Digest(*hash), nullptr) != 1 ||
      EVP_PKEY_verify(ctx, signature.data(), signature.size(), digest,
                      digest_size) != 1) {
    return Failed(failure);
  }
  return {};
}

}  // namespace varquil::verify
