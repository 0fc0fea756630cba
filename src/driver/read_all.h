#ifndef VARQUIL_DRIVER_READ_ALL_H_
#define VARQUIL_DRIVER_READ_ALL_H_

#include <cstddef>
#include <string>

#include "base/bytes.h"
#include "base/error.h"

namespace varquil::driver {

// Inputs are read whole into memory. The cap only keeps an endless source
// (a device such as /dev/zero, a stream that never ends) from eating all
// memory; no certificate file comes near it.
inline constexpr size_t kMaxInputBytes = size_t{256} << 20;

// Reads `fd` to its end, as the input of one item, and readies the heap
// for decoding it (PrepareHeap): before reading when `fd` is a regular
// file, whose size is then known, so that its buffer comes from the
// prepared range too; otherwise (a pipe, a terminal) after reading. The
// error message is the system's error text, or says that the input is
// larger than `limit` bytes.
[[nodiscard]] Result<Bytes> ReadAll(int fd, size_t limit = kMaxInputBytes);

// Opens `path` and reads it as ReadAll does.
[[nodiscard]] Result<Bytes> ReadFile(const std::string& path,
                                     size_t limit = kMaxInputBytes);

}  // namespace varquil::driver

#endif  // VARQUIL_DRIVER_READ_ALL_H_
