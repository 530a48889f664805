// PNG image data inflated and undone as a stream: the IDAT chunks' zlib
// stream inflated a stretch of rows at a time while the rows' filters are
// reversed straight into the picture's rows behind it. The reader uses it
// for the files most pictures are; anything it does not take is left to
// libspng, which then gives the file's error, so what a file reads as (or
// why it is refused) is the same either way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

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

// Filtered rows as the stream hands them over: row y's filter-type byte at
// First + (Bytes + 1) * (y % RingRows), then its Bytes bytes. A ring of
// RingRows rows is refilled while the rows before are undone; the whole
// picture's rows when RingRows is the row count.
struct TFilteredRows {
  const uint8_t* First;
  size_t Bytes;
  uint32_t RingRows;
  const uint8_t* Row(uint32_t Y) const { return First + (Bytes + 1) * (Y % RingRows); }
};

// Undoes the filters of rows First .. End - 1, Bpp bytes a pixel, into
// Target, where the rows above First are undone already (the row above the
// picture's first is zeros). False, with the rows part undone, when a type
// byte is not one of PNG's five filters.
bool UnfilterRows(const TFilteredRows& Rows, uint32_t First, uint32_t End, int Bpp, const TUnfilterTarget& Target);

// The image data of a PNG (Data, Size: the whole file) whose chunks are its
// header and ancillary chunks, then its IDAT chunks one after another,
// every CRC right, inflated as a stream, a stretch at a time, by ISA-L's
// inflate (faster than libdeflate's one call, and it needs no block for the
// whole picture's filtered rows). What follows the image data is not
// judged here unless it is an empty IEND ending the file (EndsPlainly()).
class TImageDataStream {
 public:
  // Empty for a file laid out otherwise; nothing is inflated yet.
  TImageDataStream(const uint8_t* Data, size_t Size);
  ~TImageDataStream();
  TImageDataStream(const TImageDataStream&) = delete;
  TImageDataStream& operator=(const TImageDataStream&) = delete;

  // The stream's next Bytes bytes into To: false when it is damaged or ends
  // before them.
  bool Inflate(uint8_t* To, size_t Bytes);
  // After the last Inflate: the stream ends there, its Adler-32 right, and
  // the image data holds nothing after it.
  bool Ends();

  // Where the image data's chunks start and end in the file.
  size_t ImageDataStart() const { return FFirst; }
  size_t ImageDataEnd() const { return FEnd; }
  // Only an empty IEND, ending the file, follows the image data.
  bool EndsPlainly() const { return FPlainEnd; }
  explicit operator bool() const { return FState != nullptr; }

 private:
  // The next chunk's data as input; false when none is left.
  bool Feed();
  bool Step();

  const uint8_t* FData;
  size_t FFirst = 0, FEnd = 0;  // the IDAT chunks
  size_t FNext = 0;             // the chunk Feed takes next
  bool FPlainEnd = false;
  struct TState;
  std::unique_ptr<TState> FState;
};

// Inflates Stream's RowCount rows of 1 + Bytes bytes and undoes their
// filters into Target: one thread inflates while another undoes the rows
// already inflated, or one thread does both in turn when Threads is 1.
// Rows are kept in a small ring, or, when given, in InPlace (the rows'
// whole block, (Bytes + 1) * RowCount bytes; Target may be the rows
// themselves then). False when the stream is damaged, has another length,
// or a row has an unknown filter type.
bool InflateAndUnfilter(TImageDataStream& Stream, size_t Bytes, uint32_t RowCount, int Bpp,
                        const TUnfilterTarget& Target, int Threads, uint8_t* InPlace = nullptr);
