#ifndef VARQUIL_X509_FIELD_ERROR_H_
#define VARQUIL_X509_FIELD_ERROR_H_

#include <fmt/format.h>

#include <string_view>

#include "base/error.h"

namespace varquil::x509 {

// An "x509: " error naming the field being read, e.g. "x509: signature:
// asn1: truncated length". A cause that is itself an x509 message (of a
// reader shared with other layers) keeps one prefix.
inline std::unexpected<Error> FieldError(std::string_view field,
                                         std::string_view cause) {
  constexpr std::string_view kPrefix = "x509: ";
  if (cause.starts_with(kPrefix)) cause.remove_prefix(kPrefix.size());
  return MakeError(fmt::format("{}{}: {}", kPrefix, field, cause));
}

}  // namespace varquil::x509

#endif  // VARQUIL_X509_FIELD_ERROR_H_
