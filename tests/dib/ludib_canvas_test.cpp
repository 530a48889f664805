// TLuDIBCanvas: drawing lands in the image's own pixel bytes, one change
// notice on closing, compressed images refused, shared images made private
// first, and the refusal to close onto shared storage.
#include <gtest/gtest.h>

#include <vector>

#include "palettra/LuDIB.h"
#include "tests/support/BmpBuilder.h"
#include "tests/support/DibFixtures.h"
#include "tests/support/Surfaces.h"

using testing_support::BmpLayout;
using testing_support::ColorQuad;
using testing_support::LoadBmp;
using testing_support::PixelBytes;
using testing_support::RowValue;

namespace {

// Builds a 5-pixel-wide image whose pixel bytes are all zero, so any nonzero value read later came
// from drawing. For 8 bits or fewer it adds a full table of 2^bits entries, where entry i is pure
// red i. A negative height makes a top-down layout. The pixel buffer is DibStride's row size times
// the absolute height.
BmpLayout Blank(int bits, int32_t height = 3) {
  BmpLayout s;
  s.Width = 5;
  s.Height = height;
  s.BitCount = uint16_t(bits);
  if (bits <= 8)  // entry i is red i
    for (int i = 0; i < (1 << bits); ++i) s.Colors.push_back(ColorQuad(uint32_t(i) << 16));
  s.Pixels.assign(size_t(DibStride(5, bits) * (height < 0 ? -height : height)), 0);
  return s;
}

// Reads a pixel by picture row rather than stored row. A bottom-up image stores the picture's last
// row first, so picture row r sits at stored row h-1-r. With height 3, picture row 0 is stored row
// 2, and row 1 stays at row 1.
uint32_t StoredValue(const TLuDIB& dib, int32_t x, int32_t pictureRow) {
  const TLuDIBData& d = dib.InternalDIB->Data;
  const int32_t h = AbsHeight(d);
  const int32_t stored = d.Header.biHeight < 0 ? pictureRow : h - 1 - pictureRow;
  return RowValue(d.Pixels() + RecordStride(d) * stored, d.Header.biBitCount, x);
}

TEST(LuDIBCanvas, LineIsInThePixelBytesAfterClosingWithOneChangeNotice) {
  TLuDIB dib;
  LoadBmp(dib, Blank(24));
  int changes = 0;
  dib.OnChange = [&](TObject*) { ++changes; };
  // The block address is taken before the canvas opens, so the test can tell that the canvas draws
  // into this very block rather than into a copy.
  const void* block = dib.InternalDIB->Data.Bits;
  {
    TLuDIBCanvas canvas(&dib);
    EXPECT_EQ(canvas.SectionBits, block) << "the section is the image's own block";
    canvas.Pen.Color = clRed;
    canvas.MoveTo(0, 1);
    canvas.LineTo(5, 1);
    EXPECT_EQ(changes, 0) << "no notice while the canvas is open";
  }
  // Leaving the scope closes the canvas, and that close sends exactly one notice.
  EXPECT_EQ(changes, 1);
  for (int32_t x = 0; x < 5; ++x) {
    // The line from x 0 to 5 covers every column, x 0 to 4. The pen's red reads back through
    // RowValue as 0xFF0000, and rows 0 and 2 stay zero.
    EXPECT_EQ(StoredValue(dib, x, 1), 0xFF0000u) << x;
    EXPECT_EQ(StoredValue(dib, x, 0), 0u);
    EXPECT_EQ(StoredValue(dib, x, 2), 0u);
  }
}

TEST(LuDIBCanvas, PaletteImagesTakeTheNearestEntryOfTheirTable) {
  TLuDIB dib;
  // With height -2 the image is top-down, so picture row 0 is stored row 0.
  LoadBmp(dib, Blank(8, -2));
  {
    TLuDIBCanvas canvas(&dib);
    canvas.SetPixels(3, 0, TColor(0x0400BF));  // red 0xBF with a little blue: nearest is entry 0xBF
  }
  EXPECT_EQ(StoredValue(dib, 3, 0), 0xBFu);
}

TEST(LuDIBCanvas, CompressedImageIsRefusedAndLeftAsItWas) {
  BmpLayout s = Blank(4);
  s.Compression = BI_RLE4;
  s.Pixels = {0, 1};
  TLuDIB dib;
  LoadBmp(dib, s);
  // DrawMode is changed from its default so the test can see that the failed open restores it.
  dib.DrawMode = ldmHalftone;
  int changes = 0;
  dib.OnChange = [&](TObject*) { ++changes; };
  try {
    TLuDIBCanvas canvas(&dib);
    FAIL() << "no exception";
  } catch (const EOutOfResources& e) {
    EXPECT_EQ(e.Message(), "TLuDIBCanvas.Create: Cannot Create Memory DC");
  }
  EXPECT_EQ(dib.GetPixelFormat(), lpf4BitRLE);
  EXPECT_EQ(PixelBytes(dib), (std::vector<uint8_t>{0, 1}));
  EXPECT_EQ(dib.DrawMode, ldmHalftone) << "the drawing mode is put back";
  // The constructor fails, yet closing still runs and sends one notice. The RLE4 bytes and the
  // pixel format stay as loaded.
  EXPECT_EQ(changes, 1) << "the half-built canvas is closed like a whole one";
}

TEST(LuDIBCanvas, SharedImageGetsAPrivateCopyAndTheOtherStaysUnchanged) {
  TLuDIB a, b;
  LoadBmp(a, Blank(24));
  // After Assign, a and b share one storage block. Opening a canvas on b must detach b first,
  // leaving a's block with a single reference.
  b.Assign(&a);
  {
    TLuDIBCanvas canvas(&b);
    canvas.SetPixels(2, 2, clLime);
  }
  EXPECT_NE(a.InternalDIB, b.InternalDIB);
  EXPECT_EQ(a.InternalDIB->RefCount, 1);
  EXPECT_EQ(StoredValue(b, 2, 2), 0x00FF00u);
  EXPECT_EQ(StoredValue(a, 2, 2), 0u);
}

TEST(LuDIBCanvas, ClosingOntoStorageSharedMeanwhileIsRefused) {
  TLuDIB a, b;
  LoadBmp(a, Blank(24));
  TLuDIBCanvas canvas(&a);
  // The storage is shared after the canvas opened on a, so Close finds a reference count above 1
  // and raises. The memory DC is released before the raise, so a second Close has nothing left to
  // do and does not throw.
  b.Assign(&a);  // not allowed while the canvas is open
  try {
    canvas.Close();
    FAIL() << "no exception";
  } catch (const ELuDIBAssert& e) {
    EXPECT_EQ(e.Message(), "TLuDIB.UpdatePaletteModified RefCount Must be 1");
  }
  EXPECT_EQ(canvas.MemoryDC, nullptr) << "the context is given back first";
  EXPECT_NO_THROW(canvas.Close());
}

}  // namespace
