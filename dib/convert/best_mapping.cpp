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
#include "dib/convert/best_mapping.h"

#include <algorithm>
#include <cstdlib>

#include "dib/convert/color_table.h"
#include "dib/convert/dither.h"
#include "dib/convert/reduce_rows.h"
#include "dib/convert/row_bands.h"

TBestNearest::TBestNearest(const TBestPalette& Palette) {
  RGBQUAD opaque[256];
  int32_t count = 0;
  for (size_t i = 0; i < Palette.Entries.size(); ++i) {
    const TBestEntry& e = Palette.Entries[i];
    FColors.push_back(BestColorOf(e.Red, e.Green, e.Blue, e.Alpha));
    if (e.Alpha != 255) continue;
    opaque[count] = RGBQUAD{e.Blue, e.Green, e.Red, 0};
    FOpaqueEntry[count++] = uint8_t(i);
  }
  if (count > 0) FOpaque.emplace(std::span<const RGBQUAD>(opaque, size_t(count)));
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

// One band's diffusion, row after row. Alpha: 32-bit pixels of any kind;
// otherwise 24-bit, all opaque.
template <bool Alpha>
class TBestDiffusion {
 public:
  static constexpr int kBytes = Alpha ? 4 : 3;
  static constexpr int kChannels = Alpha ? 4 : 3;

  TBestDiffusion(const TBestPalette& Palette, int32_t Width)
      : FNearest(Palette),
        FShares(Palette.Entries.size() > 16 ? kFineShares : kCoarseShares),
        FWidth(Width),
        FCarried(Columns()),
        FNext(Columns()),
        FShare(size_t(Width)) {
    RGBQUAD rgb[256];
    int32_t opaque = 0;
    FLow[0] = FLow[1] = FLow[2] = 16 * 255;
    FHigh[0] = FHigh[1] = FHigh[2] = 0;
    for (size_t i = 0; i < Palette.Entries.size(); ++i) {
      const TBestEntry& e = Palette.Entries[i];
      const TBestColor c = BestColorOf(e.Red, e.Green, e.Blue, e.Alpha);
      for (int k = 0; k < 4; ++k) FEntry[i][k] = 4 * c.V[k];
      if (e.Alpha != 255) continue;
      rgb[opaque++] = RGBQUAD{e.Blue, e.Green, e.Red, 0};
      const int32_t v[3] = {e.Red, e.Green, e.Blue};
      for (int k = 0; k < 3; ++k) {
        FLow[k] = std::min(FLow[k], 16 * v[k]);
        FHigh[k] = std::max(FHigh[k], 16 * v[k]);
      }
      FExact.Insert((uint32_t(e.Red) << 16) | (uint32_t(e.Green) << 8) | e.Blue, uint32_t(i));
    }
    // Without opaque entries only non-opaque pixels are diffused: their step.
    if (opaque == 0)
      for (const TBestEntry& e : Palette.Entries) rgb[opaque++] = RGBQUAD{e.Blue, e.Green, e.Red, 0};
    // Four steps: enough to cross a smooth area's wider gaps between
    // entries, never a runaway.
    FLimit = 4 * CarriedLimit({rgb, size_t(std::max(opaque, 1))});
  }

  // A band starts from no carried error.
  void Restart() { std::fill(FCarried.begin(), FCarried.end(), 0); }

  void Row(const TSourceRows& Rows, int64_t Y, uint8_t* Indices) {
    Shares(Rows, Y);
    const uint8_t* colors = Rows.Row(Y);
    std::fill(FNext.begin(), FNext.end(), 0);
    const bool forward = (Y & 1) == 0;
    const int32_t step = forward ? 1 : -1;
    int32_t x = forward ? 0 : FWidth - 1;
    int32_t ahead[4] = {0, 0, 0, 0};  // 7/16 of the previous pixel's error, in 256ths
    for (int32_t n = 0; n < FWidth; ++n, x += step) {
      const uint8_t* p = colors + kBytes * x;
      const uint8_t alpha = Alpha ? p[3] : 255;
      if (alpha == 0) {
        Indices[x] = 0;
        std::fill(ahead, ahead + 4, 0);
        continue;
      }
      if (alpha == 255) {
        if (const uint32_t* own = FExact.Find((uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0])) {
          Indices[x] = uint8_t(*own);
          std::fill(ahead, ahead + 4, 0);
          continue;
        }
      }
      const int32_t* in = &FCarried[size_t(kChannels) * size_t(x + 1)];
      const int32_t share = FShare[size_t(x)];
      int32_t received[4];
      for (int k = 0; k < kChannels; ++k)
        received[k] = std::clamp((((in[k] + ahead[k] + 8) >> 4) * share) >> 4, -FLimit, FLimit);
      int32_t error[4] = {0, 0, 0, 0};
      uint8_t index;
      if (alpha == 255) {
        const int32_t level[3] = {p[2], p[1], p[0]};
        int32_t a[3];
        for (int k = 0; k < 3; ++k) a[k] = std::clamp(16 * level[k] + received[k], FLow[k], FHigh[k]);
        index = FNearest.Opaque((a[0] + 8) >> 4, (a[1] + 8) >> 4, (a[2] + 8) >> 4);
        for (int k = 0; k < 3; ++k) error[k] = a[k] - FEntry[index][k];
      } else {
        const TBestColor c = BestColorOf(p[2], p[1], p[0], alpha);
        int32_t a[4];
        for (int k = 0; k < 4; ++k) a[k] = std::clamp(4 * c.V[k] + received[k], 0, 16 * 255);
        index = FNearest.Translucent(TBestColor{{(a[0] + 2) >> 2, (a[1] + 2) >> 2, (a[2] + 2) >> 2, (a[3] + 2) >> 2}});
        for (int k = 0; k < 4; ++k) error[k] = a[k] - FEntry[index][k];
      }
      Indices[x] = index;
      int32_t* behind = &FNext[size_t(kChannels) * size_t(x + 1 - step)];
      int32_t* below = &FNext[size_t(kChannels) * size_t(x + 1)];
      int32_t* beyond = &FNext[size_t(kChannels) * size_t(x + 1 + step)];
      for (int k = 0; k < kChannels; ++k) {
        ahead[k] = 7 * error[k];
        behind[k] += 3 * error[k];
        below[k] += 5 * error[k];
        beyond[k] += error[k];
      }
    }
    FCarried.swap(FNext);
  }

 private:
  size_t Columns() const { return size_t(kChannels) * (size_t(FWidth) + 2); }

  // The share of its received error each pixel of row Y takes.
  void Shares(const TSourceRows& Rows, int64_t Y) {
    const uint8_t* row = Rows.Row(Y);
    const uint8_t* up = Rows.Row(Y > 0 ? Y - 1 : Y);
    const uint8_t* down = Rows.Row(Y + 1 < Rows.Height ? Y + 1 : Y);
    for (int32_t x = 0; x < FWidth; ++x) {
      const int32_t left = kBytes * (x > 0 ? x - 1 : x), right = kBytes * (x + 1 < FWidth ? x + 1 : x);
      const int32_t at = kBytes * x;
      int32_t contrast = 0;
      for (int k = 0; k < 3; ++k) {
        const int32_t twice = 2 * row[at + k];
        contrast = std::max(contrast, std::max(std::abs(twice - row[left + k] - row[right + k]),
                                               std::abs(twice - up[at + k] - down[at + k])));
      }
      const TShares& s = FShares;
      FShare[size_t(x)] =
          std::clamp(s.Most - (contrast - s.EdgeStart) * (s.Most - s.Least) / s.EdgeSpan, s.Least, s.Most);
    }
  }

  TBestNearest FNearest;
  TShares FShares;
  TColorTable FExact;  // opaque entry colour -> its entry
  int32_t FEntry[256][4];  // premultiplied, in sixteenths
  int32_t FLow[3], FHigh[3];
  int32_t FLimit;
  int32_t FWidth;
  std::vector<int32_t> FCarried, FNext;
  std::vector<int32_t> FShare;
};

template <bool Alpha>
void Diffuse(const TSourceRows& Rows, const TBestPalette& Palette, int BitCount, uint8_t* Dst,
             const TLuProgressProc& Progress) {
  const int32_t width = std::max(Rows.Width, 0);
  if (width == 0 || Rows.Height == 0) {
    for (int i = 0; Progress && i < (1 << BitCount); ++i) Progress(0);
    return;
  }
  const int64_t stride = DibStride(width, BitCount);
  const int64_t bands = (Rows.Height + kBestDitherBand - 1) / kBestDitherBand;
  const int threads = RowBandCount(Rows.Height, Rows.Stride);
  const int64_t steps = int64_t(1) << BitCount;
  int64_t called = 0;
  RunRowBands(int(std::min<int64_t>(threads, bands)), bands, [&](int Part, int64_t FirstBand, int64_t EndBand) {
    TBestDiffusion<Alpha> diffusion(Palette, width);
    std::vector<uint8_t> indices(static_cast<size_t>(width));
    for (int64_t band = FirstBand; band < EndBand; ++band) {
      diffusion.Restart();
      const int64_t end = std::min(Rows.Height, (band + 1) * kBestDitherBand);
      for (int64_t y = band * kBestDitherBand; y < end; ++y) {
        diffusion.Row(Rows, y, indices.data());
        WriteIndexRow(BitCount, width, Dst + y * stride, [&indices](int32_t x) { return indices[size_t(x)]; });
      }
      // The calling thread's part stands for all of them.
      if (Part == 0 && Progress)
        for (const int64_t due = steps * (band + 1 - FirstBand) / (EndBand - FirstBand); called < due; ++called)
          Progress(0);
    }
  });
  for (; Progress && called < steps; ++called) Progress(0);
}

}  // namespace

void DitherToBestPalette(const TSourceRows& Rows, int SourceBits, const TBestPalette& Palette, int BitCount,
                         uint8_t* Dst, const TLuProgressProc& Progress) {
  if (SourceBits == 32) return Diffuse<true>(Rows, Palette, BitCount, Dst, Progress);
  Diffuse<false>(Rows, Palette, BitCount, Dst, Progress);
}
