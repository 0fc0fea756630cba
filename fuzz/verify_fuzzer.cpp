// Path validation of arbitrary bytes read as one certificate: against an
// empty store, against a store holding the certificate itself (a chain of
// one), and, as a leaf, against a store holding it under a different
// encoding, so that a self-signed input runs the issuer checks, name
// constraints and policy processing with itself as issuer. Also loads the
// bytes as a PEM store file.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "verify/trust_store.h"
#include "verify/trust_store_loader.h"
#include "verify/verify.h"
#include "x509/parse_certificate.h"

namespace {

using namespace varquil;
using namespace std::chrono;

void ExpectText(const Result<void>& result) {
  if (!result && !result.error().message.starts_with("x509: ")) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ByteView input(data, size);
  {
    verify::SeenCertificates seen;
    std::vector<Bytes> ders;
    verify::AppendCertificatesFromPem(input, seen, ders);
    verify::TrustStore store(std::move(ders));
    if (store.size() > seen.ders.size()) std::abort();
    for (size_t i = 0; i < store.size(); ++i) {
      if (const x509::Certificate* cert = store.CertificateAt(i)) {
        ExpectText(verify::Verify(*cert, store, sys_days(2030y / 6 / 1)));
      }
    }
  }
  auto cert = x509::ParseCertificate(input);
  if (!cert) return 0;
  const system_clock::time_point now = sys_days(2030y / 6 / 1);
  ExpectText(verify::Verify(*cert, verify::TrustStore(), now));

  std::vector<x509::Certificate> self{*cert};
  const verify::TrustStore store(std::move(self));
  ExpectText(verify::Verify(*cert, store, now));

  // The same signed part and signature under another encoding (a byte
  // after the end that no field covers): the store entry must then issue
  // it, and a self-signed input passes its signature check.
  x509::Certificate twin = *cert;
  Bytes longer(cert->der.begin(), cert->der.end());
  longer.push_back(0);
  twin.der = SharedBytes::Adopt(std::move(longer));
  ExpectText(verify::Verify(twin, store, now));
  return 0;
}
