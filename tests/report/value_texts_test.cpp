/*
 * Checks the functions that turn certificate values into report texts, mostly by looping over
 * tables of inputs and expected strings. For the signature cases small encoders assemble DER: Pss
 * starts from valid parameters, PssWith lets a callback alter them, and the bytes pass through
 * IdentifySignatureScheme before the result is named. The validity tests hand in the current time
 * as an argument, so the date on which they run has no effect. The DNS name tests work with
 * made-up names of chosen lengths, because the grouping depends on how many names there are and
 * how long they are.
 */
#include "report/value_texts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "report/report_tree.h"
#include "support/keep.h"

namespace varquil::report {
namespace {

using std::chrono::sys_days;
using std::chrono::sys_seconds;
using namespace std::chrono_literals;

// --- Serial numbers ---

TEST(DisplayTextTest, ControlCharactersBecomeReplacementCharacters) {
  // U+FFFD in UTF-8. One of these takes the place of each control character, however many bytes
  // that had.
  const std::string r = "\xef\xbf\xbd";
  // C2 9B encodes the control character U+009B and gives a single mark, while C2 A0 is the
  // no-break space and stays. A tab is kept, and so is a C2 that has no second byte. The length 5
  // carries the text past its NUL byte, and the "csi" literal is split so that the hex escape does
  // not take in the 1 after it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain text, Zo\xc3\xab", "plain text, Zo\xc3\xab"},
      {"tab\tstays", "tab\tstays"},
      {"esc\x1b[31m", "esc" + r + "[31m"},
      {"line\nfeed\rreturn", "line" + r + "feed" + r + "return"},
      {std::string("nul\0x", 5), "nul" + r + "x"},
      {"del\x7f", "del" + r},
      {"csi\xc2\x9b"
       "1m",
       "csi" + r + "1m"},
      {"nbsp\xc2\xa0", "nbsp\xc2\xa0"},
      {"cut\xc2", "cut\xc2"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(DisplayText(in), out) << in;
}

// The bytes are big-endian two's complement, so the top bit of the first one gives the sign. FF 7F
// is 65407, and less 65536 that makes -129. FF alone is -1, which is why 255 needs a leading zero
// byte. The rows with 20 bytes reach 2^159 - 1 and its negative, and the row before them has a
// zero byte in front of 20 more, so no built-in integer type could do the sum.
TEST(SerialNumberTextTest, TwosComplementOfAnySize) {
  struct Case {
    // nullopt stands for no serial number at all, which reads differently from the number zero.
    std::optional<Bytes> serial;
    std::string text;
  };
  const Case cases[] = {
      {std::nullopt, "<nil>"},
      {Bytes{0x00}, "0"},
      {Bytes{0x4d}, "77"},
      {Bytes{0x10, 0x00}, "4096"},
      {Bytes{0x00, 0xff}, "255"},
      {Bytes{0xff}, "-1"},
      {Bytes{0x80}, "-128"},
      {Bytes{0xff, 0x7f}, "-129"},
      {Bytes{0x00, 0xc3, 0xf1, 0xa9, 0xb2, 0xe4, 0xd5, 0xc6, 0xb7, 0xa8, 0x99,
             0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f, 0x60, 0x71, 0x82, 0x93},
       "1118642462754252339549165435667374957791364088467"},
      {Bytes{0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
             0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
       "730750818665451459101842416358141509827966271487"},
      {Bytes{0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
             0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01},
       "-730750818665451459101842416358141509827966271487"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SerialNumberText(c.serial), c.text);
  }
}

// --- Date-time ---

TEST(TimeTextTest, UtcWithOffsetAndZoneName) {
  EXPECT_EQ(TimeText(sys_days{2031y / 12 / 31} + 23h + 59min + 59s),
            "2031-12-31 23:59:59 +0000 UTC");
  EXPECT_EQ(TimeText(sys_seconds{0s}), "1970-01-01 00:00:00 +0000 UTC");
  // Before 1970 the count of seconds is negative, so the day has to be found by rounding down.
  // Rounding toward zero would give 3 January here.
  EXPECT_EQ(TimeText(sys_days{1950y / 1 / 2} + 3h + 4min + 5s),
            "1950-01-02 03:04:05 +0000 UTC");
  EXPECT_EQ(TimeText(sys_days{9999y / 12 / 31} + 23h + 59min + 59s),
            "9999-12-31 23:59:59 +0000 UTC");
  // A bare date converts to its midnight, and this one exists only in leap years.
  EXPECT_EQ(TimeText(sys_days{2024y / 2 / 29}),
            "2024-02-29 00:00:00 +0000 UTC");
}

// --- Signature algorithms ---

Bytes Tlv(uint8_t tag, const Bytes& content) {
  Bytes out = {tag};
  // Below 128 the length is a single byte. From there on 81 announces one length byte, so content
  // of 200 bytes starts with the tag, 81 and C8. Content must not be longer than 255 bytes, the
  // most that one byte can state.
  if (content.size() < 0x80) {
    out.push_back(static_cast<uint8_t>(content.size()));
  } else {
    out.push_back(0x81);
    out.push_back(static_cast<uint8_t>(content.size()));
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

// Builds the result in a new buffer, so it can be assigned over one of its own inputs, as Encode
// does with `fields`.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts)
    out.insert(out.end(), part.begin(), part.end());
  return out;
}

// `der` holds only the content bytes of the identifier, so the tag 06 and the length are added
// here.
Bytes OidTlv(std::string_view dotted) {
  const x509::Oid oid = x509::Oid::FromString(dotted);
  return Tlv(0x06, Bytes(oid.der.begin(), oid.der.end()));
}

// The DER encoding of NULL: tag 05 and length zero. RSA algorithm identifiers usually carry it as
// their parameters.
const Bytes kNull = {0x05, 0x00};
constexpr char kSha1[] = "1.3.14.3.2.26";
constexpr char kSha256[] = "2.16.840.1.101.3.4.2.1";
constexpr char kSha384[] = "2.16.840.1.101.3.4.2.2";
constexpr char kSha512[] = "2.16.840.1.101.3.4.2.3";
constexpr char kMgf1[] = "1.2.840.113549.1.1.8";
constexpr char kRsaPss[] = "1.2.840.113549.1.1.10";
constexpr char kEd25519[] = "1.3.101.112";

// RSASSA-PSS-params, field by field; a field left empty is omitted.
struct Pss {
  // The defaults describe PSS with SHA-256: the same hash in both places and a salt as long as its
  // 32-byte digest. A case then changes only what it is about.
  std::optional<std::string> hash = kSha256;
  // nullopt writes nothing after the hash identifier, whereas kNull writes an explicit NULL. These
  // are different encodings, and both are accepted.
  std::optional<Bytes> hash_parameters = kNull;
  std::optional<std::string> mask_gen = kMgf1;
  // Not optional, because it is written inside the mask generation field and disappears together
  // with it.
  std::string mask_gen_hash = kSha256;
  std::optional<Bytes> mask_gen_hash_parameters = kNull;
  std::optional<int> salt_length = 32;
  std::optional<int> trailer_field;

  // Writes the fields in the order of their tags A0 to A3, each wrapping a complete element, all
  // inside one SEQUENCE. The default salt length comes out as A2 03 02 01 20.
  Bytes Encode() const {
    Bytes fields;
    // Leaving a field out does not leave it open: a reader then assumes the ASN.1 default, which
    // is SHA-1 for both hashes, 20 for the salt and 1 for the trailer.
    if (hash) {
      Bytes id = OidTlv(*hash);
      if (hash_parameters) id = Concat({id, *hash_parameters});
      fields = Concat({fields, Tlv(0xa0, Tlv(0x30, id))});
    }
    if (mask_gen) {
      Bytes hash_id = OidTlv(mask_gen_hash);
      if (mask_gen_hash_parameters) {
        hash_id = Concat({hash_id, *mask_gen_hash_parameters});
      }
      // The parameter of the mask function is an algorithm identifier too, so the SEQUENCE with
      // the hash lies inside the one that starts with the mask function's own identifier.
      fields =
          Concat({fields, Tlv(0xa1, Tlv(0x30, Concat({OidTlv(*mask_gen),
                                                      Tlv(0x30, hash_id)})))});
    }
    // The INTEGER gets a single content byte, so the value has to stay below 128; from there on
    // the byte would read as a negative number. The cases use 20 to 64.
    if (salt_length) {
      fields = Concat(
          {fields, Tlv(0xa2, Tlv(0x02, {static_cast<uint8_t>(*salt_length)}))});
    }
    if (trailer_field) {
      fields = Concat(
          {fields,
           Tlv(0xa3, Tlv(0x02, {static_cast<uint8_t>(*trailer_field)}))});
    }
    return Tlv(0x30, fields);
  }
};

struct SignatureCase {
  std::string label;
  std::string algorithm;
  // nullopt means that the identifier has no parameters, while an empty Bytes means parameters
  // that hold no bytes. The second table has a row for each.
  std::optional<Bytes> parameters;
  std::string name;
};

// Shows the case's label in test output instead of its bytes.
void PrintTo(const SignatureCase& c, std::ostream* os) { *os << c.label; }

class SignatureAlgorithmNameTest
    : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(SignatureAlgorithmNameTest, Names) {
  const SignatureCase& c = GetParam();
  x509::AlgorithmIdentifier algorithm{x509::Oid::FromString(c.algorithm),
                                      c.parameters};
  // Recognition and naming are tested as one step. The name "0" is what a scheme gets that was not
  // recognised.
  EXPECT_EQ(SignatureAlgorithmName(x509::IdentifySignatureScheme(algorithm)),
            c.name);
}

// The encoding of the default parameters after `edit` has changed them.
Bytes PssWith(void (*edit)(Pss&)) {
  // `edit` is a plain function pointer, which a lambda converts to only when it captures nothing,
  // so each case has to spell out its values.
  Pss pss;
  edit(pss);
  return pss.Encode();
}

// The outer SEQUENCE keeps its old length, so the added byte lies behind its end and not inside
// it.
Bytes WithTrailingByte(Bytes der) {
  der.push_back(0x00);
  return der;
}

// SHA1-RSA is reached through two different identifiers. For SHA256-RSA the NULL may be present or
// absent, but Ed25519 takes no parameters at all, so adding a NULL turns its name into "0".
// SHA-224 with RSA is a real algorithm and still has no name here.
INSTANTIATE_TEST_SUITE_P(
    Table, SignatureAlgorithmNameTest,
    ::testing::Values(
        SignatureCase{"Md5Rsa", "1.2.840.113549.1.1.4", kNull, "MD5-RSA"},
        SignatureCase{"Sha1Rsa", "1.2.840.113549.1.1.5", kNull, "SHA1-RSA"},
        SignatureCase{"Sha1RsaOiw", "1.3.14.3.2.29", kNull, "SHA1-RSA"},
        SignatureCase{"Sha256Rsa", "1.2.840.113549.1.1.11", kNull,
                      "SHA256-RSA"},
        SignatureCase{"Sha256RsaWithoutNull", "1.2.840.113549.1.1.11",
                      std::nullopt, "SHA256-RSA"},
        SignatureCase{"Sha384Rsa", "1.2.840.113549.1.1.12", kNull,
                      "SHA384-RSA"},
        SignatureCase{"Sha512Rsa", "1.2.840.113549.1.1.13", kNull,
                      "SHA512-RSA"},
        SignatureCase{"DsaSha1", "1.2.840.10040.4.3", std::nullopt, "DSA-SHA1"},
        SignatureCase{"DsaSha256", "2.16.840.1.101.3.4.3.2", std::nullopt,
                      "DSA-SHA256"},
        SignatureCase{"EcdsaSha1", "1.2.840.10045.4.1", std::nullopt,
                      "ECDSA-SHA1"},
        SignatureCase{"EcdsaSha256", "1.2.840.10045.4.3.2", std::nullopt,
                      "ECDSA-SHA256"},
        SignatureCase{"EcdsaSha384", "1.2.840.10045.4.3.3", std::nullopt,
                      "ECDSA-SHA384"},
        SignatureCase{"EcdsaSha512", "1.2.840.10045.4.3.4", std::nullopt,
                      "ECDSA-SHA512"},
        SignatureCase{"Ed25519", kEd25519, std::nullopt, "Ed25519"},
        SignatureCase{"Ed25519WithNull", kEd25519, kNull, "0"},
        SignatureCase{"Unknown", "1.2.3.4", std::nullopt, "0"},
        SignatureCase{"Sha224Rsa", "1.2.840.113549.1.1.14", kNull, "0"}),
    [](const auto& row) { return row.param.label; });

// A row gets a name only when both hashes are the same one of SHA-256, SHA-384 and SHA-512, the
// salt is as long as the digest, and the trailer is absent or 1. HashAbsentMeansSha1 fails because
// the omitted hash reads as SHA-1 while the mask still uses SHA-256. The last rows are broken
// encodings: in LengthBeyondEnd the byte 84 promises four length bytes and only one follows.
INSTANTIATE_TEST_SUITE_P(
    RsaPss, SignatureAlgorithmNameTest,
    ::testing::Values(
        SignatureCase{"Sha256", kRsaPss, Pss{}.Encode(), "SHA256-RSAPSS"},
        SignatureCase{"Sha384", kRsaPss, PssWith([](Pss& p) {
                        // These three have to change together: 48 is the digest length of SHA-384,
                        // and a mismatch in any of them would give "0".
                        p.hash = kSha384;
                        p.mask_gen_hash = kSha384;
                        p.salt_length = 48;
                      }),
                      "SHA384-RSAPSS"},
        SignatureCase{"Sha512", kRsaPss, PssWith([](Pss& p) {
                        p.hash = kSha512;
                        p.mask_gen_hash = kSha512;
                        p.salt_length = 64;
                      }),
                      "SHA512-RSAPSS"},
        SignatureCase{"HashParametersAbsent", kRsaPss, PssWith([](Pss& p) {
                        p.hash_parameters = std::nullopt;
                        p.mask_gen_hash_parameters = std::nullopt;
                      }),
                      "SHA256-RSAPSS"},
        SignatureCase{"TrailerFieldOne", kRsaPss,
                      PssWith([](Pss& p) { p.trailer_field = 1; }),
                      "SHA256-RSAPSS"},
        SignatureCase{"TrailerFieldTwo", kRsaPss,
                      PssWith([](Pss& p) { p.trailer_field = 2; }), "0"},
        SignatureCase{"Salt20", kRsaPss,
                      PssWith([](Pss& p) { p.salt_length = 20; }), "0"},
        SignatureCase{"SaltAbsentMeans20", kRsaPss,
                      PssWith([](Pss& p) { p.salt_length = std::nullopt; }),
                      "0"},
        SignatureCase{"SaltOfAnotherHash", kRsaPss,
                      PssWith([](Pss& p) { p.salt_length = 64; }), "0"},
        SignatureCase{"MaskHashDiffers", kRsaPss,
                      PssWith([](Pss& p) { p.mask_gen_hash = kSha384; }), "0"},
        SignatureCase{"HashAbsentMeansSha1", kRsaPss,
                      PssWith([](Pss& p) { p.hash = std::nullopt; }), "0"},
        SignatureCase{"Sha1", kRsaPss, PssWith([](Pss& p) {
                        p.hash = kSha1;
                        p.mask_gen_hash = kSha1;
                      }),
                      "0"},
        SignatureCase{"MaskGenAbsentMeansSha1", kRsaPss,
                      PssWith([](Pss& p) { p.mask_gen = std::nullopt; }), "0"},
        SignatureCase{"OtherMaskGen", kRsaPss,
                      PssWith([](Pss& p) { p.mask_gen = "1.2.3.4"; }), "0"},
        SignatureCase{"HashWithOtherParameters", kRsaPss, PssWith([](Pss& p) {
                        // An empty OCTET STRING: well-formed DER, but neither absent nor NULL, the
                        // two forms that are accepted here.
                        p.hash_parameters = Bytes{0x04, 0x00};
                      }),
                      "0"},
        SignatureCase{"MaskHashWithOtherParameters", kRsaPss,
                      PssWith([](Pss& p) {
                        p.mask_gen_hash_parameters = Bytes{0x02, 0x01, 0x00};
                      }),
                      "0"},
        SignatureCase{"NoParameters", kRsaPss, std::nullopt, "0"},
        SignatureCase{"NullParameters", kRsaPss, kNull, "0"},
        SignatureCase{"BytesAfterParameters", kRsaPss,
                      WithTrailingByte(Pss{}.Encode()), "0"},
        SignatureCase{"Truncated", kRsaPss,
                      [] {
                        // The outer length stays as it was and now claims three bytes more than
                        // there are. The bytes lost are 02 01 20, the salt's INTEGER, so the
                        // encoding breaks off just after A2 03.
                        Bytes der = Pss{}.Encode();
                        der.resize(der.size() - 3);
                        return der;
                      }(),
                      "0"},
        SignatureCase{"LengthBeyondEnd", kRsaPss, Bytes{0x30, 0x84, 0xff}, "0"},
        SignatureCase{"Empty", kRsaPss, Bytes{}, "0"}),
    [](const auto& row) { return row.param.label; });

TEST(PublicKeyAlgorithmNameTest, Names) {
  // The last two identifiers are in real use, for X25519 and for RSA keys limited to PSS, and
  // still come out as "0".
  const std::pair<std::string, std::string> cases[] = {
      {"1.2.840.113549.1.1.1", "RSA"},
      {"1.2.840.10040.4.1", "DSA"},
      {"1.2.840.10045.2.1", "ECDSA"},
      {"1.3.101.112", "Ed25519"},
      {"1.3.101.110", "0"},
      {"1.2.840.113549.1.1.10", "0"},
  };
  for (const auto& [dotted, name] : cases) {
    // The parameters are absent and the key bytes empty, so the type has to follow from the
    // identifier alone.
    const x509::KeyType type =
        x509::IdentifyPublicKey({x509::Oid::FromString(dotted), {}}, {}).type;
    EXPECT_EQ(PublicKeyAlgorithmName(type), name) << dotted;
  }
}

// --- URIs ---

TEST(UriTextTest, RebuiltFromParts) {
  const std::pair<std::string, std::string> cases[] = {
      // Ordinary URIs come out as encoded.
      {"https://demo.test/ops", "https://demo.test/ops"},
      {"https://user:pw@Demo.Test:8443/a/b;c=d?q=1&r#top",
       "https://user:pw@Demo.Test:8443/a/b;c=d?q=1&r#top"},
      {"http://[2001:db8::1]:8080/x", "http://[2001:db8::1]:8080/x"},
      {"http://h/%7Euser/a%20b", "http://h/%7Euser/a%20b"},
      {"file:///etc/hosts", "file:///etc/hosts"},
      {"https://demo.test", "https://demo.test"},
      {"spiffe://demo.test/ns/default/sa/web",
       "spiffe://demo.test/ns/default/sa/web"},
      {"urn:uuid:6e8bc430-9c3a-11d9-9669-0800200c9a66",
       "urn:uuid:6e8bc430-9c3a-11d9-9669-0800200c9a66"},
      // The scheme in lower case, nothing else.
      {"HTTPS://Demo.Test/Ops", "https://Demo.Test/Ops"},
      {"Urn:ISBN:0451450523", "urn:ISBN:0451450523"},
      // Characters a path may not hold are escaped in the path only.
      {R"(https://demo.test/a b\c"d<e>f^g`h{i|j}k[l])",
       "https://demo.test/a%20b%5Cc%22d%3Ce%3Ef%5Eg%60h%7Bi%7Cj%7Dk%5Bl%5D"},
      {"https://demo.test/a b?x y#z w", "https://demo.test/a%20b?x y#z w"},
      {"//demo.test/a b", "//demo.test/a%20b"},
      {"a b/c", "a%20b/c"},
      // The URL reader refuses these; they stand as they are.
      {"HTTP://bad host/a b", "HTTP://bad host/a b"},
      {"http://h/%zz", "http://h/%zz"},
  };
  for (const auto& [uri, text] : cases) {
    EXPECT_EQ(UriText(uri), text) << uri;
  }
}

// An empty list still shows its brackets, and the blank stands only between entries.
TEST(ListTextTest, Brackets) {
  EXPECT_EQ(ListText({}), "[]");
  EXPECT_EQ(ListText({"http://a/x"}), "[http://a/x]");
  EXPECT_EQ(ListText({"http://a/x", "ldap://b/y"}), "[http://a/x ldap://b/y]");
}

// --- Validity status ---

TEST(ValidityStatusTest, StrictComparisons) {
  const sys_seconds kFrom = sys_days{2020y / 1 / 1};
  const sys_seconds kTo = sys_days{2040y / 1 / 1};
  const std::string kFromText = "2020-01-01 00:00:00 +0000 UTC";
  const std::string kToText = "2040-01-01 00:00:00 +0000 UTC";
  const ColouredText kValid{"Currently Valid", kGreen};
  const ColouredText kNotYet{"Not valid yet. Valid from " + kFromText,
                             kRedBackground};
  const ColouredText kExpired{"Expired on " + kToText, kRedBackground};
  struct Case {
    std::string label;
    sys_seconds not_before;
    sys_seconds not_after;
    // Finer than the whole seconds of the two bounds, so a row can lie 1 ms beside one. Cutting
    // this down to seconds would make JustAfterNotBefore equal to its bound, and it would get no
    // status.
    std::chrono::system_clock::time_point now;
    std::optional<ColouredText> status;
  };
  // At the exact instant of a bound neither side applies, so the answer is nullopt. In
  // ReversedBetween the year 2030 is both before notBefore in 2040 and after notAfter in 2020, and
  // the first check wins. In ReversedAtLaterBound the time equals notBefore, so that check does
  // not hold and the text says expired.
  const Case cases[] = {
      {"AtNotBefore", kFrom, kTo, kFrom, std::nullopt},
      {"AtNotAfter", kFrom, kTo, kTo, std::nullopt},
      {"JustAfterNotBefore", kFrom, kTo, kFrom + 1ms, kValid},
      {"Between", kFrom, kTo, sys_days{2030y / 6 / 15}, kValid},
      {"JustBeforeNotAfter", kFrom, kTo, kTo - 1ms, kValid},
      {"Before", kFrom, kTo, kFrom - 1s, kNotYet},
      {"After", kFrom, kTo, kTo + 1ms, kExpired},
      {"EmptyWindowAtItsInstant", kFrom, kFrom, kFrom, std::nullopt},
      // notBefore after notAfter: the "not yet" check comes first.
      {"ReversedBetween", kTo, kFrom, sys_days{2030y / 6 / 15},
       ColouredText{"Not valid yet. Valid from " + kToText, kRedBackground}},
      {"ReversedAtLaterBound", kTo, kFrom, kTo,
       ColouredText{"Expired on " + kFromText, kRedBackground}},
      {"ReversedAfterBoth", kTo, kFrom, kTo + 1s,
       ColouredText{"Expired on " + kFromText, kRedBackground}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ValidityStatus(c.not_before, c.not_after, c.now), c.status)
        << c.label;
  }
}

// Certificate times reach from year 0000 to 9999, far beyond what a
// nanosecond clock can hold; the status must still be right.
TEST(ValidityStatusTest, WholeCertificateTimeRange) {
  // The half second keeps the time from being a whole number of seconds, so the comparison has to
  // cope with two different units.
  const auto now = std::chrono::system_clock::time_point{
      sys_days{2026y / 12 / 16} + 7h + 500ms};
  // The value that RFC 5280 sets for certificates with no well-defined expiry date.
  const sys_seconds kNoExpiry = sys_days{9999y / 12 / 31} + 23h + 59min + 59s;
  const sys_seconds kYear0 = sys_days{0y / 1 / 1};
  const ColouredText kValid{"Currently Valid", kGreen};
  struct Case {
    std::string label;
    sys_seconds not_before;
    sys_seconds not_after;
    std::optional<ColouredText> status;
  };
  // A signed 64-bit count of nanoseconds from 1970 runs from 1677 to 11 April 2262. Year2262 ends
  // one day past that and From1600 starts before it. Converting such bounds to the clock's unit
  // would overflow, and a notAfter that wrapped round could look like a time in the past.
  // Comparing in a coarser unit avoids this.
  const Case cases[] = {
      {"NoWellDefinedExpiry", sys_days{2020y / 1 / 1}, kNoExpiry, kValid},
      {"Year2262", sys_days{2020y / 1 / 1}, sys_days{2262y / 4 / 12}, kValid},
      {"From1600", sys_days{1600y / 1 / 1}, sys_days{2040y / 1 / 1}, kValid},
      {"WholeRange", kYear0, kNoExpiry, kValid},
      {"ExpiredIn1600", kYear0, sys_days{1600y / 1 / 1},
       ColouredText{"Expired on 1600-01-01 00:00:00 +0000 UTC",
                    kRedBackground}},
      {"NotYetUntil9999", sys_days{9999y / 1 / 1}, kNoExpiry,
       ColouredText{"Not valid yet. Valid from 9999-01-01 00:00:00 +0000 UTC",
                    kRedBackground}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ValidityStatus(c.not_before, c.not_after, now), c.status)
        << c.label;
  }
}

// --- DNS names ---

std::vector<std::string> NumberedNames(size_t count, size_t length) {
  std::vector<std::string> names;
  for (size_t i = 0; i < count; ++i) {
    std::string name = "n" + std::to_string(i) + ".";
    // `length` must be at least as long as the numbered prefix, because the subtraction is
    // unsigned and would wrap to a huge count. With length 5 the names run from "n0.xx" to
    // "n10.x".
    name += std::string(length - name.size(), 'x');
    names.push_back(name);
  }
  return names;
}

TEST(DnsNameItemsTest, UpToTenNamesOneItemEach) {
  // Ten is the largest count at which names are not joined, so the items equal the input whatever
  // the lengths.
  const std::vector<std::string> names = NumberedNames(10, 20);
  EXPECT_EQ(DnsNameItems(testing::KeepTexts(names)), names);
  EXPECT_TRUE(DnsNameItems({}).empty());
}

TEST(DnsNameItemsTest, ElevenNamesOfTwentyCharactersMakeTwoChunks) {
  const std::vector<std::string> names = NumberedNames(11, 20);
  const std::vector<std::string> items =
      DnsNameItems(testing::KeepTexts(names));
  // A chunk is closed when the next name would take the sum of name lengths over 150. Seven names
  // make 140 and an eighth would make 160, so the first item has 7 * 20 + 6 * 2 = 152 bytes and
  // the second 4 * 20 + 3 * 2 = 86.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].size(), 152u);
  EXPECT_EQ(items[1].size(), 86u);
  EXPECT_EQ(items[0], names[0] + ", " + names[1] + ", " + names[2] + ", " +
                          names[3] + ", " + names[4] + ", " + names[5] + ", " +
                          names[6]);
  EXPECT_EQ(items[1],
            names[7] + ", " + names[8] + ", " + names[9] + ", " + names[10]);
}

TEST(DnsNameItemsTest, ShortNamesShareOneChunk) {
  const std::vector<std::string> names = NumberedNames(11, 5);
  const std::vector<std::string> items =
      DnsNameItems(testing::KeepTexts(names));
  // The names add up to 55 bytes, far below the limit, so one item takes all eleven with ten
  // separators of two bytes.
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].size(), 11u * 5 + 10 * 2);
}

TEST(DnsNameItemsTest, LongFirstNameFollowsAnEmptyItem) {
  std::vector<std::string> names = {std::string(151, 'a')};
  // Brings the count to eleven, so that joining applies at all. These ten names total 20 bytes and
  // share the last chunk.
  for (int i = 0; i < 10; ++i) names.push_back("b" + std::to_string(i));
  const std::vector<std::string> items =
      DnsNameItems(testing::KeepTexts(names));
  ASSERT_EQ(items.size(), 3u);
  // With 151 bytes the first name does not fit even into an empty chunk. The chunk is closed all
  // the same, and its empty text becomes an item of its own.
  EXPECT_EQ(items[0], "");
  EXPECT_EQ(items[1], names[0]);
  EXPECT_EQ(items[2], "b0, b1, b2, b3, b4, b5, b6, b7, b8, b9");
}

TEST(DnsNameItemsTest, ChunkMayReachExactlyOneHundredFifty) {
  // 150 bytes of names fit; the separators are not counted.
  std::vector<std::string> names = {std::string(140, 'a'),
                                    std::string(10, 'b')};
  // Raises the count to eleven, past the point where each name stands alone. Two of these would
  // make 280 bytes, so each fills its own chunk: one chunk with the first two names and nine more
  // make ten items.
  for (int i = 0; i < 9; ++i) names.push_back(std::string(140, 'c'));
  const std::vector<std::string> items =
      DnsNameItems(testing::KeepTexts(names));
  ASSERT_EQ(items.size(), 10u);
  EXPECT_EQ(items[0], names[0] + ", " + names[1]);
  EXPECT_EQ(items[1], names[2]);
}

// --- URL marking ---

TEST(UrlItemTest, MarksUrlsThatDoNotParse) {
  const std::string kValid[] = {
      "http://127.0.0.1:9/ocsp",
      "http://crl.example.com/ca.crl",
      "ldap://ldap.example.com/cn=CA,o=Example?certificateRevocationList",
      "http://[2001:db8::1]:8080/x",
      "http://h/?%zz",  // the query is not examined
      "relative/path",
  };
  for (const std::string& url : kValid) {
    // Code 0 stands for no colour, and the URL comes back unchanged.
    EXPECT_EQ(UrlItem(url), (ColouredText{url, 0})) << url;
  }
  // The rows break one rule each: a blank in the host, a control character, an empty scheme, a
  // scheme starting with a digit, an unclosed bracket, a port that is not a number, a quote in the
  // user part, and a bad percent escape in the path or the fragment. The same %zz passes in a
  // query, as the list above shows. The second literal is split because b is a hex digit and would
  // join the escape.
  const std::string kInvalid[] = {
      "http://bad host/demo.crl",
      "http://h/a\x01"
      "b",
      "http://h/a\x7f",
      ":no-scheme",
      "1a:b/c",
      "http://[::1/x",
      "http://127.0.0.1:port/ocsp",
      "http://us\"er@h/",
      "http://h/%zz",
      "http://h/x#%g1",
  };
  for (const std::string& url : kInvalid) {
    // The prefix becomes part of the text, while the colour travels beside it as a number, so no
    // escape codes are expected here.
    EXPECT_EQ(UrlItem(url), (ColouredText{"(invalid URL) " + url, kRed}))
        << url;
  }
}

}  // namespace
}  // namespace varquil::report
