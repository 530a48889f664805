/*
 * Rounds the range out to whole pages and asks the kernel to make them present and writable in one
 * call.
 */
#include "dib/formats/block_prefault.h"

#include <sys/mman.h>
#include <unistd.h>

bool PrefaultBlock(uint8_t* First, size_t Length) {
#if defined(MADV_POPULATE_WRITE)
  const auto page = uintptr_t(::sysconf(_SC_PAGESIZE));
  const uintptr_t begin = reinterpret_cast<uintptr_t>(First) / page * page;
  const uintptr_t end = (reinterpret_cast<uintptr_t>(First) + Length + page - 1) / page * page;
  // A range that rounds to no pages needs no call and counts as success.
  return end == begin || ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE) == 0;
#else
  (void)First;
  (void)Length;
  return false;
#endif
}
