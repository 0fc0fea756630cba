#ifndef VARQUIL_X509_PARSE_CERTIFICATE_H_
#define VARQUIL_X509_PARSE_CERTIFICATE_H_

#include <memory>

#include "base/bytes.h"
#include "base/error.h"
#include "x509/certificate.h"

namespace varquil::x509 {

// Parses exactly one DER certificate with nothing after it. On failure the
// error names what is wrong, prefixed "x509: ". The record holds a copy of
// the encoding, which its fields point into.
[[nodiscard]] Result<Certificate> ParseCertificate(ByteView der);
// The same, for an encoding that lies within the buffer `owner` keeps
// alive: the record shares that buffer instead of copying its part.
[[nodiscard]] Result<Certificate> ParseCertificate(
    ByteView der, std::shared_ptr<const void> owner);

}  // namespace varquil::x509

#endif  // VARQUIL_X509_PARSE_CERTIFICATE_H_
