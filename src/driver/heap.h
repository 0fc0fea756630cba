#ifndef VARQUIL_DRIVER_HEAP_H_
#define VARQUIL_DRIVER_HEAP_H_

#include <cstddef>

namespace varquil::driver {

// Readies the heap for about `room` more bytes of small blocks, backed by
// huge pages where the system allows them on request, so that the memory a
// run touches costs a few faults instead of one per 4 KiB page. Calls with
// no more room than an earlier one do nothing.
//
// It works on glibc's malloc from the inside and assumes:
//   - glibc 2.33 or later (mallinfo2), whose chunks carry a 16-byte header
//     of which the size counts 8;
//   - the main arena, which grows with sbrk, and so a call from the main
//     thread while no other thread allocates;
//   - malloc itself, not an interposed allocator (a sanitizer's, or one
//     preloaded): where a block does not land where glibc would put it,
//     the preparation stops, harmlessly.
// Built for glibc only; elsewhere it does nothing. Called by the reader of
// the program's inputs (read_all.cpp), which knows their size, and once
// ahead of a host probe (run.cpp).
void PrepareHeap(size_t room);

}  // namespace varquil::driver

#endif  // VARQUIL_DRIVER_HEAP_H_
