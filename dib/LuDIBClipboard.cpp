// Clipboard transfer in the packed-DIB format (CF_DIB): a BMP image without
// its 14-byte file header, in one global memory block.
//
// Design record.
// - Writing goes through the BMP writer itself into the block, dropping the
//   file header as it passes: one writer, so a file and a clipboard block
//   always carry the same header and table.
// - Reading trusts nothing in the block: the header, the masks, the colour
//   table and, for uncompressed images, the pixel rows must all lie inside the
//   block, or it is refused with "TLuDIB.LoadFromClipboardFormat: Invalid
//   Clipboard Data" before a pixel block is made. RLE data has no row count
//   to check: its length is what remains of the block, and the decoders never
//   read past it.
// - 16- and 32-bit images are widened to 24 bits by the same row converter as
//   the BMP reader, straight from the block.
#include <algorithm>
#include <cstring>
#include <limits>

#include "dib/BitfieldRows.h"
#include "dib/BmpFormat.h"
#include "dib/LuDIB.h"
#include "toolkit/core/GlobalMemory.h"
#include "toolkit/core/Stream.h"

namespace {

constexpr const char* kInvalidData = "TLuDIB.LoadFromClipboardFormat: Invalid Clipboard Data";
constexpr const char* kInvalidSize = "TLuInternalDIB.LoadFromStream: Invalid Width or Height";
// Header, three masks and 256 colours: what the record can hold.
constexpr int64_t kMaxHeaderCopy = bmp::kInfoHeaderSize + bmp::kMaskBytes + 256 * 4;

// A write-only stream into a locked block that drops the BMP file header.
class TPackedDIBStream : public TStream {
 public:
  TPackedDIBStream(uint8_t* Block, int64_t Size) : FBlock(Block), FSize(Size) {}
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* Buffer, int64_t Count) override {
    const auto* bytes = static_cast<const uint8_t*>(Buffer);
    const int64_t skipped = std::clamp<int64_t>(bmp::kFileHeaderSize - FPosition, 0, Count);
    const int64_t target = FPosition + skipped - bmp::kFileHeaderSize;
    const int64_t n = std::min(Count - skipped, FSize - target);
    if (n > 0) std::memcpy(FBlock + target, bytes + skipped, size_t(n));
    const int64_t written = skipped + std::max<int64_t>(n, 0);
    FPosition += written;
    return written;
  }
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    if (Origin == TSeekOrigin::soCurrent && Offset == 0) return FPosition;
    return -1;
  }

 private:
  uint8_t* FBlock;
  int64_t FSize;
  int64_t FPosition = 0;
};

void CopyTable(const uint8_t* Source, int64_t Count, TLuDIBData& Record) {
  auto* table = reinterpret_cast<uint8_t*>(Record.Colors);
  for (int64_t i = 0; i < Count; ++i) table[i] = Source[i];
}

}  // namespace

void TLuInternalDIB::LoadFromClipboardFormat(HGLOBAL Mem) {
  const TGlobalLock lock(Mem);
  const uint8_t* block = lock.Memory();
  const int64_t size = int64_t(lock.Size());
  if (block == nullptr || size < 4) throw ELuDIBInvalidDIB(kInvalidData);

  TLuDIBData rec{};
  TLuRecordGuard guard(rec);
  BITMAPINFOHEADER& h = rec.Header;
  int64_t headerLen = 0;
  const uint32_t headerSize = bmp::ReadU32(block);
  if (headerSize == bmp::kInfoHeaderSize) {
    if (size < bmp::kInfoHeaderSize) throw ELuDIBInvalidDIB(kInvalidData);
    bmp::ParseInfoHeader(block, h);
    const int64_t n = h.biClrUsed != 0 ? int64_t(h.biClrUsed) : ColorsForBitCount(h.biBitCount);
    headerLen = bmp::kInfoHeaderSize + 4 * n + (h.biCompression == BI_BITFIELDS ? bmp::kMaskBytes : 0);
    if (size < headerLen) throw ELuDIBInvalidDIB(kInvalidData);
    CopyTable(block + bmp::kInfoHeaderSize, std::min(headerLen, kMaxHeaderCopy) - bmp::kInfoHeaderSize, rec);
    h.biClrUsed = DWORD(std::min<int64_t>(n, 256));
  } else if (headerSize == bmp::kCoreHeaderSize) {
    if (size < bmp::kCoreHeaderSize) throw ELuDIBInvalidDIB(kInvalidData);
    const int bits = bmp::ReadU16(block + 10);
    const int n = ColorsForBitCount(bits);
    headerLen = bmp::kCoreHeaderSize + 3 * n;
    if (size < headerLen) throw ELuDIBInvalidDIB(kInvalidData);
    h.biSize = bmp::kInfoHeaderSize;
    h.biWidth = bmp::ReadU16(block + 4);
    h.biHeight = bmp::ReadU16(block + 6);
    h.biPlanes = bmp::ReadU16(block + 8);
    h.biBitCount = WORD(bits);
    h.biClrUsed = DWORD(n);
    const uint8_t* triples = block + bmp::kCoreHeaderSize;
    for (int i = 0; i < n; ++i) rec.Colors[i] = RGBQUAD{triples[3 * i], triples[3 * i + 1], triples[3 * i + 2], 0};
  } else {
    throw ELuDIBInvalidDIB(kInvalidData);
  }

  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == std::numeric_limits<LONG>::min())
    throw ELuDIBInvalidDIB(kInvalidSize);
  const int bits = h.biBitCount;
  const int32_t rows = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  const uint8_t* pixels = block + headerLen;
  const int64_t available = size - headerLen;

  if (bits == 1 || bits == 4 || bits == 8 || bits == 24) {
    const int64_t rowBytes = UncompressedSize(h.biWidth, rows, bits);
    if (rowBytes > std::numeric_limits<int32_t>::max()) throw ELuDIBInvalidDIB(kInvalidSize);
    // Uncompressed rows are read by everyone who draws or converts the image.
    if (h.biCompression == BI_RGB && available < rowBytes) throw ELuDIBInvalidDIB(kInvalidData);
    if (available > std::numeric_limits<int32_t>::max()) throw ELuDIBInvalidDIB(kInvalidData);
    rec.BitsSize = int32_t(available);
    GetFileMap(rec.BitsSize, rec.MapHandle, rec.Bits);
    std::memcpy(rec.Bits, pixels, size_t(available));
  } else if (bits == 16 || bits == 32) {
    const int64_t targetRow = DibStride(h.biWidth, 24);
    if (UncompressedSize(h.biWidth, rows, 24) > std::numeric_limits<int32_t>::max())
      throw ELuDIBInvalidDIB(kInvalidSize);
    const int64_t sourceRow = BitfieldRowLength(bits, h.biWidth);
    if (available / sourceRow < rows) throw ELuDIBInvalidDIB(kInvalidData);
    const auto* stored = reinterpret_cast<const uint8_t*>(rec.Colors);
    const TLuBitfieldConverter converter(
        bits, MasksFor(bits, h.biCompression,
                       {bmp::ReadU32(stored), bmp::ReadU32(stored + 4), bmp::ReadU32(stored + 8)}));
    rec.BitsSize = int32_t(targetRow * rows);
    GetFileMap(rec.BitsSize, rec.MapHandle, rec.Bits);
    for (int32_t y = 0; y < rows; ++y) converter.ConvertRow(pixels + sourceRow * y, h.biWidth, rec.Pixels() + targetRow * y);
    if (h.biCompression == BI_BITFIELDS)
      std::memmove(rec.Colors, reinterpret_cast<uint8_t*>(rec.Colors) + bmp::kMaskBytes, sizeof rec.Colors);
    h.biCompression = BI_RGB;
    h.biBitCount = 24;
    h.biSizeImage = 0;
  } else {
    throw ELuDIBInvalidDIB("TLuInternalDIB.LoadFromClipboardFormat: Invalid biBitCount");
  }
  std::memset(rec.TableOverflow, 0, sizeof rec.TableOverflow);

  Commit(rec);
  guard.Dismiss();
}

void TLuInternalDIB::SaveToClipboardFormat(HGLOBAL& Mem) const {
  const int64_t length = bmp::kInfoHeaderSize + 4 * int64_t(std::min<DWORD>(Data.Header.biClrUsed, 256));
  const int64_t total = length + Data.BitsSize;
  HGLOBAL block = GlobalAlloc(GHND, size_t(total));
  if (block == nullptr) throw EOutOfMemory("TLuInternalDIB.SaveToClipboardFormat: Out Of Memory");
  try {
    const TGlobalLock lock(block);
    TPackedDIBStream stream(lock.Memory(), total);
    SaveToStream(&stream);
  } catch (...) {
    GlobalFree(block);
    throw;
  }
  Mem = block;
}

void TLuDIB::LoadFromClipboardFormat(WORD AFormat, HGLOBAL AData, HPALETTE) {
  if (AFormat != CF_DIB || AData == nullptr)
    throw EInvalidGraphic("TLuDIB.LoadFromClipboardFormat: Invalid Clipboard Format or No Data");
  TakeFreshStorage();
  InternalDIB->LoadFromClipboardFormat(AData);
  UpdatePaletteModified();
  Changed(this);
}

void TLuDIB::SaveToClipboardFormat(WORD& AFormat, HGLOBAL& AData, HPALETTE& APalette) {
  DIBAssert(InternalDIB != nullptr, "TLuDIB.SaveToClipboardFormat: InternalDIB Should not be Nil");
  AFormat = CF_DIB;
  APalette = nullptr;
  InternalDIB->SaveToClipboardFormat(AData);
}
