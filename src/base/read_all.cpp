/*
 * Reads straight into the caller's buffer, growing it when full, and trims it to the bytes
 * received once read reports the end.
 */
#include "base/read_all.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace varquil {

std::expected<void, int> ReadToEnd(int fd, size_t limit, Bytes& data,
                                   size_t expected_size) {
  constexpr size_t kFirstRoom = 64 * 1024;
  // One byte past the limit is room enough to tell that it is exceeded.
  limit = std::min(limit, SIZE_MAX - 1);
  // Cannot wrap to 0, because limit was just capped below SIZE_MAX.
  const size_t most = limit + 1;
  size_t used = 0;
  // The spare byte leaves room for the read that finds the end: for an expected 100 bytes, 101 are
  // made, and the buffer need not grow.
  data.resize(std::min(most, expected_size > 0
                                 ? std::min(expected_size, limit) + 1
                                 : kFirstRoom));
  while (true) {
    if (used == data.size()) {
      if (used > limit) return std::unexpected(EFBIG);
      // Here used is at most limit, so at least one byte is added and read never gets an empty
      // buffer.
      data.resize(used + std::min(std::max(kFirstRoom, used), most - used));
    }
    const ssize_t n = ::read(fd, data.data() + used, data.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  data.resize(used);
  return {};
}

}  // namespace varquil
