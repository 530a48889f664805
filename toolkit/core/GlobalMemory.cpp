/*
 * Allocates, locks, sizes and frees global memory blocks, keeping a count of live blocks for leak
 * checks.
 */
#include "toolkit/core/GlobalMemory.h"

#include <new>

namespace {
int64_t gLiveBlocks = 0;  // the toolkit is single-threaded
}  // namespace

HGLOBAL GlobalAlloc(UINT Flags, size_t Bytes) {
  if (Bytes == 0) return nullptr;
  auto* block = new (std::nothrow) TGlobalBlock;
  if (block == nullptr) return nullptr;
  // The trailing () value-initialises and so zero-fills the array; without GMEM_ZEROINIT the bytes
  // are left uninitialised.
  block->Memory.reset((Flags & GMEM_ZEROINIT) ? new (std::nothrow) uint8_t[Bytes]()
                                              : new (std::nothrow) uint8_t[Bytes]);
  if (block->Memory == nullptr) {
    delete block;
    return nullptr;
  }
  block->Size = Bytes;
  ++gLiveBlocks;
  return block;
}

void* GlobalLock(HGLOBAL Block) {
  if (Block == nullptr) return nullptr;
  ++Block->LockCount;
  return Block->Memory.get();
}

bool GlobalUnlock(HGLOBAL Block) {
  if (Block == nullptr || Block->LockCount == 0) return false;
  // An unlocked block returns false without the count going below zero; otherwise true means other
  // locks remain.
  return --Block->LockCount > 0;
}

size_t GlobalSize(HGLOBAL Block) { return Block != nullptr ? Block->Size : 0; }

HGLOBAL GlobalFree(HGLOBAL Block) {
  if (Block == nullptr) return Block;
  delete Block;
  --gLiveBlocks;
  return nullptr;
}

int64_t LiveGlobalBlockCount() { return gLiveBlocks; }
