#ifndef VARQUIL_VERIFY_NAME_CONSTRAINTS_H_
#define VARQUIL_VERIFY_NAME_CONSTRAINTS_H_

#include "base/error.h"
#include "x509/certificate.h"

namespace varquil::verify {

// RFC 5280 6.1.3 (b) and (c): checks the names of `subject` (a certificate
// below `issuer` in a chain) against the issuer's name constraints. The
// forms checked are dNSName, rfc822Name (and emailAddress attributes of
// the subject), iPAddress, the host of uniformResourceIdentifier, and
// directoryName (the subject name too). Distinguished names are compared
// RDN by RDN in their encoded form.
//
// Errors:
//   "x509: a root or intermediate certificate is not authorized to sign for
//   this name: " + which name and constraint;
//   "x509: issuer has name constraints but leaf contains unknown or
//   unconstrained name: " + the name that cannot be checked (a malformed
//   name, a URI without a host, or a name form the constraints hold but
//   this program does not read);
//   "x509: issuer has name constraints but leaf doesn't have a SAN
//   extension" when the issuer constrains a form only a subjectAltName can
//   carry and the subject has none, so that no client falls back to a host
//   name in the common name unchecked.
[[nodiscard]] Result<void> CheckNameConstraints(
    const x509::Certificate& issuer, const x509::Certificate& subject);

}  // namespace varquil::verify

#endif  // VARQUIL_VERIFY_NAME_CONSTRAINTS_H_
