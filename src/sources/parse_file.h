#ifndef VARQUIL_SOURCES_PARSE_FILE_H_
#define VARQUIL_SOURCES_PARSE_FILE_H_

#include <cstddef>
#include <optional>
#include <string_view>

#include "base/bytes.h"
#include "base/error.h"
#include "x509/certificate.h"

namespace varquil::sources {

// Finds every certificate in `data` whatever its encoding: PEM blocks, one
// DER certificate, PKCS#7, PKCS#12 opened with `password`, or base64 text
// wrapping any of these (one layer unwrapped at a time, as many as there are).
// Logs unusable PEM blocks. An error is fatal: its message is the whole
// fatal log line, "Failed to parse certificate: ...". Empty data, or data
// of nothing but CR and LF, gives an empty list.
[[nodiscard]] Result<x509::CertificateList> ParseFile(
    ByteView data, std::string_view password);
// ParseFile, keeping the data only as long as it is needed: once a layer of
// base64 is decoded, the text it came from is let go.
[[nodiscard]] Result<x509::CertificateList> ParseOwnedFile(
    Bytes data, std::string_view password);

// The first certificate that ParseFile would return, and how many it would
// return in all.
struct FirstCertificate {
  std::optional<x509::Certificate> certificate;  // none when count is 0
  size_t count = 0;
};

// ParseFile for a caller that uses only the first certificate: the same
// steps, log lines and errors, but every certificate after the first is
// counted and let go as soon as it is decoded, so that a large bundle is
// never held as records.
[[nodiscard]] Result<FirstCertificate> ParseFirstCertificate(
    ByteView data, std::string_view password);

}  // namespace varquil::sources

#endif  // VARQUIL_SOURCES_PARSE_FILE_H_
