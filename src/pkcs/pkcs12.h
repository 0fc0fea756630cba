#ifndef VARQUIL_PKCS_PKCS12_H_
#define VARQUIL_PKCS_PKCS12_H_

#include <string_view>

#include "base/bytes.h"
#include "base/error.h"
#include "x509/certificate.h"

namespace varquil::pkcs {

// What a PKCS#12 store (RFC 7292) holds: exactly one private key, the
// certificate of the first certBag and those of the later certBags.
struct Pkcs12Contents {
  Bytes private_key;  // PKCS#8 PrivateKeyInfo, DER
  x509::Certificate leaf;
  x509::CertificateList further_certificates;  // in stored order
};

// Decodes a PKCS#12 store opened with `password` (UTF-8).
//
// Not implemented yet: every call fails with "pkcs12: decoding not available
// yet", so a store is never mistaken for something it is not.
[[nodiscard]] Result<Pkcs12Contents> DecodePkcs12(ByteView data,
                                                  std::string_view password);

}  // namespace varquil::pkcs

#endif  // VARQUIL_PKCS_PKCS12_H_
