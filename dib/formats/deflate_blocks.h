// One deflate stream made of pieces compressed independently, so that the
// pieces can be compressed at once on several threads and the result is the
// same whatever the number of threads. libdeflate compresses whole buffers
// only and always ends its output with a final block; a piece that is not the
// last has that final flag cleared and is closed by an empty stored block
// (what zlib's Z_SYNC_FLUSH writes), which brings the stream back to a byte
// boundary so that the next piece can follow it as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct libdeflate_compressor;

struct TDeflatePiece {
  std::vector<uint8_t> Bytes;  // raw deflate, no zlib header
  uint32_t Adler = 1;          // Adler-32 of the piece's input alone
  size_t InputSize = 0;
};

// A libdeflate compressor at one level (1 fastest to 12 smallest), kept for
// the pieces one thread compresses. Raises EOutOfResources when memory runs
// out.
class TPieceDeflater {
 public:
  explicit TPieceDeflater(int Level);
  ~TPieceDeflater();
  TPieceDeflater(const TPieceDeflater&) = delete;
  TPieceDeflater& operator=(const TPieceDeflater&) = delete;

  // Size bytes at Data as one piece of a larger stream; Last says whether it
  // ends the stream.
  TDeflatePiece Compress(const uint8_t* Data, size_t Size, bool Last);
  // The bytes Size bytes at Data compress to, as a whole stream.
  size_t CompressedSize(const uint8_t* Data, size_t Size);

 private:
  libdeflate_compressor* FCompressor;
  std::vector<uint8_t> FScratch;
};

// The position, in bits from the start, of the header of the final block of
// the raw deflate stream at Data, and the bit just past its end-of-block
// code. The stream must be well formed and end with a final block (anything
// else raises std::logic_error: it is our own compressor's output).
struct TFinalBlock {
  size_t HeaderBit = 0, EndBit = 0;
};
TFinalBlock FindFinalBlock(const uint8_t* Data, size_t Size);

// Adler-32 of two pieces one after the other, from the Adler-32 of each and
// the length of the second.
uint32_t CombineAdler(uint32_t First, uint32_t Second, size_t SecondLength);
