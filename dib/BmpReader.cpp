// BMP reader. One byte budget runs from the file header to the pixels: every
// field is read with an exact-count read, so a file that ends early is a
// stream read error, distinct from a malformed one. The storage is replaced
// only after the whole image was read; until then the new block is held by a
// guard and released on any failure.
//
// Where the classic format leaves room, the reader follows what current
// writers produce: bfOffBits is honoured when it points past the colour table
// (a gap is skipped), uncompressed pixel data is sized by the geometry rather
// than by bfSize (0 or wrong in many files), core-header tables cut short by
// bfOffBits are accepted, and the V2-V5 and OS/2 2.x info headers are read
// through their first 40 bytes.
#include <algorithm>
#include <cstring>
#include <vector>

#include "dib/BitfieldRows.h"
#include "dib/BmpFormat.h"
#include "dib/LuInternalDIB.h"
#include "toolkit/core/Stream.h"

namespace {

constexpr const char* kInvalidSize = "TLuInternalDIB.LoadFromStream: Invalid Width or Height";

bool IsInfoHeaderSize(uint32_t size) {
  return size == bmp::kInfoHeaderSize || size == bmp::kInfoHeaderV2Size || size == bmp::kInfoHeaderV3Size ||
         size == bmp::kOs2HeaderV2Size || size == bmp::kInfoHeaderV4Size || size == bmp::kInfoHeaderV5Size;
}

void Skip(TStream* Stream, int64_t Count) {
  if (Count > 0) Stream->Seek(Count, TSeekOrigin::soCurrent);
}

// Refuses a length that the stream cannot hold before a block is mapped for it.
void RequireAvailable(TStream* Stream, int64_t Count) {
  const int64_t size = Stream->Size();
  if (size < 0) return;
  const int64_t pos = Stream->Position();
  if (pos >= 0 && Count > size - pos) throw EReadError(SReadError);
}

void CheckGeometry(const BITMAPINFOHEADER& h, int StoredBitCount) {
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) throw ELuDIBInvalidDIB(kInvalidSize);
  if (UncompressedSize(h.biWidth, h.biHeight, StoredBitCount) > INT32_MAX) throw ELuDIBInvalidDIB(kInvalidSize);
}

struct TPixelPlan {
  int64_t Offset = 0;  // file position where the pixel data starts (as laid out by the headers)
  TLuChannelMasks Masks;
};

}  // namespace

void TLuInternalDIB::LoadFromStream(TStream* Stream) {
  TLuDIBData rec{};
  TLuRecordGuard guard(rec);

  uint8_t fileHeader[bmp::kFileHeaderSize];
  Stream->ReadBuffer(fileHeader, sizeof fileHeader);
  if (bmp::ReadU16(fileHeader) != bmp::kSignature)
    throw ELuDIBInvalidDIBFile("TLuInternalDIB.LoadFromFile: File type is invalid");
  const uint32_t bfSize = bmp::ReadU32(fileHeader + 2);
  const uint32_t bfOffBits = bmp::ReadU32(fileHeader + 10);

  uint8_t sizeField[4];
  Stream->ReadBuffer(sizeField, 4);
  const uint32_t headerSize = bmp::ReadU32(sizeField);
  BITMAPINFOHEADER& h = rec.Header;
  TPixelPlan plan;

  if (IsInfoHeaderSize(headerSize)) {
    uint8_t header[bmp::kInfoHeaderV5Size];
    std::memcpy(header, sizeField, 4);
    Stream->ReadBuffer(header + 4, headerSize - 4);
    bmp::ParseInfoHeader(header, h);
    const int bits = h.biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
      throw ELuDIBInvalidDIB("TLuInternalDIB.LoadFromStream: Invalid BitCout");

    const bool extended = headerSize != bmp::kInfoHeaderSize;
    const DWORD c = h.biCompression;
    if (extended && (c == BI_JPEG || c == BI_PNG ||
                     (headerSize == bmp::kOs2HeaderV2Size && (c == bmp::kOs2Huffman || c == bmp::kOs2Rle24))))
      throw ELuDIBInvalidDIB("TLuInternalDIB.LoadFromStream: Unsupported Compression");
    const bool bitfields = c == BI_BITFIELDS || c == BI_ALPHABITFIELDS;

    const int64_t n = h.biClrUsed != 0 ? int64_t(h.biClrUsed) : ColorsForBitCount(bits);
    const int64_t kept = std::min<int64_t>(n, 256);
    int64_t maskBytes = 0;
    if (extended) {
      if (bitfields && headerSize >= bmp::kInfoHeaderV2Size)
        plan.Masks = {bmp::ReadU32(header + 40), bmp::ReadU32(header + 44), bmp::ReadU32(header + 48)};
      Stream->ReadBuffer(rec.Colors, kept * 4);
    } else {
      // A 40-byte header keeps its masks in front of the colour table; they
      // are read into the record as they lie, and moved off after widening.
      maskBytes = bitfields ? (c == BI_ALPHABITFIELDS ? 16 : bmp::kMaskBytes) : 0;
      auto* table = reinterpret_cast<uint8_t*>(rec.Colors);
      Stream->ReadBuffer(table, maskBytes + kept * 4);
      // Without bit fields a non-RGB 16/32-bit image takes its masks from the
      // first words of the table, as the masks would lie.
      plan.Masks = {bmp::ReadU32(table), bmp::ReadU32(table + 4), bmp::ReadU32(table + 8)};
    }
    Skip(Stream, (n - kept) * 4);
    plan.Offset = bmp::kFileHeaderSize + int64_t(headerSize) + maskBytes + n * 4;
    if (n > 256) h.biClrUsed = 256;
    else h.biClrUsed = DWORD(n);
    if (extended) h.biSize = bmp::kInfoHeaderSize;
  } else if (headerSize == bmp::kCoreHeaderSize) {
    uint8_t core[8];
    Stream->ReadBuffer(core, sizeof core);
    const int bits = bmp::ReadU16(core + 6);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
      throw ELuDIBInvalidDIB("TLuInternalDIB.LoadFromStream: Invalid BitCount");
    const int n = ColorsForBitCount(bits);
    const int64_t tableStart = bmp::kFileHeaderSize + bmp::kCoreHeaderSize;
    // Several writers store fewer triples than the depth implies and point
    // bfOffBits at the pixels: only the whole triples before it are colours.
    int64_t triples = n;
    if (bfOffBits >= tableStart && bfOffBits < tableStart + 3 * n) triples = (bfOffBits - tableStart) / 3;
    uint8_t table[256 * 3];
    Stream->ReadBuffer(table, triples * 3);
    plan.Offset = tableStart + triples * 3;
    if (triples < n) {
      Skip(Stream, int64_t(bfOffBits) - plan.Offset);
      plan.Offset = bfOffBits;
    }
    h.biSize = bmp::kInfoHeaderSize;
    h.biWidth = bmp::ReadU16(core);
    h.biHeight = bmp::ReadU16(core + 2);
    h.biPlanes = bmp::ReadU16(core + 4);
    h.biBitCount = WORD(bits);
    h.biClrUsed = DWORD(n);
    for (int64_t i = 0; i < triples; ++i)
      rec.Colors[i] = RGBQUAD{table[3 * i], table[3 * i + 1], table[3 * i + 2], 0};
  } else {
    throw ELuDIBInvalidDIB("TLuInternalDIB.LoadFromStream: Invalid Bitmap Header Size");
  }

  const int bits = h.biBitCount;
  const bool widen = bits == 16 || bits == 32;
  CheckGeometry(h, widen ? 24 : bits);

  if (bfOffBits > plan.Offset) {
    Skip(Stream, int64_t(bfOffBits) - plan.Offset);
    plan.Offset = bfOffBits;
  }

  const int32_t w = h.biWidth;
  const int32_t rows = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  if (!widen) {
    int64_t length;
    if (h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4) {
      length = int64_t(bfSize) - plan.Offset;
      if (length <= 0) length = h.biSizeImage;
      if (length > INT32_MAX) throw ELuDIBInvalidDIB(kInvalidSize);
    } else {
      length = UncompressedSize(w, rows, bits);
    }
    RequireAvailable(Stream, length);
    // The read below fills every byte, or fails and the block goes back.
    GetFileMapForOverwrite(int32_t(length), rec.MapHandle, rec.Bits);
    rec.BitsSize = int32_t(length);
    Stream->ReadBuffer(rec.Bits, length);
  } else {
    const TLuBitfieldConverter converter(bits, MasksFor(bits, h.biCompression, plan.Masks));
    const int64_t sourceRow = BitfieldRowLength(bits, w);
    const int64_t targetRow = DibStride(w, 24);
    RequireAvailable(Stream, sourceRow * rows);
    GetFileMap(int32_t(targetRow * rows), rec.MapHandle, rec.Bits);
    rec.BitsSize = int32_t(targetRow * rows);
    std::vector<uint8_t> row(static_cast<size_t>(sourceRow));
    for (int32_t y = 0; y < rows; ++y) {
      Stream->ReadBuffer(row.data(), sourceRow);
      converter.ConvertRow(row.data(), w, rec.Pixels() + targetRow * y);
    }
    if (h.biCompression == BI_BITFIELDS && headerSize == bmp::kInfoHeaderSize)
      std::memmove(rec.Colors, reinterpret_cast<uint8_t*>(rec.Colors) + bmp::kMaskBytes, sizeof rec.Colors);
    else if (h.biCompression == BI_ALPHABITFIELDS && headerSize == bmp::kInfoHeaderSize)
      std::memmove(rec.Colors, reinterpret_cast<uint8_t*>(rec.Colors) + 16, sizeof rec.Colors);
    h.biCompression = BI_RGB;
    h.biBitCount = 24;
    h.biSizeImage = 0;
  }
  std::memset(rec.TableOverflow, 0, sizeof rec.TableOverflow);

  Commit(rec);
  guard.Dismiss();
}
