// Design record. The header kinds differ only in where they keep the fields a
// 40-byte header has: core headers use 16-bit sizes and three-byte colours,
// the V2-V5 and OS/2 2.x headers add fields after the first 40 bytes (masks
// among them) and keep the colour table after the whole header. Everything is
// brought to the 40-byte form here, once, so the stream and packed-DIB readers
// cannot drift apart. Colour tables beyond 256 entries are passed over: only
// 256 fit the record, and no depth this library stores uses more.
#include "dib/bmp/header.h"

#include <algorithm>
#include <cstring>

#include "dib/bmp/format.h"
#include "dib/messages.h"
#include "palettra/LuDIBErrors.h"

namespace {

bool IsExtendedInfoHeaderSize(uint32_t Size) {
  return Size == bmp::kInfoHeaderV2Size || Size == bmp::kInfoHeaderV3Size || Size == bmp::kOs2HeaderV2Size ||
         Size == bmp::kInfoHeaderV4Size || Size == bmp::kInfoHeaderV5Size;
}

bool IsBitfields(DWORD Compression) { return Compression == BI_BITFIELDS || Compression == BI_ALPHABITFIELDS; }

void ParseInfo(TBmpByteSource& Source, const TBmpHeaderRules& Rules, const uint8_t* SizeField, TBmpHeader& Parsed,
               TLuDIBData& Record) {
  const uint32_t headerSize = Parsed.Facts.HeaderSize;
  uint8_t header[bmp::kInfoHeaderV5Size];
  std::memcpy(header, SizeField, 4);
  Source.Read(header + 4, headerSize - 4);
  BITMAPINFOHEADER& h = Record.Header;
  bmp::ParseInfoHeader(header, h);
  const int bits = h.biBitCount;
  if (Rules.CheckBitCount && bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    throw ELuDIBInvalidDIB(msg::kBmpInfoBitCount);

  const bool extended = headerSize != bmp::kInfoHeaderSize;
  const DWORD c = h.biCompression;
  if (extended && (c == BI_JPEG || c == BI_PNG ||
                   (headerSize == bmp::kOs2HeaderV2Size && (c == bmp::kOs2Huffman || c == bmp::kOs2Rle24))))
    throw ELuDIBInvalidDIB(msg::kBmpCompression);

  const int64_t n = h.biClrUsed != 0 ? int64_t(h.biClrUsed) : ColorsForBitCount(bits);
  const int64_t kept = std::min<int64_t>(n, 256);
  auto* table = reinterpret_cast<uint8_t*>(Record.Colors);
  if (extended) {
    if (IsBitfields(c) && headerSize >= bmp::kInfoHeaderV2Size)
      Parsed.Masks = {bmp::ReadU32(header + 40), bmp::ReadU32(header + 44), bmp::ReadU32(header + 48)};
    // The V3, V4 and V5 headers carry an alpha mask (the OS/2 header has
    // other fields there). Without bit fields only the usual top byte is
    // taken as alpha.
    const bool alphaField = headerSize == bmp::kInfoHeaderV3Size || headerSize == bmp::kInfoHeaderV4Size ||
                            headerSize == bmp::kInfoHeaderV5Size;
    if (alphaField && bits == 32) {
      const uint32_t alpha = bmp::ReadU32(header + 52);
      if (IsBitfields(c) || (c == BI_RGB && alpha == 0xFF000000u)) Parsed.Masks.Alpha = alpha;
    }
    Source.Read(table, kept * 4);
  } else {
    // A 40-byte header keeps its masks (three, or four with alpha) in front
    // of the colour table; they are read into the record as they lie.
    Parsed.MaskBytes = IsBitfields(c) ? (c == BI_ALPHABITFIELDS ? 16 : bmp::kMaskBytes) : 0;
    Source.Read(table, Parsed.MaskBytes + kept * 4);
    // Without bit fields a non-RGB 16/32-bit image takes its masks from the
    // first words of the table, as the masks would lie.
    Parsed.Masks = {bmp::ReadU32(table), bmp::ReadU32(table + 4), bmp::ReadU32(table + 8)};
    if (c == BI_ALPHABITFIELDS && bits == 32) Parsed.Masks.Alpha = bmp::ReadU32(table + 12);
  }
  Source.Skip((n - kept) * 4);
  Parsed.TableEnd = int64_t(headerSize) + Parsed.MaskBytes + n * 4;
  Parsed.Facts.TableEntries = n;
  h.biClrUsed = DWORD(kept);
  h.biSize = bmp::kInfoHeaderSize;
}

void ParseCore(TBmpByteSource& Source, const TBmpHeaderRules& Rules, TBmpHeader& Parsed, TLuDIBData& Record) {
  uint8_t core[8];
  Source.Read(core, sizeof core);
  const int bits = bmp::ReadU16(core + 6);
  if (Rules.CheckBitCount && !IsStoredBitCount(bits))
    throw ELuDIBInvalidDIB(msg::kBmpCoreBitCount);
  const int n = ColorsForBitCount(bits);
  const int64_t tableStart = bmp::kCoreHeaderSize;
  // Several writers store fewer triples than the depth implies and point
  // the pixel offset at the pixels: only the whole triples before it are
  // colours. An offset at the very end of the header is a writer that left
  // the table out of the offset, not an empty table.
  int64_t triples = n;
  if (Rules.PixelOffset && *Rules.PixelOffset > tableStart && *Rules.PixelOffset < tableStart + 3 * n)
    triples = (*Rules.PixelOffset - tableStart) / 3;
  uint8_t table[256 * 3];
  Source.Read(table, triples * 3);
  Parsed.TableEnd = tableStart + triples * 3;
  Parsed.Facts.TableEntries = n;

  BITMAPINFOHEADER& h = Record.Header;
  h.biSize = bmp::kInfoHeaderSize;
  h.biWidth = bmp::ReadU16(core);
  h.biHeight = bmp::ReadU16(core + 2);
  h.biPlanes = bmp::ReadU16(core + 4);
  h.biBitCount = WORD(bits);
  h.biClrUsed = DWORD(n);
  for (int64_t i = 0; i < triples; ++i)
    Record.Colors[i] = RGBQUAD{table[3 * i], table[3 * i + 1], table[3 * i + 2], 0};
}

}  // namespace

TBmpHeader ParseBmpHeader(TBmpByteSource& Source, const TBmpHeaderRules& Rules, TLuDIBData& Record) {
  uint8_t sizeField[4];
  Source.Read(sizeField, 4);
  TBmpHeader parsed;
  parsed.Facts.HeaderSize = bmp::ReadU32(sizeField);
  const uint32_t headerSize = parsed.Facts.HeaderSize;
  if (!IsPackedDibHeaderSize(headerSize) && !(Rules.ExtendedHeaders && IsExtendedInfoHeaderSize(headerSize)))
    throw ELuDIBInvalidDIB(Rules.InvalidHeaderSize);
  if (headerSize == bmp::kCoreHeaderSize) ParseCore(Source, Rules, parsed, Record);
  else ParseInfo(Source, Rules, sizeField, parsed, Record);
  parsed.Facts.BitCount = Record.Header.biBitCount;
  parsed.Facts.Width = Record.Header.biWidth;
  parsed.Facts.Height = Record.Header.biHeight;
  parsed.Facts.Compression = Record.Header.biCompression;
  return parsed;
}

void CheckBmpGeometry(const BITMAPINFOHEADER& Header, int StoredBitCount) {
  if (Header.biWidth <= 0 || Header.biHeight == 0 || Header.biHeight == INT32_MIN) throw ELuDIBInvalidDIB(msg::kBmpSize);
  if (UncompressedSize(Header.biWidth, Header.biHeight, StoredBitCount) > INT32_MAX)
    throw ELuDIBInvalidDIB(msg::kBmpSize);
}

void MoveMasksOffTable(const TBmpHeader& Parsed, TLuDIBData& Record) {
  if (Parsed.MaskBytes == 0) return;
  auto* table = reinterpret_cast<uint8_t*>(Record.Colors);
  std::memmove(table, table + Parsed.MaskBytes, sizeof Record.Colors);
}

bool IsPackedDibHeaderSize(uint32_t HeaderSize) {
  return HeaderSize == bmp::kInfoHeaderSize || HeaderSize == bmp::kCoreHeaderSize;
}

std::string BmpHeaderKindName(uint32_t HeaderSize) {
  switch (HeaderSize) {
    case bmp::kCoreHeaderSize: return "core header";
    case bmp::kInfoHeaderSize: return "info header";
    case bmp::kInfoHeaderV2Size: return "V2 info header";
    case bmp::kInfoHeaderV3Size: return "V3 info header";
    case bmp::kOs2HeaderV2Size: return "OS/2 2.x header";
    case bmp::kInfoHeaderV4Size: return "V4 header";
    case bmp::kInfoHeaderV5Size: return "V5 header";
    default: return "header";
  }
}
