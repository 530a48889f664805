// The dispatcher: every (source, target) pair and both halftone targets from
// every source, checked for the result's storage and for the picture where the
// route is lossless; and the failure paths, which must leave the image and
// leak nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "dib/LuFileMap.h"
#include "palettra/LuConversion.h"
#include "palettra/LuInternalDIB.h"
#include "dib/convert/dispatcher.h"
#include "dib/convert/halftone.h"
#include "dib/convert/rle.h"
#include "tests/support/Records.h"

using namespace testing_support;

namespace {

const char* const kNames[] = {"1", "4", "4rle", "8", "8rle", "24", "halftone", "halftonebw"};

// A small picture with long runs (so every RLE target pays) and at most 16
// colours in distinct 5-6-5 cells (so every reduction is exact), white included
// for the mask rule.
std::vector<uint32_t> Picture(int w, int h, int colours) {
  static const uint32_t kColours[16] = {0xFFFFFF, 0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x808080,
                                        0xFFFF00, 0x00FFFF, 0xFF00FF, 0x400000, 0x004000, 0x000040,
                                        0xC0C0C0, 0x804000, 0x008040, 0x400080};
  std::vector<uint32_t> p;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.push_back(kColours[((x / 9) + y) % colours]);
  return p;
}

// Stores a picture (rows top to bottom) into a fresh storage of the format.
void Store(TLuInternalDIB& dib, TLuPixelFormat format) {
  const int w = 40, h = 6;
  const int bits = BitCountOf(format);
  // One-bit storage gets only the first two entries, white and black, so a 1-bit source holds the
  // picture exactly.
  const int colours = bits == 1 ? 2 : 16;
  const auto picture = Picture(w, h, colours);
  OwnedRecord rec = MakeRecord(w, h, bits);
  std::vector<uint32_t> palette;
  // Palette entries follow first appearance. With w = 40 and h = 6 the index (x/9 + y) % 16
  // reaches at most 4 + 5 = 9, so a 16-colour request gives only 10 entries.
  for (uint32_t c : picture)
    if (std::find(palette.begin(), palette.end(), c) == palette.end()) palette.push_back(c);
  for (size_t i = 0; i < palette.size(); ++i)
    rec.Data.Colors[i] = RGBQUAD{BYTE(palette[i]), BYTE(palette[i] >> 8), BYTE(palette[i] >> 16), 0};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = picture[size_t(y) * w + x];
      // 24-bit records store the colour itself, and indexed records store its position in the
      // palette built above.
      const uint32_t v = bits == 24 ? c : uint32_t(std::find(palette.begin(), palette.end(), c) - palette.begin());
      // Picture row y goes to record row h-1-y, so the record's row order is the reverse of the
      // picture's.
      SetPixel(rec.Data, x, h - 1 - y, v);
    }
  OwnedRecord stored;
  // The RLE sources are encoded from the uncompressed indexed record just filled, so they carry
  // the same palette and pixels.
  if (format == lpf4BitRLE) {
    Convert4BitRGBTo4BitRLE(rec.Data, stored.Data);
  } else if (format == lpf8BitRLE) {
    Convert8BitRGBTo8BitRLE(rec.Data, stored.Data);
  } else {
    stored = std::move(rec);
  }
  dib.Commit(stored.Data);
  // Commit hands the block to dib, and clearing Bits leaves stored with no pointer to it.
  stored.Data.Bits = nullptr;
}

// RLE data is decoded to plain indexed pixels first, so before and after compare colour by colour
// whatever the storage.
std::vector<uint32_t> Colours(const TLuDIBData& data) {
  OwnedRecord decoded;
  if (data.Header.biCompression == BI_RLE8) {
    Convert8BitRLETo8BitRGB(data, decoded.Data);
    return PictureColors(decoded.Data);
  }
  if (data.Header.biCompression == BI_RLE4) {
    Convert4BitRLETo4BitRGB(data, decoded.Data);
    return PictureColors(decoded.Data);
  }
  return PictureColors(data);
}

struct Pair {
  TLuPixelFormat Source;
  TLuPixelFormat Target;
  TLuConvertMode Mode;
};

std::vector<Pair> AllPairs() {
  std::vector<Pair> pairs;
  // Sources are the six storable formats 0..5, and targets add the two halftones 6 and 7. Only a
  // 24-bit source is tried in high mode: 6 × 7 low pairs plus 7 high pairs give 49 cases.
  for (int s = 0; s <= 5; ++s)
    for (int t = 0; t <= 7; ++t)
      for (TLuConvertMode m : {lcmLow, lcmHigh})
        if (s != t && (m == lcmLow || s == lpf24Bit)) pairs.push_back({TLuPixelFormat(s), TLuPixelFormat(t), m});
  return pairs;
}

class DispatcherRoutes : public ::testing::TestWithParam<Pair> {};

TEST_P(DispatcherRoutes, ResultHasTheTargetStorageAndThePictureSurvives) {
  const Pair p = GetParam();
  TLuInternalDIB dib;
  Store(dib, p.Source);
  const auto before = Colours(dib.Data);
  // The live file-map count before the conversion must match the count after, or an intermediate
  // block was left allocated.
  const int64_t blocks = LiveFileMapCount();
  int progressCalls = 0;
  // White is passed as the mask colour, which the 1-bit check below relies on.
  dib.SetPixelsFormat(p.Target, p.Mode, RGB(255, 255, 255), [&](int32_t) { ++progressCalls; });
  EXPECT_EQ(LiveFileMapCount(), blocks) << "intermediate blocks leaked";
  EXPECT_EQ(dib.PaletteChanged, 1);
  EXPECT_EQ(dib.Width, 40);
  EXPECT_EQ(dib.Height, 6);

  const auto after = Colours(dib.Data);
  const auto& h = dib.Data.Header;
  if (p.Target == lpfHalftone) {
    EXPECT_EQ(h.biBitCount, 8);
    EXPECT_EQ(h.biClrUsed, 215u);
    EXPECT_EQ(dib.GetPixelFormat(), lpf8Bit);
    // Every halftone index must stay below 210 even though 215 entries are declared used.
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 40; ++x) EXPECT_LT(GetPixel(dib.Data, x, y), 210u);
  } else if (p.Target == lpfHalftoneBW) {
    EXPECT_EQ(h.biBitCount, 1);
    EXPECT_EQ(h.biClrUsed, 2u);
    EXPECT_EQ(dib.GetPixelFormat(), lpf1Bit);
  } else {
    EXPECT_EQ(dib.GetPixelFormat(), p.Target);
    if (p.Target == lpf1Bit) {
      EXPECT_EQ(h.biClrUsed, 2u);
      // A 1-bit result keeps white as white and turns every other colour black.
      for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(after[i], before[i] == 0xFFFFFF ? 0xFFFFFFu : 0u) << "pixel " << i;
    } else {
      EXPECT_EQ(after, before);
    }
  }
  // As many calls as the route table announces for the pair.
  EXPECT_EQ(progressCalls, ProgressOf(p.Source, p.Target, false).Steps);
}

INSTANTIATE_TEST_SUITE_P(AllPairs, DispatcherRoutes, ::testing::ValuesIn(AllPairs()), [](const auto& info) {
  const Pair& p = info.param;
  // Gives names such as from_24_to_8rle_fine. Names come from kNames indexed by the format values,
  // so kNames' order must follow them.
  return std::string("from_") + kNames[p.Source] + "_to_" + kNames[p.Target] + (p.Mode == lcmHigh ? "_fine" : "");
});

// The conversion must throw an Exception whose message matches exactly. The bits pointer,
// compression, bit count and live block count must then be as before. A throw of another type is
// not caught here and fails the test.
void ExpectError(TLuInternalDIB& dib, TLuPixelFormat target, TLuConvertMode mode, const std::string& message) {
  const TLuDIBData before = dib.Data;
  const int64_t blocks = LiveFileMapCount();
  try {
    dib.SetPixelsFormat(target, mode, RGB(255, 255, 255), [](int32_t) {});
    ADD_FAILURE() << "converted to " << int(target);
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), message);
  }
  EXPECT_EQ(LiveFileMapCount(), blocks);
  EXPECT_EQ(dib.Data.Bits, before.Bits);
  EXPECT_EQ(dib.Data.Header.biCompression, before.Header.biCompression);
  EXPECT_EQ(dib.Data.Header.biBitCount, before.Header.biBitCount);
}

// Compared character for character with the thrown message, so the text must stay exactly as
// written.
const std::string kFormatError = "TLuIntenalDIB.SetPixelsFormat: PixelFormat Error";

TEST(Dispatcher, SameFormatAndImpossibleTargetsAreAssertions) {
  for (int f = 0; f <= 5; ++f) {
    TLuInternalDIB dib;
    Store(dib, TLuPixelFormat(f));
    ExpectError(dib, TLuPixelFormat(f), lcmLow, kFormatError);
    // Format 9 lies outside the eight formats that AllPairs uses.
    ExpectError(dib, TLuPixelFormat(9), lcmLow, kFormatError);
  }
}

TEST(Dispatcher, UnknownModeOnTrueColourReductionIsAnAssertion) {
  TLuInternalDIB dib;
  Store(dib, lpf24Bit);
  // Mode 3 is none of the modes used above. The 4- and 8-bit reductions refuse it with the format
  // error, while the 1-bit target below converts anyway.
  for (TLuPixelFormat t : {lpf4Bit, lpf4BitRLE, lpf8Bit, lpf8BitRLE}) ExpectError(dib, t, TLuConvertMode(3), kFormatError);
  dib.SetPixelsFormat(lpf1Bit, TLuConvertMode(3), RGB(255, 255, 255), {});
  EXPECT_EQ(dib.GetPixelFormat(), lpf1Bit);
}

TEST(Dispatcher, UnclassifiableImageRaisesBeforeConvertingForEveryTarget) {
  TLuInternalDIB dib;
  // A default image with only the compression set to RLE4 cannot be classified, so every target
  // fails in GetPixelFormat before any conversion starts.
  dib.Data.Header.biCompression = BI_RLE4;
  for (int t = 0; t <= 7; ++t)
    ExpectError(dib, TLuPixelFormat(t), lcmLow, "TLuInternalDIB.GetPixelFormat: Invalid DIB(8Bit)");
}

TEST(Dispatcher, RefusedRle8AfterRle4KeepsTheRle4Image) {
  // Alternating pixels 1, 2 are one run per byte in RLE4 but a literal in RLE8.
  OwnedRecord four = MakeRecord(64, 4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 64; ++x) SetPixel(four.Data, x, y, 1 + (x & 1));
  OwnedRecord rle4;
  Convert4BitRGBTo4BitRLE(four.Data, rle4.Data);
  TLuInternalDIB dib;
  dib.Commit(rle4.Data);
  rle4.Data.Bits = nullptr;
  // The cached palette handle must survive the refused conversion unchanged.
  dib.PaletteHandle = GetPaletteFromDIBInfos(dib.Data);
  const HPALETTE cached = dib.PaletteHandle;
  ExpectError(dib, lpf8BitRLE, lcmLow, "Convert8BitRGBTo8BitRLE: Compression Failed");
  EXPECT_EQ(dib.GetPixelFormat(), lpf4BitRLE);
  EXPECT_EQ(dib.PaletteHandle, cached);
}

TEST(Dispatcher, ProgressExceptionAbandonsTheChainCleanly) {
  TLuInternalDIB dib;
  Store(dib, lpf24Bit);
  const int64_t blocks = LiveFileMapCount();
  // The progress callback throws on its first call. The exception must reach the caller with no
  // blocks left alive and the image still 24-bit.
  EXPECT_THROW(dib.SetPixelsFormat(lpf8BitRLE, lcmHigh, 0, [](int32_t) { throw Exception("stop"); }), Exception);
  EXPECT_EQ(LiveFileMapCount(), blocks);
  EXPECT_EQ(dib.GetPixelFormat(), lpf24Bit);
}

TEST(Dispatcher, SharedStorageIsRefusedWithoutChange) {
  TLuInternalDIB dib;
  Store(dib, lpf8Bit);
  // A reference count of 2 makes the storage shared, so the conversion must throw ELuDIBAssert.
  // The count is set back to 1 before the dib goes out of scope.
  dib.RefCount = 2;
  const int64_t blocks = LiveFileMapCount();
  EXPECT_THROW(dib.SetPixelsFormat(lpf24Bit, lcmLow, 0, {}), ELuDIBAssert);
  EXPECT_EQ(LiveFileMapCount(), blocks);
  EXPECT_EQ(dib.GetPixelFormat(), lpf8Bit);
  dib.RefCount = 1;
}

}  // namespace
