#ifndef VARQUIL_PLOV_ERRORS_H_
#define VARQUIL_PLOV_ERRORS_H_

#include <string>
#include <vector>

#include "base/error.h"

namespace varquil::plov {

// The layer's own error kinds. Each gives its text through Message() and
// travels as a plain Error (ToError) like every other failure.

// A request field that fails validation.
struct InvalidFieldError {
  std::string text;

  std::string Message() const;
  Error ToError() const { return Error{Message()}; }
};

// Errors recorded in a request before it is sent, reported together.
struct MultipleErrors {
  std::vector<Error> errors;

  // "error(s) occured (N): " CR LF, then every message followed by CR LF.
  std::string Message() const;
  Error ToError() const { return Error{Message()}; }
};

// A second read of a response body.
struct BodyConsumedError {
  std::string text;

  std::string Message() const;
  Error ToError() const { return Error{Message()}; }
};

}  // namespace varquil::plov

#endif  // VARQUIL_PLOV_ERRORS_H_
