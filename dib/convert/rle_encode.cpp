// RLE8 / RLE4 encoding of uncompressed palette images.
//
// Each line runs through a four-state machine (Empty, Single, Run, Literal)
// whose unit is one source byte: one pixel in RLE8, a pair of pixels in RLE4.
// Equal neighbours always end a literal and start a run, so literals never
// hold two equal neighbours and runs of two are written as encoded runs. The
// encoders never write a delta code.
//
// Choices that matter:
// - The stream is built in a work buffer of exactly the uncompressed size:
//   compression is only worth having when the result is no larger, so the
//   buffer never grows. Every write step first checks that its own bytes plus
//   the least that must still follow (end of line and end of bitmap) fit, so a
//   hopeless image is refused as early as possible, and the refusal happens
//   exactly when the finished stream would exceed the uncompressed size.
// - Lines are written bottom-up whatever the source's row order, as the format
//   requires; the result's height is therefore always positive.
// - With worker threads, bands of lines are encoded into buffers of their
//   own and joined. Each band checks its steps against the whole size (a
//   band that alone does not fit fails at once) and the joined length is
//   checked last; since every check asks only for the least that must still
//   follow, a stream is refused exactly when one thread would refuse it. A
//   shared count of the bytes written stops every band as soon as they
//   alone exceed the size, so a refusal still comes early.
//   Each band's buffer is as large as the whole image's, but only the pages
//   written to are ever touched.
// - A pending literal is a stretch of the source line itself (start + length),
//   never copied until it is written.
// - RLE4 counts the pixels it has written in the current line and clamps every
//   count to them: only the last byte of an odd-width line holds a padding
//   nibble, and the stream must not claim it as a pixel.
#include "dib/LuFileMap.h"
#include "dib/convert/rle.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dib/convert/row_bands.h"
#include "dib/convert/source_rows.h"

namespace {

constexpr uint8_t RLE_ESCAPE = 0;
constexpr uint8_t RLE_EOL = 0;
constexpr uint8_t RLE_EOB = 1;

struct TRleEncoder {
  const char* Name;
  int BitCount;
  DWORD Compression;
  int MaxUnits;  // longest run or literal in source bytes
  bool Nibbles;  // RLE4: counts are pixels, two per source byte
};

constexpr TRleEncoder kRle8{"Convert8BitRGBTo8BitRLE", 8, BI_RLE8, 255, false};
constexpr TRleEncoder kRle4{"Convert4BitRGBTo4BitRLE", 4, BI_RLE4, 127, true};

// Space a step needs beyond its own bytes: end of line plus end of bitmap.
constexpr size_t kLineTail = 4;

class TRleWriter {
 public:
  TRleWriter(const TRleEncoder& Encoder, uint8_t* Buffer, size_t Size, int32_t Width)
      : FEncoder(Encoder),
        FBuffer(Buffer),
        FSize(Size),
        FWidth(Width),
        FAbsoluteError(std::string(Encoder.Name) + ": WriteAbsolute Error") {}

  size_t Written() const { return FPos; }
  void StartLine() { FLinePixels = 0; }

  void WriteEncoded(uint8_t Value, int Count) {
    Require(2 + kLineTail);
    Put(uint8_t(PixelCount(Count)), Value);
  }

  void WriteAbsolute(const uint8_t* Bytes, int Count) {
    DIBAssert(Count > 0, FAbsoluteError);
    // The padded data plus the code's two bytes plus the line tail; a literal
    // of one byte is always followed by a run, which covers its smaller need.
    Require(size_t(Count + 1) / 2 * 2 + 6);
    if (Count == 1 || (Count == 2 && !FEncoder.Nibbles)) {
      for (int i = 0; i < Count; ++i) WriteEncoded(Bytes[i], 1);
      return;
    }
    Put(RLE_ESCAPE, uint8_t(PixelCount(Count)));
    uint8_t* out = FBuffer + FPos;
    std::memcpy(out, Bytes, size_t(Count));
    if (Count & 1) out[Count++] = 0;
    FPos += size_t(Count);
  }

  void WriteEndOfLine() {
    Require(2 + 2);
    Put(RLE_ESCAPE, RLE_EOL);
  }

  void WriteEndOfBitmap() {
    Require(2);
    Put(RLE_ESCAPE, RLE_EOB);
  }

 private:
  void Require(size_t Bytes) const {
    if (FSize - FPos < Bytes) throw ELuDIBCompressionFailed(std::string(FEncoder.Name) + ": Compression Failed");
  }
  // Through a local pointer: a byte store could otherwise alias FPos.
  void Put(uint8_t First, uint8_t Second) {
    uint8_t* out = FBuffer + FPos;
    out[0] = First;
    out[1] = Second;
    FPos += 2;
  }

  // The count a code carries for Units source bytes, and the pixels it covers.
  int PixelCount(int Units) {
    if (!FEncoder.Nibbles) return Units;
    const int pixels = std::min(2 * Units, FWidth - FLinePixels);
    FLinePixels += pixels;
    return pixels;
  }

  const TRleEncoder& FEncoder;
  uint8_t* FBuffer;
  size_t FSize;
  size_t FPos = 0;
  int32_t FWidth;
  int32_t FLinePixels = 0;
  const std::string FAbsoluteError;
};

void EncodeLine(const TRleEncoder& Encoder, TRleWriter& Out, const uint8_t* Line, int32_t Count) {
  enum class TState { Empty, Single, Run, Literal };
  const int maxUnits = Encoder.MaxUnits;
  TState state = TState::Empty;
  uint8_t value = 0;    // Single, Run: the repeated byte
  int runLength = 0;    // Run
  int32_t literal = 0;  // Literal: where it starts in Line
  int literalLength = 0;
  int32_t i = 0;
  while (i < Count) {
    const uint8_t b = Line[i];
    switch (state) {
      case TState::Empty:
        value = b;
        state = TState::Single;
        ++i;
        break;
      case TState::Single:
        if (b == value) {
          state = TState::Run;
          runLength = 2;
        } else {
          state = TState::Literal;
          literal = i - 1;
          literalLength = 2;
        }
        ++i;
        break;
      case TState::Run:
        if (b == value && runLength < maxUnits) {
          // Flat stretches are the common case: take them in one sweep.
          const int32_t take = std::min<int32_t>(maxUnits - runLength, Count - i);
          int32_t k = 1;
          while (k < take && Line[i + k] == value) ++k;
          runLength += k;
          i += k;
        } else {
          Out.WriteEncoded(value, runLength);
          value = b;
          state = TState::Single;
          ++i;
        }
        break;
      case TState::Literal:
        if (b == Line[i - 1]) {
          Out.WriteAbsolute(Line + literal, literalLength - 1);
          value = b;
          runLength = 2;
          state = TState::Run;
          ++i;
        } else if (literalLength == maxUnits) {
          Out.WriteAbsolute(Line + literal, literalLength);
          value = b;
          state = TState::Single;
          ++i;
        } else {
          // Noisy stretches are the other common case: extend in one sweep.
          const int32_t take = std::min<int32_t>(maxUnits - literalLength, Count - i);
          int32_t k = 1;
          while (k < take && Line[i + k] != Line[i + k - 1]) ++k;
          literalLength += k;
          i += k;
        }
        break;
    }
  }
  switch (state) {
    case TState::Empty: break;
    case TState::Single: Out.WriteEncoded(value, 1); break;
    case TState::Run: Out.WriteEncoded(value, runLength); break;
    case TState::Literal: Out.WriteAbsolute(Line + literal, literalLength); break;
  }
}

void Encode(const TRleEncoder& Encoder, const TLuDIBData& Src, TLuDIBData& Dst) {
  if (Src.Header.biBitCount != Encoder.BitCount || Src.Header.biCompression != BI_RGB)
    throw ELuDIBBadDIBType(std::string(Encoder.Name) + ": Invalid Bitcount & Compression Combination");
  const TSourceRows rows = SourceRows(Src, Encoder.Name);
  const int64_t size = std::max<int64_t>(rows.Stride * rows.Height, 0);
  const int32_t width = std::max(rows.Width, 0);
  const int32_t lineBytes = Encoder.Nibbles ? int32_t((int64_t(width) + 1) / 2) : width;
  const bool bottomUp = Src.Header.biHeight > 0;

  const std::string failed = std::string(Encoder.Name) + ": Compression Failed";
  // The bytes all bands have written so far: once they alone pass the size,
  // the stream cannot fit and every band stops.
  std::atomic<size_t> allBands = 0;
  auto encodeLines = [&](TRleWriter& Out, int64_t First, int64_t End, bool Shared) {
    for (int64_t r = First; r < End; ++r) {
      const size_t before = Out.Written();
      Out.StartLine();
      EncodeLine(Encoder, Out, rows.Row(bottomUp ? r : rows.Height - 1 - r), lineBytes);
      Out.WriteEndOfLine();
      if (Shared && allBands.fetch_add(Out.Written() - before) + (Out.Written() - before) > size_t(size))
        throw ELuDIBCompressionFailed(failed);
    }
  };
  auto newBuffer = [size] {
    return size > 0 ? std::make_unique_for_overwrite<uint8_t[]>(size_t(size)) : std::unique_ptr<uint8_t[]>();
  };

  const int bands = RowBandCount(rows.Height, rows.Stride);
  std::vector<std::unique_ptr<uint8_t[]>> buffers(static_cast<size_t>(bands));
  std::vector<size_t> lengths(static_cast<size_t>(bands));
  RunRowBands(bands, rows.Height, [&](int Band, int64_t First, int64_t End) {
    buffers[size_t(Band)] = newBuffer();
    TRleWriter out(Encoder, buffers[size_t(Band)].get(), size_t(size), width);
    encodeLines(out, First, End, bands > 1);
    if (Band == bands - 1) out.WriteEndOfBitmap();
    lengths[size_t(Band)] = out.Written();
  });
  size_t total = 0;
  for (size_t length : lengths) total += length;
  if (total > size_t(std::max<int64_t>(size, 0))) throw ELuDIBCompressionFailed(failed);

  TLuPixelBlock block(static_cast<int64_t>(total));
  size_t at = 0;
  for (int b = 0; b < bands; ++b) {
    std::memcpy(block.Bits() + at, buffers[size_t(b)].get(), lengths[size_t(b)]);
    at += lengths[size_t(b)];
  }
  TLuDIBData result = block.Commit(Src, Encoder.BitCount, Encoder.Compression, DWORD(total));
  result.Header.biHeight = int32_t(rows.Height);
  Dst = result;
}

}  // namespace

void Convert8BitRGBTo8BitRLE(const TLuDIBData& Src, TLuDIBData& Dst) { Encode(kRle8, Src, Dst); }

void Convert4BitRGBTo4BitRLE(const TLuDIBData& Src, TLuDIBData& Dst) { Encode(kRle4, Src, Dst); }
