/*
 * Holds object identifiers as constant byte arrays in the form they take inside a DER element,
 * without tag and length, so an identifier read from a certificate can be compared byte for byte,
 * with no text form in between. A match has to cover the length as well, because some arrays begin
 * with the whole of another. The first octet packs the first two arcs as 40 * first + second, so
 * 2.5 becomes 85 (0x55); each later arc is written in base 128, high bit set on all its octets but
 * the last.
 */
#ifndef VARQUIL_X509_OIDS_H_
#define VARQUIL_X509_OIDS_H_

// Content octets of the object identifiers the certificate parser, path
// validation and the name text know. Each is checked against its dotted
// form in the x509 tests.

#include <cstdint>

namespace varquil::x509::oids {

// id-ce (2.5.29) extensions.
inline constexpr uint8_t kSubjectKeyIdentifier[] = {0x55, 0x1d, 0x0e};
// 0x1d is arc 29 and 0x0f is arc 15, giving 2.5.29.15. The entries of this group differ in the
// last octet alone, so a wrong digit there silently names another extension.
inline constexpr uint8_t kKeyUsage[] = {0x55, 0x1d, 0x0f};
inline constexpr uint8_t kSubjectAltName[] = {0x55, 0x1d, 0x11};
inline constexpr uint8_t kBasicConstraints[] = {0x55, 0x1d, 0x13};
inline constexpr uint8_t kNameConstraints[] = {0x55, 0x1d, 0x1e};
inline constexpr uint8_t kCrlDistributionPoints[] = {0x55, 0x1d, 0x1f};
// These three octets are also the start of kAnyPolicy, so a prefix comparison would confuse the
// extension with the policy value. kExtKeyUsage and kAnyExtendedKeyUsage are related in the same
// way.
inline constexpr uint8_t kCertificatePolicies[] = {0x55, 0x1d, 0x20};
inline constexpr uint8_t kPolicyMappings[] = {0x55, 0x1d, 0x21};
inline constexpr uint8_t kAuthorityKeyIdentifier[] = {0x55, 0x1d, 0x23};
inline constexpr uint8_t kPolicyConstraints[] = {0x55, 0x1d, 0x24};
inline constexpr uint8_t kExtKeyUsage[] = {0x55, 0x1d, 0x25};
inline constexpr uint8_t kInhibitAnyPolicy[] = {0x55, 0x1d, 0x36};

// Special values of extensions: anyPolicy 2.5.29.32.0 in
// certificatePolicies, anyExtendedKeyUsage 2.5.29.37.0 in extKeyUsage.
inline constexpr uint8_t kAnyPolicy[] = {0x55, 0x1d, 0x20, 0x00};
// The closing 0x00 is the arc 0, not a terminator: it counts towards the array size of 4 and has
// to be compared.
inline constexpr uint8_t kAnyExtendedKeyUsage[] = {0x55, 0x1d, 0x25, 0x00};
// id-kp-serverAuth 1.3.6.1.5.5.7.3.1
inline constexpr uint8_t kKpServerAuth[] = {0x2b, 0x06, 0x01, 0x05,
                                            0x05, 0x07, 0x03, 0x01};

// id-pe-authorityInfoAccess 1.3.6.1.5.5.7.1.1
inline constexpr uint8_t kAuthorityInfoAccess[] = {0x2b, 0x06, 0x01, 0x05,
                                                   0x05, 0x07, 0x01, 0x01};
// id-ad-ocsp 1.3.6.1.5.5.7.48.1, id-ad-caIssuers 1.3.6.1.5.5.7.48.2
inline constexpr uint8_t kAdOcsp[] = {0x2b, 0x06, 0x01, 0x05,
                                      0x05, 0x07, 0x30, 0x01};
inline constexpr uint8_t kAdCaIssuers[] = {0x2b, 0x06, 0x01, 0x05,
                                           0x05, 0x07, 0x30, 0x02};
// Policy qualifiers: id-qt-cps 1.3.6.1.5.5.7.2.1, id-qt-unotice
// 1.3.6.1.5.5.7.2.2
inline constexpr uint8_t kQtCps[] = {0x2b, 0x06, 0x01, 0x05,
                                     0x05, 0x07, 0x02, 0x01};
inline constexpr uint8_t kQtUnotice[] = {0x2b, 0x06, 0x01, 0x05,
                                         0x05, 0x07, 0x02, 0x02};

// Attribute types of distinguished names: id-at (2.5.4) and the PKCS #9
// emailAddress 1.2.840.113549.1.9.1.
inline constexpr uint8_t kAtCommonName[] = {0x55, 0x04, 0x03};
inline constexpr uint8_t kAtSerialNumber[] = {0x55, 0x04, 0x05};
inline constexpr uint8_t kAtCountryName[] = {0x55, 0x04, 0x06};
inline constexpr uint8_t kAtLocalityName[] = {0x55, 0x04, 0x07};
inline constexpr uint8_t kAtStateOrProvinceName[] = {0x55, 0x04, 0x08};
inline constexpr uint8_t kAtStreetAddress[] = {0x55, 0x04, 0x09};
inline constexpr uint8_t kAtOrganizationName[] = {0x55, 0x04, 0x0a};
inline constexpr uint8_t kAtOrganizationalUnitName[] = {0x55, 0x04, 0x0b};
inline constexpr uint8_t kAtPostalCode[] = {0x55, 0x04, 0x11};
// Shows arcs that take several octets: 840 is 6 * 128 + 72, hence 0x86 0x48, and 113549 is 6 *
// 16384 + 119 * 128 + 13, hence 0x86 0xf7 0x0d.
inline constexpr uint8_t kEmailAddress[] = {0x2a, 0x86, 0x48, 0x86, 0xf7,
                                            0x0d, 0x01, 0x09, 0x01};

// Signature algorithms (RFC 3279, RFC 4055, RFC 5758, RFC 8410).
inline constexpr uint8_t kMd5WithRsa[] = {0x2a, 0x86, 0x48, 0x86, 0xf7,
                                          0x0d, 0x01, 0x01, 0x04};
inline constexpr uint8_t kSha1WithRsa[] = {0x2a, 0x86, 0x48, 0x86, 0xf7,
                                           0x0d, 0x01, 0x01, 0x05};
// sha1WithRSASignature 1.3.14.3.2.29, the older OIW identifier.
inline constexpr uint8_t kSha1WithRsaOiw[] = {0x2b, 0x0e, 0x03, 0x02, 0x1d};
inline constexpr uint8_t kSha256WithRsa[] = {0x2a, 0x86, 0x48, 0x86, 0xf7,
                                             0x0d, 0x01, 0x01, 0x0b};
inline constexpr uint8_t kSha384WithRsa[] = {0x2a, 0x86, 0x48, 0x86, 0xf7,
                                             0x0d, 0x01, 0x01, 0x0c};
inline constexpr uint8_t kSha512WithRsa[] = {0x2a, 0x86, 0x48, 0x86, 0xf7,
                                             0x0d, 0x01, 0x01, 0x0d};
// Unlike its neighbours, this identifier does not settle the hash: RSASSA-PSS carries the hash,
// the mask function and the salt length in the algorithm parameters, so a match here is not enough
// to choose a scheme.
inline constexpr uint8_t kRsassaPss[] = {0x2a, 0x86, 0x48, 0x86, 0xf7,
                                         0x0d, 0x01, 0x01, 0x0a};
// Not a signature algorithm by itself: it names the mask generation function inside the RSASSA-PSS
// parameters.
inline constexpr uint8_t kMgf1[] = {0x2a, 0x86, 0x48, 0x86, 0xf7,
                                    0x0d, 0x01, 0x01, 0x08};
inline constexpr uint8_t kDsaWithSha1[] = {0x2a, 0x86, 0x48, 0xce,
                                           0x38, 0x04, 0x03};
inline constexpr uint8_t kDsaWithSha256[] = {0x60, 0x86, 0x48, 0x01, 0x65,
                                             0x03, 0x04, 0x03, 0x02};
inline constexpr uint8_t kEcdsaWithSha1[] = {0x2a, 0x86, 0x48, 0xce,
                                             0x3d, 0x04, 0x01};
// The SHA-2 variants of ECDSA sit one arc deeper than kEcdsaWithSha1, so they take eight octets
// where that one takes seven.
inline constexpr uint8_t kEcdsaWithSha256[] = {0x2a, 0x86, 0x48, 0xce,
                                               0x3d, 0x04, 0x03, 0x02};
inline constexpr uint8_t kEcdsaWithSha384[] = {0x2a, 0x86, 0x48, 0xce,
                                               0x3d, 0x04, 0x03, 0x03};
inline constexpr uint8_t kEcdsaWithSha512[] = {0x2a, 0x86, 0x48, 0xce,
                                               0x3d, 0x04, 0x03, 0x04};
// RFC 8410 uses this one identifier for both the key and the signature, so it has no second entry
// among the public-key algorithms.
inline constexpr uint8_t kEd25519[] = {0x2b, 0x65, 0x70};  // 1.3.101.112

// Public-key algorithms.
inline constexpr uint8_t kRsaEncryption[] = {0x2a, 0x86, 0x48, 0x86, 0xf7,
                                             0x0d, 0x01, 0x01, 0x01};
inline constexpr uint8_t kDsa[] = {0x2a, 0x86, 0x48, 0xce, 0x38, 0x04, 0x01};
// Says only that the key is an elliptic curve key; the curve is named in the algorithm parameters,
// by an identifier such as those at the end of this list.
inline constexpr uint8_t kEcPublicKey[] = {0x2a, 0x86, 0x48, 0xce,
                                           0x3d, 0x02, 0x01};

// Hash functions (NIST 2.16.840.1.101.3.4.2).
inline constexpr uint8_t kSha256[] = {0x60, 0x86, 0x48, 0x01, 0x65,
                                      0x03, 0x04, 0x02, 0x01};
inline constexpr uint8_t kSha384[] = {0x60, 0x86, 0x48, 0x01, 0x65,
                                      0x03, 0x04, 0x02, 0x02};
inline constexpr uint8_t kSha512[] = {0x60, 0x86, 0x48, 0x01, 0x65,
                                      0x03, 0x04, 0x02, 0x03};

// Named curves: secp224r1, prime256v1, secp384r1, secp521r1.
inline constexpr uint8_t kP224[] = {0x2b, 0x81, 0x04, 0x00, 0x21};
inline constexpr uint8_t kP256[] = {0x2a, 0x86, 0x48, 0xce,
                                    0x3d, 0x03, 0x01, 0x07};
// secp384r1 is 1.3.132.0.34: arc 132 exceeds 127 and so takes two octets, 0x81 0x04 (128 + 4).
inline constexpr uint8_t kP384[] = {0x2b, 0x81, 0x04, 0x00, 0x22};
inline constexpr uint8_t kP521[] = {0x2b, 0x81, 0x04, 0x00, 0x23};

}  // namespace varquil::x509::oids

#endif  // VARQUIL_X509_OIDS_H_
