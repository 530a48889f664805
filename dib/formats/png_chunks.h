// PNG's container: the signature, then chunks of a big-endian length, a
// four-letter type, the data and a CRC-32 over type and data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>

class TStream;

// Value as PNG stores numbers: four bytes, most significant first.
void PutBigEndian(uint32_t Value, uint8_t* Out);
// The number stored so at At.
inline uint32_t BigEndian(const uint8_t* At) {
  return uint32_t(At[0]) << 24 | uint32_t(At[1]) << 16 | uint32_t(At[2]) << 8 | At[3];
}

class TPngChunkWriter {
 public:
  // Writes the signature.
  explicit TPngChunkWriter(TStream* Stream);

  // One chunk whose data are the given pieces one after the other.
  using TPiece = std::pair<const uint8_t*, size_t>;
  void Chunk(const char (&Type)[5], std::initializer_list<TPiece> Data);

 private:
  TStream* FStream;
};
