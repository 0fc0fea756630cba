#include "x509/parse_certificate.h"

namespace varquil::x509 {

Result<Certificate> ParseCertificate(ByteView) {
  return MakeError("x509: certificate parser not available yet");
}

}  // namespace varquil::x509
