#ifndef VARQUIL_DRIVER_HEAP_H_
#define VARQUIL_DRIVER_HEAP_H_

#include <cstddef>

namespace varquil::driver {

// Room the heap is grown by ahead of an item whose size is not known: a
// host, standard input. Enough for the trust store and a few reports.
inline constexpr size_t kDefaultHeapRoom = size_t{4} << 20;

// Readies the heap for about `room` more bytes of small blocks, backed by
// huge pages where the system allows them on request, so that the memory a
// run touches costs a few faults instead of one per 4 KiB page. Calls with
// no more room than an earlier one do nothing. Only glibc's malloc is
// prepared; with another allocator this does nothing.
void PrepareHeap(size_t room);

}  // namespace varquil::driver

#endif  // VARQUIL_DRIVER_HEAP_H_
