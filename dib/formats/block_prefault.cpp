#include "dib/formats/block_prefault.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

void PrefaultBlock(uint8_t* First, size_t Length, bool Downward) {
#if defined(MADV_POPULATE_WRITE)
  // One huge page a call: the writer following behind finds each ready as
  // soon as it is, not only when the whole block is.
  constexpr size_t kStep = size_t(2) << 20;
  const auto page = uintptr_t(::sysconf(_SC_PAGESIZE));
  const uintptr_t begin = reinterpret_cast<uintptr_t>(First) / page * page;
  const uintptr_t end = (reinterpret_cast<uintptr_t>(First) + Length + page - 1) / page * page;
  for (uintptr_t done = 0; done < end - begin;) {
    const size_t step = std::min<uintptr_t>(kStep, end - begin - done);
    const uintptr_t at = Downward ? end - done - step : begin + done;
    // Failure (a kernel before 5.14) leaves the faults to the writer.
    if (::madvise(reinterpret_cast<void*>(at), step, MADV_POPULATE_WRITE) != 0) return;
    done += step;
  }
#else
  (void)First;
  (void)Length;
  (void)Downward;
#endif
}
