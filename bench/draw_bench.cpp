// Normal drawing of large images through TLuDIB::Draw (one StretchDIBits call)
// onto a 32-bit surface: a 4000 x 3000 24-bit photo-sized image fitted into
// the 113 x 113 preview rectangle and drawn 1:1, and the same for an RLE8
// image, which is decoded once per call. Rates are output pixels per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>

#include "palettra/LuDIB.h"
#include "palettra/toolkit/core/Canvas.h"
#include "tests/support/Surfaces.h"

namespace {

constexpr int32_t kWidth = 4000;
constexpr int32_t kHeight = 3000;

// Smooth bands with noise: what a photograph costs to read, with runs long
// enough for RLE8 to pay off.
std::unique_ptr<TLuDIB> MakeImage(int BitCount) {
  auto dib = std::make_unique<TLuDIB>();
  dib->SetBitCount(BitCount);
  dib->SetWidth(kWidth);
  dib->SetHeight(kHeight);
  TLuDIBData& d = dib->InternalDIB->Data;
  std::mt19937 rng(42);
  const int64_t stride = RecordStride(d);
  for (int32_t y = 0; y < kHeight; ++y) {
    uint8_t* row = d.Pixels() + stride * y;
    for (int64_t x = 0; x < stride; ++x) {
      const uint32_t band = uint32_t((x / 9 + y / 7) & 0xFF);
      row[x] = uint8_t(rng() % 16 == 0 ? rng() : band);
    }
  }
  if (BitCount == 8) {
    for (int i = 0; i < 256; ++i) d.Colors[i] = RGBQUAD{BYTE(i), BYTE(255 - i), BYTE(i / 2), 0};
    dib->SetPixelFormat(lpf8BitRLE);
  }
  return dib;
}

TLuDIB& Image24() {
  static auto dib = MakeImage(24);
  return *dib;
}

TLuDIB& ImageRle8() {
  static auto dib = MakeImage(8);
  return *dib;
}

void DrawInto(benchmark::State& state, TLuDIB& dib, int32_t width, int32_t height) {
  testing_support::TestSurface surface(width, height, 32);
  TCanvas canvas;
  canvas.SetHandle(surface.DC());
  for (auto _ : state) {
    canvas.StretchDraw({0, 0, width, height}, &dib);
    benchmark::DoNotOptimize(surface.Bitmap()->Bits);
    benchmark::ClobberMemory();
  }
  state.counters["Mpixel/s"] =
      benchmark::Counter(double(width) * height * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_Draw24BitInto113(benchmark::State& state) { DrawInto(state, Image24(), 113, 113); }
void BM_Draw24BitOneToOne(benchmark::State& state) { DrawInto(state, Image24(), kWidth, kHeight); }
void BM_DrawRle8Into113(benchmark::State& state) { DrawInto(state, ImageRle8(), 113, 113); }
void BM_DrawRle8OneToOne(benchmark::State& state) { DrawInto(state, ImageRle8(), kWidth, kHeight); }

BENCHMARK(BM_Draw24BitInto113)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Draw24BitOneToOne)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawRle8Into113)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawRle8OneToOne)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
