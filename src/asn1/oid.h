#ifndef VARQUIL_ASN1_OID_H_
#define VARQUIL_ASN1_OID_H_

// OBJECT IDENTIFIER content octets: checks, comparison and dotted text.

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/error.h"

namespace varquil::asn1 {

// OBJECT IDENTIFIER: non-empty, every arc minimally encoded, last byte
// ends an arc. Arcs of any size.
[[nodiscard]] Result<void> CheckOid(ByteView content);
// Whether OID content octets are exactly `expected` (content octets too).
inline bool OidIs(ByteView content, std::span<const uint8_t> expected) {
  return content.size() == expected.size() &&
         std::equal(content.begin(), content.end(), expected.begin());
}
// Dotted decimal text of valid OID content.
[[nodiscard]] Result<std::string> OidToString(ByteView content);
// OID content from dotted decimal ("1.2.840.113549"); arcs of any size, at
// least two arcs, first 0 to 2, second below 40 unless the first is 2.
[[nodiscard]] Result<Bytes> OidFromString(std::string_view dotted);

}  // namespace varquil::asn1

#endif  // VARQUIL_ASN1_OID_H_
