#include "driver/heap.h"

#if defined(__GLIBC__)

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <iterator>

namespace varquil::driver {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kPage = 4096;
// glibc's malloc puts 16 bytes of header before each block's pointer, and
// counts 8 of them in the block's size.
constexpr size_t kHeader = 16;
constexpr size_t kCountedHeader = 8;

// Placeholder blocks, kept for the whole run: nothing ever touches them
// past their headers, so they cost address space only.
void* placeholders[16];
size_t placeholder_count = 0;
size_t prepared_room = 0;

// Allocates a block of `block_size` bytes, header included, and keeps it
// when it starts at `start`; true if it did.
bool PlaceBlock(uintptr_t start, size_t block_size) {
  void* block = std::malloc(block_size - kCountedHeader);
  if (block != reinterpret_cast<void*>(start + kHeader)) {
    std::free(block);
    return false;
  }
  placeholders[placeholder_count++] = block;
  return true;
}

}  // namespace

// Memory this process touches for the first time costs a page fault per
// 4 KiB page, and under a hypervisor that shadows page tables each costs
// about 10 us: more than the work done with the page. A 2 MiB huge page
// costs one fault and the zeroing of its memory, about as much as a dozen
// small faults. But a range can only get huge pages if it is marked before
// anything touches it, and malloc writes a header wherever its free space
// at the top of the heap begins. So:
//   1. a block a little larger than that free space makes malloc grow the
//      heap by the block and by a pad of `room`, writing only near the old
//      end of the heap;
//   2. the new range, from the first 2 MiB boundary past that, is marked
//      for huge pages while untouched;
//   3. a second block fills the space up to the boundary, so that malloc's
//      next blocks come from the marked range.
// malloc is also told to keep what it has (glibc's options): blocks up to
// 32 MiB come from the heap, and freeing never shrinks it, which lets the
// report reuse the input's memory.
void PrepareHeap(size_t room) {
  room = (std::max(room, kHugePage) + kHugePage - 1) & ~(kHugePage - 1);
  if (room <= prepared_room ||
      placeholder_count + 2 > std::size(placeholders)) {
    return;
  }
  prepared_room = room;
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, INT_MAX);
  // The free space at the top of glibc's heap ends where the heap does.
  const auto heap_end = reinterpret_cast<uintptr_t>(::sbrk(0));
  const uintptr_t top = heap_end - ::mallinfo2().keepcost;
  // Past the page after the heap's end, which step 1 writes a header into.
  const uintptr_t boundary =
      (heap_end + kPage + kHugePage - 1) & ~(kHugePage - 1);

  ::mallopt(M_TOP_PAD, static_cast<int>(std::min<size_t>(
                           boundary - heap_end + room, INT_MAX)));
  const size_t grower_size = heap_end - top + 64;
  const bool grown = PlaceBlock(top, grower_size);
  ::mallopt(M_TOP_PAD, 128 << 10);
  if (!grown) return;

  const uintptr_t end =
      reinterpret_cast<uintptr_t>(::sbrk(0)) & ~(kHugePage - 1);
  if (end <= boundary) return;
  ::madvise(reinterpret_cast<void*>(boundary), end - boundary, MADV_HUGEPAGE);

  const uintptr_t filler_start = top + grower_size;
  PlaceBlock(filler_start, boundary - filler_start);
}

}  // namespace varquil::driver

#else  // !defined(__GLIBC__)

namespace varquil::driver {

void PrepareHeap(size_t /*room*/) {}

}  // namespace varquil::driver

#endif  // defined(__GLIBC__)
