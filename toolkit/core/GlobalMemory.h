// Global memory blocks: the heap blocks that clipboard data travels in,
// addressed by handle and reached through Lock and Unlock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "palettra/toolkit/core/WinTypes.h"

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

struct TGlobalBlock {
  std::unique_ptr<uint8_t[]> Memory;
  size_t Size = 0;
  int LockCount = 0;
};

// A block of exactly Bytes bytes (zero-filled with GMEM_ZEROINIT); nullptr
// when Bytes is 0 or the memory cannot be had.
HGLOBAL GlobalAlloc(UINT Flags, size_t Bytes);
// The block's first byte, counting the lock; nullptr for a null handle.
void* GlobalLock(HGLOBAL Block);
// Releases one lock; true while the block is still locked.
bool GlobalUnlock(HGLOBAL Block);
// The block's size in bytes, 0 for a null handle.
size_t GlobalSize(HGLOBAL Block);
// Frees the block (locked or not); returns nullptr, or the handle itself when
// it is null.
HGLOBAL GlobalFree(HGLOBAL Block);

// Number of blocks allocated and not yet freed (for leak checks).
int64_t LiveGlobalBlockCount();

// Holds a block locked for its lifetime: unlocked on every path out.
class TGlobalLock {
 public:
  explicit TGlobalLock(HGLOBAL Block) : FBlock(Block), FMemory(static_cast<uint8_t*>(GlobalLock(Block))) {}
  ~TGlobalLock() {
    if (FMemory != nullptr) GlobalUnlock(FBlock);
  }
  TGlobalLock(const TGlobalLock&) = delete;
  TGlobalLock& operator=(const TGlobalLock&) = delete;
  uint8_t* Memory() const { return FMemory; }
  size_t Size() const { return GlobalSize(FBlock); }

 private:
  HGLOBAL FBlock;
  uint8_t* FMemory;
};
