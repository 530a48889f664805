#include "toolkit/core/RleDecode.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t RLE_ESCAPE = 0;
constexpr uint8_t RLE_EOL = 0;
constexpr uint8_t RLE_EOB = 1;
constexpr uint8_t RLE_DELTA = 2;

// Bounds use 64-bit arithmetic: x may sit past the width after a padding run,
// and counts are added to it before they are compared.
//
// Short runs, the bulk of a noisy picture's stream, are written as one 8-byte
// (encoded) or 16-byte (absolute) store when the row has room for it before
// the width: bytes past the run are then garbage until the next run on the
// row overwrites them. Writes only ever start at x, so [x, dirty) holds
// nothing but such garbage; it is cleared before the position jumps or the
// walk ends, so skipped pixels and the padding stay 0.
TRleResult DecodeRle8(const uint8_t* src, size_t size, int64_t w, int64_t h, uint8_t* dst, size_t stride) {
  const int64_t rowLimit = int64_t(stride);  // a run may reach into the padding, not beyond
  size_t pos = 0;
  int64_t x = 0, y = 0, dirty = 0;
  auto clean = [&] {
    if (dirty > x) std::memset(dst + size_t(y) * stride + size_t(x), 0, size_t(dirty - x));
    dirty = 0;
  };
  auto leave = [&](TRleResult r) {
    clean();
    return r;
  };
  for (;;) {
    if (size - pos < 2) return leave(TRleResult::EndOfData);
    const uint8_t a = src[pos], b = src[pos + 1];
    pos += 2;
    if (a != RLE_ESCAPE) {
      if (x + a > rowLimit || y >= h) return leave(TRleResult::BadEncodedRun);
      uint8_t* out = dst + size_t(y) * stride + size_t(x);
      if (a <= 8 && x + 8 <= w) {
        const uint64_t v = 0x0101010101010101ull * b;
        std::memcpy(out, &v, 8);
        dirty = std::max(dirty, x + 8);
      } else if (x < w) {
        std::memset(out, b, size_t(std::min<int64_t>(a, w - x)));
      }
      x += a;
    } else if (b == RLE_EOL) {
      clean();
      ++y;
      x = 0;
      if (y > h) return TRleResult::BadEndOfLine;
    } else if (b == RLE_EOB) {
      return leave(TRleResult::Complete);
    } else if (b == RLE_DELTA) {
      clean();
      if (size - pos < 2) return TRleResult::EndOfData;
      x += src[pos];
      y += src[pos + 1];
      pos += 2;
      if (x > w || y > h) return TRleResult::BadDelta;
    } else {
      if (x + b > rowLimit || y >= h) return leave(TRleResult::BadAbsoluteRun);
      if (size - pos < b) return leave(TRleResult::EndOfData);
      uint8_t* out = dst + size_t(y) * stride + size_t(x);
      if (b <= 16 && x + 16 <= w && size - pos >= 16) {
        uint64_t lo, hi;
        std::memcpy(&lo, src + pos, 8);
        std::memcpy(&hi, src + pos + 8, 8);
        std::memcpy(out, &lo, 8);
        std::memcpy(out + 8, &hi, 8);
        dirty = std::max(dirty, x + 16);
      } else if (x < w) {
        std::memcpy(out, src + pos, size_t(std::min<int64_t>(b, w - x)));
      }
      pos += std::min<size_t>((size_t(b) + 1) / 2 * 2, size - pos);
      x += b;
    }
  }
}

inline void PutNibble(uint8_t* row, int64_t c, uint8_t p) {
  if ((c & 1) == 0) row[c >> 1] = uint8_t(p << 4);
  else row[c >> 1] |= p;
}

TRleResult DecodeRle4(const uint8_t* src, size_t size, int64_t w, int64_t h, uint8_t* dst, size_t stride) {
  const int64_t w2 = (w + 1) / 2 * 2;  // the padding nibble of an odd row belongs to the row
  const int64_t rowLimit = int64_t(stride) * 2;
  size_t pos = 0;
  int64_t x = 0, y = 0;
  for (;;) {
    if (size - pos < 2) return TRleResult::EndOfData;
    const uint8_t a = src[pos], b = src[pos + 1];
    pos += 2;
    if (a != RLE_ESCAPE) {
      if (x + a > rowLimit || y >= h) return TRleResult::BadEncodedRun;
      uint8_t* row = dst + size_t(y) * stride;
      const int64_t n = std::clamp<int64_t>(w2 - x, 0, a);
      const uint8_t hi = b >> 4, lo = b & 15;
      for (int64_t k = 0; k < n; ++k) PutNibble(row, x + k, (k & 1) ? lo : hi);
      x += a;
    } else if (b == RLE_EOL) {
      ++y;
      x = 0;
      if (y > h) return TRleResult::BadEndOfLine;
    } else if (b == RLE_EOB) {
      return TRleResult::Complete;
    } else if (b == RLE_DELTA) {
      if (size - pos < 2) return TRleResult::EndOfData;
      x += src[pos];
      y += src[pos + 1];
      pos += 2;
      if (x > w2 || y > h) return TRleResult::BadDelta;
    } else {
      if (x + b > rowLimit || y >= h) return TRleResult::BadAbsoluteRun;
      const size_t dataBytes = (size_t(b) + 1) / 2;
      if (size - pos < dataBytes) return TRleResult::EndOfData;
      uint8_t* row = dst + size_t(y) * stride;
      const int64_t n = std::clamp<int64_t>(w2 - x, 0, b);
      for (int64_t k = 0; k < n; ++k) {
        const uint8_t byte = src[pos + size_t(k >> 1)];
        PutNibble(row, x + k, (k & 1) ? (byte & 15) : (byte >> 4));
      }
      pos += std::min<size_t>((size_t(b) + 3) / 4 * 2, size - pos);
      x += b;
    }
  }
}

}  // namespace

TRleResult DecodeRle(const uint8_t* Source, size_t SourceSize, int BitCount, int32_t Width, int32_t Rows,
                     uint8_t* Target, size_t Stride) {
  if (Source == nullptr) SourceSize = 0;
  if (BitCount == 4) return DecodeRle4(Source, SourceSize, Width, Rows, Target, Stride);
  return DecodeRle8(Source, SourceSize, Width, Rows, Target, Stride);
}
