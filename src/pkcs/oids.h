#ifndef VARQUIL_PKCS_OIDS_H_
#define VARQUIL_PKCS_OIDS_H_

// Content octets of the object identifiers that both the PKCS#12 reader and
// its password-based ciphers know. Hashes of the SHA-2 family are in
// x509/oids.h.

#include <array>
#include <cstdint>

namespace varquil::pkcs::oids {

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

}  // namespace varquil::pkcs::oids

#endif  // VARQUIL_PKCS_OIDS_H_
