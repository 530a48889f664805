// Conversions on worker threads give exactly the bytes of one thread: every
// route of the dispatcher (each source format to each target, the halftones,
// both methods and the palette options), on the sample files and on large
// noisy and blocky images of every depth, at 2, 3 and 8 threads; and the
// progress notices keep their number and their thread. This test is also the
// one to run under ThreadSanitizer (README).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "dib/LuFileMap.h"
#include "palettra/LuInternalDIB.h"
#include "palettra/LuWorkerThreads.h"
#include "dib/convert/rle.h"
#include "tests/support/Records.h"
#include "tests/support/SampleFiles.h"
#include "toolkit/core/Stream.h"

using namespace testing_support;

namespace {

// What a conversion left: the record's fields and bytes, or the refusal.
struct TOutcome {
  std::string Refusal;
  BITMAPINFOHEADER Header{};
  std::vector<RGBQUAD> Colors;
  std::vector<uint8_t> Pixels;
  int ProgressCalls = 0;

  bool operator==(const TOutcome& o) const {
    // An empty table has no storage: memcmp must not see its null pointer.
    const bool sameColors = Colors.size() == o.Colors.size() &&
                            (Colors.empty() ||
                             std::memcmp(Colors.data(), o.Colors.data(), Colors.size() * sizeof(RGBQUAD)) == 0);
    return Refusal == o.Refusal && std::memcmp(&Header, &o.Header, sizeof Header) == 0 && sameColors &&
           Pixels == o.Pixels && ProgressCalls == o.ProgressCalls;
  }
};

struct TMethod {
  const char* Name;
  TLuConvertMode Mode;
  TLuConvertOptions Options;
};

const TMethod kMethods[] = {{"normal", lcmLow, {}},
                            {"fine", lcmHigh, {}},
                            {"auto", lcmHigh, {lkcWhenTheyFit, false}},
                            {"normal dithered", lcmLow, {lkcNever, true}},
                            {"best", lcmBest, {}},
                            {"best dithered", lcmBest, {lkcNever, true}}};

TOutcome Convert(const TLuDIBData& Source, int Target, const TMethod& Method, int Threads) {
  TLuInternalDIB image;
  HANDLE map;
  void* bits;
  GetFileMap(Source.BitsSize, map, bits);
  std::memcpy(bits, Source.Bits, size_t(Source.BitsSize));
  TLuDIBData copy = Source;
  copy.MapHandle = map;
  copy.Bits = bits;
  image.Commit(copy);

  TOutcome outcome;
  const std::thread::id caller = std::this_thread::get_id();
  const TLuWorkerThreads workers(Threads);
  try {
    image.SetPixelsFormat(
        TLuPixelFormat(Target), Method.Mode, 0xFFFFFF,
        [&outcome, caller](int32_t) {
          EXPECT_EQ(std::this_thread::get_id(), caller);
          ++outcome.ProgressCalls;
        },
        Method.Options);
  } catch (const Exception& e) {
    outcome.Refusal = e.Message();
    return outcome;
  }
  outcome.Header = image.Data.Header;
  outcome.Colors.assign(image.Data.Colors, image.Data.Colors + 256);
  outcome.Pixels.assign(image.Data.Pixels(), image.Data.Pixels() + image.Data.BitsSize);
  return outcome;
}

// Every target from Source, compared with one thread at 2, 3 and 8.
void ExpectTheSameOnEveryCount(const TLuDIBData& Source, const std::string& Name) {
  const int bits = Source.Header.biBitCount;
  for (int target = lpf1Bit; target <= lpfHalftoneBW; ++target) {
    // The methods only matter where a 24-bit image is reduced.
    const bool reduced = bits == 24 && (target == lpf4Bit || target == lpf4BitRLE || target == lpf8Bit ||
                                        target == lpf8BitRLE);
    for (const TMethod& method : kMethods) {
      if (!reduced && &method != &kMethods[0]) break;
      SCOPED_TRACE(Name + " to format " + std::to_string(target) + ", " + method.Name);
      const TOutcome single = Convert(Source, target, method, 1);
      for (int threads : {2, 3, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        EXPECT_TRUE(Convert(Source, target, method, threads) == single);
      }
    }
  }
}

// Runs of one value, a few to a few hundred pixels long: every run-length
// target pays. Noise (RunLength 1) pays for none.
OwnedRecord Picture(std::mt19937& Rng, int32_t Width, int32_t Height, int Bits, int RunLength) {
  OwnedRecord r = RandomRecord(Rng, Width, Height, Bits);
  const uint32_t values = Bits == 24 ? 0x1000000u : 1u << Bits;
  std::uniform_int_distribution<int> runs(1, RunLength);
  for (int32_t y = 0; y < r.Height(); ++y) {
    uint32_t value = 0;
    int left = 0;
    for (int32_t x = 0; x < Width; ++x) {
      if (left-- == 0) {
        // A blocky 24-bit picture keeps to a few colours, so its reductions
        // have something exact to keep.
        value = Bits == 24 && RunLength > 1 ? uint32_t(Rng() % 12) * 0x151515u : uint32_t(Rng() % values);
        left = runs(Rng);
      }
      SetPixel(r.Data, x, y, value);
    }
  }
  return r;
}

TEST(WorkerThreads, TheSampleFilesConvertTheSameOnEveryCount) {
  for (const SampleFile& file : SampleFiles()) {
    TLuInternalDIB image;
    TMemoryStream stream(file.Bytes());
    image.LoadFromStream(&stream);
    ExpectTheSameOnEveryCount(image.Data, file.Name);
  }
}

TEST(WorkerThreads, LargeImagesOfEveryDepthConvertTheSameOnEveryCount) {
  std::mt19937 rng(4242);
  // About 300 KB of pixels each: four bands or more; odd widths leave
  // padding, a negative height stores top-down.
  struct TSize {
    int Bits;
    int32_t Width, Height;
  };
  for (TSize size : {TSize{24, 483, 201}, TSize{8, 1201, -240}, TSize{4, 2401, 240}, TSize{1, 4801, -480}}) {
    for (int runLength : {1, 300}) {
      const std::string name = std::to_string(size.Bits) + " bits" + (runLength > 1 ? ", blocky" : ", noise");
      OwnedRecord source = Picture(rng, size.Width, size.Height, size.Bits, runLength);
      ExpectTheSameOnEveryCount(source.Data, name);
      if (runLength > 1 && (size.Bits == 8 || size.Bits == 4)) {
        OwnedRecord encoded;
        if (size.Bits == 8) Convert8BitRGBTo8BitRLE(source.Data, encoded.Data);
        else Convert4BitRGBTo4BitRLE(source.Data, encoded.Data);
        ExpectTheSameOnEveryCount(encoded.Data, name + ", run-length encoded");
      }
    }
  }
}

TEST(WorkerThreads, AnEncodingThatJustFitsIsJudgedAsOneThreadJudgesIt) {
  // Lines of 2, 2 and 4 equal pixels take 8 bytes each (three runs and the
  // end of line), their whole stride, so the end of bitmap does not fit; one
  // line of 8 equal pixels (4 bytes) leaves room for it. Spread over bands,
  // the stream must be refused or accepted exactly as in one piece.
  for (int32_t freedLines : {0, 1}) {
    SCOPED_TRACE(freedLines);
    OwnedRecord source = MakeRecord(8, 40000, 8);
    for (int32_t y = 0; y < 40000; ++y)
      for (int32_t x = 0; x < 8; ++x) SetPixel(source.Data, x, y, y < freedLines ? 7u : uint32_t(x < 2 ? 1 : x < 4 ? 2 : 3));
    const TOutcome single = Convert(source.Data, lpf8BitRLE, kMethods[0], 1);
    EXPECT_EQ(single.Refusal.empty(), freedLines == 1) << single.Refusal;
    for (int threads : {2, 3, 8}) EXPECT_TRUE(Convert(source.Data, lpf8BitRLE, kMethods[0], threads) == single);
  }
}

}  // namespace
