// Adaptive colour reduction on a 4000 x 3000 photograph: Normal and Fine to
// 256 and 16 colours, 8 -> 4 bits, and the division of 65,536 samples, each
// beside a memcpy of its source block, in Mpixel/s. Beside them the options:
// auto (the picture's own colours when they fit, else Fine) against Fine on
// the photograph and on a screenshot-like picture of 218 colours, and the
// dithered reductions.
//
// The photograph is made by bench/make_photo.sh; the benchmark reads it from
// $PALETTRA_PHOTO, else photo-4000x3000.bmp in the current folder. Without it
// a synthetic photo-like image (smooth gradients plus sensor-like noise) is
// used and a message says so.
//
// Peak memory (peak_MB): how far one untimed call raises the process's
// resident set at its peak, result block included. The kernel's high-water
// mark (VmHWM) is reset to the current resident size just before the call
// (/proc/self/clear_refs, "5") and read after it. Allocations of 128 KB and
// more are set to always come from fresh mappings that are given back when
// freed, so memory left resident by earlier benchmarks cannot hide any of
// the call's own. Where the reset is not allowed, peak_MB is -1.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "palettra/LuInternalDIB.h"
#include "palettra/LuWorkerThreads.h"
#include "dib/convert/best_mapping.h"
#include "dib/convert/divide.h"
#include "dib/convert/reduce_8to4.h"
#include "dib/convert/reduce_best.h"
#include "dib/convert/reduce_fast.h"
#include "dib/convert/reduce_fine.h"
#include "dib/convert/reduce_options.h"
#include "dib/LuFileMap.h"
#include "tests/support/Records.h"
#include "tests/support/SyntheticPhoto.h"
#include "toolkit/core/Stream.h"

namespace {

using testing_support::OwnedRecord;

constexpr int32_t kWidth = 4000, kHeight = 3000;

// Takes the record out of a loaded storage so that the benchmark owns it.
OwnedRecord LoadPhoto(const std::string& Path) {
  TLuInternalDIB storage;
  TFileStream stream(Path, TFileMode::fmOpenRead);
  storage.LoadFromStream(&stream);
  OwnedRecord r(storage.Data);
  storage.Data.Bits = nullptr;  // the record now owns the block
  storage.Data.MapHandle = nullptr;
  return r;
}

OwnedRecord SyntheticPhoto() { return testing_support::SyntheticPhoto(kWidth, kHeight, 2.5f); }

const OwnedRecord& Photo() {
  static const OwnedRecord photo = [] {
    const char* env = std::getenv("PALETTRA_PHOTO");
    const std::string path = env && *env ? env : "photo-4000x3000.bmp";
    try {
      OwnedRecord r = LoadPhoto(path);
      if (r.Width() == kWidth && r.Height() == kHeight && r.Data.Header.biBitCount == 24) {
        std::fprintf(stderr, "reduce_bench: photograph %s\n", path.c_str());
        return r;
      }
      std::fprintf(stderr, "reduce_bench: %s is not a 4000 x 3000 24-bit image;", path.c_str());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "reduce_bench: cannot read %s (%s);", path.c_str(), e.what());
    }
    std::fprintf(stderr,
                 " using a SYNTHETIC photo-like image instead (run bench/make_photo.sh for the real one)\n");
    return SyntheticPhoto();
  }();
  return photo;
}

// A synthetic screenshot: flat window and widget areas in 218 colours, laid
// out in blocks so that rows have long runs, as user interfaces do.
const OwnedRecord& Screenshot() {
  static const OwnedRecord shot = [] {
    OwnedRecord r = testing_support::MakeRecord(kWidth, kHeight, 24);
    for (int32_t y = 0; y < kHeight; ++y) {
      uint8_t* row = r.Row(y);
      for (int32_t x = 0; x < kWidth; ++x) {
        const uint32_t block = uint32_t(x / 160) * 7919u + uint32_t(y / 24) * 104729u;
        const uint32_t k = (block * 2654435761u >> 8) % 218;
        const uint32_t c = (k * 0x9E3779B1u) & 0xFFFFFF;
        row[3 * x] = uint8_t(c);
        row[3 * x + 1] = uint8_t(c >> 8);
        row[3 * x + 2] = uint8_t(c >> 16);
      }
    }
    return r;
  }();
  return shot;
}

// The photo reduced to 256 colours: the source of 8 -> 4 bits.
const OwnedRecord& Photo8Bit() {
  static const OwnedRecord photo = [] {
    OwnedRecord r;
    ConvertTrueColorTo8BitRGBLow(Photo().Data, r.Data, [](int32_t) {});
    return r;
  }();
  return photo;
}

void SetRate(benchmark::State& State, int64_t Pixels) {
  State.counters["Mpix/s"] = benchmark::Counter(double(Pixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

using TConversion = void (*)(const TLuDIBData&, TLuDIBData&, const TLuProgressProc&);

// A field of /proc/self/status in kB, or -1.
int64_t StatusKB(const char* Field) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  int64_t value = -1;
  const size_t n = std::strlen(Field);
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, Field, n) == 0 && line[n] == ':') value = std::atoll(line + n + 1);
  std::fclose(f);
  return value;
}

bool ResetPeakResident() {
  std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (!f) return false;
  const bool ok = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && ok;
}

// One untimed call: how far it raises the resident set at its peak.
void MeasureMemory(benchmark::State& State, TConversion Convert, const TLuDIBData& Src) {
  malloc_trim(0);
  const int64_t before = StatusKB("VmRSS");
  const bool reset = ResetPeakResident();
  {
    OwnedRecord dst;
    Convert(Src, dst.Data, [](int32_t) {});
    State.counters["dst_block_MB"] = double(dst.Data.BitsSize) / 1e6;
  }
  const int64_t peak = StatusKB("VmHWM");
  State.counters["peak_MB"] = reset && before >= 0 && peak >= 0 ? double(peak - before) * 1024 / 1e6 : -1;
}

void RunConversion(benchmark::State& State, TConversion Convert, const TLuDIBData& Src) {
  MeasureMemory(State, Convert, Src);
  for (auto _ : State) {
    OwnedRecord dst;
    Convert(Src, dst.Data, [](int32_t) {});
    benchmark::DoNotOptimize(dst.Data.Bits);
  }
  SetRate(State, int64_t(Src.Header.biWidth) * AbsHeight(Src));
}

// The source block copied into a fresh pixel block, as every conversion
// writes its result into a fresh block.
void RunMemcpy(benchmark::State& State, const TLuDIBData& Src) {
  for (auto _ : State) {
    TLuPixelBlock block(Src.BitsSize);
    std::memcpy(block.Bits(), Src.Bits, size_t(Src.BitsSize));
    benchmark::DoNotOptimize(block.Bits());
    benchmark::ClobberMemory();
  }
  SetRate(State, int64_t(Src.Header.biWidth) * AbsHeight(Src));
}

// The source block copied into one reused buffer: bare memory bandwidth.
void RunMemcpyWarm(benchmark::State& State, const TLuDIBData& Src) {
  std::vector<uint8_t> buffer(size_t(Src.BitsSize), 1);
  for (auto _ : State) {
    std::memcpy(buffer.data(), Src.Bits, size_t(Src.BitsSize));
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  SetRate(State, int64_t(Src.Header.biWidth) * AbsHeight(Src));
}

void BM_Memcpy24BitSourceToNewBlock(benchmark::State& s) { RunMemcpy(s, Photo().Data); }
void BM_Memcpy24BitSourceWarm(benchmark::State& s) { RunMemcpyWarm(s, Photo().Data); }
void BM_Normal256(benchmark::State& s) { RunConversion(s, ConvertTrueColorTo8BitRGBLow, Photo().Data); }
void BM_Normal16(benchmark::State& s) { RunConversion(s, ConvertTrueColorTo4BitRGBLow, Photo().Data); }
void BM_Fine256(benchmark::State& s) { RunConversion(s, ConvertTrueColorTo8BitRGBHigh, Photo().Data); }
void BM_Fine16(benchmark::State& s) { RunConversion(s, ConvertTrueColorTo4BitRGBHigh, Photo().Data); }
void BM_Memcpy8BitSourceToNewBlock(benchmark::State& s) { RunMemcpy(s, Photo8Bit().Data); }
void BM_Memcpy8BitSourceWarm(benchmark::State& s) { RunMemcpyWarm(s, Photo8Bit().Data); }
void BM_8To4Bits(benchmark::State& s) { RunConversion(s, Convert8BitRGBTo4BitRGB, Photo8Bit().Data); }

void Auto8(const TLuDIBData& S, TLuDIBData& D, const TLuProgressProc& P) {
  ReduceTrueColor(S, D, 8, lcmHigh, {lkcWhenTheyFit, false}, P);
}
void FineDither8(const TLuDIBData& S, TLuDIBData& D, const TLuProgressProc& P) {
  ReduceTrueColor(S, D, 8, lcmHigh, {lkcNever, true}, P);
}
void FineDither4(const TLuDIBData& S, TLuDIBData& D, const TLuProgressProc& P) {
  ReduceTrueColor(S, D, 4, lcmHigh, {lkcNever, true}, P);
}
void NormalDither8(const TLuDIBData& S, TLuDIBData& D, const TLuProgressProc& P) {
  ReduceTrueColor(S, D, 8, lcmLow, {lkcNever, true}, P);
}
void NormalDither4(const TLuDIBData& S, TLuDIBData& D, const TLuProgressProc& P) {
  ReduceTrueColor(S, D, 4, lcmLow, {lkcNever, true}, P);
}

void BM_Auto256Photo(benchmark::State& s) { RunConversion(s, Auto8, Photo().Data); }
void BM_Fine256Screenshot(benchmark::State& s) { RunConversion(s, ConvertTrueColorTo8BitRGBHigh, Screenshot().Data); }
void BM_Auto256Screenshot(benchmark::State& s) { RunConversion(s, Auto8, Screenshot().Data); }
void BM_FineDither256(benchmark::State& s) { RunConversion(s, FineDither8, Photo().Data); }
void BM_FineDither16(benchmark::State& s) { RunConversion(s, FineDither4, Photo().Data); }
void BM_NormalDither256(benchmark::State& s) { RunConversion(s, NormalDither8, Photo().Data); }
void BM_NormalDither16(benchmark::State& s) { RunConversion(s, NormalDither4, Photo().Data); }

// Best: the whole reduction (one thread, and two as State.range(0) says),
// its palette pass alone (counting, Fine's division, k-means) and its
// dithered mapping alone, in ns a pixel on one thread.
template <int Bits, bool Dither>
void BestReduction(const TLuDIBData& S, TLuDIBData& D, const TLuProgressProc& P) {
  uint8_t alpha[256];
  ReduceBest(S, D, Bits, {lkcNever, Dither}, alpha, P);
}

template <int Bits, bool Dither>
void BM_Best(benchmark::State& s) {
  const TLuWorkerThreads workers(int(s.range(0)));
  RunConversion(s, BestReduction<Bits, Dither>, Photo().Data);
}

template <int Bits>
void BM_BestPalette(benchmark::State& State) {
  const TLuWorkerThreads workers(int(State.range(0)));
  for (auto _ : State) {
    const TBestPalette palette = BuildBestPalette(Photo().Data, Bits, {});
    benchmark::DoNotOptimize(palette.Entries.data());
  }
  SetRate(State, int64_t(kWidth) * kHeight);
}

template <int Bits, TBestVectors Vectors>
void BM_BestDitherMapping(benchmark::State& State) {
  const TBestPalette palette = BuildBestPalette(Photo().Data, Bits, {});
  const TSourceRows rows = SourceRows(Photo().Data, "bench");
  TLuPixelBlock block(int32_t(DibStride(kWidth, Bits) * kHeight));
  const TLuWorkerThreads workers(int(State.range(0)));
  for (auto _ : State) {
    DitherToBestPalette(rows, 24, palette, Bits, block.Bits(), {}, Vectors);
    benchmark::DoNotOptimize(block.Bits());
  }
  SetRate(State, int64_t(kWidth) * kHeight);
  State.counters["ns/pixel"] = benchmark::Counter(double(kWidth) * kHeight * 1e-9,
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

// 65,536 samples, one per colour cell, at its corner colour with a random
// weight: the largest set the fast reduction can hand the division.
void BM_Divide65536Samples(benchmark::State& State) {
  std::vector<TLuColorSample> original(65536);
  std::mt19937 rng(42);
  std::uniform_int_distribution<int32_t> weight(1, 5000);
  for (int32_t c = 0; c < 65536; ++c)
    original[c] = TLuColorSample{(c >> 11) * 8 + 4, ((c >> 5) & 63) * 4 + 2, (c & 31) * 8 + 4, weight(rng), c};
  std::vector<TLuColorSample> samples;
  RGBQUAD palette[256];
  for (auto _ : State) {
    State.PauseTiming();
    samples = original;
    State.ResumeTiming();
    int32_t count = 0;
    DivideColorSamples(0, 65536, 0, 8, samples.data(), palette, count, [](int32_t) {});
    benchmark::DoNotOptimize(count);
  }
  State.counters["samples"] = 65536;
}

BENCHMARK(BM_Memcpy24BitSourceToNewBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy24BitSourceWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Normal256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Normal16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fine256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fine16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy8BitSourceToNewBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy8BitSourceWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_8To4Bits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Divide65536Samples)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Auto256Photo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fine256Screenshot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Auto256Screenshot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FineDither256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FineDither16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NormalDither256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NormalDither16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BestPalette<8>)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BestPalette<4>)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BestDitherMapping<8, TBestVectors::Widest>)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BestDitherMapping<8, TBestVectors::Plain>)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BestDitherMapping<4, TBestVectors::Widest>)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BestDitherMapping<4, TBestVectors::Plain>)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Best<8, false>)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Best<4, false>)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Best<8, true>)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Best<4, true>)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
