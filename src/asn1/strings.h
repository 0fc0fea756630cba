#ifndef VARQUIL_ASN1_STRINGS_H_
#define VARQUIL_ASN1_STRINGS_H_

// The ASN.1 character string types: checks and conversion to UTF-8.

#include <cstdint>
#include <string>

#include "asn1/tag.h"
#include "base/bytes.h"
#include "base/error.h"

namespace varquil::asn1 {

// BMPString: UTF-16BE (surrogate pairs allowed) to UTF-8.
[[nodiscard]] Result<std::string> DecodeBmpString(ByteView content);
// UniversalString: UTF-32BE to UTF-8.
[[nodiscard]] Result<std::string> DecodeUniversalString(ByteView content);
// Checks that `content` is valid for the string type `tag`: UTF-8 for
// UTF8String, the X.680 character sets for NumericString, PrintableString,
// IA5String and VisibleString. T61String, VideotexString, GraphicString and
// GeneralString are taken as they are.
[[nodiscard]] Result<void> CheckStringContent(Tag tag, ByteView content);
// A string element of any of the types above as UTF-8 text: BMPString and
// UniversalString converted, the others checked and kept as they are
// (T61String bytes are not translated).
[[nodiscard]] Result<std::string> DecodeString(Tag tag, ByteView content);
// A string element's value as text to show, never failing: BMPString and
// UniversalString converted to UTF-8 with each code unit that does not
// decode (a lone surrogate, a value above U+10FFFF, an incomplete last
// unit) written as U+FFFD; the other types' bytes as they are, for the
// reader of the text to treat as UTF-8 (where each byte that is not part
// of valid UTF-8 shows as U+FFFD, so every type follows one rule).
std::string StringText(Tag tag, ByteView content);
bool IsStringTag(Tag tag);
// Whether `c` belongs to PrintableString's character set (X.680 41.4).
bool IsPrintableStringChar(uint8_t c);

}  // namespace varquil::asn1

#endif  // VARQUIL_ASN1_STRINGS_H_
