#ifndef VARQUIL_DRIVER_READ_ALL_H_
#define VARQUIL_DRIVER_READ_ALL_H_

#include <cstddef>

#include "base/bytes.h"
#include "base/error.h"

namespace varquil::driver {

// Inputs are read whole into memory. The cap only keeps an endless source
// (a device such as /dev/zero, a stream that never ends) from eating all
// memory; no certificate file comes near it.
inline constexpr size_t kMaxInputBytes = size_t{256} << 20;

// Reads `fd` to its end. The error message is the system's error text, or
// says that the input is larger than `limit` bytes.
[[nodiscard]] Result<Bytes> ReadAll(int fd, size_t limit = kMaxInputBytes);

// Opens `path` and reads it to its end. A regular file is taken as the
// start of a decoding job of about four times its size, and the heap is
// prepared for it (PrepareHeap).
[[nodiscard]] Result<Bytes> ReadFile(const std::string& path,
                                     size_t limit = kMaxInputBytes);

}  // namespace varquil::driver

#endif  // VARQUIL_DRIVER_READ_ALL_H_
