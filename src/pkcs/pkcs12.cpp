/*
 * Decodes a PKCS#12 store into one private key, a leaf certificate and any further certificates.
 * Data flows one way: the outer PFX is split into views of the input, the MAC is checked over the
 * authenticated safe, the safe's items are opened and decrypted as needed into a flat list of
 * bags, and the bags are then turned into the result. The encoded password and a single
 * IterationLimit travel through all of these steps, so each derivation is checked against the same
 * ceiling and, if there is one, the same budget. The MAC step has to come before the safe is
 * opened, because it also settles which encoding of an empty password the decryption uses. A
 * second entry point starts directly at the authenticated safe and does no MAC check.
 */
#include "pkcs/pkcs12.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "asn1/der.h"
#include "asn1/oid.h"
#include "crypto/hash.h"
#include "pkcs/oids.h"
#include "x509/field_error.h"
#include "x509/oids.h"
#include "x509/parse_certificate.h"

namespace varquil::pkcs {
namespace {

using oids::kCertBag;
using oids::kData;
using oids::kEncryptedData;
using oids::kKeyBag;
using oids::kPbmac1;
using oids::kPkcs8ShroudedKeyBag;
using oids::kX509Certificate;

// An EXPLICIT tag wraps a complete inner element, so it is constructed. An IMPLICIT tag on an
// OCTET STRING replaces that type's own tag and stays primitive, with the bytes directly inside.
constexpr asn1::Tag kExplicit0 = asn1::ContextSpecificConstructed(0);
constexpr asn1::Tag kImplicit0Primitive = asn1::ContextSpecificPrimitive(0);

// PBMAC1 keys longer than the largest HMAC output buy nothing and would let
// a store ask PBKDF2 for any amount of work.
constexpr int64_t kMaxPbmac1KeyLength = 64;

using asn1::OidIs;

using oids::DottedOid;

// Carries an error from a Result of one type into a function returning another. Call it only on a
// Result that has failed, since it reads the error without checking.
template <typename T>
std::unexpected<Error> Pass(const Result<T>& failed) {
  return std::unexpected(failed.error());
}

// Keeps just the message of the cause, with the prefix put before it. Nested calls therefore build
// up a path of prefixes, outermost first.
std::unexpected<Error> Wrap(std::string_view prefix, const Error& cause) {
  return MakeError(std::string(prefix) + cause.message);
}

// Returns the bare unexpected value rather than a Result, so that one helper can serve functions
// with different result types.
std::unexpected<Error> TrailingData() {
  return MakeError("pkcs12: trailing data found");
}

// Reads `data` as exactly one element with tag `tag` and points `content`
// at what it holds. Bytes after the element are an error of their own.
Result<void> ReadWhole(ByteView data, asn1::Tag tag, asn1::Parser* content) {
  asn1::Parser input(data);
  if (Result<void> read = input.ReadConstructed(tag, content); !read) {
    return read;
  }
  // Tested only after the element itself was read, so a malformed element reports its own ASN.1
  // error and not this one.
  if (input.HasMore()) return TrailingData();
  return {};
}

// The content of exactly one OCTET STRING.
Result<ByteView> ReadWholeOctetString(ByteView data) {
  // The returned view points into `data`, as no copy is made; the caller must keep that buffer
  // alive.
  asn1::Parser input(data);
  Result<ByteView> octets = input.ReadOctetString();
  if (!octets) return octets;
  if (input.HasMore()) return TrailingData();
  return octets;
}

// ContentInfo ::= SEQUENCE {
//   contentType ContentType,
//   content [0] EXPLICIT ANY DEFINED BY contentType OPTIONAL }
// The content is what the [0] holds, empty when it is absent.
struct ContentInfo {
  // Both fields are views into the buffer being parsed and are valid only as long as it is.
  ByteView type;
  ByteView content;
};

// Advances `parser` past one ContentInfo, so repeated calls walk a SEQUENCE OF. The type is not
// judged here; callers compare it with the types they accept.
Result<ContentInfo> ReadContentInfo(asn1::Parser* parser) {
  asn1::Parser sequence;
  if (Result<void> read = parser->ReadSequence(&sequence); !read) {
    return Pass(read);
  }
  ContentInfo info;
  Result<ByteView> type = sequence.ReadOid();
  if (!type) return Pass(type);
  info.type = *type;
  Result<std::optional<ByteView>> content = sequence.ReadOptional(kExplicit0);
  if (!content) return Pass(content);
  // An absent [0] and an empty one both end up as an empty view. Callers then read an inner
  // element from it, which fails for want of bytes, so absence needs no case of its own.
  if (*content) info.content = **content;
  return info;
}

// MacData ::= SEQUENCE {
//   mac DigestInfo,
//   macSalt OCTET STRING,
//   iterations INTEGER DEFAULT 1 }
// DigestInfo ::= SEQUENCE {
//   digestAlgorithm DigestAlgorithmIdentifier,
//   digest OCTET STRING }
struct MacData {
  // For PBMAC1 this holds the OID of the scheme together with its parameters; for the older form
  // it simply names the digest.
  x509::AlgorithmIdentifier algorithm;
  ByteView digest;
  ByteView salt;
  // The DEFAULT of the ASN.1 definition, kept when the element is absent. The value is as read
  // from the file, so it may be zero, negative or huge until IterationLimit::Take has passed it.
  int64_t iterations = 1;
};

Result<MacData> ReadMacData(asn1::Parser* parser) {
  asn1::Parser mac_data;
  if (Result<void> read = parser->ReadSequence(&mac_data); !read) {
    return Pass(read);
  }
  MacData mac;
  asn1::Parser digest_info;
  if (Result<void> read = mac_data.ReadSequence(&digest_info); !read) {
    return Pass(read);
  }
  Result<x509::AlgorithmIdentifier> algorithm =
      x509::ReadAlgorithmIdentifier(digest_info);
  if (!algorithm) return Pass(algorithm);
  mac.algorithm = *algorithm;
  Result<ByteView> digest = digest_info.ReadOctetString();
  if (!digest) return Pass(digest);
  mac.digest = *digest;
  Result<ByteView> salt = mac_data.ReadOctetString();
  if (!salt) return Pass(salt);
  mac.salt = *salt;
  // An optional trailing INTEGER is recognised by there being anything left in the SEQUENCE. A
  // file with 2048 here yields 2048, and one that ends after the salt yields 1.
  if (mac_data.HasMore()) {
    Result<int64_t> iterations = mac_data.ReadSmallInteger();
    if (!iterations) return Pass(iterations);
    mac.iterations = *iterations;
  }
  return mac;
}

// PFX ::= SEQUENCE {
//   version INTEGER {v3(3)}(v3,...),
//   authSafe ContentInfo,
//   macData MacData OPTIONAL }
struct Pfx {
  int64_t version = 0;
  ContentInfo auth_safe;
  std::optional<MacData> mac;
};

// Checks structure only. The version is stored and not compared, so a file that is both malformed
// and of another version is reported as malformed.
Result<Pfx> ReadPfxStructure(ByteView data) {
  asn1::Parser pfx_content;
  if (Result<void> read = ReadWhole(data, asn1::kSequence, &pfx_content);
      !read) {
    return Pass(read);
  }
  Pfx pfx;
  Result<int64_t> version = pfx_content.ReadSmallInteger();
  if (!version) return Pass(version);
  pfx.version = *version;
  Result<ContentInfo> auth_safe = ReadContentInfo(&pfx_content);
  if (!auth_safe) return Pass(auth_safe);
  pfx.auth_safe = *auth_safe;
  // macData is the last field and has no tag of its own to test for, so remaining bytes mean that
  // it is present. Without them `mac` stays empty, which DecodePkcs12 treats as a store without
  // integrity protection.
  if (pfx_content.HasMore()) {
    Result<MacData> mac = ReadMacData(&pfx_content);
    if (!mac) return Pass(mac);
    pfx.mac = *mac;
  }
  return pfx;
}

// The comparison is constant-time so that its duration does not tell how many leading bytes of a
// guessed MAC were right.
bool SameMac(ByteView computed, ByteView stored) {
  return crypto::ConstantTimeEqual(computed, stored);
}

// PBMAC1-params ::= SEQUENCE {
//   keyDerivationFunc AlgorithmIdentifier {{PBMAC1-KDFs}},
//   messageAuthScheme AlgorithmIdentifier {{PBMAC1-MACs}} }
// RFC 9579: the key comes from PBKDF2 over the UTF-8 password; macSalt and
// iterations of the MacData are not used.
Result<bool> VerifyPbmac1(const MacData& mac, ByteView message,
                          const Pkcs12Password& password,
                          IterationLimit& limit) {
  // Absent parameters become empty input, so the SEQUENCE read below fails with an ordinary ASN.1
  // error and the optional is never dereferenced while empty.
  asn1::Parser input(mac.algorithm.parameters.value_or(ByteView()));
  asn1::Parser params;
  if (Result<void> read = input.ReadSequence(&params); !read) {
    return Pass(read);
  }
  Result<x509::AlgorithmIdentifier> kdf = x509::ReadAlgorithmIdentifier(params);
  if (!kdf) return Pass(kdf);
  Result<x509::AlgorithmIdentifier> scheme =
      x509::ReadAlgorithmIdentifier(params);
  if (!scheme) return Pass(scheme);
  if (!OidIs(kdf->algorithm.der, oids::kPbkdf2)) {
    return MakeError(
        fmt::format("pkcs12: PBMAC1 KDF algorithm {} is not "
                    "supported",
                    DottedOid(kdf->algorithm.der)));
  }
  // The limit goes in here because the iteration count sits inside these parameters. VerifyMac
  // hands over to this function before its own call to Take, so the MacData count is not charged.
  Result<Pbkdf2Params> kdf_params = ReadPbkdf2Params(
      kdf->parameters.value_or(ByteView()), Pbkdf2Use::kPbmac1, limit);
  if (!kdf_params) return Pass(kdf_params);
  if (!kdf_params->key_length) {
    return MakeError(
        "pkcs12: PBMAC1 requires explicit KeyLength parameter in PBKDF2 "
        "parameters");
  }
  // PBKDF2 runs the full iteration count once for each digest-sized block of output. A 64-byte key
  // from HMAC-SHA-1, which gives 20 bytes a block, takes four blocks and so four times the work
  // that the count suggests. The range check must precede the derivation, and it also makes the
  // later cast to size_t lossless.
  const int64_t key_length = *kdf_params->key_length;
  if (key_length < 1 || key_length > kMaxPbmac1KeyLength) {
    return MakeError(fmt::format(
        "pkcs12: PBMAC1 key length {} is outside the supported 1 to {} bytes",
        key_length, kMaxPbmac1KeyLength));
  }
  // The digest of the MAC is chosen independently of the PRF that derives its key; a store may
  // derive with SHA-256 and authenticate with SHA-512.
  crypto::Hash mac_digest;
  if (OidIs(scheme->algorithm.der, oids::kHmacWithSha1)) {
    mac_digest = crypto::Hash::kSha1;
  } else if (OidIs(scheme->algorithm.der, oids::kHmacWithSha256)) {
    mac_digest = crypto::Hash::kSha256;
  } else if (OidIs(scheme->algorithm.der, oids::kHmacWithSha512)) {
    mac_digest = crypto::Hash::kSha512;
  } else {
    return MakeError(
        fmt::format("pkcs12: PBMAC1 MAC algorithm {} is not supported",
                    DottedOid(scheme->algorithm.der)));
  }

  Result<Bytes> key =
      pkcs::Pbkdf2(kdf_params->prf, password.utf8, kdf_params->salt,
                   kdf_params->iterations, static_cast<size_t>(key_length));
  if (!key) return Pass(key);
  Result<Bytes> computed = pkcs::Hmac(mac_digest, *key, message);
  if (!computed) return Pass(computed);
  // The digest field of the MacData holds the expected value under PBMAC1 too. A mismatch is a
  // false result and not an error, so the caller can tell a wrong password from a MAC it cannot
  // compute.
  return SameMac(*computed, mac.digest);
}

// Whether the MAC over `message` verifies with `password`; an error when it
// cannot be computed at all.
Result<bool> VerifyMac(const MacData& mac, ByteView message,
                       const Pkcs12Password& password, IterationLimit& limit) {
  // Assigned in each branch that goes on; the other two branches return, so it is never read
  // unset.
  crypto::Hash digest;
  const ByteView digest_oid = mac.algorithm.algorithm.der;
  if (OidIs(digest_oid, oids::kSha1)) {
    digest = crypto::Hash::kSha1;
  } else if (OidIs(digest_oid, x509::oids::kSha256)) {
    digest = crypto::Hash::kSha256;
  } else if (OidIs(digest_oid, x509::oids::kSha512)) {
    digest = crypto::Hash::kSha512;
  } else if (OidIs(digest_oid, kPbmac1)) {
    return VerifyPbmac1(mac, message, password, limit);
  } else {
    return MakeError("pkcs12: MAC digest algorithm not supported: " +
                     DottedOid(digest_oid));
  }
  // Charged before deriving, and again on each call. An empty password tried in both encodings at
  // 2048 iterations therefore uses 4096 of the budget.
  Result<int> iterations = limit.Take(mac.iterations);
  if (!iterations) return Pass(iterations);
  // Appendix B, ID 3, a key as long as the digest.
  const Result<Bytes> key =
      DeriveAppendixB(digest, password.bmp, mac.salt, *iterations,
                      DerivedPurpose::kMac, crypto::DigestSize(digest));
  if (!key) return Pass(key);
  Result<Bytes> computed = pkcs::Hmac(digest, *key, message);
  if (!computed) return Pass(computed);
  return SameMac(*computed, mac.digest);
}

// SafeBag ::= SEQUENCE {
//   bagId BAG-TYPE.&id ({PKCS12BagSet}),
//   bagValue [0] EXPLICIT BAG-TYPE.&Type({PKCS12BagSet}{@bagId}),
//   bagAttributes SET OF PKCS12Attribute OPTIONAL }
// The value is what the [0] holds.
struct SafeBag {
  // Views into the SafeContents they were read from. For encrypted contents that is the decrypted
  // buffer, which must outlive the bag.
  ByteView id;
  ByteView value;
};

// PKCS12Attribute ::= SEQUENCE {
//   attrId ATTRIBUTE.&id ({PKCS12AttrSet}),
//   attrValues SET OF ATTRIBUTE.&Type ({PKCS12AttrSet}{@attrId}) }
Result<void> CheckAttributes(asn1::Parser attributes) {
  // Attributes are checked for form and then dropped: each must be a SEQUENCE with an OID and a
  // SET, and what the SET holds is not looked at. The parser is taken by value, so the caller's
  // copy does not move.
  while (attributes.HasMore()) {
    asn1::Parser attribute;
    if (Result<void> read = attributes.ReadSequence(&attribute); !read) {
      return read;
    }
    if (Result<ByteView> id = attribute.ReadOid(); !id) return Pass(id);
    if (Result<ByteView> values = attribute.ReadTag(asn1::kSet); !values) {
      return Pass(values);
    }
  }
  return {};
}

// SafeContents ::= SEQUENCE OF SafeBag, appended to `bags`.
Result<void> ReadSafeContents(ByteView data, std::vector<SafeBag>* bags) {
  asn1::Parser contents;
  if (Result<void> read = ReadWhole(data, asn1::kSequence, &contents); !read) {
    return read;
  }
  // Bags already appended stay in `bags` when a later one fails, so a caller must give up the
  // whole list on error.
  while (contents.HasMore()) {
    asn1::Parser bag_content;
    if (Result<void> read = contents.ReadSequence(&bag_content); !read) {
      return read;
    }
    SafeBag bag;
    Result<ByteView> id = bag_content.ReadOid();
    if (!id) return Pass(id);
    bag.id = *id;
    // bagValue is mandatory, unlike the content of a ContentInfo, so a missing [0] is an error
    // here.
    Result<ByteView> value = bag_content.ReadTag(kExplicit0);
    if (!value) return Pass(value);
    bag.value = *value;
    asn1::Parser attributes;
    Result<bool> has_attributes =
        bag_content.ReadOptionalConstructed(asn1::kSet, &attributes);
    if (!has_attributes) return Pass(has_attributes);
    if (*has_attributes) {
      if (Result<void> checked = CheckAttributes(attributes); !checked) {
        return checked;
      }
    }
    // Bags of unknown type are kept as well. Their outer structure has to be well formed even
    // though DecodeBags later passes over them.
    bags->push_back(bag);
  }
  return {};
}

// EncryptedData ::= SEQUENCE {
//   version Version,
//   encryptedContentInfo EncryptedContentInfo }
// EncryptedContentInfo ::= SEQUENCE {
//   contentType ContentType,
//   contentEncryptionAlgorithm ContentEncryptionAlgorithmIdentifier,
//   encryptedContent [0] IMPLICIT EncryptedContent OPTIONAL }
Result<Bytes> DecryptEncryptedData(ByteView content,
                                   const Pkcs12Password& password,
                                   IterationLimit& limit) {
  asn1::Parser encrypted_data;
  if (Result<void> read = ReadWhole(content, asn1::kSequence, &encrypted_data);
      !read) {
    return Pass(read);
  }
  Result<int64_t> version = encrypted_data.ReadSmallInteger();
  if (!version) return Pass(version);
  asn1::Parser info;
  if (Result<void> read = encrypted_data.ReadSequence(&info); !read) {
    return Pass(read);
  }
  if (Result<ByteView> type = info.ReadOid(); !type) return Pass(type);
  Result<x509::AlgorithmIdentifier> algorithm =
      x509::ReadAlgorithmIdentifier(info);
  if (!algorithm) return Pass(algorithm);
  Result<std::optional<ByteView>> encrypted =
      info.ReadOptional(kImplicit0Primitive);
  if (!encrypted) return Pass(encrypted);

  // Compared only after the fields have been read, so a structural error takes precedence, but
  // before PbeDecrypt, so an unsupported version costs no key derivation.
  if (*version != 0) {
    return MakeError("pkcs12: only version 0 of EncryptedData is supported");
  }
  // Absent encryptedContent is passed on as an empty cipher text, leaving the verdict to
  // PbeDecrypt.
  return PbeDecrypt(*algorithm, encrypted->value_or(ByteView()), password,
                    limit);
}

// PrivateKeyInfo ::= SEQUENCE {        (OneAsymmetricKey, RFC 5958)
//   version Version,
//   privateKeyAlgorithm PrivateKeyAlgorithmIdentifier,
//   privateKey PrivateKey,
//   attributes [0] IMPLICIT Attributes OPTIONAL,
//   publicKey [1] IMPLICIT PublicKey OPTIONAL }
// The key itself is kept as it is, not decoded.
Result<void> CheckPkcs8PrivateKey(ByteView der) {
  // Gives each failure below the same "private key" field label, whichever element it came from.
  auto fail = [](std::string_view what) {
    return x509::FieldError("private key", what);
  };
  asn1::Parser key;
  if (Result<void> read = ReadWhole(der, asn1::kSequence, &key); !read) {
    return fail(read.error().message);
  }
  Result<int64_t> version = key.ReadSmallInteger();
  if (!version) return fail(version.error().message);
  // Version 0 is the original PrivateKeyInfo and 1 is the OneAsymmetricKey form that may carry a
  // public key. The fields read below are the same in both.
  if (*version != 0 && *version != 1) {
    return fail(fmt::format("unknown PKCS#8 version {}", *version));
  }
  if (Result<x509::AlgorithmIdentifier> algorithm =
          x509::ReadAlgorithmIdentifier(key);
      !algorithm) {
    return fail(algorithm.error().message);
  }
  if (Result<ByteView> private_key = key.ReadOctetString(); !private_key) {
    return fail(private_key.error().message);
  }
  return {};
}

// EncryptedPrivateKeyInfo ::= SEQUENCE {
//   encryptionAlgorithm EncryptionAlgorithmIdentifier,
//   encryptedData EncryptedData }
Result<Bytes> DecryptShroudedKeyBag(ByteView value,
                                    const Pkcs12Password& password,
                                    IterationLimit& limit) {
  // The three reads run as a chain in which each step starts only if those before it succeeded.
  // They share one error exit, so the prefix is written once and the cause is the first step that
  // failed.
  asn1::Parser info;
  Result<x509::AlgorithmIdentifier> algorithm;
  Result<ByteView> encrypted;
  Result<void> read = ReadWhole(value, asn1::kSequence, &info);
  if (read) algorithm = x509::ReadAlgorithmIdentifier(info);
  if (read && algorithm) encrypted = info.ReadOctetString();
  if (!read || !algorithm || !encrypted) {
    const Error& cause = !read        ? read.error()
                         : !algorithm ? algorithm.error()
                                      : encrypted.error();
    return Wrap("pkcs12: error decoding PKCS#8 shrouded key bag: ", cause);
  }
  Result<Bytes> key = PbeDecrypt(*algorithm, *encrypted, password, limit);
  if (!key) {
    return Wrap("pkcs12: error decrypting PKCS#8 shrouded key bag: ",
                key.error());
  }
  // Removing the padding proves little about the password: random plain text ends in a valid
  // padding roughly once in 256 tries. The result must also be exactly one ASN.1 element before
  // its fields are examined, and a failure here gets a message different from that of a
  // well-formed element that is not a PKCS#8 key.
  asn1::Parser whole(*key);
  if (Result<asn1::Tlv> tlv = whole.ReadTlv(); !tlv) {
    return Wrap("pkcs12: error unmarshaling decrypted private key: ",
                tlv.error());
  }
  if (whole.HasMore()) {
    return Wrap("pkcs12: error unmarshaling decrypted private key: ",
                TrailingData().error());
  }
  if (Result<void> checked = CheckPkcs8PrivateKey(*key); !checked) {
    return Wrap("pkcs12: error parsing PKCS#8 private key: ", checked.error());
  }
  return key;
}

// CertBag ::= SEQUENCE {
//   certId BAG-TYPE.&id ({CertTypes}),
//   certValue [0] EXPLICIT BAG-TYPE.&Type ({CertTypes}{@certId}) }
// x509Certificate: an OCTET STRING holding one DER certificate.
Result<x509::Certificate> ReadCertBag(ByteView value) {
  // Same chain as in DecryptShroudedKeyBag: later reads are skipped after a failure, and the
  // conditional below tests them in reading order to find the one that failed.
  asn1::Parser bag;
  Result<void> read = ReadWhole(value, asn1::kSequence, &bag);
  Result<ByteView> id;
  Result<ByteView> certificate_value;
  Result<ByteView> octets;
  if (read) id = bag.ReadOid();
  if (read && id) certificate_value = bag.ReadTag(kExplicit0);
  if (read && id && certificate_value) {
    octets = ReadWholeOctetString(*certificate_value);
  }
  if (!read || !id || !certificate_value || !octets) {
    const Error& cause = !read                ? read.error()
                         : !id                ? id.error()
                         : !certificate_value ? certificate_value.error()
                                              : octets.error();
    return Wrap("pkcs12: error decoding cert bag: ", cause);
  }
  // Tested after the value was read, so a bag of another kind whose value is not an OCTET STRING
  // gets the decoding error instead of this one.
  if (!OidIs(*id, kX509Certificate)) {
    return MakeError(
        "pkcs12: only X509 certificates are supported in cert bags");
  }

  // The OCTET STRING may hold several certificates one after the other;
  // each must parse, and there must be exactly one.
  ByteView rest = *octets;
  std::optional<x509::Certificate> first;
  size_t count = 0;
  while (!rest.empty()) {
    Result<asn1::Tlv> element = asn1::ParseTlv(rest);
    // When no element can be split off, the whole remainder goes to ParseCertificate, so the
    // caller sees the certificate parser's error. Either way `der` is not empty, which is what
    // makes the loop end.
    ByteView der = element ? element->encoding : rest;
    Result<x509::Certificate> certificate = x509::ParseCertificate(der);
    if (!certificate) return Pass(certificate);
    // Only the first certificate is kept, but the loop goes on to parse and count the rest. With
    // certificates of 700 and 800 bytes, `rest` shrinks from 1500 to 800 to 0 and the count of 2
    // is refused below.
    if (count++ == 0) first = std::move(*certificate);
    rest = rest.subspan(der.size());
  }
  // An empty OCTET STRING skips the loop and arrives here with a count of 0, so past this check
  // `first` is known to be set.
  if (count != 1) {
    return MakeError("pkcs12: expected exactly one certificate in the certBag");
  }
  return std::move(*first);
}

// Gathers the result over all bags, whichever item of the safe they came from. Bags that are
// neither certificates nor keys are ignored, and completeness is judged only at the end because
// keys and certificates may come in any order.
Result<Pkcs12Contents> DecodeBags(const std::vector<SafeBag>& bags,
                                  const Pkcs12Password& password,
                                  IterationLimit& limit) {
  std::optional<x509::Certificate> leaf;
  x509::CertificateList further;
  std::optional<Bytes> private_key;
  for (const SafeBag& bag : bags) {
    if (OidIs(bag.id, kCertBag)) {
      Result<x509::Certificate> certificate = ReadCertBag(bag.value);
      if (!certificate) return Pass(certificate);
      // Position alone decides: the first certificate bag is the leaf, and the others follow in
      // file order. The certificate is not compared with the private key.
      if (!leaf) {
        leaf = std::move(*certificate);
      } else {
        further.push_back(std::move(*certificate));
      }
    } else if (OidIs(bag.id, kKeyBag) || OidIs(bag.id, kPkcs8ShroudedKeyBag)) {
      // Checked before decrypting, so a second key costs nothing.
      if (private_key) {
        return MakeError("pkcs12: expected exactly one key bag");
      }
      if (OidIs(bag.id, kKeyBag)) {
        if (Result<void> checked = CheckPkcs8PrivateKey(bag.value); !checked) {
          return Pass(checked);
        }
        // Copied because the bag only views a buffer that the result may outlive.
        private_key = Bytes(bag.value.begin(), bag.value.end());
      } else {
        Result<Bytes> key = DecryptShroudedKeyBag(bag.value, password, limit);
        if (!key) return Pass(key);
        private_key = std::move(*key);
      }
    }
  }
  if (!leaf) return MakeError("pkcs12: certificate missing");
  if (!private_key) return MakeError("pkcs12: private key missing");
  return Pkcs12Contents{std::move(*private_key), std::move(*leaf),
                        std::move(further)};
}

// AuthenticatedSafe ::= SEQUENCE OF ContentInfo
Result<Pkcs12Contents> DecodeSafe(ByteView authenticated_safe,
                                  const Pkcs12Password& password,
                                  IterationLimit& limit) {
  asn1::Parser safe;
  if (Result<void> read = ReadWhole(authenticated_safe, asn1::kSequence, &safe);
      !read) {
    return Pass(read);
  }
  constexpr size_t kMinItems = 1;
  constexpr size_t kMaxItems = 2;
  std::vector<ContentInfo> infos;
  // Goes on counting past the maximum while `infos` stops at two entries. A safe with five items
  // stores two, and the error can still report five.
  size_t count = 0;
  while (safe.HasMore()) {
    Result<ContentInfo> info = ReadContentInfo(&safe);
    if (!info) return Pass(info);
    if (++count <= kMaxItems) infos.push_back(*info);
  }
  if (count < kMinItems || count > kMaxItems) {
    return MakeError(fmt::format(
        "pkcs12: expected between {} and {} items in the authenticated safe, "
        "but this file has {}",
        kMinItems, kMaxItems, count));
  }

  // All bags are gathered before the first is decoded. `decrypted` owns
  // the plain text the bags of encryptedData point into.
  std::vector<Bytes> decrypted;
  // At most kMaxItems buffers are pushed, so the vector never reallocates and the views that
  // `bags` holds into the first buffer survive the arrival of the second.
  decrypted.reserve(kMaxItems);
  std::vector<SafeBag> bags;
  for (const ContentInfo& info : infos) {
    ByteView safe_contents;
    if (OidIs(info.type, kData)) {
      // Plain data needs no owner in `decrypted`, since its bags point straight into the caller's
      // input.
      Result<ByteView> octets = ReadWholeOctetString(info.content);
      if (!octets) return Pass(octets);
      safe_contents = *octets;
    } else if (OidIs(info.type, kEncryptedData)) {
      Result<Bytes> plain = DecryptEncryptedData(info.content, password, limit);
      if (!plain) return Pass(plain);
      decrypted.push_back(std::move(*plain));
      // Taken from the stored buffer after the move, not from `plain`, whose contents have been
      // moved away.
      safe_contents = decrypted.back();
    } else {
      return MakeError(
          "pkcs12: only data and encryptedData content types are supported "
          "in authenticated safe");
    }
    if (Result<void> read = ReadSafeContents(safe_contents, &bags); !read) {
      return Pass(read);
    }
  }
  return DecodeBags(bags, password, limit);
}

}  // namespace

Result<Pkcs12Contents> DecodePkcs12(ByteView data, std::string_view password,
                                    const Pkcs12Limits& limits) {
  Result<Pkcs12Password> encoded = EncodePassword(password);
  if (!encoded) return Pass(encoded);

  // One object serves the MAC, both possible encryptedData items and the key. With a budget set, a
  // store that uses 2048 iterations for a MAC, one encryptedData and one shrouded key is charged
  // 6144 in all.
  IterationLimit limit(limits.max_iterations, limits.iteration_budget);
  Result<Pfx> pfx = ReadPfxStructure(data);
  if (!pfx) return Wrap("pkcs12: error reading P12 data: ", pfx.error());
  if (pfx->version != 3) {
    return MakeError("pkcs12: can only decode v3 PFX PDU's");
  }
  if (!OidIs(pfx->auth_safe.type, kData)) {
    return MakeError("pkcs12: only password-protected PFX is implemented");
  }
  // The MAC covers the content of this OCTET STRING without its tag and length, so this same view
  // goes to VerifyMac and then to DecodeSafe.
  Result<ByteView> authenticated_safe =
      ReadWholeOctetString(pfx->auth_safe.content);
  if (!authenticated_safe) return Pass(authenticated_safe);

  // A store without a MAC is accepted only with an empty password. With any other password its
  // absence is an error, as nothing would confirm that the password fits.
  if (!pfx->mac) {
    if (!password.empty()) return MakeError("pkcs12: no MAC in data");
  } else {
    Result<bool> verified =
        VerifyMac(*pfx->mac, *authenticated_safe, *encoded, limit);
    // Some writers derive the MAC key for "" from no bytes at all rather
    // than from the two-byte terminator. PBMAC1 uses the UTF-8 form, for
    // which both are the same, so a second try would change nothing.
    if (verified && !*verified && password.empty() &&
        !OidIs(pfx->mac->algorithm.algorithm.der, kPbmac1)) {
      // The cleared form stays in place for DecodeSafe below, so contents are decrypted with the
      // same encoding that verified the MAC. If the second try does not match either, the function
      // returns before that form is used for decryption.
      encoded->bmp.clear();
      verified = VerifyMac(*pfx->mac, *authenticated_safe, *encoded, limit);
    }
    if (!verified) return Pass(verified);
    if (!*verified) return MakeError("pkcs12: decryption password incorrect");
  }
  return DecodeSafe(*authenticated_safe, *encoded, limit);
}

// Takes the content that DecodePkcs12 would have unwrapped from the PFX. With no MAC to test
// against, a wrong password shows up only as a decryption or parsing error, and an empty password
// is tried in the terminated form alone.
Result<Pkcs12Contents> DecodeAuthenticatedSafe(ByteView authenticated_safe,
                                               std::string_view password,
                                               const Pkcs12Limits& limits) {
  Result<Pkcs12Password> encoded = EncodePassword(password);
  if (!encoded) return Pass(encoded);
  // The limit object is new for each call, but the budget behind its pointer belongs to the
  // caller, so several stores read in turn can draw on the same allowance.
  IterationLimit limit(limits.max_iterations, limits.iteration_budget);
  return DecodeSafe(authenticated_safe, *encoded, limit);
}

}  // namespace varquil::pkcs
