/*
 * Test helpers that turn BmpBuilder layouts into loaded objects or packed DIBs, and copy bytes out
 * of global blocks and objects. OwnedGlobal either allocates and fills a block or adopts an
 * existing handle. Either way it frees the block when it goes out of scope, and a null handle is
 * skipped.
 */
#include "tests/support/DibFixtures.h"

#include <cstring>
#include <stdexcept>

#include "toolkit/core/GlobalMemory.h"
#include "toolkit/core/Stream.h"

namespace testing_support {

void LoadBmp(TLuDIB& Dib, const BmpLayout& Layout) {
  TMemoryStream stream(BuildBmp(Layout));
  Dib.LoadFromStream(&stream);
}

std::vector<uint8_t> PackedDIB(const BmpLayout& Layout) {
  std::vector<uint8_t> file = BuildBmp(Layout);
  return std::vector<uint8_t>(file.begin() + 14, file.end());
}

std::vector<uint8_t> BlockBytes(HGLOBAL Block) {
  const TGlobalLock lock(Block);
  return std::vector<uint8_t>(lock.Memory(), lock.Memory() + lock.Size());
}

// GHND allocates a movable, zero-initialised block. The lock exists only while the bytes are
// copied in.
OwnedGlobal::OwnedGlobal(const std::vector<uint8_t>& Bytes) : FHandle(GlobalAlloc(GHND, Bytes.size())) {
  if (FHandle == nullptr) throw std::runtime_error("OwnedGlobal: cannot allocate");
  const TGlobalLock lock(FHandle);
  std::memcpy(lock.Memory(), Bytes.data(), Bytes.size());
}

OwnedGlobal::~OwnedGlobal() {
  if (FHandle != nullptr) GlobalFree(FHandle);
}

std::vector<uint8_t> PixelBytes(const TLuDIB& Dib) {
  const TLuDIBData& d = Dib.InternalDIB->Data;
  // BitsSize bytes are copied from the internal data's pixel pointer, whatever the picture's
  // format.
  return std::vector<uint8_t>(d.Pixels(), d.Pixels() + d.BitsSize);
}

}  // namespace testing_support
