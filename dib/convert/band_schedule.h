// Sharing out bands of rows whose rows must each be worked after the one
// before (an error diffusion started afresh at every band) among threads
// that work several bands side by side, so that all the threads finish
// together however unevenly the bands cost.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

class TBandSchedule {
 public:
  // A band's next rows for one thread: rows First .. End - 1 of the
  // picture, of band Band (rows Band * BandRows on).
  struct TTurn {
    int64_t Band, First, End;
  };

  // Rows rows in bands of BandRows (the last may be shorter), worked by
  // Threads threads taking up to MostTaken bands each for Stretch rows at a
  // time (an even number, so every turn starts on a row of the same parity
  // as its band's first). With one thread every turn runs to its bands'
  // ends, in groups as even as the fewest groups allow. With more, band b
  // is thread b % Threads's own, and a thread takes no more than its share
  // of the bands left.
  TBandSchedule(int64_t Rows, int64_t BandRows, int Threads, int MostTaken, int64_t Stretch);

  // The next turns of thread Thread (0 .. Threads - 1), the longest first:
  // among its own bands while any of them is free, those with the most
  // rows left; once its own are done or taken, among the others'. Waits
  // while every unfinished band is another thread's. False once every band
  // is done or a thread gave up.
  bool Take(int Thread, std::vector<TTurn>& Turns);
  // Gives back the bands of the turns Take gave, their rows done; how many
  // rows of the picture are done by now.
  int64_t Give(const std::vector<TTurn>& Turns);
  // A thread stops where it is (it failed): the others stop at their next Take.
  void GiveUp();

 private:
  int64_t FRows, FBandRows;
  int FThreads, FMostTaken;
  int64_t FStretch;
  std::mutex FLock;
  std::condition_variable FGiven;
  std::vector<int64_t> FNext;  // each band's next row
  std::vector<bool> FTaken;
  int64_t FUnfinished, FDone = 0;
  bool FGivenUp = false;
};
