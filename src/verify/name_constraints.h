#ifndef VARQUIL_VERIFY_NAME_CONSTRAINTS_H_
#define VARQUIL_VERIFY_NAME_CONSTRAINTS_H_

#include <cstdint>

#include "base/error.h"
#include "x509/certificate.h"

namespace varquil::verify {

// How many comparisons of a name against a constraint one trust check may
// make. Names and constraints both come from certificates, and their
// product grows faster than the input.
inline constexpr uint64_t kMaxNameConstraintComparisons = 250000;

// The comparisons a check has left; one budget serves every issuer tried
// in one check.
struct NameConstraintBudget {
  uint64_t remaining = kMaxNameConstraintComparisons;
};

// RFC 5280 6.1.3 (b) and (c): checks the names of `subject` (a certificate
// below `issuer` in a chain) against the issuer's name constraints. The
// names checked are those the subject has: its subjectAltName entries of
// the forms dNSName, rfc822Name, iPAddress, uniformResourceIdentifier (its
// host) and directoryName, its subject name, and the emailAddress
// attributes of its subject name under rfc822Name constraints. A subject
// without a subjectAltName is checked on its subject name alone.
// Distinguished names are compared as RFC 5280 7.1 says
// (verify_name_match.h).
//
// Beyond RFC 5280, so that no name slips past an excluded subtree by its
// form: a wildcard DNS name ("*.example.com") is excluded when one of the
// names it stands for is; an IPv4-mapped IPv6 address is judged as its
// IPv4 address too; a URI's host is compared with its percent-escapes
// decoded; a mailbox's quoted local part is compared by its value.
//
// Fail closed: under constraints of a form, a name of that form that does
// not read as that form, and a constraint of that form that does not read
// as any of the form's kinds (an rfc822Name constraint is a mailbox, a
// host or a domain after a '.'; so "@example.com" is none), leave the name
// unjudged and fail the check; a DNS name that does not read as one fails
// under constraints of any form. A constraint of a form the subject has no
// name of restricts nothing and is not looked at.
//
// Errors:
//   the issuer's NameConstraints::unprocessable, when it has a subtree
//   that cannot be applied;
//   "x509: a root or intermediate certificate is not authorized to sign for
//   this name: " + which name and constraint;
//   "x509: issuer has name constraints but leaf contains unknown or
//   unconstrained name: " + the name that cannot be checked (one that does
//   not read as its form, such as a mailbox with a second unquoted '@', a
//   URI without a host name, a directory name with a value that cannot be
//   prepared for comparison, or a name form the constraints hold but this
//   program does not read), or the name and the constraint that does not
//   read as its form ("... cannot be checked against constraint ...");
//   "x509: too many name constraint comparisons (limit 250000)" when the
//   names times the constraints exceed what `budget` has left.
[[nodiscard]] Result<void> CheckNameConstraints(
    const x509::Certificate& issuer, const x509::Certificate& subject,
    NameConstraintBudget& budget);

// The same with a budget of its own.
[[nodiscard]] Result<void> CheckNameConstraints(
    const x509::Certificate& issuer, const x509::Certificate& subject);

}  // namespace varquil::verify

#endif  // VARQUIL_VERIFY_NAME_CONSTRAINTS_H_
