// Reduction to monochrome by an exact mask colour.
//
// Choices that matter:
// - Palette sources never compare colours per pixel: the table is compared
//   with the mask colour once, giving one match bit per index (and, for
//   4-bit sources, two match bits per source byte), so a pixel costs a table
//   lookup.
// - 24-bit pixels are compared as one 24-bit word against the mask colour
//   rearranged into blue, green, red order, loaded as one unaligned word.
// - Whole target bytes are assembled in a register; only the partial last
//   byte of a row goes pixel by pixel, leaving its unused bits 0.
#include "dib/convert/mono.h"

#include "dib/LuFileMap.h"

#include <string>

#include "dib/convert/row_bands.h"
#include "dib/convert/source_rows.h"
#include "toolkit/core/LittleEndian.h"

namespace {

constexpr RGBQUAD kBlack{0, 0, 0, 0};
constexpr RGBQUAD kWhite{255, 255, 255, 0};

bool Matches(const RGBQUAD& c, COLORREF Mask) {
  return c.rgbRed == GetRValue(Mask) && c.rgbGreen == GetGValue(Mask) && c.rgbBlue == GetBValue(Mask);
}

// Index -> 1 when its table colour is the mask colour.
struct TIndexMatch {
  uint8_t Bit[256];
  TIndexMatch(const RGBQUAD* Colors, COLORREF Mask) {
    for (int i = 0; i < 256; ++i) Bit[i] = Matches(Colors[i], Mask) ? 1 : 0;
  }
};

void TrueColorRow(const uint8_t* Src, int32_t Width, uint8_t* Dst, uint32_t Mask) {
  // A pixel is read as a 4-byte word with its neighbour's first byte masked
  // off; groups stop short of the row's last pixel, whose fourth byte may lie
  // past the block.
  auto word = [&](int32_t x) {
    return uint32_t((le::Load32(Src + 3 * x) & 0xFFFFFF) == Mask);
  };
  int32_t x = 0;
  for (; x + 8 < Width; x += 8) {
    uint32_t byte = 0;
    for (int k = 0; k < 8; ++k) byte = (byte << 1) | word(x + k);
    Dst[x >> 3] = uint8_t(byte);
  }
  for (; x < Width; ++x) {
    const uint8_t* p = Src + 3 * x;
    const uint32_t v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    Dst[x >> 3] |= uint8_t((v == Mask) << (7 - (x & 7)));
  }
}

void IndexRow(const uint8_t* Src, int32_t Width, uint8_t* Dst, const TIndexMatch& Match) {
  int32_t x = 0;
  for (; x + 8 <= Width; x += 8) {
    const uint8_t* s = Src + x;
    Dst[x >> 3] = uint8_t((Match.Bit[s[0]] << 7) | (Match.Bit[s[1]] << 6) | (Match.Bit[s[2]] << 5) |
                          (Match.Bit[s[3]] << 4) | (Match.Bit[s[4]] << 3) | (Match.Bit[s[5]] << 2) |
                          (Match.Bit[s[6]] << 1) | Match.Bit[s[7]]);
  }
  for (; x < Width; ++x) Dst[x >> 3] |= uint8_t(Match.Bit[Src[x]] << (7 - (x & 7)));
}

void NibbleRow(const uint8_t* Src, int32_t Width, uint8_t* Dst, const uint8_t* PairBits) {
  int32_t x = 0;
  for (; x + 8 <= Width; x += 8) {
    const uint8_t* s = Src + (x >> 1);
    Dst[x >> 3] = uint8_t((PairBits[s[0]] << 6) | (PairBits[s[1]] << 4) | (PairBits[s[2]] << 2) | PairBits[s[3]]);
  }
  for (; x < Width; ++x) {
    const uint8_t pair = PairBits[Src[x >> 1]];
    const uint8_t bit = (x & 1) ? (pair & 1) : (pair >> 1);
    Dst[x >> 3] |= uint8_t(bit << (7 - (x & 7)));
  }
}

// The steps all three share once the source type has been checked.
template <class TReduceRow>
void Reduce(const char* Name, const TLuDIBData& Src, TLuDIBData& Dst, const TReduceRow& ReduceRow) {
  const TSourceRows rows = SourceRows(Src, Name);
  const int64_t stride = DibStride(rows.Width, 1);
  TLuPixelBlock block(stride * rows.Height);
  ForEachRowBand(rows.Height, rows.Stride, [&](int64_t First, int64_t End) {
    for (int64_t y = First; y < End; ++y) ReduceRow(rows.Row(y), rows.Width, block.Bits() + y * stride);
  });
  TLuDIBData result = block.Commit(Src, 1, BI_RGB, 0);
  result.Header.biClrUsed = 2;
  result.Colors[0] = kBlack;
  result.Colors[1] = kWhite;
  Dst = result;
}

}  // namespace

void ConvertTrueColorTo1BitRGB(const TLuDIBData& Src, TLuDIBData& Dst, COLORREF MaskColor) {
  constexpr const char* kName = "ConvertTrueColorTo1BitRGB";
  if (Src.Header.biBitCount != 24) throw ELuDIBBadDIBType(std::string(kName) + ": Invalid Bitcount");
  const uint32_t mask = uint32_t(GetBValue(MaskColor)) | (uint32_t(GetGValue(MaskColor)) << 8) |
                        (uint32_t(GetRValue(MaskColor)) << 16);
  Reduce(kName, Src, Dst, [mask](const uint8_t* s, int32_t w, uint8_t* d) { TrueColorRow(s, w, d, mask); });
}

void Convert8BitTo1BitRGB(const TLuDIBData& Src, TLuDIBData& Dst, COLORREF MaskColor) {
  constexpr const char* kName = "Convert8BitTo1BitRGB";
  if (Src.Header.biBitCount != 8 || Src.Header.biCompression != BI_RGB)
    throw ELuDIBBadDIBType(std::string(kName) + ": Invalid Bitcount or Compression");
  const TIndexMatch match(Src.Colors, MaskColor);
  Reduce(kName, Src, Dst, [&match](const uint8_t* s, int32_t w, uint8_t* d) { IndexRow(s, w, d, match); });
}

void Convert4BitRGBTo1BitRGB(const TLuDIBData& Src, TLuDIBData& Dst, COLORREF MaskColor) {
  constexpr const char* kName = "Convert4BitRGBTo1BitRGB";
  if (Src.Header.biBitCount != 4 || Src.Header.biCompression != BI_RGB)
    throw ELuDIBBadDIBType(std::string(kName) + ": Invalid Bitcount");
  const TIndexMatch match(Src.Colors, MaskColor);
  uint8_t pairBits[256];
  for (int b = 0; b < 256; ++b) pairBits[b] = uint8_t((match.Bit[b >> 4] << 1) | match.Bit[b & 15]);
  Reduce(kName, Src, Dst, [&pairBits](const uint8_t* s, int32_t w, uint8_t* d) { NibbleRow(s, w, d, pairBits); });
}
