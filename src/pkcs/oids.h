#ifndef VARQUIL_PKCS_OIDS_H_
#define VARQUIL_PKCS_OIDS_H_

// Content octets of the object identifiers that the PKCS#7 reader, the
// PKCS#12 reader and its password-based ciphers know, and their text in
// messages. Each is checked against its dotted form in the pkcs tests.
// Hashes of the SHA-2 family are in x509/oids.h.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "asn1/oid.h"
#include "base/bytes.h"

namespace varquil::pkcs::oids {

// The content octets of the OID `parent`.n, for an arc n below 128.
template <size_t N>
constexpr std::array<uint8_t, N + 1> Arc(const std::array<uint8_t, N>& parent,
                                         uint8_t n) {
  std::array<uint8_t, N + 1> out{};
  for (size_t i = 0; i < N; ++i) out[i] = parent[i];
  out[N] = n;
  return out;
}

// pkcs 1.2.840.113549.1
inline constexpr std::array<uint8_t, 7> kPkcs = {0x2a, 0x86, 0x48, 0x86,
                                                 0xf7, 0x0d, 0x01};

// The PKCS#7 content types (RFC 2315 14), pkcs-7 1.2.840.113549.1.7.n
inline constexpr auto kPkcs7 = Arc(kPkcs, 7);
inline constexpr auto kData = Arc(kPkcs7, 1);
inline constexpr auto kSignedData = Arc(kPkcs7, 2);
inline constexpr auto kEnvelopedData = Arc(kPkcs7, 3);
inline constexpr auto kEncryptedData = Arc(kPkcs7, 6);

// PKCS#12 bag types (RFC 7292 4.2), bagtypes 1.2.840.113549.1.12.10.1.n
inline constexpr auto kBagTypes = Arc(Arc(Arc(kPkcs, 12), 10), 1);
inline constexpr auto kKeyBag = Arc(kBagTypes, 1);
inline constexpr auto kPkcs8ShroudedKeyBag = Arc(kBagTypes, 2);
inline constexpr auto kCertBag = Arc(kBagTypes, 3);
// certTypes x509Certificate 1.2.840.113549.1.9.22.1
inline constexpr auto kX509Certificate = Arc(Arc(Arc(kPkcs, 9), 22), 1);

// pkcs-12PbeIds 1.2.840.113549.1.12.1.n
inline constexpr auto kPkcs12PbeIds = Arc(Arc(kPkcs, 12), 1);
inline constexpr auto kPbeWithSha3KeyTripleDesCbc = Arc(kPkcs12PbeIds, 3);
inline constexpr auto kPbeWithSha128BitRc2Cbc = Arc(kPkcs12PbeIds, 5);
inline constexpr auto kPbeWithSha40BitRc2Cbc = Arc(kPkcs12PbeIds, 6);

// pkcs-5 1.2.840.113549.1.5.n
inline constexpr auto kPkcs5 = Arc(kPkcs, 5);
inline constexpr auto kPbkdf2 = Arc(kPkcs5, 12);
inline constexpr auto kPbes2 = Arc(kPkcs5, 13);
inline constexpr auto kPbmac1 = Arc(kPkcs5, 14);

// digestAlgorithm 1.2.840.113549.2: hmacWithSHA1 (7), hmacWithSHA256 (9),
// hmacWithSHA512 (11)
inline constexpr std::array<uint8_t, 7> kDigestAlgorithm = {
    0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x02};
inline constexpr auto kHmacWithSha1 = Arc(kDigestAlgorithm, 7);
inline constexpr auto kHmacWithSha256 = Arc(kDigestAlgorithm, 9);
inline constexpr auto kHmacWithSha512 = Arc(kDigestAlgorithm, 11);

// aes 2.16.840.1.101.3.4.1: aes128-CBC (2), aes192-CBC (22), aes256-CBC (42)
inline constexpr std::array<uint8_t, 8> kAes = {0x60, 0x86, 0x48, 0x01,
                                                0x65, 0x03, 0x04, 0x01};
inline constexpr auto kAes128Cbc = Arc(kAes, 2);
inline constexpr auto kAes192Cbc = Arc(kAes, 22);
inline constexpr auto kAes256Cbc = Arc(kAes, 42);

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
