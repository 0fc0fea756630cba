#ifndef VARQUIL_REPORT_NAME_TEXT_H_
#define VARQUIL_REPORT_NAME_TEXT_H_

#include <string>

#include "x509/certificate.h"

namespace varquil::report {

// The text of a distinguished name as the report shows it, e.g.
// "CN=Demo Leaf,OU=Ops+OU=Web,O=Demo Org,C=DE": attributes of unlisted types
// last (as "OID=#hex"), then C, ST, L, STREET, POSTALCODE, O and OU with all
// their values, then the last CN and the last SERIALNUMBER, written in the
// reverse of that order.
std::string NameText(const x509::Name& name);

// The report's self-issued test: whether the issuer's name text equals the
// subject's, character for character. No signature is looked at: a
// certificate signed by another key under the same name counts, and so does
// one whose two names differ only in encoding details that the text does
// not show (which x509::IsSelfIssuedByEncoding, path validation's test,
// tells apart).
bool IsSelfIssuedByNameText(const x509::Certificate& cert);

}  // namespace varquil::report

#endif  // VARQUIL_REPORT_NAME_TEXT_H_
