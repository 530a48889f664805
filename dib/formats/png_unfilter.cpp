#include "dib/formats/png_unfilter.h"

#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <type_traits>
#include <vector>

#include "dib/convert/row_bands.h"

namespace {

uint32_t BigEndian(const uint8_t* At) {
  return uint32_t(At[0]) << 24 | uint32_t(At[1]) << 16 | uint32_t(At[2]) << 8 | At[3];
}

bool IsType(const uint8_t* Chunk, const char* Type) { return std::memcmp(Chunk + 4, Type, 4) == 0; }

// The chunk at At (its length field) lies wholly inside the file and its CRC
// (over type and data) is right.
bool WholeAndSound(const uint8_t* Data, size_t Size, size_t At) {
  if (Size < At || Size - At < 12) return false;
  const uint32_t length = BigEndian(Data + At);
  if (Size - At - 12 < length) return false;
  const uint8_t* type = Data + At + 4;
  return libdeflate_crc32(0, type, size_t(length) + 4) == BigEndian(type + 4 + length);
}

struct TDecompressorFree {
  void operator()(libdeflate_decompressor* D) const { libdeflate_free_decompressor(D); }
};

// A pixel's bytes as 16-bit lanes, read and written as one word of 4 or 8
// bytes: the filters that take the pixel to the left (Sub, Average, Paeth)
// go a pixel at a time, all its bytes at once, instead of a byte at a time.
// The word's bytes past the pixel are written as they were read from the
// filtered row (in place, the next pixel's, still filtered; elsewhere they
// are overwritten by the next pixel).
typedef uint8_t TBytes4 __attribute__((vector_size(4)));
typedef uint8_t TBytes8 __attribute__((vector_size(8)));
typedef int16_t TLanes4 __attribute__((vector_size(8)));
typedef int16_t TLanes8 __attribute__((vector_size(16)));

template <int Bpp, bool Swap>
struct TPixelWord {
  static_assert(!Swap || Bpp == 3 || Bpp == 4, "red and blue are swapped in 8-bit RGB and RGBA pixels only");
  static constexpr int kBytes = Bpp <= 4 ? 4 : 8;
  using TBytes = std::conditional_t<Bpp <= 4, TBytes4, TBytes8>;
  using TLanes = std::conditional_t<Bpp <= 4, TLanes4, TLanes8>;

  static TLanes Load(const uint8_t* P) {
    TBytes b;
    std::memcpy(&b, P, kBytes);
    return __builtin_convertvector(b, TLanes);
  }
  // The filtered word's lanes in the order they are written in.
  static TLanes Ordered(TLanes Raw) {
    if constexpr (Swap) return __builtin_shufflevector(Raw, Raw, 2, 1, 0, 3);
    else return Raw;
  }
  // The pixel's lanes of V, the rest of Raw (as read, not reordered).
  static void Store(TLanes V, TLanes Raw, uint8_t* P) {
    TLanes pixel{};
    for (int k = 0; k < Bpp; ++k) pixel[k] = -1;
    const TBytes b = __builtin_convertvector(pixel ? V : Raw, TBytes);
    std::memcpy(P, &b, kBytes);
  }
  // Where the byte written k-th of a pixel is read from.
  static constexpr size_t From(int K) { return size_t(Swap && K < 3 ? 2 - K : K); }
};

// Raw (the filtered row after its type byte) undone into Out a pixel at a
// time: Predict(left, up, upper left) gives each pixel's prediction; the
// pixels left of the row's first and the row above the picture's first are
// zeros. Every Sync.kChunk bytes the row tells how far it is done
// (Sync.Publish) and waits until Prior, the row above, is done far enough
// for the next stretch (Sync.Await). The row's last pixels, whose word would
// pass its end, go byte by byte.
template <int Bpp, bool Swap, class TPredict, class TSync>
[[gnu::always_inline]] inline void UndoByPixels(const uint8_t* Raw, const uint8_t* Prior, uint8_t* Out, size_t Bytes,
                                                TPredict Predict, TSync& Sync) {
  using TWord = TPixelWord<Bpp, Swap>;
  constexpr size_t kStretch = TSync::kChunk / Bpp * Bpp;
  typename TWord::TLanes left{}, upperLeft{};
  size_t mark = 0;  // where the next stretch starts
  auto stretch = [&](size_t I) {
    Sync.Publish(I);
    Sync.Await(std::min(I + kStretch + TWord::kBytes, Bytes));
    mark = I + kStretch;
  };
  size_t i = 0;
  if (TWord::kBytes <= Bytes) {
    // The next pixel's word is read before this one's is written: in place,
    // a read overlapping a write still under way stalls the processor.
    auto raw = TWord::Load(Raw);
    for (;;) {
      if (i >= mark) stretch(i);
      const auto up = TWord::Load(Prior + i);
      left = (TWord::Ordered(raw) + Predict(left, up, upperLeft)) & 255;
      upperLeft = up;
      const bool more = i + Bpp + TWord::kBytes <= Bytes;
      const auto next = more ? TWord::Load(Raw + i + Bpp) : raw;
      TWord::Store(left, raw, Out + i);
      i += Bpp;
      if (!more) break;
      raw = next;
    }
  }
  for (; i < Bytes; i += Bpp) {
    if (i >= mark) stretch(i);
    typename TWord::TLanes up{}, raw{};
    for (int k = 0; k < Bpp; ++k) {
      up[k] = Prior[i + size_t(k)];
      raw[k] = Raw[i + TWord::From(k)];
    }
    left = (raw + Predict(left, up, upperLeft)) & 255;
    for (int k = 0; k < Bpp; ++k) Out[i + size_t(k)] = uint8_t(left[k]);
    upperLeft = up;
  }
}

// One row of any filter type; false for a type that is none of PNG's.
template <int Bpp, bool Swap, class TSync>
bool UndoRow(uint8_t Type, const uint8_t* Raw, const uint8_t* Prior, uint8_t* Out, size_t Bytes, TSync& Sync) {
  switch (Type) {
    case 0:
      UndoByPixels<Bpp, Swap>(Raw, Prior, Out, Bytes, [](auto A, auto, auto) { return A & 0; }, Sync);
      return true;
    case 1: UndoByPixels<Bpp, Swap>(Raw, Prior, Out, Bytes, [](auto A, auto, auto) { return A; }, Sync); return true;
    case 2: UndoByPixels<Bpp, Swap>(Raw, Prior, Out, Bytes, [](auto, auto B, auto) { return B; }, Sync); return true;
    case 3:
      UndoByPixels<Bpp, Swap>(Raw, Prior, Out, Bytes, [](auto A, auto B, auto) { return (A + B) >> 1; }, Sync);
      return true;
    case 4:
      // Paeth: of left, up and upper left, the one nearest to left + up -
      // upper left, in that order on ties.
      UndoByPixels<Bpp, Swap>(
          Raw, Prior, Out, Bytes,
          [](auto A, auto B, auto C) {
            const auto p = B - C, q = A - C;
            const auto pa = p < 0 ? -p : p, pb = q < 0 ? -q : q, pc = p + q < 0 ? -(p + q) : p + q;
            return (pa <= pb) & (pa <= pc) ? A : pb <= pc ? B : C;
          },
          Sync);
      return true;
    default: return false;
  }
}

}  // namespace

// Rows are taken in turn by whichever thread comes for one. Each row's
// progress (its number and how many of its bytes are final, in one word, so
// it only grows) is kept in a slot of a ring; the row below reads it before
// reading the row as its prior row. A slot is reused by the row kSlots on,
// which is only taken once the row that read the slot is done, so a slot
// never shows progress its row has not made.
struct TUnfilterJob::TShared {
  static constexpr uint32_t kSlots = 16;
  // About a sixteenth of a photograph's row: short enough that the row
  // below starts soon after, long enough that the waits cost nothing.
  static constexpr size_t kChunk = 1024;
  // Spins of Await before it sleeps: some 50 us.
  static constexpr int kSpins = 2000;
  struct alignas(64) TSlot {
    std::atomic<uint64_t> Done{0};
  };

  TShared(const uint8_t* Filtered, size_t RowBytes, uint32_t Count, int PixelBytes, const TUnfilterTarget& Into)
      : Rows(Filtered), Bytes(RowBytes), RowCount(Count), Bpp(PixelBytes), Target(Into), Zeros(RowBytes) {}

  const uint8_t* Rows;
  size_t Bytes;
  uint32_t RowCount;
  int Bpp;
  TUnfilterTarget Target;
  std::vector<uint8_t> Zeros;  // the row above the first
  std::atomic<uint32_t> Next{0};
  std::atomic<bool> Failed{false};
  std::atomic<int> Sleepers{0};  // threads asleep in Await, whom Publish must wake
  TSlot Slots[kSlots];

  static uint64_t Progress(uint32_t Row, size_t Done) { return uint64_t(Row) << 32 | Done; }
  // Until row Row has its first Done bytes final. A row takes some 30 us
  // and its stretches a few each, while waking a thread asleep in the
  // kernel takes tens of microseconds under a hypervisor: the wait spins
  // first, and sleeps only when the row above has stalled (its thread
  // descheduled).
  void Await(uint32_t Row, size_t Done) {
    std::atomic<uint64_t>& slot = Slots[Row % kSlots].Done;
    const uint64_t wanted = Progress(Row, Done);
    for (int spin = 0; spin < kSpins; ++spin) {
      if (slot.load(std::memory_order_acquire) >= wanted) return;
      Relax();
    }
    Sleepers.fetch_add(1);
    for (uint64_t seen = slot.load(); seen < wanted; seen = slot.load()) slot.wait(seen);
    Sleepers.fetch_sub(1);
  }
  void Publish(uint32_t Row, size_t Done) {
    std::atomic<uint64_t>& slot = Slots[Row % kSlots].Done;
    slot.store(Progress(Row, Done));
    if (Sleepers.load() != 0) slot.notify_all();
  }
  static void Relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
  }

  // Row Y against row Y - 1's progress.
  struct TRowSync {
    static constexpr size_t kChunk = TShared::kChunk;
    TShared& Job;
    uint32_t Y;
    void Publish(size_t Done) { Job.Publish(Y, Done); }
    void Await(size_t Done) {
      if (Y > 0) Job.Await(Y - 1, Done);
    }
  };

  template <int Bpp, bool Swap>
  bool Work() {
    for (;;) {
      if (Failed.load(std::memory_order_relaxed)) return false;
      const uint32_t y = Next.fetch_add(1, std::memory_order_relaxed);
      if (y >= RowCount) return !Failed.load(std::memory_order_relaxed);
      if (y >= kSlots - 1) Await(y - (kSlots - 1), Bytes);  // its slot's last reader done
      const uint8_t* raw = Rows + (Bytes + 1) * y;
      const uint8_t* prior = y == 0 ? Zeros.data() : Target.First + Target.Stride * (ptrdiff_t(y) - 1);
      TRowSync sync{*this, y};
      if (!UndoRow<Bpp, Swap>(raw[0], raw + 1, prior, Target.First + Target.Stride * ptrdiff_t(y), Bytes, sync))
        Failed.store(true, std::memory_order_relaxed);
      // Done, or given up: either way the row below may go on.
      Publish(y, Bytes);
    }
  }
};

TUnfilterJob::TUnfilterJob(const uint8_t* Rows, size_t Bytes, uint32_t RowCount, int Bpp,
                           const TUnfilterTarget& Target)
    : FShared(std::make_unique<TShared>(Rows, Bytes, RowCount, Bpp, Target)) {}

TUnfilterJob::~TUnfilterJob() = default;

bool TUnfilterJob::Work() {
  TShared& s = *FShared;
  if (s.Target.SwapRedBlue) return s.Bpp == 3 ? s.Work<3, true>() : s.Work<4, true>();
  switch (s.Bpp) {
    case 1: return s.Work<1, false>();
    case 2: return s.Work<2, false>();
    case 3: return s.Work<3, false>();
    case 4: return s.Work<4, false>();
    case 6: return s.Work<6, false>();
    default: return s.Work<8, false>();
  }
}

bool UnfilterRows(const uint8_t* Rows, size_t Bytes, uint32_t RowCount, int Bpp, const TUnfilterTarget& Target,
                  int Threads) {
  TUnfilterJob job(Rows, Bytes, RowCount, Bpp, Target);
  const int count = int(std::clamp<int64_t>(Threads, 1, std::max<uint32_t>(RowCount, 1)));
  std::atomic<bool> failed{false};
  RunRowBands(count, count, [&](int, int64_t, int64_t) {
    if (!job.Work()) failed = true;
  });
  return !failed;
}

TInflatedRows::TInflatedRows(const uint8_t* Data, size_t Size, size_t Expected) : FData(Data), FExpected(Expected) {
  if (Expected == 0 || Expected > size_t(std::numeric_limits<int32_t>::max())) return;
  // The chunks before the first IDAT were read and checked by libspng.
  size_t at = 8;
  while (Size >= at + 12 && Size - at - 12 >= BigEndian(Data + at) && !IsType(Data + at, "IDAT")) {
    if (IsType(Data + at, "IEND")) return;
    at += 12 + BigEndian(Data + at);
  }
  FFirst = at;
  for (; WholeAndSound(Data, Size, at) && IsType(Data + at, "IDAT"); at += 12 + BigEndian(Data + at))
    FStreamBytes += BigEndian(Data + at);
  FEnd = at;
  // Then IEND, empty, ending the file: chunks after the image data are
  // libspng's to judge.
  if (FEnd == FFirst || !WholeAndSound(Data, Size, at) || !IsType(Data + at, "IEND") || BigEndian(Data + at) != 0 ||
      at + 12 != Size)
    return;
  try {
    GetFileMapForOverwrite(int32_t(Expected), FMapHandle, FBits);
  } catch (const EOutOfResources&) {
    FBits = nullptr;  // libspng's row-by-row decode needs no such block
  }
}

bool TInflatedRows::Inflate(uint8_t* Spare, size_t SpareBytes) {
  const std::unique_ptr<libdeflate_decompressor, TDecompressorFree> decompressor(libdeflate_alloc_decompressor());
  if (!decompressor) return false;
  const uint8_t* stream = FData + FFirst + 8;
  std::vector<uint8_t> own;
  if (FEnd - FFirst != 12 + FStreamBytes) {  // more than one chunk
    if (FStreamBytes > SpareBytes) {
      own.resize(FStreamBytes);
      Spare = own.data();
    }
    uint8_t* to = Spare;
    for (size_t c = FFirst; c < FEnd; c += 12 + BigEndian(FData + c)) {
      std::memcpy(to, FData + c + 8, BigEndian(FData + c));
      to += BigEndian(FData + c);
    }
    stream = Spare;
  }
  size_t read = 0, written = 0;
  const libdeflate_result result =
      libdeflate_zlib_decompress_ex(decompressor.get(), stream, FStreamBytes, FBits, FExpected, &read, &written);
  return result == LIBDEFLATE_SUCCESS && read == FStreamBytes && written == FExpected;
}

TInflatedRows::~TInflatedRows() {
  if (FBits != nullptr) ReleaseFileMap(FMapHandle, FBits);
}
