// The schedule of bands hands every row of every band out once, in order,
// to one taker at a time, whatever order the takers come in; one thread
// gets whole bands in even groups; a taker that gives up releases the
// others.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "dib/convert/band_schedule.h"

namespace {

using TTurns = std::vector<TBandSchedule::TTurn>;

struct TOneThreadCase {
  const char* Name;
  int64_t Rows, BandRows;
  int MostTaken;
  std::vector<size_t> Groups;  // bands per Take
};

TEST(BandSchedule, OneThreadTakesWholeBandsInEvenGroups) {
  const TOneThreadCase cases[] = {
      {"twelve bands of six at most", 3000, 256, 6, {6, 6}},
      {"seven bands as four and three", 1700, 256, 6, {4, 3}},
      {"thirteen bands in three groups", 3300, 256, 6, {5, 4, 4}},
      {"fewer bands than side by side", 600, 256, 6, {3}},
      {"one short band", 10, 256, 6, {1}},
      {"no rows", 0, 256, 6, {}},
  };
  for (const TOneThreadCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBandSchedule schedule(c.Rows, c.BandRows, 1, c.MostTaken, 16);
    std::vector<size_t> groups;
    TTurns turns;
    int64_t done = 0;
    while (schedule.Take(0, turns)) {
      groups.push_back(turns.size());
      for (const TBandSchedule::TTurn& t : turns) {
        EXPECT_EQ(t.First, t.Band * c.BandRows);
        EXPECT_EQ(t.End, std::min(c.Rows, (t.Band + 1) * c.BandRows));
        done += t.End - t.First;
      }
      EXPECT_EQ(schedule.Give(turns), done);
    }
    EXPECT_EQ(groups, c.Groups);
    EXPECT_EQ(done, c.Rows);
  }
}

// Two or three takers in a random order, as threads of uneven speed would
// come: each band's turns follow each other from its first row to its last
// (rows of the same parity first), each band is one taker's at a time, no
// taker holds more than its part, a taker takes its own bands while it has
// any free, and bands pass to a taker whose own are done.
TEST(BandSchedule, TakersInAnyOrderGetEveryRowOnceInOrder) {
  struct TCase {
    int64_t Rows;
    int Threads, MostTaken;
  };
  for (const TCase c : {TCase{3000, 2, 6}, TCase{1700, 2, 4}, TCase{1700, 3, 3}, TCase{600, 2, 2}}) {
    int64_t moves = 0;  // turns of a band taken by another taker than its last
    for (uint32_t seed = 1; seed <= 20; ++seed) {
      SCOPED_TRACE(std::to_string(c.Rows) + " rows, " + std::to_string(c.Threads) + " takers, seed " +
                   std::to_string(seed));
      constexpr int64_t kBandRows = 256, kStretch = 16;
      const int64_t bands = (c.Rows + kBandRows - 1) / kBandRows;
      TBandSchedule schedule(c.Rows, kBandRows, c.Threads, c.MostTaken, kStretch);
      std::vector<int64_t> next(static_cast<size_t>(bands));
      std::vector<int> holder(size_t(bands), -1), lastTaker(size_t(bands), -1);
      std::vector<TTurns> held(size_t(c.Threads));
      std::mt19937 rng(seed);
      int64_t done = 0;
      auto bandEnd = [&](int64_t Band) { return std::min(c.Rows, (Band + 1) * kBandRows); };
      auto anyFree = [&] {
        for (int64_t b = 0; b < bands; ++b)
          if (holder[size_t(b)] < 0 && b * kBandRows + next[size_t(b)] < bandEnd(b)) return true;
        return false;
      };
      for (;;) {
        const int taker = int(rng() % uint32_t(c.Threads));
        TTurns& turns = held[size_t(taker)];
        if (!turns.empty()) {
          for (const TBandSchedule::TTurn& t : turns) {
            holder[size_t(t.Band)] = -1;
            next[size_t(t.Band)] = t.End - t.Band * kBandRows;
            done += t.End - t.First;
          }
          ASSERT_EQ(schedule.Give(turns), done);
          turns.clear();
          continue;
        }
        if (done == c.Rows) break;
        if (!anyFree()) continue;  // Take would wait for another taker
        bool ownFree = false;
        for (int64_t b = taker; b < bands; b += c.Threads)
          ownFree |= holder[size_t(b)] < 0 && b * kBandRows + next[size_t(b)] < bandEnd(b);
        ASSERT_TRUE(schedule.Take(taker, turns));
        ASSERT_FALSE(turns.empty());
        int64_t unfinished = 0;
        for (int64_t b = 0; b < bands; ++b) unfinished += b * kBandRows + next[size_t(b)] < bandEnd(b);
        EXPECT_LE(int64_t(turns.size()), std::min<int64_t>(c.MostTaken, (unfinished + c.Threads - 1) / c.Threads));
        for (size_t k = 0; k < turns.size(); ++k) {
          const TBandSchedule::TTurn& t = turns[k];
          ASSERT_EQ(holder[size_t(t.Band)], -1) << "band " << t.Band << " taken twice";
          if (ownFree) {
            EXPECT_EQ(t.Band % c.Threads, taker) << "its own bands first";
          }
          holder[size_t(t.Band)] = taker;
          EXPECT_EQ(t.First, t.Band * kBandRows + next[size_t(t.Band)]);
          EXPECT_EQ((t.First - t.Band * kBandRows) % 2, 0);
          EXPECT_EQ(t.End, std::min(t.First + kStretch, bandEnd(t.Band)));
          if (k > 0) {
            EXPECT_LE(t.End - t.First, turns[k - 1].End - turns[k - 1].First) << "longest first";
          }
          if (lastTaker[size_t(t.Band)] >= 0 && lastTaker[size_t(t.Band)] != taker) ++moves;
          lastTaker[size_t(t.Band)] = taker;
        }
      }
      EXPECT_FALSE(schedule.Take(0, held[0]));
      for (int64_t b = 0; b < bands; ++b) EXPECT_EQ(b * kBandRows + next[size_t(b)], bandEnd(b));
    }
    EXPECT_GT(moves, 0) << c.Rows << " rows, " << c.Threads << " takers";
  }
}

TEST(BandSchedule, AWaitingTakerStopsWhenAnotherGivesUp) {
  TBandSchedule schedule(256, 256, 2, 1, 16);
  TTurns first, second;
  ASSERT_TRUE(schedule.Take(0, first));
  bool taken = true;
  std::thread waiting([&] { taken = schedule.Take(1, second); });  // the one band is held: it waits
  schedule.GiveUp();
  waiting.join();
  EXPECT_FALSE(taken);
  EXPECT_TRUE(second.empty());
}

}  // namespace
