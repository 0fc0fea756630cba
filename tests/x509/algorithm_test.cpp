/*
 * Tests the small building blocks of algorithm handling without any certificate files: OID
 * constants, recognition of public keys, the hash and name of each signature scheme, reading an
 * AlgorithmIdentifier, and comparing certificate times with the clock. Inputs are assembled in
 * memory by three helpers that write DER: one for short elements, one for OIDs on top of it, and
 * one for RSA keys, which need longer lengths. What the parser returns are views, so each test
 * keeps the bytes behind them in local variables until its last comparison. Most tests walk a
 * table and name the failing row by its label.
 */
#include "x509/algorithm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "asn1/der.h"
#include "asn1/oid.h"
#include "x509/certificate.h"
#include "x509/oids.h"
#include "x509/validity.h"

namespace varquil::x509 {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// The constants hold an OID's content octets, without tag and length. Turning each back into
// dotted text compares it with a form that can be checked by eye against the standards.
TEST(OidsTest, ContentOctetsMatchDottedForms) {
  const std::pair<std::span<const uint8_t>, std::string> cases[] = {
      {oids::kMd5WithRsa, "1.2.840.113549.1.1.4"},
      {oids::kSha1WithRsa, "1.2.840.113549.1.1.5"},
      {oids::kSha1WithRsaOiw, "1.3.14.3.2.29"},
      {oids::kSha256WithRsa, "1.2.840.113549.1.1.11"},
      {oids::kSha384WithRsa, "1.2.840.113549.1.1.12"},
      {oids::kSha512WithRsa, "1.2.840.113549.1.1.13"},
      {oids::kRsassaPss, "1.2.840.113549.1.1.10"},
      {oids::kMgf1, "1.2.840.113549.1.1.8"},
      {oids::kDsaWithSha1, "1.2.840.10040.4.3"},
      {oids::kDsaWithSha256, "2.16.840.1.101.3.4.3.2"},
      {oids::kEcdsaWithSha1, "1.2.840.10045.4.1"},
      {oids::kEcdsaWithSha256, "1.2.840.10045.4.3.2"},
      {oids::kEcdsaWithSha384, "1.2.840.10045.4.3.3"},
      {oids::kEcdsaWithSha512, "1.2.840.10045.4.3.4"},
      {oids::kEd25519, "1.3.101.112"},
      {oids::kRsaEncryption, "1.2.840.113549.1.1.1"},
      {oids::kDsa, "1.2.840.10040.4.1"},
      {oids::kEcPublicKey, "1.2.840.10045.2.1"},
      {oids::kSha256, "2.16.840.1.101.3.4.2.1"},
      {oids::kSha384, "2.16.840.1.101.3.4.2.2"},
      {oids::kSha512, "2.16.840.1.101.3.4.2.3"},
      {oids::kP224, "1.3.132.0.33"},
      {oids::kP256, "1.2.840.10045.3.1.7"},
      {oids::kP384, "1.3.132.0.34"},
      {oids::kP521, "1.3.132.0.35"},
      {oids::kSubjectAltName, "2.5.29.17"},
      {oids::kAuthorityInfoAccess, "1.3.6.1.5.5.7.1.1"},
      {oids::kAdCaIssuers, "1.3.6.1.5.5.7.48.2"},
      {oids::kQtCps, "1.3.6.1.5.5.7.2.1"},
      {oids::kQtUnotice, "1.3.6.1.5.5.7.2.2"},
      {oids::kAnyPolicy, "2.5.29.32.0"},
      {oids::kAnyExtendedKeyUsage, "2.5.29.37.0"},
      {oids::kKpServerAuth, "1.3.6.1.5.5.7.3.1"},
      {oids::kAtCommonName, "2.5.4.3"},
      {oids::kAtSerialNumber, "2.5.4.5"},
      {oids::kAtCountryName, "2.5.4.6"},
      {oids::kAtLocalityName, "2.5.4.7"},
      {oids::kAtStateOrProvinceName, "2.5.4.8"},
      {oids::kAtStreetAddress, "2.5.4.9"},
      {oids::kAtOrganizationName, "2.5.4.10"},
      {oids::kAtOrganizationalUnitName, "2.5.4.11"},
      {oids::kAtPostalCode, "2.5.4.17"},
      {oids::kEmailAddress, "1.2.840.113549.1.9.1"},
  };
  for (const auto& [octets, dotted] : cases) {
    // Octets that do not decode become "invalid", which matches no dotted form, so the row fails
    // with a readable difference.
    EXPECT_EQ(asn1::OidToString(octets).value_or("invalid"), dotted);
  }
}

// A DER element: tag, short-form length, content.
Bytes Tlv(uint8_t tag, const Bytes& content) {
  // The content must not exceed 127 bytes. A size of 128 would be written as 0x80, which is a
  // marker for another form of length and not a length itself.
  Bytes out = {tag, static_cast<uint8_t>(content.size())};
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

Bytes OidElement(std::string_view dotted) {
  // The conversion is dereferenced unchecked, so dotted has to be a valid OID.
  return Tlv(0x06, *asn1::OidFromString(dotted));
}

// RSAPublicKey ::= SEQUENCE { modulus INTEGER, publicExponent INTEGER }
// with a modulus of `bytes` content octets: `top`, then 0xff bytes.
Bytes RsaKey(size_t bytes, uint8_t top) {
  // Needs at least one byte, as the first is overwritten with top. That byte sets the exact bit
  // length: RsaKey(257, 0x00) leaves 256 bytes of 0xff after a sign byte, 2048 bits, and
  // RsaKey(1025, 0x01) has one bit above 1024 full bytes, 8193 bits. A top of 0x80 or more would
  // make the INTEGER negative.
  Bytes modulus(bytes, 0xff);
  modulus[0] = top;
  Bytes integer = {0x02};
  // A modulus of 257 bytes is past the short form that Tlv writes, so the length is encoded here
  // as 0x82 0x01 0x01.
  asn1::AppendDerLength(modulus.size(), &integer);
  integer.insert(integer.end(), modulus.begin(), modulus.end());
  // The public exponent, 65537, as a three-byte INTEGER.
  integer.insert(integer.end(), {0x02, 0x03, 0x01, 0x00, 0x01});
  Bytes key = {0x30};
  asn1::AppendDerLength(integer.size(), &key);
  key.insert(key.end(), integer.begin(), integer.end());
  return key;
}

TEST(IdentifyPublicKeyTest, TypeCurveAndModulusSize) {
  const std::string_view rsa = "1.2.840.113549.1.1.1";
  const std::string_view ec = "1.2.840.10045.2.1";
  // An AlgorithmIdentifier's parameters are a view: these hold the bytes.
  const Bytes null = {0x05, 0x00};
  const Bytes p256 = OidElement("1.2.840.10045.3.1.7");
  const Bytes p384 = OidElement("1.3.132.0.34");
  const Bytes brainpool = OidElement("1.3.36.3.3.2.8.1.1.7");
  struct Case {
    std::string label;
    std::string_view algorithm;
    std::optional<ByteView> parameters;
    // Filled in for the RSA rows alone; the other key types are recognised from the algorithm
    // identifier, and an empty key must not disturb that.
    Bytes key;
    // The last number is the modulus size in bits. It is 0 for keys that are not RSA and for an
    // RSA key that cannot be read.
    PublicKeyInfo info;
  };
  // Incomplete information must not hide the key type: an RSA key that is an empty SEQUENCE is
  // still RSA with size 0, and an EC key with an unlisted or missing curve is still EC with curve
  // kOther. An algorithm outside the known ones, here X25519, gives kUnknown.
  const Case cases[] = {
      {"Rsa2048",
       rsa,
       null,
       RsaKey(257, 0x00),
       {KeyType::kRsa, NamedCurve::kNone, 2048}},
      {"Rsa8193",
       rsa,
       null,
       RsaKey(1025, 0x01),
       {KeyType::kRsa, NamedCurve::kNone, 8193}},
      {"RsaUnreadable",
       rsa,
       std::nullopt,
       Bytes{0x30, 0x00},
       {KeyType::kRsa, NamedCurve::kNone, 0}},
      {"P256", ec, p256, {}, {KeyType::kEcdsa, NamedCurve::kP256, 0}},
      {"P384", ec, p384, {}, {KeyType::kEcdsa, NamedCurve::kP384, 0}},
      {"Brainpool",
       ec,
       brainpool,
       {},
       {KeyType::kEcdsa, NamedCurve::kOther, 0}},
      {"CurveMissing",
       ec,
       std::nullopt,
       {},
       {KeyType::kEcdsa, NamedCurve::kOther, 0}},
      {"Ed25519",
       "1.3.101.112",
       std::nullopt,
       {},
       {KeyType::kEd25519, NamedCurve::kNone, 0}},
      {"X25519",
       "1.3.101.110",
       std::nullopt,
       {},
       {KeyType::kUnknown, NamedCurve::kNone, 0}},
  };
  for (const Case& c : cases) {
    const AlgorithmIdentifier algorithm = {Oid::FromString(c.algorithm),
                                           c.parameters};
    EXPECT_EQ(IdentifyPublicKey(algorithm, c.key), c.info) << c.label;
  }
}

TEST(SignatureHashTest, HashOfEachScheme) {
  EXPECT_EQ(SignatureHash(SignatureScheme::kMd5Rsa), HashAlgorithm::kMd5);
  EXPECT_EQ(SignatureHash(SignatureScheme::kEcdsaSha1), HashAlgorithm::kSha1);
  EXPECT_EQ(SignatureHash(SignatureScheme::kSha384RsaPss),
            HashAlgorithm::kSha384);
  EXPECT_EQ(SignatureHash(SignatureScheme::kDsaSha256), HashAlgorithm::kSha256);
  // Ed25519 hashes inside the signature algorithm itself, so it has no separate digest to report
  // and gives the same answer as an unknown scheme.
  EXPECT_EQ(SignatureHash(SignatureScheme::kEd25519), std::nullopt);
  EXPECT_EQ(SignatureHash(SignatureScheme::kUnknown), std::nullopt);
  EXPECT_TRUE(IsRsaPss(SignatureScheme::kSha512RsaPss));
  EXPECT_FALSE(IsRsaPss(SignatureScheme::kSha512Rsa));
}

// Every known scheme has a name of its own; kUnknown has none.
TEST(SignatureSchemeNameTest, OneNamePerKnownScheme) {
  std::set<std::string_view> names;
  // Walks the enumerators by number, so they have to stay consecutive from kMd5Rsa to kEd25519. A
  // scheme added after kEd25519 is not covered until the upper bound is moved.
  for (int i = static_cast<int>(SignatureScheme::kMd5Rsa);
       i <= static_cast<int>(SignatureScheme::kEd25519); ++i) {
    auto name = SignatureSchemeName(static_cast<SignatureScheme>(i));
    ASSERT_TRUE(name) << i;
    // insert reports false for a name that is already in the set, which catches two schemes
    // sharing one.
    EXPECT_TRUE(names.insert(*name).second) << *name;
  }
  EXPECT_EQ(SignatureSchemeName(SignatureScheme::kSha384RsaPss),
            "SHA384-RSAPSS");
  EXPECT_EQ(SignatureSchemeName(SignatureScheme::kUnknown), std::nullopt);
}

TEST(ReadAlgorithmIdentifierTest, TwoFieldsAsViews) {
  const Bytes oid = *asn1::OidFromString("1.2.840.113549.1.1.11");
  const Bytes oid_tlv = Tlv(0x06, oid);
  const Bytes null_tlv = {0x05, 0x00};
  Bytes oid_null = oid_tlv;
  oid_null.insert(oid_null.end(), null_tlv.begin(), null_tlv.end());
  Bytes oid_null_null = oid_null;
  oid_null_null.insert(oid_null_null.end(), null_tlv.begin(), null_tlv.end());
  struct Case {
    const char* label;
    Bytes der;
    std::optional<Bytes> parameters;  // when it reads
    // Null means the row must read. Any other value means it must fail, and the message is
    // compared only when there is a text to compare with.
    const char* error;                // when it does not
  };
  const Case cases[] = {
      {"NoParameters", Tlv(0x30, oid_tlv), std::nullopt, nullptr},
      {"NullParameters", Tlv(0x30, oid_null), null_tlv, nullptr},
      {"TrailingField", Tlv(0x30, oid_null_null), std::nullopt,
       "x509: AlgorithmIdentifier: unexpected data after parameters"},
      {"NoOid", Tlv(0x30, null_tlv), std::nullopt, ""},
      {"NotASequence", oid_tlv, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    asn1::Parser parser(c.der);
    auto read = ReadAlgorithmIdentifier(parser);
    if (c.error != nullptr) {
      ASSERT_FALSE(read) << c.label;
      if (*c.error != '\0') {
        EXPECT_EQ(read.error().message, c.error) << c.label;
      }
      continue;
    }
    ASSERT_TRUE(read) << c.label << ": " << read.error().message;
    // The algorithm is kept as content octets, so it is compared with oid and not with oid_tlv.
    // The parameters below keep their tag and length: NULL comes back as 0x05 0x00.
    EXPECT_EQ(Bytes(read->algorithm.der.begin(), read->algorithm.der.end()),
              oid)
        << c.label;
    // Absent parameters and an explicit NULL are different encodings, and the reader has to keep
    // them apart.
    ASSERT_EQ(read->parameters.has_value(), c.parameters.has_value())
        << c.label;
    if (c.parameters) {
      EXPECT_EQ(Bytes(read->parameters->begin(), read->parameters->end()),
                *c.parameters)
          << c.label;
    }
    // The reader must have consumed the whole element, leaving the parser at whatever follows it.
    EXPECT_FALSE(parser.HasMore()) << c.label;
  }
}

TEST(CompareTimeTest, ExactAcrossCertificateYears) {
  const sys_seconds kInstant = sys_days{2026y / 12 / 16} + 7h;
  const system_clock::time_point at{kInstant};
  EXPECT_EQ(CompareTime(kInstant, at), std::strong_ordering::equal);
  EXPECT_EQ(CompareTime(kInstant, at + 1ns), std::strong_ordering::less);
  EXPECT_EQ(CompareTime(kInstant, at - 1ns), std::strong_ordering::greater);
  // The two differ by a single nanosecond. Rounding the clock up to seconds would make them equal,
  // and cutting it down would lose the difference tested with at + 1ns above.
  EXPECT_EQ(CompareTime(kInstant + 1s, at + 999999999ns),
            std::strong_ordering::greater);

  // Certificate dates reach from year 0 to 9999, while a 64-bit count of nanoseconds spans roughly
  // 1677 to 2262. Converting these bounds to the clock's unit would overflow, so the order has to
  // hold even against the clock's own minimum and maximum.
  const sys_seconds kYear0 = sys_days{0y / 1 / 1};
  const sys_seconds kYear9999 = sys_days{9999y / 12 / 31} + 23h + 59min + 59s;
  for (const auto& [name, now] :
       {std::pair{"Min", system_clock::time_point::min()},
        std::pair{"Epoch", system_clock::time_point{}}, std::pair{"At", at},
        std::pair{"Max", system_clock::time_point::max()}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(CompareTime(kYear0, now), std::strong_ordering::less);
    EXPECT_EQ(CompareTime(kYear9999, now), std::strong_ordering::greater);
  }
}

}  // namespace
}  // namespace varquil::x509
