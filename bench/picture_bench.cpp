// Picture formats on a 4000 x 3000 photograph, each beside the plain library
// call on the same file in the same run: PNG (RGB, default compression)
// decoded by libspng to RGB and by DecodePicture to a 24-bit image; JPEG
// (quality 90, 4:2:0) decoded by TurboJPEG to RGB and by DecodePicture; the
// 8-bit Normal reduction of the photo encoded by libspng from a packed index
// buffer and by WritePng. The library calls decode into one buffer made
// before the loop; ours take a new pixel block each time, which the block
// pool serves from a released one after the first: so both sides measure
// decoding, not first-touch page faults (which cost the same on both). Our
// PNG decode also on two threads, and its filters undone alone on one and
// two. In Mpixel/s.
//
// The photograph is $PALETTRA_PHOTO, else photo-4000x3000.bmp in the current
// folder (bench/make_photo.sh); without it a synthetic photo-like image is
// used and a message says so.
#include <benchmark/benchmark.h>
#include <spng.h>
#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "palettra/LuInternalDIB.h"
#include "palettra/LuPicture.h"
#include "palettra/LuWorkerThreads.h"
#include "dib/convert/reduce_fast.h"
#include "dib/formats/png_filters.h"
#include "dib/formats/png_unfilter.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/Records.h"
#include "tests/support/SyntheticPhoto.h"
#include "toolkit/core/Stream.h"

namespace {

using testing_support::Bytes;
using testing_support::OwnedRecord;

constexpr int32_t kWidth = 4000, kHeight = 3000;
constexpr double kPixels = double(kWidth) * kHeight;

const OwnedRecord& Photo() {
  static const OwnedRecord photo =
      testing_support::BenchPicture("picture_bench", "PALETTRA_PHOTO", "photo-4000x3000.bmp", kWidth, kHeight, 2.5f);
  return photo;
}

testing_support::Raster PhotoRaster() {
  const OwnedRecord& p = Photo();
  testing_support::Raster r{kWidth, kHeight, 3, Bytes(size_t(kWidth) * kHeight * 3)};
  for (int32_t y = 0; y < kHeight; ++y) {
    const uint8_t* row = p.Row(kHeight - 1 - y);
    uint8_t* out = r.Samples.data() + size_t(y) * kWidth * 3;
    for (int32_t x = 0; x < kWidth; ++x) {
      out[3 * x] = row[3 * x + 2];
      out[3 * x + 1] = row[3 * x + 1];
      out[3 * x + 2] = row[3 * x];
    }
  }
  return r;
}

// The PNG through libspng's encoder at its default compression.
const Bytes& PhotoPng() {
  static const Bytes png = [] {
    TMemoryStream out;
    WritePng(Photo().Data, &out);
    return out.Bytes();
  }();
  return png;
}

const Bytes& PhotoJpeg() {
  static const Bytes jpeg = testing_support::EncodeJpeg(PhotoRaster(), 90, false);
  return jpeg;
}

const OwnedRecord& Photo8() {
  static const OwnedRecord r = [] {
    OwnedRecord out;
    ConvertTrueColorTo8BitRGBLow(Photo().Data, out.Data, [](int32_t) {});
    return out;
  }();
  return r;
}

void Rate(benchmark::State& State) {
  State.counters["Mpixel/s"] = benchmark::Counter(kPixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PngDecode_Libspng(benchmark::State& State) {
  const Bytes& png = PhotoPng();
  const size_t size = size_t(kWidth) * kHeight * 3;
  std::vector<uint8_t> image(size, 1);
  for (auto _ : State) {
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, png.data(), png.size());
    if (spng_decode_image(ctx, image.data(), size, SPNG_FMT_RGB8, 0) != 0) State.SkipWithError("decode failed");
    benchmark::DoNotOptimize(image.data());
    spng_ctx_free(ctx);
  }
  Rate(State);
}

// On as many threads as the argument says.
void BM_PngDecode_Palettra(benchmark::State& State) {
  const Bytes& png = PhotoPng();
  const TLuWorkerThreads threads(int(State.range(0)));
  for (auto _ : State) {
    const OwnedRecord r(DecodePicture(png.data(), png.size(), TLuLoadOptions{}));
    benchmark::DoNotOptimize(r.Data.Bits);
  }
  Rate(State);
}

// The filters alone: the photograph's rows as the writer filters them
// (each row's adaptive choice), undone into a 24-bit record's rows on one
// thread, all in one call.
void BM_PngUnfilter(benchmark::State& State) {
  static const Bytes filtered = [] {
    const testing_support::Raster r = PhotoRaster();
    const size_t bytes = size_t(kWidth) * 3;
    Bytes out((bytes + 1) * kHeight);
    const Bytes zeros(bytes);
    TAdaptiveFilter filter(bytes, 3);
    for (int32_t y = 0; y < kHeight; ++y)
      filter.Filter(r.Samples.data() + bytes * size_t(y), y == 0 ? zeros.data() : r.Samples.data() + bytes * size_t(y - 1),
                    out.data() + (bytes + 1) * size_t(y));
    return out;
  }();
  const size_t bytes = size_t(kWidth) * 3;
  Bytes record(bytes * kHeight, 1);
  const TUnfilterTarget target{record.data() + bytes * (kHeight - 1), -ptrdiff_t(bytes), true};
  for (auto _ : State) {
    if (!UnfilterRows({filtered.data(), bytes, uint32_t(kHeight)}, 0, uint32_t(kHeight), 3, target))
      State.SkipWithError("unfilter failed");
    benchmark::DoNotOptimize(record.data());
  }
  Rate(State);
}

void BM_JpegDecode_TurboJpeg(benchmark::State& State) {
  const Bytes& jpeg = PhotoJpeg();
  tjhandle h = tjInitDecompress();
  std::vector<uint8_t> image(size_t(kWidth) * kHeight * 3, 1);
  for (auto _ : State) {
    if (tjDecompress2(h, jpeg.data(), jpeg.size(), image.data(), kWidth, 0, kHeight, TJPF_RGB, 0) != 0)
      State.SkipWithError("decode failed");
    benchmark::DoNotOptimize(image.data());
  }
  tjDestroy(h);
  Rate(State);
}

void BM_JpegDecode_Palettra(benchmark::State& State) {
  const Bytes& jpeg = PhotoJpeg();
  for (auto _ : State) {
    const OwnedRecord r(DecodePicture(jpeg.data(), jpeg.size(), TLuLoadOptions{}));
    benchmark::DoNotOptimize(r.Data.Bits);
  }
  Rate(State);
}

void BM_PngEncode8Bit_Libspng(benchmark::State& State) {
  const OwnedRecord& p = Photo8();
  // The indices packed top row first, as libspng takes a whole image.
  std::vector<uint8_t> indices(size_t(kWidth) * kHeight);
  for (int32_t y = 0; y < kHeight; ++y) std::memcpy(&indices[size_t(y) * kWidth], p.Row(kHeight - 1 - y), kWidth);
  spng_plte plte{};
  plte.n_entries = p.Data.Header.biClrUsed;
  for (uint32_t i = 0; i < plte.n_entries; ++i)
    plte.entries[i] = {p.Data.Colors[i].rgbRed, p.Data.Colors[i].rgbGreen, p.Data.Colors[i].rgbBlue, 0};
  for (auto _ : State) {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{uint32_t(kWidth), uint32_t(kHeight), 8, SPNG_COLOR_TYPE_INDEXED, 0, 0, 0};
    spng_set_ihdr(ctx, &ihdr);
    spng_set_plte(ctx, &plte);
    spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING);
    if (spng_encode_image(ctx, indices.data(), indices.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) != 0)
      State.SkipWithError("encode failed");
    size_t length = 0;
    int error = 0;
    void* out = spng_get_png_buffer(ctx, &length, &error);
    benchmark::DoNotOptimize(out);
    std::free(out);
    spng_ctx_free(ctx);
  }
  Rate(State);
}

void BM_PngEncode8Bit_Palettra(benchmark::State& State) {
  const OwnedRecord& p = Photo8();
  for (auto _ : State) {
    TMemoryStream out;
    WritePng(p.Data, &out);
    benchmark::DoNotOptimize(out.Memory());
  }
  Rate(State);
}

BENCHMARK(BM_PngDecode_Libspng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngDecode_Palettra)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngUnfilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegDecode_TurboJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegDecode_Palettra)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngEncode8Bit_Libspng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngEncode8Bit_Palettra)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
