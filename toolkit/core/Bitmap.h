// TBitmap: a graphic holding one bitmap of our GDI (always a DIB) with its
// palette and a canvas to draw on it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "palettra/toolkit/core/Canvas.h"
#include "palettra/toolkit/core/Graphic.h"
#include "palettra/toolkit/core/WinTypes.h"

// pfDevice is the screen's depth, 32 bits here.
enum TPixelFormat : uint8_t { pfDevice, pf1bit, pf4bit, pf8bit, pf24bit, pf32bit };

// Bits per pixel of a format.
int PixelFormatBitCount(TPixelFormat Format);

class TBitmap : public TGraphic {
 public:
  TBitmap();
  ~TBitmap() override;

  static const TGraphicClassInfo ClassInfo;
  TGraphicClass ClassType() const override { return &ClassInfo; }
  std::string ClassName() const override { return "TBitmap"; }

  // From another TBitmap: a copy of its pixels and palette; from nil: empty;
  // anything else is asked to AssignTo this bitmap.
  void Assign(TPersistent* Source) override;
  // Stretches the bitmap into Rect of the canvas with the canvas's copy mode,
  // its palette selected in the background meanwhile.
  void Draw(TCanvas* ACanvas, const TRect& Rect) override;
  bool GetEmpty() override { return FHandle == nullptr; }
  int32_t GetWidth() override { return FWidth; }
  int32_t GetHeight() override { return FHeight; }
  // Size and format changes keep the overlapping pixels, converted to the new
  // format (nearest entries on palette formats); new pixels are black, or
  // index 0. A size with a 0 side leaves the bitmap empty. Each change fires
  // OnChange.
  void SetWidth(int32_t Value) override;
  void SetHeight(int32_t Value) override;
  void SetSize(int32_t AWidth, int32_t AHeight);
  TPixelFormat PixelFormat() const { return FPixelFormat; }
  void SetPixelFormat(TPixelFormat Value);
  // The bitmap's palette: the one given to SetPalette, else one made from
  // the colour table of a 1-, 4- or 8-bit bitmap (and made again after a
  // format change); nullptr for true colour. It stays the bitmap's.
  HPALETTE GetPalette() override;
  // Takes ownership of Value; on a palette format its entries (as many as the
  // depth holds) become the colour table, the pixel indices unchanged. Sets
  // PaletteModified and fires OnChange.
  void SetPalette(HPALETTE Value) override;

  // A BMP file with a 40-byte header; nothing for an empty bitmap.
  void SaveToStream(TStream* Stream) override;
  // Reading files and clipboard blocks is the DIB library's job (TLuDIB):
  // both raise EInvalidGraphic.
  void LoadFromStream(TStream* Stream) override;
  void LoadFromClipboardFormat(WORD AFormat, HGLOBAL AData, HPALETTE APalette) override;
  // A packed DIB (CF_DIB) in a new global block; EInvalidGraphic when empty,
  // EOutOfMemory when the block cannot be had.
  void SaveToClipboardFormat(WORD& AFormat, HGLOBAL& AData, HPALETTE& APalette) override;

  // The bitmap handle, nullptr while empty; it stays the bitmap's.
  HBITMAP Handle() const { return FHandle; }
  // A canvas drawing on the bitmap, made on first use.
  TCanvas* Canvas();

 private:
  class TBitmapCanvas;
  void Rebuild(int32_t AWidth, int32_t AHeight, TPixelFormat Format);
  // The palette's colours (as many as the depth holds), else the default table.
  std::vector<RGBQUAD> ColorTableFor(int BitCount) const;
  void Clear();

  HBITMAP FHandle = nullptr;
  HPALETTE FPalette = nullptr;
  // FPalette was made by GetPalette from the table, not given: a new table
  // replaces it rather than being made from it.
  bool FPaletteDerived = false;
  TPixelFormat FPixelFormat = pfDevice;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  std::unique_ptr<TBitmapCanvas> FCanvas;
};
