#ifndef VARQUIL_PKCS_OIDS_H_
#define VARQUIL_PKCS_OIDS_H_

// Content octets of the object identifiers that more than one of the
// PKCS#7 reader, the PKCS#12 reader and its password-based ciphers know, and
// their text in messages. Hashes of the SHA-2 family are in x509/oids.h.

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

// id-PBKDF2 1.2.840.113549.1.5.12
inline constexpr std::array<uint8_t, 9> kPbkdf2 = {0x2a, 0x86, 0x48, 0x86, 0xf7,
                                                   0x0d, 0x01, 0x05, 0x0c};

// hmacWithSHA1, hmacWithSHA256, hmacWithSHA512: 1.2.840.113549.2.7, .9, .11
constexpr std::array<uint8_t, 8> HmacOid(uint8_t n) {
  return {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x02, n};
}
inline constexpr auto kHmacWithSha1 = HmacOid(7);
inline constexpr auto kHmacWithSha256 = HmacOid(9);
inline constexpr auto kHmacWithSha512 = HmacOid(11);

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
