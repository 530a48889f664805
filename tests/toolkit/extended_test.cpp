// The extended real (toolkit/core/Extended.h): known x87 answers on every
// architecture, and on x86 the software type against the hardware one, first
// operation by operation, then whole palette divisions.
#include "toolkit/core/Extended.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "dib/convert/divide_engine.h"
#include "tests/support/Records.h"
#include "tests/support/SyntheticPhoto.h"
#include "toolkit/core/SoftExtended.h"

namespace {

using namespace lu_divide;

TExtended Scaled(uint64_t Significand, int Exponent) {
  using std::ldexp;
  return ldexp(TExtended(Significand), Exponent);
}

// Results the x87 unit gives with its default 64-bit precision, which any
// other significand or rounding would miss.
TEST(Extended, GivesTheX87sAnswers) {
  // 1/3: 64 bits of 0xAAAA..., the last rounded up.
  EXPECT_EQ(TExtended(1) / TExtended(3), Scaled(0xAAAAAAAAAAAAAAABull, -65));
  // 2^64 - 1 converts exactly and 1 more rounds to 2^64.
  const TExtended largest = TExtended(std::numeric_limits<uint64_t>::max());
  EXPECT_NE(largest, Scaled(1, 64));
  EXPECT_EQ(largest + TExtended(1), Scaled(1, 64));
  // Halfway cases round to the even significand: 2^64 + 1 down to 2^64,
  // 2^64 + 3 up to 2^64 + 4.
  EXPECT_EQ(Scaled(1, 64) + TExtended(1), Scaled(1, 64));
  EXPECT_EQ(Scaled(1, 64) + TExtended(3), Scaled(1, 64) + TExtended(4));
  // A variance as the division forms it, E[x^2] - E[x]^2: 2/3 - (1/3)^2 is
  // 5/9 rounded three times, and its triple, as the channel choice weighs
  // red, is rounded once more.
  const TExtended third = TExtended(1) / TExtended(3);
  const TExtended variance = TExtended(2) / TExtended(3) - third * third;
  EXPECT_EQ(variance, Scaled(0x8E38E38E38E38E39ull, -64));
  EXPECT_EQ(TExtended(3) * variance, Scaled(0xD555555555555556ull, -63));
}

// A division's results: the palette, each element's leaf and the order the
// elements come back in.
struct TDivisionResult {
  std::vector<uint32_t> Palette;
  std::vector<int32_t> LeafByKey;
  std::vector<int32_t> Order;
  bool operator==(const TDivisionResult&) const = default;
};

template <class Real>
TDivisionResult DivideWith(std::vector<TLuColorSample> Samples, int32_t MaxDepth) {
  RGBQUAD palette[256]{};
  int32_t count = 0;
  TIndexInCountSink<TLuColorSample> sink;
  const TLuProgressProc noProgress;
  TDivision<TLuColorSample, TSampleTraits, TIndexInCountSink<TLuColorSample>, Real> division(
      Samples.data(), MaxDepth, palette, count, noProgress, sink);
  division.Run(0, int32_t(Samples.size()), 0, {});
  TDivisionResult r;
  for (int32_t k = 0; k < count; ++k)
    r.Palette.push_back((uint32_t(palette[k].rgbRed) << 16) | (uint32_t(palette[k].rgbGreen) << 8) |
                        palette[k].rgbBlue);
  r.LeafByKey.assign(Samples.size(), -1);
  for (const TLuColorSample& s : Samples) {
    r.LeafByKey[size_t(s.Key)] = s.Count;
    r.Order.push_back(s.Key);
  }
  return r;
}

// The distinct colours of a 24-bit record weighted by their pixel counts:
// what the Fine conversion divides.
std::vector<TLuColorSample> ColourWeights(const testing_support::OwnedRecord& Image) {
  std::map<uint32_t, int32_t> counts;
  for (int32_t y = 0; y < Image.Height(); ++y)
    for (int32_t x = 0; x < Image.Width(); ++x) ++counts[testing_support::GetPixel(Image.Data, x, y)];
  std::vector<TLuColorSample> samples;
  for (const auto& [c, n] : counts)
    samples.push_back({int32_t(c >> 16), int32_t((c >> 8) & 255), int32_t(c & 255), n, int32_t(samples.size())});
  return samples;
}

#if defined(__LDBL_MANT_DIG__) && __LDBL_MANT_DIG__ == 64

bool SameBits(long double Hardware, const TSoftExtended& Software) {
  const long double converted = Software.convert_to<long double>();
  return std::memcmp(&converted, &Hardware, 10) == 0;
}

// Operands of every magnitude the division meets, many of them integers
// and quotients of integers, and random doubles.
TEST(SoftExtended, RoundsEveryOperationAsTheX87) {
  std::mt19937_64 rng(29);
  auto bits = [&rng] {
    const int n = 1 + int(rng() % 64);
    return n == 64 ? rng() : rng() & ((uint64_t(1) << n) - 1);
  };
  std::map<std::string, int> differences;
  auto check = [&differences](const char* Operation, bool Same) { differences[Operation] += !Same; };
  for (int i = 0; i < 400000; ++i) {
    const uint64_t a = bits(), b = bits() | 1, c = bits(), d = bits() | 1;
    const long double ha = a, hb = b, hq = ha / hb, hr = (long double)c / (long double)d;
    const TSoftExtended sa = a, sb = b, sq = sa / sb, sr = TSoftExtended(c) / TSoftExtended(d);
    check("from uint64", SameBits(ha, sa));
    check("divide", SameBits(hq, sq));
    const long double hm = hq * hr, hs = hq - hm, ht = 3.0L * hs, hu = hq + hr;
    const TSoftExtended sm = sq * sr, ss = sq - sm, st = 3 * ss, su = sq + sr;
    check("multiply", SameBits(hm, sm));
    check("subtract", SameBits(hs, ss));
    check("times 3", SameBits(ht, st));
    check("add", SameBits(hu, su));
    check("compare", (ht >= hr) == (st >= sr) && (ht > hr) == (st > sr) && (ht == hr) == (st == sr));
    check("floor", SameBits(std::floor(hq), floor(sq)));
    if (hq < 0x1p31L) check("to int", int32_t(hq) == sq.convert_to<int32_t>());
    check("from itself", SameBits(hs, TSoftExtended(hs)));
    double x;
    const uint64_t pattern = rng();
    std::memcpy(&x, &pattern, sizeof x);
    if (std::isfinite(x)) check("from double", SameBits(x, TSoftExtended(x)));
  }
  for (const auto& [operation, count] : differences) EXPECT_EQ(count, 0) << operation;
}

// The statistics of sets the way the division forms them, from exact sums,
// most of them with near ties between the channels.
TEST(SoftExtended, GivesTheHardwaresStatisticsOnRandomSets) {
  std::mt19937_64 rng(2029);
  int64_t differences = 0;
  for (int i = 0; i < 200000; ++i) {
    TSetSums sums;
    const int size = 1 + int(rng() % 12), levels = 2 + int(rng() % 5);
    const uint64_t heaviest = i % 2 ? 5 : uint64_t(1) << 31;
    for (int e = 0; e < size; ++e)
      sums.Add(unsigned(rng() % levels * 255 / (levels - 1)), unsigned(rng() % levels * 255 / (levels - 1)),
               unsigned(rng() % levels * 255 / (levels - 1)), 1 + rng() % heaviest);
    const TSetMoments<long double> h = Moments<long double>(sums);
    const TSetMoments<TSoftExtended> s = Moments<TSoftExtended>(sums);
    for (int c = 0; c < 3; ++c) {
      differences += !SameBits(h.Mean[c], s.Mean[c]) + !SameBits(h.Var[c], s.Var[c]);
      differences += RoundMean(h.Mean[c]) != RoundMean(s.Mean[c]);
      differences += ThresholdBound(h.Mean[c]) != ThresholdBound(s.Mean[c]);
    }
    differences += ChooseChannel(h) != ChooseChannel(s);
  }
  EXPECT_EQ(differences, 0);
}

// Whole divisions as Fine makes them: random images of few levels (ties),
// of all levels, and a photograph-like picture, at 256 and 16 colours.
TEST(SoftExtended, DividesPicturesAsTheHardware) {
  std::mt19937 rng(1229);
  std::vector<std::vector<TLuColorSample>> sets;
  for (int levels : {2, 3, 5, 17, 256})
    for (int rep = 0; rep < 6; ++rep)
      sets.push_back(ColourWeights(testing_support::RandomRecord(rng, 97 + rep * 31, 61 + rep * 17, 24, levels)));
  sets.push_back(ColourWeights(testing_support::SyntheticPhoto(640, 480, 6.0f)));
  for (size_t i = 0; i < sets.size(); ++i)
    for (int32_t depth : {8, 4})
      ASSERT_EQ(DivideWith<long double>(sets[i], depth), DivideWith<TSoftExtended>(sets[i], depth))
          << "set " << i << " depth " << depth;
}

#endif

}  // namespace
