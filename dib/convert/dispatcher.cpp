// The conversion dispatcher: every (source format, target format) pair maps to
// a chain of at most three conversion routines and how it reports progress,
// held as one table of data.
// The chain runs on temporary records; the storage is replaced only after the
// last routine succeeded, and every intermediate block is released whatever
// happens, so a refused conversion (a compression that does not pay, bad RLE
// data) leaves the image exactly as it was.
#include "dib/convert/dispatcher.h"

#include <array>

#include "palettra/LuDIBErrors.h"
#include "dib/LuFileMap.h"
#include "dib/convert/composite.h"
#include "dib/convert/expand.h"
#include "dib/convert/halftone.h"
#include "dib/convert/mono.h"
#include "dib/convert/reduce_8to4.h"
#include "dib/convert/reduce_best.h"
#include "dib/convert/reduce_fast.h"
#include "dib/convert/reduce_fine.h"
#include "dib/convert/reduce_options.h"
#include "dib/convert/rle.h"
#include "dib/messages.h"

namespace {

enum class TStep : uint8_t {
  None,
  DecodeRle8,
  DecodeRle4,
  EncodeRle8,
  EncodeRle4,
  Expand1To4,
  Expand1To8,
  Expand4To8,
  Expand1To24,
  Expand4To24,
  Expand8To24,
  Mono24,
  Mono8,
  Mono4,
  Reduce8To4,
  Reduce24To4,  // Normal or Fine by the convert mode, then as the options ask
  Reduce24To8,
  Halftone,
  HalftoneBW,
  Composite32,  // a 32-bit image's alpha over the options' background
  Reduce32To4,  // palette and entry alpha from colour and alpha together
  Reduce32To8,
  Widen24To32,  // every pixel opaque
};

using TChain = std::array<TStep, 3>;
using enum TStep;

// A conversion: the chain of routines from Source to Target, and how it
// reports progress: the palette search calls the progress callback Steps
// times (0: the conversion is not announced), under Notice.
struct TRoute {
  TLuPixelFormat Source;
  TLuPixelFormat Target;
  TChain Chain;
  int32_t Steps = 0;
  const char* Notice = nullptr;
};

// Every pair of the six storage formats, and from 32 bits. A 32-bit image
// keeps its alpha where the target can hold it (the palette formats, whose
// entries then carry alpha); every other target is reached from its colours
// over the background. A pair missing here (source and target equal) cannot
// be converted.
constexpr TRoute kRoutes[] = {
    {lpf1Bit, lpf4Bit, {Expand1To4}},
    {lpf1Bit, lpf4BitRLE, {Expand1To4, EncodeRle4}},
    {lpf1Bit, lpf8Bit, {Expand1To8}},
    {lpf1Bit, lpf8BitRLE, {Expand1To8, EncodeRle8}},
    {lpf1Bit, lpf24Bit, {Expand1To24}},

    {lpf4Bit, lpf1Bit, {Mono4}},
    {lpf4Bit, lpf4BitRLE, {EncodeRle4}},
    {lpf4Bit, lpf8Bit, {Expand4To8}},
    {lpf4Bit, lpf8BitRLE, {Expand4To8, EncodeRle8}},
    {lpf4Bit, lpf24Bit, {Expand4To24}},

    {lpf4BitRLE, lpf1Bit, {DecodeRle4, Mono4}},
    {lpf4BitRLE, lpf4Bit, {DecodeRle4}},
    {lpf4BitRLE, lpf8Bit, {DecodeRle4, Expand4To8}},
    {lpf4BitRLE, lpf8BitRLE, {DecodeRle4, Expand4To8, EncodeRle8}},
    {lpf4BitRLE, lpf24Bit, {DecodeRle4, Expand4To24}},

    {lpf8Bit, lpf1Bit, {Mono8}},
    {lpf8Bit, lpf4Bit, {Reduce8To4}, 16, "PixelFormat 8Bit -> 4Bit"},
    {lpf8Bit, lpf4BitRLE, {Reduce8To4, EncodeRle4}, 16, "PixelFormat 8Bit -> 4BitRLE"},
    {lpf8Bit, lpf8BitRLE, {EncodeRle8}},
    {lpf8Bit, lpf24Bit, {Expand8To24}},

    {lpf8BitRLE, lpf1Bit, {DecodeRle8, Mono8}},
    {lpf8BitRLE, lpf4Bit, {DecodeRle8, Reduce8To4}, 16, "PixelFormat 8BitRLE -> 4Bit"},
    {lpf8BitRLE, lpf4BitRLE, {DecodeRle8, Reduce8To4, EncodeRle4}, 16, "PixelFormat 8BitRLE -> 4BitRLE"},
    {lpf8BitRLE, lpf8Bit, {DecodeRle8}},
    {lpf8BitRLE, lpf24Bit, {DecodeRle8, Expand8To24}},

    {lpf24Bit, lpf1Bit, {Mono24}},
    {lpf24Bit, lpf4Bit, {Reduce24To4}, 16, "PixelFormat 24Bit -> 4Bit"},
    {lpf24Bit, lpf4BitRLE, {Reduce24To4, EncodeRle4}, 16, "PixelFormat 24Bit -> 4BitRLE"},
    {lpf24Bit, lpf8Bit, {Reduce24To8}, 256, "PixelFormat 24Bit -> 8Bit"},
    {lpf24Bit, lpf8BitRLE, {Reduce24To8, EncodeRle8}, 256, "PixelFormat 24Bit -> 8BitRLE"},

    {lpf32Bit, lpf1Bit, {Composite32, Mono24}},
    {lpf32Bit, lpf4Bit, {Reduce32To4}},
    {lpf32Bit, lpf4BitRLE, {Composite32, Reduce24To4, EncodeRle4}},
    {lpf32Bit, lpf8Bit, {Reduce32To8}},
    {lpf32Bit, lpf8BitRLE, {Composite32, Reduce24To8, EncodeRle8}},
    {lpf32Bit, lpf24Bit, {Composite32}},
};

// The row of the pair, or nullptr.
const TRoute* FindRoute(TLuPixelFormat Source, TLuPixelFormat Target) {
  for (const TRoute& r : kRoutes)
    if (r.Source == Source && r.Target == Target) return &r;
  return nullptr;
}

// The routes the table leaves out by rule. To 32 bits: the route to 24
// bits, then opaque alpha. To a halftone: decoded or composited first.
// Neither is announced.
TChain RuleChain(TLuPixelFormat Source, TLuPixelFormat Target) {
  if (Target == lpfHalftone || Target == lpfHalftoneBW) {
    const TStep halftone = Target == lpfHalftone ? Halftone : HalftoneBW;
    if (Source == lpf4BitRLE) return {DecodeRle4, halftone, None};
    if (Source == lpf8BitRLE) return {DecodeRle8, halftone, None};
    if (Source == lpf32Bit) return {Composite32, halftone, None};
    return {halftone, None, None};
  }
  if (Target != lpf32Bit || Source == lpf32Bit) return {None, None, None};
  if (Source == lpf24Bit) return {Widen24To32, None, None};
  TChain chain = FindRoute(Source, lpf24Bit)->Chain;
  for (TStep& step : chain) {
    if (step != None) continue;
    step = Widen24To32;
    return chain;
  }
  return {None, None, None};
}

TChain ChainOf(TLuPixelFormat Source, TLuPixelFormat Target) {
  if (const TRoute* route = FindRoute(Source, Target)) return route->Chain;
  return RuleChain(Source, Target);
}

struct TRequest {
  TLuConvertMode Mode;
  const TLuConvertOptions& Options;
  COLORREF MaskColor;
  const TLuProgressProc& Progress;
  uint8_t* PaletteAlpha;
};

void RunStep(TStep Step, const TLuDIBData& Src, TLuDIBData& Dst, const TRequest& r) {
  switch (Step) {
    case DecodeRle8: return Convert8BitRLETo8BitRGB(Src, Dst);
    case DecodeRle4: return Convert4BitRLETo4BitRGB(Src, Dst);
    case EncodeRle8: return Convert8BitRGBTo8BitRLE(Src, Dst);
    case EncodeRle4: return Convert4BitRGBTo4BitRLE(Src, Dst);
    case Expand1To4: return Convert1BitRGBTo4BitRGB(Src, Dst);
    case Expand1To8: return Convert1BitRGBTo8BitRGB(Src, Dst);
    case Expand4To8: return Convert4BitRGBTo8BitRGB(Src, Dst);
    case Expand1To24: return Convert1BitRGBToTrueColor(Src, Dst);
    case Expand4To24: return Convert4BitRGBToTrueColor(Src, Dst);
    case Expand8To24: return Convert8BitRGBToTrueColor(Src, Dst);
    case Mono24: return ConvertTrueColorTo1BitRGB(Src, Dst, r.MaskColor);
    case Mono8: return Convert8BitTo1BitRGB(Src, Dst, r.MaskColor);
    case Mono4: return Convert4BitRGBTo1BitRGB(Src, Dst, r.MaskColor);
    case Reduce8To4: return ReducePaletteImage(Src, Dst, r.Options, r.Progress);
    case Reduce24To4: return ReduceTrueColor(Src, Dst, 4, r.Mode, r.Options, r.Progress);
    case Reduce24To8: return ReduceTrueColor(Src, Dst, 8, r.Mode, r.Options, r.Progress);
    case Halftone: return ConvertToHalfTone(Src, Dst);
    case HalftoneBW: return ConvertToHalfToneBW(Src, Dst);
    case Composite32: return CompositeTrueColorAlpha(Src, Dst, r.Options.Background);
    case Reduce32To4: return ReduceBest(Src, Dst, 4, r.Options, r.PaletteAlpha, r.Progress);
    case Reduce32To8: return ReduceBest(Src, Dst, 8, r.Options, r.PaletteAlpha, r.Progress);
    case Widen24To32: return WidenTrueColorOpaque(Src, Dst);
    case None: break;
  }
}

// Owns the blocks of the temporaries a chain has produced; releases the first
// Count of them, in chain order, when it goes out of scope.
class TTemporaries {
 public:
  ~TTemporaries() {
    for (int i = 0; i < FCount; ++i) {
      if (FRecords[i].Bits == nullptr) continue;
      try {
        ReleaseFileMap(FRecords[i].MapHandle, FRecords[i].Bits);
      } catch (...) {
      }
    }
  }
  TLuDIBData& operator[](int i) { return FRecords[i]; }
  void Produced() { ++FCount; }
  // The last record now belongs to the storage.
  void HandOverLast() { FRecords[--FCount].Bits = nullptr; }

 private:
  std::array<TLuDIBData, 3> FRecords{};
  int FCount = 0;
};

}  // namespace

TConversionProgress ProgressOf(TLuPixelFormat Source, TLuPixelFormat Target, bool Dither) {
  const TRoute* route = FindRoute(Source, Target);
  if (route == nullptr || route->Steps == 0) return {};
  // A dithered reduction reports its mapping pass too, as many steps again.
  return {route->Steps * (Dither ? 2 : 1), route->Notice};
}

TLuDIBData ConvertPixelFormat(const TLuDIBData& Data, TLuPixelFormat PixelFormat, TLuConvertMode ConvertMode,
                              COLORREF MaskColor, const TLuProgressProc& Progress, const TLuConvertOptions& Options,
                              uint8_t* PaletteAlpha) {
  const TChain chain = ChainOf(PixelFormatOf(Data), PixelFormat);
  DIBAssert(chain[0] != None, msg::kPixelFormat);
  for (TStep step : chain)
    if (step == Reduce24To4 || step == Reduce24To8) DIBAssert(ConvertMode <= lcmBest, msg::kPixelFormat);

  uint8_t alpha[256];
  const TRequest request{ConvertMode, Options, MaskColor, Progress, PaletteAlpha != nullptr ? PaletteAlpha : alpha};
  TTemporaries temporaries;
  const TLuDIBData* input = &Data;
  int last = -1;
  for (int i = 0; i < int(chain.size()) && chain[i] != None; ++i) {
    RunStep(chain[i], *input, temporaries[i], request);
    temporaries.Produced();
    input = &temporaries[i];
    last = i;
  }
  const TLuDIBData result = temporaries[last];
  temporaries.HandOverLast();
  return result;
}
