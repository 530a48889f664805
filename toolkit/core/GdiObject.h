// GDI objects: the common base that DeleteObject frees, and logical palettes.
// Device contexts, bitmaps and drawing live in Gdi.h.
#pragma once

#include <vector>

#include "palettra/toolkit/core/WinTypes.h"

struct TGdiObject {
  virtual ~TGdiObject() = default;
  // Device contexts that hold this object selected; a selected object is not
  // freed, since the context would keep a dangling handle.
  int SelectCount = 0;
  // Stock objects live for the whole process and are never freed.
  bool Stock = false;
};

// Frees any GDI object; false (and nothing freed) for a null handle, a stock
// object or an object still selected into a device context.
bool DeleteObject(HGDIOBJ Object);

struct TGdiPalette : TGdiObject {
  WORD Version = 0x300;
  std::vector<PALETTEENTRY> Entries;
};

struct LOGPALETTE {
  WORD palVersion;
  WORD palNumEntries;
  PALETTEENTRY palPalEntry[256];
};

// A new palette of palNumEntries (1 to 256) entries; nullptr when the
// description holds no entries or more than the palette can take.
HPALETTE CreatePalette(const LOGPALETTE* Description);
// Copies up to Count entries starting at Start; returns the number copied.
// With Entries nullptr returns the palette's size.
UINT GetPaletteEntries(HPALETTE Palette, UINT Start, UINT Count, PALETTEENTRY* Entries);
// A new palette with the same entries; nullptr for a null palette.
HPALETTE CopyPalette(HPALETTE Palette);
