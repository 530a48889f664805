// BMP reader: accepted header kinds and their records, refusals with their
// exact messages, truncation, and the guarantee that a refused file leaves the
// previous image and no block behind.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dib/LuFileMap.h"
#include "palettra/LuInternalDIB.h"
#include "tests/support/BmpBuilder.h"
#include "toolkit/core/Stream.h"

using namespace testing_support;

namespace {

// Reads the bytes through an in-memory stream so that no file is needed; any refusal propagates to
// the caller as an exception.
void Load(TLuInternalDIB& dib, const std::vector<uint8_t>& bytes) {
  TMemoryStream stream(bytes);
  dib.LoadFromStream(&stream);
}

// Builds a byte vector from int literals, narrowing each to uint8_t so the test data needs no
// casts.
std::vector<uint8_t> Bytes(std::initializer_list<int> v) { return std::vector<uint8_t>(v.begin(), v.end()); }

// Returns pixel (x, y) of a 24-bit image as 0xRRGGBB. Each pixel is stored blue, green, red, so
// byte 2 is red. y counts rows in storage order, each DibStride(Width, 24) bytes apart.
uint32_t Rgb24(const TLuInternalDIB& dib, int x, int y) {
  const uint8_t* row = static_cast<const uint8_t*>(dib.Data.Bits) + DibStride(dib.Width, 24) * y;
  return (uint32_t(row[3 * x + 2]) << 16) | (uint32_t(row[3 * x + 1]) << 8) | row[3 * x];
}

// A valid 8-bit layout with a 256-entry ramp palette. Pixel byte i is i×7 modulo 256, so
// neighbouring bytes differ and a read from the wrong offset shows up; for 4×2 the eight bytes are
// 0, 7, 14 … 49.
BmpLayout EightBit(int w, int h) {
  BmpLayout s;
  s.Width = w;
  s.Height = h;
  s.BitCount = 8;
  s.Colors = RampColors(256);
  for (int i = 0; i < DibStride(w, 8) * h; ++i) s.Pixels.push_back(uint8_t(i * 7));
  return s;
}

}  // namespace

// Nine 1-bit pixels need 2 bytes per row, padded to 4, so two rows take 8 bytes. A colour count of
// zero means the full 2^1 = 2 entries.
TEST(BmpReader, OneBitWithZeroColourCountGetsTwoEntries) {
  BmpLayout s;
  s.Width = 9;
  s.Height = 2;
  s.BitCount = 1;
  s.Colors = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
  s.Pixels = Bytes({0xFF, 0x80, 0, 0, 0x55, 0, 0, 0});
  TLuInternalDIB dib;
  Load(dib, BuildBmp(s));
  EXPECT_EQ(dib.Data.Header.biClrUsed, 2u);
  EXPECT_EQ(dib.Data.BitsSize, 8);
  EXPECT_EQ(dib.Width, 9);
  EXPECT_EQ(dib.Height, 2);
  // Byte 4 is the first byte of the second row, because each row is 4 bytes.
  EXPECT_EQ(dib.Data.Pixels()[4], 0x55);
  EXPECT_EQ(dib.PaletteChanged, 1);
  EXPECT_EQ(dib.GetPixelFormat(), lpf1Bit);
}

// Only 256 entries fit the table. The remaining 44 must be skipped, not treated as pixels, which
// the comparison of the eight pixel bytes confirms.
TEST(BmpReader, ColourCountAbove256ReadsFirst256AndSkipsTheRest) {
  BmpLayout s = EightBit(4, 2);
  s.ClrUsed = 300;
  s.Colors = RampColors(256);
  for (int i = 0; i < 44; ++i) s.Colors.push_back(RGBQUAD{9, 9, 9, 0});
  TLuInternalDIB dib;
  Load(dib, BuildBmp(s));
  EXPECT_EQ(dib.Data.Header.biClrUsed, 256u);
  EXPECT_EQ(dib.Data.Colors[255].rgbRed, 255);
  EXPECT_EQ(dib.Data.BitsSize, 8);
  EXPECT_EQ(std::vector<uint8_t>(dib.Data.Pixels(), dib.Data.Pixels() + 8), s.Pixels);
}

// A compressed image keeps its compression, and BitsSize is the six bytes of compressed data
// rather than width times height.
TEST(BmpReader, Rle8StaysCompressedWithTheStreamLength) {
  BmpLayout s;
  s.Width = 4;
  s.Height = 1;
  s.BitCount = 8;
  s.Compression = BI_RLE8;
  s.Colors = RampColors(256);
  s.Pixels = Bytes({4, 7, 0, 0, 0, 1});
  TLuInternalDIB dib;
  Load(dib, BuildBmp(s));
  EXPECT_EQ(dib.Data.Header.biCompression, BI_RLE8);
  EXPECT_EQ(dib.Data.BitsSize, 6);
  EXPECT_EQ(dib.GetPixelFormat(), lpf8BitRLE);
}

// With the file size set to zero the compressed length cannot come from it, so biSizeImage
// supplies the 4 bytes.
TEST(BmpReader, RleLengthFallsBackToSizeImageWhenFileSizeIsUseless) {
  BmpLayout s;
  s.Width = 4;
  s.Height = 1;
  s.BitCount = 4;
  s.Compression = BI_RLE4;
  s.Colors = RampColors(16);
  s.Pixels = Bytes({4, 0x12, 0, 1});
  s.SizeImage = 4;
  s.FileSize = 0;
  TLuInternalDIB dib;
  Load(dib, BuildBmp(s));
  EXPECT_EQ(dib.Data.BitsSize, 4);
  EXPECT_EQ(dib.GetPixelFormat(), lpf4BitRLE);
}

// 5 pixels at 8 bits pad to a stride of 8, and 8×3 rows = 24 bytes for every stated file size.
// That shows bfSize plays no part for uncompressed pixels, whether it is zero, too small or huge.
TEST(BmpReader, UncompressedPixelsAreSizedByGeometryNotFileSize) {
  for (uint32_t fileSize : {0u, 100u, 0x7FFFFFFFu}) {
    BmpLayout s = EightBit(5, 3);
    s.FileSize = fileSize;
    TLuInternalDIB dib;
    Load(dib, BuildBmp(s));
    EXPECT_EQ(dib.Data.BitsSize, 24) << fileSize;
  }
}

// A 12-byte core header comes back as a 40-byte header with the colour count filled in and
// compression zero. The 3-byte core colour triples become 4-byte entries with the reserved byte
// cleared; entry 10 of RampColors(256) checks that each channel lands in the right field.
TEST(BmpReader, CoreHeaderIsWidened) {
  BmpLayout s;
  s.HeaderSize = 12;
  s.Width = 2;
  s.Height = 2;
  s.BitCount = 8;
  s.Colors = RampColors(256);
  s.Pixels = Bytes({1, 2, 0, 0, 3, 4, 0, 0});
  TLuInternalDIB dib;
  Load(dib, BuildBmp(s));
  const auto& h = dib.Data.Header;
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biClrUsed, 256u);
  EXPECT_EQ(h.biCompression, 0u);
  EXPECT_EQ(h.biHeight, 2);
  EXPECT_EQ(dib.Data.Colors[10].rgbRed, 10);
  EXPECT_EQ(dib.Data.Colors[10].rgbGreen, 245);
  EXPECT_EQ(dib.Data.Colors[10].rgbBlue, 5);
  EXPECT_EQ(dib.Data.Colors[10].rgbReserved, 0);
  // Rows are 4 bytes, so index 5 is the second pixel of the second row, stored as 4.
  EXPECT_EQ(dib.Data.Pixels()[5], 4);
}

// A 24-bit core image has no colour table and its colour count stays 0. Stored bytes 1, 2, 3 (blue
// first) read back as 0x030201.
TEST(BmpReader, CoreTwentyFourBitHasNoTable) {
  BmpLayout s;
  s.HeaderSize = 12;
  s.Width = 1;
  s.Height = 1;
  s.BitCount = 24;
  s.Pixels = Bytes({1, 2, 3, 0});
  TLuInternalDIB dib;
  Load(dib, BuildBmp(s));
  EXPECT_EQ(dib.Data.Header.biClrUsed, 0u);
  EXPECT_EQ(Rgb24(dib, 0, 0), 0x030201u);
}

TEST(BmpReader, CoreTableCutShortByOffBits) {
  // Four triples stored for a 4-bit image, bfOffBits pointing right after them.
  BmpLayout s;
  s.HeaderSize = 12;
  s.Width = 2;
  s.Height = 1;
  s.BitCount = 4;
  s.Colors = RampColors(4);
  s.Colors[3] = RGBQUAD{30, 20, 10, 0};
  s.Pixels = Bytes({0x31, 0, 0, 0});
  TLuInternalDIB dib;
  Load(dib, BuildBmp(s));
  // The table is sized for 16 entries although only four triples are stored. Entries past them are
  // zero, and entry 3 keeps its red of 10 because RGBQUAD lists blue first.
  EXPECT_EQ(dib.Data.Header.biClrUsed, 16u);
  EXPECT_EQ(dib.Data.Colors[3].rgbRed, 10);
  EXPECT_EQ(dib.Data.Colors[4].rgbGreen, 0);
  EXPECT_EQ(dib.Data.Colors[15].rgbRed, 0);
  // 0x31 holds the two 4-bit pixels as indices 3 and 1.
  EXPECT_EQ(dib.Data.Pixels()[0], 0x31);
}

class BmpReaderOffsetAtHeaderEnd : public ::testing::TestWithParam<uint32_t> {};

// Writers that leave the colour table out of bfOffBits point it at the end of
// the header; the table is there and the pixels follow it.
TEST_P(BmpReaderOffsetAtHeaderEnd, ReadsTheWholeTableAndThePixelsAfterIt) {
  BmpLayout s = EightBit(4, 2);
  s.HeaderSize = GetParam();
  // The 14-byte file header plus the info header puts bfOffBits exactly where the colour table
  // starts. It must not be read as a table of zero entries.
  s.OffBits = 14 + GetParam();
  TLuInternalDIB dib;
  Load(dib, BuildBmp(s));
  EXPECT_EQ(dib.Data.Header.biClrUsed, 256u);
  for (int i : {0, 1, 128, 255}) {
    EXPECT_EQ(dib.Data.Colors[i].rgbRed, s.Colors[i].rgbRed) << i;
    EXPECT_EQ(dib.Data.Colors[i].rgbGreen, s.Colors[i].rgbGreen) << i;
  }
  EXPECT_EQ(std::vector<uint8_t>(dib.Data.Pixels(), dib.Data.Pixels() + 8), s.Pixels);
}

// The core, 40-byte, OS/2 64-byte, V4 and V5 header sizes.
INSTANTIATE_TEST_SUITE_P(HeaderKinds, BmpReaderOffsetAtHeaderEnd, ::testing::Values(12u, 40u, 64u, 108u, 124u));

// Six filler bytes sit between the table and the pixels. The pixels must be read after them, not
// straight after the table.
TEST(BmpReader, GapBeforePixelsIsSkipped) {
  BmpLayout s = EightBit(4, 1);
  s.Gap = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  TLuInternalDIB dib;
  Load(dib, BuildBmp(s));
  EXPECT_EQ(std::vector<uint8_t>(dib.Data.Pixels(), dib.Data.Pixels() + 4), s.Pixels);
}

TEST(BmpReader, OffBitsInsideTheTableIsIgnored) {
  BmpLayout s = EightBit(4, 1);
  // 14 + 40 = 54 and the 256-entry table ends at 54 + 1024 = 1078, so an offset of 60 points into
  // the table. The reader ignores it and reads the pixels after the table.
  s.OffBits = 60;
  TLuInternalDIB dib;
  Load(dib, BuildBmp(s));
  EXPECT_EQ(std::vector<uint8_t>(dib.Data.Pixels(), dib.Data.Pixels() + 4), s.Pixels);
}

// One 16- or 32-bit pixel. An empty Masks uses the default layout, Pixel is stored little-endian,
// and Expected is the colour after widening.
struct WidenCase {
  const char* Name;
  uint16_t BitCount;
  uint32_t Compression;
  std::vector<uint32_t> Masks;
  uint32_t Pixel;
  uint32_t Expected;  // 0xRRGGBB
};

class BmpReaderWiden : public ::testing::TestWithParam<WidenCase> {};

TEST_P(BmpReaderWiden, ChannelsLandAtTheMaskTopBit) {
  const WidenCase& c = GetParam();
  BmpLayout s;
  s.Width = 1;
  s.Height = 1;
  s.BitCount = c.BitCount;
  s.Compression = c.Compression;
  s.Masks = c.Masks;
  // The pixel's bytes are stored lowest first, then padded to a 4-byte row.
  for (int i = 0; i < c.BitCount / 8; ++i) s.Pixels.push_back(uint8_t(c.Pixel >> (8 * i)));
  while (s.Pixels.size() % 4) s.Pixels.push_back(0);
  TLuInternalDIB dib;
  Load(dib, BuildBmp(s));
  // Every such input becomes uncompressed 24-bit. One pixel needs 3 bytes, padded to a 4-byte row.
  EXPECT_EQ(dib.Data.Header.biBitCount, 24);
  EXPECT_EQ(dib.Data.Header.biCompression, 0u);
  EXPECT_EQ(dib.Data.BitsSize, 4);
  EXPECT_EQ(Rgb24(dib, 0, 0), c.Expected);
  EXPECT_EQ(dib.GetPixelFormat(), lpf24Bit);
}

// A channel keeps its bits at the top of the byte. For 5 bits, 31 becomes 31<<3 = 0xF8, so 555
// white is F8F8F8, not FFFFFF. The 6-bit green of 565 becomes 63<<2 = 0xFC. With red in the top
// byte, 0xAABBCCDD yields AA, BB, CC.
INSTANTIATE_TEST_SUITE_P(
    Cases, BmpReaderWiden,
    ::testing::Values(WidenCase{"rgb555_white", 16, 0, {}, 0x7FFF, 0xF8F8F8},
                      WidenCase{"rgb555_blue", 16, 0, {}, 0x001F, 0x0000F8},
                      WidenCase{"bitfields565_white", 16, 3, {0xF800, 0x07E0, 0x001F}, 0xFFFF, 0xF8FCF8},
                      WidenCase{"bitfields565_green", 16, 3, {0xF800, 0x07E0, 0x001F}, 0x07E0, 0x00FC00},
                      WidenCase{"rgb32_default", 32, 0, {}, 0x00123456, 0x123456},
                      WidenCase{"bitfields32_red_top_byte", 32, 3, {0xFF000000, 0xFF0000, 0xFF00}, 0xAABBCCDD,
                                0xAABBCC}),
    [](const auto& info) { return std::string(info.param.Name); });

// The three 4-byte masks come before the colour table. The two entries must be read after the
// masks, so entry 0 has blue 1 and entry 1 has red 6.
TEST(BmpReader, BitfieldsMoveTheColourTableDown) {
  BmpLayout s;
  s.Width = 1;
  s.Height = 1;
  s.BitCount = 16;
  s.Compression = 3;
  s.ClrUsed = 2;
  s.Masks = {0xF800, 0x07E0, 0x001F};
  s.Colors = {RGBQUAD{1, 2, 3, 0}, RGBQUAD{4, 5, 6, 0}};
  s.Pixels = Bytes({0, 0, 0, 0});
  TLuInternalDIB dib;
  Load(dib, BuildBmp(s));
  EXPECT_EQ(dib.Data.Header.biClrUsed, 2u);
  EXPECT_EQ(dib.Data.Colors[0].rgbBlue, 1);
  EXPECT_EQ(dib.Data.Colors[1].rgbRed, 6);
}

// A negative height means rows are stored top first. The header keeps -2 while Height reports 2.
// Row 0 holds 0x001F, pure 5-bit blue, widened to 0x0000F8; row 1 holds 0x7C00, pure red, widened
// to 0xF80000.
TEST(BmpReader, TopDownSixteenBitStaysTopDown) {
  BmpLayout s;
  s.Width = 1;
  s.Height = -2;
  s.BitCount = 16;
  s.Pixels = Bytes({0x1F, 0, 0, 0, 0, 0x7C, 0, 0});
  TLuInternalDIB dib;
  Load(dib, BuildBmp(s));
  EXPECT_EQ(dib.Data.Header.biHeight, -2);
  EXPECT_EQ(dib.Height, 2);
  EXPECT_EQ(Rgb24(dib, 0, 0), 0x0000F8u);
  EXPECT_EQ(Rgb24(dib, 0, 1), 0xF80000u);
}

// The larger header versions read exactly like their 40-byte twin.
class BmpReaderHeaderVersions : public ::testing::TestWithParam<uint32_t> {};

TEST_P(BmpReaderHeaderVersions, ReadLikeTheFortyByteTwin) {
  for (const bool bitfields : {false, true}) {
    if (bitfields && GetParam() == 64) continue;  // compression 3 means Huffman there
    BmpLayout base;
    base.Width = 3;
    base.Height = 2;
    base.BitCount = bitfields ? 16 : 8;
    base.Compression = bitfields ? 3 : 0;
    base.Colors = bitfields ? std::vector<RGBQUAD>{} : RampColors(256);
    base.Masks = bitfields ? std::vector<uint32_t>{0xF800, 0x07E0, 0x001F} : std::vector<uint32_t>{};
    for (int i = 0; i < DibStride(3, base.BitCount) * 2; ++i) base.Pixels.push_back(uint8_t(i * 37));
    BmpLayout larger = base;
    larger.HeaderSize = GetParam();
    TLuInternalDIB a, b;
    Load(a, BuildBmp(base));
    Load(b, BuildBmp(larger));
    EXPECT_EQ(b.Data.Header.biSize, 40u);
    // Bytewise equality of header, colour table and pixels shows that the larger header's extra
    // fields are dropped and biSize is reset to 40.
    EXPECT_EQ(0, std::memcmp(&a.Data.Header, &b.Data.Header, sizeof a.Data.Header));
    EXPECT_EQ(0, std::memcmp(a.Data.Colors, b.Data.Colors, sizeof a.Data.Colors));
    ASSERT_EQ(a.Data.BitsSize, b.Data.BitsSize);
    EXPECT_EQ(0, std::memcmp(a.Data.Bits, b.Data.Bits, size_t(a.Data.BitsSize)));
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, BmpReaderHeaderVersions, ::testing::Values(52u, 56u, 64u, 108u, 124u));

// Mutate turns a valid 4×2 8-bit layout into one the reader must refuse, and Message is the exact
// text expected.
struct RefusalCase {
  const char* Name;
  std::function<void(BmpLayout&)> Mutate;
  std::string Message;
};

class BmpReaderRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(BmpReaderRefusal, RefusedWithMessageKeepingThePreviousImage) {
  const RefusalCase& c = GetParam();
  BmpLayout s = EightBit(4, 2);
  c.Mutate(s);
  const auto bytes = BuildBmp(s);

  TLuInternalDIB dib;
  // A 3×3 image is loaded first so that there is a previous image for the refusal to keep.
  Load(dib, BuildBmp(EightBit(3, 3)));
  const TLuDIBData before = dib.Data;
  // The number of live file-map blocks. Equal counts before and after show that the refused load
  // released every block it made.
  const int64_t blocks = LiveFileMapCount();
  try {
    Load(dib, bytes);
    FAIL() << "accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), c.Message);
  }
  EXPECT_EQ(LiveFileMapCount(), blocks);
  // The same Bits pointer means the old pixel block is still in place, not swapped for a new one.
  EXPECT_EQ(dib.Data.Bits, before.Bits);
  EXPECT_EQ(dib.Width, 3);
  EXPECT_EQ(0, std::memcmp(&dib.Data.Header, &before.Header, sizeof before.Header));
}

const std::string kBadSize = "TLuInternalDIB.LoadFromStream: Invalid Width or Height";

// The refusals cover file type, header size, bit count, dimensions, masks, unsupported
// compressions, short or misplaced data, and a colour count far too large for the file.
INSTANTIATE_TEST_SUITE_P(
    Cases, BmpReaderRefusal,
    ::testing::Values(
        RefusalCase{"type_BA", [](BmpLayout& s) { s.Type = 0x4142; },
                    "TLuInternalDIB.LoadFromFile: File type is invalid"},
        RefusalCase{"header_size_20", [](BmpLayout& s) { s.HeaderSize = 20; },
                    "TLuInternalDIB.LoadFromStream: Invalid Bitmap Header Size"},
        RefusalCase{"bitcount_2", [](BmpLayout& s) { s.BitCount = 2; },
                    "TLuInternalDIB.LoadFromStream: Invalid BitCout"},
        RefusalCase{"core_bitcount_16",
                    [](BmpLayout& s) {
                      s.HeaderSize = 12;
                      s.BitCount = 16;
                    },
                    "TLuInternalDIB.LoadFromStream: Invalid BitCount"},
        RefusalCase{"width_0", [](BmpLayout& s) { s.Width = 0; }, kBadSize},
        RefusalCase{"width_negative", [](BmpLayout& s) { s.Width = -1; }, kBadSize},
        RefusalCase{"height_0", [](BmpLayout& s) { s.Height = 0; }, kBadSize},
        RefusalCase{"height_min", [](BmpLayout& s) { s.Height = INT32_MIN; }, kBadSize},
        RefusalCase{"size_overflows_32_bits",
                    [](BmpLayout& s) {
                      // 65535 pixels × 3 bytes pad to a 196,608-byte row; times 65535 rows that is
                      // about 12.9 billion bytes, well past 32 bits.
                      s.Width = 65535;
                      s.Height = 65535;
                      s.BitCount = 24;
                    },
                    kBadSize},
        RefusalCase{"core_width_0",
                    [](BmpLayout& s) {
                      s.HeaderSize = 12;
                      s.Width = 0;
                    },
                    kBadSize},
        RefusalCase{"green_mask_0",
                    [](BmpLayout& s) {
                      s.BitCount = 32;
                      s.Compression = 3;
                      s.Colors.clear();
                      s.Masks = {0xFF0000, 0, 0xFF};
                    },
                    "TLuInternalDIB.LoadFromStream: Invalid Masks"},
        RefusalCase{"v5_jpeg",
                    [](BmpLayout& s) {
                      s.HeaderSize = 124;
                      s.Compression = BI_JPEG;
                    },
                    "TLuInternalDIB.LoadFromStream: Unsupported Compression"},
        RefusalCase{"v4_png",
                    [](BmpLayout& s) {
                      s.HeaderSize = 108;
                      s.Compression = BI_PNG;
                    },
                    "TLuInternalDIB.LoadFromStream: Unsupported Compression"},
        RefusalCase{"os2_huffman",
                    [](BmpLayout& s) {
                      s.HeaderSize = 64;
                      s.BitCount = 1;
                      // In the 64-byte header compression 3 at 1 bit is the Huffman case, which is
                      // refused rather than read as bitfields.
                      s.Compression = 3;
                    },
                    "TLuInternalDIB.LoadFromStream: Unsupported Compression"},
        RefusalCase{"pixels_cut_short", [](BmpLayout& s) { s.Pixels.resize(5); }, "Stream read error"},
        RefusalCase{"rle_without_any_length",
                    [](BmpLayout& s) {
                      s.Compression = BI_RLE8;
                      s.Pixels = {0, 1};
                      // With no file size there is no length for the compressed data, and the
                      // refusal surfaces from block creation.
                      s.FileSize = 0;
                    },
                    "GetFileMap: Cannot Make File Mapping Object"},
        RefusalCase{"offbits_past_the_end", [](BmpLayout& s) { s.OffBits = 100000; }, "Stream read error"},
        RefusalCase{"colour_count_huge", [](BmpLayout& s) { s.ClrUsed = 0x7FFFFFFF; }, "Stream read error"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Four files: a 40-byte 8-bit file, a core 4-bit file, a 32-bit bitfields file and a V5 8-bit
// file. Each one is cut at every length.
TEST(BmpReader, EveryTruncationIsRefusedWithoutLeaks) {
  std::vector<std::vector<uint8_t>> files;
  files.push_back(BuildBmp(EightBit(5, 3)));
  BmpLayout core;
  core.HeaderSize = 12;
  core.BitCount = 4;
  core.Width = 3;
  core.Height = 2;
  core.Colors = RampColors(16);
  core.Pixels = Bytes({0x12, 0x30, 0, 0, 0x45, 0x60, 0, 0});
  files.push_back(BuildBmp(core));
  BmpLayout bf;
  bf.BitCount = 32;
  bf.Compression = 3;
  bf.Width = 2;
  bf.Height = 2;
  bf.Masks = {0xFF0000, 0xFF00, 0xFF};
  bf.Pixels.assign(16, 0x5A);
  files.push_back(BuildBmp(bf));
  BmpLayout v5 = EightBit(3, 2);
  v5.HeaderSize = 124;
  files.push_back(BuildBmp(v5));

  for (const auto& file : files) {
    TLuInternalDIB dib;
    const void* bits = dib.Data.Bits;
    const int64_t blocks = LiveFileMapCount();
    // Every proper prefix, the empty one included, must throw. Each time the fresh image's Bits
    // stays as it was and no block is leaked.
    for (size_t len = 0; len < file.size(); ++len) {
      std::vector<uint8_t> cut(file.begin(), file.begin() + std::ptrdiff_t(len));
      EXPECT_THROW(Load(dib, cut), Exception) << "length " << len;
      EXPECT_EQ(dib.Data.Bits, bits);
      EXPECT_EQ(LiveFileMapCount(), blocks);
    }
    // The full file loads, so each prefix failed only because it was cut.
    EXPECT_NO_THROW(Load(dib, file));
  }
}

class BmpReaderCeiling : public ::testing::Test {
 protected:
  // 46,340 x 46,340 8-bit pixels in a few bytes of RLE: a file that costs
  // nothing to send and gigabytes to open.
  static std::vector<uint8_t> Bomb() {
    BmpLayout s;
    // 46,340² = 2,147,395,600 pixels, just under 2^31, and 46,340 is a multiple of 4 so each 8-bit
    // row needs no padding. Only the ceiling, not the size checks, can refuse it.
    s.Width = 46340;
    s.Height = 46340;
    s.Compression = BI_RLE8;
    s.Colors = RampColors(256);
    s.Pixels = Bytes({0, 1});
    return BuildBmp(s);
  }
};

TEST_F(BmpReaderCeiling, RefusesBeforeMakingABlockAndKeepsTheImage) {
  TLuInternalDIB dib;
  Load(dib, BuildBmp(EightBit(4, 1)));
  const int64_t blocks = LiveFileMapCount();
  TMemoryStream stream(Bomb());
  try {
    // A ceiling of 2^28 = 268,435,456 pixels, far below the bomb's size. The exception carries the
    // dimensions and the ceiling that refused them.
    dib.LoadFromStream(&stream, TLuLoadOptions{int64_t(1) << 28});
    FAIL() << "no exception";
  } catch (const ELuDIBTooLarge& e) {
    EXPECT_EQ(e.Width, 46340);
    EXPECT_EQ(e.Height, 46340);
    EXPECT_EQ(e.Ceiling, int64_t(1) << 28);
  }
  // The block count is unchanged, so the refusal came before any block was made, and the previous
  // 4-wide image remains.
  EXPECT_EQ(LiveFileMapCount(), blocks);
  EXPECT_EQ(dib.Width, 4);
}

TEST_F(BmpReaderCeiling, ExactlyAtTheCeilingAndWithoutOneLoads) {
  const std::vector<uint8_t> file = BuildBmp(EightBit(4, 3));
  // 4×3 = 12 pixels. A ceiling of exactly 12 still loads, 0 sets no ceiling, and 11 is refused.
  for (int64_t ceiling : {int64_t(12), int64_t(0)}) {
    TLuInternalDIB dib;
    TMemoryStream stream(file);
    dib.LoadFromStream(&stream, TLuLoadOptions{ceiling});
    EXPECT_EQ(dib.Height, 3) << ceiling;
  }
  TLuInternalDIB dib;
  TMemoryStream stream(file);
  EXPECT_THROW(dib.LoadFromStream(&stream, TLuLoadOptions{11}), ELuDIBTooLarge);
}

// The facts record what the file declared: the 108-byte header, 16 bits and bitfields compression.
// The loaded image has been widened to 24 bits.
TEST(BmpReaderFacts, TellWhatTheFileSaid) {
  BmpLayout s;
  s.HeaderSize = 108;
  s.Width = 2;
  s.Height = 1;
  s.BitCount = 16;
  s.Compression = BI_BITFIELDS;
  s.Masks = {0xF800, 0x07E0, 0x001F};
  s.Pixels = Bytes({0, 0, 0, 0});
  TLuInternalDIB dib;
  TLuBmpFacts facts;
  TMemoryStream stream(BuildBmp(s));
  dib.LoadFromStream(&stream, TLuLoadOptions{}, &facts);
  EXPECT_EQ(facts.HeaderSize, 108u);
  EXPECT_EQ(facts.BitCount, 16);
  EXPECT_EQ(facts.Compression, uint32_t(BI_BITFIELDS));
  EXPECT_EQ(dib.Data.Header.biBitCount, 24) << "the image itself is widened";
  EXPECT_EQ(BmpHeaderKindName(108), "V4 header");
}
