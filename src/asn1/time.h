#ifndef VARQUIL_ASN1_TIME_H_
#define VARQUIL_ASN1_TIME_H_

// UTCTime and GeneralizedTime content, as certificates use them.

#include <chrono>

#include "base/bytes.h"
#include "base/error.h"

namespace varquil::asn1 {

// UTCTime "YYMMDDHHMMSSZ" (YY below 50 is 20YY, else 19YY) and
// GeneralizedTime "YYYYMMDDHHMMSSZ", as RFC 5280 4.1.2.5 profiles them:
// seconds present, no fraction, 'Z' required, fields in range.
[[nodiscard]] Result<std::chrono::sys_seconds> ParseUtcTime(ByteView content);
[[nodiscard]] Result<std::chrono::sys_seconds> ParseGeneralizedTime(
    ByteView content);

}  // namespace varquil::asn1

#endif  // VARQUIL_ASN1_TIME_H_
