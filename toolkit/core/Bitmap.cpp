/*
 * TBitmap keeps one DIB section handle together with its width, height, pixel format and an
 * optional palette. Every size or format change goes through Rebuild, which makes a fresh section,
 * copies the overlapping pixels into it, swaps it in and reselects it into the canvas before the
 * old one is deleted. The palette is either given through SetPalette and owned from then on, or
 * derived lazily by GetPalette from the section's colour table; a derived palette is dropped
 * whenever the section is rebuilt. TBitmapCanvas makes its memory context on first use and
 * forwards changes to the owner. Saving writes the BmpHeaders headers and then the bits; the
 * clipboard gets a packed DIB.
 */
#include "toolkit/core/Bitmap.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "palettra/toolkit/core/Exception.h"
#include "toolkit/core/Gdi.h"
#include "toolkit/core/GdiBlit.h"
#include "toolkit/core/BmpHeaders.h"
#include "toolkit/core/GlobalMemory.h"
#include "toolkit/core/Stream.h"

namespace {

// The table a new palette bitmap starts with: black and white; the sixteen
// standard colours; for 8 bits those sixteen, a 6 x 6 x 6 colour cube and 24
// greys between black and white.
std::vector<RGBQUAD> DefaultColorTable(int BitCount) {
  // The entries are RGBQUAD, so the order is blue, green, red: {0, 0, 128, 0} is red 128.
  static const RGBQUAD kStandard[16] = {
      {0, 0, 0, 0},     {0, 0, 128, 0},   {0, 128, 0, 0},   {0, 128, 128, 0},   {128, 0, 0, 0},   {128, 0, 128, 0},
      {128, 128, 0, 0}, {192, 192, 192, 0}, {128, 128, 128, 0}, {0, 0, 255, 0}, {0, 255, 0, 0},   {0, 255, 255, 0},
      {255, 0, 0, 0},   {255, 0, 255, 0}, {255, 255, 0, 0}, {255, 255, 255, 0},
  };
  // A 1-bit table has just two entries, and index 0 is black.
  if (BitCount == 1) return {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
  std::vector<RGBQUAD> table(std::begin(kStandard), std::end(kStandard));
  if (BitCount == 4) return table;
  // The cube steps each channel by 51 (0, 51, …, 255), giving 216 entries; 16 + 216 + 24 greys
  // makes exactly 256 for 8 bits.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) table.push_back(RGBQUAD{BYTE(b * 51), BYTE(g * 51), BYTE(r * 51), 0});
  for (int i = 1; i <= 24; ++i) {
    // i = 1 gives 10 and i = 24 gives 6120 / 25 = 244, so the greys leave out 0 and 255, which are
    // already among the sixteen.
    const BYTE v = BYTE(i * 255 / 25);
    table.push_back(RGBQUAD{v, v, v, 0});
  }
  return table;
}

// Owns a section handle until it is handed on.
struct TBitmapHolder {
  HBITMAP Handle = nullptr;
  // If anything throws while the holder still owns the new section (for instance during the copy
  // in Rebuild), the section is deleted here; Rebuild takes it out with exchange once it succeeds.
  ~TBitmapHolder() {
    if (Handle != nullptr) DeleteObject(Handle);
  }
};

}  // namespace

int PixelFormatBitCount(TPixelFormat Format) {
  switch (Format) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf24bit: return 24;
    // pfDevice and pf32bit both land here.
    default: return 32;
  }
}

// The canvas of a bitmap: a memory context of its own with the bitmap
// selected, made when first drawn on.
class TBitmap::TBitmapCanvas : public TCanvas {
 public:
  explicit TBitmapCanvas(TBitmap& Owner) : FOwner(Owner) {}
  ~TBitmapCanvas() override { FreeContext(); }

  // Puts the owner's current bitmap into the context, if there is one yet.
  void Reselect() {
    // With no context yet there is nothing to select into; CreateHandle selects the bitmap on
    // first use.
    if (FDC == nullptr) return;
    if (FOwner.FHandle != nullptr) {
      HGDIOBJ displaced = SelectObject(FDC, FOwner.FHandle);
      // The first selection keeps the context's original bitmap, so FreeContext can put it back
      // before DeleteDC; later selections displace only the owner's own earlier sections.
      if (FOldBitmap == nullptr) FOldBitmap = displaced;
    } else if (FOldBitmap != nullptr) {
      SelectObject(FDC, FOldBitmap);
      FOldBitmap = nullptr;
    }
  }

 protected:
  // TCanvas::Handle calls this while its handle is null; if CreateCompatibleDC fails, the handle
  // stays null and Handle raises EInvalidOperation.
  void CreateHandle() override {
    FDC = CreateCompatibleDC(nullptr);
    if (FDC == nullptr) return;
    Reselect();
    SetHandle(FDC);
  }
  // Drawing on the canvas thus fires the bitmap's OnChange as well as the canvas's.
  void Changed() override {
    TCanvas::Changed();
    FOwner.Changed(&FOwner);
  }

 private:
  void FreeContext() {
    if (FDC == nullptr) return;
    // The canvas handle is cleared and the original bitmap reselected before the context itself
    // goes.
    SetHandle(nullptr);
    if (FOldBitmap != nullptr) SelectObject(FDC, FOldBitmap);
    DeleteDC(FDC);
    FDC = nullptr;
  }

  TBitmap& FOwner;
  HDC FDC = nullptr;
  HGDIOBJ FOldBitmap = nullptr;
};

const TGraphicClassInfo TBitmap::ClassInfo = {"TBitmap", []() -> TGraphic* { return new TBitmap; }};

TBitmap::TBitmap() = default;

// The canvas goes first, so its context lets go of the section before the section is deleted.
TBitmap::~TBitmap() {
  FCanvas.reset();
  if (FHandle != nullptr) DeleteObject(FHandle);
  if (FPalette != nullptr) DeleteObject(FPalette);
}

TCanvas* TBitmap::Canvas() {
  if (!FCanvas) FCanvas = std::make_unique<TBitmapCanvas>(*this);
  return FCanvas.get();
}

void TBitmap::Rebuild(int32_t AWidth, int32_t AHeight, TPixelFormat Format) {
  // A derived palette was made from the old table; dropping it lets GetPalette make one from the
  // new table. A given palette stays and feeds ColorTableFor.
  if (FPaletteDerived) {
    DeleteObject(FPalette);
    FPalette = nullptr;
    FPaletteDerived = false;
  }
  TBitmapHolder fresh;
  // With a side of 0 or less, fresh stays null, so FHandle becomes null and the stored width and
  // height clamp to 0.
  if (AWidth > 0 && AHeight > 0) {
    const int bitCount = PixelFormatBitCount(Format);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = AWidth;
    info.bmiHeader.biHeight = AHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = WORD(bitCount);
    info.bmiHeader.biCompression = BI_RGB;
    if (bitCount <= 8) {
      const std::vector<RGBQUAD> table = ColorTableFor(bitCount);
      std::copy(table.begin(), table.end(), info.bmiColors);
      info.bmiHeader.biClrUsed = DWORD(table.size());
    }
    fresh.Handle = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0, 0);
    if (fresh.Handle == nullptr) throw EOutOfResources("Out of system resources");
    if (FHandle != nullptr) {
      BITMAPINFO old;
      GetBitmapInfo(FHandle, &old);
      // The copied area starts at the origin: going from 100 x 50 to 60 x 80 copies 60 x 50, and
      // the rest of the new section keeps its initial pixels.
      const gdi_detail::TArea overlap{0, 0, std::min(FWidth, AWidth), std::min(FHeight, AHeight)};
      gdi_detail::BlitDIB(*fresh.Handle, overlap, overlap, false, false, &old, FHandle->Bits, FHandle->BitsSize(),
                          SRCCOPY, 0);
    }
  }
  // The new handle leaves the holder so it is no longer deleted there; the old one is deleted only
  // after the canvas has reselected, so the context never holds a deleted bitmap.
  HBITMAP old = std::exchange(FHandle, std::exchange(fresh.Handle, nullptr));
  FWidth = std::max(AWidth, 0);
  FHeight = std::max(AHeight, 0);
  FPixelFormat = Format;
  if (FCanvas) FCanvas->Reselect();
  if (old != nullptr) DeleteObject(old);
  Changed(this);
}

std::vector<RGBQUAD> TBitmap::ColorTableFor(int BitCount) const {
  if (FPalette == nullptr) return DefaultColorTable(BitCount);
  // The table is capped at what the depth can index: a 256-entry palette on a 4-bit bitmap yields
  // 16 entries.
  const size_t n = std::min(FPalette->Entries.size(), size_t(1) << BitCount);
  std::vector<RGBQUAD> table(n);
  for (size_t i = 0; i < n; ++i) {
    const PALETTEENTRY& e = FPalette->Entries[i];
    // PALETTEENTRY is red-first while RGBQUAD is blue-first, hence the reordering.
    table[i] = RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0};
  }
  return table;
}

void TBitmap::SetWidth(int32_t Value) { SetSize(Value, FHeight); }

void TBitmap::SetHeight(int32_t Value) { SetSize(FWidth, Value); }

void TBitmap::SetSize(int32_t AWidth, int32_t AHeight) {
  // An unchanged size does nothing and fires no OnChange.
  if (AWidth == FWidth && AHeight == FHeight) return;
  Rebuild(AWidth, AHeight, FPixelFormat);
}

void TBitmap::SetPixelFormat(TPixelFormat Value) {
  if (Value == FPixelFormat) return;
  Rebuild(FWidth, FHeight, Value);
}

HPALETTE TBitmap::GetPalette() {
  // A palette is derived only while none is held, from the current section's table.
  if (FPalette == nullptr && FHandle != nullptr && FHandle->BitCount <= 8 && !FHandle->ColorTable.empty()) {
    LOGPALETTE description{};
    description.palVersion = 0x300;
    description.palNumEntries = WORD(FHandle->ColorTable.size());
    for (size_t i = 0; i < FHandle->ColorTable.size(); ++i) {
      const RGBQUAD& q = FHandle->ColorTable[i];
      description.palPalEntry[i] = PALETTEENTRY{q.rgbRed, q.rgbGreen, q.rgbBlue, 0};
    }
    FPalette = CreatePalette(&description);
    FPaletteDerived = FPalette != nullptr;
  }
  return FPalette;
}

void TBitmap::SetPalette(HPALETTE Value) {
  // Setting the palette already held is a no-op; otherwise the held palette would be deleted and
  // then kept.
  if (Value == FPalette) return;
  if (FPalette != nullptr) DeleteObject(FPalette);
  FPalette = Value;
  FPaletteDerived = false;
  // Only the colour table changes; the pixel indices stay, so the same indices now show the new
  // colours.
  if (FHandle != nullptr && FHandle->BitCount <= 8 && FPalette != nullptr)
    FHandle->ColorTable = ColorTableFor(FHandle->BitCount);
  PaletteModified = true;
  Changed(this);
}

void TBitmap::Clear() {
  // FHandle is hidden for a moment so that Reselect puts the context's original bitmap back before
  // the section is deleted below.
  if (FCanvas) {
    HBITMAP keep = FHandle;
    FHandle = nullptr;
    FCanvas->Reselect();
    FHandle = keep;
  }
  if (FHandle != nullptr) DeleteObject(FHandle);
  if (FPalette != nullptr) DeleteObject(FPalette);
  FHandle = nullptr;
  FPalette = nullptr;
  FPaletteDerived = false;
  FWidth = 0;
  // Clear fires no OnChange; its callers do.
  FHeight = 0;
}

void TBitmap::Assign(TPersistent* Source) {
  if (Source == this) return;
  if (Source == nullptr) {
    Clear();
    Changed(this);
    return;
  }
  auto* other = dynamic_cast<TBitmap*>(Source);
  if (other == nullptr) {
    TGraphic::Assign(Source);
    return;
  }
  // After Clear there is no old section, so Rebuild only makes a blank one of the source's size
  // and format; the table and pixel bytes are copied whole afterwards.
  Clear();
  FPixelFormat = other->FPixelFormat;
  FPalette = CopyPalette(other->FPalette);
  FPaletteDerived = other->FPaletteDerived;
  Rebuild(other->FWidth, other->FHeight, other->FPixelFormat);
  if (FHandle != nullptr && other->FHandle != nullptr) {
    FHandle->ColorTable = other->FHandle->ColorTable;
    std::memcpy(FHandle->Bits, other->FHandle->Bits, FHandle->BitsSize());
  }
  PaletteModified = true;
}

void TBitmap::Draw(TCanvas* ACanvas, const TRect& Rect) {
  if (FHandle == nullptr) return;
  HDC dc = ACanvas->Handle();
  // This may derive and keep a palette from the colour table.
  HPALETTE palette = GetPalette();
  // The palette is selected as a background palette, and the displaced one is restored after
  // drawing.
  HPALETTE displaced = palette != nullptr ? SelectPalette(dc, palette, true) : nullptr;
  if (palette != nullptr) RealizePalette(dc);
  BITMAPINFO info;
  GetBitmapInfo(FHandle, &info);
  // The whole bitmap, from 0, 0 to FWidth by FHeight, is stretched to fill Rect.
  StretchDIBits(dc, Rect.Left, Rect.Top, Rect.Right - Rect.Left, Rect.Bottom - Rect.Top, 0, 0, FWidth, FHeight,
                FHandle->Bits, FHandle->BitsSize(), &info, DIB_RGB_COLORS, ACanvas->CopyMode);
  if (displaced != nullptr) SelectPalette(dc, displaced, true);
}

void TBitmap::SaveToStream(TStream* Stream) {
  if (FHandle == nullptr) return;
  BITMAPINFO info;
  GetBitmapInfo(FHandle, &info);
  WriteBmpHeaders(Stream, info.bmiHeader, info.bmiColors, DWORD(FHandle->ColorTable.size()),
                  DWORD(FHandle->BitsSize()));
  Stream->WriteBuffer(FHandle->Bits, int64_t(FHandle->BitsSize()));
}

void TBitmap::LoadFromStream(TStream*) { throw EInvalidGraphic("TBitmap.LoadFromStream: Not Supported"); }

void TBitmap::LoadFromClipboardFormat(WORD, HGLOBAL, HPALETTE) {
  throw EInvalidGraphic("TBitmap.LoadFromClipboardFormat: Not Supported");
}

void TBitmap::SaveToClipboardFormat(WORD& AFormat, HGLOBAL& AData, HPALETTE& APalette) {
  if (FHandle == nullptr) throw EInvalidGraphic("TBitmap.SaveToClipboardFormat: Empty Bitmap");
  BITMAPINFO info;
  GetBitmapInfo(FHandle, &info);
  // The head is the 40-byte header plus 4 bytes per colour in use: an 8-bit bitmap with 256
  // colours gives 40 + 1024 = 1064.
  const size_t head = 40 + 4 * size_t(info.bmiHeader.biClrUsed);
  HGLOBAL block = GlobalAlloc(GHND, head + FHandle->BitsSize());
  if (block == nullptr) throw EOutOfMemory("TBitmap.SaveToClipboardFormat: Out Of Memory");
  {
    // The lock ends at the close of this block, before the block is handed to the caller.
    TGlobalLock lock(block);
    WriteInfoHeader(lock.Memory(), info.bmiHeader);
    std::memcpy(lock.Memory() + kBmpInfoHeaderSize, info.bmiColors, head - kBmpInfoHeaderSize);
    std::memcpy(lock.Memory() + head, FHandle->Bits, FHandle->BitsSize());
  }
  AFormat = CF_DIB;
  AData = block;
  // No palette is handed out alongside the DIB, since the colour table travels inside the block.
  APalette = nullptr;
}
