// Mapping pixels onto a Best palette: to the nearest entry, or by error
// diffusion that spares edges and noise.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "palettra/LuDIBErrors.h"
#include "dib/convert/best_nearest.h"
#include "dib/convert/best_palette.h"
#include "dib/convert/source_rows.h"

// The entry a colour is given: a fully transparent one the transparent
// entry, an opaque one the nearest opaque entry, any other the nearest
// entry of all (premultiplied distance). Ties go to the lowest entry. Not
// shareable between threads: one each.
class TBestNearest {
 public:
  explicit TBestNearest(const TBestPalette& Palette);

  uint8_t Find(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t Alpha) {
    if (Alpha == 255) return Opaque(Red, Green, Blue);
    if (Alpha == 0) return 0;
    return Translucent(BestColorOf(Red, Green, Blue, Alpha));
  }
  // Levels 0 .. 255; the palette has an opaque entry. Wide: see
  // TBestOpaqueNearest::Find.
  template <bool Wide = false>
  [[gnu::always_inline]] uint8_t Opaque(int32_t Red, int32_t Green, int32_t Blue) {
    return FOpaque->template Find<Wide>(Red, Green, Blue);
  }
  uint8_t Translucent(const TBestColor& Color) const;

 private:
  std::optional<TBestOpaqueNearest> FOpaque;
  std::vector<TBestColor> FColors;
};

// Maps the 24-bit or 32-bit (straight alpha) Rows onto Palette by
// serpentine Floyd-Steinberg error diffusion in premultiplied colour and
// alpha, writing BitCount-bit (8, 4 or 1) index rows to Dst. What a pixel
// receives is scaled down where the picture has edges or fine noise (the
// eye needs no dithering there, and it would only add grain), limited to
// a few palette steps, and held inside the palette's range. A pixel
// whose own colour is an entry takes it and passes nothing on; a fully
// transparent pixel takes the transparent entry, an opaque one an opaque
// entry, and neither passes alpha error on. The rows are diffused in fixed
// bands of kBestDitherBand rows, each from no carried error, so the result
// is the same for any LuWorkerThreads(). Progress is called 2^BitCount
// times, from the calling thread.
// Vectors: Widest takes the widest vector instructions the processor has
// that the diffusion was built for (AVX2 on x86-64), Plain those every
// processor of the architecture has; the bytes are the same.
constexpr int64_t kBestDitherBand = 256;
enum class TBestVectors { Widest, Plain };
void DitherToBestPalette(const TSourceRows& Rows, int SourceBits, const TBestPalette& Palette, int BitCount,
                         uint8_t* Dst, const TLuProgressProc& Progress, TBestVectors Vectors = TBestVectors::Widest);
