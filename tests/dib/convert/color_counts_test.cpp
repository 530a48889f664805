// The sparse colour counts: counted and listed by red ranges on several
// threads, they give every colour and its pixel count, in increasing order,
// as a plain count of the pixels does, and the table keeps those counts.
#include "dib/convert/color_counts.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "palettra/LuWorkerThreads.h"
#include "tests/support/Records.h"
#include "tests/support/SyntheticPhoto.h"

namespace {

using namespace testing_support;

// Large enough for eight bands of rows; reds spread evenly, few distinct
// colours, a photograph's, every red alike (one band holds every colour)
// and a dark picture (the upper bands empty).
std::vector<std::pair<std::string, OwnedRecord>> Pictures() {
  std::mt19937 rng(24);
  std::vector<std::pair<std::string, OwnedRecord>> pictures;
  pictures.emplace_back("random", RandomRecord(rng, 640, 400, 24));
  pictures.emplace_back("five levels", RandomRecord(rng, 640, 400, 24, 5));
  pictures.emplace_back("photo", SyntheticPhoto(640, 400, 6.0f));
  OwnedRecord oneRed = RandomRecord(rng, 640, 400, 24);
  OwnedRecord dark = RandomRecord(rng, 640, 400, 24);
  for (int32_t y = 0; y < 400; ++y)
    for (int32_t x = 0; x < 640; ++x) {
      oneRed.Row(y)[3 * x + 2] = 77;
      dark.Row(y)[3 * x + 2] %= 9;
    }
  pictures.emplace_back("one red", std::move(oneRed));
  pictures.emplace_back("dark", std::move(dark));
  pictures.emplace_back("one pixel", RandomRecord(rng, 1, 1, 24));
  return pictures;
}

TEST(ColorCounts, ListedColoursAreThePlainCountAtAnyWorkerCount) {
  for (const auto &[name, picture] : Pictures()) {
    std::map<uint32_t, uint32_t> plain;
    for (int32_t y = 0; y < picture.Height(); ++y)
      for (int32_t x = 0; x < picture.Width(); ++x)
        ++plain[GetPixel(picture.Data, x, y)];
    const TSourceRows rows = SourceRows(picture.Data, "test");
    for (int threads : {1, 2, 8}) {
      SCOPED_TRACE(name + " on " + std::to_string(threads) + " workers");
      const TLuWorkerThreads workers(threads);
      TColorCounts counts(int64_t(picture.Width()) * picture.Height());
      const TColorList list = CountAndListColors(rows, counts);
      ASSERT_EQ(list.size(), plain.size());
      auto expected = plain.begin();
      for (const TWeightedColor &c : list) {
        ASSERT_EQ(c.Color, expected->first);
        EXPECT_EQ(uint32_t(c.Count), expected->second);
        EXPECT_EQ(counts.Slot(c.Color), expected->second);
        ++expected;
      }
      TColorCounts alone(int64_t(picture.Width()) * picture.Height());
      CountColors(rows, alone);
      std::vector<TWeightedColor> visited;
      alone.ForEach([&visited](uint32_t c, uint32_t n) {
        visited.push_back({c, int32_t(n)});
      });
      ASSERT_EQ(visited.size(), plain.size());
      for (size_t i = 0; i < visited.size(); ++i)
        EXPECT_EQ(visited[i].Color, list[i].Color);
    }
  }
}

} // namespace
