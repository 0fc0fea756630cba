#include "driver/heap.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace varquil::driver {
namespace {

// The VmFlags of the mapping that holds `address`, from /proc/self/smaps.
std::string FlagsOfMappingAt(const void* address) {
  const auto where = reinterpret_cast<uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    uintptr_t start = 0;
    uintptr_t end = 0;
    char dash = 0;
    std::istringstream range(line);
    if (range >> std::hex >> start >> dash >> end && dash == '-') {
      inside = start <= where && where < end;
      continue;
    }
    if (inside && line.starts_with("VmFlags:")) return line;
  }
  return "";
}

bool HugePagesOnRequest() {
  std::ifstream enabled("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string modes;
  std::getline(enabled, modes);
  return modes.find("[madvise]") != std::string::npos ||
         modes.find("[always]") != std::string::npos;
}

TEST(PrepareHeapTest, LaterBlocksComeFromARangeMarkedForHugePages) {
#if !defined(__GLIBC__)
  GTEST_SKIP() << "the preparation is built for glibc's malloc only";
#elif defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator is not glibc's";
#endif
  if (!HugePagesOnRequest()) GTEST_SKIP() << "no huge pages on this system";
  PrepareHeap(size_t{8} << 20);
  // Small blocks, as the decoding makes them: once the space that earlier
  // frees left is used up, they come from the marked range.
  std::vector<std::unique_ptr<char[]>> small;
  for (int i = 0; i < 10000; ++i) small.emplace_back(new char[100]);
  std::unique_ptr<char[]> middling(new char[1 << 20]);
  EXPECT_NE(FlagsOfMappingAt(small.back().get()).find(" hg"),
            std::string::npos);
  EXPECT_NE(FlagsOfMappingAt(middling.get()).find(" hg"), std::string::npos);

  // More room grows the marked range; no more room changes nothing.
  PrepareHeap(size_t{16} << 20);
  PrepareHeap(size_t{4} << 20);
  std::unique_ptr<char[]> large(new char[size_t{12} << 20]);
  EXPECT_NE(FlagsOfMappingAt(large.get()).find(" hg"), std::string::npos);
  large[0] = 1;
  large[(size_t{12} << 20) - 1] = 2;
  EXPECT_EQ(large[0] + large[(size_t{12} << 20) - 1], 3);
}

}  // namespace
}  // namespace varquil::driver
