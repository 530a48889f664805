#include "dib/formats/png_unfilter.h"

#include <libdeflate.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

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
// The word's bytes past the pixel (the next pixel's, still filtered) are
// written back as they were read.
typedef uint8_t TBytes4 __attribute__((vector_size(4)));
typedef uint8_t TBytes8 __attribute__((vector_size(8)));
typedef int16_t TLanes4 __attribute__((vector_size(8)));
typedef int16_t TLanes8 __attribute__((vector_size(16)));

template <int Bpp>
struct TPixelWord {
  static constexpr int kBytes = Bpp <= 4 ? 4 : 8;
  using TBytes = std::conditional_t<Bpp <= 4, TBytes4, TBytes8>;
  using TLanes = std::conditional_t<Bpp <= 4, TLanes4, TLanes8>;

  static TLanes Load(const uint8_t* P) {
    TBytes b;
    std::memcpy(&b, P, kBytes);
    return __builtin_convertvector(b, TLanes);
  }
  // The pixel's lanes of V, the rest of Raw.
  static void Store(TLanes V, TLanes Raw, uint8_t* P) {
    TLanes pixel{};
    for (int k = 0; k < Bpp; ++k) pixel[k] = -1;
    const TBytes b = __builtin_convertvector(pixel ? V : Raw, TBytes);
    std::memcpy(P, &b, kBytes);
  }
};

// Row (after its type byte) undone a pixel at a time: Predict(left, up,
// upper left) gives each pixel's prediction; the pixels left of the row's
// first and the row above the picture's first are zeros. Prior has a word's
// room after the row; the row's last pixels, without it, go byte by byte.
template <int Bpp, class TPredict>
[[gnu::always_inline]] inline void UndoByPixels(uint8_t* Row, const uint8_t* Prior, size_t Bytes, TPredict Predict) {
  using TWord = TPixelWord<Bpp>;
  typename TWord::TLanes left{}, upperLeft{};
  size_t i = 0;
  if (TWord::kBytes <= Bytes) {
    // The next pixel's word is read before this one's is written: a read
    // overlapping a write still under way stalls the processor.
    auto raw = TWord::Load(Row);
    for (;;) {
      const auto up = TWord::Load(Prior + i);
      left = (raw + Predict(left, up, upperLeft)) & 255;
      upperLeft = up;
      const bool more = i + Bpp + TWord::kBytes <= Bytes;
      const auto next = more ? TWord::Load(Row + i + Bpp) : raw;
      TWord::Store(left, raw, Row + i);
      i += Bpp;
      if (!more) break;
      raw = next;
    }
  }
  for (; i < Bytes; i += Bpp) {
    typename TWord::TLanes up{}, raw{};
    for (int k = 0; k < Bpp; ++k) {
      up[k] = Prior[i + size_t(k)];
      raw[k] = Row[i + size_t(k)];
    }
    left = (raw + Predict(left, up, upperLeft)) & 255;
    for (int k = 0; k < Bpp; ++k) Row[i + size_t(k)] = uint8_t(left[k]);
    upperLeft = up;
  }
}

template <int Bpp>
bool Unfilter(uint8_t* Rows, size_t Bytes, uint32_t RowCount) {
  // The row above the first is all zeros (and a word more, see UndoByPixels;
  // every other row above has the next row's bytes after it).
  const std::vector<uint8_t> zeros(Bytes + 8);
  const uint8_t* prior = zeros.data();
  for (uint32_t y = 0; y < RowCount; ++y, prior = Rows + 1, Rows += Bytes + 1) {
    uint8_t* row = Rows + 1;
    switch (Rows[0]) {
      case 0: break;
      case 1: UndoByPixels<Bpp>(row, prior, Bytes, [](auto A, auto, auto) { return A; }); break;
      case 2:
        for (size_t i = 0; i < Bytes; ++i) row[i] = uint8_t(row[i] + prior[i]);
        break;
      case 3:
        UndoByPixels<Bpp>(row, prior, Bytes, [](auto A, auto B, auto) { return (A + B) >> 1; });
        break;
      case 4:
        // Paeth: of left, up and upper left, the one nearest to left + up -
        // upper left, in that order on ties.
        UndoByPixels<Bpp>(row, prior, Bytes, [](auto A, auto B, auto C) {
          const auto p = B - C, q = A - C;
          const auto pa = p < 0 ? -p : p, pb = q < 0 ? -q : q, pc = p + q < 0 ? -(p + q) : p + q;
          return (pa <= pb) & (pa <= pc) ? A : pb <= pc ? B : C;
        });
        break;
      default: return false;
    }
  }
  return true;
}

}  // namespace

bool UnfilterRows(uint8_t* Rows, size_t Bytes, uint32_t RowCount, int Bpp) {
  switch (Bpp) {
    case 1: return Unfilter<1>(Rows, Bytes, RowCount);
    case 2: return Unfilter<2>(Rows, Bytes, RowCount);
    case 3: return Unfilter<3>(Rows, Bytes, RowCount);
    case 4: return Unfilter<4>(Rows, Bytes, RowCount);
    case 6: return Unfilter<6>(Rows, Bytes, RowCount);
    default: return Unfilter<8>(Rows, Bytes, RowCount);
  }
}

TInflatedRows::TInflatedRows(const uint8_t* Data, size_t Size, size_t Expected) {
  if (Expected == 0 || Expected > size_t(std::numeric_limits<int32_t>::max())) return;
  // The chunks before the first IDAT were read and checked by libspng.
  size_t at = 8;
  while (Size >= at + 12 && Size - at - 12 >= BigEndian(Data + at) && !IsType(Data + at, "IDAT")) {
    if (IsType(Data + at, "IEND")) return;
    at += 12 + BigEndian(Data + at);
  }
  // The IDAT chunks, their data joined unless there is only one.
  const uint8_t* stream = nullptr;
  size_t streamBytes = 0;
  std::vector<uint8_t> joined;
  const size_t first = at;
  size_t count = 0;
  for (; WholeAndSound(Data, Size, at) && IsType(Data + at, "IDAT"); at += 12 + BigEndian(Data + at)) ++count;
  if (count == 0) return;
  if (count == 1) {
    stream = Data + first + 8;
    streamBytes = BigEndian(Data + first);
  } else {
    joined.reserve(at - first);
    for (size_t c = first; c < at; c += 12 + BigEndian(Data + c))
      joined.insert(joined.end(), Data + c + 8, Data + c + 8 + BigEndian(Data + c));
    stream = joined.data();
    streamBytes = joined.size();
  }
  // Then IEND, empty, ending the file: chunks after the image data are
  // libspng's to judge.
  if (!WholeAndSound(Data, Size, at) || !IsType(Data + at, "IEND") || BigEndian(Data + at) != 0 ||
      at + 12 != Size)
    return;

  const std::unique_ptr<libdeflate_decompressor, TDecompressorFree> decompressor(libdeflate_alloc_decompressor());
  if (!decompressor) return;
  try {
    GetFileMapForOverwrite(int32_t(Expected), FMapHandle, FBits);
  } catch (const EOutOfResources&) {
    return;  // libspng's row-by-row decode needs no such block
  }
  size_t read = 0, written = 0;
  const libdeflate_result result = libdeflate_zlib_decompress_ex(decompressor.get(), stream, streamBytes, FBits,
                                                                 Expected, &read, &written);
  if (result != LIBDEFLATE_SUCCESS || read != streamBytes || written != Expected) {
    ReleaseFileMap(FMapHandle, FBits);
    FMapHandle = nullptr;
    FBits = nullptr;
  }
}

TInflatedRows::~TInflatedRows() {
  if (FBits != nullptr) ReleaseFileMap(FMapHandle, FBits);
}
