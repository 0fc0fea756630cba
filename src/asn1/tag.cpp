/*
 * Builds the readable name of a tag for error messages. The class bits are examined first: outside
 * the universal class, the text comes from the number and form alone, and universal tags are then
 * looked up by their full value.
 */
#include "asn1/tag.h"

#include <fmt/format.h>

namespace varquil::asn1 {

std::string TagToString(Tag tag) {
  const uint32_t number = TagNumber(tag);
  const char* form = IsConstructed(tag) ? " constructed" : " primitive";
  // For example, 0xa0000003 has context-specific class bits, the constructed bit and number 3,
  // giving "[3] constructed".
  switch (tag & kClassMask) {
    case kContextSpecific:
      return fmt::format("[{}]{}", number, form);
    case kApplication:
      return fmt::format("[APPLICATION {}]{}", number, form);
    case kPrivate:
      return fmt::format("[PRIVATE {}]{}", number, form);
    default:
      break;
  }
  // The constructed bit takes part in this match, so a known number in an unexpected form falls to
  // the default: 0x10 without the bit gives "UNIVERSAL 16 primitive", not "SEQUENCE".
  switch (tag) {
    case kBoolean:
      return "BOOLEAN";
    case kInteger:
      return "INTEGER";
    case kBitString:
      return "BIT STRING";
    case kOctetString:
      return "OCTET STRING";
    case kNull:
      return "NULL";
    case kOid:
      return "OBJECT IDENTIFIER";
    case kEnumerated:
      return "ENUMERATED";
    case kUtf8String:
      return "UTF8String";
    case kNumericString:
      return "NumericString";
    case kPrintableString:
      return "PrintableString";
    case kT61String:
      return "T61String";
    case kVideotexString:
      return "VideotexString";
    case kIa5String:
      return "IA5String";
    case kUtcTime:
      return "UTCTime";
    case kGeneralizedTime:
      return "GeneralizedTime";
    case kGraphicString:
      return "GraphicString";
    case kVisibleString:
      return "VisibleString";
    case kGeneralString:
      return "GeneralString";
    case kUniversalString:
      return "UniversalString";
    case kBmpString:
      return "BMPString";
    case kSequence:
      return "SEQUENCE";
    case kSet:
      return "SET";
    default:
      return fmt::format("UNIVERSAL {}{}", number, form);
  }
}

}  // namespace varquil::asn1
