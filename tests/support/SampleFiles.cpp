/*
 * Builds the sample BMP layouts, all on one 5 by 3 picture. Uncompressed fills rows with a fixed
 * byte pattern sized by DibStride, and Rle starts from that and swaps in a stream whose length
 * goes to SizeImage. SampleFiles then sets the header size, compression and masks per case.
 */
#include "tests/support/SampleFiles.h"

namespace testing_support {

namespace {

// At 1, 4, 8, 16 and 24 bits, width 5 leaves padding at the end of each row; at 32 bits it leaves
// none.
constexpr int32_t kWidth = 5;
constexpr int32_t kHeight = 3;

std::vector<uint8_t> PatternPixels(int BitCount) {
  std::vector<uint8_t> pixels(size_t(DibStride(kWidth, BitCount) * kHeight));
  // The product is cut to a byte, so neighbouring bytes differ: 3, 32, 61 and so on.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 29 + 3);
  return pixels;
}

BmpLayout Uncompressed(int BitCount, int Colours) {
  BmpLayout s;
  s.Width = kWidth;
  s.Height = kHeight;
  s.BitCount = uint16_t(BitCount);
  s.Colors = RampColors(Colours);
  s.Pixels = PatternPixels(BitCount);
  return s;
}

BmpLayout Rle(int BitCount, std::vector<uint8_t> Stream) {
  BmpLayout s = Uncompressed(BitCount, BitCount == 8 ? 256 : 16);
  s.Compression = BitCount == 8 ? BI_RLE8 : BI_RLE4;
  s.SizeImage = uint32_t(Stream.size());
  s.Pixels = std::move(Stream);
  return s;
}

}  // namespace

std::vector<SampleFile> SampleFiles() {
  std::vector<SampleFile> files;
  files.push_back({"1 bit", SampleLayout::Palette, Uncompressed(1, 2)});
  files.push_back({"4 bit", SampleLayout::Palette, Uncompressed(4, 16)});
  files.push_back({"8 bit", SampleLayout::Palette, Uncompressed(8, 256)});
  // Row 0: absolute run of 3 (with its padding byte), encoded run of 2, end of
  // line; a delta to column 2 of row 2; an encoded run of 3; end of bitmap.
  files.push_back({"rle8", SampleLayout::Rle, Rle(8, {0, 3, 7, 8, 9, 0, 2, 5, 0, 0, 0, 2, 2, 1, 3, 6, 0, 1})});
  // Same shape as rle8 in nibbles: an absolute run 1, 2, 3; an encoded run 4, 5; end of line; a
  // delta to column 1 of row 2; an encoded run 6, 7, 6; end of bitmap.
  files.push_back({"rle4", SampleLayout::Rle, Rle(4, {0, 3, 0x12, 0x30, 2, 0x45, 0, 0, 0, 2, 1, 1, 3, 0x67, 0, 1})});
  BmpLayout bitfields = Uncompressed(16, 0);
  bitfields.Compression = BI_BITFIELDS;
  bitfields.Masks = {0xF800, 0x07E0, 0x001F};
  files.push_back({"16 bit 5-6-5", SampleLayout::Bitfields, bitfields});
  files.push_back({"24 bit", SampleLayout::TrueColour, Uncompressed(24, 0)});
  files.push_back({"32 bit", SampleLayout::TrueColour, Uncompressed(32, 0)});
  BmpLayout core = Uncompressed(8, 256);
  // The 12-byte core header.
  core.HeaderSize = 12;
  files.push_back({"core header", SampleLayout::Core, core});
  BmpLayout v5 = Uncompressed(32, 0);
  // The 124-byte header, with an alpha mask as the fourth mask.
  v5.HeaderSize = 124;
  v5.Compression = BI_BITFIELDS;
  v5.Masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  files.push_back({"v5 header", SampleLayout::Bitfields, v5});
  return files;
}

}  // namespace testing_support
