#ifndef VARQUIL_BASE_WRITE_ALL_H_
#define VARQUIL_BASE_WRITE_ALL_H_

#include <expected>
#include <string_view>

namespace varquil {

// Writes all of `text` to the file descriptor, retrying after interruptions
// and short writes. On failure, the system's error number (errno) of the
// write that failed; part of `text` may have been written by then. The
// caller decides what a failure means: the report's stream has to reach
// its reader, while a log line that cannot be written has nowhere to
// report that.
[[nodiscard]] std::expected<void, int> WriteAll(int fd, std::string_view text);

}  // namespace varquil

#endif  // VARQUIL_BASE_WRITE_ALL_H_
