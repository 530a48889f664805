/*
 * Shared by the picture readers: failure messages and size checks, TPictureRecord, row converters
 * and whole-record conversions. A reader builds a TPictureRecord, writes rows through Row or
 * PutIndexRow, then Finish hands the block over; the destructor releases the block only if Finish
 * never ran. The row converters turn RGB or RGBA into the record's BGR order, compositing over a
 * 0xRRGGBB background or keeping alpha. PaletteWithAlpha, DropOpaqueAlpha and CompositeInPlace
 * then act on a finished record.
 */
#include "dib/formats/picture_record.h"

#include "dib/LuFileMap.h"
#include "dib/convert/composite.h"

#include <algorithm>
#include <cstring>

// Messages read "Invalid GIF file: the file holds no image", the format name given by each reader.
void FailPicture(const char* Format, const std::string& Reason) {
  throw ELuDIBInvalidDIB(std::string("Invalid ") + Format + " file: " + Reason);
}

// The pixel ceiling comes before the bitmap limits, so a picture over the caller's ceiling raises
// ELuDIBTooLarge rather than the plain failure; the INT32_MAX tests come before the casts, so no
// size is truncated when measured.
void CheckPictureSize(const char* Format, int64_t Width, int64_t Height, int BitCount,
                      const TLuLoadOptions& Options) {
  if (Width <= 0 || Height <= 0) FailPicture(Format, "the image has no pixels");
  CheckPixelCeiling(Width, Height, Options);
  if (Width > INT32_MAX || Height > INT32_MAX ||
      UncompressedSize(int32_t(Width), int32_t(Height), BitCount) > INT32_MAX)
    FailPicture(Format, std::to_string(Width) + " x " + std::to_string(Height) +
                            " pixels are more than a bitmap can hold");
}

// A colour table's depth becomes a DIB depth: 1 stays 1, 2 to 4 become 4, 5 to 8 become 8, so a
// 3-bit GIF table is stored four bits a pixel.
int PaletteStorageBits(int Bits) { return Bits <= 1 ? 1 : Bits <= 4 ? 4 : 8; }

// Cleared commits a fresh pixel block; any other Contents reuses a mapping and clears only the
// padding, so the reader must write every byte of every row.
TPictureRecord::TPictureRecord(int32_t Width, int32_t Height, int BitCount, int ColorCount, TContents Contents) {
  BITMAPINFOHEADER& h = FData.Header;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = Width;
  h.biHeight = Height;
  h.biPlanes = 1;
  h.biBitCount = WORD(BitCount);
  h.biCompression = BI_RGB;
  h.biClrUsed = DWORD(ColorCount);
  // The stride depends on biWidth and biBitCount, which must be set first.
  FStride = RecordStride(FData);
  const int64_t size = FStride * Height;
  if (Contents == Cleared) {
    TLuPixelBlock block(size);
    FData = block.Commit(FData, BitCount, BI_RGB, 0);
    return;
  }
  // A reused block is cleared at a cost close to a tenth of a JPEG decode;
  // decoders that write whole rows need only the padding cleared.
  GetFileMapForOverwrite(int32_t(size), FData.MapHandle, FData.Bits);
  FData.BitsSize = int32_t(size);
  ClearPadding();
}

void TPictureRecord::ClearPadding() {
  // Bytes a row really uses: a width of 10 at 4 bits gives (40 + 7) / 8 = 5, and only the bytes
  // from there to the stride are zeroed.
  const int64_t used = (int64_t(Width()) * BitCount() + 7) / 8;
  if (used < FStride)
    for (int32_t y = 0; y < Height(); ++y) std::memset(FData.Pixels() + FStride * y + used, 0, size_t(FStride - used));
}

TPictureRecord::~TPictureRecord() {
  if (FData.Bits != nullptr) ReleaseFileMap(FData.MapHandle, FData.Bits);
}

// Picture row 0 is the top, kept last in the bottom-up block: with a height of 100 it starts at
// FStride * 99.
uint8_t* TPictureRecord::Row(int32_t PictureRow) const {
  return static_cast<uint8_t*>(FData.Bits) + FStride * (FData.Header.biHeight - 1 - PictureRow);
}

// At 4 and 1 bits the indices are ORed into the row, so the row must start zeroed and be written
// once; indices are masked to the depth, the first pixel taking the high bits (x = 0 the top
// nibble, or bit 7). FMaxIndex keeps the highest index seen for Finish.
void TPictureRecord::PutIndexRow(int32_t PictureRow, const uint8_t* Indices) {
  const int32_t w = FData.Header.biWidth;
  uint8_t* row = Row(PictureRow);
  const uint8_t top = *std::max_element(Indices, Indices + w);
  FMaxIndex = std::max<int>(FMaxIndex, top);
  switch (FData.Header.biBitCount) {
    case 8: std::memcpy(row, Indices, size_t(w)); break;
    case 4:
      for (int32_t x = 0; x < w; ++x) row[x >> 1] |= uint8_t((Indices[x] & 15) << (x & 1 ? 0 : 4));
      break;
    default:
      for (int32_t x = 0; x < w; ++x) row[x >> 3] |= uint8_t((Indices[x] & 1) << (7 - (x & 7)));
      break;
  }
}

// When the depth has a palette, biClrUsed is raised to cover the highest index written, capped at
// the depth's count: two entries at 4 bits with index 9 written become 10.
TLuDIBData TPictureRecord::Finish() {
  const int depthColors = ColorsForBitCount(FData.Header.biBitCount);
  if (depthColors != 0 && FMaxIndex >= int(FData.Header.biClrUsed))
    FData.Header.biClrUsed = DWORD(std::min(FMaxIndex + 1, depthColors));
  TLuDIBData done = FData;
  // The block now belongs to the returned record; nulling Bits keeps the destructor from releasing
  // it.
  FData.Bits = nullptr;
  return done;
}

void RgbToBgrRow(const uint8_t* Rgb, int32_t Width, uint8_t* Bgr) {
  for (int32_t x = 0; x < Width; ++x, Rgb += 3, Bgr += 3) {
    Bgr[0] = Rgb[2];
    Bgr[1] = Rgb[1];
    Bgr[2] = Rgb[0];
  }
}

namespace {

inline uint8_t Over(uint32_t C, uint32_t A, uint32_t B) { return OverBackground(C, A, B); }
// The colour is already scaled by its alpha, so only the background's share is added, clamped at
// 255: C 100, A 128, B 255 gives 100 + 32512 / 255 = 227.
inline uint8_t OverPremultiplied(uint32_t C, uint32_t A, uint32_t B) {
  return uint8_t(std::min<uint32_t>(255, C + (B * (255 - A) + 127) / 255));
}

}  // namespace

void RgbaToBgrRow(const uint8_t* Rgba, int32_t Width, uint32_t Background, uint8_t* Bgr) {
  // Background is 0xRRGGBB; each channel is split out once per row.
  const uint32_t r = Background >> 16 & 255, g = Background >> 8 & 255, b = Background & 255;
  for (int32_t x = 0; x < Width; ++x, Rgba += 4, Bgr += 3) {
    const uint32_t a = Rgba[3];
    Bgr[0] = Over(Rgba[2], a, b);
    Bgr[1] = Over(Rgba[1], a, g);
    Bgr[2] = Over(Rgba[0], a, r);
  }
}

void PremultipliedRgbaToBgrRow(const uint8_t* Rgba, int32_t Width, uint32_t Background, uint8_t* Bgr) {
  const uint32_t r = Background >> 16 & 255, g = Background >> 8 & 255, b = Background & 255;
  for (int32_t x = 0; x < Width; ++x, Rgba += 4, Bgr += 3) {
    const uint32_t a = Rgba[3];
    Bgr[0] = OverPremultiplied(Rgba[2], a, b);
    Bgr[1] = OverPremultiplied(Rgba[1], a, g);
    Bgr[2] = OverPremultiplied(Rgba[0], a, r);
  }
}

void RgbaToBgraRow(const uint8_t* Rgba, int32_t Width, uint8_t* Bgra) {
  for (int32_t x = 0; x < Width; ++x, Rgba += 4, Bgra += 4) {
    Bgra[0] = Rgba[2];
    Bgra[1] = Rgba[1];
    Bgra[2] = Rgba[0];
    Bgra[3] = Rgba[3];
  }
}

void PremultipliedRgbaToBgraRow(const uint8_t* Rgba, int32_t Width, uint8_t* Bgra) {
  for (int32_t x = 0; x < Width; ++x, Rgba += 4, Bgra += 4) {
    const uint32_t a = Rgba[3];
    // Undoes premultiplication with rounding: C 64 at alpha 128 gives (16320 + 64) / 128 = 128; a
    // fully transparent pixel becomes 0 in every channel.
    auto straight = [a](uint32_t C) { return a == 0 ? uint8_t(0) : uint8_t(std::min<uint32_t>(255, (C * 255 + a / 2) / a)); };
    Bgra[0] = straight(Rgba[2]);
    Bgra[1] = straight(Rgba[1]);
    Bgra[2] = straight(Rgba[0]);
    Bgra[3] = uint8_t(a);
  }
}

// Expands an indexed record of 1, 4 or 8 bits to 32-bit BGRA, each index taking its palette colour
// and the Alpha entry of the same number; Indexed is held by a guard that is not dismissed.
TLuDIBData PaletteWithAlpha(TLuDIBData& Indexed, const uint8_t (&Alpha)[256]) {
  TLuRecordGuard source(Indexed);
  const int bits = Indexed.Header.biBitCount;
  const int32_t width = Indexed.Header.biWidth, height = AbsHeight(Indexed);
  TLuDIBData header = Indexed;
  header.Header.biClrUsed = 0;
  TLuPixelBlock block(UncompressedSize(width, height, 32));
  const int64_t from = RecordStride(Indexed), to = DibStride(width, 32);
  uint32_t quads[256];
  // All 256 entries are built whatever biClrUsed says, so any index the depth allows finds one.
  for (int i = 0; i < 256; ++i) {
    const RGBQUAD& c = Indexed.Colors[i];
    const uint8_t bgra[4] = {c.rgbBlue, c.rgbGreen, c.rgbRed, Alpha[i]};
    std::memcpy(&quads[i], bgra, 4);
  }
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = Indexed.Pixels() + from * y;
    uint8_t* out = block.Bits() + to * y;
    for (int32_t x = 0; x < width; ++x) {
      const size_t bit = size_t(x) * size_t(bits);
      // Indices are packed first pixel highest: at 4 bits, x = 3 is bit 12, byte 1, shifted by 8 -
      // 4 - 4 = 0, so the low nibble.
      const unsigned index = unsigned(row[bit >> 3] >> (8 - bits - (bit & 7))) & ((1u << bits) - 1);
      std::memcpy(out + 4 * size_t(x), &quads[index], 4);
    }
  }
  TLuDIBData result = block.Commit(header, 32, BI_RGB, 0);
  // A 32-bit record uses no palette, so its table is zeroed.
  std::memset(result.Colors, 0, sizeof result.Colors);
  return result;
}

// Narrows to 24 bits only when every pixel's alpha is 255; the first pixel below that returns with
// the record unchanged.
void DropOpaqueAlpha(TLuDIBData& Record) {
  if (Record.Header.biBitCount != 32 || Record.Bits == nullptr) return;
  const int32_t width = Record.Header.biWidth, height = AbsHeight(Record);
  const int64_t stride = DibStride(width, 32);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = Record.Pixels() + stride * y;
    for (int32_t x = 0; x < width; ++x)
      if (row[4 * size_t(x) + 3] != 255) return;
  }
  NarrowTo24InPlace(Record, [](const uint8_t* Bgra, uint8_t* Bgr) {
    const uint8_t blue = Bgra[0], green = Bgra[1], red = Bgra[2];
    Bgr[0] = blue;
    Bgr[1] = green;
    Bgr[2] = red;
  });
}

// Size must fit in 32 bits; the record's size is set before the mapping shrinks.
void ShrinkRecordBlock(TLuDIBData& Record, int64_t Size) {
  Record.BitsSize = int32_t(Size);
  ShrinkFileMap(Record.Bits, int32_t(Size));
}

void CompositeInPlace(TLuDIBData& Record, uint32_t Background) {
  const uint32_t r = Background >> 16 & 255, g = Background >> 8 & 255, b = Background & 255;
  NarrowTo24InPlace(Record, [r, g, b](const uint8_t* Bgra, uint8_t* Bgr) {
    const uint32_t blue = Bgra[0], green = Bgra[1], red = Bgra[2], a = Bgra[3];
    Bgr[0] = Over(blue, a, b);
    Bgr[1] = Over(green, a, g);
    Bgr[2] = Over(red, a, r);
  });
}

void Reduce16Row(const uint16_t* Source, size_t Count, uint8_t* Target) {
  for (size_t i = 0; i < Count; ++i) Target[i] = Reduce16(Source[i]);
}

RGBQUAD CompositeColor(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t Alpha, uint32_t Background) {
  return RGBQUAD{Over(Blue, Alpha, Background & 255), Over(Green, Alpha, Background >> 8 & 255),
                 Over(Red, Alpha, Background >> 16 & 255), 0};
}

// Levels are spread evenly over 0 to 255: 4 levels give 0, 85, 170, 255, in reverse when Inverted.
void GreyRamp(RGBQUAD* Colors, int Levels, bool Inverted) {
  for (int i = 0; i < Levels; ++i) {
    const int level = Inverted ? Levels - 1 - i : i;
    const auto v = uint8_t(level * 255 / (Levels - 1));
    Colors[i] = RGBQUAD{v, v, v, 0};
  }
}
