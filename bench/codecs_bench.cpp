// Pixel codecs on 4000 x 3000 images, in Mpixel/s: RLE8 decoding and
// encoding of a flat and of a photo-like image, the six depth expansions,
// the three reductions to monochrome and the two halftones (the colour one
// also in the per-pixel form it replaced), each beside a memcpy of a block
// the size of its output into a fresh pixel block (every routine pays for
// fresh blocks too: page faults dominate).
//
// The photo-like image is synthetic: smooth gradients with sensor-like
// noise, reduced to 256 colours by the fast reduction, so that its RLE8
// stream mixes runs and literals the way a reduced photograph does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "dib/convert/expand.h"
#include "dib/convert/halftone.h"
#include "dib/convert/mono.h"
#include "dib/convert/reduce_fast.h"
#include "dib/convert/rle.h"
#include "tests/support/HalftoneReference.h"
#include "dib/LuFileMap.h"
#include "tests/support/Records.h"
#include "tests/support/SyntheticPhoto.h"

namespace {

using testing_support::MakeRecord;
using testing_support::OwnedRecord;

constexpr int32_t kWidth = 4000, kHeight = 3000;
constexpr double kMpixels = double(kWidth) * kHeight / 1e6;

OwnedRecord PhotoLike24() { return testing_support::SyntheticPhoto(kWidth, kHeight, 1.5f); }

const OwnedRecord& Photo24() {
  static const OwnedRecord r = PhotoLike24();
  return r;
}

const OwnedRecord& Photo8() {
  static const OwnedRecord r = [] {
    OwnedRecord out;
    ConvertTrueColorTo8BitRGBLow(Photo24().Data, out.Data, [](int32_t) {});
    return out;
  }();
  return r;
}

// Bands of constant colour 500 pixels wide, shifting every 250 rows: the
// kind of image RLE was made for.
const OwnedRecord& Flat8() {
  static const OwnedRecord r = [] {
    OwnedRecord out = MakeRecord(kWidth, kHeight, 8);
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) out.Row(y)[x] = uint8_t((x / 500 + y / 250) * 17);
    return out;
  }();
  return r;
}

// Random pixels (with a random colour table) at 1, 4 and 8 bits: the
// expansions and monochrome reductions cost the same whatever the pixels.
const OwnedRecord& Random(int Bits) {
  static OwnedRecord records[25];
  OwnedRecord& r = records[Bits];
  if (r.Data.Bits == nullptr) {
    r = MakeRecord(kWidth, kHeight, Bits);
    std::mt19937 rng{uint32_t(Bits)};
    for (auto& c : r.Data.Colors) c = RGBQUAD{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 0};
    r.Data.Colors[5] = RGBQUAD{255, 255, 255, 0};
    for (int32_t i = 0; i < r.Data.BitsSize; ++i) r.Data.Pixels()[i] = uint8_t(rng());
  }
  return r;
}

const OwnedRecord& Encoded(const OwnedRecord& Image) {
  static std::vector<std::pair<const OwnedRecord*, OwnedRecord>> cache;
  for (auto& [img, rle] : cache)
    if (img == &Image) return rle;
  OwnedRecord rle;
  Convert8BitRGBTo8BitRLE(Image.Data, rle.Data);
  std::fprintf(stderr, "codecs_bench: RLE8 stream %d bytes, %.1f%% of %d\n", rle.Data.BitsSize,
               100.0 * rle.Data.BitsSize / Image.Data.BitsSize, Image.Data.BitsSize);
  cache.emplace_back(&Image, std::move(rle));
  return cache.back().second;
}

void Report(benchmark::State& State) {
  State.counters["Mpixel/s"] = benchmark::Counter(kMpixels, benchmark::Counter::kIsIterationInvariantRate);
}

// Times Routine(source, dst) and releases each result, as its caller would.
void RunConversion(benchmark::State& State, const TLuDIBData& Source,
                   const std::function<void(const TLuDIBData&, TLuDIBData&)>& Routine) {
  for (auto _ : State) {
    TLuDIBData dst{};
    Routine(Source, dst);
    benchmark::DoNotOptimize(dst.Bits);
    ReleaseFileMap(dst.MapHandle, dst.Bits);
  }
  Report(State);
}

// The reference: a fresh block of the output's size, filled by memcpy.
void BM_MemcpyFreshBlock(benchmark::State& State, int BitCount) {
  const int32_t size = int32_t(DibStride(kWidth, BitCount) * kHeight);
  std::vector<uint8_t> source(size_t(size), 0x5A);
  for (auto _ : State) {
    HANDLE map;
    void* bits;
    GetFileMap(size, map, bits);
    std::memcpy(bits, source.data(), size_t(size));
    benchmark::DoNotOptimize(bits);
    ReleaseFileMap(map, bits);
  }
  Report(State);
}

void RegisterAll() {
  using benchmark::RegisterBenchmark;
  auto ms = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond); };
  for (int bits : {1, 4, 8, 24})
    ms(RegisterBenchmark(("memcpy fresh block/" + std::to_string(bits) + "-bit output").c_str(),
                         BM_MemcpyFreshBlock, bits));

  struct Image {
    const char* Name;
    const OwnedRecord& (*Get)();
  };
  for (Image image : {Image{"flat", Flat8}, Image{"photo-like", Photo8}}) {
    ms(RegisterBenchmark((std::string("rle8 decode/") + image.Name + " (8-bit output)").c_str(),
                         [image](benchmark::State& s) { RunConversion(s, Encoded(image.Get()).Data, Convert8BitRLETo8BitRGB); }));
    ms(RegisterBenchmark((std::string("rle8 encode/") + image.Name).c_str(),
                         [image](benchmark::State& s) { RunConversion(s, image.Get().Data, Convert8BitRGBTo8BitRLE); }));
  }

  struct Expansion {
    const char* Name;
    void (*Routine)(const TLuDIBData&, TLuDIBData&);
    int SourceBits, TargetBits;
  };
  for (Expansion e : {Expansion{"1 to 4", Convert1BitRGBTo4BitRGB, 1, 4},
                      Expansion{"1 to 8", Convert1BitRGBTo8BitRGB, 1, 8},
                      Expansion{"4 to 8", Convert4BitRGBTo8BitRGB, 4, 8},
                      Expansion{"1 to 24", Convert1BitRGBToTrueColor, 1, 24},
                      Expansion{"4 to 24", Convert4BitRGBToTrueColor, 4, 24},
                      Expansion{"8 to 24", Convert8BitRGBToTrueColor, 8, 24}})
    ms(RegisterBenchmark(
        (std::string("expand/") + e.Name + " (" + std::to_string(e.TargetBits) + "-bit output)").c_str(),
        [e](benchmark::State& s) { RunConversion(s, Random(e.SourceBits).Data, e.Routine); }));

  struct Mono {
    const char* Name;
    void (*Routine)(const TLuDIBData&, TLuDIBData&, COLORREF);
    int SourceBits;
  };
  for (Mono m : {Mono{"24 to 1", ConvertTrueColorTo1BitRGB, 24}, Mono{"8 to 1", Convert8BitTo1BitRGB, 8},
                 Mono{"4 to 1", Convert4BitRGBTo1BitRGB, 4}})
    ms(RegisterBenchmark((std::string("mono/") + m.Name + " (1-bit output)").c_str(), [m](benchmark::State& s) {
      const TLuDIBData& src = m.SourceBits == 24 ? Photo24().Data : Random(m.SourceBits).Data;
      RunConversion(s, src, [m](const TLuDIBData& a, TLuDIBData& b) { m.Routine(a, b, RGB(255, 255, 255)); });
    }));

  ms(RegisterBenchmark("halftone/colour from 24 (8-bit output)",
                       [](benchmark::State& s) { RunConversion(s, Photo24().Data, ConvertToHalfTone); }));
  ms(RegisterBenchmark("halftone/colour from 24, per-pixel form (8-bit output)", [](benchmark::State& s) {
    RunConversion(s, Photo24().Data, testing_support::PerPixelHalftone);
  }));
  ms(RegisterBenchmark("halftone/colour from 8 (8-bit output)",
                       [](benchmark::State& s) { RunConversion(s, Photo8().Data, ConvertToHalfTone); }));
  ms(RegisterBenchmark("halftone/black and white from 24 (1-bit output)",
                       [](benchmark::State& s) { RunConversion(s, Photo24().Data, ConvertToHalfToneBW); }));
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
