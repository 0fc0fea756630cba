#ifndef VARQUIL_X509_PARSE_CERTIFICATE_H_
#define VARQUIL_X509_PARSE_CERTIFICATE_H_

#include <memory>

#include "base/bytes.h"
#include "base/error.h"
#include "x509/certificate.h"

namespace varquil::x509 {

// Where leniency ends. A certificate is read when what the report shows of
// it can be read as the certificate says it:
//   - The outer structure must be sound: Certificate, TBSCertificate and
//     every field of them that RFC 5280 4.1 requires, each by its grammar,
//     the optional unique identifiers too, and the Extensions list down to
//     the OID of each Extension (an element without one could be any
//     extension).
//   - An extension the report shows (basicConstraints, subjectAltName,
//     cRLDistributionPoints, authorityInfoAccess, certificatePolicies,
//     nameConstraints) must decode whole, its Extension element too, and
//     appear once; else the certificate is refused with the decoder's
//     error, since what is shown must be what the certificate holds.
//     Inside nameConstraints, a subtree that path validation cannot apply
//     but that leaves the rest plainly readable (a minimum or maximum, a
//     base in a form outside GeneralName) is read and noted in
//     NameConstraints::unprocessable; the trust check fails with that text
//     where it would have to apply the constraints. Inside
//     certificatePolicies, a qualifier that is neither a CPS pointer nor a
//     user notice, or not of its kind's type, is noted in
//     CertificatePolicies::uninterpretable_qualifier; the trust check fails
//     with it when the extension is critical.
//   - Any other extension, decoded here only for path validation
//     (keyUsage, extKeyUsage, subjectKeyIdentifier, authorityKeyIdentifier,
//     policyMappings, policyConstraints, inhibitAnyPolicy) or not decoded
//     at all, does not stop the certificate from being read when it is
//     malformed (a value that does not decode, a broken critical flag or
//     extnValue, a second instance): the record keeps it as malformed with
//     an error that names it (ExtensionValue, Extension::malformed), and
//     path validation refuses the certificate wherever it takes part in a
//     check, critical or not (FindMalformedExtension).
// Attribute values that do not decode are no reason to refuse a name
// (parse_name.h).
//
// Parses exactly one DER certificate with nothing after it. On failure the
// error names what is wrong, prefixed "x509: ". The record holds a copy of
// the encoding, which its fields point into.
[[nodiscard]] Result<Certificate> ParseCertificate(ByteView der);
// The same, for an encoding that lies within the buffer `owner` keeps
// alive: the record shares that buffer instead of copying its part.
[[nodiscard]] Result<Certificate> ParseCertificate(
    ByteView der, std::shared_ptr<const void> owner);

}  // namespace varquil::x509

#endif  // VARQUIL_X509_PARSE_CERTIFICATE_H_
