#include "driver/read_all.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "driver/heap.h"
#include "fmt/format.h"

namespace varquil::driver {

namespace {

// ReadAll, with room for `first_chunk` bytes before the buffer first grows.
Result<Bytes> ReadAllFrom(int fd, size_t limit, size_t first_chunk) {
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
                  std::min(std::max(first_chunk, used), limit + 1 - used));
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

}  // namespace

Result<Bytes> ReadAll(int fd, size_t limit) {
  return ReadAllFrom(fd, limit, 64 * 1024);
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
  // A regular file is read into one buffer of its size, plus the byte that
  // lets the last read see the end: growing by doubling would copy a large
  // file several times and leave it in a buffer up to twice its size. The
  // size is only a first guess (the file may change while it is read).
  size_t first_chunk = 64 * 1024;
  struct stat info;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    const auto size = static_cast<size_t>(info.st_size);
    first_chunk = std::max(first_chunk, size + 1);
    // A large input is decoded into many small records, about three times
    // its size in all.
    PrepareHeap(4 * size);
  }
  auto data = ReadAllFrom(fd, limit, first_chunk);
  ::close(fd);
  return data;
}

}  // namespace varquil::driver
