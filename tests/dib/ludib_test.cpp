// TLuDIB as a graphic object: its default image, sharing and copy on write,
// the geometry and depth setters with their refusals, palettes (its own, the
// process-wide halftone and mono ones), assignment with TBitmap both ways,
// loading failures, and registration with TPicture.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "palettra/LuDIB.h"
#include "palettra/toolkit/core/Exception.h"
#include "tests/support/BmpBuilder.h"
#include "tests/support/DibFixtures.h"
#include "tests/support/Records.h"
#include "tests/support/Surfaces.h"
#include "toolkit/core/Bitmap.h"
#include "toolkit/core/GdiObject.h"
#include "toolkit/core/Stream.h"

using testing_support::BmpLayout;
using testing_support::ColorQuad;
using testing_support::LoadBmp;
using testing_support::PixelBytes;
using testing_support::QuadColor;
using testing_support::RowValue;

namespace {

// Counts an object's change notices.
struct ChangeCounter {
  int Count = 0;
  // Replaces any OnChange handler the object already had.
  explicit ChangeCounter(TGraphic& g) {
    g.OnChange = [this](TObject*) { ++Count; };
  }
};

// Builds an n-entry palette with a version 0x300 header. Entry i is base + 0x010305*i, split into
// red (bits 16 to 23), green and blue. For base 0x0A0B0C and i=15 this is 0x0A0B0C + 0x0F2D4B =
// 0x193857, with no carry between bytes.
HPALETTE PaletteOf(size_t n, uint32_t base) {
  LOGPALETTE description{0x300, WORD(n), {}};
  for (size_t i = 0; i < n; ++i) {
    const uint32_t c = base + 0x010305u * uint32_t(i);
    description.palPalEntry[i] = PALETTEENTRY{BYTE(c >> 16), BYTE(c >> 8), BYTE(c), 0};
  }
  return CreatePalette(&description);
}

// A first call with a zero count and no buffer returns the palette's entry count. The second call
// fills a vector of that size.
std::vector<PALETTEENTRY> Entries(HPALETTE p) {
  std::vector<PALETTEENTRY> e(GetPaletteEntries(p, 0, 0, nullptr));
  GetPaletteEntries(p, 0, UINT(e.size()), e.data());
  return e;
}

// A 4 x 3 image of the given depth with distinct colours.
BmpLayout Image(int bits, int32_t height = 3) {
  // Indexed depths get 1<<bits distinct colours. The pixel bytes follow i*37+11 modulo 256, so
  // copies can be told from blank images, and a negative height, which means a top-down image, is
  // sized by its magnitude.
  BmpLayout s;
  s.Width = 4;
  s.Height = height;
  s.BitCount = uint16_t(bits);
  if (bits <= 8)
    for (int i = 0; i < (1 << bits); ++i) s.Colors.push_back(ColorQuad(0x203040u + 0x050709u * uint32_t(i)));
  s.Pixels.resize(size_t(DibStride(4, bits) * (height < 0 ? -height : height)));
  for (size_t i = 0; i < s.Pixels.size(); ++i) s.Pixels[i] = uint8_t(i * 37 + 11);
  return s;
}

// A new object holds a 1x1 8-bit image whose palette has two entries, both black.
TEST(LuDIB, NewObjectHoldsTheDefaultImage) {
  TLuDIB dib;
  EXPECT_EQ(dib.GetWidth(), 1);
  EXPECT_EQ(dib.GetHeight(), 1);
  EXPECT_EQ(dib.GetBitCount(), 8);
  EXPECT_EQ(dib.GetPixelFormat(), lpf8Bit);
  EXPECT_FALSE(dib.GetEmpty());
  EXPECT_EQ(dib.ConvertMode, lcmLow);
  EXPECT_EQ(dib.MaskColor, 0xFFFFFF);
  EXPECT_EQ(dib.DrawMode, ldmNormal);
  EXPECT_TRUE(dib.PaletteModified);
  const auto entries = Entries(dib.GetPalette());
  ASSERT_EQ(entries.size(), 2u);
  for (const auto& e : entries) EXPECT_EQ(e.peRed + e.peGreen + e.peBlue, 0);
}

// Assign shares the storage and copies MaskColor, ConvertMode and DrawMode without a change
// notice. Writing a palette into the sharer first gives it a private copy, which keeps the pixels
// at a new address while a keeps its own 256 colours.
TEST(LuDIB, AssignSharesStorageAndCopyOnWriteLeavesTheOtherUntouched) {
  TLuDIB a, b;
  LoadBmp(a, Image(8));
  a.MaskColor = 0x123456;
  a.ConvertMode = lcmHigh;
  a.DrawMode = ldmHalftoneBW;
  ChangeCounter changes(b);
  b.PaletteModified = false;
  b.Assign(&a);
  EXPECT_EQ(b.InternalDIB, a.InternalDIB);
  EXPECT_EQ(a.InternalDIB->RefCount, 2);
  EXPECT_EQ(b.MaskColor, 0x123456);
  EXPECT_EQ(b.ConvertMode, lcmHigh);
  EXPECT_EQ(b.DrawMode, ldmHalftoneBW);
  EXPECT_TRUE(b.PaletteModified);
  EXPECT_EQ(changes.Count, 0) << "sharing sends no change notice";

  const auto before = PixelBytes(a);
  const RGBQUAD firstColour = a.InternalDIB->Data.Colors[0];
  HPALETTE sixteen = PaletteOf(16, 0x0A0B0C);
  b.PaletteModified = false;
  b.SetPalette(sixteen);
  EXPECT_NE(b.InternalDIB, a.InternalDIB);
  EXPECT_EQ(a.InternalDIB->RefCount, 1);
  EXPECT_EQ(b.InternalDIB->RefCount, 1);
  EXPECT_TRUE(b.PaletteModified) << "the private copy is new storage";
  EXPECT_EQ(changes.Count, 1);
  EXPECT_EQ(QuadColor(a.InternalDIB->Data.Colors[0]), QuadColor(firstColour));
  EXPECT_EQ(a.InternalDIB->Data.Header.biClrUsed, 256u);
  EXPECT_EQ(PixelBytes(a), before);
  EXPECT_EQ(PixelBytes(b), before) << "the copy keeps the pixels";
  EXPECT_NE(PixelBytes(b).data(), PixelBytes(a).data());
  // Normal mode makes GetPalette report the image's own palette rather than a halftone one. Entry
  // 15 is 0x193857, as worked out for PaletteOf.
  b.DrawMode = ldmNormal;
  EXPECT_EQ(b.InternalDIB->Data.Header.biClrUsed, 16u);
  EXPECT_EQ(b.GetPalette(), sixteen) << "the storage owns the palette it was given";
  EXPECT_EQ(QuadColor(b.InternalDIB->Data.Colors[15]), 0x0A0B0Cu + 15 * 0x010305u);
}

// Assigning an object to itself keeps its storage at reference count 1. Assigning nullptr restores
// the default 1x1 8-bit image without a change notice.
TEST(LuDIB, AssignFromItselfOrNil) {
  TLuDIB a;
  LoadBmp(a, Image(24));
  TLuInternalDIB* storage = a.InternalDIB;
  a.Assign(&a);
  EXPECT_EQ(a.InternalDIB, storage);
  EXPECT_EQ(storage->RefCount, 1);
  ChangeCounter changes(a);
  a.Assign(nullptr);
  EXPECT_EQ(a.GetWidth(), 1);
  EXPECT_EQ(a.GetBitCount(), 8);
  EXPECT_EQ(changes.Count, 0);
}

struct SetterRefusal {
  std::string Name;
  std::function<void(TLuDIB&)> Run;
  std::string Message;
};
// Gives each parameter a readable name in test output.
void PrintTo(const SetterRefusal& r, std::ostream* os) { *os << r.Name; }

class LuDIBSetterRefuses : public testing::TestWithParam<SetterRefusal> {};

// Each refusal must leave the same storage pointer, the same pixels and no change notice.
TEST_P(LuDIBSetterRefuses, WithItsMessageAndTheImageUntouched) {
  TLuDIB dib;
  LoadBmp(dib, Image(4));
  const TLuInternalDIB* storage = dib.InternalDIB;
  const auto pixels = PixelBytes(dib);
  ChangeCounter changes(dib);
  try {
    GetParam().Run(dib);
    FAIL() << "no exception";
  } catch (const ELuDIBInvalidDIBPara& e) {
    EXPECT_EQ(e.Message(), GetParam().Message);
  }
  EXPECT_EQ(dib.InternalDIB, storage);
  EXPECT_EQ(PixelBytes(dib), pixels);
  EXPECT_EQ(changes.Count, 0);
}

// The messages are compared exactly as the library raises them. A width of 0x7FFFFFFF passes the
// setter but is refused when the storage is built.
INSTANTIATE_TEST_SUITE_P(
    Setters, LuDIBSetterRefuses,
    testing::Values(
        SetterRefusal{"width_zero", [](TLuDIB& d) { d.SetWidth(0); }, "TLuDIB.SetWidth: Invalid Width"},
        SetterRefusal{"width_negative", [](TLuDIB& d) { d.SetWidth(-4); }, "TLuDIB.SetWidth: Invalid Width"},
        SetterRefusal{"height_zero", [](TLuDIB& d) { d.SetHeight(0); }, "TLuDIB.SetWidth: Invalid Height"},
        SetterRefusal{"bitcount_2", [](TLuDIB& d) { d.SetBitCount(2); }, "TLuDIB.SetBitCount: Invalid BitCount"},
        SetterRefusal{"bitcount_16", [](TLuDIB& d) { d.SetBitCount(16); }, "TLuDIB.SetBitCount: Invalid BitCount"},
        SetterRefusal{"bitcount_32", [](TLuDIB& d) { d.SetBitCount(32); }, "TLuDIB.SetBitCount: Invalid BitCount"},
        SetterRefusal{"width_whose_rows_overflow", [](TLuDIB& d) { d.SetWidth(0x7FFFFFFF); },
                      "TLuInternalDIB.CreateDIB: Invalid Parameters"}),
    [](const auto& info) { return info.param.Name; });

// Setting the current width does nothing. SetHeight(-5) builds a blank top-down image in new
// storage that keeps the colour count, leaving a untouched. SetBitCount(4) builds a bottom-up
// image with 16 black colours. Repeating the same values sends no further notices.
TEST(LuDIB, SettersBuildABlankImageAndLeaveSharersAlone) {
  TLuDIB a, b;
  LoadBmp(a, Image(8));
  b.Assign(&a);
  const auto pixels = PixelBytes(a);
  ChangeCounter changes(b);

  b.SetWidth(4);
  EXPECT_EQ(changes.Count, 0) << "same width";
  b.SetHeight(-5);
  EXPECT_EQ(changes.Count, 1);
  EXPECT_EQ(b.GetHeight(), 5);
  EXPECT_EQ(b.InternalDIB->Data.Header.biHeight, -5) << "top-down";
  EXPECT_EQ(b.InternalDIB->Data.Header.biClrUsed, 256u) << "colour count kept";
  for (uint8_t byte : PixelBytes(b)) EXPECT_EQ(byte, 0);
  EXPECT_EQ(PixelBytes(a), pixels);
  EXPECT_EQ(a.InternalDIB->RefCount, 1);

  b.SetBitCount(4);
  EXPECT_EQ(changes.Count, 2);
  EXPECT_EQ(b.GetPixelFormat(), lpf4Bit);
  EXPECT_EQ(b.InternalDIB->Data.Header.biClrUsed, 16u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(QuadColor(b.InternalDIB->Data.Colors[i]), 0u);
  EXPECT_EQ(b.InternalDIB->Data.Header.biHeight, 5) << "the setters other than SetHeight build bottom-up images";
  b.SetBitCount(4);
  b.SetHeight(5);
  EXPECT_EQ(changes.Count, 2);
}

// Both halftone objects report the same palette handle. It has 215 entries: 6 red, 7 green and 5
// blue levels make 210, at index 35*r + 5*g + b, followed by five extra entries. For example, r=2,
// g=3, b=1 gives index 86, which is (102,128,64).
TEST(LuDIB, HalftoneModesReportTheProcessWidePalettes) {
  TLuDIB a, b;
  a.DrawMode = ldmHalftone;
  b.DrawMode = ldmHalftone;
  ASSERT_EQ(a.GetPalette(), b.GetPalette());
  EXPECT_EQ(a.GetPalette(), HalftonePalette());
  const auto e = Entries(a.GetPalette());
  ASSERT_EQ(e.size(), 215u);
  const int red[] = {0, 51, 102, 153, 204, 255}, green[] = {0, 43, 85, 128, 171, 214, 255},
            blue[] = {0, 64, 128, 192, 255};
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 7; ++g)
      for (int bl = 0; bl < 5; ++bl) {
        const auto& p = e[size_t(35 * r + 5 * g + bl)];
        EXPECT_EQ((std::vector<int>{p.peRed, p.peGreen, p.peBlue}), (std::vector<int>{red[r], green[g], blue[bl]}));
      }
  const int extra[5][3] = {{128, 0, 0}, {128, 128, 0}, {128, 0, 128}, {192, 192, 192}, {128, 128, 128}};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ((std::vector<int>{e[size_t(210 + i)].peRed, e[size_t(210 + i)].peGreen, e[size_t(210 + i)].peBlue}),
              (std::vector<int>{extra[i][0], extra[i][1], extra[i][2]}))
        << "entry " << 210 + i;

  // Black-and-white mode reports two entries, black and white, where 765 is 3*255.
  a.DrawMode = ldmHalftoneBW;
  const auto mono = Entries(a.GetPalette());
  ASSERT_EQ(mono.size(), 2u);
  EXPECT_EQ(mono[0].peRed + mono[0].peGreen + mono[0].peBlue, 0);
  EXPECT_EQ(mono[1].peRed + mono[1].peGreen + mono[1].peBlue, 765);
  a.DrawMode = TLuDrawMode(3);
  EXPECT_EQ(Entries(a.GetPalette()).size(), 2u) << "any other mode reports the image's own palette";
}

// A nil palette sets the colour count to 0 and leaves no palette to report.
TEST(LuDIB, SetPaletteNilDropsTheColoursAndTheCachedPalette) {
  TLuDIB dib;
  LoadBmp(dib, Image(8));
  ASSERT_NE(dib.GetPalette(), nullptr);
  dib.SetPalette(nullptr);
  EXPECT_EQ(dib.InternalDIB->Data.Header.biClrUsed, 0u);
  EXPECT_EQ(dib.GetPalette(), nullptr);
}

// A palette without entries is refused, and the default two colours are kept.
TEST(LuDIB, SetPaletteRefusesAPaletteWithoutEntries) {
  TLuDIB dib;
  auto empty = std::make_unique<TGdiPalette>();
  try {
    dib.SetPalette(empty.get());
    FAIL() << "no exception";
  } catch (const ELuDIBInvalidPalette& e) {
    EXPECT_EQ(e.Message(), "TLuDIB.SetPalette: Invalid Palette");
  }
  EXPECT_EQ(dib.InternalDIB->Data.Header.biClrUsed, 2u);
  EXPECT_NE(dib.GetPalette(), empty.get()) << "not taken";
}

// The stream starts with the bottom row. It decodes as a run of 5 alternating nibbles 1,2,1,2,1
// and an end of line, then an absolute run of 4 nibbles 3,4,5,6, a run of one 7, and end of
// bitmap. picture lists the top row first, matching Row(0).
TEST(LuDIB, AssignToBitmapFromRle4DecodesThePicture) {
  BmpLayout s;
  s.Width = 5;
  s.Height = 2;
  s.BitCount = 4;
  s.Compression = BI_RLE4;
  for (int i = 0; i < 16; ++i) s.Colors.push_back(ColorQuad(0x100000u * uint32_t(i) + 0x0F00u + uint32_t(i)));
  // Bottom row: run of 5 from 0x12; top row: absolute 3 4 5 6, then a run of one 7.
  s.Pixels = {5, 0x12, 0, 0, 0, 4, 0x34, 0x56, 1, 0x70, 0, 1};
  TLuDIB dib;
  LoadBmp(dib, s);
  ASSERT_EQ(dib.GetPixelFormat(), lpf4BitRLE);
  TBitmap bitmap;
  dib.AssignTo(&bitmap);
  ASSERT_FALSE(bitmap.GetEmpty());
  EXPECT_EQ(bitmap.PixelFormat(), pf4bit);
  EXPECT_EQ(bitmap.GetWidth(), 5);
  EXPECT_EQ(bitmap.GetHeight(), 2);
  EXPECT_NE(bitmap.GetPalette(), dib.GetPalette()) << "the bitmap holds a copy";
  const uint32_t picture[2][5] = {{3, 4, 5, 6, 7}, {1, 2, 1, 2, 1}};
  const TGdiBitmap& h = *bitmap.Handle();
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 5; ++x)
      EXPECT_EQ(QuadColor(h.ColorTable[RowValue(h.Row(y), 4, x)]), QuadColor(s.Colors[picture[y][x]]))
          << x << "," << y;
}

// Halftone mode does not reach AssignTo: the bitmap gets a copy of the image's own 256-entry
// palette, and the object keeps its mode.
TEST(LuDIB, AssignToBitmapKeepsTheDrawModeAndCopiesTheOwnPalette) {
  TLuDIB dib;
  LoadBmp(dib, Image(8));
  dib.DrawMode = ldmHalftone;
  TBitmap bitmap;
  dib.AssignTo(&bitmap);
  EXPECT_EQ(dib.DrawMode, ldmHalftone);
  EXPECT_EQ(Entries(bitmap.GetPalette()).size(), 256u) << "the image's own palette, not the halftone one";
}

// A 4-bit bitmap keeps 4 bits and 16 colours, while a 32-bit one becomes 24-bit without a table.
// PictureColors is read row-major, so index 5 is pixel (2,1), that is 1*3+2, and index 1 is an
// untouched black pixel.
TEST(LuDIB, AssignFromBitmapTakesItsDepthColoursAndPixels) {
  for (const TPixelFormat format : {pf4bit, pf32bit}) {
    SCOPED_TRACE(format == pf4bit ? "4-bit bitmap" : "32-bit bitmap");
    TBitmap bitmap;
    bitmap.SetPixelFormat(format);
    bitmap.SetSize(3, 2);
    bitmap.Canvas()->SetPixels(0, 0, clRed);
    bitmap.Canvas()->SetPixels(2, 1, clBlue);
    TLuDIB dib;
    ChangeCounter changes(dib);
    dib.PaletteModified = false;
    dib.Assign(&bitmap);
    EXPECT_EQ(changes.Count, 1);
    EXPECT_TRUE(dib.PaletteModified);
    EXPECT_EQ(dib.GetBitCount(), format == pf4bit ? 4 : 24);
    EXPECT_EQ(dib.InternalDIB->Data.Header.biClrUsed, format == pf4bit ? 16u : 0u);
    const auto colours = testing_support::PictureColors(dib.InternalDIB->Data);
    EXPECT_EQ(colours[0], 0xFF0000u);
    EXPECT_EQ(colours[5], 0x0000FFu);
    EXPECT_EQ(colours[1], 0u);
  }
}

// An empty bitmap is refused, and the 4-pixel-wide 24-bit image stays.
TEST(LuDIB, AssignFromAnEmptyBitmapKeepsTheOldImage) {
  TLuDIB dib;
  LoadBmp(dib, Image(24));
  TBitmap empty;
  EXPECT_THROW(dib.Assign(&empty), ELuDIBInvalidDIBPara);
  EXPECT_EQ(dib.GetWidth(), 4);
  EXPECT_EQ(dib.GetBitCount(), 24);
}

// An unrelated TPersistent is refused in both directions with the conversion error.
TEST(LuDIB, AssignFromAnUnrelatedObjectRaisesTheConversionError) {
  TLuDIB dib;
  TPersistent other;
  EXPECT_THROW(dib.Assign(&other), EConvertError);
  EXPECT_THROW(dib.AssignTo(&other), EConvertError);
}

// A bad file type is refused and leaves the default 1x1 8-bit image, not the previous one, with no
// change notice. The next good load sends exactly one.
TEST(LuDIB, FailedLoadLeavesTheDefaultImageWithoutChangeNotice) {
  TLuDIB dib;
  LoadBmp(dib, Image(24));
  ChangeCounter changes(dib);
  BmpLayout bad = Image(24);
  bad.Type = 0x4142;  // "BA"
  EXPECT_THROW(LoadBmp(dib, bad), ELuDIBInvalidDIBFile);
  EXPECT_EQ(dib.GetWidth(), 1);
  EXPECT_EQ(dib.GetBitCount(), 8);
  EXPECT_EQ(changes.Count, 0);
  LoadBmp(dib, Image(1));
  EXPECT_EQ(changes.Count, 1);
  EXPECT_EQ(dib.GetPixelFormat(), lpf1Bit);
}

TEST(LuDIB, RegisteredWithThePictureForDibFilesAndCfDib) {
  EXPECT_EQ(TPicture::FileFormatClass("DIB"), &TLuDIB::ClassInfo);
  EXPECT_EQ(TPicture::FileFormatDescription("dib"), "Device Independent Bitmap");
  EXPECT_EQ(TPicture::ClipboardFormatClass(CF_DIB), &TLuDIB::ClassInfo);
}

// Handing the object to a TPicture shares its storage, so the reference count becomes 2 instead of
// the pixels being copied.
TEST(LuDIB, PictureAssignmentSharesInsteadOfCopying) {
  TLuDIB dib;
  LoadBmp(dib, Image(24));
  TPicture picture;
  picture.SetGraphic(&dib);
  auto* held = dynamic_cast<TLuDIB*>(picture.Graphic());
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->InternalDIB, dib.InternalDIB);
  EXPECT_EQ(dib.InternalDIB->RefCount, 2);
}

}  // namespace
