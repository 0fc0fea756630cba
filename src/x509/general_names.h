#ifndef VARQUIL_X509_GENERAL_NAMES_H_
#define VARQUIL_X509_GENERAL_NAMES_H_

#include <string_view>

#include "asn1/der.h"
#include "base/error.h"
#include "x509/certificate.h"

namespace varquil::x509 {

// Where a GeneralName stands decides the size of an iPAddress: an address
// (4 or 16 bytes) in a subjectAltName and most other places, an address
// followed by a contiguous mask (8 or 32 bytes) in a name constraint.
enum class GeneralNameUse { kAddress, kNameConstraint };

// Whether `tag` is that of one of the nine forms of the GeneralName
// CHOICE, [0] to [8], whether or not the form is the one that tag wants.
bool IsGeneralNameTag(asn1::Tag tag);

// Reads one GeneralName from `parser` and adds it to `names`: rfc822Name,
// dNSName and uniformResourceIdentifier must be IA5String text;
// directoryName is decoded; otherName, x400Address, ediPartyName and
// registeredID are checked for their outer form and counted in
// `names->other_forms`. Any other tag is an error. `field` names the
// extension in messages.
[[nodiscard]] Result<void> ReadGeneralName(asn1::Parser& parser,
                                           GeneralNameUse use,
                                           std::string_view field,
                                           GeneralNames* names);

// GeneralNames ::= SEQUENCE SIZE (1..MAX) OF GeneralName, given the
// content of the SEQUENCE (`names_parser` positioned on the first name).
[[nodiscard]] Result<GeneralNames> ReadGeneralNamesContent(
    asn1::Parser& names_parser, GeneralNameUse use, std::string_view field);

}  // namespace varquil::x509

#endif  // VARQUIL_X509_GENERAL_NAMES_H_
