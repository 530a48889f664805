// Error diffusion onto an adaptive palette: the exact nearest colour against
// a scan of the palette, the diffusion's invariants on tiny pictures, the
// reductions that dither, and the progress they report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "dib/LuFileMap.h"
#include "palettra/LuDIB.h"
#include "palettra/LuInternalDIB.h"
#include "dib/convert/dither.h"
#include "dib/convert/nearest_color.h"
#include "dib/convert/reduce_fast.h"
#include "dib/convert/reduce_fine.h"
#include "dib/convert/reduce_options.h"
#include "tests/support/NearestColorReference.h"
#include "tests/support/Records.h"
#include "tests/support/ReductionChecks.h"
#include "tests/support/SyntheticPhoto.h"

namespace {

using namespace testing_support;

RGBQUAD Quad(uint32_t Rgb) { return RGBQUAD{BYTE(Rgb), BYTE(Rgb >> 8), BYTE(Rgb >> 16), 0}; }

std::vector<uint8_t> Block(const TLuDIBData& Data) {
  const auto* p = static_cast<const uint8_t*>(Data.Bits);
  return std::vector<uint8_t>(p, p + Data.BitsSize);
}

TEST(NearestColor, AgreesWithAScanOfThePalette) {
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> level(0, 255);
  struct TShape {
    const char* Name;
    int Count;
    int Spread;  // entries within this many levels of a centre (ties and dense cells)
  };
  for (const TShape s : {TShape{"one entry", 1, 256}, TShape{"two", 2, 256}, TShape{"sixteen", 16, 256},
                         TShape{"full", 256, 256}, TShape{"dense cluster", 256, 12},
                         TShape{"tiny spread with duplicates", 64, 2}}) {
    std::vector<RGBQUAD> palette;
    const int centre[3] = {level(rng), level(rng), level(rng)};
    std::uniform_int_distribution<int> off(-s.Spread / 2, s.Spread / 2);
    for (int i = 0; i < s.Count; ++i) {
      auto v = [&](int c) { return BYTE(std::clamp(s.Spread >= 256 ? level(rng) : centre[c] + off(rng), 0, 255)); };
      palette.push_back(RGBQUAD{v(2), v(1), v(0), 0});
    }
    TNearestColor nearest(palette);
    auto check = [&](int r, int g, int b) {
      ASSERT_EQ(nearest.Find(r, g, b), NearestColorByScan(palette, r, g, b))
          << s.Name << " at " << r << "," << g << "," << b;
    };
    for (int k = 0; k < 100000; ++k) check(level(rng), level(rng), level(rng));
    // Colours at and beside the entries, where ties between duplicates and
    // equidistant entries decide.
    for (const RGBQUAD& q : palette)
      for (int d = -2; d <= 2; ++d)
        check(std::clamp(q.rgbRed + d, 0, 255), std::clamp(q.rgbGreen - d, 0, 255), q.rgbBlue);
    for (int v = 0; v < 256; v += 5) check(v, v, v);
  }
  // Equal distances: the first entry wins.
  const RGBQUAD tie[3] = {Quad(0x0A0000), Quad(0x000000), Quad(0x140000)};
  TNearestColor t(tie);
  EXPECT_EQ(t.Find(5, 0, 0), 0);
  EXPECT_EQ(t.Find(15, 0, 0), 0);
  const RGBQUAD same[2] = {Quad(0x808080), Quad(0x808080)};
  EXPECT_EQ(TNearestColor(same).Find(128, 128, 128), 0);
}

struct TDithered {
  OwnedRecord Dst;
  int ProgressCalls = 0;
};

TDithered Dither(const TLuDIBData& Src, int BitCount, const std::vector<RGBQUAD>& Palette) {
  TDithered d;
  DitherToPalette(Src, d.Dst.Data, BitCount, Palette, [&d](int32_t) { ++d.ProgressCalls; });
  return d;
}

// The mean of a channel (Shift 16 red, 8 green, 0 blue) over a picture.
double MeanChannel(const std::vector<uint32_t>& Colours, int Shift) {
  double sum = 0;
  for (uint32_t c : Colours) sum += (c >> Shift) & 255;
  return sum / double(Colours.size());
}

TEST(Dither, KeepsTheMeanColourOfAFlatAreaAndRepresentableColoursExactly) {
  // The eight corners of the cube: a flat colour between them must come back
  // as a mixture of the same mean; a flat corner colour as itself, untouched.
  std::vector<RGBQUAD> corners;
  for (uint32_t k = 0; k < 8; ++k) corners.push_back(Quad((k & 4 ? 0xFF0000 : 0) | (k & 2 ? 0xFF00 : 0) | (k & 1 ? 0xFF : 0)));
  const OwnedRecord flat = TrueColorImage(64, 48, {0x6496C8});
  const TDithered d = Dither(flat.Data, 8, corners);
  const std::vector<uint32_t> out = PictureColors(d.Dst.Data);
  EXPECT_NEAR(MeanChannel(out, 16), 0x64, 1.5);
  EXPECT_NEAR(MeanChannel(out, 8), 0x96, 1.5);
  EXPECT_NEAR(MeanChannel(out, 0), 0xC8, 1.5);
  EXPECT_EQ(d.ProgressCalls, 256);
  ExpectReducedRecord(d.Dst.Data, flat.Data, 8);

  // A picture made only of palette colours, in any arrangement, comes back as itself.
  std::mt19937 rng(5);
  OwnedRecord mixed = MakeRecord(31, -17, 24);
  for (int32_t y = 0; y < 17; ++y)
    for (int32_t x = 0; x < 31; ++x) {
      const RGBQUAD q = corners[rng() % 8];
      SetPixel(mixed.Data, x, y, (uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue);
    }
  const TDithered same = Dither(mixed.Data, 4, corners);
  EXPECT_EQ(PictureColors(same.Dst.Data), PictureColors(mixed.Data));
  EXPECT_EQ(same.ProgressCalls, 16);
  ExpectRowEndsZero(same.Dst.Data);
}

TEST(Dither, ErrorDoesNotPileUpBeyondThePalettesRange) {
  // No black and no white in the palette: the black stripe cannot be
  // represented, and its error must not darken the grey beside it. Grey 128
  // between 64 and 192 is half light entries wherever it lies.
  const std::vector<RGBQUAD> palette{Quad(0x404040), Quad(0xC0C0C0)};
  OwnedRecord src = MakeRecord(64, 16, 24);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 64; ++x) SetPixel(src.Data, x, y, x < 24 ? 0x000000 : x < 40 ? 0x808080 : 0xFFFFFF);
  const TDithered d = Dither(src.Data, 4, palette);
  for (int32_t y = 0; y < 16; ++y) {
    int light = 0;
    for (int32_t x = 0; x < 64; ++x) {
      const uint32_t index = GetPixel(d.Dst.Data, x, y);
      if (x < 24) EXPECT_EQ(index, 0u) << x << "," << y;
      else if (x >= 40) EXPECT_EQ(index, 1u) << x << "," << y;
      else light += int(index);
    }
    EXPECT_GE(light, 7) << "row " << y;
    EXPECT_LE(light, 9) << "row " << y;
  }
}

TEST(Dither, TheRowStepAloneGivesTheSameIndicesAndRunsAreRepeatable) {
  const OwnedRecord photo = SyntheticPhoto(97, 61, 6.0f);
  TPalette palette;
  BuildFinePalette(photo.Data, 4, palette, {});
  const std::vector<RGBQUAD> p(palette.View().begin(), palette.View().end());
  const TDithered a = Dither(photo.Data, 8, p);
  const TDithered b = Dither(photo.Data, 8, p);
  EXPECT_EQ(Block(a.Dst.Data), Block(b.Dst.Data));

  TErrorDiffusion diffusion(palette.View(), 97);
  std::vector<int32_t> carried(size_t(diffusion.CarriedSize())), next(carried.size());
  std::vector<uint8_t> indices(97);
  for (int32_t y = 0; y < 61; ++y) {
    diffusion.Row(y, photo.Row(y), carried.data(), next.data(), indices.data());
    carried.swap(next);
    for (int32_t x = 0; x < 97; ++x) ASSERT_EQ(indices[size_t(x)], GetPixel(a.Dst.Data, x, y)) << x << "," << y;
  }
}

TEST(Dither, ReductionsKeepTheirPaletteAndGetCloserWhenBlurred) {
  const OwnedRecord photo = SyntheticPhoto(120, 90, 1.0f);
  struct TWay {
    int BitCount;
    TLuConvertMode Mode;
    void (*Plain)(const TLuDIBData&, TLuDIBData&, const TLuProgressProc&);
  };
  for (const TWay w : {TWay{4, lcmLow, ConvertTrueColorTo4BitRGBLow}, TWay{4, lcmHigh, ConvertTrueColorTo4BitRGBHigh},
                       TWay{8, lcmHigh, ConvertTrueColorTo8BitRGBHigh}}) {
    OwnedRecord plain, dithered;
    w.Plain(photo.Data, plain.Data, {});
    int calls = 0;
    ReduceTrueColor(photo.Data, dithered.Data, w.BitCount, w.Mode, {lkcNever, true}, [&calls](int32_t) { ++calls; });
    const std::string what = std::to_string(w.BitCount) + " bits, mode " + std::to_string(int(w.Mode));
    EXPECT_EQ(ReductionOf(dithered.Data).Palette, ReductionOf(plain.Data).Palette) << what;
    EXPECT_EQ(calls, 2 << w.BitCount) << what;
    ExpectReducedRecord(dithered.Data, photo.Data, w.BitCount);
    // Averaged over 5 x 5 blocks (what the eye does), the dithered picture is
    // clearly nearer the source than the undithered one.
    auto blockError = [&](const TLuDIBData& result) {
      const auto src = PictureColors(photo.Data), out = PictureColors(result);
      double error = 0;
      for (int32_t by = 0; by + 5 <= 90; by += 5)
        for (int32_t bx = 0; bx + 5 <= 120; bx += 5)
          for (int shift : {16, 8, 0}) {
            double d = 0;
            for (int32_t y = by; y < by + 5; ++y)
              for (int32_t x = bx; x < bx + 5; ++x)
                d += double((out[size_t(y) * 120 + x] >> shift) & 255) - double((src[size_t(y) * 120 + x] >> shift) & 255);
            error += d * d;
          }
      return error;
    };
    EXPECT_LT(blockError(dithered.Data), blockError(plain.Data) * 3 / 4) << what;
  }
}

TEST(Dither, ThroughTheGraphicObjectWithProgressRleRefusalAndExactColours) {
  // The mapping pass is announced as as many steps again.
  TLuDIB dib;
  {
    OwnedRecord photo = SyntheticPhoto(64, 40, 2.0f);
    dib.InternalDIB->Commit(photo.Data);
    photo.Data.Bits = nullptr;
  }
  dib.ConvertOptions = {lkcNever, true};
  std::vector<int> percents;
  int ends = 0;
  dib.OnProgress = [&](TObject*, TProgressStage Stage, BYTE Percent, bool, const TRect&, const std::string&) {
    if (Stage == TProgressStage::psRunning) percents.push_back(Percent);
    if (Stage == TProgressStage::psEnding) ++ends;
  };
  TLuDIB copy;
  copy.Assign(&dib);
  EXPECT_TRUE(copy.ConvertOptions.Dither);
  dib.SetPixelFormat(lpf4Bit);
  EXPECT_EQ(percents.size(), 31u);
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  EXPECT_EQ(ends, 1);

  // Dithered noise does not compress: refused like any other RLE output.
  TLuInternalDIB storage;
  {
    OwnedRecord photo = SyntheticPhoto(64, 40, 8.0f);
    storage.Commit(photo.Data);
    photo.Data.Bits = nullptr;
  }
  const int64_t blocks = LiveFileMapCount();
  EXPECT_THROW(storage.SetPixelsFormat(lpf8BitRLE, lcmHigh, 0, {}, {lkcNever, true}), ELuDIBCompressionFailed);
  EXPECT_EQ(LiveFileMapCount(), blocks);
  EXPECT_EQ(storage.GetPixelFormat(), lpf24Bit);

  // Colours that fit are kept exactly, dithering or not.
  const OwnedRecord few = TrueColorImage(30, 20, {0x102030, 0xF0E0D0, 0x808000, 0x102030});
  OwnedRecord exact, dithered;
  ReduceTrueColor(few.Data, exact.Data, 4, lcmHigh, {lkcWhenTheyFit, false}, {});
  ReduceTrueColor(few.Data, dithered.Data, 4, lcmHigh, {lkcWhenTheyFit, true}, {});
  EXPECT_EQ(Block(dithered.Data), Block(exact.Data));
  EXPECT_EQ(PictureColors(dithered.Data), PictureColors(few.Data));
}

}  // namespace
