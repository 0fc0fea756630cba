#ifndef VARQUIL_BASE_READ_ALL_H_
#define VARQUIL_BASE_READ_ALL_H_

#include <cstddef>
#include <expected>

#include "base/bytes.h"

namespace varquil {

// Reads `fd` to its end into `data`, replacing what it held; its buffer is
// reused, so one buffer can serve many files. At most `limit` bytes are
// taken: a source such as /dev/zero never ends. `expected_size` is what
// the caller knows of the size (a regular file's st_size, 0 when unknown):
// the first read asks for one byte more than that, so a file of that size
// is read in one call without copying; past it, room doubles. Retries
// after interruptions. On failure, the system's error number (errno) of
// the read that failed, or EFBIG when the input holds more than `limit`
// bytes; the caller words the message.
[[nodiscard]] std::expected<void, int> ReadToEnd(int fd, size_t limit,
                                                 Bytes& data,
                                                 size_t expected_size = 0);

}  // namespace varquil

#endif  // VARQUIL_BASE_READ_ALL_H_
