// The server's certificates as a TLS handshake hands them over: the input
// is a certificate_list of a Certificate message (each entry a 3-byte
// length and a DER certificate; a cut-off entry ends the list). OpenSSL
// decodes each entry, as it does during the handshake, and refuses the
// message when one does not decode; the decoded list, encoded again as the
// handshake's check sees it, and the leaf's key then go through
// ReadPeerCertificates, which turns them into our certificate records.

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "crypto/tls_session.h"
#include "sources/tls_client.h"

namespace {

using namespace varquil;

crypto::KeyKind KindOf(EVP_PKEY* key) {
  switch (EVP_PKEY_get_base_id(key)) {
    case EVP_PKEY_RSA:
      return crypto::KeyKind::kRsa;
    case EVP_PKEY_RSA_PSS:
      return crypto::KeyKind::kRsaPss;
    case EVP_PKEY_EC:
      return crypto::KeyKind::kEc;
    case EVP_PKEY_ED25519:
      return crypto::KeyKind::kEd25519;
    default:
      return crypto::KeyKind::kOther;
  }
}

struct StackDeleter {
  void operator()(STACK_OF(X509) * stack) const {
    sk_X509_pop_free(stack, X509_free);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<STACK_OF(X509), StackDeleter> sent(sk_X509_new_null());
  if (!sent) return 0;
  ByteView rest(data, size);
  while (rest.size() >= 3) {
    const size_t length =
        size_t{rest[0]} << 16 | size_t{rest[1]} << 8 | rest[2];
    rest = rest.subspan(3);
    if (length > rest.size()) break;
    const unsigned char* der = rest.data();
    X509* cert = d2i_X509(nullptr, &der, static_cast<long>(length));
    if (cert == nullptr || der != rest.data() + length) {
      X509_free(cert);
      return 0;
    }
    if (sk_X509_push(sent.get(), cert) == 0) {
      X509_free(cert);
      return 0;
    }
    rest = rest.subspan(length);
  }

  const int count = sk_X509_num(sent.get());
  std::vector<Bytes> encodings;
  for (int i = 0; i < count; ++i) {
    unsigned char* der = nullptr;
    const int length = i2d_X509(sk_X509_value(sent.get(), i), &der);
    encodings.emplace_back(der, der + (length > 0 ? length : 0));
    OPENSSL_free(der);
  }
  std::vector<ByteView> views(encodings.begin(), encodings.end());
  std::optional<crypto::PeerKey> leaf_key;
  if (count > 0) {
    if (EVP_PKEY* key = X509_get0_pubkey(sk_X509_value(sent.get(), 0))) {
      const char* name = EVP_PKEY_get0_type_name(key);
      leaf_key = crypto::PeerKey{.kind = KindOf(key),
                                 .bits = EVP_PKEY_get_bits(key),
                                 .type_name = name ? name : "(unknown)"};
    }
  }
  Result<x509::CertificateList> peer =
      sources::ReadPeerCertificates(views, leaf_key ? &*leaf_key : nullptr);
  if (!peer) {
    const std::string_view message = peer.error().message;
    if (count == 0 || !(message.starts_with("certificate ") ||
                        message.starts_with("the server's "))) {
      std::abort();
    }
    return 0;
  }
  if (std::ssize(*peer) != count) std::abort();
  for (int i = 0; i < count; ++i) {
    if (!std::ranges::equal(views[i], (*peer)[i].der)) std::abort();
  }
  return 0;
}
