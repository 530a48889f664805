// Error-diffusion halftones onto the fixed 215-colour palette and onto black
// and white.
//
// Both share one diffusion scheme: a serpentine scan in which each pixel
// gathers 12/32 of the error of the pixel before it in the scan (left error),
// 12/32 of the pixel above and 5/32 of the pixel above and behind; an error is
// the chosen level minus the adjusted value, per channel. The weights sum to
// 29/32, so an error fades instead of building up.
//
// Choices that matter:
// - Integer arithmetic only, the weighted sum divided by 32 truncating towards
//   zero. Errors live in two rows of w + 2 signed 16-bit entries per channel:
//   entries 0 and w + 1 are never written and stay 0, so the borders need no
//   tests. The rows are swapped, not copied, at each new row: every entry the
//   new row reads from its "current" row is written first.
// - The scan is one chain: each pixel waits for the error of the one before
//   it, and an odd row starts where the even row above it ended, so no two
//   pixels can be decided at once and the time is the length of that chain.
//   The colour halftone shortens it. Its channels never meet (a level is
//   chosen per channel), and everything a pixel takes from the row above is
//   known before the row starts, so those terms are computed ahead, a piece
//   of the row at a time. What is left on the chain per channel is an add,
//   a conditional move, a shift and one load: the index is the weighted sum
//   minus 32 x the source value, which turns "value minus the truncated sum
//   / 32" into a floor division, and the table holds 12 x the error, the
//   next pixel's term, directly. A second table gives the error for the row
//   below and the channel's share of the palette index in one value. On one
//   core this is about 1.4 times as fast as deciding each pixel from its
//   sum (the benchmark's "halftone/colour" rows time both forms).
// - In the colour halftone no error exceeds 32 in magnitude (the widest
//   level step is blue's 64), so adjusted values stay within -29 .. 284; the
//   tables are built for exactly that and a static_assert checks the bound.
//   The black-and-white errors reach a few thousand at most (fixed point
//   255 x 32 / 3), still inside 16 bits; its sums are taken in 32 bits and
//   it keeps the plain per-pixel form, its channels being tied by the sum.
// - Palette sources are turned into colour triples a row at a time, so the
//   memory beside the output grows with the width, not the image.
#include "dib/convert/halftone.h"

#include "dib/LuFileMap.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "dib/convert/palette_row.h"
#include "dib/convert/source_rows.h"

namespace {

// ---- The colour halftone ---------------------------------------------------

constexpr int32_t kMaxColourError = 32;
// |S| = |12 U + 12 L + 5 D|: the weighted sum before the division by 32.
constexpr int32_t kMaxSum = 29 * kMaxColourError;
constexpr int32_t kLowestAdjusted = 0 - kMaxSum / 32;
constexpr int32_t kHighestAdjusted = 255 + kMaxSum / 32;

// The chain's index: m = S' - 32 c, where S' is the sum S made ready for a
// floor division (S + 31 when S < 0, so that floor(S' / 32) is S / 32
// truncated) and c the source value. Then floor(m / 32) = trunc(S / 32) - c,
// the adjusted value negated. Indices are kept with kLowestM taken off, a
// multiple of 32, so that m >> 5 is floor(m / 32) - kLowestK: a table index.
constexpr int32_t kLowestK = (-(kMaxSum - 31) - 32 * 255 - 31) / 32;  // floor of the lowest m / 32
constexpr int32_t kLowestM = 32 * kLowestK;
constexpr int32_t kHighestK = kMaxSum >> 5;
constexpr int32_t kSpanK = kHighestK - kLowestK + 1;
static_assert(-kHighestK <= kLowestAdjusted && -kLowestK >= kHighestAdjusted);

// One channel's decision: the level index of an adjusted value, by the
// first value of each level above the lowest.
template <size_t N>
constexpr int32_t LevelIndex(const std::array<int, N>& Starts, int32_t v) {
  int32_t i = 0;
  while (i < int32_t(N) && v >= Starts[size_t(i)]) ++i;
  return i;
}

// Indexed by floor(m / 32) - kLowestK: the adjusted value negated, offset.
struct TChannelTables {
  int16_t Carry[kSpanK];    // 12 x the error: the next pixel's left term
  // The error times 256 plus the level index times the channel's weight:
  // what the row below needs and what the pixel's index is summed from,
  // in one load (the weighted indices add up to at most 209, so the low
  // byte of the three channels' sum is the index).
  int16_t Outcome[kSpanK];
};

template <size_t N>
constexpr TChannelTables MakeChannelTables(const std::array<uint8_t, N + 1>& Levels, const std::array<int, N>& Starts,
                                           int32_t Weight) {
  TChannelTables t{};
  for (int32_t k = 0; k < kSpanK; ++k) {
    const int32_t v = -(k + kLowestK);
    const int32_t i = LevelIndex(Starts, v);
    const int32_t error = Levels[size_t(i)] - v;
    t.Carry[k] = int16_t(12 * error);
    t.Outcome[k] = int16_t(error * 256 + i * Weight);
  }
  return t;
}

template <size_t N>
constexpr int32_t LargestError(const std::array<uint8_t, N + 1>& Levels, const std::array<int, N>& Starts) {
  int32_t largest = 0;
  for (int32_t v = kLowestAdjusted; v <= kHighestAdjusted; ++v) {
    const int32_t e = Levels[size_t(LevelIndex(Starts, v))] - v;
    largest = std::max(largest, e < 0 ? -e : e);
  }
  return largest;
}

// Red's top level begins at 231 and green's at 234, not at the midpoints.
constexpr std::array<int, 5> kRedStarts{26, 77, 128, 179, 231};
constexpr std::array<int, 6> kGreenStarts{22, 64, 107, 150, 193, 234};
constexpr std::array<int, 4> kBlueStarts{32, 96, 160, 224};
// The bound the tables rest on holds for every value they can meet.
static_assert(LargestError<5>(kHalftoneRedLevels, kRedStarts) <= kMaxColourError);
static_assert(LargestError<6>(kHalftoneGreenLevels, kGreenStarts) <= kMaxColourError);
static_assert(LargestError<4>(kHalftoneBlueLevels, kBlueStarts) <= kMaxColourError);

// Blue, green, red: the order of a 24-bit pixel's bytes.
constexpr TChannelTables kChannels[3] = {MakeChannelTables<4>(kHalftoneBlueLevels, kBlueStarts, 1),
                                         MakeChannelTables<6>(kHalftoneGreenLevels, kGreenStarts, 5),
                                         MakeChannelTables<5>(kHalftoneRedLevels, kRedStarts, 35)};

// The chain's index for one channel: Base + Carry, plus 31 when the sum
// Carry - NegatedAbove is negative (the truncation towards zero), without a
// branch: the sign is as good as random, and a mispredicted jump costs more
// than the chain. GCC makes a jump of it, so on x86-64 the compare and the
// conditional move are spelt out, the compare reading its operand straight
// from memory. The index is never negative, so the 32-bit add's zero
// extension makes it a 64-bit index for free.
inline uint64_t ChainIndex(const int32_t& NegatedAbove, const int32_t& Base, int64_t Carry) {
  const uint64_t whenPositive = uint32_t(Base + int32_t(Carry));
  const uint64_t whenNegative = whenPositive + 31;
#if defined(__x86_64__)
  uint64_t m = whenPositive;
  asm("cmp %[negated], %k[carry]\n\tcmovl %[neg], %[m]"
      : [m] "+r"(m)
      : [negated] "m"(NegatedAbove), [carry] "r"(Carry), [neg] "r"(whenNegative)
      : "cc");
  return m;
#else
  return int32_t(Carry) < NegatedAbove ? whenNegative : whenPositive;
#endif
}

// The colour diffusion, row by row. The error rows hold each pixel's
// outcome (error x 256 + index share); rows, terms and source bytes are all
// in the source's order (blue, green, red per pixel), so the preparation is
// one element-wise pass over 3 x w values. Per channel and column it yields
// -(12 U + 5 D) and the chain's index before the left term is added,
// 12 U + 5 D - 32 c - kLowestM.
class TColourDiffusion {
 public:
  explicit TColourDiffusion(int32_t Width) : FWidth(Width), FPrev(3 * (size_t(Width) + 2)), FCur(FPrev.size()) {}

  // The row goes in pieces of kPiece columns, each prepared just before it
  // is scanned, so that its terms are still in the first-level cache.
  void Row(int64_t y, const uint8_t* Bgr, uint8_t* Target) {
    std::swap(FPrev, FCur);
    int64_t carry[3] = {0, 0, 0};
    if (y & 1) {
      for (int32_t end = FWidth; end > 0; end -= kPiece) {
        const int32_t begin = std::max(end - kPiece, 0);
        Prepare<true>(Bgr, begin, end);
        Scan<true>(Target, begin, end, carry);
      }
    } else {
      for (int32_t begin = 0; begin < FWidth; begin += kPiece) {
        const int32_t end = std::min(begin + kPiece, FWidth);
        Prepare<false>(Bgr, begin, end);
        Scan<false>(Target, begin, end, carry);
      }
    }
  }

 private:
  static constexpr int32_t kPiece = 512;

  template <bool Backward>
  void Prepare(const uint8_t* Bgr, int32_t Begin, int32_t End) {
    const int32_t n = 3 * (End - Begin);
    const int16_t* up = FPrev.data() + 3 * (Begin + 1);
    const int16_t* behind = up + (Backward ? 3 : -3);
    const uint8_t* source = Bgr + 3 * Begin;
    for (int32_t i = 0; i < n; ++i) {
      const int32_t a = 12 * (up[i] >> 8) + 5 * (behind[i] >> 8);  // the outcomes' errors
      FNegatedAbove[i] = -a;
      FBase[i] = a - 32 * source[i] - kLowestM;
    }
  }

  // Carry: 12 x the left error of each channel, handed from piece to piece.
  template <bool Backward>
  void Scan(uint8_t* Target, int32_t Begin, int32_t End, int64_t* Carry) {
    int16_t* cur = FCur.data() + 3 * (Begin + 1);
    uint8_t* target = Target + Begin;
    int64_t carry[3] = {Carry[0], Carry[1], Carry[2]};
    const int64_t count = End - Begin;
    for (int64_t n = 0; n < count; ++n) {
      const int64_t x = Backward ? count - 1 - n : n;
      uint32_t index = 0;
      for (int ch = 0; ch < 3; ++ch) {
        const int64_t i = 3 * x + ch;
        const uint64_t m = ChainIndex(FNegatedAbove[i], FBase[i], carry[ch]);
        const int16_t outcome = kChannels[ch].Outcome[m >> 5];
        carry[ch] = kChannels[ch].Carry[m >> 5];
        cur[i] = outcome;
        index += uint32_t(outcome);
      }
      target[x] = uint8_t(index);
    }
    for (int ch = 0; ch < 3; ++ch) Carry[ch] = carry[ch];
  }

  int32_t FWidth;
  std::vector<int16_t> FPrev, FCur;  // w + 2 outcome triples; triple x + 1 for column x
  int32_t FNegatedAbove[3 * kPiece], FBase[3 * kPiece];
};

// ---- The black-and-white halftone ------------------------------------------

class TMonoDiffusion {
 public:
  explicit TMonoDiffusion(int32_t Width) : FWidth(Width), FPrev(3 * (size_t(Width) + 2)), FCur(FPrev.size()) {}

  void Row(int64_t y, const uint8_t* Bgr, uint8_t* Target) {
    std::swap(FPrev, FCur);
    if (y & 1) Scan<true>(Bgr, Target);
    else Scan<false>(Bgr, Target);
  }

 private:
  // Error rows hold triples in red, green, blue order, entry x + 1 for column x.
  template <bool Backward>
  void Scan(const uint8_t* Bgr, uint8_t* Target) {
    int32_t leftR = 0, leftG = 0, leftB = 0;
    for (int32_t n = 0; n < FWidth; ++n) {
      const int32_t x = Backward ? FWidth - 1 - n : n;
      const int16_t* up = FPrev.data() + 3 * (x + 1);
      const int16_t* behind = Backward ? up + 3 : up - 3;
      const uint8_t* c = Bgr + 3 * x;
      const int32_t r = c[2] - (12 * up[0] + 12 * leftR + 5 * behind[0]) / 32;
      const int32_t g = c[1] - (12 * up[1] + 12 * leftG + 5 * behind[1]) / 32;
      const int32_t b = c[0] - (12 * up[2] + 12 * leftB + 5 * behind[2]) / 32;
      // Without a branch: on mid-tones the choice flips unpredictably.
      const int32_t white = r + g + b >= 384;
      const int32_t level = -white & 255;
      leftR = level - r;
      leftG = level - g;
      leftB = level - b;
      Target[x >> 3] |= uint8_t(white << (7 - (x & 7)));
      int16_t* e = FCur.data() + 3 * (x + 1);
      e[0] = int16_t(leftR);
      e[1] = int16_t(leftG);
      e[2] = int16_t(leftB);
    }
  }

  int32_t FWidth;
  std::vector<int16_t> FPrev, FCur;
};

// ---- What both share -------------------------------------------------------

// Checks, the target block, the source rows as colour triples (blue, green,
// red per pixel), and the record; TDiffusion does the rows.
template <class TDiffusion, size_t N>
void Halftone(const char* Name, int TargetBits, const std::array<RGBQUAD, N>& Palette, const TLuDIBData& Src,
              TLuDIBData& Dst) {
  DIBAssert(Src.Header.biCompression == BI_RGB, std::string(Name) + ": Invalid DIB Format");
  const int32_t width = Src.Header.biWidth;
  const int64_t rows = Src.Header.biHeight < 0 ? -int64_t(Src.Header.biHeight) : int64_t(Src.Header.biHeight);
  const int64_t stride = DibStride(width, TargetBits);
  TLuPixelBlock block(stride * rows);
  // A block exists only when there are pixels, so this is "at the first pixel".
  const int bits = Src.Header.biBitCount;
  DIBAssert(IsStoredBitCount(bits), std::string(Name) + ": Invalid Bit Count");
  const TSourceRows source = SourceRows(Src, Name);

  TDiffusion diffusion(width);
  std::vector<uint8_t> colours(bits == 24 ? 0 : 3 * size_t(width));
  const TPaletteRow palette(bits == 24 ? 8 : bits, Src.Colors);
  for (int64_t y = 0; y < rows; ++y) {
    const uint8_t* bgr = source.Row(y);
    if (bits != 24) {
      palette.ToTrueColor(bgr, width, colours.data());
      bgr = colours.data();
    }
    diffusion.Row(y, bgr, block.Bits() + y * stride);
  }
  TLuDIBData result = block.Commit(Src, TargetBits, BI_RGB, 0);
  result.Header.biClrUsed = DWORD(N);
  for (size_t i = 0; i < N; ++i) result.Colors[i] = Palette[i];
  Dst = result;
}

}  // namespace

void ConvertToHalfTone(const TLuDIBData& Src, TLuDIBData& Dst) {
  Halftone<TColourDiffusion>("ConvertToHalfTone", 8, kHalftonePalette, Src, Dst);
}

void ConvertToHalfToneBW(const TLuDIBData& Src, TLuDIBData& Dst) {
  Halftone<TMonoDiffusion>("ConvertToHalfToneBW", 1, kHalftoneMonoPalette, Src, Dst);
}
