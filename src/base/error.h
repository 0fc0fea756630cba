#ifndef VARQUIL_BASE_ERROR_H_
#define VARQUIL_BASE_ERROR_H_

#include <expected>
#include <string>
#include <utility>

namespace varquil {

// An error carries the exact text the user will see. The layer that knows
// the cause builds the text; callers wrap it only where a message format
// says so.
struct Error {
  std::string message;
};

template <typename T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> MakeError(std::string message) {
  return std::unexpected(Error{std::move(message)});
}

}  // namespace varquil

#endif  // VARQUIL_BASE_ERROR_H_
