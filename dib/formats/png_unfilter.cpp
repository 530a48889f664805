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
#include "dib/formats/png_chunks.h"

namespace {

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

// Raw (a stretch of a filtered row) undone into Out a pixel at a time:
// Predict(left, up, upper left) gives each pixel's prediction from the
// pixels already undone (Prior: the row above). Left and UpperLeft are the
// pixels before the stretch's first (zeros at the row's start); the row
// above the picture's first is zeros. Every word read and written lies
// inside the stretch, so other threads may work on the stretches beside
// it; its last pixels, whose word would pass its end, go byte by byte.
template <int Bpp, bool Swap, class TPredict, class TLanes>
[[gnu::always_inline]] inline void UndoByPixels(const uint8_t* Raw, const uint8_t* Prior, uint8_t* Out, size_t Bytes,
                                                TPredict Predict, TLanes Left, TLanes UpperLeft) {
  using TWord = TPixelWord<Bpp, Swap>;
  size_t i = 0;
  if (TWord::kBytes <= Bytes) {
    // The next pixel's word is read before this one's is written: in place,
    // a read overlapping a write still under way stalls the processor.
    auto raw = TWord::Load(Raw);
    for (;;) {
      const auto up = TWord::Load(Prior + i);
      Left = (TWord::Ordered(raw) + Predict(Left, up, UpperLeft)) & 255;
      UpperLeft = up;
      const bool more = i + Bpp + TWord::kBytes <= Bytes;
      const auto next = more ? TWord::Load(Raw + i + Bpp) : raw;
      TWord::Store(Left, raw, Out + i);
      i += Bpp;
      if (!more) break;
      raw = next;
    }
  }
  for (; i < Bytes; i += Bpp) {
    TLanes up{}, raw{};
    for (int k = 0; k < Bpp; ++k) {
      up[k] = Prior[i + size_t(k)];
      raw[k] = Raw[i + TWord::From(k)];
    }
    Left = (raw + Predict(Left, up, UpperLeft)) & 255;
    for (int k = 0; k < Bpp; ++k) Out[i + size_t(k)] = uint8_t(Left[k]);
    UpperLeft = up;
  }
}

// PNG's five predictors, by filter type: Predict(left, up, upper left).
template <class TThen>
[[gnu::always_inline]] inline bool WithPredictor(uint8_t Type, TThen Then) {
  switch (Type) {
    case 0: Then([](auto A, auto, auto) { return A & 0; }); return true;
    case 1: Then([](auto A, auto, auto) { return A; }); return true;
    case 2: Then([](auto, auto B, auto) { return B; }); return true;
    case 3: Then([](auto A, auto B, auto) { return (A + B) >> 1; }); return true;
    case 4:
      // Paeth: of left, up and upper left, the one nearest to left + up -
      // upper left, in that order on ties.
      Then([](auto A, auto B, auto C) {
        // The absolute values by sign masks: a select on a lane's sign is
        // taken lane by lane in scalar code by the compiler.
        auto abs = [](auto V) {
          const auto sign = V >> 15;
          return (V ^ sign) - sign;
        };
        const auto p = B - C, q = A - C;
        const auto pa = abs(p), pb = abs(q), pc = abs(p + q);
        return (pa <= pb) & (pa <= pc) ? A : pb <= pc ? B : C;
      });
      return true;
    default: return false;
  }
}

// The pixel before a stretch (zeros at the row's start), read from Row.
template <int Bpp, bool Swap>
typename TPixelWord<Bpp, Swap>::TLanes PixelBefore(const uint8_t* Row, bool AtStart) {
  typename TPixelWord<Bpp, Swap>::TLanes before{};
  if (!AtStart)
    for (int k = 0; k < Bpp; ++k) before[k] = Row[k - Bpp];
  return before;
}

// A stretch of a row of any filter type; false for a type that is none of
// PNG's. Past the row's start, the pixel before the stretch is read from
// Out and Prior (it must be undone already).
template <int Bpp, bool Swap>
bool UndoStretch(uint8_t Type, const uint8_t* Raw, const uint8_t* Prior, uint8_t* Out, size_t Bytes, bool AtStart) {
  const auto left = PixelBefore<Bpp, Swap>(Out, AtStart), upperLeft = PixelBefore<Bpp, Swap>(Prior, AtStart);
  return WithPredictor(Type, [&](auto Predict) {
    UndoByPixels<Bpp, Swap>(Raw, Prior, Out, Bytes, Predict, left, upperLeft);
  });
}

// The same stretch of two rows, one under the other, in one pass: each
// pixel is a chain of dependent steps after the one to its left, and two
// rows' chains side by side keep the processor twice as busy. The lower
// row's pixel takes the upper row's, just undone, from a register. Raw and
// Out: the two rows' filtered and undone stretches; Prior: the row above
// the upper one. 8-bit RGB and RGBA pixels only (each pair of filter types
// is a loop of its own).
template <int Bpp, bool Swap, class TPredict1, class TPredict2, class TLanes>
[[gnu::always_inline]] inline void UndoTwoByPixels(const uint8_t* const (&Raw)[2], const uint8_t* Prior,
                                                   uint8_t* const (&Out)[2], size_t Bytes, TPredict1 Predict1,
                                                   TPredict2 Predict2, TLanes Left1, TLanes UpperLeft1,
                                                   TLanes Left2) {
  using TWord = TPixelWord<Bpp, Swap>;
  static_assert(TWord::kBytes == 4, "pixels of 3 or 4 bytes");
  size_t i = 0;
  for (; i + TWord::kBytes <= Bytes; i += Bpp) {
    const auto raw1 = TWord::Load(Raw[0] + i), raw2 = TWord::Load(Raw[1] + i);
    const auto up = TWord::Load(Prior + i);
    const auto above = (TWord::Ordered(raw1) + Predict1(Left1, up, UpperLeft1)) & 255;
    Left2 = (TWord::Ordered(raw2) + Predict2(Left2, above, Left1)) & 255;
    Left1 = above;
    UpperLeft1 = up;
    TWord::Store(Left1, raw1, Out[0] + i);
    TWord::Store(Left2, raw2, Out[1] + i);
  }
  for (; i < Bytes; i += Bpp) {
    TLanes up{}, raw1{}, raw2{};
    for (int k = 0; k < Bpp; ++k) {
      up[k] = Prior[i + size_t(k)];
      raw1[k] = Raw[0][i + TWord::From(k)];
      raw2[k] = Raw[1][i + TWord::From(k)];
    }
    const auto above = (raw1 + Predict1(Left1, up, UpperLeft1)) & 255;
    Left2 = (raw2 + Predict2(Left2, above, Left1)) & 255;
    Left1 = above;
    UpperLeft1 = up;
    for (int k = 0; k < Bpp; ++k) {
      Out[0][i + size_t(k)] = uint8_t(Left1[k]);
      Out[1][i + size_t(k)] = uint8_t(Left2[k]);
    }
  }
}

// Two rows' stretches (Types: their filter types, both one of PNG's).
template <int Bpp, bool Swap>
void UndoTwoStretches(const uint8_t (&Types)[2], const uint8_t* const (&Raw)[2], const uint8_t* Prior,
                      uint8_t* const (&Out)[2], size_t Bytes, bool AtStart) {
  const auto left1 = PixelBefore<Bpp, Swap>(Out[0], AtStart), upperLeft1 = PixelBefore<Bpp, Swap>(Prior, AtStart);
  const auto left2 = PixelBefore<Bpp, Swap>(Out[1], AtStart);
  WithPredictor(Types[0], [&](auto Predict1) {
    WithPredictor(Types[1], [&](auto Predict2) {
      UndoTwoByPixels<Bpp, Swap>(Raw, Prior, Out, Bytes, Predict1, Predict2, left1, upperLeft1, left2);
    });
  });
}

}  // namespace

// The rows are cut into columns (stretches of whole pixels), each taken by
// one thread as it comes, top row to bottom. A column's pixels need only
// the column left of it done on the same row (the left and upper-left
// pixels at its edge), so each thread waits on one other and the first
// never waits: a thread that is descheduled or comes late holds back only
// the columns right of its own.
struct TUnfilterJob::TShared {
  // Columns a thread: one that comes late finds the others' work left.
  static constexpr int kColumnsAThread = 2;
  // Narrower columns cost more in their edges than threads gain.
  static constexpr size_t kLeastColumnBytes = 512;
  // Spins of Await before it sleeps: some 50 us. A row of a column takes
  // some 10 us, while waking a thread asleep in the kernel takes tens of
  // microseconds under a hypervisor.
  static constexpr int kSpins = 2000;
  struct alignas(64) TColumn {
    std::atomic<uint32_t> RowsDone{0};
  };

  TShared(const uint8_t* Filtered, size_t RowBytes, uint32_t Count, int PixelBytes, const TUnfilterTarget& Into,
          int Threads)
      : Rows(Filtered), Bytes(RowBytes), RowCount(Count), Bpp(PixelBytes), Target(Into), Zeros(RowBytes) {
    const size_t pixels = Bytes / size_t(Bpp);
    const size_t most = std::max<size_t>(Bytes / kLeastColumnBytes, 1);
    const size_t wanted = Threads > 1 ? size_t(Threads) * kColumnsAThread : 1;
    Columns = std::vector<TColumn>(std::min<size_t>({wanted, most, pixels}));
    ColumnStart.resize(Columns.size() + 1);
    for (size_t c = 0; c <= Columns.size(); ++c) ColumnStart[c] = pixels * c / Columns.size() * size_t(Bpp);
  }

  const uint8_t* Rows;
  size_t Bytes;
  uint32_t RowCount;
  int Bpp;
  TUnfilterTarget Target;
  std::vector<uint8_t> Zeros;  // the row above the first
  std::vector<TColumn> Columns;
  std::vector<size_t> ColumnStart;  // byte offsets, and the row's end
  std::atomic<size_t> Next{0};
  std::atomic<bool> Failed{false};
  std::atomic<int> Sleepers{0};  // threads asleep in Await, whom Publish must wake

  // Until column C has more than Y rows done.
  void Await(size_t C, uint32_t Y) {
    std::atomic<uint32_t>& done = Columns[C].RowsDone;
    for (int spin = 0; spin < kSpins; ++spin) {
      if (done.load(std::memory_order_acquire) > Y) return;
      Relax();
    }
    Sleepers.fetch_add(1);
    for (uint32_t seen = done.load(); seen <= Y; seen = done.load()) done.wait(seen);
    Sleepers.fetch_sub(1);
  }
  void Publish(size_t C, uint32_t Rows) {
    Columns[C].RowsDone.store(Rows);
    if (Sleepers.load() != 0) Columns[C].RowsDone.notify_all();
  }
  static void Relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
  }

  template <int Bpp, bool Swap>
  bool Work() {
    for (;;) {
      if (Failed.load(std::memory_order_relaxed)) return false;
      const size_t c = Next.fetch_add(1, std::memory_order_relaxed);
      if (c >= Columns.size()) return !Failed.load(std::memory_order_relaxed);
      const size_t start = ColumnStart[c], bytes = ColumnStart[c + 1] - start;
      for (uint32_t y = 0; y < RowCount;) {
        const uint8_t* raw = Rows + (Bytes + 1) * y;
        const uint8_t* prior = y == 0 ? Zeros.data() : Target.First + Target.Stride * (ptrdiff_t(y) - 1);
        uint8_t* out = Target.First + Target.Stride * ptrdiff_t(y);
        if constexpr (Bpp == 3 || Bpp == 4) {
          const uint8_t* next = raw + Bytes + 1;
          if (y + 1 < RowCount && raw[0] <= 4 && next[0] <= 4) {
            if (c > 0) Await(c - 1, y + 1);
            const uint8_t types[2] = {raw[0], next[0]};
            const uint8_t* const raws[2] = {raw + 1 + start, next + 1 + start};
            uint8_t* const outs[2] = {out + start, out + Target.Stride + start};
            UndoTwoStretches<Bpp, Swap>(types, raws, prior + start, outs, bytes, start == 0);
            if (Target.Done) {
              Target.Done(y, start, bytes);
              Target.Done(y + 1, start, bytes);
            }
            y += 2;
            Publish(c, y);
            continue;
          }
        }
        if (c > 0) Await(c - 1, y);
        if (!UndoStretch<Bpp, Swap>(raw[0], raw + 1 + start, prior + start, out + start, bytes, start == 0)) {
          Failed.store(true, std::memory_order_relaxed);
          Publish(c, RowCount);  // the columns right of it go on to the same row and stop there
          return false;
        }
        if (Target.Done) Target.Done(y, start, bytes);
        ++y;
        Publish(c, y);
      }
    }
  }
};

TUnfilterJob::TUnfilterJob(const uint8_t* Rows, size_t Bytes, uint32_t RowCount, int Bpp,
                           const TUnfilterTarget& Target, int Threads)
    : FShared(std::make_unique<TShared>(Rows, Bytes, RowCount, Bpp, Target, Threads)) {}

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
  TUnfilterJob job(Rows, Bytes, RowCount, Bpp, Target, Threads);
  const int count = std::max(Threads, 1);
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
  // Then a chunk that is not one more IDAT (an IDAT chunk cut or under a
  // wrong CRC is libspng's to report).
  if (FEnd == FFirst || Size - at < 12 || IsType(Data + at, "IDAT")) return;
  FPlainEnd = WholeAndSound(Data, Size, at) && IsType(Data + at, "IEND") && BigEndian(Data + at) == 0 && at + 12 == Size;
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
