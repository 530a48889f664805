#include "cli/ProcessHeap.h"

#include <cstdint>
#include <cstdlib>  // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

// Measured on the 4000 x 3000 photograph, PNG in, dithered 8-bit PNG out:
// with glibc's defaults the job takes about 8,000 page faults (a fresh
// mapping for every buffer above the dynamic mmap threshold, each worker
// thread's own arena, the top of the heap trimmed and grown again); under a
// hypervisor a fault costs 10-20 us, a tenth of the job. Set up as below it
// takes about 500.
void PrepareProcessHeap() {
#if defined(__GLIBC__)
  constexpr size_t kHugePage = size_t(2) << 20;
  // glibc refuses an mmap threshold above 32 MB; blocks larger than that are
  // the library's pixel blocks, which map and advise their own pages.
  constexpr int kMmapThreshold = 32 << 20;
  constexpr int kReserve = 256 << 20;  // address space only, until touched
  // Under an address-space bound (ulimit -v) the reserve would take a
  // quarter of a gigabyte of it: glibc's defaults stay.
  rlimit bound{};
  if (::getrlimit(RLIMIT_AS, &bound) != 0 || bound.rlim_cur != RLIM_INFINITY) return;
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
  mallopt(M_TRIM_THRESHOLD, INT32_MAX);
  mallopt(M_TOP_PAD, kReserve);
  // One allocation just past the current top makes malloc grow the heap by
  // the whole reserve now, in one piece that can be advised.
  char* const before = static_cast<char*>(::sbrk(0));
  void* volatile grow = std::malloc(mallinfo2().keepcost + 4096);
  std::free(grow);
  char* const after = static_cast<char*>(::sbrk(0));
  mallopt(M_TOP_PAD, 128 << 10);  // glibc's default again: later growth as needed
  const uintptr_t first = (reinterpret_cast<uintptr_t>(before) + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t end = reinterpret_cast<uintptr_t>(after) & ~(kHugePage - 1);
  if (before != reinterpret_cast<char*>(-1) && end > first)
    ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#endif
}
