// RLE8 / RLE4 decoding of a raw stream at a fuzzed width and height.
//
// Input: a flags byte (bit 0: RLE4, bit 1: top-down), the width and the
// height as 16-bit values, then the stream. What is checked:
// - the library decoder either refuses with a library exception, leaving its
//   destination untouched and no block behind, or returns a record of exactly
//   stride x |height| bytes with only the replaced fields changed;
// - the shared walker, run on its own into a heap buffer of exactly the rows,
//   accepts exactly what the decoder accepts and writes the same bytes;
// - a decoded image encodes again (unless the encoder refuses because the
//   stream would not be smaller) and that stream decodes to the same pixels:
//   the encoder is fuzzed through the decoder's output.
// Decoded blocks above kMaxBlock are left out: their pixels are touched
// lazily, and a few kilobytes of deltas can fault in gigabytes of huge pages.
// Above kMaxChecked only the decoder itself runs: the walker's heap copy and
// the encoder's round trip would cost seconds per input.
#include <cstring>
#include <vector>

#include "dib/LuFileMap.h"
#include "dib/convert/rle.h"
#include "fuzz/FuzzInput.h"
#include "tests/support/Records.h"
#include "toolkit/core/RleDecode.h"

namespace {

constexpr int64_t kMaxBlock = 16 << 20;
constexpr int64_t kMaxChecked = 256 << 10;

TLuDIBData StreamRecord(int Bits, int32_t Width, int32_t Height, const uint8_t* Stream, size_t Size) {
  TLuDIBData d{};
  d.Header.biSize = 40;
  d.Header.biWidth = Width;
  d.Header.biHeight = Height;
  d.Header.biPlanes = 1;
  d.Header.biBitCount = WORD(Bits);
  d.Header.biCompression = Bits == 8 ? BI_RLE8 : BI_RLE4;
  d.Header.biSizeImage = DWORD(Size);
  d.Header.biClrUsed = DWORD(ColorsForBitCount(Bits));
  d.Bits = const_cast<uint8_t*>(Stream);
  d.BitsSize = int32_t(Size);
  return d;
}

void Decode(const TLuDIBData& Src, TLuDIBData& Dst) {
  if (Src.Header.biBitCount == 8) Convert8BitRLETo8BitRGB(Src, Dst);
  else Convert4BitRLETo4BitRGB(Src, Dst);
}

// Pixel indices in picture order, padding left out.
std::vector<uint32_t> Indices(const TLuDIBData& Data) {
  TLuDIBData grey = Data;
  for (int i = 0; i < 256; ++i) grey.Colors[i] = RGBQUAD{BYTE(i), 0, 0, 0};
  return testing_support::PictureColors(grey);
}

// The walker on its own, into a heap buffer of exactly the rows (the
// decoder's mapped block would hide a write past its end from the sanitizer).
void CheckWalker(const TLuDIBData& Src, bool DecoderAccepted, const uint8_t* Decoded) {
  const int bits = Src.Header.biBitCount;
  const int32_t w = Src.Header.biWidth, h = AbsHeight(Src);
  const size_t stride = size_t(DibStride(w, bits));
  std::vector<uint8_t> rows(stride * size_t(h), 0);
  const TRleResult r = DecodeRle(Src.Pixels(), size_t(Src.BitsSize), bits, w, h, rows.data(), stride);
  FUZZ_CHECK((r == TRleResult::Complete) == DecoderAccepted, "walker and decoder disagree");
  if (DecoderAccepted) FUZZ_CHECK(std::memcmp(rows.data(), Decoded, rows.size()) == 0, "walker and decoder differ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TFuzzInput in(Data, Size);
  const uint8_t flags = in.U8();
  const int bits = (flags & 1) ? 4 : 8;
  const int32_t width = in.U16();
  const int32_t rows = in.U16();
  const int32_t height = (flags & 2) ? -rows : rows;
  std::vector<uint8_t> stream(in.Rest(), in.Rest() + in.RestSize());
  const int64_t size = width > 0 && rows > 0 ? UncompressedSize(width, rows, bits) : 0;
  if (size > kMaxBlock) return 0;
  const bool checked = size <= kMaxChecked;

  const TLuDIBData src = StreamRecord(bits, width, height, stream.data(), stream.size());
  const TLuDIBData before = src;
  const int64_t live = LiveFileMapCount();
  TLuDIBData dst{};
  dst.BitsSize = -1;
  bool accepted = true;
  try {
    Decode(src, dst);
  } catch (const Exception&) {
    accepted = false;
  }
  FUZZ_CHECK(std::memcmp(&src, &before, sizeof src) == 0, "decoder changed its source");
  if (!accepted) {
    FUZZ_CHECK(dst.BitsSize == -1 && dst.Bits == nullptr, "refused decode wrote its destination");
    FUZZ_CHECK(LiveFileMapCount() == live, "refused decode left a block behind");
    if (size > 0 && checked) CheckWalker(src, false, nullptr);
    return 0;
  }
  testing_support::OwnedRecord decoded(dst);
  FUZZ_CHECK(LiveFileMapCount() == live + 1, "decode made more than one block");
  FUZZ_CHECK(dst.BitsSize == UncompressedSize(width, rows, bits), "decoded block size");
  FUZZ_CHECK(dst.Header.biCompression == BI_RGB && dst.Header.biBitCount == bits && dst.Header.biHeight == height,
             "decoded header");
  if (!checked) return 0;
  CheckWalker(src, true, decoded.Data.Pixels());

  TLuDIBData encodedData{};
  try {
    if (bits == 8) Convert8BitRGBTo8BitRLE(decoded.Data, encodedData);
    else Convert4BitRGBTo4BitRLE(decoded.Data, encodedData);
  } catch (const ELuDIBCompressionFailed&) {
    FUZZ_CHECK(LiveFileMapCount() == live + 1, "refused encode left a block behind");
    return 0;
  }
  testing_support::OwnedRecord encoded(encodedData);
  FUZZ_CHECK(encodedData.BitsSize <= decoded.Data.BitsSize, "encoded stream longer than the pixels");
  TLuDIBData againData{};
  Decode(encoded.Data, againData);  // a stream of our own encoder must decode
  testing_support::OwnedRecord again(againData);
  FUZZ_CHECK(Indices(again.Data) == Indices(decoded.Data), "encode then decode changed the pixels");
  return 0;
}
