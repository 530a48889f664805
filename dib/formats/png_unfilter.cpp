#include "dib/formats/png_unfilter.h"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include "dib/formats/block_prefault.h"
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

// Rows First .. End - 1, two at a time where both are in the range (and
// their types are PNG's: the single row's path judges one that is not).
template <int Bpp, bool Swap>
bool UndoRows(const TFilteredRows& Rows, uint32_t First, uint32_t End, const TUnfilterTarget& Target,
              const uint8_t* Zeros) {
  const size_t bytes = Rows.Bytes;
  for (uint32_t y = First; y < End;) {
    const uint8_t* raw = Rows.Row(y);
    const uint8_t* prior = y == 0 ? Zeros : Target.First + Target.Stride * (ptrdiff_t(y) - 1);
    uint8_t* out = Target.First + Target.Stride * ptrdiff_t(y);
    if constexpr (Bpp == 3 || Bpp == 4) {
      if (y + 1 < End) {
        const uint8_t* next = Rows.Row(y + 1);
        if (raw[0] <= 4 && next[0] <= 4) {
          const uint8_t types[2] = {raw[0], next[0]};
          const uint8_t* const raws[2] = {raw + 1, next + 1};
          uint8_t* const outs[2] = {out, out + Target.Stride};
          UndoTwoStretches<Bpp, Swap>(types, raws, prior, outs, bytes, true);
          if (Target.Done) {
            Target.Done(y, 0, bytes);
            Target.Done(y + 1, 0, bytes);
          }
          y += 2;
          continue;
        }
      }
    }
    if (!UndoStretch<Bpp, Swap>(raw[0], raw + 1, prior, out, bytes, true)) return false;
    if (Target.Done) Target.Done(y, 0, bytes);
    ++y;
  }
  return true;
}

// The filters' work for one pixel size, read from the rows ahead of the
// target: a stretch of rows at a time.
class TRowUndoer {
 public:
  TRowUndoer(size_t Bytes, int Bpp, const TUnfilterTarget& Target) : FZeros(Bytes), FBpp(Bpp), FTarget(Target) {}

  bool Undo(const TFilteredRows& Rows, uint32_t First, uint32_t End) const {
    const uint8_t* zeros = FZeros.data();
    if (FTarget.SwapRedBlue)
      return FBpp == 3 ? UndoRows<3, true>(Rows, First, End, FTarget, zeros)
                       : UndoRows<4, true>(Rows, First, End, FTarget, zeros);
    switch (FBpp) {
      case 1: return UndoRows<1, false>(Rows, First, End, FTarget, zeros);
      case 2: return UndoRows<2, false>(Rows, First, End, FTarget, zeros);
      case 3: return UndoRows<3, false>(Rows, First, End, FTarget, zeros);
      case 4: return UndoRows<4, false>(Rows, First, End, FTarget, zeros);
      case 6: return UndoRows<6, false>(Rows, First, End, FTarget, zeros);
      default: return UndoRows<8, false>(Rows, First, End, FTarget, zeros);
    }
  }

 private:
  std::vector<uint8_t> FZeros;  // the row above the first
  int FBpp;
  const TUnfilterTarget& FTarget;
};

// Until Value reaches Least (a failure sets it past any).
void Wait(const std::atomic<uint32_t>& Value, uint32_t Least) {
  for (uint32_t seen = Value.load(std::memory_order_acquire); seen < Least; seen = Value.load(std::memory_order_acquire))
    Value.wait(seen);
}

// A stretch of the ring: about this many bytes of rows (an even count of
// them, so rows go two at a time), small enough to stay in the cache
// between the inflate and the filters.
constexpr size_t kStretchBytes = 128 << 10;
constexpr uint32_t kStretches = 4;  // in the ring

// The target's rows faulted in ahead of the filters, a huge page's worth of
// rows at a time, by whichever thread would otherwise wait: when first
// touches are dear the filters fall behind the inflate, which then waits
// for room in the ring, and its wait is spent on the pages the filters are
// about to write.
class TTargetPrefault {
 public:
  TTargetPrefault(const TUnfilterTarget& Target, size_t Bytes, uint32_t RowCount)
      : FTarget(Target), FBytes(Bytes), FRowCount(RowCount),
        FStep(uint32_t(std::clamp<size_t>(kStepBytes / std::max<size_t>(std::abs(Target.Stride), 1), 1, RowCount))) {}

  // Faults in the next rows not yet undone (Undone: how many are); false
  // when none are left to do.
  bool Next(const std::atomic<uint32_t>& Undone) {
    if (FUnsupported.load(std::memory_order_relaxed)) return false;
    uint32_t first = FNext.fetch_add(FStep, std::memory_order_relaxed);
    if (first >= FRowCount) return false;
    const uint32_t end = std::min(FRowCount, first + FStep);
    first = std::max(first, std::min(Undone.load(std::memory_order_relaxed), end));
    if (first == end) return true;  // the filters are there already
    const ptrdiff_t stride = FTarget.Stride;
    uint8_t* low = FTarget.First + (stride < 0 ? stride * ptrdiff_t(end - 1) : stride * ptrdiff_t(first));
    const size_t length = size_t(std::abs(stride)) * (end - first - 1) + FBytes;
    if (!PrefaultBlock(low, length)) FUnsupported = true;
    return true;
  }

 private:
  static constexpr size_t kStepBytes = size_t(2) << 20;
  const TUnfilterTarget& FTarget;
  size_t FBytes;
  uint32_t FRowCount;
  uint32_t FStep;
  std::atomic<uint32_t> FNext{0};
  std::atomic<bool> FUnsupported{false};
};

// The zlib header (CMF, FLG) as zlib and libspng take it: deflate, a window
// of at most 32 KB, the check bits right, no preset dictionary.
bool PlainZlibHeader(uint8_t Cmf, uint8_t Flg) {
  return (Cmf & 15) == 8 && (Cmf >> 4) <= 7 && (uint32_t(Cmf) << 8 | Flg) % 31 == 0 && (Flg & 0x20) == 0;
}

}  // namespace

bool UnfilterRows(const TFilteredRows& Rows, uint32_t First, uint32_t End, int Bpp, const TUnfilterTarget& Target) {
  return TRowUndoer(Rows.Bytes, Bpp, Target).Undo(Rows, First, End);
}

struct TImageDataStream::TState : inflate_state {};

TImageDataStream::TImageDataStream(const uint8_t* Data, size_t Size) : FData(Data) {
  // The chunks before the first IDAT were read and checked by libspng.
  size_t at = 8;
  while (Size >= at + 12 && Size - at - 12 >= BigEndian(Data + at) && !IsType(Data + at, "IDAT")) {
    if (IsType(Data + at, "IEND")) return;
    at += 12 + BigEndian(Data + at);
  }
  FFirst = FNext = at;
  uint8_t head[2];
  size_t got = 0;
  for (; WholeAndSound(Data, Size, at) && IsType(Data + at, "IDAT"); at += 12 + BigEndian(Data + at))
    for (uint32_t i = 0; i < BigEndian(Data + at) && got < 2; ++i) head[got++] = Data[at + 8 + i];
  FEnd = at;
  // Then a chunk that is not one more IDAT (an IDAT chunk cut or under a
  // wrong CRC is libspng's to report).
  if (FEnd == FFirst || Size - at < 12 || IsType(Data + at, "IDAT")) return;
  if (got < 2 || !PlainZlibHeader(head[0], head[1])) return;
  FPlainEnd = WholeAndSound(Data, Size, at) && IsType(Data + at, "IEND") && BigEndian(Data + at) == 0 && at + 12 == Size;
  FState.reset(new TState{});
  isal_inflate_init(FState.get());
  FState->crc_flag = ISAL_ZLIB;
}

TImageDataStream::~TImageDataStream() = default;

bool TImageDataStream::Feed() {
  if (FNext == FEnd) return false;
  const uint32_t length = BigEndian(FData + FNext);
  FState->next_in = const_cast<uint8_t*>(FData + FNext + 8);
  FState->avail_in = length;
  FNext += 12 + length;
  return true;
}

// One call of the inflate, with the next chunk's data first when the last
// is used up (the inflate may still hold input of its own, in its bit
// buffer): false on damage or when nothing moved.
bool TImageDataStream::Step() {
  inflate_state& s = *FState;
  if (s.avail_in == 0 && Feed()) return true;  // maybe an empty chunk: the next step tries again
  const uint32_t in = s.avail_in, out = s.avail_out;
  const int32_t bits = s.read_in_length;
  const isal_block_state state = s.block_state;
  if (isal_inflate(&s) != ISAL_DECOMP_OK) return false;
  return s.avail_in != in || s.avail_out != out || s.read_in_length != bits || s.block_state != state;
}

bool TImageDataStream::Inflate(uint8_t* To, size_t Bytes) {
  inflate_state& s = *FState;
  s.next_out = To;
  s.avail_out = uint32_t(Bytes);
  while (s.avail_out > 0) {
    if (s.block_state == ISAL_BLOCK_FINISH || !Step()) return false;  // ended early, or damaged
  }
  return true;
}

bool TImageDataStream::Ends() {
  inflate_state& s = *FState;
  // One byte of room: the stream must end without filling it.
  uint8_t more;
  s.next_out = &more;
  s.avail_out = 1;
  while (s.block_state != ISAL_BLOCK_FINISH)
    if (!Step() || s.avail_out == 0) return false;
  // Input the inflate took in ahead but did not use is left in its bit
  // buffer: whole bytes there follow the stream too.
  if (s.avail_in != 0 || s.read_in_length >= 8) return false;
  while (Feed())
    if (s.avail_in != 0) return false;
  return true;
}

bool InflateAndUnfilter(TImageDataStream& Stream, size_t Bytes, uint32_t RowCount, int Bpp,
                        const TUnfilterTarget& Target, int Threads, uint8_t* InPlace) {
  if (RowCount == 0) return Stream.Ends();
  const size_t rowBytes = Bytes + 1;
  const uint32_t stretch = std::min<uint32_t>(
      RowCount, uint32_t(std::clamp<size_t>(kStretchBytes / rowBytes / 2 * 2, 2, std::numeric_limits<uint32_t>::max())));
  std::vector<uint8_t> ring;
  if (InPlace == nullptr) ring.resize(rowBytes * stretch * kStretches);
  const TFilteredRows rows{InPlace != nullptr ? InPlace : ring.data(), Bytes,
                           InPlace != nullptr ? RowCount : stretch * kStretches};
  const TRowUndoer undoer(Bytes, Bpp, Target);
  auto inflate = [&](uint32_t First) {
    const uint32_t end = std::min(RowCount, First + stretch);
    uint8_t* to = const_cast<uint8_t*>(rows.Row(First));
    return Stream.Inflate(to, rowBytes * (end - First)) && (end < RowCount || Stream.Ends());
  };
  auto inTurn = [&] {
    for (uint32_t y = 0; y < RowCount; y += stretch)
      if (!inflate(y) || !undoer.Undo(rows, y, std::min(RowCount, y + stretch))) return false;
    return true;
  };
  if (Threads <= 1) return inTurn();
  // The inflate on a thread of its own, the filters on the calling thread
  // right behind it; each waits for the other only at the ring's ends. (Not
  // RunRowBands: a band it cannot give a thread runs before the others,
  // and the inflate would wait there for filters that never come.)
  std::atomic<uint32_t> inflated{0}, undone{0};
  std::atomic<bool> failed{false};
  constexpr uint32_t kFailed = std::numeric_limits<uint32_t>::max();  // past any row count
  auto fail = [&] {
    failed = true;
    for (std::atomic<uint32_t>* progress : {&inflated, &undone}) {
      progress->store(kFailed);
      progress->notify_all();
    }
  };
  // Only a target apart from the rows: rows undone in place are first
  // written by the inflate itself.
  TTargetPrefault prefault(Target, Bytes, RowCount);
  auto waitOrPrefault = [&](const std::atomic<uint32_t>& Progress, uint32_t Least) {
    while (Progress.load(std::memory_order_acquire) < Least)
      if (InPlace != nullptr || !prefault.Next(undone)) return Wait(Progress, Least);
  };
  auto produce = [&] {
    for (uint32_t y = 0; y < RowCount && !failed; y += stretch) {
      // The stretch's place in the ring is free once the rows that were
      // there are undone.
      if (InPlace == nullptr && y >= rows.RingRows) waitOrPrefault(undone, y - rows.RingRows + stretch);
      if (failed) return;
      if (!inflate(y)) return fail();
      inflated.store(std::min(RowCount, y + stretch), std::memory_order_release);
      inflated.notify_all();
    }
  };
  auto consume = [&] {
    for (uint32_t y = 0; y < RowCount;) {
      waitOrPrefault(inflated, y + 1);
      const uint32_t end = inflated.load(std::memory_order_acquire);
      if (end == kFailed) return;
      if (!undoer.Undo(rows, y, end)) return fail();
      y = end;
      undone.store(y, std::memory_order_release);
      undone.notify_all();
    }
  };
  std::thread inflater;
  try {
    inflater = std::thread(produce);
  } catch (const std::system_error&) {
    return inTurn();  // no thread to be had
  }
  try {
    consume();
  } catch (...) {
    fail();
    inflater.join();
    throw;
  }
  inflater.join();
  return !failed;
}
