// Pixel blocks: zero-filled private mappings obtained and released one by one,
// and the guards that give a block back on every path that does not keep it.
#pragma once

#include <cstdint>

#include "palettra/LuDIBErrors.h"
#include "palettra/LuDIBRecord.h"

// A zero-filled, writable block of Size bytes, privately mapped. MapHandle is
// a non-zero token for the block. Size <= 0 raises EOutOfResources
// "GetFileMap: Cannot Make File Mapping Object"; a failed mapping raises
// "GetFileMap: Cannot Make View of File Map" with MapHandle and Bits cleared.
void GetFileMap(int32_t Size, HANDLE& MapHandle, void*& Bits);
// The same block without the promise of zeros, for callers that write every
// one of its Size bytes before anything reads them (or release it unread).
void GetFileMapForOverwrite(int32_t Size, HANDLE& MapHandle, void*& Bits);
// Gives a block back exactly once; an unknown block raises ELuDIBAssert
// "ReleaseFileMap: Failed To Unmap View of File map".
void ReleaseFileMap(HANDLE MapHandle, void* Bits);
// Gives back the pages of a block past its first Size bytes (a record
// narrowed in place); the block stays one block, released as before.
void ShrinkFileMap(void* Bits, int32_t Size);
// Number of blocks currently obtained and not released (for leak checks).
int64_t LiveFileMapCount();

// A new pixel block that is released on destruction unless Commit() hands it
// to a record. Every routine that allocates holds its block in one of these.
class TLuPixelBlock {
 public:
  // Size is taken in 64 bits so that stride x height can be handed over
  // unchecked: a size above the 32-bit BitsSize is refused like any other
  // size GetFileMap cannot map ("GetFileMap: Cannot Make File Mapping Object").
  explicit TLuPixelBlock(int64_t Size);
  ~TLuPixelBlock();
  TLuPixelBlock(const TLuPixelBlock&) = delete;
  TLuPixelBlock& operator=(const TLuPixelBlock&) = delete;

  uint8_t* Bits() const { return static_cast<uint8_t*>(FBits); }
  int32_t Size() const { return FSize; }
  // The destination record: a copy of Source with the block, bit count and
  // compression replaced (biSizeImage as given). After this the block belongs
  // to the returned record.
  TLuDIBData Commit(const TLuDIBData& Source, int BitCount, DWORD Compression, DWORD SizeImage = 0);

 private:
  HANDLE FMapHandle = nullptr;
  void* FBits = nullptr;
  int32_t FSize = 0;
};

// Releases the block of a record it holds unless Dismiss() is called; for
// records that already own a block (intermediates, loaded images).
class TLuRecordGuard {
 public:
  explicit TLuRecordGuard(TLuDIBData& Data) : FData(&Data) {}
  ~TLuRecordGuard();
  TLuRecordGuard(const TLuRecordGuard&) = delete;
  TLuRecordGuard& operator=(const TLuRecordGuard&) = delete;
  void Dismiss() { FData = nullptr; }

 private:
  TLuDIBData* FData;
};
