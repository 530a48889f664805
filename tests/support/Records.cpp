/*
 * Gives tests records that own their mapped pixel blocks, plus pixel access by storage row.
 * MakeRecord and MakeStreamRecord fill a 40-byte header and map a block through GetFileMap.
 * OwnedRecord's destructor and move assignment hand the block back through ReleaseFileMap. A
 * moved-from record has Bits set to null, so each block is released by one owner only. GetPixel
 * and SetPixel find a row by RecordStride and pack 1-, 4-, 8-, 24- and 32-bit values, and
 * PixelColor and PictureColors build on GetPixel.
 */
#include "tests/support/Records.h"

#include "dib/LuFileMap.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace testing_support {

// Only a record still holding Bits releases anything; a moved-from record has none.
OwnedRecord::~OwnedRecord() {
  if (Data.Bits != nullptr) ReleaseFileMap(Data.MapHandle, Data.Bits);
}

// A self-move leaves the record as it is. Otherwise the current block is released before o's is
// taken, and o drops its pointer so the block is not released twice.
OwnedRecord& OwnedRecord::operator=(OwnedRecord&& o) noexcept {
  if (this != &o) {
    if (Data.Bits != nullptr) ReleaseFileMap(Data.MapHandle, Data.Bits);
    Data = o.Data;
    o.Data.Bits = nullptr;
  }
  return *this;
}

// storageRow counts in storage order: for a positive biHeight, row 0 is the bottom row of the
// picture.
uint8_t* OwnedRecord::Row(int32_t storageRow) const {
  return static_cast<uint8_t*>(Data.Bits) + Stride() * storageRow;
}

namespace {

// Fields not set here keep their earlier values, which are zero because OwnedRecord
// value-initialises Data.
void FillHeader(BITMAPINFOHEADER& h, int32_t Width, int32_t Height, int BitCount, DWORD Compression, DWORD ClrUsed) {
  h.biSize = 40;
  h.biWidth = Width;
  h.biHeight = Height;
  h.biPlanes = 1;
  h.biBitCount = WORD(BitCount);
  h.biCompression = Compression;
  h.biClrUsed = ClrUsed;
}

}  // namespace

OwnedRecord MakeRecord(int32_t Width, int32_t Height, int BitCount, int ClrUsed) {
  OwnedRecord r;
  // A negative ClrUsed takes ColorsForBitCount's count for the depth.
  FillHeader(r.Data.Header, Width, Height, BitCount, BI_RGB,
             DWORD(ClrUsed < 0 ? ColorsForBitCount(BitCount) : ClrUsed));
  const int64_t size = UncompressedSize(Width, Height, BitCount);
  // A zero, negative or over-int32 size throws before any block is mapped.
  if (size <= 0 || size > INT32_MAX) throw std::invalid_argument("MakeRecord: bad size");
  r.Data.BitsSize = int32_t(size);
  GetFileMap(r.Data.BitsSize, r.Data.MapHandle, r.Data.Bits);
  return r;
}

OwnedRecord MakeStreamRecord(int32_t Width, int32_t Height, int BitCount, DWORD Compression,
                             const std::vector<uint8_t>& Bytes) {
  OwnedRecord r;
  FillHeader(r.Data.Header, Width, Height, BitCount, Compression, DWORD(ColorsForBitCount(BitCount)));
  r.Data.Header.biSizeImage = DWORD(Bytes.size());
  // At least one byte is mapped, so an empty stream still gets a block. BitsSize is then set back
  // to the stream's true length, for example 0 for empty input.
  r.Data.BitsSize = int32_t(std::max<size_t>(Bytes.size(), 1));
  GetFileMap(r.Data.BitsSize, r.Data.MapHandle, r.Data.Bits);
  if (!Bytes.empty()) std::memcpy(r.Data.Bits, Bytes.data(), Bytes.size());
  r.Data.BitsSize = int32_t(Bytes.size());
  return r;
}

OwnedRecord RandomRecord(std::mt19937& Rng, int32_t Width, int32_t Height, int BitCount, int Levels) {
  OwnedRecord r = MakeRecord(Width, Height, BitCount);
  std::uniform_int_distribution<int> byte(0, 255);
  for (auto& c : r.Data.Colors) c = RGBQUAD{BYTE(byte(Rng)), BYTE(byte(Rng)), BYTE(byte(Rng)), 0};
  const int32_t h = r.Height();
  // The largest index the depth holds: 1 for 1 bit, 15 for 4 bits, 255 for 8 bits. Only the
  // non-24-bit path uses it.
  const uint32_t maxIndex = BitCount == 24 ? 0xFFFFFF : (1u << BitCount) - 1;
  // Levels below 1 count as 1, so every level drawn is then 0.
  std::uniform_int_distribution<uint32_t> level(0, uint32_t(std::max(Levels, 1) - 1));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < Width; ++x) {
      uint32_t v;
      if (BitCount == 24) {
        // With fewer than 256 levels, a level is spread over 0 to 255. For example, Levels 3 gives
        // the channel values 0, 127 and 255.
        auto ch = [&] { return Levels >= 256 ? uint32_t(byte(Rng)) : level(Rng) * 255 / std::max(Levels - 1, 1); };
        v = (ch() << 16) | (ch() << 8) | ch();
      } else {
        // Levels above the depth's range are clamped. For example, with Levels 256 at 4 bits,
        // every level from 15 up becomes index 15.
        v = std::min(level(Rng), maxIndex);
      }
      SetPixel(r.Data, x, y, v);
    }
  return r;
}

uint32_t GetPixel(const TLuDIBData& Data, int32_t x, int32_t y) {
  const uint8_t* row = static_cast<const uint8_t*>(Data.Bits) + RecordStride(Data) * y;
  switch (Data.Header.biBitCount) {
    // The leftmost pixel sits in the high bit. For example, x 10 reads bit 5 of byte 1.
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    // Even columns sit in the high nibble and odd columns in the low nibble.
    case 4: return (x & 1) ? (row[x >> 1] & 15) : (row[x >> 1] >> 4);
    case 8: return row[x];
    // The bytes are stored blue, green, red; assembling them low to high yields 0xRRGGBB.
    case 24: return uint32_t(row[3 * x]) | (uint32_t(row[3 * x + 1]) << 8) | (uint32_t(row[3 * x + 2]) << 16);
    case 32:
      return uint32_t(row[4 * x]) | (uint32_t(row[4 * x + 1]) << 8) | (uint32_t(row[4 * x + 2]) << 16) |
             (uint32_t(row[4 * x + 3]) << 24);
    default: throw std::invalid_argument("GetPixel: bit count");
  }
}

void SetPixel(TLuDIBData& Data, int32_t x, int32_t y, uint32_t Value) {
  uint8_t* row = static_cast<uint8_t*>(Data.Bits) + RecordStride(Data) * y;
  switch (Data.Header.biBitCount) {
    case 1: {
      const uint8_t bit = uint8_t(0x80 >> (x & 7));
      // The bit is cleared, then set for any nonzero Value.
      row[x >> 3] = uint8_t((row[x >> 3] & ~bit) | (Value ? bit : 0));
      break;
    }
    case 4:
      if (x & 1) row[x >> 1] = uint8_t((row[x >> 1] & 0xF0) | (Value & 15));
      else row[x >> 1] = uint8_t((row[x >> 1] & 0x0F) | ((Value & 15) << 4));
      break;
    case 8: row[x] = uint8_t(Value); break;
    case 24:
      row[3 * x] = uint8_t(Value);
      row[3 * x + 1] = uint8_t(Value >> 8);
      row[3 * x + 2] = uint8_t(Value >> 16);
      break;
    case 32:
      // Bytes are written low to high, so GetPixel reads the same 0xAARRGGBB back.
      for (int i = 0; i < 4; ++i) row[4 * x + i] = uint8_t(Value >> (8 * i));
      break;
    default: throw std::invalid_argument("SetPixel: bit count");
  }
}

uint32_t PixelColor(const TLuDIBData& Data, int32_t x, int32_t y) {
  // 24-bit pixels are stored blue, green, red: GetPixel gives 0xRRGGBB already.
  const uint32_t v = GetPixel(Data, x, y);
  if (Data.Header.biBitCount >= 24) return v;
  const RGBQUAD& c = Data.Colors[v];
  return (uint32_t(c.rgbRed) << 16) | (uint32_t(c.rgbGreen) << 8) | c.rgbBlue;
}

std::vector<uint32_t> PictureColors(const TLuDIBData& Data) {
  const int32_t w = Data.Header.biWidth, h = AbsHeight(Data);
  std::vector<uint32_t> out;
  out.reserve(size_t(w) * size_t(h));
  for (int32_t row = 0; row < h; ++row) {
    // A positive biHeight stores the bottom row first, so picture row 0 reads storage row h-1. A
    // top-down record is read in its stored order.
    const int32_t y = Data.Header.biHeight > 0 ? h - 1 - row : row;
    for (int32_t x = 0; x < w; ++x) out.push_back(PixelColor(Data, x, y));
  }
  return out;
}

}  // namespace testing_support
