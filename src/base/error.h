#ifndef VARQUIL_BASE_ERROR_H_
#define VARQUIL_BASE_ERROR_H_

#include <expected>
#include <string>
#include <utility>

namespace varquil {

// An error carries the exact text the user will see. The layer that knows
// the cause builds the text; callers wrap it only where a message format
// says so. Code that acts on the cause reads `errno_code`, never the text.
struct Error {
  std::string message;
  // The system's error number (errno) of the failed call behind the
  // message, where a caller may act on it; 0 otherwise.
  int errno_code = 0;
};

template <typename T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> MakeError(std::string message) {
  return std::unexpected(Error{std::move(message)});
}

// An error caused by a system call that failed with `errno_code`.
inline std::unexpected<Error> MakeSystemError(std::string message,
                                              int errno_code) {
  return std::unexpected(Error{std::move(message), errno_code});
}

}  // namespace varquil

#endif  // VARQUIL_BASE_ERROR_H_
