// PNG output through libspng's encoder. Palette images keep their depth and
// exactly their colour table (with the entries' alpha in tRNS when given) (PNG packs indices most significant bit first,
// as DIB rows do, so their rows go out as they are); 24-bit images become
// RGB, 32-bit ones RGBA or grey with alpha. Rows are handed over top row first, from whichever end of the block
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

void WritePng(const TLuDIBData& Data, TStream* Stream, const TLuPngOptions& Options) {
  const BITMAPINFOHEADER& h = Data.Header;
  if (h.biCompression != BI_RGB) throw ELuDIBBadDIBType(kCompressed);
  const int bits = h.biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
    throw ELuDIBBadDIBType("WritePng: Invalid Bitcount & Compression Combination");
  const int32_t width = h.biWidth, height = AbsHeight(Data);
  const int64_t stride = RecordStride(Data);
  if (width <= 0 || height <= 0 || Data.Bits == nullptr || Data.BitsSize < stride * height)
    throw ELuDIBInvalidDIB("WritePng: Invalid Width or Height");

  const std::unique_ptr<spng_ctx, TContextFree> context(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!context) throw EOutOfResources("WritePng: out of memory");
  spng_ctx* ctx = context.get();
  Check(spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1));

  const bool palette = bits < 24;
  const bool alpha = bits == 32;
  // Grey with alpha holds a 32-bit picture exactly when every pixel is grey.
  bool grey = alpha;
  for (int32_t y = 0; grey && y < height; ++y) {
    const uint8_t* row = Data.Pixels() + stride * y;
    for (int32_t x = 0; grey && x < width; ++x)
      grey = row[4 * size_t(x)] == row[4 * size_t(x) + 1] && row[4 * size_t(x)] == row[4 * size_t(x) + 2];
  }
  const int channels = palette ? 1 : grey ? 2 : alpha ? 4 : 3;
  spng_ihdr ihdr{};
  ihdr.width = uint32_t(width);
  ihdr.height = uint32_t(height);
  ihdr.bit_depth = uint8_t(palette ? bits : 8);
  ihdr.color_type = palette ? SPNG_COLOR_TYPE_INDEXED
                    : grey  ? SPNG_COLOR_TYPE_GRAYSCALE_ALPHA
                    : alpha ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA
                            : SPNG_COLOR_TYPE_TRUECOLOR;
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
    if (Options.PaletteAlpha != nullptr) {
      uint32_t translucent = count;
      while (translucent > 0 && Options.PaletteAlpha[translucent - 1] == 255) --translucent;
      if (translucent > 0) {
        spng_trns trns{};
        trns.n_type3_entries = translucent;
        std::copy(Options.PaletteAlpha, Options.PaletteAlpha + translucent, trns.type3_alpha);
        Check(spng_set_trns(ctx, &trns));
      }
    }
    Check(spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING));
  }

  Check(spng_encode_image(ctx, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE));
  const size_t rowBytes = palette ? (size_t(width) * bits + 7) / 8 : size_t(width) * channels;
  std::vector<uint8_t> rgb(palette ? 0 : rowBytes);
  for (int32_t y = 0; y < height; ++y) {
    const int32_t storageRow = h.biHeight > 0 ? height - 1 - y : y;
    const uint8_t* row = Data.Pixels() + stride * storageRow;
    if (grey) {
      for (int32_t x = 0; x < width; ++x) {
        rgb[2 * size_t(x)] = row[4 * size_t(x)];
        rgb[2 * size_t(x) + 1] = row[4 * size_t(x) + 3];
      }
      row = rgb.data();
    } else if (!palette) {
      const int step = alpha ? 4 : 3;
      for (int32_t x = 0; x < width; ++x) {
        const uint8_t* pixel = row + step * size_t(x);
        uint8_t* out = rgb.data() + size_t(channels) * size_t(x);
        out[0] = pixel[2];
        out[1] = pixel[1];
        out[2] = pixel[0];
        if (alpha) out[3] = pixel[3];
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
