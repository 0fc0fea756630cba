#include "driver/read_all.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "fmt/format.h"

namespace varquil::driver {

Result<Bytes> ReadAll(int fd, size_t limit) {
  constexpr size_t kFirstChunk = 64 * 1024;
  Bytes data;
  size_t used = 0;
  while (true) {
    if (used > limit) {
      return MakeError(fmt::format("input larger than {} bytes", limit));
    }
    if (used == data.size()) {
      // Room doubles as the input grows, up to one byte past the limit:
      // enough to tell that it is exceeded.
      data.resize(used +
                  std::min(std::max(kFirstChunk, used), limit + 1 - used));
    }
    ssize_t n = ::read(fd, data.data() + used, data.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return MakeError(std::strerror(errno));
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  data.resize(used);
  return data;
}

Result<Bytes> ReadFile(const std::string& path, size_t limit) {
  if (path.find('\0') != std::string::npos) {
    return MakeError(std::strerror(ENOENT));
  }
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return MakeError(std::strerror(errno));
  auto data = ReadAll(fd, limit);
  ::close(fd);
  return data;
}

}  // namespace varquil::driver
