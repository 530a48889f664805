// The image record every conversion takes and returns, the pixel blocks behind
// it, the library's exception classes and the small helpers all routines share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "toolkit/core/Exception.h"
#include "toolkit/core/WinTypes.h"

struct TLuDIBData {
  int32_t BitsSize = 0;
  HANDLE MapHandle = nullptr;
  void* Bits = nullptr;
  BITMAPINFOHEADER Header{};
  RGBQUAD Colors[256]{};
  uint8_t TableOverflow[16]{};

  const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(&Header); }
  BITMAPINFO* Info() { return reinterpret_cast<BITMAPINFO*>(&Header); }
  const uint8_t* Pixels() const { return static_cast<const uint8_t*>(Bits); }
  uint8_t* Pixels() { return static_cast<uint8_t*>(Bits); }
};
// Header followed by Colors must be one BITMAPINFO, and a bit-field load spills
// 12 mask bytes plus 256 colours past the start of Colors.
static_assert(offsetof(TLuDIBData, Colors) == offsetof(TLuDIBData, Header) + sizeof(BITMAPINFOHEADER));
static_assert(offsetof(TLuDIBData, TableOverflow) == offsetof(TLuDIBData, Colors) + 1024);
static_assert(sizeof(TLuDIBData::TableOverflow) >= 12);

// Extended precision of the palette builder's statistics.
static_assert(std::numeric_limits<long double>::digits == 64, "80-bit extended precision required");

// A method bound to an object, called once per palette-search step.
using TLuProgressProc = std::function<void(int32_t)>;

PALETTRA_DECLARE_EXCEPTION(ELuDIBInvalidDIB, Exception);
PALETTRA_DECLARE_EXCEPTION(ELuDIBInvalidDIBFile, Exception);
PALETTRA_DECLARE_EXCEPTION(ELuDIBInvalidDIBPara, Exception);
PALETTRA_DECLARE_EXCEPTION(ELuDIBBadDIBType, Exception);
PALETTRA_DECLARE_EXCEPTION(ELuDIBInvalidPalette, Exception);
PALETTRA_DECLARE_EXCEPTION(ELuDIBCompressionFailed, Exception);
PALETTRA_DECLARE_EXCEPTION(ELuDIBAssert, Exception);
// A reduction asked to keep a picture's own colours when there are more of
// them than the target's palette holds.
PALETTRA_DECLARE_EXCEPTION(ELuDIBTooManyColors, ELuDIBBadDIBType);

// Raises ELuDIBAssert with Message when Condition is false.
void DIBAssert(bool Condition, const std::string& Message);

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
// Number of blocks currently obtained and not released (for leak checks).
int64_t LiveFileMapCount();

// 2, 16, 256 for 1, 4, 8 bits; 0 for every other bit count.
int32_t ColorsForBitCount(int32_t BitCount);
// The shift that moves the highest set bit of a non-zero mask to bit 7;
// positive shifts right, negative left.
int32_t MaskShift(uint32_t Mask);
inline void* OffsetPointer(void* P, std::ptrdiff_t Offset) { return static_cast<uint8_t*>(P) + Offset; }
inline const void* OffsetPointer(const void* P, std::ptrdiff_t Offset) {
  return static_cast<const uint8_t*>(P) + Offset;
}

// Row stride of the record's bit count and width, and the uncompressed size of
// its pixels (stride x |height|, saturating at the int64_t maximum); both in
// 64 bits so callers can refuse what does not fit the 32-bit BitsSize.
int64_t RecordStride(const TLuDIBData& Data);
int64_t UncompressedSize(int32_t Width, int32_t Height, int32_t BitCount);
inline int32_t AbsHeight(const TLuDIBData& Data) {
  return Data.Header.biHeight < 0 ? -Data.Header.biHeight : Data.Header.biHeight;
}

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
