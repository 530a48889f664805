// Device contexts, selection and deletion of objects, DIB sections over a
// caller's block, palettes in a context, stretch modes and GetDIBits.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dib/LuFileMap.h"
#include "tests/support/Surfaces.h"
#include "toolkit/core/Gdi.h"

using testing_support::ColorQuad;
using testing_support::QuadColor;
using testing_support::TestSurface;

namespace {

// Builds a 40-byte header with one plane and an all-zero colour table. A negative h asks for a
// top-down image, and the size-image, resolution and important-colour fields stay 0.
BITMAPINFO Header(int32_t w, int32_t h, int bits, DWORD compression = BI_RGB, DWORD clrUsed = 0) {
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{40, w, h, 1, WORD(bits), compression, 0, 0, 0, clrUsed, 0};
  return info;
}

// A pixel block as the library makes them, released at the end.
struct Block {
  // GetFileMap fills Map and Bits in the constructor, and the destructor hands the same pair back
  // to ReleaseFileMap.
  HANDLE Map = nullptr;
  void* Bits = nullptr;
  explicit Block(int32_t size) { GetFileMap(size, Map, Bits); }
  ~Block() { ReleaseFileMap(Map, Bits); }
  uint8_t* Bytes() const { return static_cast<uint8_t*>(Bits); }
};

TEST(DIBSection, DrawingLandsInTheBlockAtTheOffset) {
  Block block(64);
  // A row of two 24-bit pixels takes 6 bytes and is padded to 8, so the two rows take 16 bytes;
  // starting at offset 16, they fit inside the 64-byte block.
  BITMAPINFO info = Header(2, 2, 24);  // stride 8, 16 bytes
  void* bits = nullptr;
  // The section is made over the block's mapping, starting 16 bytes in, with the block's full size
  // given as the section size. The returned bits pointer must therefore be the block's own memory
  // at that offset.
  HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, block.Map, 16, 64);
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(bits, block.Bytes() + 16);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, section);
  // Picture row 0 of a bottom-up section is its second stored row.
  EXPECT_EQ(SetPixel(dc, 1, 0, RGB(0x11, 0x22, 0x33)), RGB(0x11, 0x22, 0x33));
  // Pixel x = 1 starts 3 bytes into stored row 1, which begins at offset 16 + 8. The three bytes
  // hold blue, green, red in that order, so 0x33 comes first.
  EXPECT_EQ(block.Bytes()[16 + 8 + 3], 0x33);
  EXPECT_EQ(block.Bytes()[16 + 8 + 4], 0x22);
  EXPECT_EQ(block.Bytes()[16 + 8 + 5], 0x11);
  // Drawing must not touch anything before the offset, so the 16 leading bytes are still zero.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(block.Bytes()[i], 0) << "byte " << i << " lies before the offset";
  SelectObject(dc, old);
  EXPECT_TRUE(DeleteObject(section));
  DeleteDC(dc);
}

// Offset and SectionSize are passed as CreateDIBSection's offset and section-size arguments.
struct SectionRefusal {
  std::string Name;
  BITMAPINFO Info;
  UINT Usage;
  DWORD Offset;
  size_t SectionSize;
};
// Makes gtest print the case name rather than the raw bytes of the header.
void PrintTo(const SectionRefusal& r, std::ostream* os) { *os << r.Name; }

class DIBSectionRefuses : public testing::TestWithParam<SectionRefusal> {};

TEST_P(DIBSectionRefuses, WithNullAndNoBits) {
  Block block(256);
  const auto& r = GetParam();
  // bits starts non-null so that the check below shows a refusal clears it.
  void* bits = block.Bits;
  EXPECT_EQ(CreateDIBSection(nullptr, &r.Info, r.Usage, &bits, block.Map, r.Offset, r.SectionSize), nullptr);
  EXPECT_EQ(bits, nullptr);
}

// Worked sizes: a 4 x 4 24-bit image has a stride of 12 and takes 48 bytes, so a 47-byte section
// is one short, and offset 212 + 48 = 260 runs past the 256-byte block. An offset of 2 is refused
// for not being a multiple of 4, and palette-index usage, 16-bit depth, RLE and zero extents are
// refused too.
INSTANTIATE_TEST_SUITE_P(
    Headers, DIBSectionRefuses,
    testing::Values(SectionRefusal{"rle4_image", Header(4, 4, 4, BI_RLE4), DIB_RGB_COLORS, 0, 256},
                    SectionRefusal{"rle8_image", Header(4, 4, 8, BI_RLE8), DIB_RGB_COLORS, 0, 256},
                    SectionRefusal{"bits16", Header(4, 4, 16), DIB_RGB_COLORS, 0, 256},
                    SectionRefusal{"zero_width", Header(0, 4, 8), DIB_RGB_COLORS, 0, 256},
                    SectionRefusal{"zero_height", Header(4, 0, 8), DIB_RGB_COLORS, 0, 256},
                    SectionRefusal{"block_one_byte_short", Header(4, 4, 24), DIB_RGB_COLORS, 0, 47},
                    SectionRefusal{"offset_pushes_rows_past_block", Header(4, 4, 24), DIB_RGB_COLORS, 212, 256},
                    SectionRefusal{"offset_not_a_multiple_of_4", Header(4, 4, 8), DIB_RGB_COLORS, 2, 256},
                    SectionRefusal{"palette_indices", Header(4, 4, 8), DIB_PAL_COLORS, 0, 256}),
    [](const auto& info) { return info.param.Name; });

// With no block and no bits pointer the section is still made. biClrUsed 3 gives a three-entry
// table, and biClrUsed 0 gives the full 1 << 4 = 16 entries.
TEST(DIBSection, ColourTableHoldsClrUsedEntriesOrTheFullTable) {
  BITMAPINFO info = Header(1, 1, 4, BI_RGB, 3);
  HBITMAP three = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0, 0);
  info.bmiHeader.biClrUsed = 0;
  HBITMAP full = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0, 0);
  EXPECT_EQ(three->ColorTable.size(), 3u);
  EXPECT_EQ(full->ColorTable.size(), 16u);
  DeleteObject(three);
  DeleteObject(full);
}

// A bitmap can be selected into only one context at a time and cannot be deleted while selected.
// Stock objects refuse deletion, and selecting the stock bitmap back returns the bitmap that was
// in.
TEST(Selection, ABitmapLivesInOneContextAndIsNotDeletedWhileSelected) {
  BITMAPINFO info = Header(2, 2, 8);
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0, 0);
  HDC first = CreateCompatibleDC(nullptr), second = CreateCompatibleDC(nullptr);
  HGDIOBJ stock = SelectObject(first, bitmap);
  ASSERT_NE(stock, nullptr);
  EXPECT_EQ(SelectObject(second, bitmap), nullptr) << "already selected into another context";
  EXPECT_FALSE(DeleteObject(bitmap)) << "still selected";
  EXPECT_FALSE(DeleteObject(stock)) << "stock objects are never freed";
  EXPECT_EQ(SelectObject(first, stock), bitmap);
  EXPECT_NE(SelectObject(second, bitmap), nullptr);
  DeleteDC(second);  // releases the bitmap without freeing it
  EXPECT_TRUE(DeleteObject(bitmap));
  DeleteDC(first);
}

// 0x300 is the LOGPALETTE version field, followed by the entry count 2. Selecting a null palette
// is refused, and the first real selection hands back the stock DEFAULT_PALETTE.
TEST(Selection, PalettesAreSelectedRealizedAndGivenBack) {
  LOGPALETTE description{0x300, 2, {{1, 2, 3, 0}, {4, 5, 6, 0}}};
  HPALETTE palette = CreatePalette(&description);
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SelectPalette(dc, nullptr, true), nullptr);
  HPALETTE stock = SelectPalette(dc, palette, true);
  EXPECT_EQ(stock, GetStockObject(DEFAULT_PALETTE));
  // RealizePalette reports the entry count of the selected palette: 2 here, and 20 for the stock
  // palette below. The background flag follows the last SelectPalette's third argument.
  EXPECT_EQ(RealizePalette(dc), 2u);
  EXPECT_EQ(dc->RealizedPalette, palette);
  EXPECT_TRUE(dc->RealizedInBackground);
  EXPECT_FALSE(DeleteObject(palette)) << "selected into the context";
  EXPECT_EQ(SelectPalette(dc, stock, false), palette);
  EXPECT_EQ(RealizePalette(dc), 20u);
  EXPECT_FALSE(dc->RealizedInBackground);
  EXPECT_TRUE(DeleteObject(palette));
  EXPECT_EQ(RealizePalette(nullptr), GDI_ERROR);
  DeleteDC(dc);
}

TEST(StretchMode, SetReturnsThePreviousModeAndRefusesUnknownOnes) {
  HDC dc = CreateCompatibleDC(nullptr);
  // A new context starts in BLACKONWHITE. Unknown modes 0 and 5 return 0 and leave the mode as it
  // was, which is why the HALFTONE call still gets COLORONCOLOR back.
  EXPECT_EQ(GetStretchBltMode(dc), BLACKONWHITE);
  EXPECT_EQ(SetStretchBltMode(dc, COLORONCOLOR), BLACKONWHITE);
  EXPECT_EQ(SetStretchBltMode(dc, 0), 0);
  EXPECT_EQ(SetStretchBltMode(dc, 5), 0);
  EXPECT_EQ(SetStretchBltMode(dc, HALFTONE), COLORONCOLOR);
  EXPECT_EQ(SetStretchBltMode(nullptr, HALFTONE), 0);
  DeleteDC(dc);
}

TEST(GetObject, DescribesBitmapsAndPalettes) {
  // The height is -3, yet GetObject reports it as 3. Five 4-bit pixels take 20 bits, rounded up to
  // 32 bits, so bmWidthBytes is 4.
  BITMAPINFO info = Header(5, -3, 4);
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0, 0);
  BITMAP description{};
  EXPECT_EQ(GetObject(bitmap, sizeof description, &description), int(sizeof description));
  EXPECT_EQ(description.bmWidth, 5);
  EXPECT_EQ(description.bmHeight, 3);
  EXPECT_EQ(description.bmWidthBytes, 4);
  EXPECT_EQ(description.bmPlanes, 1);
  EXPECT_EQ(description.bmBitsPixel, 4);
  // A buffer even one byte smaller than BITMAP is refused with 0.
  EXPECT_EQ(GetObject(bitmap, sizeof description - 1, &description), 0);
  LOGPALETTE logical{0x300, 3, {}};
  HPALETTE palette = CreatePalette(&logical);
  WORD count = 0;
  // For a palette, GetObject writes only the WORD entry count.
  EXPECT_EQ(GetObject(palette, sizeof count, &count), int(sizeof count));
  EXPECT_EQ(count, 3);
  DeleteObject(bitmap);
  DeleteObject(palette);
}

// ---- GetDIBits

class GetDIBitsTest : public testing::Test {
 protected:
  // A 4-bit 5 x 3 bitmap whose table repeats a colour (entries 2 and 5).
  void SetUp() override {
    // Entries run 0x101010, 0x202020 and so on up to 0x606060. Entry 5 is then overwritten with
    // entry 2, so two indices show the same colour.
    for (int i = 0; i < 6; ++i) table.push_back(ColorQuad(0x101010u * uint32_t(i + 1)));
    table[5] = table[2];
    surface = std::make_unique<TestSurface>(5, 3, 4, table);
    // The fixed seed gives the same picture every run, with indices 0 to 5, and so it includes the
    // repeated colour.
    std::mt19937 rng(7);
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 5; ++x) surface->SetValue(x, y, rng() % 6);
  }
  std::vector<RGBQUAD> table;
  std::unique_ptr<TestSurface> surface;
};

TEST_F(GetDIBitsTest, SameDepthCopiesIndicesAndTheColourTable) {
  for (const bool topDown : {false, true}) {
    SCOPED_TRACE(topDown ? "top-down request" : "bottom-up request");
    BITMAPINFO info = Header(5, topDown ? -3 : 3, 4);
    // 5 x 4 bits = 20 bits, padded to 4 bytes, times 3 rows gives 12 bytes. The 0xAA fill shows up
    // any index that was not written.
    std::vector<uint8_t> bits(12, 0xAA);
    EXPECT_EQ(GetDIBits(surface->DC(), surface->Bitmap(), 0, 3, bits.data(), bits.size(), &info, DIB_RGB_COLORS), 3);
    EXPECT_EQ(info.bmiHeader.biClrUsed, 0u) << "left as it was";
    // Entries past the surface's six colours come back zero. At the same depth the indices are
    // copied as stored, so index 5 is not folded into 2.
    for (int i = 0; i < 16; ++i)
      EXPECT_EQ(QuadColor(info.bmiColors[i]), i < 6 ? QuadColor(table[size_t(i)]) : 0u) << "entry " << i;
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 5; ++x) {
        // A bottom-up request stores picture row y at row 2 - y, and a top-down request stores it
        // at row y.
        const int32_t stored = topDown ? y : 2 - y;
        EXPECT_EQ(testing_support::RowValue(bits.data() + stored * 4, 4, x), surface->Value(x, y)) << x << "," << y;
      }
  }
}

TEST_F(GetDIBitsTest, TrueColourRequestGetsTheColours) {
  // 5 x 3 bytes = 15, padded to 16 per row, so three rows need 48 bytes. A null DC is accepted for
  // this conversion.
  BITMAPINFO info = Header(5, 3, 24);
  std::vector<uint8_t> bits(48);
  EXPECT_EQ(GetDIBits(nullptr, surface->Bitmap(), 0, 3, bits.data(), bits.size(), &info, DIB_RGB_COLORS), 3);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x)
      EXPECT_EQ(testing_support::RowValue(bits.data() + (2 - y) * 16, 24, x), surface->Color(x, y));
}

TEST_F(GetDIBitsTest, ScanLinesCountFromTheBottomOfABottomUpRequest) {
  BITMAPINFO info = Header(5, 1, 24);
  std::vector<uint8_t> bits(16);
  // Scan line 0 of a bottom-up request is the bottom picture row.
  EXPECT_EQ(GetDIBits(nullptr, surface->Bitmap(), 0, 1, bits.data(), bits.size(), &info, DIB_RGB_COLORS), 1);
  for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(testing_support::RowValue(bits.data(), 24, x), surface->Color(x, 2));
  EXPECT_EQ(GetDIBits(nullptr, surface->Bitmap(), 2, 9, bits.data(), bits.size(), &info, DIB_RGB_COLORS), 1)
      << "lines past the bitmap are not copied";
  for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(testing_support::RowValue(bits.data(), 24, x), surface->Color(x, 0));
}

TEST_F(GetDIBitsTest, RefusesShortBuffersOtherPaletteDepthsAndStartsPastTheEnd) {
  BITMAPINFO info = Header(5, 3, 24);
  std::vector<uint8_t> bits(48);
  EXPECT_EQ(GetDIBits(nullptr, surface->Bitmap(), 0, 3, bits.data(), 47, &info, DIB_RGB_COLORS), 0);
  EXPECT_EQ(GetDIBits(nullptr, surface->Bitmap(), 3, 1, bits.data(), 48, &info, DIB_RGB_COLORS), 0);
  BITMAPINFO eight = Header(5, 3, 8);
  EXPECT_EQ(GetDIBits(nullptr, surface->Bitmap(), 0, 3, bits.data(), 48, &eight, DIB_RGB_COLORS), 0);
  for (uint8_t b : bits) EXPECT_EQ(b, 0);
}

}  // namespace
