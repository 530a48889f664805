#include "palettra/LuDIBRecord.h"

#include <limits>

int32_t ColorsForBitCount(int32_t BitCount) {
  switch (BitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

int64_t RecordStride(const TLuDIBData& Data) { return DibStride(Data.Header.biWidth, Data.Header.biBitCount); }

int64_t UncompressedSize(int32_t Width, int32_t Height, int32_t BitCount) {
  const int64_t h = Height < 0 ? -int64_t(Height) : int64_t(Height);
  const int64_t stride = DibStride(Width, BitCount);
  // A 24- or 32-bit stride of 2^31 pixels times 2^31 rows passes 2^63: such
  // sizes saturate, and every caller refuses them as too large.
  if (stride > 0 && h > std::numeric_limits<int64_t>::max() / stride) return std::numeric_limits<int64_t>::max();
  return stride * h;
}
