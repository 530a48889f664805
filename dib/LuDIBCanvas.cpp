// TLuDIBCanvas: a canvas whose context holds a DIB section built over a
// TLuDIB's own pixel block, so that drawing lands in the image without a
// copy. The image is made private first; closing gives the context back and
// sends the image exactly one change notice.
#include "palettra/LuDIB.h"
#include "dib/LuDrawModeGuard.h"
#include "dib/messages.h"
#include "toolkit/core/Gdi.h"

namespace {
constexpr const char* kCannotCreate = msg::kCanvasContext;
}  // namespace

TLuDIBCanvas::TLuDIBCanvas(TLuDIB* ADIB) : DIB(ADIB) {
  try {
    DIB->UniqueDIB();
    MemoryDC = CreateCompatibleDC(nullptr);
    if (MemoryDC == nullptr) throw EOutOfResources(kCannotCreate);
    {
      TLuDrawModeGuard normal(*DIB, ldmNormal);
      HPALETTE palette = DIB->GetPalette();
      if (palette != nullptr) {
        OldPalette = SelectPalette(MemoryDC, palette, true);
        RealizePalette(MemoryDC);
      }
    }
    TLuDIBData& data = DIB->InternalDIB->Data;
    SectionBitmap = CreateDIBSection(MemoryDC, data.Info(), DIB_RGB_COLORS, &SectionBits, data.MapHandle, 0,
                                     data.BitsSize > 0 ? size_t(data.BitsSize) : 0);
    if (SectionBitmap == nullptr) throw EOutOfResources(kCannotCreate);
    OldBitmap = SelectObject(MemoryDC, SectionBitmap);
    SetHandle(MemoryDC);
  } catch (...) {
    // The half-built canvas is closed as a whole one would be; a failure of
    // that must not hide why opening failed.
    try {
      Close();
    } catch (...) {
    }
    throw;
  }
}

TLuDIBCanvas::~TLuDIBCanvas() {
  try {
    Close();
  } catch (...) {
  }
}

void TLuDIBCanvas::ReleaseContext() {
  if (OldBitmap != nullptr) SelectObject(MemoryDC, OldBitmap);
  OldBitmap = nullptr;
  if (SectionBitmap != nullptr) DeleteObject(SectionBitmap);
  SectionBitmap = nullptr;
  SectionBits = nullptr;
  SetHandle(nullptr);
  // The palette selected into the context belongs to the storage; it is not
  // selected back, the context goes with it.
  if (MemoryDC != nullptr) DeleteDC(MemoryDC);
  MemoryDC = nullptr;
  OldPalette = nullptr;
}

void TLuDIBCanvas::Close() {
  if (FClosed) return;
  FClosed = true;
  ReleaseContext();
  DIB->UpdatePaletteModified();
  DIB->Changed(DIB);
}
