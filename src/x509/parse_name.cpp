#include "x509/parse_name.h"

#include "asn1/strings.h"
#include "x509/parse_util.h"

namespace varquil::x509 {
namespace {

using internal::Fail;

// AttributeTypeAndValue ::= SEQUENCE {
//   type   AttributeType,           -- OBJECT IDENTIFIER
//   value  AttributeValue }         -- ANY, defined by type
Result<AttributeTypeAndValue> ReadAttribute(asn1::Parser& rdn,
                                            std::string_view field) {
  asn1::Parser attribute;
  if (auto r = rdn.ReadSequence(&attribute); !r) return Fail(field, r);

  AttributeTypeAndValue out;
  // type AttributeType,
  auto type = attribute.ReadOid();
  if (!type) return Fail(field, type);
  out.type.der = *type;

  // value AttributeValue
  auto value = attribute.ReadTlv();
  if (!value) return Fail(field, value);
  if ((value->tag & asn1::kClassMask) != asn1::kUniversal ||
      asn1::TagNumber(value->tag) > 0xff) {
    return Fail(field, fmt::format("attribute value has tag {}",
                                   asn1::TagToString(value->tag)));
  }
  out.value_tag = static_cast<uint8_t>(asn1::TagNumber(value->tag));
  out.value_tlv = value->encoding;
  // A value that does not decode is no reason to refuse the name: its text
  // shows what could not be read as U+FFFD, and path validation, which
  // cannot prepare such a value, refuses to judge it (verify_name_match.h).
  out.value_text = asn1::StringText(value->tag, value->value);
  if (auto r = internal::ExpectEnd(attribute, field, "attribute value"); !r) {
    return std::unexpected(r.error());
  }
  return out;
}

}  // namespace

Result<Name> ReadName(asn1::Parser& parser, std::string_view field) {
  Name name;
  // Name ::= CHOICE { rdnSequence RDNSequence }
  // RDNSequence ::= SEQUENCE OF RelativeDistinguishedName
  auto tlv = parser.ReadRawTag(asn1::kSequence);
  if (!tlv) return Fail(field, tlv);
  name.tlv = *tlv;
  asn1::Parser rdns;
  {
    asn1::Parser whole(*tlv, parser.depth());
    if (auto r = whole.ReadSequence(&rdns); !r) return Fail(field, r);
  }
  // The RDNs are counted first, so that the list is allocated once.
  size_t count = 0;
  for (asn1::Parser counter = rdns; counter.HasMore() && counter.ReadTlv();) {
    ++count;
  }
  name.rdns.reserve(count);
  while (rdns.HasMore()) {
    // RelativeDistinguishedName ::= SET SIZE (1..MAX) OF
    //     AttributeTypeAndValue
    asn1::Parser set;
    if (auto r = rdns.ReadSet(&set); !r) return Fail(field, r);
    if (!set.HasMore()) return Fail(field, "empty RelativeDistinguishedName");
    RelativeDistinguishedName rdn;
    while (set.HasMore()) {
      auto attribute = ReadAttribute(set, field);
      if (!attribute) return std::unexpected(attribute.error());
      rdn.push_back(std::move(*attribute));
    }
    name.rdns.push_back(std::move(rdn));
  }
  return name;
}

}  // namespace varquil::x509
