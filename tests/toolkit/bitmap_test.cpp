// TBitmap: its handle follows size and format, its canvas draws into the
// handle's pixels, its palette becomes the colour table, and it draws,
// copies and saves itself.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "palettra/toolkit/core/Exception.h"
#include "tests/support/Surfaces.h"
#include "toolkit/core/Bitmap.h"
#include "toolkit/core/Gdi.h"
#include "toolkit/core/GlobalMemory.h"
#include "toolkit/core/LittleEndian.h"
#include "toolkit/core/Stream.h"

using testing_support::QuadColor;
using testing_support::RowValue;
using testing_support::TestSurface;

namespace {

// Reads the raw stored value of pixel (x, y) at the handle's bit count. Palette formats give an
// index into ColorTable, while true colour gives the packed RGB the tests compare against.
uint32_t BitmapValue(const TBitmap& b, int32_t x, int32_t y) {
  return RowValue(b.Handle()->Row(y), b.Handle()->BitCount, x);
}

HPALETTE Palette(const std::vector<PALETTEENTRY>& entries) {
  LOGPALETTE description{0x300, WORD(entries.size()), {}};
  std::copy(entries.begin(), entries.end(), description.palPalEntry);
  return CreatePalette(&description);
}

std::vector<PALETTEENTRY> Entries(HPALETTE p) {
  // The call with a null buffer returns the entry count, and the second call fills a vector of
  // that size.
  std::vector<PALETTEENTRY> e(GetPaletteEntries(p, 0, 0, nullptr));
  GetPaletteEntries(p, 0, UINT(e.size()), e.data());
  return e;
}

TEST(Bitmap, HandleFollowsSizeAndFormat) {
  TBitmap b;
  EXPECT_TRUE(b.GetEmpty());
  EXPECT_EQ(b.Handle(), nullptr);
  b.SetWidth(3);
  // A handle needs both dimensions: width 3 with no height still counts as empty.
  EXPECT_TRUE(b.GetEmpty()) << "no height yet";
  b.SetHeight(2);
  ASSERT_FALSE(b.GetEmpty());
  // A new bitmap's default format gives a 32-bit handle.
  EXPECT_EQ(b.Handle()->BitCount, 32) << "pfDevice";
  const struct {
    TPixelFormat Format;
    int Bits;
    size_t Colours;
  } formats[] = {{pf1bit, 1, 2}, {pf4bit, 4, 16}, {pf8bit, 8, 256}, {pf24bit, 24, 0}, {pf32bit, 32, 0}};
  for (const auto& f : formats) {
    b.SetPixelFormat(f.Format);
    EXPECT_EQ(b.Handle()->BitCount, f.Bits);
    EXPECT_EQ(b.Handle()->ColorTable.size(), f.Colours);
    EXPECT_EQ(b.Handle()->Width, 3);
    EXPECT_EQ(b.Handle()->Height, 2);
  }
}

TEST(Bitmap, CanvasDrawsIntoTheHandleAndNotifiesTheBitmap) {
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(4, 3);
  int changes = 0;
  // Set after SetSize, so only the drawing is counted; the MoveTo and LineTo pair gives a single
  // change.
  b.OnChange = [&](TObject*) { ++changes; };
  b.Canvas()->Pen.Color = clLime;
  b.Canvas()->MoveTo(0, 2);
  b.Canvas()->LineTo(4, 2);
  // The line from x 0 to 4 excludes its end point, so x 3 is the last pixel drawn, and row 1 stays
  // zero.
  EXPECT_EQ(BitmapValue(b, 3, 2), 0x00FF00u);
  EXPECT_EQ(BitmapValue(b, 3, 1), 0u);
  EXPECT_EQ(changes, 1);
}

TEST(Bitmap, ResizingKeepsTheOverlapAndTheCanvasFollows) {
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(2, 2);
  b.Canvas()->SetPixels(1, 1, clRed);
  // Growing from 2 x 2 to 3 x 3 keeps the overlapping pixel (1, 1) and leaves the new ones zero.
  b.SetSize(3, 3);
  EXPECT_EQ(BitmapValue(b, 1, 1), 0xFF0000u);
  EXPECT_EQ(BitmapValue(b, 2, 2), 0u);
  b.Canvas()->SetPixels(2, 2, clBlue);
  EXPECT_EQ(BitmapValue(b, 2, 2), 0x0000FFu) << "the canvas draws on the new handle";
}

TEST(Bitmap, FormatChangeConvertsColoursToTheNewTable) {
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(2, 1);
  b.Canvas()->SetPixels(0, 0, clRed);
  b.Canvas()->SetPixels(1, 0, TColor(0x0000F0));  // nearly red
  b.SetPixelFormat(pf4bit);
  const auto& table = b.Handle()->ColorTable;
  EXPECT_EQ(QuadColor(table[BitmapValue(b, 0, 0)]), 0xFF0000u);
  // Red 240 maps to the same pure-red entry as clRed, the nearest colour the 16-entry table
  // offers.
  EXPECT_EQ(QuadColor(table[BitmapValue(b, 1, 0)]), 0xFF0000u);
}

TEST(Bitmap, PaletteBecomesTheColourTableWithIndicesKept) {
  TBitmap b;
  b.SetPixelFormat(pf4bit);
  b.SetSize(2, 1);
  // 0x12 packs two 4-bit indices: 1 in the high nibble for pixel 0 and 2 in the low nibble for
  // pixel 1. SetPalette must keep both even though the table shrinks to three entries.
  b.Handle()->Row(0)[0] = 0x12;
  HPALETTE palette = Palette({{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}});
  // Cleared first, so the check after SetPalette shows that SetPalette itself sets it.
  b.PaletteModified = false;
  int changes = 0;
  b.OnChange = [&](TObject*) { ++changes; };
  b.SetPalette(palette);
  EXPECT_EQ(b.GetPalette(), palette);
  EXPECT_TRUE(b.PaletteModified);
  EXPECT_EQ(changes, 1);
  ASSERT_EQ(b.Handle()->ColorTable.size(), 3u);
  // Entry 2 is {70, 80, 90}, which is 0x46, 0x50, 0x5A.
  EXPECT_EQ(QuadColor(b.Handle()->ColorTable[2]), 0x46505Au);
  EXPECT_EQ(BitmapValue(b, 0, 0), 1u);
  EXPECT_EQ(BitmapValue(b, 1, 0), 2u);
}

TEST(Bitmap, PaletteIsMadeFromTheTableWhenNoneWasGiven) {
  TBitmap b;
  b.SetPixelFormat(pf1bit);
  b.SetSize(1, 1);
  HPALETTE palette = b.GetPalette();
  ASSERT_NE(palette, nullptr);
  PALETTEENTRY entries[2];
  ASSERT_EQ(GetPaletteEntries(palette, 0, 2, entries), 2u);
  EXPECT_EQ(entries[1].peRed, 255);
  b.SetPixelFormat(pf8bit);
  ASSERT_EQ(Entries(b.GetPalette()).size(), 256u);
  b.SetPixelFormat(pf1bit);
  // Returning to 1 bit must rebuild a two-entry table with white at 1 rather than keep the
  // 256-entry palette made for 8 bits.
  EXPECT_EQ(QuadColor(b.Handle()->ColorTable[1]), 0xFFFFFFu) << "a made palette does not outlive its table";
  EXPECT_EQ(Entries(b.GetPalette()).size(), 2u);
  TBitmap trueColour;
  trueColour.SetPixelFormat(pf24bit);
  trueColour.SetSize(1, 1);
  EXPECT_EQ(trueColour.GetPalette(), nullptr);
}

TEST(Bitmap, DrawStretchesWithTheCanvasCopyMode) {
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(1, 1);
  b.Canvas()->SetPixels(0, 0, TColor(0x123456));
  TestSurface s(2, 2, 32);
  TCanvas canvas;
  canvas.SetHandle(s.DC());
  canvas.CopyMode = NOTSRCCOPY;
  canvas.StretchDraw({0, 0, 2, 2}, &b);
  // TColor 0x123456 keeps red in its low byte, so the stored value reads 0x563412; inverting each
  // byte gives 0xA9, 0xCB, 0xED.
  EXPECT_EQ(s.Value(1, 1), 0xA9CBEDu) << "0x563412 inverted";
  // The 1 x 1 bitmap is stretched over the whole 2 x 2 surface, so the corner matches too.
  EXPECT_EQ(s.Value(0, 0), 0xA9CBEDu);
}

TEST(Bitmap, AssignCopiesPixelsAndPaletteIndependently) {
  TBitmap a;
  a.SetPixelFormat(pf8bit);
  a.SetSize(2, 2);
  a.Handle()->Row(0)[1] = 77;
  TBitmap b;
  b.Assign(&a);
  ASSERT_FALSE(b.GetEmpty());
  EXPECT_NE(b.Handle(), a.Handle());
  EXPECT_EQ(b.PixelFormat(), pf8bit);
  EXPECT_EQ(BitmapValue(b, 1, 0), 77u);
  // Changing the source after Assign leaves the copy's pixel at 77, so the two do not share
  // pixels.
  a.Handle()->Row(0)[1] = 5;
  EXPECT_EQ(BitmapValue(b, 1, 0), 77u);
  b.Assign(nullptr);
  EXPECT_TRUE(b.GetEmpty());
}

TEST(Bitmap, SavesABmpFileAndAPackedDIB) {
  TBitmap b;
  b.SetPixelFormat(pf1bit);
  b.SetSize(3, 2);
  TMemoryStream stream;
  b.SaveToStream(&stream);
  // The total is 14 bytes of file header, 40 of info header, two 4-byte colour entries (8), and
  // two rows of three 1-bit pixels padded to 4 bytes each (8).
  ASSERT_EQ(stream.Size(), 14 + 40 + 8 + 8);
  const uint8_t* bytes = stream.Memory();
  EXPECT_EQ(bytes[0], 'B');
  // The file size is 70, and the pixels start at offset 62 = 14 + 40 + 8.
  EXPECT_EQ(le::ReadU32(bytes + 2), 70u);
  EXPECT_EQ(le::ReadU32(bytes + 10), 62u);

  // The live block count before and after shows that GlobalFree releases the only block
  // SaveToClipboardFormat allocated.
  const int64_t live = LiveGlobalBlockCount();
  WORD format = 0;
  HGLOBAL block = nullptr;
  HPALETTE palette = nullptr;
  b.SaveToClipboardFormat(format, block, palette);
  EXPECT_EQ(format, CF_DIB);
  EXPECT_EQ(palette, nullptr);
  EXPECT_EQ(GlobalSize(block), 40u + 8 + 8);
  // The packed DIB is the file without its 14-byte file header: the same 56 bytes.
  EXPECT_EQ(std::memcmp(GlobalLock(block), bytes + 14, 56), 0);
  GlobalUnlock(block);
  GlobalFree(block);
  EXPECT_EQ(LiveGlobalBlockCount(), live);
}

TEST(Bitmap, ReadingIsLeftToTheDIBLibrary) {
  TBitmap b;
  TMemoryStream stream;
  // An empty stream and a null clipboard handle both raise EInvalidGraphic.
  EXPECT_THROW(b.LoadFromStream(&stream), EInvalidGraphic);
  EXPECT_THROW(b.LoadFromClipboardFormat(CF_DIB, nullptr, nullptr), EInvalidGraphic);
}

}  // namespace
