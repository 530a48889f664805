#include "dib/formats/png_unfilter.h"

#include <libdeflate.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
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

// Paeth's prediction: of left, up and upper left, the one nearest to
// left + up - upper left, in that order on ties.
inline uint8_t Paeth(int A, int B, int C) {
  const int pa = std::abs(B - C), pb = std::abs(A - C), pc = std::abs(A + B - 2 * C);
  return uint8_t(pa <= pb && pa <= pc ? A : pb <= pc ? B : C);
}

template <int Bpp>
bool Unfilter(uint8_t* Rows, size_t Bytes, uint32_t RowCount) {
  // The row above the first is all zeros.
  const std::vector<uint8_t> zeros(Bytes);
  const uint8_t* prior = zeros.data();
  for (uint32_t y = 0; y < RowCount; ++y, prior = Rows + 1, Rows += Bytes + 1) {
    uint8_t* row = Rows + 1;
    switch (Rows[0]) {
      case 0: break;
      case 1:
        for (size_t i = Bpp; i < Bytes; ++i) row[i] = uint8_t(row[i] + row[i - Bpp]);
        break;
      case 2:
        for (size_t i = 0; i < Bytes; ++i) row[i] = uint8_t(row[i] + prior[i]);
        break;
      case 3:
        for (size_t i = 0; i < Bpp && i < Bytes; ++i) row[i] = uint8_t(row[i] + (prior[i] >> 1));
        for (size_t i = Bpp; i < Bytes; ++i) row[i] = uint8_t(row[i] + ((row[i - Bpp] + prior[i]) >> 1));
        break;
      case 4:
        for (size_t i = 0; i < Bpp && i < Bytes; ++i) row[i] = uint8_t(row[i] + prior[i]);
        for (size_t i = Bpp; i < Bytes; ++i) row[i] = uint8_t(row[i] + Paeth(row[i - Bpp], prior[i], prior[i - Bpp]));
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
