// Loading and saving a 4000 x 3000 24-bit BMP, beside a plain read() of the
// same file into an already-touched buffer, and the cost of fresh pixel blocks
// per megabyte (page faults decide the speed of every conversion).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "dib/LuFileMap.h"
#include "palettra/LuInternalDIB.h"
#include "tests/support/Records.h"
#include "toolkit/core/Stream.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

const std::string& SampleFile() {
  static const std::string path = [] {
    std::string p = "/tmp/palettra-bench-" + std::to_string(::getpid()) + ".bmp";
    std::mt19937 rng(1);
    TLuInternalDIB dib;
    dib.ReleaseResources();
    dib.CreateDIB(kWidth, kHeight, 24, 0);
    auto* px = dib.Data.Pixels();
    for (int32_t i = 0; i < dib.Data.BitsSize; ++i) px[i] = uint8_t(rng());
    TFileStream out(p, TFileMode::fmCreate);
    dib.SaveToStream(&out);
    return p;
  }();
  return path;
}

void BM_PlainRead(benchmark::State& state) {
  const std::string& file = SampleFile();
  std::vector<uint8_t> buffer(size_t(kWidth) * 3 * kHeight + 4096, 1);
  for (auto _ : state) {
    const int fd = ::open(file.c_str(), O_RDONLY);
    size_t total = 0;
    for (ssize_t n; (n = ::read(fd, buffer.data() + total, buffer.size() - total)) > 0;) total += size_t(n);
    ::close(fd);
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * 3 * kHeight);
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& state) {
  const std::string& file = SampleFile();
  for (auto _ : state) {
    TLuInternalDIB dib;
    TFileStream in(file, TFileMode::fmOpenRead);
    dib.LoadFromStream(&in);
    benchmark::DoNotOptimize(dib.Data.Bits);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * 3 * kHeight);
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State& state) {
  TLuInternalDIB dib;
  {
    TFileStream in(SampleFile(), TFileMode::fmOpenRead);
    dib.LoadFromStream(&in);
  }
  const std::string out = SampleFile() + ".out";
  for (auto _ : state) {
    TFileStream f(out, TFileMode::fmCreate);
    dib.SaveToStream(&f);
  }
  ::unlink(out.c_str());
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * 3 * kHeight);
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

// A block of the given size written once, then released: what every
// conversion pays for its output (released large blocks are reused).
void BM_FreshBlock(benchmark::State& state) {
  const int32_t size = int32_t(state.range(0)) << 20;
  for (auto _ : state) {
    HANDLE h;
    void* bits;
    GetFileMap(size, h, bits);
    std::memset(bits, 1, size_t(size));
    benchmark::ClobberMemory();
    ReleaseFileMap(h, bits);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * size);
  // Seconds per megabyte of fresh block.
  state.counters["s_per_MB"] = benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate |
                                                                              benchmark::Counter::kInvert);
}
BENCHMARK(BM_FreshBlock)->Arg(1)->Arg(36)->Unit(benchmark::kMillisecond);

// The same with three sizes in turn, so no released block is ever reused:
// what a block costs the first time (page faults and zeroing by the kernel).
void BM_FirstTimeBlock(benchmark::State& state) {
  int64_t bytes = 0;
  int turn = 0;
  for (auto _ : state) {
    const int32_t size = int32_t(state.range(0) + 2 * (turn++ % 3)) << 20;
    HANDLE h;
    void* bits;
    GetFileMap(size, h, bits);
    std::memset(bits, 1, size_t(size));
    benchmark::ClobberMemory();
    ReleaseFileMap(h, bits);
    bytes += size;
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_FirstTimeBlock)->Arg(36)->Unit(benchmark::kMillisecond);

void BM_WarmMemcpy(benchmark::State& state) {
  const size_t size = size_t(state.range(0)) << 20;
  std::vector<uint8_t> a(size, 1), b(size, 2);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), size);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_WarmMemcpy)->Arg(36)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
