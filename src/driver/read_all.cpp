#include "driver/read_all.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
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

// A large input is decoded into many small records, about three times its
// size in all.
void PrepareHeapForInput(size_t size) { PrepareHeap(4 * size); }

}  // namespace

Result<Bytes> ReadAll(int fd, size_t limit) {
  // A regular file is read into one buffer of its size, plus the byte that
  // lets the last read see the end: growing by doubling would copy a large
  // file several times and leave it in a buffer up to twice its size. The
  // size is only a first guess (the file may change while it is read).
  std::optional<size_t> known_size;
  struct stat info;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    known_size = std::min(static_cast<size_t>(info.st_size), limit);
  }
  if (known_size) PrepareHeapForInput(*known_size);
  auto data = ReadAllFrom(
      fd, limit, std::max<size_t>(64 * 1024, known_size.value_or(0) + 1));
  if (data && !known_size) PrepareHeapForInput(data->size());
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
