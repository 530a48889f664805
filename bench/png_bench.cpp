// PNG at each compression level on 4000 x 3000 pictures: encoding by
// WritePng at fast, default and max with 1 and 2 worker threads, beside
// libspng's own encoder at its defaults (zlib level 6; adaptive filters for
// RGB, none for palettes, as the writer it replaced), and decoding by
// DecodePicture beside libspng's own decode to RGB. Each encode reports the
// PNG's size ("bytes"); rates are in Mpixel/s. bench/png_compare.sh runs this
// and Pillow on the same pictures in one run.
//
// The pictures: $PALETTRA_PHOTO (else photo-4000x3000.bmp, from
// bench/make_photo.sh) and $PALETTRA_SCREENSHOT (else
// screenshot-4000x3000.bmp, from bench/make_screenshot.py), each as it is
// (RGB) and reduced to 256 colours by the Normal reduction (palette). A
// missing picture is replaced by a synthetic photo, with a message.
#include <benchmark/benchmark.h>
#include <spng.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dib/convert/reduce_fast.h"
#include "palettra/LuInternalDIB.h"
#include "palettra/LuPicture.h"
#include "palettra/LuWorkerThreads.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/Records.h"
#include "tests/support/SyntheticPhoto.h"
#include "toolkit/core/Stream.h"

namespace {

using testing_support::Bytes;
using testing_support::OwnedRecord;

constexpr int32_t kWidth = 4000, kHeight = 3000;
constexpr double kPixels = double(kWidth) * kHeight;

OwnedRecord LoadPicture(const char* Variable, const char* Default) {
  return testing_support::BenchPicture("png_bench", Variable, Default, kWidth, kHeight, 1.5f);
}

// "photo" and "screenshot", each as "rgb" and "palette".
const OwnedRecord& Picture(const std::string& Name) {
  // Kept to the end of the process and never released: at exit the block
  // pool they came from may be gone before them.
  static auto& pictures = *new std::map<std::string, OwnedRecord>;
  auto found = pictures.find(Name);
  if (found != pictures.end()) return found->second;
  const bool photo = Name.rfind("photo", 0) == 0;
  OwnedRecord rgb = photo ? LoadPicture("PALETTRA_PHOTO", "photo-4000x3000.bmp")
                          : LoadPicture("PALETTRA_SCREENSHOT", "screenshot-4000x3000.bmp");
  if (Name.find("palette") != std::string::npos) {
    OwnedRecord reduced;
    ConvertTrueColorTo8BitRGBLow(rgb.Data, reduced.Data, [](int32_t) {});
    rgb = std::move(reduced);
  }
  return pictures.emplace(Name, std::move(rgb)).first->second;
}

Bytes Encoded(const TLuDIBData& Data, TLuPngCompression Level) {
  TMemoryStream out;
  WritePng(Data, &out, TLuPngOptions{Level, nullptr});
  return out.Bytes();
}

void Rate(benchmark::State& State) {
  State.counters["Mpixel/s"] = benchmark::Counter(kPixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void Encode(benchmark::State& State, const std::string& Name, TLuPngCompression Level, int Threads) {
  const OwnedRecord& p = Picture(Name);
  const TLuWorkerThreads workers(Threads);
  size_t bytes = 0;
  for (auto _ : State) {
    TMemoryStream out;
    WritePng(p.Data, &out, TLuPngOptions{Level, nullptr});
    bytes = size_t(out.Size());
  }
  State.counters["bytes"] = double(bytes);
  Rate(State);
}

// libspng's encoder at its defaults, from the rows packed top row first.
void EncodeLibspng(benchmark::State& State, const std::string& Name) {
  const OwnedRecord& p = Picture(Name);
  const bool palette = p.Data.Header.biBitCount == 8;
  const size_t rowBytes = size_t(kWidth) * (palette ? 1 : 3);
  std::vector<uint8_t> rows(rowBytes * kHeight);
  for (int32_t y = 0; y < kHeight; ++y) {
    const uint8_t* row = p.Row(kHeight - 1 - y);
    uint8_t* out = &rows[rowBytes * size_t(y)];
    if (palette) std::memcpy(out, row, rowBytes);
    else
      for (int32_t x = 0; x < kWidth; ++x) out[3 * x] = row[3 * x + 2], out[3 * x + 1] = row[3 * x + 1], out[3 * x + 2] = row[3 * x];
  }
  spng_plte plte{};
  plte.n_entries = palette ? p.Data.Header.biClrUsed : 0;
  for (uint32_t i = 0; i < plte.n_entries; ++i)
    plte.entries[i] = {p.Data.Colors[i].rgbRed, p.Data.Colors[i].rgbGreen, p.Data.Colors[i].rgbBlue, 0};
  size_t bytes = 0;
  for (auto _ : State) {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{uint32_t(kWidth), uint32_t(kHeight), 8,
                   uint8_t(palette ? SPNG_COLOR_TYPE_INDEXED : SPNG_COLOR_TYPE_TRUECOLOR), 0, 0, 0};
    spng_set_ihdr(ctx, &ihdr);
    if (palette) {
      spng_set_plte(ctx, &plte);
      spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING);
    }
    if (spng_encode_image(ctx, rows.data(), rows.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) != 0)
      State.SkipWithError("encode failed");
    int error = 0;
    void* out = spng_get_png_buffer(ctx, &bytes, &error);
    benchmark::DoNotOptimize(out);
    std::free(out);
    spng_ctx_free(ctx);
  }
  State.counters["bytes"] = double(bytes);
  Rate(State);
}

void Decode(benchmark::State& State, const std::string& Name) {
  const Bytes png = Encoded(Picture(Name).Data, TLuPngCompression::Default);
  for (auto _ : State) {
    const OwnedRecord r(DecodePicture(png.data(), png.size(), TLuLoadOptions{}));
    benchmark::DoNotOptimize(r.Data.Bits);
  }
  Rate(State);
}

void DecodeLibspng(benchmark::State& State, const std::string& Name) {
  const Bytes png = Encoded(Picture(Name).Data, TLuPngCompression::Default);
  std::vector<uint8_t> image(size_t(kWidth) * kHeight * 3, 1);
  for (auto _ : State) {
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, png.data(), png.size());
    if (spng_decode_image(ctx, image.data(), image.size(), SPNG_FMT_RGB8, 0) != 0) State.SkipWithError("decode failed");
    benchmark::DoNotOptimize(image.data());
    spng_ctx_free(ctx);
  }
  Rate(State);
}

}  // namespace

int main(int argc, char** argv) {
  const std::pair<const char*, TLuPngCompression> levels[] = {
      {"fast", TLuPngCompression::Fast}, {"default", TLuPngCompression::Default}, {"max", TLuPngCompression::Max}};
  for (const char* name : {"photo-rgb", "photo-palette", "screenshot-rgb", "screenshot-palette"}) {
    for (const auto& [levelName, level] : levels)
      for (int threads : {1, 2}) {
        auto* b = benchmark::RegisterBenchmark(
            ("Encode/" + std::string(name) + "/" + levelName + "/j" + std::to_string(threads)).c_str(),
            [name, level = level, threads](benchmark::State& s) { Encode(s, name, level, threads); });
        b->Unit(benchmark::kMillisecond)->UseRealTime();
        if (level == TLuPngCompression::Max) b->Iterations(1);
      }
    benchmark::RegisterBenchmark(("Encode/" + std::string(name) + "/libspng").c_str(),
                                 [name](benchmark::State& s) { EncodeLibspng(s, name); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("Decode/" + std::string(name) + "/palettra").c_str(),
                                 [name](benchmark::State& s) { Decode(s, name); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("Decode/" + std::string(name) + "/libspng").c_str(),
                                 [name](benchmark::State& s) { DecodeLibspng(s, name); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
