#ifndef VARQUIL_PKCS_OIDS_H_
#define VARQUIL_PKCS_OIDS_H_

// Content octets of the object identifiers that the PKCS#7 reader, the
// PKCS#12 reader and its password-based ciphers know, and their text in
// messages. Each is checked against its dotted form in the pkcs tests.
// Hashes of the SHA-2 family are in x509/oids.h.

#include <array>
#include <cstdint>
#include <string>

#include "asn1/oid.h"
#include "base/bytes.h"

namespace varquil::pkcs::oids {

// The PKCS#7 content types (RFC 2315 14), pkcs-7 1.2.840.113549.1.7.n
constexpr std::array<uint8_t, 9> Pkcs7ContentTypeOid(uint8_t n) {
  return {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x07, n};
}
inline constexpr auto kData = Pkcs7ContentTypeOid(1);
inline constexpr auto kSignedData = Pkcs7ContentTypeOid(2);
inline constexpr auto kEnvelopedData = Pkcs7ContentTypeOid(3);
inline constexpr auto kEncryptedData = Pkcs7ContentTypeOid(6);

// PKCS#12 bag types (RFC 7292 4.2), bagtypes 1.2.840.113549.1.12.10.1.n
constexpr std::array<uint8_t, 11> BagOid(uint8_t n) {
  return {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x0c, 0x0a, 0x01, n};
}
inline constexpr auto kKeyBag = BagOid(1);
inline constexpr auto kPkcs8ShroudedKeyBag = BagOid(2);
inline constexpr auto kCertBag = BagOid(3);
// certTypes x509Certificate 1.2.840.113549.1.9.22.1
inline constexpr std::array<uint8_t, 10> kX509Certificate = {
    0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x09, 0x16, 0x01};

// pkcs-12PbeIds 1.2.840.113549.1.12.1.n
constexpr std::array<uint8_t, 10> Pkcs12PbeOid(uint8_t n) {
  return {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x0c, 0x01, n};
}
inline constexpr auto kPbeWithSha3KeyTripleDesCbc = Pkcs12PbeOid(3);
inline constexpr auto kPbeWithSha128BitRc2Cbc = Pkcs12PbeOid(5);
inline constexpr auto kPbeWithSha40BitRc2Cbc = Pkcs12PbeOid(6);

// pkcs-5 1.2.840.113549.1.5.n: id-PBKDF2 (12), id-PBES2 (13), id-PBMAC1 (14)
constexpr std::array<uint8_t, 9> Pkcs5Oid(uint8_t n) {
  return {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x05, n};
}
inline constexpr auto kPbkdf2 = Pkcs5Oid(12);
inline constexpr auto kPbes2 = Pkcs5Oid(13);
inline constexpr auto kPbmac1 = Pkcs5Oid(14);

// hmacWithSHA1, hmacWithSHA256, hmacWithSHA512: 1.2.840.113549.2.7, .9, .11
constexpr std::array<uint8_t, 8> HmacOid(uint8_t n) {
  return {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x02, n};
}
inline constexpr auto kHmacWithSha1 = HmacOid(7);
inline constexpr auto kHmacWithSha256 = HmacOid(9);
inline constexpr auto kHmacWithSha512 = HmacOid(11);

// aes 2.16.840.1.101.3.4.1.n: aes128-CBC (2), aes192-CBC (22), aes256-CBC
// (42)
constexpr std::array<uint8_t, 9> AesOid(uint8_t n) {
  return {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x01, n};
}
inline constexpr auto kAes128Cbc = AesOid(2);
inline constexpr auto kAes192Cbc = AesOid(22);
inline constexpr auto kAes256Cbc = AesOid(42);

// id-sha1 1.3.14.3.2.26
inline constexpr std::array<uint8_t, 5> kSha1 = {0x2b, 0x0e, 0x03, 0x02, 0x1a};

// Dotted decimal text of OID content octets for messages; "?" for content
// that is no valid OID (a parsed OID always is).
inline std::string DottedOid(ByteView oid) {
  Result<std::string> text = asn1::OidToString(oid);
  return text ? *text : std::string("?");
}

}  // namespace varquil::pkcs::oids

#endif  // VARQUIL_PKCS_OIDS_H_
