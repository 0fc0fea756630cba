#include "crypto/public_key.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <array>

#include "crypto/openssl_internal.h"
#include "crypto/openssl_ptr.h"

namespace varquil::crypto {

// A key and the verification contexts set up for it, one per hash and
// padding, made on first use.
struct KeyHandle {
  static constexpr size_t kHashes = static_cast<size_t>(Hash::kSha512) + 1;
  static constexpr size_t kPaddings =
      static_cast<size_t>(SignaturePadding::kPss) + 1;

  EvpPkeyPtr key;
  std::array<EvpPkeyCtxPtr, kHashes * kPaddings> prepared;
};

namespace internal {

KeyKind KindOf(const EVP_PKEY* key) {
  switch (EVP_PKEY_get_base_id(key)) {
    case EVP_PKEY_RSA:
      return KeyKind::kRsa;
    case EVP_PKEY_RSA_PSS:
      return KeyKind::kRsaPss;
    case EVP_PKEY_EC:
      return KeyKind::kEc;
    case EVP_PKEY_ED25519:
      return KeyKind::kEd25519;
    default:
      return KeyKind::kOther;
  }
}

std::string TypeNameOf(const EVP_PKEY* key) {
  const char* name = EVP_PKEY_get0_type_name(key);
  return name != nullptr ? name : "(unknown)";
}

}  // namespace internal

namespace {

using internal::FetchedDigest;

// The context set up to verify digests under `hash` and `padding`; null
// when OpenSSL refuses.
EVP_PKEY_CTX* Prepared(KeyHandle& key, Hash hash, SignaturePadding padding) {
  EvpPkeyCtxPtr& slot =
      key.prepared[static_cast<size_t>(hash) * KeyHandle::kPaddings +
                   static_cast<size_t>(padding)];
  if (slot) return slot.get();
  // Setting up a context fetches the algorithm through OpenSSL's method
  // store, which costs several times the check itself; a context made once
  // verifies any number of digests.
  const EVP_MD* md = FetchedDigest(hash);
  EvpPkeyCtxPtr ctx(
      EVP_PKEY_CTX_new_from_pkey(nullptr, key.key.get(), nullptr));
  bool ready = ctx && md != nullptr && EVP_PKEY_verify_init(ctx.get()) == 1;
  if (ready && padding == SignaturePadding::kPss) {
    ready =
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PSS_PADDING) == 1 &&
        EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), md) == 1 &&
        EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx.get(), RSA_PSS_SALTLEN_DIGEST) ==
            1;
  }
  ready = ready && EVP_PKEY_CTX_set_signature_md(ctx.get(), md) == 1;
  if (!ready) return nullptr;
  slot = std::move(ctx);
  return slot.get();
}

// The checks answer yes or no; nothing OpenSSL queued on the way is of use
// to a later caller.
bool Answer(bool valid) {
  if (!valid) ERR_clear_error();
  return valid;
}

}  // namespace

std::optional<PublicKey> PublicKey::Parse(ByteView spki) {
  const unsigned char* cursor = spki.data();
  EvpPkeyPtr key(d2i_PUBKEY(nullptr, &cursor, static_cast<long>(spki.size())));
  if (!key || cursor != spki.data() + spki.size()) {
    ERR_clear_error();
    return std::nullopt;
  }
  auto* handle = new KeyHandle;
  handle->key = std::move(key);
  return PublicKey(handle);
}

PublicKey::~PublicKey() { delete key_; }

KeyKind PublicKey::Kind() const {
  return key_ != nullptr ? internal::KindOf(key_->key.get()) : KeyKind::kOther;
}

std::string PublicKey::TypeName() const {
  return key_ != nullptr ? internal::TypeNameOf(key_->key.get()) : "(unknown)";
}

bool PublicKey::VerifyDigest(Hash hash, SignaturePadding padding, ByteView data,
                             ByteView signature) const {
  if (key_ == nullptr) return false;
  EVP_PKEY_CTX* ctx = Prepared(*key_, hash, padding);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  return Answer(ctx != nullptr &&
                EVP_Digest(data.data(), data.size(), digest, &digest_size,
                           FetchedDigest(hash), nullptr) == 1 &&
                EVP_PKEY_verify(ctx, signature.data(), signature.size(), digest,
                                digest_size) == 1);
}

bool PublicKey::VerifyMessage(ByteView data, ByteView signature) const {
  if (key_ == nullptr) return false;
  EvpMdCtxPtr ctx(EVP_MD_CTX_new());
  return Answer(ctx &&
                EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr,
                                     key_->key.get()) == 1 &&
                EVP_DigestVerify(ctx.get(), signature.data(), signature.size(),
                                 data.data(), data.size()) == 1);
}

}  // namespace varquil::crypto
