#ifndef VARQUIL_TESTS_VERIFY_NAME_BUILDER_H_
#define VARQUIL_TESTS_VERIFY_NAME_BUILDER_H_

// Distinguished names built attribute by attribute, in any string type, and
// read back with the certificate parser's name reader: the tables of the
// name tests state names as (type, string type, bytes).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "asn1/der.h"
#include "base/bytes.h"
#include "support/keep.h"
#include "x509/certificate.h"
#include "x509/parse_name.h"

namespace varquil::testing {

// OID content bytes of the attribute types the tables use.
inline const Bytes kCommonName = {0x55, 0x04, 0x03};
inline const Bytes kOrganization = {0x55, 0x04, 0x0a};
inline const Bytes kOrganizationalUnit = {0x55, 0x04, 0x0b};
inline const Bytes kCountry = {0x55, 0x04, 0x06};

struct Attribute {
  Bytes type;
  uint8_t tag;        // universal tag of the value, e.g. asn1::kUtf8String
  std::string value;  // content bytes as encoded
};
using Rdn = std::vector<Attribute>;

inline Bytes Tlv(uint8_t tag, const Bytes& content) {
  Bytes out{tag};
  const size_t n = content.size();
  if (n < 0x80) {
    out.push_back(static_cast<uint8_t>(n));
  } else if (n < 0x100) {
    out.insert(out.end(), {0x81, static_cast<uint8_t>(n)});
  } else {
    out.insert(out.end(), {0x82, static_cast<uint8_t>(n >> 8),
                           static_cast<uint8_t>(n & 0xff)});
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

inline Bytes NameDer(const std::vector<Rdn>& rdns) {
  Bytes sequence;
  for (const Rdn& rdn : rdns) {
    Bytes set;
    for (const Attribute& attribute : rdn) {
      Bytes atv = Tlv(0x06, attribute.type);
      const Bytes value(attribute.value.begin(), attribute.value.end());
      const Bytes encoded = Tlv(attribute.tag, value);
      atv.insert(atv.end(), encoded.begin(), encoded.end());
      const Bytes seq = Tlv(0x30, atv);
      set.insert(set.end(), seq.begin(), seq.end());
    }
    const Bytes encoded = Tlv(0x31, set);
    sequence.insert(sequence.end(), encoded.begin(), encoded.end());
  }
  return Tlv(0x30, sequence);
}

// A Name read from the encoding of `rdns`; its views point into bytes that
// Keep holds.
inline x509::Name MakeName(const std::vector<Rdn>& rdns) {
  asn1::Parser parser(Keep(NameDer(rdns)));
  auto name = x509::ReadName(parser, "test name");
  EXPECT_TRUE(name) << name.error().message;
  return name.value_or(x509::Name{});
}

// A UTF-16BE or UTF-32BE encoding of ASCII text, for BMPString and
// UniversalString values.
inline std::string Wide(std::string_view ascii, size_t width) {
  std::string out;
  for (char c : ascii) {
    out.append(width - 1, '\0');
    out += c;
  }
  return out;
}

}  // namespace varquil::testing

#endif  // VARQUIL_TESTS_VERIFY_NAME_BUILDER_H_
