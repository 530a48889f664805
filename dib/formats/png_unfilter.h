// PNG image data undone in one call: the IDAT chunks' zlib stream inflated
// whole by libdeflate (about twice zlib's streaming speed) and the rows'
// filters reversed in place. The reader uses it for the files most pictures
// are; anything it does not take is left to libspng, which then gives the
// file's error, so what a file reads as (or why it is refused) is the same
// either way.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dib/LuFileMap.h"

// Undoes the filters of Rows rows of 1 + Bytes bytes each (filter-type byte,
// then the filtered row), Bpp bytes a pixel, in place: afterwards each
// row's Bytes bytes after its type byte are the picture's. False, with the
// rows part undone, when a type byte is not one of PNG's five filters.
bool UnfilterRows(uint8_t* Rows, size_t Bytes, uint32_t RowCount, int Bpp);

// The filtered rows of a PNG (Data, Size: the whole file) whose chunks are
// its header and ancillary chunks, its IDAT chunks one after another, then
// IEND ending the file, every CRC right, and whose zlib stream inflates to
// exactly Expected bytes with its Adler-32 right and nothing after it.
// Empty (no block) for any other file. The block (a pixel block: huge
// pages, nothing cleared first) is released with the object.
class TInflatedRows {
 public:
  TInflatedRows(const uint8_t* Data, size_t Size, size_t Expected);
  ~TInflatedRows();
  TInflatedRows(const TInflatedRows&) = delete;
  TInflatedRows& operator=(const TInflatedRows&) = delete;

  uint8_t* Bytes() const { return static_cast<uint8_t*>(FBits); }
  explicit operator bool() const { return FBits != nullptr; }

 private:
  HANDLE FMapHandle = nullptr;
  void* FBits = nullptr;
};
