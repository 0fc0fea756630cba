#include "driver/read_all.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fmt/format.h"

namespace varquil::driver {

namespace {

// A large input is read whole and decoded into many small records, about
// three times its size in all, and faulting their pages in one at a time
// costs more than the decoding itself. So the heap is grown once, ahead of
// them, and marked for huge pages; malloc is told to keep what it has
// (glibc's options), which lets the report reuse the input's memory. Where
// huge pages are off this changes nothing.
void PrepareHeapFor(size_t input_size) {
  constexpr size_t kLargeInput = size_t{4} << 20;
  constexpr size_t kHugePage = size_t{2} << 20;
  if (input_size < kLargeInput) return;
  const size_t room = 4 * input_size;
  // Blocks up to 32 MiB come from the heap, and freeing never shrinks it.
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, INT_MAX);
  ::mallopt(M_TOP_PAD, static_cast<int>(std::min<size_t>(room, INT_MAX)));
  const auto start = reinterpret_cast<uintptr_t>(::sbrk(0));
  // A block larger than what is left at the top makes malloc grow the heap,
  // by the block and the pad.
  void* block = std::malloc(kHugePage);
  // Used, so that the compiler keeps the allocation.
  if (block != nullptr) *static_cast<volatile char*>(block) = 0;
  const auto end = reinterpret_cast<uintptr_t>(::sbrk(0));
  const uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (end > aligned) {
    ::madvise(reinterpret_cast<void*>(aligned), end - aligned, MADV_HUGEPAGE);
  }
  std::free(block);
  ::mallopt(M_TOP_PAD, 128 << 10);
}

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
    PrepareHeapFor(size);
  }
  auto data = ReadAllFrom(fd, limit, first_chunk);
  ::close(fd);
  return data;
}

}  // namespace varquil::driver
