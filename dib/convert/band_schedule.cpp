// Design record
// - A band's rows form one chain, but any thread can carry the chain on
//   between two turns (its state is handed over with it). So the bands are
//   dealt out, every Threads-th band to each thread (spread over
//   the picture, each thread meets its share of costly rows), but a thread
//   works its bands in turns of a few rows and gives them back between
//   turns; a thread whose own bands are done takes turns of the others'.
//   Threads of equal speed work almost only their own; when one is slowed
//   (another process on its processor, costlier rows), the other takes
//   over part of its bands instead of waiting for it.
// - A thread keeps to its own bands while it has any: a band that moves
//   brings its state into the other processor's cache, and passing bands
//   round freely cost more than it balanced.
// - A thread takes no more than its share of the bands left, so when one
//   takes over the other's, the rest is halved between them.
#include "dib/convert/band_schedule.h"

#include <algorithm>

TBandSchedule::TBandSchedule(int64_t Rows, int64_t BandRows, int Threads, int MostTaken, int64_t Stretch)
    : FRows(std::max<int64_t>(Rows, 0)),
      FBandRows(std::max<int64_t>(BandRows, 1)),
      FThreads(std::max(Threads, 1)),
      FMostTaken(std::max(MostTaken, 1)),
      FStretch(FThreads == 1 ? FBandRows : std::max<int64_t>(Stretch, 2)),
      FNext(size_t((FRows + FBandRows - 1) / FBandRows)),
      FTaken(FNext.size(), false),
      FUnfinished(int64_t(FNext.size())) {
  for (size_t b = 0; b < FNext.size(); ++b) FNext[b] = int64_t(b) * FBandRows;
}

bool TBandSchedule::Take(int Thread, std::vector<TTurn>& Turns) {
  Turns.clear();
  std::unique_lock lock(FLock);
  std::vector<int64_t> free;
  const auto left = [this](int64_t Band) { return std::min(FRows, (Band + 1) * FBandRows) - FNext[size_t(Band)]; };
  for (;;) {
    if (FGivenUp || FUnfinished == 0) return false;
    // Its own bands while it has any free, so a band stays in one
    // thread's cache; then any other.
    for (const bool own : {true, false}) {
      free.clear();
      for (int64_t b = 0; b < int64_t(FNext.size()); ++b)
        if (!FTaken[size_t(b)] && left(b) > 0 && (!own || b % FThreads == Thread % FThreads)) free.push_back(b);
      if (!free.empty()) break;
    }
    if (!free.empty()) break;
    FGiven.wait(lock);
  }
  int64_t count = std::min<int64_t>(FMostTaken, (FUnfinished + FThreads - 1) / FThreads);
  if (FThreads == 1) {
    // Seven bands as four and three, not six and one.
    const int64_t groups = (FUnfinished + count - 1) / count;
    count = (FUnfinished + groups - 1) / groups;
  }
  count = std::min<int64_t>(count, int64_t(free.size()));
  std::stable_sort(free.begin(), free.end(), [&](int64_t A, int64_t B) { return left(A) > left(B); });
  for (int64_t k = 0; k < count; ++k) {
    const int64_t b = free[size_t(k)];
    FTaken[size_t(b)] = true;
    Turns.push_back({b, FNext[size_t(b)], FNext[size_t(b)] + std::min(FStretch, left(b))});
  }
  return true;
}

int64_t TBandSchedule::Give(const std::vector<TTurn>& Turns) {
  int64_t done;
  {
    const std::lock_guard lock(FLock);
    for (const TTurn& turn : Turns) {
      FNext[size_t(turn.Band)] = turn.End;
      FTaken[size_t(turn.Band)] = false;
      FDone += turn.End - turn.First;
      if (turn.End == std::min(FRows, (turn.Band + 1) * FBandRows)) --FUnfinished;
    }
    done = FDone;
  }
  FGiven.notify_all();
  return done;
}

void TBandSchedule::GiveUp() {
  {
    const std::lock_guard lock(FLock);
    FGivenUp = true;
  }
  FGiven.notify_all();
}
