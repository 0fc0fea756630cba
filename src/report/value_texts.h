#ifndef VARQUIL_REPORT_VALUE_TEXTS_H_
#define VARQUIL_REPORT_VALUE_TEXTS_H_

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "x509/algorithm.h"
#include "x509/certificate.h"

// The texts in which the certificate report shows single values, and the
// report lines that depend on more than one value. All of them are part of
// the report's format.

namespace varquil::report {

// The serial number in decimal from its two's-complement bytes, with "-"
// when negative; "<nil>" when the certificate has none.
std::string SerialNumberText(const std::optional<ByteView>& serial);

// "2031-12-31 23:59:59 +0000 UTC".
std::string TimeText(std::chrono::sys_seconds time);

// "SHA256-RSA", "ECDSA-SHA256", "SHA256-RSAPSS" and so on; "0" for
// kUnknown (an unrecognised identifier, RSASSA-PSS parameters outside the
// three accepted sets, Ed25519 with parameters).
std::string SignatureAlgorithmName(x509::SignatureScheme scheme);

// "RSA", "DSA", "ECDSA" or "Ed25519"; "0" for kUnknown.
std::string PublicKeyAlgorithmName(x509::KeyType type);

// A subject-alternative-name URI rebuilt from its parts: the scheme in lower
// case, the authority, query and fragment as encoded, and the path with
// every character that a path may not hold as it stands (RFC 3986 3.3)
// percent-escaped. An ordinary URI comes out as it was encoded; one that
// the URL reader refuses is shown as it stands.
std::string UriText(std::string_view uri);

// A list as "[", its items separated by single spaces, "]".
std::string ListText(const std::vector<std::string_view>& items);

// A line and the SGR colour code it is drawn in; 0 for none.
struct ColouredText {
  std::string text;
  int colour = 0;

  friend bool operator==(const ColouredText&, const ColouredText&) = default;
};

// The validity status line at `now`: "Currently Valid" strictly inside the
// window, "Not valid yet. Valid from ..." before notBefore, "Expired on ..."
// after notAfter, and no line when `now` equals a bound. With notBefore
// after notAfter, a time between the two counts as not valid yet.
std::optional<ColouredText> ValidityStatus(
    std::chrono::sys_seconds not_before, std::chrono::sys_seconds not_after,
    std::chrono::system_clock::time_point now);

// The items under "DNS Names": one per name for up to 10 names; beyond that
// the names joined with ", " into chunks that stop growing once the next
// name would take them over 150 bytes (the separators not counted). The
// first chunk is emitted even when empty, so a first name over 150 bytes
// comes after an empty item.
std::vector<std::string> DnsNameItems(
    const std::vector<std::string_view>& names);

// Text from a certificate made safe for a terminal: every control character
// except the tab (C0, DEL, and C1 written as UTF-8) becomes U+FFFD, so a
// hostile certificate cannot move the cursor, recolour the screen or draw
// report lines of its own. All other bytes are kept.
std::string DisplayText(std::string_view text);

// A CRL distribution point or OCSP server: the URL unchanged when it parses,
// else "(invalid URL) " and the URL in red.
ColouredText UrlItem(std::string_view url);

}  // namespace varquil::report

#endif  // VARQUIL_REPORT_VALUE_TEXTS_H_
