// StretchDIBits with fuzzed rectangles, raster operation, source header,
// colour table and pixels, onto a small surface of a fuzzed depth.
//
// Input: the surface's depth selector, width and height (bit 7: top-down);
// the eight destination and source coordinates as 32-bit values; the raster
// operation; the source's biWidth, biHeight, biBitCount, biCompression and
// biClrUsed; then its colour table (as many entries as it declares, at most
// 256) and its pixels (the rest; BitsSize is exactly their length). What is
// checked: nothing outside the destination rectangle changes, row padding
// included; a refused call changes nothing at all; the result is 0 or the
// source height; and nothing is read or written out of bounds (the colour
// table and pixels sit in heap buffers of exactly their size).
// RLE sources above kMaxExpanded are left out: the call expands them into a
// scratch image first, which would dominate memory without adding paths.
#include <algorithm>
#include <cstring>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "toolkit/core/Gdi.h"

namespace {

constexpr int64_t kMaxExpanded = 16 << 20;
constexpr int kSurfaceDepths[] = {1, 4, 8, 24, 32};

uint32_t SurfaceValue(const TGdiBitmap& S, int32_t X, int32_t Y) {
  const uint8_t* row = S.Row(Y);
  switch (S.BitCount) {
    case 1: return (row[X >> 3] >> (7 - (X & 7))) & 1;
    case 4: return (X & 1) ? (row[X >> 1] & 15) : (row[X >> 1] >> 4);
    case 8: return row[X];
    case 24: return uint32_t(row[3 * X]) | (uint32_t(row[3 * X + 1]) << 8) | (uint32_t(row[3 * X + 2]) << 16);
    default: {
      uint32_t v;
      std::memcpy(&v, row + 4 * size_t(X), 4);
      return v;
    }
  }
}

// [Low, High) of one axis of the destination rectangle.
void Span(int32_t Start, int32_t Extent, int64_t& Low, int64_t& High) {
  Low = std::min<int64_t>(Start, int64_t(Start) + Extent);
  High = std::max<int64_t>(Start, int64_t(Start) + Extent);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TFuzzInput in(Data, Size);
  const int depth = kSurfaceDepths[in.U8() % 5];
  const int32_t surfaceWidth = in.U8() % 64 + 1;
  const uint8_t heightByte = in.U8();
  const int32_t surfaceRows = heightByte % 64 + 1;
  const bool topDown = (heightByte & 0x80) != 0;
  int32_t coords[8];
  for (int32_t& c : coords) c = in.I32();
  const DWORD rop = in.U32();

  // The source header and its colour table in a heap buffer of exactly the
  // entries it declares, so a read past them is caught.
  BITMAPINFOHEADER header{};
  header.biSize = 40;
  header.biWidth = in.I32();
  header.biHeight = in.I32();
  header.biPlanes = 1;
  header.biBitCount = in.U16();
  header.biCompression = in.U32();
  header.biClrUsed = in.U32();
  const size_t full = header.biBitCount <= 8 ? size_t(1) << header.biBitCount : 0;
  const size_t entries = std::min<size_t>(header.biClrUsed != 0 ? header.biClrUsed : full, 256);
  std::vector<uint8_t> info(sizeof header + 4 * entries);
  std::memcpy(info.data(), &header, sizeof header);
  for (size_t i = 0; i < 4 * entries; ++i) info[sizeof header + i] = in.U8();
  const std::vector<uint8_t> bits(in.Rest(), in.Rest() + in.RestSize());
  if ((header.biCompression == BI_RLE8 && header.biBitCount == 8) ||
      (header.biCompression == BI_RLE4 && header.biBitCount == 4)) {
    const int64_t rows = header.biHeight < 0 ? -int64_t(header.biHeight) : int64_t(header.biHeight);
    if (DibStride(std::max<int32_t>(header.biWidth, 0), header.biBitCount) * rows > kMaxExpanded) return 0;
  }

  BITMAPINFO surfaceInfo{};
  surfaceInfo.bmiHeader.biSize = 40;
  surfaceInfo.bmiHeader.biWidth = surfaceWidth;
  surfaceInfo.bmiHeader.biHeight = topDown ? -surfaceRows : surfaceRows;
  surfaceInfo.bmiHeader.biPlanes = 1;
  surfaceInfo.bmiHeader.biBitCount = WORD(depth);
  surfaceInfo.bmiHeader.biClrUsed = depth <= 8 ? DWORD(1) << depth : 0;
  for (int i = 0; i < 256; ++i) surfaceInfo.bmiColors[i] = RGBQUAD{BYTE(i * 37), BYTE(i * 91), BYTE(255 - i), 0};
  HDC dc = CreateCompatibleDC(nullptr);
  void* surfaceBits = nullptr;
  HBITMAP surface = CreateDIBSection(dc, &surfaceInfo, DIB_RGB_COLORS, &surfaceBits, nullptr, 0, 0);
  FUZZ_CHECK(dc != nullptr && surface != nullptr, "surface not created");
  HGDIOBJ old = SelectObject(dc, surface);
  FUZZ_CHECK(old != nullptr, "surface not selected");
  // A pattern every operation would disturb.
  for (size_t i = 0; i < surface->BitsSize(); ++i) surface->Bits[i] = uint8_t(i * 151 + 17);
  const std::vector<uint8_t> before(surface->Bits, surface->Bits + surface->BitsSize());

  const int result = StretchDIBits(dc, coords[0], coords[1], coords[2], coords[3], coords[4], coords[5], coords[6],
                                   coords[7], bits.data(), bits.size(),
                                   reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS, rop);

  const int64_t sourceHeight = coords[7] < 0 ? -int64_t(coords[7]) : int64_t(coords[7]);
  FUZZ_CHECK(result == 0 || result == std::min<int64_t>(sourceHeight, INT32_MAX), "result");
  if (result == 0)
    FUZZ_CHECK(std::memcmp(before.data(), surface->Bits, before.size()) == 0, "refused call drew something");
  int64_t x0, x1, y0, y1;
  Span(coords[0], coords[2], x0, x1);
  Span(coords[1], coords[3], y0, y1);
  TGdiBitmap original = *surface;
  original.OwnBits.clear();
  original.Bits = const_cast<uint8_t*>(before.data());
  for (int32_t y = 0; y < surfaceRows; ++y) {
    for (int32_t x = 0; x < surfaceWidth; ++x) {
      if (x >= x0 && x < x1 && y >= y0 && y < y1) continue;
      FUZZ_CHECK(SurfaceValue(*surface, x, y) == SurfaceValue(original, x, y), "pixel outside the rectangle");
    }
    // Padding: the bytes past the last whole pixel byte, and the bits of the
    // last byte past the width on 1- and 4-bit surfaces.
    const size_t used = size_t(DibStride(surfaceWidth, depth));
    const size_t pixelBytes = (size_t(surfaceWidth) * depth + 7) / 8;
    const size_t offset = size_t(surface->Row(y) - surface->Bits);
    for (size_t b = pixelBytes; b < used; ++b)
      FUZZ_CHECK(surface->Bits[offset + b] == before[offset + b], "row padding written");
    if (depth < 8 && (surfaceWidth * depth) % 8 != 0) {
      const uint8_t tailMask = uint8_t(0xFF >> ((surfaceWidth * depth) % 8));
      FUZZ_CHECK(((surface->Bits[offset + pixelBytes - 1] ^ before[offset + pixelBytes - 1]) & tailMask) == 0,
                 "bits past the width written");
    }
  }
  SelectObject(dc, old);
  DeleteObject(surface);
  DeleteDC(dc);
  return 0;
}
