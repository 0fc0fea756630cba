#include "report/name_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "asn1/der.h"
#include "asn1/oid.h"
#include "asn1/strings.h"
#include "base/ascii.h"
#include "base/utf8.h"
#include "x509/oids.h"

namespace varquil::report {
namespace {

struct AttributeName {
  std::span<const uint8_t> type;  // OID content octets
  std::string_view short_name;
};

// The types that the text names. The order of the first seven is the order
// in which their values are collected; CN and SERIALNUMBER keep one value.
constexpr std::array<AttributeName, 9> kNamedTypes = {{
    {x509::oids::kAtCountryName, "C"},
    {x509::oids::kAtStateOrProvinceName, "ST"},
    {x509::oids::kAtLocalityName, "L"},
    {x509::oids::kAtStreetAddress, "STREET"},
    {x509::oids::kAtPostalCode, "POSTALCODE"},
    {x509::oids::kAtOrganizationName, "O"},
    {x509::oids::kAtOrganizationalUnitName, "OU"},
    {x509::oids::kAtCommonName, "CN"},
    {x509::oids::kAtSerialNumber, "SERIALNUMBER"},
}};
constexpr size_t kMultiValuedTypes = 7;

bool IsType(const x509::AttributeTypeAndValue& attribute, size_t type) {
  return asn1::OidIs(attribute.type.der, kNamedTypes[type].type);
}

bool IsNamedType(const x509::AttributeTypeAndValue& attribute) {
  for (size_t type = 0; type < kNamedTypes.size(); ++type) {
    if (IsType(attribute, type)) return true;
  }
  return false;
}

// Appends the value as UTF-8 with backslashes before the characters that
// would otherwise read as structure: , + " \ < > ; anywhere, a space at
// either end, a '#' at the start.
void AppendEscapedValue(std::string_view raw, std::string& out) {
  std::string converted;
  std::string_view value = raw;
  if (!IsValidUtf8(raw)) {
    converted = ToValidUtf8(raw);
    value = converted;
  }
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    const bool special =
        std::string_view(",+\"\\<>;").find(c) != std::string_view::npos;
    const bool edge_space = c == ' ' && (i == 0 || i == value.size() - 1);
    const bool leading_hash = c == '#' && i == 0;
    if (special || edge_space || leading_hash) out += '\\';
    out += c;
  }
}

std::string EscapeValue(std::string_view raw) {
  std::string escaped;
  AppendEscapedValue(raw, escaped);
  return escaped;
}

// DER of the value as PrintableString when its characters allow, else as
// UTF8String.
Bytes EncodeStringValue(std::string_view value) {
  const bool printable = std::ranges::all_of(
      AsBytes(value), [](uint8_t c) { return asn1::IsPrintableStringChar(c); });
  Bytes der = {static_cast<uint8_t>(printable ? asn1::kPrintableString
                                              : asn1::kUtf8String)};
  asn1::AppendDerLength(value.size(), &der);
  der.insert(der.end(), value.begin(), value.end());
  return der;
}

// An attribute of a type without a short name: "OID=#" and the hex of its
// value re-encoded as a string, or "OID=" and the escaped value when the
// value is not UTF-8.
std::string UnnamedAttributeText(const x509::AttributeTypeAndValue& attribute) {
  std::string text = attribute.type.ToString() + "=";
  if (!IsValidUtf8(attribute.value_text)) {
    return text + EscapeValue(attribute.value_text);
  }
  text += '#';
  AppendLowerHex(EncodeStringValue(attribute.value_text), text);
  return text;
}

}  // namespace

std::string NameText(const x509::Name& name) {
  // The text is written straight out, last part first: the named types in
  // the reverse of their order, each type one RDN of the text with its
  // values in encoded order, then the attributes of other types, each its
  // own RDN, in the reverse of encoded order.
  std::string text;
  // The text is about as long as the encoding.
  text.reserve(name.tlv.size());
  auto start_rdn = [&text] {
    if (!text.empty()) text += ',';
  };
  for (size_t type = kNamedTypes.size(); type-- > 0;) {
    const std::string_view short_name = kNamedTypes[type].short_name;
    if (type >= kMultiValuedTypes) {
      // Only the last CN and the last SERIALNUMBER are shown.
      const x509::AttributeTypeAndValue* last = nullptr;
      for (const x509::RelativeDistinguishedName& rdn : name.rdns) {
        for (const x509::AttributeTypeAndValue& attribute : rdn) {
          if (IsType(attribute, type)) last = &attribute;
        }
      }
      if (last == nullptr) continue;
      start_rdn();
      text += short_name;
      text += '=';
      AppendEscapedValue(last->value_text, text);
      continue;
    }
    bool first = true;
    for (const x509::RelativeDistinguishedName& rdn : name.rdns) {
      for (const x509::AttributeTypeAndValue& attribute : rdn) {
        if (!IsType(attribute, type)) continue;
        if (first) {
          start_rdn();
        } else {
          text += '+';
        }
        first = false;
        text += short_name;
        text += '=';
        AppendEscapedValue(attribute.value_text, text);
      }
    }
  }
  for (auto rdn = name.rdns.rbegin(); rdn != name.rdns.rend(); ++rdn) {
    for (auto attribute = rdn->rbegin(); attribute != rdn->rend();
         ++attribute) {
      if (IsNamedType(*attribute)) continue;
      start_rdn();
      text += UnnamedAttributeText(*attribute);
    }
  }
  return text;
}

bool IsSelfIssuedByNameText(const x509::Certificate& cert) {
  // Equal encodings give equal texts. (A record built by hand may have no
  // encoding at all.)
  if (!cert.issuer.tlv.empty() && x509::IsSelfIssuedByEncoding(cert)) {
    return true;
  }
  return NameText(cert.issuer) == NameText(cert.subject);
}

}  // namespace varquil::report
