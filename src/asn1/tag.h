#ifndef VARQUIL_ASN1_TAG_H_
#define VARQUIL_ASN1_TAG_H_

// ASN.1 tags (X.680, X.690) as the DER reader compares them.

#include <cstdint>
#include <string>

namespace varquil::asn1 {

// A tag: the class and constructed bits of the identifier octet moved to
// the top three bits, the tag number (of any form) below them. Compare tags
// with the constants here, never with identifier octets.
using Tag = uint32_t;

inline constexpr Tag kTagNumberMask = 0x1fffffff;
inline constexpr Tag kConstructed = 0x20u << 24;
inline constexpr Tag kUniversal = 0;
inline constexpr Tag kApplication = 0x40u << 24;
inline constexpr Tag kContextSpecific = 0x80u << 24;
inline constexpr Tag kPrivate = 0xc0u << 24;
inline constexpr Tag kClassMask = 0xc0u << 24;

inline constexpr Tag kBoolean = 0x01;
inline constexpr Tag kInteger = 0x02;
inline constexpr Tag kBitString = 0x03;
inline constexpr Tag kOctetString = 0x04;
inline constexpr Tag kNull = 0x05;
inline constexpr Tag kOid = 0x06;
inline constexpr Tag kEnumerated = 0x0a;
inline constexpr Tag kUtf8String = 0x0c;
inline constexpr Tag kNumericString = 0x12;
inline constexpr Tag kPrintableString = 0x13;
inline constexpr Tag kT61String = 0x14;
inline constexpr Tag kVideotexString = 0x15;
inline constexpr Tag kIa5String = 0x16;
inline constexpr Tag kUtcTime = 0x17;
inline constexpr Tag kGeneralizedTime = 0x18;
inline constexpr Tag kGraphicString = 0x19;
inline constexpr Tag kVisibleString = 0x1a;
inline constexpr Tag kGeneralString = 0x1b;
inline constexpr Tag kUniversalString = 0x1c;
inline constexpr Tag kBmpString = 0x1e;
inline constexpr Tag kSequence = 0x10 | kConstructed;
inline constexpr Tag kSet = 0x11 | kConstructed;

// [n] IMPLICIT or EXPLICIT context-specific tags. EXPLICIT tags are always
// constructed; IMPLICIT ones take the form of the type they replace.
constexpr Tag ContextSpecificConstructed(uint32_t number) {
  return kContextSpecific | kConstructed | number;
}
constexpr Tag ContextSpecificPrimitive(uint32_t number) {
  return kContextSpecific | number;
}

constexpr uint32_t TagNumber(Tag tag) { return tag & kTagNumberMask; }
constexpr bool IsConstructed(Tag tag) { return (tag & kConstructed) != 0; }

// "SEQUENCE", "[0] constructed", "[APPLICATION 3]", "UNIVERSAL 31" and so
// on, for messages.
std::string TagToString(Tag tag);

}  // namespace varquil::asn1

#endif  // VARQUIL_ASN1_TAG_H_
