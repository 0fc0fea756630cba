/*
 * Builds the texts of the layer's error kinds, which ToError wraps into a plain Error.
 */
#include "plov/errors.h"

#include "fmt/format.h"

namespace varquil::plov {

std::string InvalidFieldError::Message() const {
  return "invalid field: " + text;
}

std::string MultipleErrors::Message() const {
  // An empty list gives this heading alone, with a count of 0.
  std::string text = fmt::format("error(s) occured ({}): \r\n", errors.size());
  for (const Error& error : errors) {
    text += error.message;
    text += "\r\n";
  }
  return text;
}

std::string BodyConsumedError::Message() const {
  return "body already consumed: " + text;
}

}  // namespace varquil::plov
