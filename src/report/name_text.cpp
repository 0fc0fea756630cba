#include "report/name_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "asn1/der.h"
#include "base/utf8.h"

namespace varquil::report {
namespace {

struct AttributeName {
  std::string_view dotted;
  std::string_view short_name;
};

// The types that the text names. The order of the first seven is the order
// in which their values are collected; CN and SERIALNUMBER keep one value.
constexpr std::array<AttributeName, 9> kNamedTypes = {{
    {"2.5.4.6", "C"},
    {"2.5.4.8", "ST"},
    {"2.5.4.7", "L"},
    {"2.5.4.9", "STREET"},
    {"2.5.4.17", "POSTALCODE"},
    {"2.5.4.10", "O"},
    {"2.5.4.11", "OU"},
    {"2.5.4.3", "CN"},
    {"2.5.4.5", "SERIALNUMBER"},
}};
constexpr size_t kMultiValuedTypes = 7;

const std::vector<x509::Oid>& NamedTypeOids() {
  static const std::vector<x509::Oid> kOids = [] {
    std::vector<x509::Oid> oids;
    for (const AttributeName& type : kNamedTypes) {
      oids.push_back(x509::Oid::FromString(type.dotted));
    }
    return oids;
  }();
  return kOids;
}

// The value as UTF-8 with backslashes before the characters that would
// otherwise read as structure: , + " \ < > ; anywhere, a space at either
// end, a '#' at the start.
std::string EscapeValue(std::string_view raw) {
  const std::string value = ToValidUtf8(raw);
  std::string escaped;
  escaped.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    const bool special =
        std::string_view(",+\"\\<>;").find(c) != std::string_view::npos;
    const bool edge_space = c == ' ' && (i == 0 || i == value.size() - 1);
    const bool leading_hash = c == '#' && i == 0;
    if (special || edge_space || leading_hash) escaped += '\\';
    escaped += c;
  }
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
  if (!IsValidUtf8(attribute.value)) {
    return text + EscapeValue(attribute.value);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  text += '#';
  for (uint8_t byte : EncodeStringValue(attribute.value)) {
    text += kHex[byte >> 4];
    text += kHex[byte & 0x0f];
  }
  return text;
}

}  // namespace

std::string NameText(const x509::Name& name) {
  const std::vector<x509::Oid>& named = NamedTypeOids();
  // Each inner vector is one RDN of the text, its attributes already
  // written out; collected in the order the text reverses.
  std::vector<std::vector<std::string>> rdns;
  std::array<std::vector<std::string_view>, kNamedTypes.size()> values;

  for (const x509::RelativeDistinguishedName& rdn : name.rdns) {
    for (const x509::AttributeTypeAndValue& attribute : rdn) {
      auto it = std::find(named.begin(), named.end(), attribute.type);
      if (it == named.end()) {
        rdns.push_back({UnnamedAttributeText(attribute)});
      } else {
        values[it - named.begin()].push_back(attribute.value);
      }
    }
  }
  for (size_t type = 0; type < kNamedTypes.size(); ++type) {
    if (values[type].empty()) continue;
    // Only the last CN and the last SERIALNUMBER are shown.
    const size_t first = type < kMultiValuedTypes ? 0 : values[type].size() - 1;
    std::vector<std::string> rdn;
    for (size_t i = first; i < values[type].size(); ++i) {
      rdn.push_back(std::string(kNamedTypes[type].short_name) + "=" +
                    EscapeValue(values[type][i]));
    }
    rdns.push_back(std::move(rdn));
  }

  std::string text;
  for (auto rdn = rdns.rbegin(); rdn != rdns.rend(); ++rdn) {
    if (rdn != rdns.rbegin()) text += ',';
    for (size_t i = 0; i < rdn->size(); ++i) {
      if (i != 0) text += '+';
      text += (*rdn)[i];
    }
  }
  return text;
}

bool IsSelfIssued(const x509::Certificate& cert) {
  return NameText(cert.issuer) == NameText(cert.subject);
}

}  // namespace varquil::report
