#ifndef VARQUIL_X509_PARSE_CERTIFICATE_H_
#define VARQUIL_X509_PARSE_CERTIFICATE_H_

#include "base/bytes.h"
#include "base/error.h"
#include "x509/certificate.h"

namespace varquil::x509 {

// Parses exactly one DER certificate with nothing after it. On failure the
// error names what is wrong, prefixed "x509: ".
[[nodiscard]] Result<Certificate> ParseCertificate(ByteView der);

}  // namespace varquil::x509

#endif  // VARQUIL_X509_PARSE_CERTIFICATE_H_
