#ifndef VARQUIL_X509_EXTENSIONS_H_
#define VARQUIL_X509_EXTENSIONS_H_

// Decoders for the certificate extensions this program understands. Each
// takes the content of the extnValue OCTET STRING and requires it to hold
// exactly the extension's value, with nothing after it. The byte strings
// and OIDs of the results are views into `value`.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/error.h"
#include "x509/certificate.h"

namespace varquil::x509 {

[[nodiscard]] Result<BasicConstraints> ParseBasicConstraints(ByteView value);
// Bit n of the result is keyUsage bit n (KeyUsageBit).
[[nodiscard]] Result<uint16_t> ParseKeyUsage(ByteView value);
[[nodiscard]] Result<std::vector<Oid>> ParseExtKeyUsage(ByteView value);
// Rejects an empty list.
[[nodiscard]] Result<GeneralNames> ParseSubjectAltName(ByteView value);
// The uniformResourceIdentifier names of every fullName, in order.
[[nodiscard]] Result<std::vector<std::string_view>> ParseCrlDistributionPoints(
    ByteView value);

// URIs of id-ad-ocsp and id-ad-caIssuers; other methods and other name
// forms are checked and skipped.
[[nodiscard]] Result<AuthorityInfoAccess> ParseAuthorityInfoAccess(
    ByteView value);
[[nodiscard]] Result<NameConstraints> ParseNameConstraints(ByteView value);
// The policy identifiers; a repeated identifier is an error. Qualifiers
// must have the outer form of PolicyQualifierInfo; what they hold is only
// noted.
[[nodiscard]] Result<CertificatePolicies> ParseCertificatePolicies(
    ByteView value);
[[nodiscard]] Result<std::vector<PolicyMapping>> ParsePolicyMappings(
    ByteView value);
[[nodiscard]] Result<PolicyConstraints> ParsePolicyConstraints(ByteView value);
[[nodiscard]] Result<int> ParseInhibitAnyPolicy(ByteView value);
[[nodiscard]] Result<ByteView> ParseSubjectKeyIdentifier(ByteView value);
// The keyIdentifier field, when present.
[[nodiscard]] Result<std::optional<ByteView>> ParseAuthorityKeyIdentifier(
    ByteView value);

// Decodes `extension` into its field of `cert` when it is one of the
// extensions above and returns true; returns false for any other
// extension and leaves `cert` unchanged. The value of an extension that
// the report shows must decode, or the result is the decoder's error; one
// that only path validation reads is kept in its field as malformed
// instead (the rule in parse_certificate.h).
[[nodiscard]] Result<bool> ApplyExtension(const Extension& extension,
                                          Certificate* cert);

// Whether `id` is an extension the report shows (basicConstraints,
// subjectAltName, cRLDistributionPoints, authorityInfoAccess,
// nameConstraints, certificatePolicies), which must decode for the
// certificate to be read.
bool IsShownExtension(ByteView id);

// How messages name the extension `id`: "keyUsage" and so on for the
// extensions above, "extension 1.2.3.4" for any other.
std::string ExtensionName(ByteView id);

// Keeps the decoded extension `id`, whose Extension element is broken or
// repeated, as malformed with `error` in its field; nothing for an
// extension this parser does not decode, or one the report shows.
void MarkExtensionMalformed(ByteView id, const Error& error, Certificate* cert);

// The extension `id` of `cert`, the first when it repeats; nullptr when
// there is none.
const Extension* FindExtension(const Certificate& cert,
                               std::span<const uint8_t> id);

// The error of the first extension of `cert`, in encoded order, that is
// malformed (Extension::malformed, or the status of its field); nullptr
// when there is none.
const Error* FindMalformedExtension(const Certificate& cert);

}  // namespace varquil::x509

#endif  // VARQUIL_X509_EXTENSIONS_H_
