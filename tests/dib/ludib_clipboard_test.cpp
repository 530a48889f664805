// Clipboard transfer of TLuDIB in packed-DIB blocks: the block written, round
// trips through the block and through the clipboard object, the header kinds
// read, and every block refused with its message.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dib/LuFileMap.h"
#include "dib/bmp/format.h"
#include "palettra/LuDIB.h"
#include "palettra/toolkit/core/Exception.h"
#include "tests/support/BmpBuilder.h"
#include "tests/support/DibFixtures.h"
#include "tests/support/Records.h"
#include "tests/support/Surfaces.h"
#include "toolkit/core/Clipboard.h"
#include "toolkit/core/GlobalMemory.h"

using testing_support::BlockBytes;
using testing_support::BmpLayout;
using testing_support::ColorQuad;
using testing_support::LoadBmp;
using testing_support::OwnedGlobal;
using testing_support::PackedDIB;
using testing_support::PixelBytes;
using testing_support::QuadColor;

namespace {

// Builds an image of any depth whose pixel bytes follow i*29+3 modulo 256 (3, 32, 61, ...), so
// rows and offsets differ and misplaced bytes show. Palette depths get a ramp table of 2^bits
// entries.
BmpLayout Image(int bits, int32_t width, int32_t height, DWORD compression = BI_RGB) {
  BmpLayout s;
  s.Width = width;
  s.Height = height;
  s.BitCount = uint16_t(bits);
  s.Compression = compression;
  if (bits <= 8) s.Colors = testing_support::RampColors(1 << bits);
  s.Pixels.resize(size_t(DibStride(width, bits) * (height < 0 ? -height : height)));
  for (size_t i = 0; i < s.Pixels.size(); ++i) s.Pixels[i] = uint8_t(i * 29 + 3);
  return s;
}

// Compares the raw header bytes, the first biClrUsed table entries of 4 bytes each, and the pixel
// bytes. The colour count comes from the first image, so a header mismatch is reported by the
// first check.
void ExpectSameImage(const TLuDIB& a, const TLuDIB& b) {
  const TLuDIBData& x = a.InternalDIB->Data;
  const TLuDIBData& y = b.InternalDIB->Data;
  EXPECT_EQ(std::memcmp(&x.Header, &y.Header, sizeof x.Header), 0);
  EXPECT_EQ(std::memcmp(x.Colors, y.Colors, 4 * x.Header.biClrUsed), 0);
  EXPECT_EQ(PixelBytes(a), PixelBytes(b));
}

TEST(LuDIBClipboard, SavedBlockIsHeaderColoursAndPixels) {
  // An 8-bit row of 100 pixels is already a multiple of 4, so 40 rows take 4000 bytes with no
  // padding.
  BmpLayout s = Image(8, 100, 40);  // stride 100: 4000 pixel bytes
  s.ClrUsed = 256;
  TLuDIB dib;
  LoadBmp(dib, s);
  ASSERT_EQ(dib.InternalDIB->Data.BitsSize, 4000);
  WORD format = 0;
  HGLOBAL block = nullptr;
  // The palette starts non-null so the test can see that the save writes nullptr rather than
  // leaving the argument alone.
  HPALETTE palette = reinterpret_cast<HPALETTE>(&format);
  dib.SaveToClipboardFormat(format, block, palette);
  OwnedGlobal owned(block);
  EXPECT_EQ(format, CF_DIB);
  EXPECT_EQ(palette, nullptr);
  const auto bytes = BlockBytes(block);
  // 5064 is the 40-byte header, plus 256 entries of 4 bytes (1024), plus 4000 pixel bytes.
  ASSERT_EQ(bytes.size(), 5064u);
  EXPECT_EQ(bmp::ReadU32(bytes.data()), 40u);
  EXPECT_EQ(bytes, PackedDIB(s)) << "a packed DIB is the file without its file header";
}

struct RoundTrip {
  std::string Name;
  BmpLayout Bmp;
};
// Prints only the case name, so gtest failure lines stay short.
void PrintTo(const RoundTrip& r, std::ostream* os) { *os << r.Name; }

class LuDIBClipboardRoundTrip : public testing::TestWithParam<RoundTrip> {};

// Saves to a global block, then loads it into a fresh image, which must send one notice. Next it
// goes through the clipboard object, pasting into a TLuDIB and into a TPicture. The clipboard is
// cleared at the end so the next case starts empty.
TEST_P(LuDIBClipboardRoundTrip, ThroughABlockAndThroughTheClipboard) {
  TLuDIB source;
  LoadBmp(source, GetParam().Bmp);
  WORD format = 0;
  HGLOBAL block = nullptr;
  HPALETTE palette = nullptr;
  source.SaveToClipboardFormat(format, block, palette);
  // OwnedGlobal frees the block at scope end. Loading does not take ownership, as the lock-count
  // test below relies on.
  OwnedGlobal owned(block);
  TLuDIB copy;
  int changes = 0;
  copy.OnChange = [&](TObject*) { ++changes; };
  copy.LoadFromClipboardFormat(format, block, palette);
  EXPECT_EQ(changes, 1);
  ExpectSameImage(source, copy);

  Clipboard()->Assign(&source);
  TLuDIB pasted;
  pasted.Assign(Clipboard());
  ExpectSameImage(source, pasted);
  TPicture picture;
  picture.Assign(Clipboard());
  auto* graphic = dynamic_cast<TLuDIB*>(picture.Graphic());
  ASSERT_NE(graphic, nullptr) << "the picture makes a TLuDIB for CF_DIB";
  ExpectSameImage(source, *graphic);
  Clipboard()->Clear();
}

// The cases cover width 9 at 1 bit (the row needs padding), 4 bits, a top-down 8-bit image, 24
// bits, and RLE8 bytes that must come back still compressed.
INSTANTIATE_TEST_SUITE_P(Images, LuDIBClipboardRoundTrip,
                         testing::Values(RoundTrip{"bits1", Image(1, 9, 3)}, RoundTrip{"bits4", Image(4, 5, 2)},
                                         RoundTrip{"bits8_top_down", Image(8, 3, -4)},
                                         RoundTrip{"bits24", Image(24, 7, 5)},
                                         RoundTrip{"rle8_kept_compressed", [] {
                                                     BmpLayout s = Image(8, 4, 2, BI_RLE8);
                                                     // The RLE8 bytes are: a run of four 9s, end of line,
                                                     // an absolute run of 1 2 3 padded to even length,
                                                     // then end of bitmap.
                                                     s.Pixels = {4, 9, 0, 0, 0, 3, 1, 2, 3, 0, 0, 1};
                                                     return s;
                                                   }()}),
                         [](const auto& info) { return info.param.Name; });

// A 12-byte core header carries a table of 3-byte triples. Loading widens it to a 40-byte header
// with 16 four-byte entries whose reserved byte is 0. The pixel bytes are left unchanged.
TEST(LuDIBClipboard, CoreHeaderFourBitsIsWidened) {
  BmpLayout s = Image(4, 3, 2);
  s.HeaderSize = 12;
  OwnedGlobal block(PackedDIB(s));
  TLuDIB dib;
  dib.LoadFromClipboardFormat(CF_DIB, block.Handle(), nullptr);
  const TLuDIBData& d = dib.InternalDIB->Data;
  EXPECT_EQ(d.Header.biSize, 40u);
  EXPECT_EQ(d.Header.biClrUsed, 16u);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(QuadColor(d.Colors[i]), QuadColor(s.Colors[size_t(i)]));
    EXPECT_EQ(d.Colors[i].rgbReserved, 0);
  }
  EXPECT_EQ(PixelBytes(dib), s.Pixels);
}

// A 565 bitfield image loads as 24 bits, the same as from a file. The pixel 0xFFFF expands to
// 0xF8FCF8: red 0x1F<<3, green 0x3F<<2, blue 0x1F<<3. Each 3-pixel row of 6 bytes pads to 8.
TEST(LuDIBClipboard, SixteenBitFieldsLoadAsFromAFile) {
  BmpLayout s;
  s.Width = 3;
  s.Height = -2;
  s.BitCount = 16;
  s.Compression = BI_BITFIELDS;
  s.Masks = {0xF800, 0x07E0, 0x001F};
  s.Colors = {ColorQuad(0x112233)};
  s.ClrUsed = 1;
  s.Pixels = {0xFF, 0xFF, 0x1F, 0x00, 0x00, 0xF8, 0, 0, 0xE0, 0x07, 0x34, 0x12, 0x78, 0x56, 0, 0};
  TLuDIB fromFile, fromBlock;
  LoadBmp(fromFile, s);
  OwnedGlobal block(PackedDIB(s));
  fromBlock.LoadFromClipboardFormat(CF_DIB, block.Handle(), nullptr);
  EXPECT_EQ(fromBlock.GetPixelFormat(), lpf24Bit);
  ExpectSameImage(fromFile, fromBlock);
  EXPECT_EQ(testing_support::PictureColors(fromBlock.InternalDIB->Data)[0], 0xF8FCF8u);
  EXPECT_EQ(QuadColor(fromBlock.InternalDIB->Data.Colors[0]), 0x112233u) << "the table moves past the masks";
}

// Four masks (alpha included) stand between a 40-byte header and its table.
TEST(LuDIBClipboard, ThirtyTwoBitAlphaFieldsLoadAsFromAFile) {
  BmpLayout s;
  s.Width = 2;
  s.Height = 1;
  s.BitCount = 32;
  s.Compression = BI_ALPHABITFIELDS;
  s.Masks = {0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF};
  s.Colors = {ColorQuad(0x445566)};
  s.ClrUsed = 1;
  // The first pixel reads little-endian as 0x3322117F. The masks pick 0x11 as red, 0x22 as green
  // and 0x33 as blue, which gives 0x112233.
  s.Pixels = {0x7F, 0x11, 0x22, 0x33, 0x00, 0xAA, 0xBB, 0xCC};
  TLuDIB fromFile, fromBlock;
  LoadBmp(fromFile, s);
  OwnedGlobal block(PackedDIB(s));
  fromBlock.LoadFromClipboardFormat(CF_DIB, block.Handle(), nullptr);
  ExpectSameImage(fromFile, fromBlock);
  EXPECT_EQ(testing_support::PictureColors(fromBlock.InternalDIB->Data)[0], 0x112233u);
  EXPECT_EQ(QuadColor(fromBlock.InternalDIB->Data.Colors[0]), 0x445566u) << "the table moves past all four masks";
}

// The image has 3 x 2 = 6 pixels. A ceiling of 5 refuses it and a ceiling of 6 accepts it, so the
// limit is inclusive.
TEST(LuDIBClipboard, PixelCeilingAppliesToBlocks) {
  TLuDIB dib;
  dib.LoadOptions.MaxPixels = 5;
  OwnedGlobal block(PackedDIB(Image(24, 3, 2)));
  EXPECT_THROW(dib.LoadFromClipboardFormat(CF_DIB, block.Handle(), nullptr), ELuDIBTooLarge);
  dib.LoadOptions.MaxPixels = 6;
  dib.LoadFromClipboardFormat(CF_DIB, block.Handle(), nullptr);
  EXPECT_EQ(dib.GetWidth(), 3);
}

TEST(LuDIBClipboard, CoreHeaderSixteenBitsUsesTheDefaultMasks) {
  BmpLayout s;
  s.HeaderSize = 12;
  s.Width = 2;
  s.Height = 1;
  s.BitCount = 16;
  // A core header carries no masks, so 555 applies. 0x7FFF has every 5-bit field at 0x1F, which
  // expands to 0xF8F8F8. 0x001F has only blue set, giving 0x0000F8.
  s.Pixels = {0xFF, 0x7F, 0x1F, 0x00};  // 0x7FFF, 0x001F
  OwnedGlobal block(PackedDIB(s));
  TLuDIB dib;
  dib.LoadFromClipboardFormat(CF_DIB, block.Handle(), nullptr);
  const auto colours = testing_support::PictureColors(dib.InternalDIB->Data);
  EXPECT_EQ(colours, (std::vector<uint32_t>{0xF8F8F8u, 0x0000F8u}));
}

// ---- refused blocks

struct BadBlock {
  std::string Name;
  std::vector<uint8_t> Bytes;
  std::string Message;
};
void PrintTo(const BadBlock& b, std::ostream* os) { *os << b.Name; }

// Drops trailing bytes. The caller must not drop more bytes than the vector holds.
std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t drop) {
  bytes.resize(bytes.size() - drop);
  return bytes;
}

// Overwrites a little-endian dword at a byte offset of the info header. The cases use offset 0 for
// size, 4 for width, 8 for height, 32 for biClrUsed and 44 for the second mask.
std::vector<uint8_t> WithWord(std::vector<uint8_t> bytes, size_t offset, uint32_t value) {
  bmp::WriteU32(bytes.data() + offset, value);
  return bytes;
}

const char* const kInvalidData = "TLuDIB.LoadFromClipboardFormat: Invalid Clipboard Data";

BmpLayout Sixteen565() {
  BmpLayout s = Image(16, 3, 2, BI_BITFIELDS);
  s.Masks = {0xF800, 0x07E0, 0x001F};
  return s;
}

class LuDIBClipboardRefuses : public testing::TestWithParam<BadBlock> {};

// The image starts at 3 x 3. A refusal leaves the 1-pixel-wide default image instead of the old
// one, with no notice. The live file-map count must match the snapshot taken before loading.
TEST_P(LuDIBClipboardRefuses, WithItsMessageLeavingTheDefaultImage) {
  TLuDIB dib;
  LoadBmp(dib, Image(24, 3, 3));
  int changes = 0;
  dib.OnChange = [&](TObject*) { ++changes; };
  const int64_t blocks = LiveFileMapCount();
  OwnedGlobal block(GetParam().Bytes);
  try {
    dib.LoadFromClipboardFormat(CF_DIB, block.Handle(), nullptr);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), GetParam().Message);
  }
  EXPECT_EQ(dib.GetWidth(), 1);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(LiveFileMapCount(), blocks) << "the old image's block went, the default image's came, nothing leaked";
}

// The cuts are sized so each block ends inside the named part. A 24-bit 2 x 2 image has 16 pixel
// bytes, so cutting 17 ends one byte inside the header. An 8-bit 4 x 1 image has 4 pixel bytes, so
// cutting 5 ends inside the table. Sixteen565 has 16 pixel bytes, so cutting 17 ends inside the
// masks.
INSTANTIATE_TEST_SUITE_P(
    Blocks, LuDIBClipboardRefuses,
    testing::Values(
        BadBlock{"shorter_than_the_size_word", {40, 0}, kInvalidData},
        BadBlock{"shorter_than_the_info_header", Cut(PackedDIB(Image(24, 2, 2)), 16 + 1), kInvalidData},
        BadBlock{"shorter_than_the_colour_table", Cut(PackedDIB(Image(8, 4, 1)), 4 + 1), kInvalidData},
        BadBlock{"shorter_than_the_masks", Cut(PackedDIB(Sixteen565()), 16 + 1), kInvalidData},
        BadBlock{"shorter_than_the_pixel_rows", Cut(PackedDIB(Image(24, 2, 2)), 1), kInvalidData},
        BadBlock{"sixteen_bit_rows_cut_short", Cut(PackedDIB(Sixteen565()), 1), kInvalidData},
        BadBlock{"clr_used_claims_a_huge_table", WithWord(PackedDIB(Image(8, 4, 1)), 32, 0x40000000), kInvalidData},
        BadBlock{"core_header_table_cut_short", [] {
                   // With a core header, the 4 pixel bytes plus one more dropped leave the
                   // 3-byte-entry table one byte short.
                   BmpLayout s = Image(8, 4, 1);
                   s.HeaderSize = 12;
                   return Cut(PackedDIB(s), 4 + 1);
                 }(),
                 kInvalidData},
        BadBlock{"header_size_108", WithWord(PackedDIB(Image(24, 2, 2)), 0, 108), kInvalidData},
        BadBlock{"negative_width", WithWord(PackedDIB(Image(24, 2, 2)), 4, uint32_t(-2)),
                 "TLuInternalDIB.LoadFromStream: Invalid Width or Height"},
        BadBlock{"zero_height", WithWord(PackedDIB(Image(24, 2, 2)), 8, 0),
                 "TLuInternalDIB.LoadFromStream: Invalid Width or Height"},
        BadBlock{"rows_overflowing_32_bits", WithWord(PackedDIB(Image(24, 2, 2)), 8, 0x7FFFFFFF),
                 "TLuInternalDIB.LoadFromStream: Invalid Width or Height"},
        BadBlock{"bit_count_2", [] {
                   // Byte 14 is the low byte of biBitCount, which changes 1 bit to 2.
                   auto b = PackedDIB(Image(1, 8, 1));
                   b[14] = 2;
                   return b;
                 }(),
                 "TLuInternalDIB.LoadFromClipboardFormat: Invalid biBitCount"},
        BadBlock{"zero_green_mask", WithWord(PackedDIB(Sixteen565()), 44, 0),
                 "TLuInternalDIB.LoadFromStream: Invalid Masks"},
        BadBlock{"rle_without_any_data", [] {
                   // An RLE8 header with no pixel bytes fails when the file mapping is made, not
                   // during header checks.
                   BmpLayout s = Image(8, 4, 1, BI_RLE8);
                   s.Pixels.clear();
                   return PackedDIB(s);
                 }(),
                 "GetFileMap: Cannot Make File Mapping Object"}),
    [](const auto& info) { return info.param.Name; });

// Both a wrong format with a valid block and CF_DIB with a null handle raise EInvalidGraphic.
// Unlike the refusals above, the image keeps its existing storage block and its width of 3.
TEST(LuDIBClipboard, OtherFormatOrNoDataLeavesTheImageAsItWas) {
  TLuDIB dib;
  LoadBmp(dib, Image(24, 3, 3));
  const TLuInternalDIB* storage = dib.InternalDIB;
  OwnedGlobal block(PackedDIB(Image(24, 1, 1)));
  for (const WORD format : {CF_BITMAP, CF_DIB}) {
    try {
      dib.LoadFromClipboardFormat(format, format == CF_DIB ? nullptr : block.Handle(), nullptr);
      FAIL() << "no exception";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.Message(), "TLuDIB.LoadFromClipboardFormat: Invalid Clipboard Format or No Data");
    }
  }
  EXPECT_EQ(dib.InternalDIB, storage);
  EXPECT_EQ(dib.GetWidth(), 3);
}

TEST(LuDIBClipboard, TheBlockStaysTheCallersAndUnlocked) {
  OwnedGlobal block(PackedDIB(Image(8, 2, 2)));
  TLuDIB dib;
  dib.LoadFromClipboardFormat(CF_DIB, block.Handle(), nullptr);
  // The lock count returns to 0 after a successful load. A header size of 99 then shows that a
  // failed load also unlocks the block.
  EXPECT_EQ(block.Handle()->LockCount, 0);
  OwnedGlobal bad(WithWord(PackedDIB(Image(8, 2, 2)), 0, 99));
  EXPECT_THROW(dib.LoadFromClipboardFormat(CF_DIB, bad.Handle(), nullptr), ELuDIBInvalidDIB);
  EXPECT_EQ(bad.Handle()->LockCount, 0) << "unlocked on failure too";
}

}  // namespace
