// Test fixtures for image records: owned records that release their blocks,
// blank and random images, and pixel access that knows the row layout.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "palettra/LuDIBErrors.h"
#include "palettra/LuDIBRecord.h"

namespace testing_support {

// Owns the block of its record; tests hand Data to routines as source or
// destination and never release by hand.
struct OwnedRecord {
  TLuDIBData Data{};
  OwnedRecord() = default;
  explicit OwnedRecord(const TLuDIBData& d) : Data(d) {}
  ~OwnedRecord();
  OwnedRecord(const OwnedRecord&) = delete;
  OwnedRecord& operator=(const OwnedRecord&) = delete;
  OwnedRecord(OwnedRecord&& o) noexcept : Data(o.Data) { o.Data.Bits = nullptr; }
  OwnedRecord& operator=(OwnedRecord&& o) noexcept;

  uint8_t* Row(int32_t storageRow) const;
  int64_t Stride() const { return RecordStride(Data); }
  int32_t Width() const { return Data.Header.biWidth; }
  int32_t Height() const { return AbsHeight(Data); }
};

// A zero-filled uncompressed image (negative Height: top-down) with ClrUsed
// colour entries; the colour table is left black.
OwnedRecord MakeRecord(int32_t Width, int32_t Height, int BitCount, int ClrUsed = -1);
// A record whose block holds exactly Bytes (e.g. an RLE stream) with the given
// compression; the block is mapped to exactly Bytes.size() (at least 1) bytes.
OwnedRecord MakeStreamRecord(int32_t Width, int32_t Height, int BitCount, DWORD Compression,
                             const std::vector<uint8_t>& Bytes);
// A random palette image or 24-bit image; Colors filled with random entries.
OwnedRecord RandomRecord(std::mt19937& Rng, int32_t Width, int32_t Height, int BitCount, int Levels = 256);

// Pixel value at (x, storage row y): an index for 1/4/8 bits, 0xRRGGBB for
// 24, 0xAARRGGBB for 32.
uint32_t GetPixel(const TLuDIBData& Data, int32_t x, int32_t y);
void SetPixel(TLuDIBData& Data, int32_t x, int32_t y, uint32_t Value);
// The colour of a pixel as 0xRRGGBB (0xAARRGGBB for 32 bits), through the
// colour table for palette images.
uint32_t PixelColor(const TLuDIBData& Data, int32_t x, int32_t y);
// Pixels of an uncompressed image, picture rows top to bottom, as PixelColor gives them.
std::vector<uint32_t> PictureColors(const TLuDIBData& Data);

}  // namespace testing_support
