// What a caller may ask of a reader beyond the file itself.
#pragma once

#include <cstdint>

// The ceiling the converter and the desktop program read under unless told
// otherwise: it stops only what no ordinary file needs (a 24-bit BMP can hold
// about 715 M pixels within 2^31 - 1 bytes).
inline constexpr int64_t kDefaultMaxPixels = int64_t(1) << 28;

struct TLuLoadOptions {
  // Largest width x height a reader accepts; 0 means no ceiling. Checked as
  // soon as the header is read, before any pixel block is made, so a small
  // file declaring a huge image costs nothing.
  int64_t MaxPixels = 0;
  // 0xRRGGBB that transparency of the non-BMP picture formats is composited over.
  uint32_t Background = 0xFFFFFF;
  // Hand transparency on instead of compositing it: a picture that has any
  // pixel less than opaque becomes a 32-bit record (blue, green, red and
  // straight alpha); one whose pixels are all opaque loads as without it.
  // For writers that keep alpha (PNG); BMP stays composited.
  bool KeepAlpha = false;
  // Describe only (--info): every reader stops once the headers (an
  // animation's first frame header included) are read, the ceiling and the
  // memory budget checked and the description made; no pixel is read. BMP
  // returns a record with the header (and colour table) the full load would
  // give but no block; the other formats a record without either (Bits null).
  bool HeadersOnly = false;
};

// Raises ELuDIBTooLarge when Width x Height exceeds Options.MaxPixels.
void CheckPixelCeiling(int64_t Width, int64_t Height, const TLuLoadOptions& Options);
// Raises ELuDIBOverBudget when loading a Width x Height picture would hold
// PeakBytes at once (each reader's estimate from the headers: its record, its
// libraries' full-size buffers and intermediates alive at the same time) and
// that exceeds LoadBudget(Options.MaxPixels).
void CheckLoadBudget(int64_t Width, int64_t Height, int64_t PeakBytes, const TLuLoadOptions& Options);
