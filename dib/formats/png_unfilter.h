// PNG image data undone in one call: the IDAT chunks' zlib stream inflated
// whole by libdeflate (about twice zlib's streaming speed) and the rows'
// filters reversed straight into the picture's rows. The reader uses it for
// the files most pictures are; anything it does not take is left to
// libspng, which then gives the file's error, so what a file reads as (or
// why it is refused) is the same either way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "dib/LuFileMap.h"

// Where the undone rows go: row y's pixels at First + Stride * y (Stride
// negative for a bottom-up picture). SwapRedBlue exchanges each pixel's
// first and third bytes on the way (RGB to BGR, RGBA to BGRA; 3 or 4 bytes
// a pixel only). First may be the rows' own bytes (Rows + 1, Stride
// Bytes + 1, no swap): the filters are then undone in place.
struct TUnfilterTarget {
  uint8_t* First;
  ptrdiff_t Stride;
  bool SwapRedBlue = false;
  // When given, called as each stretch of a row is done (Row; its first
  // byte and length), on the thread that undid it, before the row below
  // reads it: for work on the pixels while they are still in the cache.
  std::function<void(uint32_t, size_t, size_t)> Done = {};
};

// Undoes the filters of RowCount rows of 1 + Bytes bytes each (filter-type
// byte, then the filtered row), Bpp bytes a pixel, into Target, on Threads
// threads at once. The pixels are the same on any number of threads. False,
// with the rows part undone, when a type byte is not one of PNG's five
// filters.
bool UnfilterRows(const uint8_t* Rows, size_t Bytes, uint32_t RowCount, int Bpp, const TUnfilterTarget& Target,
                  int Threads = 1);

// UnfilterRows's work, for callers that bring their threads to it as they
// come free: the work is cut for Threads threads, and each thread calls
// Work(), which returns when no work is left to take, false when a type
// byte was wrong (seen on that thread or another). A thread may come late,
// or one thread come again after the others: the work goes on without it
// and waits only for work a thread has taken.
class TUnfilterJob {
 public:
  TUnfilterJob(const uint8_t* Rows, size_t Bytes, uint32_t RowCount, int Bpp, const TUnfilterTarget& Target,
               int Threads);
  ~TUnfilterJob();
  TUnfilterJob(const TUnfilterJob&) = delete;
  TUnfilterJob& operator=(const TUnfilterJob&) = delete;

  bool Work();

 private:
  struct TShared;
  std::unique_ptr<TShared> FShared;
};

// The filtered rows of a PNG (Data, Size: the whole file) whose chunks are
// its header and ancillary chunks, then its IDAT chunks one after another,
// every CRC right, and whose zlib stream inflates to exactly Expected bytes
// with its Adler-32 right and nothing after it. What follows the image data
// is not judged here unless it is an empty IEND ending the file
// (EndsPlainly()).
// The block (a pixel block: huge pages, nothing cleared first) is made
// first, so that another thread can fault its pages in while Inflate()
// fills it, and is released with the object.
class TInflatedRows {
 public:
  // Empty (no block) for a file laid out otherwise, or when no block can
  // be had; the image data is not yet inflated.
  TInflatedRows(const uint8_t* Data, size_t Size, size_t Expected);
  ~TInflatedRows();
  TInflatedRows(const TInflatedRows&) = delete;
  TInflatedRows& operator=(const TInflatedRows&) = delete;

  // The rows into the block: false when the stream is damaged, inflates to
  // another length or has bytes after its end. The data of several IDAT
  // chunks is joined first, into Spare (SpareBytes bytes that are not
  // needed until this returns, such as the block the rows go to next) when
  // it fits there, else into a buffer of its own.
  bool Inflate(uint8_t* Spare, size_t SpareBytes);

  uint8_t* Bytes() const { return static_cast<uint8_t*>(FBits); }
  size_t Size() const { return FExpected; }
  // Where the image data's chunks start and end in the file.
  size_t ImageDataStart() const { return FFirst; }
  size_t ImageDataEnd() const { return FEnd; }
  // Only an empty IEND, ending the file, follows the image data.
  bool EndsPlainly() const { return FPlainEnd; }
  explicit operator bool() const { return FBits != nullptr; }

 private:
  const uint8_t* FData;
  size_t FFirst = 0, FEnd = 0;  // the IDAT chunks
  size_t FStreamBytes = 0;      // their data's
  bool FPlainEnd = false;
  size_t FExpected;
  HANDLE FMapHandle = nullptr;
  void* FBits = nullptr;
};
