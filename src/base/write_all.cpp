#include "base/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace varquil {

std::expected<void, int> WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(errno);
    // write(2) makes no progress on a non-empty buffer only when the file
    // cannot take more; retrying would spin.
    if (n == 0) return std::unexpected(EIO);
    text.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace varquil
