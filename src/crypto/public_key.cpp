#include "crypto/public_key.h"

#include "crypto/provider.h"

namespace varquil::crypto {

Result<std::optional<PublicKey>> PublicKey::Parse(ByteView spki) {
  Result<const Provider*> provider = GetProvider();
  if (!provider) return std::unexpected(provider.error());
  KeyHandle* key = (*provider)->parse_public_key(spki);
  if (key == nullptr) return std::nullopt;
  return PublicKey(*provider, key);
}

PublicKey::~PublicKey() {
  if (key_ != nullptr) provider_->free_public_key(key_);
}

KeyKind PublicKey::Kind() const {
  return key_ != nullptr ? provider_->key_kind(key_) : KeyKind::kOther;
}

std::string PublicKey::TypeName() const {
  return key_ != nullptr ? provider_->key_type_name(key_) : "(unknown)";
}

bool PublicKey::VerifyDigest(Hash hash, SignaturePadding padding, ByteView data,
                             ByteView signature) const {
  return key_ != nullptr &&
         provider_->verify_digest(key_, hash, padding, data, signature);
}

bool PublicKey::VerifyMessage(ByteView data, ByteView signature) const {
  return key_ != nullptr && provider_->verify_message(key_, data, signature);
}

}  // namespace varquil::crypto
