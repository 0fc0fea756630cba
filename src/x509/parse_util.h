#ifndef VARQUIL_X509_PARSE_UTIL_H_
#define VARQUIL_X509_PARSE_UTIL_H_

// Helpers shared by the certificate field parsers; not part of the x509
// interface.

#include <fmt/format.h>

#include <span>
#include <string_view>

#include "asn1/der.h"
#include "asn1/oid.h"
#include "base/bytes.h"
#include "base/error.h"
#include "x509/field_error.h"

namespace varquil::x509::internal {

// An "x509: " error naming the field being read (FieldError).
inline std::unexpected<Error> Fail(std::string_view field,
                                   std::string_view what) {
  return FieldError(field, what);
}

// Wraps a failed lower-level result (an "asn1: ..." or "x509: ..." message)
// with the field.
template <typename T>
std::unexpected<Error> Fail(std::string_view field, const Result<T>& result) {
  return Fail(field, result.error().message);
}

using asn1::OidIs;

// Fails with "<field>: unexpected data after <what>" when `parser` has more.
inline Result<void> ExpectEnd(const asn1::Parser& parser,
                              std::string_view field, std::string_view what) {
  if (parser.HasMore()) {
    return Fail(field, fmt::format("unexpected data after {}", what));
  }
  return {};
}

}  // namespace varquil::x509::internal

#endif  // VARQUIL_X509_PARSE_UTIL_H_
