// The shared, reference-counted storage of one image: its record, its pixel
// block and a lazily built logical palette. TLuDIB objects point to one of
// these; every change requires the storage to be private (RefCount 1).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "palettra/LuDIBErrors.h"
#include "palettra/LuDIBRecord.h"
#include "palettra/LuBmpFacts.h"
#include "palettra/LuLoadOptions.h"
#include "palettra/LuPixelFormat.h"

class TStream;

class TLuInternalDIB {
 public:
  // Holds the 1 x 1, 8-bit default image with two black colour entries.
  TLuInternalDIB();
  ~TLuInternalDIB();
  TLuInternalDIB(const TLuInternalDIB&) = delete;
  TLuInternalDIB& operator=(const TLuInternalDIB&) = delete;

  // Replaces the image by a blank one. The storage must hold no block.
  // Raises ELuDIBInvalidDIBPara "TLuInternalDIB.CreateDIB: Invalid Parameters"
  // before allocating anything.
  void CreateDIB(int32_t AWidth, int32_t AHeight, int32_t BitCount, int32_t ColorCount);
  // Releases the pixel block and the cached palette.
  void ReleaseResources();
  // Drops the cached palette and marks the image as replaced. RefCount must be 1.
  void UpdatePalette();
  // Takes over a finished record (which owns its block) as the image:
  // releases the old block and palette, refreshes Width/Height, UpdatePalette.
  void Commit(const TLuDIBData& NewData);

  // Reads one BMP from the stream's position; the image is replaced only when
  // everything was read. Writes the stored image as a BMP with a 40-byte header.
  void LoadFromStream(TStream* Stream);
  // The same with a pixel ceiling; Facts, when given, receives what the file
  // said about itself (header kind, stored bit count).
  void LoadFromStream(TStream* Stream, const TLuLoadOptions& Options, TLuBmpFacts* Facts = nullptr);
  void SaveToStream(TStream* Stream) const;
  // Packed DIB (CF_DIB) blocks; the block given to LoadFromClipboardFormat
  // stays the caller's.
  void LoadFromClipboardFormat(HGLOBAL Mem, const TLuLoadOptions& Options = {});
  void SaveToClipboardFormat(HGLOBAL& Mem) const;

  // One of lpf1Bit .. lpf24Bit, or ELuDIBInvalidDIB for an image that fits none.
  TLuPixelFormat GetPixelFormat() const;
  // Converts the image in place through the conversion chain for the pair.
  // Options apply to the reductions to 4 and 8 bits (reduce_options.h).
  void SetPixelsFormat(TLuPixelFormat PixelFormat, TLuConvertMode ConvertMode, COLORREF MaskColor,
                       const TLuProgressProc& Progress, const TLuConvertOptions& Options = {});

  int32_t RefCount = 1;
  int32_t Width = 0;
  int32_t Height = 0;
  HPALETTE PaletteHandle = nullptr;
  TLuDIBData Data{};
  // The alpha of each colour entry of a palette image converted from a
  // 32-bit one (for PNG's tRNS); absent for every other image. Any new
  // image (Commit) drops it.
  std::optional<std::array<uint8_t, 256>> PaletteAlpha;
  uint8_t PaletteChanged = 0;

 private:
  // Commit, releasing NewData's block when the commit is refused.
  void CommitGuarded(TLuDIBData& NewData);
};

// A new logical palette of the record's biClrUsed colours, owned by the
// caller; nullptr when biClrUsed is 0. EOutOfResources
// "GetPaletteFromDIBInfos: Cannot Make Palette" when it cannot be made.
HPALETTE GetPaletteFromDIBInfos(const TLuDIBData& Data);
