// Mapping onto a Best palette.
//
// Design record
// - The diffusion is the serpentine Floyd-Steinberg of dither.h in the same
//   integer units (sixteenths of a level, shares summed in 256ths), in the
//   palette's premultiplied space, with alpha as a fourth channel; it keeps
//   that diffusion's range hold and exact-colour rule, and its step limit
//   at four palette steps instead of one: a fitted palette's steps are
//   uneven, and one median step kept smooth areas from dithering across
//   their wider gaps (0.4 to 0.9 dB of blurred PSNR on the photographs).
// - Selective: what a pixel receives is scaled by a share (sixteenths) that
//   falls with the picture's local contrast there (the larger of the
//   horizontal and vertical second differences, largest channel). Smooth
//   areas, where banding shows, get the most of it; edges and texture,
//   where the eye sees no banding and dithering only adds grain, get less,
//   so SSIM rises with the blurred PSNR instead of falling (pngquant's
//   dither map does the same with its edge and noise maps).
// - Bands: fixed stretches of rows, each started with no carried error, so
//   two threads can diffuse at once and any worker count gives the same
//   bytes. A band starts as the top row of a picture does; nothing shows.
//   The same independence lets one thread run several bands side by side,
//   a pixel of each in turn: within a band every pixel waits for the one
//   before (its error, then the nearest search), and the other bands' work
//   fills that wait. Side by side or not, each band's bytes are the same.
// - Nor does it matter which thread works a band: each thread has its own
//   bands, but works them in turns of a few rows from a shared schedule,
//   handing each band's carried error on, so a thread done early takes
//   over part of the other's bands. Measured on the photograph, two
//   threads: with both processors equally fast, 76 ms against 75 dealt out
//   once; whenever one ran slower (another process on it, or the virtual
//   machine's phases), 100 ms against 117, where dealt out once one thread
//   waited 35-50 ms for the other.
// - Per pixel only the dependent chain is left: a row's contrast shares and
//   which pixels are an entry's own colour are found beforehand (a bit
//   filter turns most pixels away before the exact table; with AVX2,
//   sixteen pixels at a time, which took an eighth off the mapping), and
//   the shares passed to the next row are kept in registers until their
//   column is complete, then stored once.
#include "dib/convert/best_mapping.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PALETTRA_BEST_WIDE_VECTORS 1
#include <immintrin.h>
#endif

#include "dib/convert/band_schedule.h"
#include "dib/convert/color_table.h"
#include "dib/convert/dither.h"
#include "dib/convert/reduce_rows.h"
#include "dib/convert/row_bands.h"

TBestNearest::TBestNearest(const TBestPalette& Palette) {
  RGBQUAD opaque[256];
  uint8_t entry[256];
  int32_t count = 0;
  for (size_t i = 0; i < Palette.Entries.size(); ++i) {
    const TBestEntry& e = Palette.Entries[i];
    FColors.push_back(BestColorOf(e.Red, e.Green, e.Blue, e.Alpha));
    if (e.Alpha != 255) continue;
    opaque[count] = RGBQUAD{e.Blue, e.Green, e.Red, 0};
    entry[count++] = uint8_t(i);
  }
  if (count > 0) FOpaque.emplace(std::span<const RGBQUAD>(opaque, size_t(count)), entry);
}

uint8_t TBestNearest::Translucent(const TBestColor& Color) const {
  uint32_t best = 0, bestDistance = UINT32_MAX;
  for (size_t i = 0; i < FColors.size(); ++i) {
    const uint32_t d = BestDistance(Color, FColors[i]);
    if (d < bestDistance) {
      bestDistance = d;
      best = uint32_t(i);
    }
  }
  return uint8_t(best);
}

namespace {

// The share of its received error a pixel takes (sixteenths): Most where
// the picture is smooth, falling to Least as the contrast there (second
// difference in levels, largest channel) passes EdgeStart, over EdgeSpan
// levels. Measured on the benchmark photographs with bench/quality.py
// against pngquant's dithering: with 256 colours these give a higher
// blurred PSNR and SSIM; a 16-colour palette's large steps grain more, so
// edges and texture take less of it there.
struct TShares {
  int32_t Most, Least, EdgeStart, EdgeSpan;
};
constexpr TShares kFineShares{14, 6, 10, 20};
constexpr TShares kCoarseShares{13, 4, 6, 12};  // palettes of 16 entries or fewer
// Contrast is kept in a byte, held at 255: past EdgeStart + EdgeSpan every
// contrast takes the least share anyway. The wide preparation looks shares
// up in 32 steps from EdgeStart on.
constexpr int32_t kMostContrast = 255;
static_assert(kFineShares.EdgeStart + kFineShares.EdgeSpan < kMostContrast && kFineShares.EdgeSpan < 32);
static_assert(kCoarseShares.EdgeStart + kCoarseShares.EdgeSpan < kMostContrast && kCoarseShares.EdgeSpan < 32);

// How many bands one thread diffuses side by side, a pixel of each in turn:
// a pixel's error feeds the next, so one band is a chain of dependent steps
// (the nearest search among them) that leaves the processor waiting; the
// bands' chains are independent and fill those waits. Three leave waits
// unfilled: four took a tenth less time on one thread. Six are as fast as
// four there (the photograph's twelve bands in two groups or three); on
// two threads, six bands each run as one group instead of three and three
// took a seventh less time.
constexpr int kSideBySide = 6;
// Rows a thread works its bands for before giving them back (see
// TBandSchedule): short enough that the last turns end close together,
// long enough that handing a band's state between threads costs nothing.
constexpr int64_t kBestDitherStretch = 16;

// Red, green, blue and alpha, side by side; integers only, so the same on
// every architecture.
typedef int32_t TLanes __attribute__((vector_size(16)));

#ifdef PALETTRA_BEST_WIDE_VECTORS
// Helpers of the wide preparation (see TBestDiffusion::PrepareSixteens).
#define PALETTRA_WIDE __attribute__((target("avx2"), always_inline)) inline

// Eight pixels of 3 bytes from P on: four in each 128-bit half, in its
// first 12 bytes.
PALETTRA_WIDE __m256i EightPixels(const uint8_t* P) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(P))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + 12)), 1);
}
// Their colours, 0x00RRGGBB, a lane each.
PALETTRA_WIDE __m256i Colors(__m256i Pixels) {
  return _mm256_shuffle_epi8(Pixels, _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1,
                                                      2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1));
}
// Byte C of each pixel, a lane each.
PALETTRA_WIDE __m256i Channel(__m256i Pixels, char C) {
  return _mm256_shuffle_epi8(Pixels, _mm256_setr_epi8(C, -1, -1, -1, char(C + 3), -1, -1, -1, char(C + 6), -1, -1, -1,
                                                      char(C + 9), -1, -1, -1, C, -1, -1, -1, char(C + 3), -1, -1, -1,
                                                      char(C + 6), -1, -1, -1, char(C + 9), -1, -1, -1));
}
// Each pixel's largest byte, a lane each.
PALETTRA_WIDE __m256i LargestChannels(__m256i Pixels) {
  return _mm256_max_epu8(_mm256_max_epu8(Channel(Pixels, 0), Channel(Pixels, 1)), Channel(Pixels, 2));
}
// Of eight colours, a lane each, which have their bit set in a filter of
// 2^Bits bits indexed by the top bits of colour x Multiplier: a bit each.
template <int Bits, uint32_t Multiplier>
PALETTRA_WIDE uint32_t FilterBits(__m256i Colors, const uint32_t* Filter) {
  const __m256i bit = _mm256_srli_epi32(_mm256_mullo_epi32(Colors, _mm256_set1_epi32(int32_t(Multiplier))), 32 - Bits);
  const __m256i words = _mm256_i32gather_epi32(reinterpret_cast<const int*>(Filter), _mm256_srli_epi32(bit, 5), 4);
  const __m256i low5 = _mm256_set1_epi32(31);
  // The bit to the top of its lane.
  const __m256i top = _mm256_sllv_epi32(words, _mm256_sub_epi32(low5, _mm256_and_si256(bit, low5)));
  return uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(top)));
}
#undef PALETTRA_WIDE
#endif

// The diffusion of the bands of one thread. Alpha: 32-bit pixels of any
// kind; otherwise 24-bit, all opaque. Wide: run only on processors with
// AVX2 (see TBestOpaqueNearest::Find).
template <bool Alpha, bool Wide>
class TBestDiffusion {
 public:
  static constexpr int kBytes = Alpha ? 4 : 3;

  // One band's state. Errors are kept for red, green, blue and alpha in
  // every column, also for 24-bit pixels (alpha's stays 0), so a column is
  // one aligned group of four.
  struct TBand {
    explicit TBand(int32_t Width) : Carried(Columns(Width)), Next(Columns(Width)), Share(size_t(Width)),
                                    Own(size_t(Width)), Indices(size_t(Width)) {}
    // What the row before passes to each column (column x at x + 1; the
    // two border columns absorb what falls off the row), in 256ths of a
    // level, and what this row passes on.
    std::vector<TLanes> Carried, Next;
    std::vector<uint8_t> Share;  // sixteenths
    std::vector<int16_t> Own;    // the entry an opaque pixel's own colour is, else -1
    std::vector<uint8_t> Indices;
    const uint8_t* Colors = nullptr;
  };

  TBestDiffusion(const TBestPalette& Palette, int32_t Width)
      : FNearest(Palette), FWidth(Width), FContrast(size_t(kBytes) * size_t(Width)) {
    RGBQUAD rgb[256];
    int32_t opaque = 0;
    FLow = TLanes{16 * 255, 16 * 255, 16 * 255, 0};
    FHigh = TLanes{0, 0, 0, 0};
    std::fill(FFilter, FFilter + kFilterWords, 0u);
    for (size_t i = 0; i < Palette.Entries.size(); ++i) {
      const TBestEntry& e = Palette.Entries[i];
      const TBestColor c = BestColorOf(e.Red, e.Green, e.Blue, e.Alpha);
      FEntry[i] = TLanes{4 * c.V[0], 4 * c.V[1], 4 * c.V[2], 4 * c.V[3]};
      // An opaque pixel's alpha is no error: its entry's alpha lane is 0.
      FOpaqueEntry[i] = TLanes{4 * c.V[0], 4 * c.V[1], 4 * c.V[2], 0};
      if (e.Alpha != 255) continue;
      rgb[opaque++] = RGBQUAD{e.Blue, e.Green, e.Red, 0};
      const int32_t v[3] = {e.Red, e.Green, e.Blue};
      for (int k = 0; k < 3; ++k) {
        FLow[k] = std::min(FLow[k], 16 * v[k]);
        FHigh[k] = std::max(FHigh[k], 16 * v[k]);
      }
      const uint32_t color = (uint32_t(e.Red) << 16) | (uint32_t(e.Green) << 8) | e.Blue;
      FExact.Insert(color, uint32_t(i));
      const uint32_t bit = FilterBit(color);
      FFilter[bit / 32] |= 1u << (bit % 32);
    }
    // Without opaque entries only non-opaque pixels are diffused: their step.
    if (opaque == 0)
      for (const TBestEntry& e : Palette.Entries) rgb[opaque++] = RGBQUAD{e.Blue, e.Green, e.Red, 0};
    // Four steps: enough to cross a smooth area's wider gaps between
    // entries, never a runaway.
    const int32_t limit = 4 * CarriedLimit({rgb, size_t(std::max(opaque, 1))});
    FLimit = TLanes{limit, limit, limit, limit};
    const TShares& s = Palette.Entries.size() > 16 ? kFineShares : kCoarseShares;
    for (int32_t contrast = 0; contrast <= kMostContrast; ++contrast)
      FShareOf[contrast] =
          uint8_t(std::clamp(s.Most - (contrast - s.EdgeStart) * (s.Most - s.Least) / s.EdgeSpan, s.Least, s.Most));
    FEdgeStart = s.EdgeStart;
  }

  // A band starts from no carried error.
  static void Restart(TBand& Band) { Band.Carried.assign(Band.Next.size(), TLanes{0, 0, 0, 0}); }

  // Row Y of each of Count bands (rows of the same parity), a pixel of each
  // in turn; the indices land in each band's Indices.
  template <int Count>
  [[gnu::always_inline]] void Rows(TBand* const* Bands, const TSourceRows& Rows, const int64_t* Y) {
    for (int b = 0; b < Count; ++b) Prepare(*Bands[b], Rows, Y[b]);
    const bool forward = (Y[0] & 1) == 0;
    const int32_t step = forward ? 1 : -1;
    int32_t x = forward ? 0 : FWidth - 1;
    // Each band's 7/16 of the previous pixel's error, and the next row's
    // column behind the pixel and its own column, still taking shares.
    TLanes ahead[Count], behind[Count], below[Count];
    for (int b = 0; b < Count; ++b) ahead[b] = behind[b] = below[b] = TLanes{0, 0, 0, 0};
    for (int32_t n = 0; n < FWidth; ++n, x += step)
      for (int b = 0; b < Count; ++b) Pixel(*Bands[b], x, step, ahead[b], behind[b], below[b]);
    for (int b = 0; b < Count; ++b) {
      // The last pixel's column takes no more; the border column is never read.
      Bands[b]->Next[size_t(x - step + 1)] = behind[b];
      Bands[b]->Carried.swap(Bands[b]->Next);
    }
  }

 private:
  static size_t Columns(int32_t Width) { return size_t(Width) + 2; }

  static constexpr int kFilterBits = 16;
  static constexpr int kFilterWords = (1 << kFilterBits) / 32;
  static constexpr uint32_t kFilterMultiplier = 2654435761u;
  static uint32_t FilterBit(uint32_t Color) { return (Color * kFilterMultiplier) >> (32 - kFilterBits); }

  // Each pixel's share of its received error and whether its colour is an
  // opaque entry's; the row's pixels; no error carried from the left yet.
  [[gnu::always_inline]] void Prepare(TBand& Band, const TSourceRows& Rows, int64_t Y) {
    const uint8_t* row = Rows.Row(Y);
    const uint8_t* up = Rows.Row(Y > 0 ? Y - 1 : Y);
    const uint8_t* down = Rows.Row(Y + 1 < Rows.Height ? Y + 1 : Y);
    Band.Colors = row;
    // The larger of the horizontal and vertical second difference, byte by
    // byte; a row's end takes itself for the missing neighbour.
    const int32_t bytes = kBytes * FWidth;
    uint8_t* contrast = FContrast.data();
    auto at = [&](int32_t i, int32_t Left, int32_t Right) {
      const int32_t twice = 2 * row[i];
      contrast[i] = uint8_t(std::min(
          std::max(std::abs(twice - Left - Right), std::abs(twice - up[i] - down[i])), kMostContrast));
    };
    // The ends apart, so the middle runs without a test (and in vector lanes).
    const int32_t edge = std::min(kBytes, bytes);
    for (int32_t i = 0; i < edge; ++i) at(i, row[i], row[i + kBytes < bytes ? i + kBytes : i]);
    for (int32_t i = edge; i < bytes - kBytes; ++i) at(i, row[i - kBytes], row[i + kBytes]);
    for (int32_t i = std::max(edge, bytes - kBytes); i < bytes; ++i) at(i, row[i - kBytes], row[i]);
    int32_t x = 0;
#ifdef PALETTRA_BEST_WIDE_VECTORS
    if constexpr (Wide && !Alpha) x = PrepareSixteens(Band, row);
#endif
    for (; x < FWidth; ++x) {
      const uint8_t* c = contrast + kBytes * x;
      Band.Share[size_t(x)] = FShareOf[std::max(c[0], std::max(c[1], c[2]))];
      const uint8_t* p = row + kBytes * x;
      const uint32_t color = (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
      const uint32_t bit = FilterBit(color);
      Band.Own[size_t(x)] = Own(color, (FFilter[bit / 32] >> (bit % 32)) & 1 && (!Alpha || p[3] == 255));
    }
  }

  // The entry an opaque pixel's colour is, or -1; Maybe: the filter lets it through.
  [[gnu::always_inline]] int16_t Own(uint32_t Color, bool Maybe) const {
    const uint32_t* own = Maybe ? FExact.Find(Color) : nullptr;
    return own ? int16_t(*own) : int16_t(-1);
  }

#ifdef PALETTRA_BEST_WIDE_VECTORS
  // What the loop after the contrast in Prepare does, for 24-bit pixels,
  // sixteen at a time in AVX2 lanes, as far as the row's loads allow; how
  // many pixels are done (the loop does the rest).
  __attribute__((target("avx2"))) int32_t PrepareSixteens(TBand& Band, const uint8_t* Row) const {
    // Shares from the edge's start on, in two tables of 16 steps.
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(FShareOf + FEdgeStart));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(FShareOf + FEdgeStart + 16));
    const __m128i start = _mm_set1_epi8(char(FEdgeStart)), last = _mm_set1_epi8(31), fifteen = _mm_set1_epi8(15);
    const __m128i none = _mm_set1_epi16(-1);
    // A group's loads end 52 bytes on, 4 past its pixels.
    const int32_t groups = std::max(0, (kBytes * FWidth - 4) / 48);
    for (int32_t g = 0; g < groups; ++g) {
      const int32_t x = 16 * g;
      // Sixteen contrasts in pixel order: lanes' bottom bytes, then the halves.
      const __m256i both = _mm256_packus_epi16(
          _mm256_packus_epi32(LargestChannels(EightPixels(FContrast.data() + 3 * x)),
                              LargestChannels(EightPixels(FContrast.data() + 3 * x + 24))),
          _mm256_setzero_si256());
      const __m128i m = _mm_unpacklo_epi32(_mm256_castsi256_si128(both), _mm256_extracti128_si256(both, 1));
      const __m128i step = _mm_min_epu8(_mm_subs_epu8(m, start), last);
      const __m128i share = _mm_blendv_epi8(_mm_shuffle_epi8(low, step), _mm_shuffle_epi8(high, step),
                                            _mm_cmpgt_epi8(step, fifteen));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(Band.Share.data() + x), share);
      const __m256i p0 = Colors(EightPixels(Row + 3 * x)), p1 = Colors(EightPixels(Row + 3 * x + 24));
      const uint32_t maybe = FilterBits<kFilterBits, kFilterMultiplier>(p0, FFilter) |
                             FilterBits<kFilterBits, kFilterMultiplier>(p1, FFilter) << 8;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(Band.Own.data() + x), none);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(Band.Own.data() + x + 8), none);
      if (maybe == 0) continue;
      alignas(32) uint32_t color[16];
      _mm256_store_si256(reinterpret_cast<__m256i*>(color), p0);
      _mm256_store_si256(reinterpret_cast<__m256i*>(color + 8), p1);
      for (uint32_t bits = maybe; bits != 0; bits &= bits - 1) {
        const int k = __builtin_ctz(bits);
        Band.Own[size_t(x + k)] = Own(color[k], true);
      }
    }
    return 16 * groups;
  }
#endif

  [[gnu::always_inline]] void Pixel(TBand& Band, int32_t x, int32_t Step, TLanes& Ahead, TLanes& Behind,
                                    TLanes& Below) {
    const uint8_t* p = Band.Colors + kBytes * x;
    const uint8_t alpha = Alpha ? p[3] : 255;
    TLanes error{0, 0, 0, 0};
    uint8_t index = 0;
    if (Band.Own[size_t(x)] >= 0) {
      index = uint8_t(Band.Own[size_t(x)]);
    } else if (alpha != 0) {
      const TLanes in = Band.Carried[size_t(x + 1)];
      const TLanes taken = (((in + Ahead + 8) >> 4) * Band.Share[size_t(x)]) >> 4;
      const TLanes received = Clamp(taken, -FLimit, FLimit);
      if (alpha == 255) {
        const TLanes level{16 * p[2], 16 * p[1], 16 * p[0], 0};
        const TLanes a = Clamp(level + received, FLow, FHigh);
        const TLanes q = (a + 8) >> 4;
        index = FNearest.template Opaque<Wide>(q[0], q[1], q[2]);
        error = a - FOpaqueEntry[index];
      } else {
        const TBestColor c = BestColorOf(p[2], p[1], p[0], alpha);
        const TLanes own{4 * c.V[0], 4 * c.V[1], 4 * c.V[2], 4 * c.V[3]};
        const TLanes a = Clamp(own + received, TLanes{0, 0, 0, 0}, TLanes{16 * 255, 16 * 255, 16 * 255, 16 * 255});
        const TLanes q = (a + 2) >> 2;  // the search takes quarters of a level
        index = FNearest.Translucent(TBestColor{{q[0], q[1], q[2], q[3]}});
        error = a - FEntry[index];
      }
    }
    Band.Indices[size_t(x)] = index;
    // Floyd-Steinberg's 7, 3, 5, 1: the column behind this pixel in the next
    // row is complete with this pixel's share.
    Band.Next[size_t(x + 1 - Step)] = Behind + 3 * error;
    Behind = Below + 5 * error;
    Below = error;
    Ahead = 7 * error;
  }

  [[gnu::always_inline]] static TLanes Clamp(TLanes V, TLanes Low, TLanes High) {
    const TLanes up = V < Low ? Low : V;
    return up > High ? High : up;
  }

  TBestNearest FNearest;
  int32_t FWidth;
  std::vector<uint8_t> FContrast;  // a row's, byte by byte
  uint8_t FShareOf[kMostContrast + 1];
  int32_t FEdgeStart;
  TColorTable FExact;  // opaque entry colour -> its entry
  uint32_t FFilter[kFilterWords];  // a bit set for each opaque entry's colour: most pixels are no entry
  TLanes FEntry[256];        // premultiplied, in sixteenths
  TLanes FOpaqueEntry[256];  // the same, alpha 0
  TLanes FLow, FHigh;        // the opaque entries' range; alpha's 0
  TLanes FLimit;
};

// What the threads share: the palette, the schedule of turns, and each
// band's carried error between its turns. Each thread has its own nearest
// search: one shared by both threads, its cells built once, made the
// mapping slower on the photograph (78-83 ms instead of 74-78 on two
// threads), as each new cell's lines then pass between the processors.
struct TShared {
  const TBestPalette& Palette;
  TBandSchedule Schedule;
  std::vector<std::vector<TLanes>> Carried;
};

// The turns the schedule gives thread Thread, written to Dst; Done(rows of
// the picture done) after each. Inlined into each variant below.
template <bool Alpha, bool Wide>
[[gnu::always_inline]] inline void DiffuseBands(const TSourceRows& Rows, TShared& Shared, int Thread, int BitCount,
                                                uint8_t* Dst, const std::function<void(int64_t)>& Done) {
  using TDiffusion = TBestDiffusion<Alpha, Wide>;
  const int32_t width = Rows.Width;
  const int64_t stride = DibStride(width, BitCount);
  TBandSchedule& schedule = Shared.Schedule;
  TDiffusion diffusion(Shared.Palette, width);
  std::vector<typename TDiffusion::TBand> states(size_t(kSideBySide), typename TDiffusion::TBand{width});
  std::vector<TBandSchedule::TTurn> turns;
  while (schedule.Take(Thread, turns)) {
    const int count = int(turns.size());
    typename TDiffusion::TBand* band[kSideBySide];
    for (int b = 0; b < count; ++b) {
      band[b] = &states[size_t(b)];
      if (turns[size_t(b)].First == turns[size_t(b)].Band * kBestDitherBand)
        TDiffusion::Restart(*band[b]);
      else
        band[b]->Carried.swap(Shared.Carried[size_t(turns[size_t(b)].Band)]);
    }
    // Turns come longest first: as the shorter ones end, the others go on
    // side by side without them.
    for (int64_t i = 0; turns[0].First + i < turns[0].End; ++i) {
      int active = count;
      while (turns[size_t(active - 1)].First + i >= turns[size_t(active - 1)].End) --active;
      int64_t y[kSideBySide];
      for (int b = 0; b < active; ++b) y[b] = turns[size_t(b)].First + i;
      switch (active) {
        case 6: diffusion.template Rows<6>(band, Rows, y); break;
        case 5: diffusion.template Rows<5>(band, Rows, y); break;
        case 4: diffusion.template Rows<4>(band, Rows, y); break;
        case 3: diffusion.template Rows<3>(band, Rows, y); break;
        case 2: diffusion.template Rows<2>(band, Rows, y); break;
        default: diffusion.template Rows<1>(band, Rows, y); break;
      }
      for (int b = 0; b < active; ++b) {
        const uint8_t* indices = band[b]->Indices.data();
        WriteIndexRow(BitCount, width, Dst + y[b] * stride, [indices](int32_t x) { return indices[size_t(x)]; });
      }
    }
    for (int b = 0; b < count; ++b) band[b]->Carried.swap(Shared.Carried[size_t(turns[size_t(b)].Band)]);
    Done(schedule.Give(turns));
  }
}

// The variants: the plain one every processor of the architecture runs,
// and on x86-64 one for processors with AVX2, whose 32-bit lane products,
// minima and maxima and 256-bit lanes save about a quarter of the
// instructions. Integers only, so both give the same bytes.
template <bool Alpha>
void DiffuseBandsPlain(const TSourceRows& Rows, TShared& Shared, int Thread, int BitCount, uint8_t* Dst,
                       const std::function<void(int64_t)>& Done) {
  DiffuseBands<Alpha, false>(Rows, Shared, Thread, BitCount, Dst, Done);
}
#ifdef PALETTRA_BEST_WIDE_VECTORS
template <bool Alpha>
__attribute__((target("avx2"))) void DiffuseBandsWide(const TSourceRows& Rows, TShared& Shared, int Thread,
                                                      int BitCount, uint8_t* Dst,
                                                      const std::function<void(int64_t)>& Done) {
  DiffuseBands<Alpha, true>(Rows, Shared, Thread, BitCount, Dst, Done);
}
#endif

template <bool Alpha>
void Diffuse(const TSourceRows& Rows, const TBestPalette& Palette, int BitCount, uint8_t* Dst,
             const TLuProgressProc& Progress, TBestVectors Vectors) {
  const int64_t steps = int64_t(1) << BitCount;
  if (Rows.Width <= 0 || Rows.Height == 0) {
    for (int64_t i = 0; Progress && i < steps; ++i) Progress(0);
    return;
  }
  auto run = &DiffuseBandsPlain<Alpha>;
#ifdef PALETTRA_BEST_WIDE_VECTORS
  if (Vectors == TBestVectors::Widest && __builtin_cpu_supports("avx2")) run = &DiffuseBandsWide<Alpha>;
#endif
  const int64_t bands = (Rows.Height + kBestDitherBand - 1) / kBestDitherBand;
  const int threads = int(std::min<int64_t>(RowBandCount(Rows.Height, Rows.Stride), bands));
  const int most = int(std::min<int64_t>((bands + threads - 1) / threads, kSideBySide));
  TShared shared{Palette, TBandSchedule(Rows.Height, kBestDitherBand, threads, most, kBestDitherStretch),
                 std::vector<std::vector<TLanes>>(size_t(bands))};
  int64_t called = 0;
  RunRowBands(threads, threads, [&](int Thread, int64_t, int64_t) {
    // The calling thread reports for all of them.
    const auto done = [&](int64_t RowsDone) {
      if (Thread == 0 && Progress)
        for (const int64_t due = steps * RowsDone / Rows.Height; called < due; ++called) Progress(0);
    };
    try {
      run(Rows, shared, Thread, BitCount, Dst, done);
    } catch (...) {
      shared.Schedule.GiveUp();
      throw;
    }
  });
  for (; Progress && called < steps; ++called) Progress(0);
}

}  // namespace

void DitherToBestPalette(const TSourceRows& Rows, int SourceBits, const TBestPalette& Palette, int BitCount,
                         uint8_t* Dst, const TLuProgressProc& Progress, TBestVectors Vectors) {
  if (SourceBits == 32) return Diffuse<true>(Rows, Palette, BitCount, Dst, Progress, Vectors);
  Diffuse<false>(Rows, Palette, BitCount, Dst, Progress, Vectors);
}
