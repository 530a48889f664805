// StretchDIBits against a plain per-pixel reference on random images,
// colour tables, rectangles and raster operations, for every source depth
// and every surface depth; plus the sources it must refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/Surfaces.h"
#include "toolkit/core/Gdi.h"

using testing_support::ColorQuad;
using testing_support::QuadColor;
using testing_support::RowValue;
using testing_support::SetRowValue;
using testing_support::TestSurface;

namespace {

// A source DIB with the picture it shows: Values holds, top row first, the
// index (palette depths) or 0xRRGGBB colour of every pixel.
struct Source {
  // Info carries the header and the colour table, Bits holds the bytes in storage order, and
  // Values holds the picture top row first.
  BITMAPINFO Info{};
  std::vector<uint8_t> Bits;
  std::vector<uint32_t> Values;
  int32_t Width = 0, Height = 0;
  uint32_t Value(int32_t x, int32_t y) const { return Values[size_t(y) * size_t(Width) + size_t(x)]; }
};

// Rounds a row up to a whole number of 32-bit words. For example, w = 5 at 24 bits gives (120 +
// 31) / 32 * 4 = 16 bytes.
int64_t Stride(int32_t w, int bits) { return (int64_t(w) * bits + 31) / 32 * 4; }

std::vector<RGBQUAD> RandomTable(std::mt19937& rng, size_t n) {
  std::uniform_int_distribution<uint32_t> colour(0, 0xFFFFFF);
  std::vector<RGBQUAD> t(n);
  for (auto& q : t) q = ColorQuad(colour(rng));
  return t;
}

// Palette depths get a random table. One time in four the table is short, with between 1 and 1 <<
// bits entries, and only the used entries are written into bmiColors.
void FillHeader(Source& s, int bits, DWORD compression, bool topDown, std::mt19937& rng) {
  auto& h = s.Info.bmiHeader;
  h.biSize = 40;
  h.biWidth = s.Width;
  h.biHeight = topDown ? -s.Height : s.Height;
  h.biPlanes = 1;
  h.biBitCount = WORD(bits);
  h.biCompression = compression;
  if (bits <= 8) {
    const int full = 1 << bits;
    // Now and then a short table, so that indices past it occur.
    const int used = std::uniform_int_distribution<int>(0, 3)(rng) == 0
                         ? std::uniform_int_distribution<int>(1, full)(rng)
                         : full;
    // A full table is written as either 0 or the full count, chosen at random, because both mean
    // the same table. A short table always gives its exact count.
    h.biClrUsed = (used == full && rng() % 2) ? 0 : DWORD(used);
    const auto table = RandomTable(rng, size_t(used));
    std::copy(table.begin(), table.end(), s.Info.bmiColors);
  }
}

Source RandomUncompressed(std::mt19937& rng, int32_t w, int32_t h, int bits, bool topDown) {
  Source s;
  s.Width = w;
  s.Height = h;
  FillHeader(s, bits, BI_RGB, topDown, rng);
  const int64_t stride = Stride(w, bits);
  // The rows start zeroed, so padding bytes are 0. Each pixel goes to its storage row, which is h
  // - 1 - y for a bottom-up image.
  s.Bits.assign(size_t(stride * h), 0);
  // Palette depths draw any index up to the full range, so values can lie past a short table. True
  // colour draws 0xRRGGBB values.
  std::uniform_int_distribution<uint32_t> value(0, bits <= 8 ? (1u << bits) - 1 : 0xFFFFFF);
  s.Values.resize(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t v = value(rng);
      s.Values[size_t(y) * size_t(w) + size_t(x)] = v;
      const int32_t stored = topDown ? y : h - 1 - y;
      SetRowValue(s.Bits.data() + stored * stride, bits, x, v);
    }
  return s;
}

// An RLE stream built from random encoded runs, absolute runs and in-row
// deltas, with the picture it decodes to.
Source RandomRle(std::mt19937& rng, int32_t w, int32_t h, int bits, bool topDown) {
  Source s;
  s.Width = w;
  s.Height = h;
  FillHeader(s, bits, bits == 8 ? BI_RLE8 : BI_RLE4, topDown, rng);
  // Values starts at 0, and pixels jumped over by a delta are taken to show value 0.
  s.Values.assign(size_t(w) * size_t(h), 0);
  auto& out = s.Bits;
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int maxValue = bits == 8 ? 255 : 15;
  for (int32_t stored = 0; stored < h; ++stored) {
    const int32_t y = topDown ? stored : h - 1 - stored;
    int32_t x = 0;
    while (x < w) {
      // A count byte holds at most 255, so the run length is capped there as well as by the pixels
      // left in the row.
      const int left = std::min<int32_t>(w - x, 255);
      const int kind = pick(0, 5);
      // The escape 0, 2, dx, 0 moves right by dx within the row. Since dx never exceeds what is
      // left, a delta can end exactly at the row's end.
      if (kind == 0 && left >= 2) {  // delta within the row
        const int dx = pick(1, std::min(left, 20));
        out.insert(out.end(), {0, 2, uint8_t(dx), 0});
        x += dx;
      } else if (kind <= 2 && left >= 3) {  // absolute run
        const int n = pick(3, std::min(left, 40));
        out.insert(out.end(), {0, uint8_t(n)});
        std::vector<int> px(static_cast<size_t>(n));
        for (auto& p : px) p = pick(0, maxValue);
        if (bits == 8) {
          for (int p : px) out.push_back(uint8_t(p));
          if (n % 2) out.push_back(0);
        } else {
          // Four-bit pixels are packed two per byte and padded to a 16-bit boundary. For example,
          // n = 5 needs 3 bytes and is padded to (5 + 3) / 4 * 2 = 4, while n = 3 gives 2.
          const int bytes = (n + 3) / 4 * 2;
          std::vector<uint8_t> packed(size_t(bytes), 0);
          // Even positions take the high nibble and odd positions the low one.
          for (int k = 0; k < n; ++k) packed[size_t(k / 2)] |= uint8_t(k % 2 == 0 ? px[size_t(k)] << 4 : px[size_t(k)]);
          out.insert(out.end(), packed.begin(), packed.end());
        }
        for (int k = 0; k < n; ++k) s.Values[size_t(y) * size_t(w) + size_t(x + k)] = uint32_t(px[size_t(k)]);
        x += n;
      } else {  // encoded run
        // An encoded run repeats one byte. Under RLE4 it alternates high and low nibbles, starting
        // high; for example, 3 and 0x5A decode to 5, A, 5.
        const int n = pick(1, std::min(left, 60));
        const uint8_t v = uint8_t(pick(0, 255));
        out.insert(out.end(), {uint8_t(n), v});
        for (int k = 0; k < n; ++k)
          s.Values[size_t(y) * size_t(w) + size_t(x + k)] = bits == 8 ? v : (k % 2 == 0 ? v >> 4 : v & 15);
        x += n;
      }
    }
    out.insert(out.end(), {0, 0});
  }
  out.insert(out.end(), {0, 1});
  s.Info.bmiHeader.biSizeImage = DWORD(out.size());
  return s;
}

// ---- the reference: one destination pixel at a time, straight from the rules.

uint32_t Nearest(const std::vector<RGBQUAD>& table, uint32_t rgb) {
  uint32_t best = 0;
  int bestD = 1 << 30;
  for (size_t i = 0; i < table.size(); ++i) {
    const int dr = int(table[i].rgbRed) - int((rgb >> 16) & 255);
    const int dg = int(table[i].rgbGreen) - int((rgb >> 8) & 255);
    const int db = int(table[i].rgbBlue) - int(rgb & 255);
    const int d = dr * dr + dg * dg + db * db;
    if (d < bestD) {
      bestD = d;
      best = uint32_t(i);
    }
  }
  return best;
}

// The surface value that shows the source pixel value.
uint32_t MapSource(const Source& s, uint32_t v, const TGdiBitmap& dest) {
  const auto& h = s.Info.bmiHeader;
  uint32_t rgb = v;
  bool indexed = h.biBitCount <= 8;
  size_t count = 0;
  if (indexed) {
    count = h.biClrUsed == 0 ? size_t(1) << h.biBitCount : h.biClrUsed;
    rgb = v < count ? QuadColor(s.Info.bmiColors[v]) : 0;
  }
  if (dest.BitCount > 8) return rgb;
  if (indexed && v < count && v < dest.ColorTable.size() && QuadColor(dest.ColorTable[v]) == rgb) return v;
  return Nearest(dest.ColorTable, rgb);
}

uint32_t SurfaceValueOf(const TGdiBitmap& dest, uint32_t rgb) {
  return dest.BitCount > 8 ? rgb : Nearest(dest.ColorTable, rgb);
}

// The raster-op code is bits 16 to 23 of rop. Each result bit is the code bit at index p * 4 + s *
// 2 + d; for example, SRCCOPY's 0xCC has bits 2, 3, 6 and 7 set, so the result equals s. The mask
// trims the result to the surface's value range, such as 0xF on 4 bits.
uint32_t ReferenceRop(DWORD rop, uint32_t p, uint32_t s, uint32_t d, const TGdiBitmap& dest) {
  const uint8_t code = uint8_t(rop >> 16);
  // Codes 0x00 and 0xFF are taken as the colours black and white. On a palette surface they
  // therefore become the nearest table entry rather than bit patterns.
  if (code == 0x00) return SurfaceValueOf(dest, 0x000000);
  if (code == 0xFF) return SurfaceValueOf(dest, 0xFFFFFF);
  const uint32_t mask = dest.BitCount > 8 ? 0xFFFFFF : (1u << dest.BitCount) - 1;
  uint32_t r = 0;
  for (int bit = 0; bit < 24; ++bit) {
    const int index = (((p >> bit) & 1) << 2) | (((s >> bit) & 1) << 1) | ((d >> bit) & 1);
    r |= uint32_t((code >> index) & 1) << bit;
  }
  return r & mask;
}

// Mirrors StretchDIBits' rectangle and raster-op arguments in call order.
struct Call {
  int XDest, YDest, DestWidth, DestHeight, XSrc, YSrc, SrcWidth, SrcHeight;
  DWORD Rop;
};

// The surface after the call, as values, top row first.
std::vector<uint32_t> Reference(const TestSurface& surface, const Source& s, const Call& c, COLORREF brush) {
  const TGdiBitmap& dest = *surface.Bitmap();
  std::vector<uint32_t> out;
  for (int32_t y = 0; y < surface.Height(); ++y)
    for (int32_t x = 0; x < surface.Width(); ++x) out.push_back(surface.Value(x, y));
  // Each rectangle is normalised to its low edge and absolute extent. The 64-bit sums keep start
  // plus extent from overflowing.
  const int64_t dx0 = std::min<int64_t>(c.XDest, int64_t(c.XDest) + c.DestWidth), dw = std::abs(c.DestWidth);
  const int64_t dy0 = std::min<int64_t>(c.YDest, int64_t(c.YDest) + c.DestHeight), dh = std::abs(c.DestHeight);
  const int64_t sx0 = std::min<int64_t>(c.XSrc, int64_t(c.XSrc) + c.SrcWidth), sw = std::abs(c.SrcWidth);
  const int64_t a = std::min<int64_t>(c.YSrc, int64_t(c.YSrc) + c.SrcHeight), sh = std::abs(c.SrcHeight);
  // The image is mirrored on an axis only when the destination and source extents differ in sign,
  // so two negative extents cancel.
  const bool mirrorX = (c.DestWidth < 0) != (c.SrcWidth < 0), mirrorY = (c.DestHeight < 0) != (c.SrcHeight < 0);
  const bool topDown = s.Info.bmiHeader.biHeight < 0;
  // A COLORREF holds 0x00BBGGRR. It is swapped to 0xRRGGBB and then mapped to the surface as a
  // solid pattern value.
  const uint32_t pattern = SurfaceValueOf(dest, ((brush & 255) << 16) | (brush & 0xFF00) | ((brush >> 16) & 255));
  for (int32_t y = 0; y < surface.Height(); ++y)
    for (int32_t x = 0; x < surface.Width(); ++x) {
      if (x < dx0 || x >= dx0 + dw || y < dy0 || y >= dy0 + dh) continue;
      // Samples the source at the destination pixel's centre, rounding down. For example, sw = 3
      // and dw = 2 give (1 * 3) / 4 = 0 and (3 * 3) / 4 = 2, so columns 0 and 2.
      int64_t i = ((2 * (x - dx0) + 1) * sw) / (2 * dw);
      int64_t k = ((2 * (y - dy0) + 1) * sh) / (2 * dh);
      if (mirrorX) i = sw - 1 - i;
      if (mirrorY) k = sh - 1 - k;
      const int64_t sx = sx0 + i;
      // k counts down the picture from the rectangle's top edge; DIB rows
      // count in storage order.
      const int64_t storedRow = topDown ? a + k : a + sh - 1 - k;
      const int64_t sy = topDown ? storedRow : s.Height - 1 - storedRow;
      // Samples outside the DIB leave the destination pixel unchanged.
      if (sx < 0 || sx >= s.Width || storedRow < 0 || storedRow >= s.Height) continue;
      uint32_t& d = out[size_t(y) * size_t(surface.Width()) + size_t(x)];
      d = ReferenceRop(c.Rop, pattern, MapSource(s, s.Value(int32_t(sx), int32_t(sy)), dest), d, dest);
    }
  return out;
}

std::vector<uint32_t> Values(const TestSurface& surface) {
  std::vector<uint32_t> out;
  for (int32_t y = 0; y < surface.Height(); ++y)
    for (int32_t x = 0; x < surface.Width(); ++x) out.push_back(surface.Value(x, y));
  return out;
}

struct SourceKind {
  std::string Name;
  int Bits;
  DWORD Compression;
};

void PrintTo(const SourceKind& k, std::ostream* os) { *os << k.Name; }

class StretchAgainstReference : public testing::TestWithParam<SourceKind> {};

// SRCCOPY appears twice, which doubles its chance of being drawn.
const DWORD kRops[] = {SRCCOPY, SRCCOPY, NOTSRCCOPY, SRCINVERT, SRCAND, SRCPAINT, SRCERASE, NOTSRCERASE,
                       MERGEPAINT, DSTINVERT, BLACKNESS, WHITENESS, PATCOPY, PATINVERT, 0x00B8074A /* PSDPxax */};

enum class Shape { OneToOne, Shrink, Enlarge, MirrorX, MirrorY, MirrorBoth, SourceMirrored, Overhanging };
const char* const kShapeNames[] = {"one to one", "shrink",          "enlarge",          "mirror x",
                                   "mirror y",   "mirror both",     "source mirrored",  "overhanging"};

TEST_P(StretchAgainstReference, MatchesPerPixelReference) {
  const SourceKind kind = GetParam();
  // The seed depends on the source kind, so each kind replays the same fixed sequence and a
  // failure can be rerun.
  std::mt19937 rng(0xC0FFEE + kind.Bits * 7 + kind.Compression);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // Five surface depths, eight shapes and three rounds give 120 calls per source kind.
  for (int destBits : {1, 4, 8, 24, 32})
    for (int shape = 0; shape < 8; ++shape)
      for (int round = 0; round < 3; ++round) {
        const int32_t sw = pick(1, 37), sh = pick(1, 29);
        const bool topDown = pick(0, 1) == 1;
        const Source s = kind.Compression == BI_RGB ? RandomUncompressed(rng, sw, sh, kind.Bits, topDown)
                                                    : RandomRle(rng, sw, sh, kind.Bits, topDown);
        std::vector<RGBQUAD> table;
        if (destBits <= 8) {
          // Some entries agree with the source's at the same index, some
          // repeat an earlier entry (ties), the rest are random.
          table = RandomTable(rng, size_t(pick(1, 1 << destBits)));
          for (size_t i = 0; i < table.size(); ++i) {
            const int r = pick(0, 3);
            // r is drawn once per entry, so the three branches are exclusive. i % 256 keeps the
            // read within 256 entries.
            if (r == 0 && kind.Bits <= 8) table[i] = s.Info.bmiColors[i % 256];
            if (r == 1 && i > 0) table[i] = table[size_t(pick(0, int(i) - 1))];
            if (r == 2 && i > 0 && kind.Bits <= 8) {  // the source's colour here and at an earlier entry
              table[i] = s.Info.bmiColors[i % 256];
              table[size_t(pick(0, int(i) - 1))] = table[i];
            }
          }
        }
        TestSurface surface(pick(1, 45), pick(1, 35), destBits, table, pick(0, 1) == 1);
        const uint32_t maxValue = destBits <= 8 ? (1u << destBits) - 1 : 0xFFFFFF;
        for (int32_t y = 0; y < surface.Height(); ++y)
          for (int32_t x = 0; x < surface.Width(); ++x)
            surface.SetValue(x, y, std::uniform_int_distribution<uint32_t>(0, maxValue)(rng));
        // SetDCBrushColor sets the colour that the pattern raster ops use. The reference receives
        // the same brush.
        const COLORREF brush = std::uniform_int_distribution<uint32_t>(0, 0xFFFFFF)(rng);
        SetDCBrushColor(surface.DC(), brush);

        // By default the call copies the whole source one to one, placed between -5 and 10 so that
        // it may overhang the surface's top or left edge.
        Call c{pick(-5, 10), pick(-5, 10), sw, sh, 0, 0, sw, sh, kRops[pick(0, int(std::size(kRops)) - 1)]};
        switch (Shape(shape)) {
          case Shape::OneToOne: break;
          case Shape::Shrink:
            c.DestWidth = pick(1, std::max(1, sw / 2 + 1));
            c.DestHeight = pick(1, std::max(1, sh / 2 + 1));
            break;
          case Shape::Enlarge:
            c.DestWidth = sw * pick(1, 3) + pick(0, 3);
            c.DestHeight = sh * pick(1, 3) + pick(0, 3);
            break;
          case Shape::MirrorX:
            // A negative width paired with XDest moved right by its size keeps the left edge. For
            // example, XDest 3 and width -10 become XDest 13, which covers columns 3 to 12.
            c.DestWidth = -pick(5, 50);
            c.XDest -= c.DestWidth;
            break;
          case Shape::MirrorY:
            c.DestHeight = -pick(5, 40);
            c.YDest -= c.DestHeight;
            break;
          case Shape::MirrorBoth:
            c.XDest += pick(5, 40);
            c.YDest += pick(5, 40);
            c.DestWidth = -pick(1, 50);
            c.DestHeight = -pick(1, 40);
            break;
          // The source rectangle starts at the far corner with negative extents, so the picture is
          // mirrored on both axes by the source alone.
          case Shape::SourceMirrored:
            c.XSrc = sw;
            c.SrcWidth = -sw;
            c.YSrc = sh;
            c.SrcHeight = -sh;
            c.DestWidth = pick(1, 50);
            break;
          case Shape::Overhanging:
            // The source rectangle may start before 0 or run past the picture. Samples outside it
            // must leave the surface untouched.
            c.XSrc = pick(-10, sw);
            c.YSrc = pick(-10, sh);
            c.SrcWidth = pick(1, 40);
            c.SrcHeight = pick(1, 40);
            c.DestWidth = pick(1, 60);
            c.DestHeight = pick(1, 60);
            break;
        }
        SCOPED_TRACE(kind.Name + " onto " + std::to_string(destBits) + " bits, " + kShapeNames[shape] + ", rop " +
                     std::to_string(c.Rop >> 16) + ", dest " + std::to_string(c.XDest) + "," +
                     std::to_string(c.YDest) + " " + std::to_string(c.DestWidth) + "x" +
                     std::to_string(c.DestHeight) + ", src " + std::to_string(c.XSrc) + "," + std::to_string(c.YSrc) +
                     " " + std::to_string(c.SrcWidth) + "x" + std::to_string(c.SrcHeight));
        // The expected values are computed before the call, because the call changes the surface
        // that Reference reads from.
        const auto expected = Reference(surface, s, c, brush);
        const int result = StretchDIBits(surface.DC(), c.XDest, c.YDest, c.DestWidth, c.DestHeight, c.XSrc, c.YSrc,
                                         c.SrcWidth, c.SrcHeight, s.Bits.data(), s.Bits.size(), &s.Info,
                                         DIB_RGB_COLORS, c.Rop);
        // Every case here expects the call to return |SrcHeight|. ASSERT stops the loops at the
        // first mismatch, so the trace names the failing call.
        EXPECT_EQ(result, std::abs(c.SrcHeight));
        ASSERT_EQ(Values(surface), expected);
      }
}

INSTANTIATE_TEST_SUITE_P(EverySourceDepth, StretchAgainstReference,
                         testing::Values(SourceKind{"bits1", 1, BI_RGB}, SourceKind{"bits4", 4, BI_RGB},
                                         SourceKind{"bits8", 8, BI_RGB}, SourceKind{"bits24", 24, BI_RGB},
                                         SourceKind{"bits32", 32, BI_RGB}, SourceKind{"rle8", 8, BI_RLE8},
                                         SourceKind{"rle4", 4, BI_RLE4}),
                         [](const auto& info) { return info.param.Name; });

// ---- sources that draw nothing.

struct Refusal {
  std::string Name;
  int Bits;
  DWORD Compression;
  std::vector<uint8_t> Bytes;  // empty: one byte short of the rows
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.Name; }

class StretchRefuses : public testing::TestWithParam<Refusal> {};

TEST_P(StretchRefuses, DrawsNothingAndReturnsZero) {
  const Refusal& r = GetParam();
  BITMAPINFO info{};
  // A 4 x 2 header with every table entry white, so any drawn pixel would leave the surface's zero
  // values.
  info.bmiHeader = BITMAPINFOHEADER{40, 4, 2, 1, WORD(r.Bits), r.Compression, 0, 0, 0, 0, 0};
  for (auto& c : info.bmiColors) c = RGBQUAD{255, 255, 255, 0};
  std::vector<uint8_t> bytes = r.Bytes;
  // For 24 bits, 12 bytes per row times 2 rows, minus 1, gives 23 bytes.
  if (bytes.empty()) bytes.assign(size_t(Stride(4, r.Bits) * 2 - 1), 0xFF);
  TestSurface surface(4, 2, 24);
  EXPECT_EQ(StretchDIBits(surface.DC(), 0, 0, 4, 2, 0, 0, 4, 2, bytes.data(), bytes.size(), &info, DIB_RGB_COLORS,
                          SRCCOPY),
            0);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(surface.Value(x, y), 0u) << x << "," << y;
}

// RLE8 at 4 bits and a stream without 0, 1 are refused. So is a run of 5 in a 4-byte stride, and a
// delta of 3 rows down in a 2-row image. Three end-of-lines in 2 rows are refused, as is a 9-pixel
// RLE4 run where a 4-byte stride holds 8 nibbles, and an absolute run of 4 with one data byte.
INSTANTIATE_TEST_SUITE_P(
    Sources, StretchRefuses,
    testing::Values(
        Refusal{"uncompressed_block_shorter_than_rows", 24, BI_RGB, {}},
        Refusal{"bits16_not_a_source", 16, BI_RGB, std::vector<uint8_t>(16, 0xFF)},
        Refusal{"bitfields_not_a_source", 32, BI_BITFIELDS, std::vector<uint8_t>(32, 0xFF)},
        Refusal{"rle8_with_4_bits", 4, BI_RLE8, {2, 1, 0, 1}},
        Refusal{"rle8_without_end_of_bitmap", 8, BI_RLE8, {4, 1, 0, 0, 4, 1}},
        Refusal{"rle8_run_past_the_stride", 8, BI_RLE8, {5, 1, 0, 1}},
        Refusal{"rle8_delta_below_the_rows", 8, BI_RLE8, {0, 2, 0, 3, 0, 1}},
        Refusal{"rle8_end_of_line_past_last_row", 8, BI_RLE8, {0, 0, 0, 0, 0, 0, 0, 1}},
        Refusal{"rle4_run_past_twice_the_stride", 4, BI_RLE4, {9, 0x11, 0, 1}},
        Refusal{"rle4_absolute_run_cut_short", 4, BI_RLE4, {0, 4, 0x11}}),
    [](const auto& info) { return info.param.Name; });

TEST(StretchDIBits, RleRunIntoRowPaddingIsDrawnWithThePaddingDropped) {
  // Width 3, stride 4: a writer that encodes the padding byte as a pixel.
  BITMAPINFO info{};
  // biClrUsed is 2. RGBQUAD lists blue, green, red, so entry 1 is the colour 0x102030.
  info.bmiHeader = BITMAPINFOHEADER{40, 3, 1, 1, 8, BI_RLE8, 0, 0, 0, 2, 0};
  info.bmiColors[1] = RGBQUAD{0x30, 0x20, 0x10, 0};
  // A run of 4 fits the 4-byte stride and so is accepted. The fourth pixel lands in the padding
  // and is dropped.
  const std::vector<uint8_t> stream = {4, 1, 0, 1};
  TestSurface surface(4, 1, 24);
  EXPECT_EQ(StretchDIBits(surface.DC(), 0, 0, 4, 1, 0, 0, 4, 1, stream.data(), stream.size(), &info, DIB_RGB_COLORS,
                          SRCCOPY),
            1);
  for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(surface.Value(x, 0), 0x102030u);
  EXPECT_EQ(surface.Value(3, 0), 0u) << "column 3 lies outside the 3-pixel source";
}

// A null DC, a null header, a zero destination width, a zero source height and palette-index usage
// each return 0, and nothing is drawn.
TEST(StretchDIBits, RefusesMissingContextInfoOrZeroExtents) {
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{40, 1, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  const uint8_t pixel[4] = {1, 2, 3, 0};
  TestSurface surface(2, 2, 24);
  EXPECT_EQ(StretchDIBits(nullptr, 0, 0, 1, 1, 0, 0, 1, 1, pixel, 4, &info, DIB_RGB_COLORS, SRCCOPY), 0);
  EXPECT_EQ(StretchDIBits(surface.DC(), 0, 0, 1, 1, 0, 0, 1, 1, pixel, 4, nullptr, DIB_RGB_COLORS, SRCCOPY), 0);
  EXPECT_EQ(StretchDIBits(surface.DC(), 0, 0, 0, 1, 0, 0, 1, 1, pixel, 4, &info, DIB_RGB_COLORS, SRCCOPY), 0);
  EXPECT_EQ(StretchDIBits(surface.DC(), 0, 0, 1, 1, 0, 0, 1, 0, pixel, 4, &info, DIB_RGB_COLORS, SRCCOPY), 0);
  EXPECT_EQ(StretchDIBits(surface.DC(), 0, 0, 1, 1, 0, 0, 1, 1, pixel, 4, &info, DIB_PAL_COLORS, SRCCOPY), 0);
  EXPECT_EQ(surface.Value(0, 0), 0u);
}

}  // namespace
