// The Best reduction: the refinement only lowers the error and ends no
// worse than Fine's palette; at one alpha the plain distance is the
// measure; the mapping gives each colour the entry a scan
// of the palette gives; alpha keeps its promises (one transparent entry,
// opaque stays opaque, non-opaque entries first), dithered or not;
// dithered at 16 colours the picture's extremes are reached; a
// picture of few RGBA colours comes back exactly; any worker count gives
// the same bytes.
#include "dib/convert/reduce_best.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "dib/convert/best_mapping.h"
#include "dib/convert/best_palette.h"
#include "dib/convert/reduce_fine.h"
#include "palettra/LuWorkerThreads.h"
#include "tests/support/BestDitherReference.h"
#include "tests/support/BestNearestReference.h"
#include "tests/support/Records.h"
#include "tests/support/SyntheticPhoto.h"

namespace {

using namespace testing_support;

struct TRgba {
  uint8_t R, G, B, A;
};

OwnedRecord RgbaImage(int32_t Width, int32_t Height, const std::function<TRgba(int32_t, int32_t)>& Pixel) {
  OwnedRecord r = MakeRecord(Width, Height, 32);
  for (int32_t y = 0; y < Height; ++y)
    for (int32_t x = 0; x < Width; ++x) {
      const TRgba p = Pixel(x, y);
      uint8_t* q = r.Row(y) + 4 * x;
      q[0] = p.B, q[1] = p.G, q[2] = p.R, q[3] = p.A;
    }
  return r;
}

// Icon-like: a transparent field of random colours, an opaque noisy disc,
// an anti-aliased rim of partial alpha.
OwnedRecord Icon(int32_t Width, int32_t Height, uint32_t Seed) {
  std::mt19937 rng(Seed);
  return RgbaImage(Width, Height, [&](int32_t x, int32_t y) {
    const double dx = x - Width / 2.0, dy = y - Height / 2.0, r = std::sqrt(dx * dx + dy * dy);
    const double edge = Height / 3.0 - r;
    const uint8_t a = edge <= 0 ? 0 : edge >= 4 ? 255 : uint8_t(edge * 255 / 4);
    const int n = int(rng() % 24);
    return TRgba{uint8_t(std::clamp(x * 2 + n, 0, 255)), uint8_t(std::clamp(y * 3 + n, 0, 255)),
                 uint8_t(a == 0 ? rng() : 120 + n), a};
  });
}

struct TBest {
  OwnedRecord Dst;
  std::vector<uint8_t> Alpha;
  int ProgressCalls = 0;
};

TBest RunBest(const TLuDIBData& Src, int BitCount, TLuConvertOptions Options = {}) {
  TBest b;
  uint8_t alpha[256];
  ReduceBest(Src, b.Dst.Data, BitCount, Options, alpha, [&b](int32_t) { ++b.ProgressCalls; });
  b.Alpha.assign(alpha, alpha + 256);
  return b;
}

std::vector<TBestEntry> EntriesOf(const TBest& B) {
  std::vector<TBestEntry> e;
  for (DWORD i = 0; i < B.Dst.Data.Header.biClrUsed; ++i) {
    const RGBQUAD& c = B.Dst.Data.Colors[i];
    e.push_back({c.rgbRed, c.rgbGreen, c.rgbBlue, B.Alpha[i]});
  }
  return e;
}

TRgba SourcePixel(const OwnedRecord& Src, int32_t x, int32_t y) {
  const uint8_t* p = Src.Row(y) + (Src.Data.Header.biBitCount / 8) * x;
  return TRgba{p[2], p[1], p[0], Src.Data.Header.biBitCount == 32 ? p[3] : uint8_t(255)};
}

// Squared RGB error of a reduction, summed over the pixels.
int64_t SquaredError(const OwnedRecord& Src, const TLuDIBData& Dst) {
  int64_t sum = 0;
  for (int32_t y = 0; y < Src.Height(); ++y)
    for (int32_t x = 0; x < Src.Width(); ++x) {
      const uint32_t a = GetPixel(Src.Data, x, y), b = PixelColor(Dst, x, y);
      for (int shift : {0, 8, 16}) {
        const int64_t d = int64_t((a >> shift) & 255) - int64_t((b >> shift) & 255);
        sum += d * d;
      }
    }
  return sum;
}

TEST(BestPalette, RefinementOnlyLowersTheErrorAndBeatsFine) {
  const OwnedRecord photo = SyntheticPhoto(160, 120, 6.0f);
  for (int bits : {8, 4}) {
    SCOPED_TRACE(std::to_string(bits) + " bits");
    std::map<uint32_t, uint32_t> counts;
    for (int32_t y = 0; y < photo.Height(); ++y)
      for (int32_t x = 0; x < photo.Width(); ++x) ++counts[GetPixel(photo.Data, x, y)];
    std::vector<TBestSample> samples;
    for (const auto& [c, n] : counts) samples.push_back({uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 255, n});
    TPalette fine;
    BuildFinePalette(photo.Data, bits, fine, {});
    std::vector<TBestEntry> start;
    for (const RGBQUAD& e : fine.View()) start.push_back({e.rgbRed, e.rgbGreen, e.rgbBlue, 255});

    const TBestPalette refined = RefineBestPalette(samples, false, start, 1 << bits);
    ASSERT_GE(refined.Errors.size(), 2u);
    for (size_t i = 1; i < refined.Errors.size(); ++i) EXPECT_LT(refined.Errors[i], refined.Errors[i - 1]);
    // The first error is Fine's palette with every colour at its nearest entry.
    uint64_t startError = 0;
    for (const TBestSample& s : samples) {
      const TBestEntry& e = start[BestNearestByScan(start, s.Red, s.Green, s.Blue, 255)];
      const int64_t d[3] = {e.Red - s.Red, e.Green - s.Green, e.Blue - s.Blue};
      startError += 16 * uint64_t(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) * s.Weight;
    }
    EXPECT_EQ(refined.Errors.front(), startError);

    OwnedRecord byFine;
    (bits == 8 ? ConvertTrueColorTo8BitRGBHigh : ConvertTrueColorTo4BitRGBHigh)(photo.Data, byFine.Data, {});
    const TBest best = RunBest(photo.Data, bits);
    EXPECT_LT(SquaredError(photo, best.Dst.Data), SquaredError(photo, byFine.Data));
  }
}

TEST(BestPalette, SameAlphaDistanceIsBestDistanceAtOneAlpha) {
  std::mt19937 rng(5);
  for (int i = 0; i < 20000; ++i) {
    const uint32_t alpha = i % 4 == 0 ? 255 : rng() % 256;
    const TBestColor x = BestColorOf(rng() % 256, rng() % 256, rng() % 256, alpha);
    const TBestColor y = BestColorOf(rng() % 256, rng() % 256, rng() % 256, alpha);
    ASSERT_EQ(SameAlphaDistance(x, y), BestDistance(x, y)) << "alpha " << alpha;
  }
}

TEST(BestMapping, EveryColourTakesTheEntryAScanGives) {
  std::mt19937 rng(77);
  for (int round = 0; round < 20; ++round) {
    TBestPalette palette;
    palette.HasTransparent = round % 2 == 0;
    if (palette.HasTransparent) palette.Entries.push_back({0, 0, 0, 0});
    const int translucent = int(rng() % 8);
    // At least one opaque entry, as the search requires; 255 entries at most.
    const int opaque = 1 + int(rng() % (255 - palette.Entries.size() - size_t(translucent)));
    for (int i = 0; i < translucent; ++i)
      palette.Entries.push_back({uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(1 + rng() % 254)});
    // Coarse levels make ties between entries common.
    for (int i = 0; i < opaque; ++i)
      palette.Entries.push_back({uint8_t(rng() % 8 * 32), uint8_t(rng() % 8 * 32), uint8_t(rng()), 255});
    TBestNearest nearest(palette);
    for (int k = 0; k < 5000; ++k) {
      const uint8_t r = uint8_t(rng()), g = uint8_t(rng()), b = uint8_t(rng());
      const uint8_t a = k % 3 == 0 ? 255 : k % 3 == 1 ? uint8_t(1 + rng() % 254) : uint8_t(palette.HasTransparent ? 0 : 255);
      ASSERT_EQ(nearest.Find(r, g, b, a), BestNearestByScan(palette.Entries, r, g, b, a))
          << int(r) << "," << int(g) << "," << int(b) << "," << int(a);
    }
#if defined(__x86_64__)
    // The search for processors with AVX2, on cells it builds itself.
    if (!__builtin_cpu_supports("avx2")) continue;
    TBestNearest wide(palette);
    for (int k = 0; k < 5000; ++k) {
      const uint8_t r = uint8_t(rng()), g = uint8_t(rng()), b = uint8_t(rng());
      ASSERT_EQ(wide.Opaque<true>(r, g, b), BestNearestByScan(palette.Entries, r, g, b, 255))
          << int(r) << "," << int(g) << "," << int(b);
    }
#endif
  }
}

TEST(BestMapping, UnditheredPixelsTakeTheEntryAScanGives) {
  std::mt19937 rng(5);
  const OwnedRecord noise24 = RandomRecord(rng, 97, 61, 24);
  const OwnedRecord noise32 = RgbaImage(83, 57, [&](int32_t, int32_t) {
    const uint32_t v = rng();
    return TRgba{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v % 3 == 0 ? 255 : v >> 24)};
  });
  for (const OwnedRecord* src : {&noise24, &noise32})
    for (int bits : {8, 4, 1}) {
      SCOPED_TRACE(std::to_string(src->Data.Header.biBitCount) + " to " + std::to_string(bits) + " bits");
      const TBest best = RunBest(src->Data, bits);
      const std::vector<TBestEntry> entries = EntriesOf(best);
      for (int32_t y = 0; y < src->Height(); ++y)
        for (int32_t x = 0; x < src->Width(); ++x) {
          const TRgba p = SourcePixel(*src, x, y);
          ASSERT_EQ(GetPixel(best.Dst.Data, x, y), BestNearestByScan(entries, p.R, p.G, p.B, p.A)) << x << "," << y;
        }
    }
}

// The fast diffusion (bands side by side, cells of candidates, errors
// passed on in registers) gives every pixel what the plain one does: on a
// photograph-like picture with flat patches of entry colours, on noise, and
// on an icon with alpha; with fitted palettes of 256 and 16 entries and a
// coarse random one full of ties; tall enough for bands side by side and a
// short last band; on one thread, and on two and three, whose bands pass
// from thread to thread between turns of a few rows; with the widest vector
// instructions the processor has and with the plain ones every processor
// of its architecture has. (Widths are multiples of 4, so
// the 8-bit rows have no padding.)
TEST(BestMapping, DitheredPixelsTakeWhatThePlainDiffusionGives) {
  std::mt19937 rng(11);
  // Each picture's last band shorter; on one thread the photograph's seven
  // bands run four and three side by side, the noise's six together, the
  // icon's two together.
  OwnedRecord photo = SyntheticPhoto(60, 1700, 5.0f);
  for (int32_t y = 100; y < 400; ++y)
    for (int32_t x = 10; x < 40; ++x) SetPixel(photo.Data, x, y, y < 250 ? 0x336699u : 0xC0C0C0u);
  const OwnedRecord noise = RandomRecord(rng, 36, 1400, 24);
  const OwnedRecord icon = Icon(76, 300, 4);
  for (const OwnedRecord* src : {static_cast<const OwnedRecord*>(&photo), &noise, &icon}) {
    const int bits = src->Data.Header.biBitCount;
    TBestPalette coarse;
    if (bits == 32) {
      coarse.Entries.push_back({0, 0, 0, 0});
      for (int i = 0; i < 5; ++i)
        coarse.Entries.push_back({uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(1 + rng() % 254)});
    }
    coarse.Entries.push_back({0x33, 0x66, 0x99, 255});
    while (coarse.Entries.size() < 200)
      coarse.Entries.push_back({uint8_t(rng() % 8 * 32), uint8_t(rng() % 4 * 64), uint8_t(rng() % 8 * 32), 255});
    for (const TBestPalette& palette : {BuildBestPalette(src->Data, 8, {}), BuildBestPalette(src->Data, 4, {}), coarse}) {
      SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(palette.Entries.size()) + " entries");
      const TSourceRows rows = SourceRows(src->Data, "test");
      const std::vector<uint8_t> expected = BestDitherByScan(rows, bits, palette.Entries);
      for (int threads : {1, 2, 3})
        for (TBestVectors vectors : {TBestVectors::Widest, TBestVectors::Plain}) {
          const TLuWorkerThreads workers(threads);
          std::vector<uint8_t> indices(expected.size());
          DitherToBestPalette(rows, bits, palette, 8, indices.data(), {}, vectors);
          ASSERT_EQ(indices, expected) << threads << " threads, " << (vectors == TBestVectors::Plain ? "plain" : "widest");
        }
    }
  }
}

// Diffusion cannot go past the outermost entries, and a k-means entry is
// its colours' mean: at 16 colours the brightest entry stands for a whole
// glare and the brightest end of it came out too dark by the entry's
// distance. Dithered, the outermost entries reach out towards their
// extremes; undithered, and with 256 entries, the palette stays the
// refined one.
TEST(BestMapping, DitheringAtFewColoursReachesThePicturesExtremes) {
  OwnedRecord src = MakeRecord(200, 120, 24);
  for (int32_t y = 0; y < 120; ++y)
    for (int32_t x = 0; x < 200; ++x) {
      uint32_t r = 60 + x / 2, g = 40 + y / 2, b = 90 + (x + y) / 8;
      if (x >= 150 && y < 40) {  // a glare, from pink to near white
        const uint32_t t = uint32_t(x - 150);
        r = 150 + t * 105 / 49, g = 100 + t * 152 / 49, b = 120 + t * 128 / 49;
      }
      SetPixel(src.Data, x, y, r << 16 | g << 8 | b);
    }
  const TBestPalette refined = BuildBestPalette(src.Data, 4, {});
  int32_t brightestEntry = 0;
  for (const TBestEntry& e : refined.Entries) brightestEntry = std::max(brightestEntry, e.Red + e.Green + e.Blue);
  TLuConvertOptions dither;
  dither.Dither = true;
  const TBest dithered = RunBest(src.Data, 4, dither);
  // The glare's brightest end, averaged as the eye does.
  auto brightness = [](uint32_t C) { return int64_t((C >> 16 & 255) + (C >> 8 & 255) + (C & 255)); };
  int64_t original = 0, output = 0, pixels = 0;
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 195; x < 200; ++x, ++pixels) {
      original += brightness(GetPixel(src.Data, x, y));
      output += brightness(PixelColor(dithered.Dst.Data, x, y));
    }
  EXPECT_LT(std::abs(original - output), original - brightestEntry * pixels);
  for (int bits : {4, 8}) {
    const std::vector<TBestEntry> plain = EntriesOf(RunBest(src.Data, bits)), fitted = BuildBestPalette(src.Data, bits, {}).Entries;
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), fitted.begin(), fitted.end(), [](const TBestEntry& a, const TBestEntry& b) {
      return a.Red == b.Red && a.Green == b.Green && a.Blue == b.Blue;
    })) << bits << " bits, undithered";
  }
  const std::vector<TBestEntry> many = EntriesOf(RunBest(src.Data, 8, dither)), fitted = BuildBestPalette(src.Data, 8, {}).Entries;
  EXPECT_TRUE(std::equal(many.begin(), many.end(), fitted.begin(), fitted.end(), [](const TBestEntry& a, const TBestEntry& b) {
    return a.Red == b.Red && a.Green == b.Green && a.Blue == b.Blue;
  })) << "8 bits, dithered";
}

// Transparent pixels take the one transparent entry, opaque ones opaque
// entries, non-opaque entries come first, dithered or not, at every depth.
TEST(BestAlpha, TransparencyKeepsItsPromises) {
  const OwnedRecord icon = Icon(90, 70, 3);
  for (int bits : {8, 4, 1})
    for (bool dither : {false, true}) {
      SCOPED_TRACE(std::to_string(bits) + " bits" + (dither ? ", dithered" : ""));
      const TBest best = RunBest(icon.Data, bits, {lkcNever, dither});
      EXPECT_EQ(best.ProgressCalls, (dither ? 2 : 1) << bits);
      const std::vector<TBestEntry> entries = EntriesOf(best);
      ASSERT_LE(entries.size(), size_t(1) << bits);
      ASSERT_EQ(entries.front().Alpha, 0);
      size_t opaqueFrom = 0;
      while (opaqueFrom < entries.size() && entries[opaqueFrom].Alpha != 255) ++opaqueFrom;
      for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].Alpha == 255, i >= opaqueFrom) << i;
        EXPECT_EQ(entries[i].Alpha == 0, i == 0) << i;
      }
      for (size_t i = entries.size(); i < 256; ++i) EXPECT_EQ(best.Alpha[i], 255);
      int64_t seen[3] = {0, 0, 0};
      for (int32_t y = 0; y < icon.Height(); ++y)
        for (int32_t x = 0; x < icon.Width(); ++x) {
          const uint8_t a = SourcePixel(icon, x, y).A;
          const uint32_t index = GetPixel(best.Dst.Data, x, y);
          ASSERT_LT(index, entries.size());
          if (a == 0) {
            EXPECT_EQ(index, 0u);
          } else if (a == 255) {
            EXPECT_EQ(entries[index].Alpha, 255);
          }
          ++seen[a == 0 ? 0 : a == 255 ? 2 : 1];
        }
      EXPECT_TRUE(seen[0] > 0 && seen[1] > 0 && seen[2] > 0);
    }
}

TEST(BestAlpha, FewRgbaColoursComeBackExactly) {
  std::mt19937 rng(11);
  for (int bits : {8, 4}) {
    // 2^bits - 1 RGBA values and fully transparent pixels of many colours:
    // 2^bits colours in all.
    std::vector<TRgba> values;
    for (int i = 0; i + 1 < (1 << bits); ++i)
      values.push_back({uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(i % 3 == 0 ? 255 : 1 + rng() % 254)});
    size_t next = 0;  // every value used, most of them several times
    const OwnedRecord src = RgbaImage(41, 23, [&](int32_t, int32_t) {
      return rng() % 5 == 0 ? TRgba{uint8_t(rng()), uint8_t(rng()), 7, 0} : values[next++ % values.size()];
    });
    for (TLuKeepColors keep : {lkcWhenTheyFit, lkcRequired}) {
      SCOPED_TRACE(std::to_string(bits) + " bits, keep " + std::to_string(int(keep)));
      const TBest best = RunBest(src.Data, bits, {keep, true});
      EXPECT_EQ(best.ProgressCalls, 2 << bits);
      const std::vector<TBestEntry> entries = EntriesOf(best);
      for (int32_t y = 0; y < src.Height(); ++y)
        for (int32_t x = 0; x < src.Width(); ++x) {
          const TRgba p = SourcePixel(src, x, y);
          const TBestEntry& e = entries[GetPixel(best.Dst.Data, x, y)];
          ASSERT_EQ(e.Alpha, p.A);
          if (p.A != 0) {
            ASSERT_TRUE(e.Red == p.R && e.Green == p.G && e.Blue == p.B) << x << "," << y;
          }
        }
    }
    // One more colour does not fit (values are 24-bit random: (1, 2, 3)
    // is not among them).
    const OwnedRecord more = RgbaImage(41, 23, [&](int32_t x, int32_t y) {
      return x == 0 && y == 0 ? TRgba{1, 2, 3, 200} : SourcePixel(src, x, y);
    });
    const std::string words = bits == 8 ? " colours do not fit in an 8-bit palette" : " colours do not fit in a 4-bit palette";
    try {
      RunBest(more.Data, bits, {lkcRequired, false});
      ADD_FAILURE() << "not refused";
    } catch (const ELuDIBTooManyColors& e) {
      EXPECT_NE(e.Message().find(words), std::string::npos) << e.Message();
    }
    const TBest reduced = RunBest(more.Data, bits, {lkcWhenTheyFit, false});
    EXPECT_LE(reduced.Dst.Data.Header.biClrUsed, DWORD(1) << bits);
  }
}

TEST(BestThreads, EveryWorkerCountGivesTheSameBytes) {
  // Large enough for several bands of rows, of points and of diffusion, and
  // for colours gathered into boxes.
  const OwnedRecord icon = Icon(700, 600, 9);
  const OwnedRecord photo = SyntheticPhoto(700, 600, 8.0f);
  for (const OwnedRecord* src : {&icon, &photo})
    for (int bits : {8, 4})
      for (bool dither : {false, true}) {
        SCOPED_TRACE(std::to_string(src->Data.Header.biBitCount) + " to " + std::to_string(bits) + " bits" +
                     (dither ? ", dithered" : ""));
        auto run = [&](int Threads) {
          const TLuWorkerThreads workers(Threads);
          const TBest best = RunBest(src->Data, bits, {lkcNever, dither});
          std::vector<uint8_t> bytes(best.Dst.Data.Pixels(), best.Dst.Data.Pixels() + best.Dst.Data.BitsSize);
          const auto* colors = reinterpret_cast<const uint8_t*>(best.Dst.Data.Colors);
          bytes.insert(bytes.end(), colors, colors + 4 * best.Dst.Data.Header.biClrUsed);
          bytes.insert(bytes.end(), best.Alpha.begin(), best.Alpha.end());
          return bytes;
        };
        const std::vector<uint8_t> single = run(1);
        EXPECT_EQ(run(2), single);
        EXPECT_EQ(run(8), single);
      }
}

TEST(BestRefusals, OnlyUncompressed24And32BitSources) {
  OwnedRecord palette = MakeRecord(4, 4, 8, 2);
  OwnedRecord wide = MakeRecord(4, 4, 16);
  uint8_t alpha[256];
  for (const OwnedRecord* src : {&palette, &wide}) {
    TLuDIBData dst{};
    try {
      ReduceBest(src->Data, dst, 8, {}, alpha, {});
      ADD_FAILURE() << "not refused";
    } catch (const ELuDIBBadDIBType& e) {
      EXPECT_EQ(e.Message(), "ReduceBest: Invalid Bitcount");
    }
    EXPECT_EQ(dst.Bits, nullptr);
  }
}

}  // namespace
