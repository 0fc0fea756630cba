// The server's certificates as a TLS handshake hands them over: the input
// is a certificate_list of a Certificate message (each entry a 3-byte
// length and a DER certificate; a cut-off entry ends the list). OpenSSL
// decodes each entry, as it does during the handshake, and refuses the
// message when one does not decode; the decoded list then goes through
// ReadPeerCertificates, which turns it into our certificate records.

#include <openssl/x509.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/openssl_ptr.h"
#include "sources/tls_client.h"

namespace {

using namespace varquil;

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

  Result<x509::CertificateList> peer =
      sources::ReadPeerCertificates(sent.get());
  const int count = sk_X509_num(sent.get());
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
    unsigned char* der = nullptr;
    const int length = i2d_X509(sk_X509_value(sent.get(), i), &der);
    const bool same = length > 0 &&
                      ByteView(der, length).size() == (*peer)[i].der.size() &&
                      std::ranges::equal(ByteView(der, length), (*peer)[i].der);
    OPENSSL_free(der);
    if (!same) std::abort();
  }
  return 0;
}
