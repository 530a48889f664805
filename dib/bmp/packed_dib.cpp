// Packed DIBs (CF_DIB): a BMP image without its 14-byte file header, in one
// global memory block.
//
// Design record.
// - Writing goes through the BMP writer itself into the block, dropping the
//   file header as it passes: one writer, so a file and a clipboard block
//   always carry the same header and table.
// - Reading takes the header through the same parser as files, restricted to
//   the 40- and 12-byte headers a packed DIB holds. It trusts nothing in the
//   block: the header, the masks, the colour table and, for uncompressed
//   images, the pixel rows must all lie inside it, or it is refused with
//   "TLuDIB.LoadFromClipboardFormat: Invalid Clipboard Data" before a pixel
//   block is made. RLE data has no row count to check: its length is what
//   remains of the block, and the decoders never read past it.
// - 16- and 32-bit images are widened to 24 bits as the BMP reader widens
//   them (widen.h), straight from the block.
#include <algorithm>
#include <cstring>
#include <limits>

#include "dib/LuFileMap.h"
#include "dib/bmp/bmp_io.h"
#include "dib/bmp/format.h"
#include "dib/bmp/header.h"
#include "dib/bmp/widen.h"
#include "dib/messages.h"
#include "toolkit/core/GlobalMemory.h"
#include "toolkit/core/Stream.h"

namespace {

class TBlockSource : public TBmpByteSource {
 public:
  TBlockSource(const uint8_t* Block, int64_t Size) : FBlock(Block), FSize(Size) {}
  void Read(void* Buffer, int64_t Count) override {
    Require(Count);
    if (Count > 0) std::memcpy(Buffer, FBlock + FPosition, size_t(Count));
    FPosition += Count;
  }
  void Skip(int64_t Count) override {
    Require(Count);
    FPosition += Count;
  }

 private:
  void Require(int64_t Count) const {
    if (Count < 0 || Count > FSize - FPosition) throw ELuDIBInvalidDIB(msg::kClipboardData);
  }
  const uint8_t* FBlock;
  int64_t FSize;
  int64_t FPosition = 0;
};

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

}  // namespace

TLuDIBData ReadPackedDib(const uint8_t* Block, int64_t Size, const TLuLoadOptions& Options) {
  if (Block == nullptr || Size < 4) throw ELuDIBInvalidDIB(msg::kClipboardData);

  TLuDIBData rec{};
  TLuRecordGuard guard(rec);
  TBlockSource source(Block, Size);
  TBmpHeaderRules rules;
  rules.ExtendedHeaders = false;
  rules.CheckBitCount = false;
  rules.InvalidHeaderSize = msg::kClipboardData;
  const TBmpHeader parsed = ParseBmpHeader(source, rules, rec);

  BITMAPINFOHEADER& h = rec.Header;
  const int bits = h.biBitCount;
  const bool widen = bits == 16 || bits == 32;
  CheckBmpGeometry(h, widen ? 24 : IsStoredBitCount(bits) ? bits : 0);
  if (!widen && !IsStoredBitCount(bits))
    throw ELuDIBInvalidDIB(msg::kClipboardBitCount);
  CheckPixelCeiling(h.biWidth, h.biHeight, Options);
  const int32_t rows = AbsHeight(rec);
  const uint8_t* pixels = Block + parsed.TableEnd;
  const int64_t available = Size - parsed.TableEnd;

  if (!widen) {
    // Uncompressed rows are read by everyone who draws or converts the image.
    if (h.biCompression == BI_RGB && available < UncompressedSize(h.biWidth, rows, bits))
      throw ELuDIBInvalidDIB(msg::kClipboardData);
    if (available > std::numeric_limits<int32_t>::max()) throw ELuDIBInvalidDIB(msg::kClipboardData);
    rec.BitsSize = int32_t(available);
    GetFileMap(rec.BitsSize, rec.MapHandle, rec.Bits);
    std::memcpy(rec.Bits, pixels, size_t(available));
  } else {
    const int64_t sourceRow = BitfieldRowLength(bits, h.biWidth);
    if (available / sourceRow < rows) throw ELuDIBInvalidDIB(msg::kClipboardData);
    const TLuBitfieldConverter converter(bits, MasksFor(bits, h.biCompression, parsed.Masks));
    WidenBitfieldRows(converter, parsed, rec, false, [&](int32_t y) { return pixels + sourceRow * y; });
  }
  std::memset(rec.TableOverflow, 0, sizeof rec.TableOverflow);
  guard.Dismiss();
  return rec;
}

HGLOBAL WritePackedDib(const TLuDIBData& Data) {
  const int64_t length = bmp::kInfoHeaderSize + 4 * int64_t(std::min<DWORD>(Data.Header.biClrUsed, 256));
  const int64_t total = length + Data.BitsSize;
  HGLOBAL block = GlobalAlloc(GHND, size_t(total));
  if (block == nullptr) throw EOutOfMemory("TLuInternalDIB.SaveToClipboardFormat: Out Of Memory");
  try {
    const TGlobalLock lock(block);
    TPackedDIBStream stream(lock.Memory(), total);
    WriteBmp(Data, &stream);
  } catch (...) {
    GlobalFree(block);
    throw;
  }
  return block;
}
