// Keeping a picture's own colours: pictures that fit the palette come back
// pixel for pixel with their colours ordered by use; pictures that do not are
// refused (exact) or reduced by Fine (auto); palette sources reduced to 4
// bits follow the same rule; and without the option every reduction is the
// mode's own, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "dib/LuFileMap.h"
#include "palettra/LuInternalDIB.h"
#include "dib/convert/reduce_8to4.h"
#include "dib/convert/reduce_exact.h"
#include "dib/convert/reduce_fast.h"
#include "dib/convert/reduce_fine.h"
#include "dib/convert/reduce_options.h"
#include "dib/convert/rle.h"
#include "tests/support/Records.h"
#include "tests/support/ReductionChecks.h"

namespace {

using namespace testing_support;

// Colour i of a picture: spread over the cube, distinct for distinct i (an
// odd factor is a bijection modulo 2^24).
uint32_t ColourNumber(int i) { return (uint32_t(i) * 0x9E3779B1u) & 0xFFFFFF; }

// A Width x Height 24-bit picture using colours 0 .. Count - 1, colour i on
// (i % 5) + 1 pixels per round (so counts differ and tie), shuffled.
OwnedRecord PictureOfColours(int Count, int32_t Width, int32_t Height, uint32_t Seed) {
  const int32_t rows = Height < 0 ? -Height : Height;
  std::vector<uint32_t> pixels;
  while (int64_t(pixels.size()) < int64_t(Width) * rows)
    for (int i = 0; i < Count; ++i)
      for (int k = 0; k <= i % 5; ++k) pixels.push_back(ColourNumber(i));
  pixels.resize(size_t(Width) * rows);
  // Every colour must appear: put one of each at the start before shuffling the rest.
  for (int i = 0; i < Count; ++i) pixels[size_t(i)] = ColourNumber(i);
  std::mt19937 rng(Seed);
  std::shuffle(pixels.begin(), pixels.end(), rng);
  OwnedRecord r = MakeRecord(Width, Height, 24);
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < Width; ++x) SetPixel(r.Data, x, y, pixels[size_t(y) * Width + x]);
  return r;
}

// The palette the rule asks for, computed plainly: colours by decreasing
// pixel count, ties by value.
std::vector<uint32_t> ExpectedPalette(const TLuDIBData& Src) {
  std::map<uint32_t, int64_t> counts;
  for (int32_t y = 0; y < AbsHeight(Src); ++y)
    for (int32_t x = 0; x < Src.Header.biWidth; ++x) ++counts[PixelColor(Src, x, y)];
  std::vector<std::pair<uint32_t, int64_t>> v(counts.begin(), counts.end());
  std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<uint32_t> palette;
  for (const auto& [colour, n] : v) palette.push_back(colour);
  return palette;
}

struct TResult {
  OwnedRecord Dst;
  int ProgressCalls = 0;
};

TResult Reduce(const TLuDIBData& Src, int BitCount, TLuConvertMode Mode, TLuKeepColors Keep) {
  TResult r;
  const TLuConvertOptions options{Keep, false};
  auto progress = [&r](int32_t) { ++r.ProgressCalls; };
  if (Src.Header.biBitCount == 8) ReducePaletteImage(Src, r.Dst.Data, options, progress);
  else ReduceTrueColor(Src, r.Dst.Data, BitCount, Mode, options, progress);
  return r;
}

std::vector<uint8_t> Block(const TLuDIBData& Data) {
  const auto* p = static_cast<const uint8_t*>(Data.Bits);
  return std::vector<uint8_t>(p, p + Data.BitsSize);
}

void ExpectSameImage(const TLuDIBData& A, const TLuDIBData& B, const std::string& What) {
  EXPECT_EQ(ReductionOf(A).Palette, ReductionOf(B).Palette) << What;
  EXPECT_EQ(Block(A), Block(B)) << What;
}

struct TFitCase {
  const char* Name;
  int Colours;
  int BitCount;
};

class OwnColours : public testing::TestWithParam<TFitCase> {};

TEST_P(OwnColours, KeptWhenTheyFitElseRefusedByExactAndFineByAuto) {
  const TFitCase c = GetParam();
  const OwnedRecord src = PictureOfColours(c.Colours, 37, -29, 7);
  const bool fit = c.Colours <= (1 << c.BitCount);
  if (fit) {
    for (TLuKeepColors keep : {lkcRequired, lkcWhenTheyFit})
      for (TLuConvertMode mode : {lcmLow, lcmHigh}) {
        const TResult r = Reduce(src.Data, c.BitCount, mode, keep);
        EXPECT_EQ(PictureColors(r.Dst.Data), PictureColors(src.Data));
        EXPECT_EQ(ReductionOf(r.Dst.Data).Palette, ExpectedPalette(src.Data));
        EXPECT_EQ(r.ProgressCalls, 1 << c.BitCount);
        ExpectReducedRecord(r.Dst.Data, src.Data, c.BitCount);
        ExpectRowEndsZero(r.Dst.Data);
      }
    return;
  }
  const int64_t blocks = LiveFileMapCount();
  try {
    Reduce(src.Data, c.BitCount, lcmHigh, lkcRequired);
    ADD_FAILURE() << "exact accepted " << c.Colours << " colours";
  } catch (const ELuDIBTooManyColors& e) {
    EXPECT_EQ(e.Message(), std::to_string(c.Colours) + " colours do not fit in " +
                               (c.BitCount == 8 ? "an 8-bit palette" : "a 4-bit palette"));
  }
  EXPECT_EQ(LiveFileMapCount(), blocks);
  const TResult byAuto = Reduce(src.Data, c.BitCount, lcmHigh, lkcWhenTheyFit);
  OwnedRecord fine;
  (c.BitCount == 8 ? ConvertTrueColorTo8BitRGBHigh : ConvertTrueColorTo4BitRGBHigh)(src.Data, fine.Data, {});
  ExpectSameImage(byAuto.Dst.Data, fine.Data, "auto is Fine");
  EXPECT_EQ(byAuto.ProgressCalls, 1 << c.BitCount);
}

INSTANTIATE_TEST_SUITE_P(Counts, OwnColours,
                         testing::Values(TFitCase{"256_colours_to_8_bits", 256, 8}, TFitCase{"one_colour", 1, 8},
                                         TFitCase{"16_colours_to_4_bits", 16, 4},
                                         TFitCase{"257_colours_to_8_bits", 257, 8},
                                         TFitCase{"17_colours_to_4_bits", 17, 4},
                                         TFitCase{"1000_colours_to_8_bits", 1000, 8}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(OwnColours, OrderDependsOnlyOnThePicture) {
  // The same multiset of pixels in another order, and ties broken by value.
  const OwnedRecord a = PictureOfColours(40, 30, 20, 1);
  const OwnedRecord b = PictureOfColours(40, 30, 20, 2);
  TPalette pa, pb;
  ASSERT_TRUE(FindExactPalette(a.Data, 256, pa));
  ASSERT_TRUE(FindExactPalette(b.Data, 256, pb));
  ASSERT_EQ(pa.Count, 40);
  ASSERT_EQ(pb.Count, 40);
  EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(pa.Entries), reinterpret_cast<const uint8_t*>(pa.Entries + 40)),
            std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(pb.Entries), reinterpret_cast<const uint8_t*>(pb.Entries + 40)));
  const OwnedRecord tie = TrueColorImage(4, 1, {0x00FF00, 0x0000FF, 0xFF0000, 0x0000FF});
  const TResult r = Reduce(tie.Data, 8, lcmLow, lkcRequired);
  EXPECT_EQ(ReductionOf(r.Dst.Data).Palette, (std::vector<uint32_t>{0x0000FF, 0x00FF00, 0xFF0000}));
  EXPECT_EQ(ReductionOf(r.Dst.Data).Indices, (std::vector<uint8_t>{1, 0, 2, 0}));
}

// An 8-bit source whose pixels use Used entries; entries 2k and 2k + 1 hold
// the same colour, so the picture has (Used + 1) / 2 colours.
OwnedRecord PaletteSource(int Used) {
  OwnedRecord r = MakeRecord(23, 9, 8, 256);
  for (int i = 0; i < 256; ++i) {
    const uint32_t c = ColourNumber(i / 2 + 3);
    r.Data.Colors[i] = RGBQUAD{BYTE(c), BYTE(c >> 8), BYTE(c >> 16), 0};
  }
  for (int32_t y = 0; y < 9; ++y)
    for (int32_t x = 0; x < 23; ++x) SetPixel(r.Data, x, y, uint32_t((x * 7 + y * 3) % Used));
  return r;
}

TEST(OwnColours, PaletteSourceToFourBits) {
  const OwnedRecord few = PaletteSource(24);  // 12 colours in 24 entries
  for (TLuKeepColors keep : {lkcRequired, lkcWhenTheyFit}) {
    const TResult r = Reduce(few.Data, 4, lcmLow, keep);
    EXPECT_EQ(PictureColors(r.Dst.Data), PictureColors(few.Data));
    EXPECT_EQ(ReductionOf(r.Dst.Data).Palette, ExpectedPalette(few.Data));
    EXPECT_EQ(r.ProgressCalls, 16);
    ExpectReducedRecord(r.Dst.Data, few.Data, 4);
  }
  const OwnedRecord many = PaletteSource(34);  // 17 colours
  EXPECT_THROW(
      try { Reduce(many.Data, 4, lcmLow, lkcRequired); } catch (const ELuDIBTooManyColors& e) {
        EXPECT_EQ(e.Message(), "17 colours do not fit in a 4-bit palette");
        throw;
      },
      ELuDIBTooManyColors);
  OwnedRecord plain;
  Convert8BitRGBTo4BitRGB(many.Data, plain.Data, {});
  ExpectSameImage(Reduce(many.Data, 4, lcmLow, lkcWhenTheyFit).Dst.Data, plain.Data, "auto on 17 colours");
}

TEST(OwnColours, WithoutTheOptionEveryReductionIsTheModesOwn) {
  std::mt19937 rng(11);
  const OwnedRecord few = PictureOfColours(12, 41, 13, 3);  // would fit: must still be reduced by the mode
  const OwnedRecord photo = RandomRecord(rng, 41, 13, 24);
  using TRoutine = void (*)(const TLuDIBData&, TLuDIBData&, const TLuProgressProc&);
  struct TWay {
    int BitCount;
    TLuConvertMode Mode;
    TRoutine Routine;
  };
  for (const OwnedRecord* src : {&few, &photo})
    for (const TWay w : {TWay{8, lcmLow, ConvertTrueColorTo8BitRGBLow}, TWay{8, lcmHigh, ConvertTrueColorTo8BitRGBHigh},
                         TWay{4, lcmLow, ConvertTrueColorTo4BitRGBLow}, TWay{4, lcmHigh, ConvertTrueColorTo4BitRGBHigh}}) {
      OwnedRecord direct;
      w.Routine(src->Data, direct.Data, {});
      ExpectSameImage(Reduce(src->Data, w.BitCount, w.Mode, lkcNever).Dst.Data, direct.Data,
                      std::to_string(w.BitCount) + " bits, mode " + std::to_string(int(w.Mode)));
    }
  const OwnedRecord source8 = PaletteSource(24);
  OwnedRecord direct;
  Convert8BitRGBTo4BitRGB(source8.Data, direct.Data, {});
  ExpectSameImage(Reduce(source8.Data, 4, lcmLow, lkcNever).Dst.Data, direct.Data, "8 to 4 bits");
}

TEST(OwnColours, ThroughTheDispatcherToRleAndOnRefusal) {
  const OwnedRecord src = PictureOfColours(200, 64, 32, 5);
  for (TLuPixelFormat target : {lpf8BitRLE, lpf8Bit}) {
    TLuInternalDIB dib;
    OwnedRecord copy = PictureOfColours(200, 64, 32, 5);
    dib.Commit(copy.Data);
    copy.Data.Bits = nullptr;
    // Shuffled pixels do not compress: the RLE target is refused like any other.
    if (target == lpf8BitRLE) {
      EXPECT_THROW(dib.SetPixelsFormat(target, lcmLow, 0, {}, {lkcRequired, false}), ELuDIBCompressionFailed);
      EXPECT_EQ(dib.GetPixelFormat(), lpf24Bit);
      continue;
    }
    dib.SetPixelsFormat(target, lcmLow, 0, {}, {lkcRequired, false});
    EXPECT_EQ(PictureColors(dib.Data), PictureColors(src.Data));
  }
  // Runs of few colours: RLE8 and RLE4 of the exact palette decode to the picture.
  OwnedRecord runs = MakeRecord(64, 8, 24);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 64; ++x) SetPixel(runs.Data, x, y, ColourNumber((x / 8 + y) % 16));
  for (TLuPixelFormat target : {lpf8BitRLE, lpf4BitRLE}) {
    TLuInternalDIB dib;
    OwnedRecord copy = MakeRecord(64, 8, 24);
    std::copy(runs.Row(0), runs.Row(0) + runs.Data.BitsSize, copy.Row(0));
    dib.Commit(copy.Data);
    copy.Data.Bits = nullptr;
    dib.SetPixelsFormat(target, lcmLow, 0, {}, {lkcRequired, false});
    ASSERT_EQ(dib.GetPixelFormat(), target);
    OwnedRecord decoded;
    (target == lpf8BitRLE ? Convert8BitRLETo8BitRGB : Convert4BitRLETo4BitRGB)(dib.Data, decoded.Data);
    EXPECT_EQ(PictureColors(decoded.Data), PictureColors(runs.Data));
    EXPECT_EQ(ReductionOf(decoded.Data).Palette, ExpectedPalette(runs.Data));
  }
  // A refusal through the dispatcher leaves the image and leaks nothing.
  TLuInternalDIB dib;
  OwnedRecord copy = PictureOfColours(17, 10, 10, 9);
  dib.Commit(copy.Data);
  copy.Data.Bits = nullptr;
  const void* bits = dib.Data.Bits;
  const int64_t blocks = LiveFileMapCount();
  EXPECT_THROW(dib.SetPixelsFormat(lpf4BitRLE, lcmHigh, 0, {}, {lkcRequired, false}), ELuDIBTooManyColors);
  EXPECT_EQ(LiveFileMapCount(), blocks);
  EXPECT_EQ(dib.Data.Bits, bits);
}

}  // namespace
