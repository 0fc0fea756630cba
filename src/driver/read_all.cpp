#include "driver/read_all.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "base/read_all.h"
#include "driver/heap.h"
#include "fmt/format.h"

namespace varquil::driver {

namespace {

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
  Bytes data;
  if (auto read = ReadToEnd(fd, limit, data, known_size.value_or(0)); !read) {
    if (read.error() == EFBIG) {
      return MakeError(fmt::format("input larger than {} bytes", limit));
    }
    return MakeSystemError(std::strerror(read.error()), read.error());
  }
  if (!known_size) PrepareHeapForInput(data.size());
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
