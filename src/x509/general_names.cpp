#include "x509/general_names.h"

#include "asn1/oid.h"
#include "x509/parse_name.h"
#include "x509/parse_util.h"

namespace varquil::x509 {
namespace {

using asn1::ContextSpecificConstructed;
using asn1::ContextSpecificPrimitive;
using internal::Fail;

// The text of an IA5String: its content bytes, a view into them.
Result<std::string_view> ReadIa5(ByteView content, std::string_view field,
                                 std::string_view form) {
  for (uint8_t c : content) {
    if (c >= 0x80) {
      return Fail(field, fmt::format("{} is not an IA5String", form));
    }
  }
  return AsText(content);
}

// A mask is valid when its set bits form one run from the top.
bool IsContiguousMask(ByteView mask) {
  bool seen_zero = false;
  for (uint8_t byte : mask) {
    for (int bit = 7; bit >= 0; --bit) {
      const bool set = (byte >> bit) & 1;
      if (set && seen_zero) return false;
      if (!set) seen_zero = true;
    }
  }
  return true;
}

}  // namespace

bool IsGeneralNameTag(asn1::Tag tag) {
  return (tag & asn1::kClassMask) == asn1::kContextSpecific &&
         asn1::TagNumber(tag) <= 8;
}

// GeneralName ::= CHOICE {
//   otherName                  [0] OtherName,
//   rfc822Name                 [1] IA5String,
//   dNSName                    [2] IA5String,
//   x400Address                [3] ORAddress,
//   directoryName              [4] Name,
//   ediPartyName               [5] EDIPartyName,
//   uniformResourceIdentifier  [6] IA5String,
//   iPAddress                  [7] OCTET STRING,
//   registeredID               [8] OBJECT IDENTIFIER }
// The module uses IMPLICIT tags, except that [4] wraps the Name CHOICE and
// so is EXPLICIT.
Result<void> ReadGeneralName(asn1::Parser& parser, GeneralNameUse use,
                             std::string_view field, GeneralNames* names) {
  auto tlv = parser.ReadTlv();
  if (!tlv) return Fail(field, tlv);
  const ByteView value = tlv->value;
  switch (tlv->tag) {
    // otherName [0] OtherName
    // OtherName ::= SEQUENCE {
    //   type-id  OBJECT IDENTIFIER,
    //   value    [0] EXPLICIT ANY DEFINED BY type-id }
    case ContextSpecificConstructed(0): {
      asn1::Parser other(value, parser.depth() + 1);
      if (auto r = other.ReadOid(); !r) return Fail(field, r);
      asn1::Parser inner;
      if (auto r = other.ReadConstructed(ContextSpecificConstructed(0), &inner);
          !r) {
        return Fail(field, r);
      }
      if (auto r = internal::ExpectEnd(other, field, "otherName"); !r) {
        return r;
      }
      ++names->other_forms;
      return {};
    }
    // rfc822Name [1] IA5String
    case ContextSpecificPrimitive(1): {
      auto text = ReadIa5(value, field, "rfc822Name");
      if (!text) return std::unexpected(text.error());
      names->email_addresses.push_back(*text);
      return {};
    }
    // dNSName [2] IA5String
    case ContextSpecificPrimitive(2): {
      auto text = ReadIa5(value, field, "dNSName");
      if (!text) return std::unexpected(text.error());
      names->dns_names.push_back(*text);
      return {};
    }
    // x400Address [3] ORAddress
    // ediPartyName [5] EDIPartyName
    case ContextSpecificConstructed(3):
    case ContextSpecificConstructed(5):
      ++names->other_forms;
      return {};
    // directoryName [4] Name
    case ContextSpecificConstructed(4): {
      asn1::Parser inner(value, parser.depth() + 1);
      auto name = ReadName(inner, field);
      if (!name) return std::unexpected(name.error());
      if (auto r = internal::ExpectEnd(inner, field, "directoryName"); !r) {
        return r;
      }
      names->directory_names.push_back(std::move(*name));
      return {};
    }
    // uniformResourceIdentifier [6] IA5String
    case ContextSpecificPrimitive(6): {
      auto text = ReadIa5(value, field, "uniformResourceIdentifier");
      if (!text) return std::unexpected(text.error());
      names->uris.push_back(*text);
      return {};
    }
    // iPAddress [7] OCTET STRING
    case ContextSpecificPrimitive(7): {
      if (use == GeneralNameUse::kAddress) {
        if (value.size() != 4 && value.size() != 16) {
          return Fail(field, fmt::format("iPAddress of {} bytes, expected 4 "
                                         "or 16",
                                         value.size()));
        }
      } else {
        // RFC 5280 4.2.1.10: address, then mask, 8 or 32 bytes in all.
        if (value.size() != 8 && value.size() != 32) {
          return Fail(field, fmt::format("iPAddress constraint of {} bytes, "
                                         "expected 8 or 32",
                                         value.size()));
        }
        if (!IsContiguousMask(value.subspan(value.size() / 2))) {
          return Fail(field, "iPAddress constraint mask is not contiguous");
        }
      }
      names->ip_addresses.push_back(value);
      return {};
    }
    // registeredID [8] OBJECT IDENTIFIER
    case ContextSpecificPrimitive(8):
      if (auto r = asn1::CheckOid(value); !r) return Fail(field, r);
      ++names->other_forms;
      return {};
    default:
      return Fail(field, fmt::format("GeneralName has unknown tag {}",
                                     asn1::TagToString(tlv->tag)));
  }
}

Result<GeneralNames> ReadGeneralNamesContent(asn1::Parser& names_parser,
                                             GeneralNameUse use,
                                             std::string_view field) {
  if (!names_parser.HasMore()) return Fail(field, "empty GeneralNames");
  GeneralNames names;
  while (names_parser.HasMore()) {
    if (auto r = ReadGeneralName(names_parser, use, field, &names); !r) {
      return std::unexpected(r.error());
    }
  }
  return names;
}

}  // namespace varquil::x509
