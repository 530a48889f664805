// The picture readers, format from the first bytes as in the programs.
//
// Input: the target format (byte 0, modulo 8), the method (byte 1, bit 0),
// the mask colour (byte 2), the background (bytes 3-5, RRGGBB), then the
// file. What is checked:
// - a refused file is refused with a library exception and leaves no block
//   behind;
// - the headers alone (--info) make no block, and of a file that loads give
//   the description the load gives;
// - a decoded image is what every reader promises: bottom-up, uncompressed,
//   1, 4, 8 or 24 bits, no more colours than its depth holds, its block
//   exactly its rows, within the pixel ceiling;
// - written as PNG and read again, it comes back with the same depth,
//   palette and pixels;
// - the conversion keeps every promise of ImageChecks.h.
#include <cstring>
#include <vector>

#include "dib/LuFileMap.h"
#include "palettra/LuPicture.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/ImageChecks.h"
#include "tests/support/Records.h"
#include "toolkit/core/Stream.h"

namespace {

// Large enough for every seed, small enough that a hostile header cannot
// make the target spend its time clearing memory.
constexpr int64_t kCeiling = int64_t(1) << 22;

void CheckDecoded(const TLuDIBData& Data) {
  const BITMAPINFOHEADER& h = Data.Header;
  FUZZ_CHECK(h.biHeight > 0 && h.biWidth > 0, "not a bottom-up image");
  FUZZ_CHECK(int64_t(h.biWidth) * h.biHeight <= kCeiling, "decoded above the pixel ceiling");
  FUZZ_CHECK(h.biCompression == BI_RGB, "decoded image is compressed");
  FUZZ_CHECK(h.biBitCount == 1 || h.biBitCount == 4 || h.biBitCount == 8 || h.biBitCount == 24, "bit count");
  FUZZ_CHECK(h.biClrUsed <= DWORD(ColorsForBitCount(h.biBitCount)), "more colours than the depth holds");
  FUZZ_CHECK(h.biBitCount == 24 || h.biClrUsed > 0, "palette image without colours");
  FUZZ_CHECK(int64_t(Data.BitsSize) == RecordStride(Data) * h.biHeight, "block is not exactly the rows");
}

void CheckPngRoundTrip(const TLuDIBData& Data) {
  TMemoryStream png;
  WritePng(Data, &png);
  const testing_support::OwnedRecord back(
      DecodePicture(png.Bytes().data(), png.Bytes().size(), TLuLoadOptions{}));
  FUZZ_CHECK(back.Data.Header.biBitCount == Data.Header.biBitCount, "PNG round trip changed the depth");
  FUZZ_CHECK(back.Data.Header.biClrUsed == Data.Header.biClrUsed, "PNG round trip changed the colour count");
  FUZZ_CHECK(std::memcmp(back.Data.Colors, Data.Colors, 4 * Data.Header.biClrUsed) == 0,
             "PNG round trip changed the palette");
  FUZZ_CHECK(testing_support::PictureColors(back.Data) == testing_support::PictureColors(Data),
             "PNG round trip changed the pixels");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TFuzzInput in(Data, Size);
  const auto target = TLuPixelFormat(in.U8() % 8);
  const auto mode = TLuConvertMode(in.U8() & 1);
  const uint8_t maskSelector = in.U8();
  TLuLoadOptions options;
  options.MaxPixels = kCeiling;
  options.Background = uint32_t(in.U8()) << 16 | uint32_t(in.U8()) << 8 | in.U8();

  const int64_t live = LiveFileMapCount();
  // What --info reads: the headers alone, which make no block, refused or not.
  TLuLoadOptions headersOnly = options;
  headersOnly.HeadersOnly = true;
  TLuPictureDescription brief;
  bool described = true;
  try {
    FUZZ_CHECK(DecodePicture(in.Rest(), in.RestSize(), headersOnly, &brief).Bits == nullptr,
               "headers-only load made a block");
  } catch (const Exception&) {
    described = false;
  }
  FUZZ_CHECK(LiveFileMapCount() == live, "headers-only load left a block behind");

  TLuDIBData decoded;
  TLuPictureDescription full;
  try {
    decoded = DecodePicture(in.Rest(), in.RestSize(), options, &full);
  } catch (const Exception&) {
    FUZZ_CHECK(LiveFileMapCount() == live, "refused file left a block behind");
    return 0;
  }
  // A file that loads is described from its headers as the load describes it.
  FUZZ_CHECK(described && brief.Text == full.Text, "headers-only description differs from the load's");
  TLuInternalDIB dib;
  {
    TLuRecordGuard guard(decoded);
    CheckDecoded(decoded);
    dib.Commit(decoded);
    guard.Dismiss();
  }
  CheckConsistent(dib, true);
  CheckPngRoundTrip(dib.Data);
  if (!CheckClassifiable(dib, target)) return 0;
  CheckConversion(dib, target, mode, maskSelector);
  return 0;
}
