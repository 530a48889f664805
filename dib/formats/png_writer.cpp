// PNG output through libspng's encoder. Palette images keep their depth and
// exactly their colour table (PNG packs indices most significant bit first,
// as DIB rows do, so their rows go out as they are); 24-bit images become
// RGB. Rows are handed over top row first, from whichever end of the block
// the image keeps it; palette rows are written unfiltered (filters rarely pay
// on indices), RGB rows with libspng's adaptive choice.
#include <spng.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "palettra/LuPicture.h"
#include "toolkit/core/Stream.h"

namespace {

constexpr const char* kCompressed = "WritePng: run-length compression is a BMP storage format";

struct TContextFree {
  void operator()(spng_ctx* Context) const { spng_ctx_free(Context); }
};

void Check(int Error) {
  if (Error != 0) throw ELuDIBInvalidDIB(std::string("WritePng: ") + spng_strerror(Error));
}

}  // namespace

void WritePng(const TLuDIBData& Data, TStream* Stream) {
  const BITMAPINFOHEADER& h = Data.Header;
  if (h.biCompression != BI_RGB) throw ELuDIBBadDIBType(kCompressed);
  const int bits = h.biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
    throw ELuDIBBadDIBType("WritePng: Invalid Bitcount & Compression Combination");
  const int32_t width = h.biWidth, height = AbsHeight(Data);
  const int64_t stride = RecordStride(Data);
  if (width <= 0 || height <= 0 || Data.Bits == nullptr || Data.BitsSize < stride * height)
    throw ELuDIBInvalidDIB("WritePng: Invalid Width or Height");

  const std::unique_ptr<spng_ctx, TContextFree> context(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!context) throw EOutOfResources("WritePng: out of memory");
  spng_ctx* ctx = context.get();
  Check(spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1));

  const bool palette = bits != 24;
  spng_ihdr ihdr{};
  ihdr.width = uint32_t(width);
  ihdr.height = uint32_t(height);
  ihdr.bit_depth = uint8_t(palette ? bits : 8);
  ihdr.color_type = palette ? SPNG_COLOR_TYPE_INDEXED : SPNG_COLOR_TYPE_TRUECOLOR;
  Check(spng_set_ihdr(ctx, &ihdr));
  if (palette) {
    // A palette PNG needs at least one entry and at most 2^depth.
    const uint32_t depthColors = uint32_t(ColorsForBitCount(bits));
    uint32_t count = h.biClrUsed == 0 ? depthColors : std::min<uint32_t>(h.biClrUsed, depthColors);
    spng_plte plte{};
    plte.n_entries = count;
    for (uint32_t i = 0; i < count; ++i)
      plte.entries[i] = spng_plte_entry{Data.Colors[i].rgbRed, Data.Colors[i].rgbGreen, Data.Colors[i].rgbBlue, 0};
    Check(spng_set_plte(ctx, &plte));
    Check(spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING));
  }

  Check(spng_encode_image(ctx, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE));
  const size_t rowBytes = (size_t(width) * (palette ? bits : 24) + 7) / 8;
  std::vector<uint8_t> rgb(palette ? 0 : rowBytes);
  for (int32_t y = 0; y < height; ++y) {
    const int32_t storageRow = h.biHeight > 0 ? height - 1 - y : y;
    const uint8_t* row = Data.Pixels() + stride * storageRow;
    if (!palette) {
      for (int32_t x = 0; x < width; ++x) {
        rgb[3 * size_t(x)] = row[3 * size_t(x) + 2];
        rgb[3 * size_t(x) + 1] = row[3 * size_t(x) + 1];
        rgb[3 * size_t(x) + 2] = row[3 * size_t(x)];
      }
      row = rgb.data();
    }
    const int error = spng_encode_row(ctx, row, rowBytes);
    if (error != 0 && error != SPNG_EOI) Check(error);
  }

  int error = 0;
  size_t length = 0;
  const std::unique_ptr<void, decltype(&std::free)> png(spng_get_png_buffer(ctx, &length, &error), &std::free);
  Check(error);
  if (!png) throw EOutOfResources("WritePng: out of memory");
  Stream->WriteBuffer(png.get(), int64_t(length));
}
