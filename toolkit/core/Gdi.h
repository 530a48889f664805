// Our own small GDI: device contexts that draw into device-independent
// bitmaps of 1, 4, 8, 24 or 32 bits per pixel with their colour tables, DIB
// sections over a caller's pixel block, palette selection, StretchDIBits and
// GetDIBits, and the few drawing primitives the canvas needs.
//
// Every bitmap here is a DIB: there is no display hardware to be compatible
// with. Colours land on palette bitmaps as the nearest entry of the bitmap's
// own colour table (first one on ties); the palette selected into a context is
// bookkeeping, as it is for DIB sections on the real system. Failures are
// reported the way the system API reports them (null handles, 0 results),
// never by exceptions, so callers that ignore a result behave as they would
// there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "palettra/toolkit/core/WinTypes.h"
#include "toolkit/core/GdiObject.h"

inline constexpr int BLACKONWHITE = 1;
inline constexpr int WHITEONBLACK = 2;
inline constexpr int HALFTONE = 4;

inline constexpr UINT DIB_PAL_COLORS = 1;
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
inline constexpr UINT GDI_ERROR = 0xFFFFFFFF;
inline constexpr int DEFAULT_PALETTE = 15;

inline constexpr DWORD PATCOPY = 0x00F00021;
inline constexpr DWORD PATINVERT = 0x005A0049;

// The description GetObject gives of a bitmap.
struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  void* bmBits;
};

// A device-independent bitmap: the surface a device context draws into.
struct TGdiBitmap : TGdiObject {
  int32_t Width = 0;
  int32_t Height = 0;  // rows, always positive; TopDown gives their order
  int BitCount = 0;    // 1, 4, 8, 24 or 32
  bool TopDown = false;
  size_t Stride = 0;
  uint8_t* Bits = nullptr;  // first byte of the first stored row
  // The colours of a palette bitmap (at most 2^BitCount entries); empty for
  // 24 and 32 bits. Indices at or past its end read as black.
  std::vector<RGBQUAD> ColorTable;
  HDC SelectedInto = nullptr;  // the one context this bitmap is selected into
  std::vector<uint8_t> OwnBits;  // the pixels, unless the bitmap is a section over a caller's block

  // Picture row Y (0 is the top row) whatever the storage order.
  uint8_t* Row(int32_t Y) const { return Bits + size_t(TopDown ? Y : Height - 1 - Y) * Stride; }
  size_t BitsSize() const { return Stride * size_t(Height); }
};

struct TDeviceContext {
  HBITMAP Bitmap = nullptr;    // the selected surface; a 1 x 1 monochrome stock bitmap at first
  HPALETTE Palette = nullptr;  // the selected palette; the stock default palette at first
  bool PaletteBackground = false;
  // What the last RealizePalette mapped into the device: the palette and
  // whether it was realized as a background palette.
  HPALETTE RealizedPalette = nullptr;
  bool RealizedInBackground = false;
  int StretchMode = BLACKONWHITE;
  COLORREF PenColor = 0x000000;
  COLORREF BrushColor = 0xFFFFFF;
  TPoint Position;
};

// The stock default palette (the 20 static colours) for DEFAULT_PALETTE,
// nullptr for anything else.
HGDIOBJ GetStockObject(int Object);

// A new memory context with the stock 1 x 1 monochrome bitmap selected. Every
// context is compatible with every other, so DC may be null (the screen).
HDC CreateCompatibleDC(HDC DC);
// Frees the context; the objects selected into it are released, not freed.
bool DeleteDC(HDC DC);
// The screen's context: a fresh memory context, given back with ReleaseDC.
HDC GetDC(void* Window);
int ReleaseDC(void* Window, HDC DC);

// Selects a bitmap into DC and returns the one it displaces; nullptr when DC
// or Object is null, Object is not a bitmap (palettes go through
// SelectPalette), or the bitmap is already selected into another context.
HGDIOBJ SelectObject(HDC DC, HGDIOBJ Object);
// Selects a palette and returns the one it displaces; nullptr (and no change)
// for a null DC or palette.
HPALETTE SelectPalette(HDC DC, HPALETTE Palette, bool ForceBackground);
// Maps the selected palette into the device; returns its entry count, or
// GDI_ERROR for a null DC.
UINT RealizePalette(HDC DC);

// Sets the stretching mode (BLACKONWHITE .. HALFTONE) and returns the previous
// one; 0 for a null DC or an unknown mode. Every mode stretches as
// COLORONCOLOR does: rows and columns are dropped or repeated.
int SetStretchBltMode(HDC DC, int Mode);
int GetStretchBltMode(HDC DC);

// A DIB section described by Info (40-byte header, BI_RGB, 1, 4, 8, 24 or 32
// bits, DIB_RGB_COLORS; the colour table holds biClrUsed entries, or 2^bits
// when biClrUsed is 0). With Section null the bitmap owns zero-filled pixels;
// otherwise Section is a pixel block's handle as GetFileMap gives it (the
// block's address) and the section's pixels are the block's own bytes from
// Offset on, so drawing lands in the block. SectionSize is the block's length:
// a block too short for Offset plus the rows is refused, as are an Offset not
// a multiple of 4, RLE and bit-field headers and every other depth. *Bits
// receives the pixel address (nullptr on failure). DC is not used.
HBITMAP CreateDIBSection(HDC DC, const BITMAPINFO* Info, UINT Usage, void** Bits, HANDLE Section, DWORD Offset,
                         size_t SectionSize);

// Fills a BITMAP (Size >= sizeof(BITMAP)) for a bitmap, or a WORD entry count
// for a palette; returns the bytes written, 0 on failure. With Buffer null
// returns the size needed.
int GetObject(HGDIOBJ Object, int Size, void* Buffer);

// The header and colour table that describe the bitmap's pixels as a DIB
// (biClrUsed is the table's length); false for a null bitmap.
bool GetBitmapInfo(HBITMAP Bitmap, BITMAPINFO* Info);

// Sets Count colour-table entries of the bitmap selected into DC from Start
// on (within its table); returns the number set.
UINT SetDIBColorTable(HDC DC, UINT Start, UINT Count, const RGBQUAD* Colors);
UINT GetDIBColorTable(HDC DC, UINT Start, UINT Count, RGBQUAD* Colors);

// Copies scan lines Start .. Start + Lines - 1 of Bitmap (counted in the order
// Info's biHeight asks for: from the bottom when positive) into Bits as an
// uncompressed DIB of Info's width and depth (BI_RGB; 1, 4, 8, 24 or 32 bits).
// For 1, 4 and 8 bits the bitmap must have that depth: its colour table is
// written to Info (the entries past it zeroed up to 2^bits) and biClrUsed is
// left as it was. BitsSize bounds the writes: a buffer shorter than the
// lines' rows is refused. Returns the number of lines copied, 0 on failure.
// DC is not used.
int GetDIBits(HDC DC, HBITMAP Bitmap, UINT Start, UINT Lines, void* Bits, size_t BitsSize, BITMAPINFO* Info,
              UINT Usage);

// Draws the DIB (Info, Bits) into DC's bitmap: the source rectangle XSrc,
// YSrc, SrcWidth, SrcHeight (in DIB coordinates: rows counted in storage
// order, so from the bottom of a bottom-up DIB) is stretched onto the
// destination rectangle XDest, YDest, DestWidth, DestHeight, which covers
// [XDest, XDest + DestWidth) and likewise vertically; a negative extent on
// one side only mirrors the picture on that axis. Scaling picks the source
// pixel under each destination pixel's centre (COLORONCOLOR: rows and
// columns dropped or repeated). Destination pixels outside the bitmap, or
// whose source pixel lies outside the DIB, are left alone.
//
// The source may be 1, 4, 8, 24 or 32 bits BI_RGB, BI_RLE8 (8 bits) or
// BI_RLE4 (4 bits); Bits holds BitsSize bytes: an uncompressed DIB shorter
// than its rows, or an RLE stream the library's decoders would refuse (runs
// may spill into the row padding, as they may there), draws nothing. RLE
// streams are decoded once per call.
//
// Rop is any ternary raster operation (SRCCOPY, NOTSRCCOPY, SRCINVERT,
// SRCAND, SRCPAINT, DSTINVERT, PATCOPY ...), computed on the destination's
// pixel values: palette indices on palette bitmaps, 24-bit colours otherwise,
// with the DC's brush colour as pattern. BLACKNESS and WHITENESS paint black
// and white (their nearest entries on palette bitmaps). On palette bitmaps a
// source colour becomes the destination entry of the same index when that
// entry has the same colour, else the nearest entry (first one on ties).
//
// Returns |SrcHeight| on success and 0 when the arguments, the DC or the
// source are invalid (nothing is drawn then).
int StretchDIBits(HDC DC, int XDest, int YDest, int DestWidth, int DestHeight, int XSrc, int YSrc, int SrcWidth,
                  int SrcHeight, const void* Bits, size_t BitsSize, const BITMAPINFO* Info, UINT Usage, DWORD Rop);

// Drawing with the context's pen and brush colours (each returns the
// previous colour, CLR_INVALID for a null DC).
COLORREF SetDCPenColor(HDC DC, COLORREF Color);
COLORREF SetDCBrushColor(HDC DC, COLORREF Color);
// Moves the current position; the old one goes to Old when given.
bool MoveToEx(HDC DC, int X, int Y, TPoint* Old);
// A one-pixel line from the current position to (X, Y), that end point
// excluded; the position moves to (X, Y).
bool LineTo(HDC DC, int X, int Y);
// Outlines [Left, Right) x [Top, Bottom) with the pen and fills the inside
// with the brush.
bool Rectangle(HDC DC, int Left, int Top, int Right, int Bottom);
// Applies a raster operation without source (PATCOPY, PATINVERT, DSTINVERT,
// BLACKNESS, WHITENESS ...) to [X, X + Width) x [Y, Y + Height); negative
// extents reach to the left or up.
bool PatBlt(HDC DC, int X, int Y, int Width, int Height, DWORD Rop);
// Sets a pixel; returns the colour actually set (the nearest entry on palette
// bitmaps), CLR_INVALID outside the bitmap.
COLORREF SetPixel(HDC DC, int X, int Y, COLORREF Color);
COLORREF GetPixel(HDC DC, int X, int Y);
