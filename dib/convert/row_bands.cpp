// One std::thread per extra band, made for the pass and joined at its end:
// a pass over a large image takes milliseconds, making a thread some ten
// microseconds, and nothing is left running between conversions. (OpenMP
// would do the same with a runtime to ship and no say over exceptions.)
#include "dib/convert/row_bands.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

namespace {

// Below this a band costs more to hand to a thread than to do.
constexpr int64_t kLeastBandBytes = 64 * 1024;

}  // namespace

int RowBandCount(int64_t Rows, int64_t RowBytes) {
  if (Rows <= 0) return 1;
  const int64_t bytes = Rows * std::max<int64_t>(RowBytes, 1);
  const int64_t worthIt = std::max<int64_t>(bytes / kLeastBandBytes, 1);
  return int(std::min<int64_t>({int64_t(LuWorkerThreads()), worthIt, Rows}));
}

void RunRowBands(int Count, int64_t Rows, const std::function<void(int, int64_t, int64_t)>& Band) {
  Count = int(std::clamp<int64_t>(Count, 1, std::max<int64_t>(Rows, 1)));
  auto first = [Count, Rows](int Index) { return Rows * Index / Count; };
  if (Count == 1) {
    Band(0, 0, Rows);
    return;
  }
  std::vector<std::exception_ptr> failures(static_cast<size_t>(Count));
  auto run = [&](int Index) {
    try {
      Band(Index, first(Index), first(Index + 1));
    } catch (...) {
      failures[size_t(Index)] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(size_t(Count - 1));
  for (int i = 1; i < Count; ++i) {
    try {
      threads.emplace_back(run, i);
    } catch (...) {
      run(i);  // no thread to be had: the calling thread does the band
    }
  }
  run(0);
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
}
