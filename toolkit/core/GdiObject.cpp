/*
 * Creates, copies, reads and frees GDI objects, with palettes the only kind built here.
 * DeleteObject refuses stock objects and any object a device context still holds selected.
 */
#include "toolkit/core/GdiObject.h"

#include <algorithm>

bool DeleteObject(HGDIOBJ Object) {
  if (Object == nullptr || Object->Stock || Object->SelectCount > 0) return false;
  delete Object;
  return true;
}

HPALETTE CreatePalette(const LOGPALETTE* Description) {
  if (Description == nullptr || Description->palNumEntries == 0 || Description->palNumEntries > 256)
    return nullptr;
  auto* palette = new TGdiPalette;
  palette->Version = Description->palVersion;
  palette->Entries.assign(Description->palPalEntry, Description->palPalEntry + Description->palNumEntries);
  return palette;
}

UINT GetPaletteEntries(HPALETTE Palette, UINT Start, UINT Count, PALETTEENTRY* Entries) {
  if (Palette == nullptr) return 0;
  const UINT size = UINT(Palette->Entries.size());
  if (Entries == nullptr) return size;
  if (Start >= size) return 0;
  // Clamps the count to what remains after Start: a 16-entry palette with Start 10 and Count 20
  // copies 6 entries.
  const UINT n = std::min(Count, size - Start);
  std::copy_n(Palette->Entries.begin() + Start, n, Entries);
  return n;
}

HPALETTE CopyPalette(HPALETTE Palette) {
  if (Palette == nullptr) return nullptr;
  auto* copy = new TGdiPalette;
  copy->Version = Palette->Version;
  copy->Entries = Palette->Entries;
  return copy;
}
