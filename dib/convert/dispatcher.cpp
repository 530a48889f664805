// The conversion dispatcher: every (source format, target format) pair maps to
// a chain of at most three conversion routines, held as one table of data.
// The chain runs on temporary records; the storage is replaced only after the
// last routine succeeded, and every intermediate block is released whatever
// happens, so a refused conversion (a compression that does not pay, bad RLE
// data) leaves the image exactly as it was.
#include <array>

#include "palettra/LuInternalDIB.h"
#include "dib/convert/composite.h"
#include "dib/convert/expand.h"
#include "dib/convert/halftone.h"
#include "dib/convert/mono.h"
#include "dib/convert/reduce_options.h"
#include "dib/convert/rle.h"
#include "dib/convert/dispatcher.h"

#include "dib/LuFileMap.h"
#include "dib/convert/reduce_8to4.h"
#include "dib/convert/reduce_best.h"
#include "dib/convert/reduce_fast.h"
#include "dib/convert/reduce_fine.h"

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

constexpr TChain kError{None, None, None};

// kRoutes[source][target] for the six storage formats; an empty chain is a
// pair that cannot be converted (source and target equal).
constexpr TChain kRoutes[6][6] = {
    // from lpf1Bit
    {kError, {Expand1To4}, {Expand1To4, EncodeRle4}, {Expand1To8}, {Expand1To8, EncodeRle8}, {Expand1To24}},
    // from lpf4Bit
    {{Mono4}, kError, {EncodeRle4}, {Expand4To8}, {Expand4To8, EncodeRle8}, {Expand4To24}},
    // from lpf4BitRLE
    {{DecodeRle4, Mono4},
     {DecodeRle4},
     kError,
     {DecodeRle4, Expand4To8},
     {DecodeRle4, Expand4To8, EncodeRle8},
     {DecodeRle4, Expand4To24}},
    // from lpf8Bit
    {{Mono8}, {Reduce8To4}, {Reduce8To4, EncodeRle4}, kError, {EncodeRle8}, {Expand8To24}},
    // from lpf8BitRLE
    {{DecodeRle8, Mono8},
     {DecodeRle8, Reduce8To4},
     {DecodeRle8, Reduce8To4, EncodeRle4},
     {DecodeRle8},
     kError,
     {DecodeRle8, Expand8To24}},
    // from lpf24Bit
    {{Mono24}, {Reduce24To4}, {Reduce24To4, EncodeRle4}, {Reduce24To8}, {Reduce24To8, EncodeRle8}, kError},
};

// A 32-bit image keeps its alpha where the target can hold it (the palette
// formats, whose entries then carry alpha, and 32 bits); every other target
// is reached from its colours over the background.
constexpr TChain kRoutesFrom32[6] = {
    {Composite32, Mono24}, {Reduce32To4}, {Composite32, Reduce24To4, EncodeRle4},
    {Reduce32To8},         {Composite32, Reduce24To8, EncodeRle8}, {Composite32},
};

// To 32 bits: the route to 24 bits, then opaque alpha.
TChain RouteTo32(TLuPixelFormat Source) {
  if (Source == lpf24Bit) return {Widen24To32, None, None};
  TChain chain = kRoutes[Source][lpf24Bit];
  for (TStep& step : chain) {
    if (step != None) continue;
    step = Widen24To32;
    return chain;
  }
  return kError;
}

TChain HalftoneChain(TLuPixelFormat Source, TLuPixelFormat Target) {
  const TStep halftone = Target == lpfHalftone ? Halftone : HalftoneBW;
  if (Source == lpf4BitRLE) return {DecodeRle4, halftone, None};
  if (Source == lpf8BitRLE) return {DecodeRle8, halftone, None};
  if (Source == lpf32Bit) return {Composite32, halftone, None};
  return {halftone, None, None};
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

TLuDIBData ConvertPixelFormat(const TLuDIBData& Data, TLuPixelFormat PixelFormat, TLuConvertMode ConvertMode,
                              COLORREF MaskColor, const TLuProgressProc& Progress, const TLuConvertOptions& Options,
                              uint8_t* PaletteAlpha) {
  constexpr const char* kError = "TLuIntenalDIB.SetPixelsFormat: PixelFormat Error";
  const TLuPixelFormat source = PixelFormatOf(Data);
  TChain chain;
  if (PixelFormat == lpfHalftone || PixelFormat == lpfHalftoneBW) {
    chain = HalftoneChain(source, PixelFormat);
  } else if (source == lpf32Bit) {
    DIBAssert(PixelFormat < lpf32Bit, kError);
    chain = kRoutesFrom32[PixelFormat];
  } else if (PixelFormat == lpf32Bit) {
    chain = RouteTo32(source);
  } else {
    DIBAssert(PixelFormat <= lpf24Bit, kError);
    chain = kRoutes[source][PixelFormat];
  }
  DIBAssert(chain[0] != None, kError);
  for (TStep step : chain)
    if (step == Reduce24To4 || step == Reduce24To8) DIBAssert(ConvertMode <= lcmBest, kError);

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
