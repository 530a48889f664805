// Device contexts, bitmaps and their selection, DIB sections and GetDIBits.
// Drawing is in StretchDIBits.cpp and GdiDraw.cpp.
#include "toolkit/core/Gdi.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "toolkit/core/GdiBlit.h"

namespace {

// The bitmap a memory context holds before anything else is selected: one
// black pixel, as on the real system. Stock, so it may sit in many contexts.
TGdiBitmap* StockBitmap() {
  // Built on first call and never freed. A one-pixel 1-bit row still takes a 4-byte stride because
  // DIB rows are padded to 32 bits, and its zero bit indexes the black first entry of the
  // two-colour table.
  static TGdiBitmap* bitmap = [] {
    auto* b = new TGdiBitmap;
    b->Stock = true;
    b->Width = 1;
    b->Height = 1;
    b->BitCount = 1;
    b->Stride = 4;
    b->OwnBits.assign(4, 0);
    b->Bits = b->OwnBits.data();
    b->ColorTable = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    return b;
  }();
  return bitmap;
}

TGdiPalette* StockPalette() {
  // Built on first call and kept for the life of the process; every new memory context starts with
  // it selected.
  static TGdiPalette* palette = [] {
    static const PALETTEENTRY kStatic[20] = {
        {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
        {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
        {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
        {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
    };
    auto* p = new TGdiPalette;
    p->Stock = true;
    p->Entries.assign(std::begin(kStatic), std::end(kStatic));
    return p;
  }();
  return palette;
}

bool IsSurfaceDepth(int BitCount) {
  return BitCount == 1 || BitCount == 4 || BitCount == 8 || BitCount == 24 || BitCount == 32;
}

// The colour-table length a header asks for: biClrUsed, or the full table
// when it is 0, never more than the depth can index.
size_t TableLength(const BITMAPINFOHEADER& h) {
  // Depths above 8 bits carry no table. For example, 4 bits with biClrUsed 0 gives 16 entries, and
  // biClrUsed 200 at 4 bits is cut to 16.
  if (h.biBitCount > 8) return 0;
  const size_t full = size_t(1) << h.biBitCount;
  return h.biClrUsed == 0 ? full : std::min<size_t>(h.biClrUsed, full);
}

// Row length and total size of an uncompressed header's pixels; false when
// they do not fit a 32-bit size (the largest block the library makes).
bool UncompressedGeometry(const BITMAPINFOHEADER& h, int64_t Rows, size_t& Stride, size_t& Size) {
  if (h.biWidth <= 0 || Rows <= 0) return false;
  const int64_t stride = DibStride(h.biWidth, h.biBitCount);
  // The bound is tested by division so that stride times Rows cannot overflow before the
  // comparison. For example, a stride of 4000 allows at most 536870 rows.
  if (stride > std::numeric_limits<int32_t>::max() / Rows) return false;
  Stride = size_t(stride);
  Size = size_t(stride * Rows);
  return true;
}

// SelectCount counts how many contexts hold the object. Every change of a context's bitmap or
// palette below keeps it in step, and null objects are ignored.
void Select(TGdiObject* Object) {
  if (Object != nullptr) ++Object->SelectCount;
}
void Deselect(TGdiObject* Object) {
  if (Object != nullptr) --Object->SelectCount;
}

}  // namespace

HGDIOBJ GetStockObject(int Object) { return Object == DEFAULT_PALETTE ? StockPalette() : nullptr; }

HDC CreateCompatibleDC(HDC) {
  auto* dc = new (std::nothrow) TDeviceContext;
  if (dc == nullptr) return nullptr;
  // Each context always holds some bitmap and some palette, which DeleteDC deselects in turn.
  dc->Bitmap = StockBitmap();
  dc->Palette = StockPalette();
  Select(dc->Bitmap);
  Select(dc->Palette);
  return dc;
}

bool DeleteDC(HDC DC) {
  if (DC == nullptr) return false;
  // The owner link is cleared only when it names this context; stock bitmaps never get one, so
  // many contexts can share them.
  if (DC->Bitmap != nullptr && DC->Bitmap->SelectedInto == DC) DC->Bitmap->SelectedInto = nullptr;
  Deselect(DC->Bitmap);
  Deselect(DC->Palette);
  delete DC;
  return true;
}

HDC GetDC(void*) { return CreateCompatibleDC(nullptr); }

int ReleaseDC(void*, HDC DC) { return DeleteDC(DC) ? 1 : 0; }

HGDIOBJ SelectObject(HDC DC, HGDIOBJ Object) {
  auto* bitmap = dynamic_cast<TGdiBitmap*>(Object);
  if (DC == nullptr || bitmap == nullptr) return nullptr;
  // Reselecting the current bitmap returns it without touching SelectCount, so its count is not
  // raised twice.
  if (bitmap == DC->Bitmap) return bitmap;
  // A non-stock bitmap can sit in only one context at a time; a stock bitmap can sit in any number
  // of them.
  if (!bitmap->Stock && bitmap->SelectedInto != nullptr) return nullptr;
  HBITMAP previous = DC->Bitmap;
  // The displaced bitmap loses its owner link and one count before the new bitmap takes both.
  if (previous != nullptr && previous->SelectedInto == DC) previous->SelectedInto = nullptr;
  Deselect(previous);
  DC->Bitmap = bitmap;
  Select(bitmap);
  if (!bitmap->Stock) bitmap->SelectedInto = DC;
  return previous;
}

HPALETTE SelectPalette(HDC DC, HPALETTE Palette, bool ForceBackground) {
  if (DC == nullptr || Palette == nullptr) return nullptr;
  // Unlike bitmaps, a palette has no owner link, so it may be selected into any number of
  // contexts. Reselecting the same palette deselects and selects it, which leaves its count
  // balanced.
  HPALETTE previous = DC->Palette;
  Deselect(previous);
  DC->Palette = Palette;
  DC->PaletteBackground = ForceBackground;
  Select(Palette);
  return previous;
}

UINT RealizePalette(HDC DC) {
  if (DC == nullptr) return GDI_ERROR;
  // This only records the selection. No pixel changes, because palette bitmaps map colours through
  // their own colour table.
  DC->RealizedPalette = DC->Palette;
  DC->RealizedInBackground = DC->PaletteBackground;
  return DC->Palette != nullptr ? UINT(DC->Palette->Entries.size()) : 0;
}

int SetStretchBltMode(HDC DC, int Mode) {
  if (DC == nullptr || Mode < BLACKONWHITE || Mode > HALFTONE) return 0;
  const int previous = DC->StretchMode;
  DC->StretchMode = Mode;
  return previous;
}

int GetStretchBltMode(HDC DC) { return DC != nullptr ? DC->StretchMode : 0; }

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* Info, UINT Usage, void** Bits, HANDLE Section, DWORD Offset,
                         size_t SectionSize) {
  // *Bits is cleared first so that every failure path below leaves it null.
  if (Bits != nullptr) *Bits = nullptr;
  if (Info == nullptr || Usage != DIB_RGB_COLORS) return nullptr;
  const BITMAPINFOHEADER& h = Info->bmiHeader;
  // The most negative LONG is refused because its negation does not fit in 32 bits. A positive
  // height means bottom-up rows and a negative height means top-down rows.
  if (h.biSize != sizeof(BITMAPINFOHEADER) || h.biCompression != BI_RGB || !IsSurfaceDepth(h.biBitCount) ||
      h.biHeight == 0 || h.biHeight == std::numeric_limits<LONG>::min())
    return nullptr;
  const int64_t rows = h.biHeight < 0 ? -int64_t(h.biHeight) : int64_t(h.biHeight);
  size_t stride = 0, size = 0;
  if (!UncompressedGeometry(h, rows, stride, size)) return nullptr;
  // With a caller's block, the pixels must start on a 4-byte boundary and fit within SectionSize.
  // The subtraction runs only after Offset <= SectionSize has been checked, so it cannot wrap.
  if (Section != nullptr && (Offset % 4 != 0 || Offset > SectionSize || SectionSize - Offset < size)) return nullptr;

  auto* bitmap = new (std::nothrow) TGdiBitmap;
  if (bitmap == nullptr) return nullptr;
  // Allocation failures surface as bad_alloc here. The catch frees the half-built bitmap so that
  // the failure comes back as a null handle and not as an exception.
  try {
    if (Section == nullptr) {
      bitmap->OwnBits.assign(size, 0);
      bitmap->Bits = bitmap->OwnBits.data();
    } else {
      // Bits points into the caller's block and OwnBits stays empty, so drawing writes straight
      // into that block.
      bitmap->Bits = static_cast<uint8_t*>(Section) + Offset;
    }
    // This reads TableLength(h) entries from bmiColors, so Info must carry that many colours.
    bitmap->ColorTable.assign(Info->bmiColors, Info->bmiColors + TableLength(h));
  } catch (const std::bad_alloc&) {
    delete bitmap;
    return nullptr;
  }
  bitmap->Width = h.biWidth;
  // The narrowing is safe because UncompressedGeometry has already bounded rows by INT32_MAX
  // divided by the stride.
  bitmap->Height = int32_t(rows);
  bitmap->BitCount = h.biBitCount;
  bitmap->TopDown = h.biHeight < 0;
  bitmap->Stride = stride;
  if (Bits != nullptr) *Bits = bitmap->Bits;
  return bitmap;
}

int GetObject(HGDIOBJ Object, int Size, void* Buffer) {
  if (auto* bitmap = dynamic_cast<TGdiBitmap*>(Object)) {
    if (Buffer == nullptr) return int(sizeof(BITMAP));
    if (Size < int(sizeof(BITMAP))) return 0;
    // bmType is 0, bmPlanes is 1, and bmBits points at the first stored row.
    BITMAP description{0, bitmap->Width, bitmap->Height, LONG(bitmap->Stride), 1, WORD(bitmap->BitCount),
                       bitmap->Bits};
    std::memcpy(Buffer, &description, sizeof description);
    return int(sizeof description);
  }
  if (auto* palette = dynamic_cast<TGdiPalette*>(Object)) {
    if (Buffer == nullptr) return int(sizeof(WORD));
    if (Size < int(sizeof(WORD))) return 0;
    // Only the entry count is written, as a WORD; the entries themselves are not.
    const WORD count = WORD(palette->Entries.size());
    std::memcpy(Buffer, &count, sizeof count);
    return int(sizeof count);
  }
  return 0;
}

bool GetBitmapInfo(HBITMAP Bitmap, BITMAPINFO* Info) {
  if (Bitmap == nullptr || Info == nullptr) return false;
  BITMAPINFOHEADER& h = Info->bmiHeader;
  h = BITMAPINFOHEADER{};
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = Bitmap->Width;
  // A top-down bitmap reports a negative height, giving back the sign that CreateDIBSection took
  // off.
  h.biHeight = Bitmap->TopDown ? -Bitmap->Height : Bitmap->Height;
  h.biPlanes = 1;
  h.biBitCount = WORD(Bitmap->BitCount);
  h.biCompression = BI_RGB;
  h.biClrUsed = DWORD(Bitmap->ColorTable.size());
  std::copy(Bitmap->ColorTable.begin(), Bitmap->ColorTable.end(), Info->bmiColors);
  // Past the real table, bmiColors is zeroed up to 2^BitCount, so Info needs room for a full
  // table. For 24 and 32 bits nothing is filled.
  const size_t full = Bitmap->BitCount <= 8 ? size_t(1) << Bitmap->BitCount : 0;
  if (Bitmap->ColorTable.size() < full)
    std::fill(Info->bmiColors + Bitmap->ColorTable.size(), Info->bmiColors + full, RGBQUAD{0, 0, 0, 0});
  return true;
}

UINT SetDIBColorTable(HDC DC, UINT Start, UINT Count, const RGBQUAD* Colors) {
  if (DC == nullptr || DC->Bitmap == nullptr || Colors == nullptr) return 0;
  auto& table = DC->Bitmap->ColorTable;
  // A Start past the table sets nothing, and Count is clipped to the entries left. For example, a
  // 16-entry table with Start 10 and Count 20 sets 6 entries.
  if (Start >= table.size()) return 0;
  const UINT n = std::min<UINT>(Count, UINT(table.size()) - Start);
  std::copy_n(Colors, n, table.begin() + Start);
  return n;
}

UINT GetDIBColorTable(HDC DC, UINT Start, UINT Count, RGBQUAD* Colors) {
  if (DC == nullptr || DC->Bitmap == nullptr || Colors == nullptr) return 0;
  const auto& table = DC->Bitmap->ColorTable;
  // Clipped the same way as SetDIBColorTable: a Start past the table copies nothing.
  if (Start >= table.size()) return 0;
  const UINT n = std::min<UINT>(Count, UINT(table.size()) - Start);
  std::copy_n(table.begin() + Start, n, Colors);
  return n;
}

int GetDIBits(HDC, HBITMAP Bitmap, UINT Start, UINT Lines, void* Bits, size_t BitsSize, BITMAPINFO* Info,
              UINT Usage) {
  if (Bitmap == nullptr || Bits == nullptr || Info == nullptr || Usage != DIB_RGB_COLORS) return 0;
  BITMAPINFOHEADER& h = Info->bmiHeader;
  if (h.biSize != sizeof(BITMAPINFOHEADER) || h.biCompression != BI_RGB || !IsSurfaceDepth(h.biBitCount) ||
      h.biHeight == 0)
    return 0;
  // A palette request must match the bitmap's depth. Because the bitmap's own table is copied to
  // the target below, each index then maps to itself.
  if (h.biBitCount <= 8 && h.biBitCount != Bitmap->BitCount) return 0;
  if (Start >= UINT(Bitmap->Height)) return 0;
  const int64_t lines = std::min<int64_t>(Lines, int64_t(Bitmap->Height) - Start);
  size_t stride = 0, size = 0;
  // The size uses the caller's width and the clipped line count, and the whole of it must fit
  // within BitsSize.
  if (!UncompressedGeometry(h, lines, stride, size) || size > BitsSize) return 0;

  if (h.biBitCount <= 8) {
    const size_t full = size_t(1) << h.biBitCount;
    const size_t n = std::min(full, Bitmap->ColorTable.size());
    std::copy_n(Bitmap->ColorTable.begin(), n, Info->bmiColors);
    std::fill(Info->bmiColors + n, Info->bmiColors + full, RGBQUAD{0, 0, 0, 0});
  }

  // The caller's buffer as a surface of the asked format, its colours those
  // just written; the bitmap as the DIB source.
  TGdiBitmap target;
  target.Width = h.biWidth;
  target.Height = int32_t(lines);
  target.BitCount = h.biBitCount;
  target.TopDown = h.biHeight < 0;
  target.Stride = stride;
  target.Bits = static_cast<uint8_t*>(Bits);
  if (h.biBitCount <= 8) target.ColorTable.assign(Info->bmiColors, Info->bmiColors + (size_t(1) << h.biBitCount));

  BITMAPINFO source;
  // The bitmap's own header describes the source, so BlitDIB reads the pixels in their stored
  // depth and row order.
  GetBitmapInfo(Bitmap, &source);

  // Scan lines of a bottom-up request count from the bottom picture row.
  const int64_t top = h.biHeight < 0 ? int64_t(Start) : int64_t(Bitmap->Height) - Start - lines;
  // Only the narrower of the two widths is copied; any extra columns in the caller's buffer keep
  // whatever they held.
  const int64_t width = std::min<int64_t>(h.biWidth, Bitmap->Width);
  // For example, a 100-row bitmap with Start 10 and 20 bottom-up lines gives top 70, so picture
  // rows 70 to 89 are copied.
  const gdi_detail::TArea dest{0, 0, width, lines};
  const gdi_detail::TArea from{0, top, width, lines};
  // Equal areas, no mirroring and SRCCOPY make this a plain copy with depth conversion; SRCCOPY
  // never reads the brush argument of 0.
  if (!gdi_detail::BlitDIB(target, dest, from, false, false, &source, Bitmap->Bits, Bitmap->BitsSize(), SRCCOPY, 0))
    return 0;
  return int(lines);
}
