// BMP reader. One byte budget runs from the file header to the pixels: every
// field is read with an exact-count read, so a file that ends early is a
// stream read error, distinct from a malformed one. Until the record is
// returned its new block is held by a guard and released on any failure.
//
// Where the classic format leaves room, the reader follows what current
// writers produce: bfOffBits is honoured when it points past the colour table
// (a gap is skipped), uncompressed pixel data is sized by the geometry rather
// than by bfSize (0 or wrong in many files), and core-header tables cut short
// by bfOffBits are accepted (see the header parser).
#include <algorithm>
#include <cstring>
#include <vector>

#include "dib/LuFileMap.h"
#include "dib/bmp/bmp_io.h"
#include "dib/bmp/format.h"
#include "dib/bmp/header.h"
#include "dib/bmp/widen.h"
#include "dib/messages.h"
#include "toolkit/core/Stream.h"

namespace {

class TStreamSource : public TBmpByteSource {
 public:
  explicit TStreamSource(TStream* Stream) : FStream(Stream) {}
  void Read(void* Buffer, int64_t Count) override { FStream->ReadBuffer(Buffer, Count); }
  void Skip(int64_t Count) override {
    if (Count > 0) FStream->Seek(Count, TSeekOrigin::soCurrent);
  }

 private:
  TStream* FStream;
};

// Refuses a length that the stream cannot hold before a block is mapped for it.
void RequireAvailable(TStream* Stream, int64_t Count) {
  const int64_t size = Stream->Size();
  if (size < 0) return;
  const int64_t pos = Stream->Position();
  if (pos >= 0 && Count > size - pos) throw EReadError(SReadError);
}

}  // namespace

TLuDIBData ReadBmp(TStream* Stream, const TLuLoadOptions& Options, TLuBmpFacts* Facts) {
  TLuDIBData rec{};
  TLuRecordGuard guard(rec);

  uint8_t fileHeader[bmp::kFileHeaderSize];
  Stream->ReadBuffer(fileHeader, sizeof fileHeader);
  if (bmp::ReadU16(fileHeader) != bmp::kSignature)
    throw ELuDIBInvalidDIBFile(msg::kBmpFileType);
  const uint32_t bfSize = bmp::ReadU32(fileHeader + 2);
  const uint32_t bfOffBits = bmp::ReadU32(fileHeader + 10);

  TStreamSource source(Stream);
  TBmpHeaderRules rules;
  rules.InvalidHeaderSize = msg::kBmpHeaderSize;
  rules.PixelOffset = int64_t(bfOffBits) - bmp::kFileHeaderSize;
  const TBmpHeader parsed = ParseBmpHeader(source, rules, rec);
  if (Facts != nullptr) *Facts = parsed.Facts;

  BITMAPINFOHEADER& h = rec.Header;
  const int bits = h.biBitCount;
  const bool widen = bits == 16 || bits == 32;
  // A 32-bit image with an alpha mask keeps it when asked to, as 32 bits.
  const bool keep = Options.KeepAlpha && bits == 32 && parsed.Masks.Alpha != 0;
  CheckBmpGeometry(h, keep ? 32 : widen ? 24 : bits);
  CheckPixelCeiling(h.biWidth, h.biHeight, Options);

  int64_t offset = bmp::kFileHeaderSize + parsed.TableEnd;
  const int64_t pixelOffset = std::max<int64_t>(offset, bfOffBits);
  const int32_t w = h.biWidth;
  const int32_t rows = AbsHeight(rec);
  const bool runLength = !widen && (h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4);
  // Run-length data is read whole into the block, as long as the file says.
  int64_t length = widen ? DibStride(w, keep ? 32 : 24) * rows : UncompressedSize(w, rows, bits);
  if (runLength) {
    length = int64_t(bfSize) - pixelOffset;
    if (length <= 0) length = h.biSizeImage;
  }
  if (runLength && length > INT32_MAX) throw ELuDIBInvalidDIB(msg::kBmpSize);
  CheckLoadBudget(w, rows, length, Options);
  if (Options.HeadersOnly) {
    if (widen) MarkWidened(parsed, rec, keep ? 32 : 24);
    std::memset(rec.TableOverflow, 0, sizeof rec.TableOverflow);
    return rec;
  }
  if (bfOffBits > offset) {
    source.Skip(int64_t(bfOffBits) - offset);
    offset = bfOffBits;
  }

  if (!widen) {
    RequireAvailable(Stream, length);
    // The read below fills every byte, or fails and the block goes back.
    GetFileMapForOverwrite(int32_t(length), rec.MapHandle, rec.Bits);
    rec.BitsSize = int32_t(length);
    Stream->ReadBuffer(rec.Bits, length);
  } else {
    const TLuBitfieldConverter converter(bits, MasksFor(bits, h.biCompression, parsed.Masks));
    const int64_t sourceRow = BitfieldRowLength(bits, w);
    RequireAvailable(Stream, sourceRow * rows);
    std::vector<uint8_t> row(static_cast<size_t>(sourceRow));
    WidenBitfieldRows(converter, parsed, rec, keep, [&](int32_t) {
      Stream->ReadBuffer(row.data(), sourceRow);
      return row.data();
    });
  }
  std::memset(rec.TableOverflow, 0, sizeof rec.TableOverflow);
  guard.Dismiss();
  return rec;
}
