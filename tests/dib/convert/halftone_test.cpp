// Halftones: the palette, the worked examples, the record, and both routines
// against a plain reference of the diffusion on random images of every depth.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dib/convert/halftone.h"
#include "tests/support/HalftoneReference.h"
#include "dib/LuFileMap.h"
#include "tests/support/Records.h"

using namespace testing_support;
using Bytes = std::vector<uint8_t>;

namespace {

using THalftone = void (*)(const TLuDIBData&, TLuDIBData&);

// Levels 0, 51, ..., 255 split at their rounded-down midpoints, e.g. 25.5 gives ≤ 25 → level 0.
// Diffused values below 0 fall to index 0 and those above 255 to index 5.
int RedIndex(int v) { return v <= 25 ? 0 : v <= 76 ? 1 : v <= 127 ? 2 : v <= 178 ? 3 : v <= 230 ? 4 : 5; }
// Seven green levels 0, 43, ..., 255 with the same midpoint rule, e.g. 233 → level 214 and 234 →
// level 255.
int GreenIndex(int v) {
  return v <= 21 ? 0 : v <= 63 ? 1 : v <= 106 ? 2 : v <= 149 ? 3 : v <= 192 ? 4 : v <= 233 ? 5 : 6;
}
// Five blue levels 0, 64, 128, 192, 255; 6 × 7 × 5 = 210 grid colours, indexed 35i + 5j + k from 0
// to 209.
int BlueIndex(int v) { return v <= 31 ? 0 : v <= 95 ? 1 : v <= 159 ? 2 : v <= 223 ? 3 : 4; }

// The diffusion as written: copy the current error row into the previous one
// at each row, serpentine scan, a decision per pixel through PixelColor.
Bytes ReferenceHalftone(const TLuDIBData& Src, bool BlackAndWhite) {
  // The loop runs over the absolute row count, while the output record keeps the source's signed
  // height.
  const int32_t w = Src.Header.biWidth, h = AbsHeight(Src);
  struct Err {
    int r = 0, g = 0, b = 0;
  };
  // Slot x + 1 holds column x's error. The zero slots 0 and w + 1 let the scan read one column
  // past either edge without a bounds check.
  std::vector<Err> cur(size_t(w) + 2), prev(size_t(w) + 2);
  OwnedRecord out = MakeRecord(w, Src.Header.biHeight, BlackAndWhite ? 1 : 8);
  const int red[] = {0, 51, 102, 153, 204, 255}, green[] = {0, 43, 85, 128, 171, 214, 255},
            blue[] = {0, 64, 128, 192, 255};
  for (int32_t y = 0; y < h; ++y) {
    // Every slot of cur is rewritten in each row, so prev holds exactly the row above, and the
    // edge slots stay zero.
    prev = cur;
    Err left;
    for (int32_t n = 0; n < w; ++n) {
      // Even rows run left to right, odd rows right to left.
      const int32_t x = y % 2 == 0 ? n : w - 1 - n;
      const uint32_t rgb = PixelColor(Src, x, y);
      // up is the same column in the row above. behind is the column above the previous pixel in
      // scan order: x − 1 (slot x) on even rows, x + 1 (slot x + 2) on odd rows.
      const Err up = prev[size_t(x) + 1], behind = prev[size_t(y % 2 == 0 ? x : x + 2)];
      // The stored error is chosen minus wanted, so subtracting the weighted sum (12, 12, 5 over
      // 32, truncated toward zero) pushes the next pixels the other way. For example, up.r = 32
      // subtracts 384 / 32 = 12.
      const int r = int(rgb >> 16) - (12 * up.r + 12 * left.r + 5 * behind.r) / 32;
      const int g = int((rgb >> 8) & 255) - (12 * up.g + 12 * left.g + 5 * behind.g) / 32;
      const int b = int(rgb & 255) - (12 * up.b + 12 * left.b + 5 * behind.b) / 32;
      Err e;
      if (BlackAndWhite) {
        // The mono threshold is a channel sum of 384, an average of 128; the error is white or
        // black minus the diffused values.
        const bool white = r + g + b >= 384;
        e = white ? Err{255 - r, 255 - g, 255 - b} : Err{-r, -g, -b};
        SetPixel(out.Data, x, y, white ? 1 : 0);
      } else {
        const int i = RedIndex(r), j = GreenIndex(g), k = BlueIndex(b);
        e = Err{red[i] - r, green[j] - g, blue[k] - b};
        SetPixel(out.Data, x, y, uint32_t(35 * i + 5 * j + k));
      }
      // The error is stored both for the row below (cur) and for the next pixel in this row
      // (left).
      cur[size_t(x) + 1] = e;
      left = e;
    }
  }
  return Bytes(out.Data.Pixels(), out.Data.Pixels() + out.Data.BitsSize);
}

// Runs a routine into a fresh record and returns its whole block, padding included.
Bytes Halftoned(THalftone Routine, const TLuDIBData& Src) {
  TLuDIBData out{};
  Routine(Src, out);
  OwnedRecord dst(out);
  return Bytes(dst.Data.Pixels(), dst.Data.Pixels() + dst.Data.BitsSize);
}

OwnedRecord Flat24(int32_t W, int32_t H, uint32_t Rgb) {
  OwnedRecord r = MakeRecord(W, H, 24, 0);
  for (int32_t y = 0; y < r.Height(); ++y)
    for (int32_t x = 0; x < W; ++x) SetPixel(r.Data, x, y, Rgb);
  return r;
}

// Index 209 is 35 × 5 + 5 × 6 + 4, the grid's white corner; entries 210 to 214 are the five
// colours past the grid, and every reserved byte must be 0.
TEST(HalftonePalette, IsTheGridAndFiveFurtherColours) {
  auto rgb = [](const RGBQUAD& q) { return (uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue; };
  EXPECT_EQ(rgb(kHalftonePalette[0]), 0x000000u);
  EXPECT_EQ(rgb(kHalftonePalette[86]), 0x668040u);  // 35 x 2 + 5 x 3 + 1: (102, 128, 64)
  EXPECT_EQ(rgb(kHalftonePalette[209]), 0xFFFFFFu);
  EXPECT_EQ(rgb(kHalftonePalette[210]), 0x800000u);
  EXPECT_EQ(rgb(kHalftonePalette[211]), 0x808000u);
  EXPECT_EQ(rgb(kHalftonePalette[212]), 0x800080u);
  EXPECT_EQ(rgb(kHalftonePalette[213]), 0xC0C0C0u);
  EXPECT_EQ(rgb(kHalftonePalette[214]), 0x808080u);
  for (const RGBQUAD& q : kHalftonePalette) EXPECT_EQ(q.rgbReserved, 0);
}

struct PixelCase {
  const char* Name;
  uint32_t Rgb;
  uint8_t Colour;  // ConvertToHalfTone's index
  uint8_t Mono;    // ConvertToHalfToneBW's bit
};

// Each case is a single pixel, so no error reaches it. For example, 0x7F8080 takes levels 2, 3, 2
// → 70 + 15 + 2 = 87 with sum 383, while 0x808080 takes 3, 3, 2 → 122 with sum 384.
const PixelCase kPixelCases[] = {
    {"grid colour", 0x668040, 86, 0},
    {"red 230 takes level 204", 0xE60000, 140, 0},
    {"red 231 takes level 255", 0xE70000, 175, 0},
    {"green 233 takes level 214", 0x00E900, 25, 0},
    {"green 234 takes level 255", 0x00EA00, 30, 0},
    {"blue 223 takes level 192", 0x0000DF, 3, 0},
    {"blue 224 takes level 255", 0x0000E0, 4, 0},
    {"sum 383 is black", 0x7F8080, 87, 0},
    {"sum 384 is white", 0x808080, 122, 1},
};

class HalftonePixel : public testing::TestWithParam<PixelCase> {};

TEST_P(HalftonePixel, MapsByTheFixedRanges) {
  const OwnedRecord src = Flat24(1, 1, GetParam().Rgb);
  EXPECT_EQ(Halftoned(ConvertToHalfTone, src.Data)[0], GetParam().Colour);
  // The one mono pixel is the high bit of the first byte, hence the shift by 7.
  EXPECT_EQ(Halftoned(ConvertToHalfToneBW, src.Data)[0], GetParam().Mono << 7);
}

// Characters other than letters and digits become underscores, so each case name can serve as a
// test name.
INSTANTIATE_TEST_SUITE_P(Levels, HalftonePixel, testing::ValuesIn(kPixelCases), [](const auto& info) {
  std::string n = info.param.Name;
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

// 0x668040 is exactly grid colour 86, so every error is 0 and each pixel keeps 86; a width of 7 at
// 8 bits gives a stride of 8, hence y * 8 + x.
TEST(HalftoneImage, GridColourCarriesNoError) {
  const OwnedRecord src = Flat24(7, 3, 0x668040);
  EXPECT_EQ(Halftoned(ConvertToHalfTone, src.Data), ReferenceHalftone(src.Data, false));
  const Bytes got = Halftoned(ConvertToHalfTone, src.Data);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 7; ++x) EXPECT_EQ(got[size_t(y * 8 + x)], 86);
}

// Pixel (0,0) takes red level 153 and leaves an error of +25. The next red is then 128 − 300 / 32
// = 119, which maps to level 102 and index 87. Row 1 scans from the right, which mirrors the
// pattern. In mono, white leaves +127, the next sum drops to 243, and that pixel goes black.
TEST(HalftoneImage, GreyFourByTwoIsACheckerboard) {
  const OwnedRecord src = Flat24(4, 2, 0x808080);
  EXPECT_EQ(Halftoned(ConvertToHalfTone, src.Data), (Bytes{122, 87, 122, 87, 87, 122, 87, 122}));
  EXPECT_EQ(Halftoned(ConvertToHalfToneBW, src.Data), (Bytes{0xA0, 0, 0, 0, 0x50, 0, 0, 0}));
}

TEST(HalftoneImage, OneBitBlackAndWhiteMapToTheCorners) {
  // Entry 1 is made white, so each 1-bit pixel is an exact corner colour: black is 0, white is
  // 209, and no error spreads.
  OwnedRecord src = MakeRecord(9, 2, 1);
  src.Data.Colors[1] = RGBQUAD{255, 255, 255, 0};
  src.Row(0)[0] = 0b10100000;
  src.Row(1)[1] = 0x80;
  const Bytes got = Halftoned(ConvertToHalfTone, src.Data);
  // Width 9 at 8 bits: a stride of 12. Pixel (8, 1) is bit 7 of row 1's byte 1.
  const Bytes want{209, 0, 209, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
                   0, 0, 0, 0, 0, 0, 0, 0, 209, 0, 0, 0};
  EXPECT_EQ(got, want);
}

TEST(HalftoneImage, OddRowsAreScannedRightToLeft) {
  // Row 1: grey, grey, black. Scanned from the right, the middle grey turns
  // white and pushes its error onto column 0, which turns black; scanned from
  // the left it would be white, black, black.
  OwnedRecord src = MakeRecord(3, 2, 24, 0);
  SetPixel(src.Data, 0, 1, 0x808080);
  SetPixel(src.Data, 1, 1, 0x808080);
  // Row 0 is all black with zero error, so row 1's result depends only on its scan direction; 0x40
  // is pixel 1 white.
  EXPECT_EQ(Halftoned(ConvertToHalfToneBW, src.Data), (Bytes{0, 0, 0, 0, 0x40, 0, 0, 0}));
}

struct Halftone {
  const char* Name;
  THalftone Routine;
  bool BlackAndWhite;
};

const Halftone kHalftones[] = {{"ConvertToHalfTone", ConvertToHalfTone, false},
                               {"ConvertToHalfToneBW", ConvertToHalfToneBW, true}};

class HalftoneRoutines : public testing::TestWithParam<Halftone> {};

TEST_P(HalftoneRoutines, MatchesThePlainReferenceOnRandomImagesOfEveryDepth) {
  const Halftone& ht = GetParam();
  std::mt19937 rng(31337);
  for (int i = 0; i < 120; ++i) {
    // Depths cycle 1, 4, 8, 24; every third image is top-down.
    const int bits = std::array{1, 4, 8, 24}[size_t(i % 4)];
    const int32_t w = std::uniform_int_distribution<int32_t>(1, 120)(rng);
    const int32_t h = std::uniform_int_distribution<int32_t>(1, 6)(rng) * (i % 3 ? 1 : -1);
    const OwnedRecord src = RandomRecord(rng, w, h, bits);
    ASSERT_EQ(Halftoned(ht.Routine, src.Data), ReferenceHalftone(src.Data, ht.BlackAndWhite))
        << bits << " bits, " << w << " x " << h;
  }
}

// The colour halftone's tables rest on the bound of its errors; images of
// only extreme values and of values beside every level boundary push the
// errors and sums to their limits, noise covers the rest.
TEST(HalftoneImage, ColourMatchesThePerPixelFormOnLargeAndExtremeImages) {
  std::mt19937 rng(2718);
  const std::vector<uint8_t> extremes{0, 255};
  // Each level boundary of the three channels appears with its neighbour, e.g. red 25/26 and
  // 230/231, green 233/234, blue 223/224.
  const std::vector<uint8_t> boundaries{0,   1,   21,  22,  25,  26,  31,  32,  63,  64,  76,  77,  95,  96,
                                        106, 107, 127, 128, 149, 150, 159, 160, 178, 179, 192, 193, 223, 224,
                                        230, 231, 233, 234, 254, 255};
  struct Kind {
    const char* Name;
    const std::vector<uint8_t>* Values;  // nullptr: any byte
  };
  for (Kind kind : {Kind{"noise", nullptr}, Kind{"extremes", &extremes}, Kind{"boundaries", &boundaries}}) {
    for (int bits : {24, 8}) {
      SCOPED_TRACE(std::string(kind.Name) + ", " + std::to_string(bits) + " bits");
      const int32_t w = std::uniform_int_distribution<int32_t>(520, 1100)(rng);  // across pieces of the scan
      OwnedRecord src = RandomRecord(rng, w, -23, bits);
      if (kind.Values != nullptr) {
        std::uniform_int_distribution<size_t> pick(0, kind.Values->size() - 1);
        // At 24 bits the pixel bytes take the chosen values. At 8 bits the indices stay random and
        // the whole colour table, reserved bytes included, takes them instead.
        uint8_t* bytes = bits == 24 ? src.Data.Pixels() : reinterpret_cast<uint8_t*>(src.Data.Colors);
        const size_t n = bits == 24 ? size_t(src.Data.BitsSize) : sizeof src.Data.Colors;
        for (size_t i = 0; i < n; ++i) bytes[i] = (*kind.Values)[pick(rng)];
      }
      TLuDIBData want{};
      // The colour routine must equal PerPixelHalftone byte for byte, padding included.
      PerPixelHalftone(src.Data, want);
      const OwnedRecord reference(want);
      ASSERT_EQ(Halftoned(ConvertToHalfTone, src.Data),
                Bytes(reference.Data.Pixels(), reference.Data.Pixels() + reference.Data.BitsSize));
    }
  }
}

// The grid's 215 or the mono palette's 2 entries replace the start of the table, and biClrUsed
// becomes 215 or 2. Entries past them keep the source's values, as do the other header fields.
TEST_P(HalftoneRoutines, WritesItsPaletteAndKeepsTheRestOfTheRecord) {
  const Halftone& ht = GetParam();
  for (int bits : {1, 4, 8, 24}) {
    SCOPED_TRACE(bits);
    OwnedRecord src = MakeRecord(5, -2, bits, 3);
    for (int i = 0; i < 256; ++i) src.Data.Colors[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), BYTE(i)};
    src.Data.Header.biXPelsPerMeter = 5;
    const TLuDIBData before = src.Data;
    TLuDIBData out{};
    ht.Routine(src.Data, out);
    OwnedRecord dst(out);
    TLuDIBData want = before;
    want.Header.biBitCount = ht.BlackAndWhite ? 1 : 8;
    want.Header.biClrUsed = ht.BlackAndWhite ? 2 : 215;
    if (ht.BlackAndWhite) std::copy(kHalftoneMonoPalette.begin(), kHalftoneMonoPalette.end(), want.Colors);
    else std::copy(kHalftonePalette.begin(), kHalftonePalette.end(), want.Colors);
    // At width 5, a row takes 4 bytes at 1 bit and 8 at 8 bits, times two rows.
    want.BitsSize = int32_t(DibStride(5, ht.BlackAndWhite ? 1 : 8) * 2);
    want.MapHandle = dst.Data.MapHandle;
    want.Bits = dst.Data.Bits;
    EXPECT_EQ(std::memcmp(&dst.Data, &want, sizeof want), 0);
    EXPECT_EQ(std::memcmp(&src.Data, &before, sizeof before), 0);
  }
}

// Each refusal throws ELuDIBAssert with the routine's name plus the reason. It creates no file map
// and leaves dst.Bits null.
TEST_P(HalftoneRoutines, RefusesCompressedSourcesAndUnknownBitCounts) {
  const Halftone& ht = GetParam();
  const int64_t live = LiveFileMapCount();
  OwnedRecord rle = MakeStreamRecord(4, 4, 8, BI_RLE8, {0, 1});
  OwnedRecord odd = MakeRecord(4, 4, 8);
  odd.Data.Header.biBitCount = 16;
  TLuDIBData dst{};
  const int64_t withSources = LiveFileMapCount();
  // The two sources hold exactly two maps, so the later checks measure only what the routine
  // creates.
  ASSERT_EQ(withSources, live + 2);
  struct Bad {
    const TLuDIBData* Source;
    const char* Message;
  };
  for (const Bad& bad : {Bad{&rle.Data, ": Invalid DIB Format"}, Bad{&odd.Data, ": Invalid Bit Count"}}) {
    try {
      ht.Routine(*bad.Source, dst);
      ADD_FAILURE() << "accepted";
    } catch (const ELuDIBAssert& e) {
      EXPECT_EQ(e.Message(), ht.Name + std::string(bad.Message));
    }
    EXPECT_EQ(LiveFileMapCount(), withSources);
    EXPECT_EQ(dst.Bits, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Both, HalftoneRoutines, testing::ValuesIn(kHalftones),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
