// What every picture reader shares: the record it fills (bottom-up, as BMP
// and its run-length encodings require, addressed by picture row from the
// top), the size checks made before a block exists, the failure message, and
// the row conversions from the libraries' layouts to DIB rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "palettra/LuDIBErrors.h"
#include "palettra/LuDIBRecord.h"
#include "palettra/LuLoadOptions.h"

// Raises ELuDIBInvalidDIB "Invalid FORMAT file: REASON".
[[noreturn]] void FailPicture(const char* Format, const std::string& Reason);

// The reason a library gives for input that stopped before the image did.
inline constexpr const char* kEndsEarly = "the file ends early";

// Checked right after a format's header is read, before anything is decoded:
// the pixel ceiling (ELuDIBTooLarge), a width or height of 0 and an image
// whose rows at BitCount do not fit the record's 32-bit block size.
void CheckPictureSize(const char* Format, int64_t Width, int64_t Height, int BitCount,
                      const TLuLoadOptions& Options);

// 1, 4 or 8: the smallest DIB depth that holds indices of Bits bits.
int PaletteStorageBits(int Bits);

// A new uncompressed, bottom-up image whose block is released unless
// Finish() hands it over.
class TPictureRecord {
 public:
  // Width and Height must have passed CheckPictureSize. Filled says the
  // caller writes every pixel of every row before Finish (a decoder that
  // writes whole rows): the block is then not cleared first, only the row
  // padding, which the caller never touches. Index rows (PutIndexRow) need
  // a cleared block.
  enum TContents { Cleared, Filled };
  TPictureRecord(int32_t Width, int32_t Height, int BitCount, int ColorCount, TContents Contents = Cleared);
  ~TPictureRecord();
  TPictureRecord(const TPictureRecord&) = delete;
  TPictureRecord& operator=(const TPictureRecord&) = delete;

  // Row PictureRow counted from the top of the picture.
  uint8_t* Row(int32_t PictureRow) const;
  int64_t Stride() const { return FStride; }
  int32_t Width() const { return FData.Header.biWidth; }
  int32_t Height() const { return FData.Header.biHeight; }
  int BitCount() const { return FData.Header.biBitCount; }
  RGBQUAD* Colors() { return FData.Colors; }
  void SetColorCount(int Count) { FData.Header.biClrUsed = DWORD(Count); }

  // Zeros the bytes past each row's pixels, for a decoder that has used
  // the block as scratch space before writing the rows.
  void ClearPadding();
  // Packs a row of one-byte indices at the record's depth into PictureRow
  // and widens the colour count to cover the largest index met (a file may
  // use indices its palette does not list; they show black, as in BMP).
  void PutIndexRow(int32_t PictureRow, const uint8_t* Indices);
  // The finished record; the caller owns its block.
  TLuDIBData Finish();

 private:
  TLuDIBData FData{};
  int64_t FStride = 0;
  int FMaxIndex = -1;
};

// Pixel conversions into 24-bit DIB rows (blue, green, red). Background is
// 0xRRGGBB; alpha is composited as c * a + b * (255 - a), rounded.
void RgbToBgrRow(const uint8_t* Rgb, int32_t Width, uint8_t* Bgr);
void RgbaToBgrRow(const uint8_t* Rgba, int32_t Width, uint32_t Background, uint8_t* Bgr);
// Colour channels already multiplied by alpha (TIFF's associated alpha).
void PremultipliedRgbaToBgrRow(const uint8_t* Rgba, int32_t Width, uint32_t Background, uint8_t* Bgr);
// 16-bit channels to 8 bits, rounded: (v * 255 + 32767) / 65535.
inline uint8_t Reduce16(uint32_t V) { return uint8_t((V * 255 + 32767) / 65535); }
void Reduce16Row(const uint16_t* Source, size_t Count, uint8_t* Target);
// Rows for pictures that keep their alpha (TLuLoadOptions::KeepAlpha):
// 32-bit DIB rows of blue, green, red and straight alpha.
void RgbaToBgraRow(const uint8_t* Rgba, int32_t Width, uint8_t* Bgra);
// Colour channels multiplied by alpha, divided back out (rounded, at most 255).
void PremultipliedRgbaToBgraRow(const uint8_t* Rgba, int32_t Width, uint8_t* Bgra);
// A 32-bit record of the uncompressed 1-, 4- or 8-bit Indexed, each pixel
// its entry's colour with Alpha[entry]; Indexed's block is released, also
// when this fails.
TLuDIBData PaletteWithAlpha(TLuDIBData& Indexed, const uint8_t (&Alpha)[256]);
// A 32-bit record whose pixels are all opaque becomes the same picture at
// 24 bits in its own block, so a picture that only declares alpha converts
// as one without. A record without a block is left as it is.
void DropOpaqueAlpha(TLuDIBData& Record);
// A 32-bit Record made 24 bits in its own block, for a reader whose library
// must decode four bytes a pixel (alpha, CMYK inks) into a picture of three:
// Pixel(Four, Three) writes each pixel's three bytes from its four. The
// pages the narrower rows no longer need go back to the system, so no second
// full copy of the picture is ever made.
template <typename TPixel>
void NarrowTo24InPlace(TLuDIBData& Record, TPixel Pixel);
// The 32-bit Record (blue, green, red, straight alpha) over Background,
// in place (as CompositeTrueColorAlpha, without a second block).
void CompositeInPlace(TLuDIBData& Record, uint32_t Background);
// Frees the pages of Record's block past its first Size bytes.
void ShrinkRecordBlock(TLuDIBData& Record, int64_t Size);

template <typename TPixel>
void NarrowTo24InPlace(TLuDIBData& Record, TPixel Pixel) {
  const int32_t width = Record.Header.biWidth, height = AbsHeight(Record);
  const int64_t from = RecordStride(Record), to = DibStride(width, 24);
  // Every 24-bit row and pixel starts at or before the 32-bit one it comes
  // from, so going forward reads each source pixel before it is overwritten
  // (Pixel reads all four bytes before writing).
  uint8_t* bits = Record.Pixels();
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* s = bits + from * y;
    uint8_t* d = bits + to * y;
    for (int32_t x = 0; x < width; ++x, s += 4, d += 3) Pixel(s, d);
    for (uint8_t* end = bits + to * (y + 1); d < end; ++d) *d = 0;
  }
  Record.Header.biBitCount = 24;
  Record.Header.biSizeImage = 0;
  Record.Header.biClrUsed = 0;
  ShrinkRecordBlock(Record, to * height);
}

// One colour over the background.
RGBQUAD CompositeColor(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t Alpha, uint32_t Background);
// Levels evenly spaced greys from black to white (white to black when Inverted).
void GreyRamp(RGBQUAD* Colors, int Levels, bool Inverted = false);
