// Test fixtures for TLuDIB: loading an image built by BmpBuilder, packed DIBs
// in global blocks that free themselves, and picture access of an object.
#pragma once

#include <cstdint>
#include <vector>

#include "palettra/LuDIB.h"
#include "tests/support/BmpBuilder.h"

namespace testing_support {

// Loads the BMP file described by Layout into Dib.
void LoadBmp(TLuDIB& Dib, const BmpLayout& Layout);
// The packed DIB of a layout: its BMP file without the 14-byte file header.
std::vector<uint8_t> PackedDIB(const BmpLayout& Layout);
// The bytes of a global block.
std::vector<uint8_t> BlockBytes(HGLOBAL Block);

// A global block holding the given bytes, freed at the end of its scope.
class OwnedGlobal {
 public:
  explicit OwnedGlobal(const std::vector<uint8_t>& Bytes);
  explicit OwnedGlobal(HGLOBAL Block) : FHandle(Block) {}
  ~OwnedGlobal();
  OwnedGlobal(const OwnedGlobal&) = delete;
  OwnedGlobal& operator=(const OwnedGlobal&) = delete;
  HGLOBAL Handle() const { return FHandle; }

 private:
  HGLOBAL FHandle = nullptr;
};

// The stored pixel bytes of an object's image.
std::vector<uint8_t> PixelBytes(const TLuDIB& Dib);

}  // namespace testing_support
