#ifndef VARQUIL_X509_OIDS_H_
#define VARQUIL_X509_OIDS_H_

// Content octets of the object identifiers the certificate parser knows.

#include <cstdint>

namespace varquil::x509::oids {

// id-ce (2.5.29) extensions.
inline constexpr uint8_t kSubjectKeyIdentifier[] = {0x55, 0x1d, 0x0e};
inline constexpr uint8_t kKeyUsage[] = {0x55, 0x1d, 0x0f};
inline constexpr uint8_t kSubjectAltName[] = {0x55, 0x1d, 0x11};
inline constexpr uint8_t kBasicConstraints[] = {0x55, 0x1d, 0x13};
inline constexpr uint8_t kNameConstraints[] = {0x55, 0x1d, 0x1e};
inline constexpr uint8_t kCrlDistributionPoints[] = {0x55, 0x1d, 0x1f};
inline constexpr uint8_t kCertificatePolicies[] = {0x55, 0x1d, 0x20};
inline constexpr uint8_t kPolicyMappings[] = {0x55, 0x1d, 0x21};
inline constexpr uint8_t kAuthorityKeyIdentifier[] = {0x55, 0x1d, 0x23};
inline constexpr uint8_t kPolicyConstraints[] = {0x55, 0x1d, 0x24};
inline constexpr uint8_t kExtKeyUsage[] = {0x55, 0x1d, 0x25};
inline constexpr uint8_t kInhibitAnyPolicy[] = {0x55, 0x1d, 0x36};

// id-pe-authorityInfoAccess 1.3.6.1.5.5.7.1.1
inline constexpr uint8_t kAuthorityInfoAccess[] = {0x2b, 0x06, 0x01, 0x05,
                                                   0x05, 0x07, 0x01, 0x01};
// id-ad-ocsp 1.3.6.1.5.5.7.48.1, id-ad-caIssuers 1.3.6.1.5.5.7.48.2
inline constexpr uint8_t kAdOcsp[] = {0x2b, 0x06, 0x01, 0x05,
                                      0x05, 0x07, 0x30, 0x01};
inline constexpr uint8_t kAdCaIssuers[] = {0x2b, 0x06, 0x01, 0x05,
                                           0x05, 0x07, 0x30, 0x02};

}  // namespace varquil::x509::oids

#endif  // VARQUIL_X509_OIDS_H_
