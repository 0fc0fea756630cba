#ifndef VARQUIL_X509_PARSE_NAME_H_
#define VARQUIL_X509_PARSE_NAME_H_

#include <string_view>

#include "asn1/der.h"
#include "base/error.h"
#include "x509/certificate.h"

namespace varquil::x509 {

// Reads one Name (a SEQUENCE) from `parser`. Attribute values must have a
// universal tag; their text is asn1::StringText's (BMPString and
// UniversalString converted to UTF-8, a code unit that does not decode as
// U+FFFD; other values kept as they are).
// `field` names the Name in error messages ("issuer", "subject", ...).
// On failure the parser's position is unspecified.
[[nodiscard]] Result<Name> ReadName(asn1::Parser& parser,
                                    std::string_view field);

}  // namespace varquil::x509

#endif  // VARQUIL_X509_PARSE_NAME_H_
