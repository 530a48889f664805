/*
 * Writes PNG's container to a stream: the constructor puts out the signature once, then each Chunk
 * call writes the length, the type, the pieces in order and a CRC-32 carried across type and
 * pieces.
 */
#include "dib/formats/png_chunks.h"

#include <libdeflate.h>

#include "palettra/LuDIBErrors.h"
#include "toolkit/core/Stream.h"

void PutBigEndian(uint32_t Value, uint8_t* Out) {
  Out[0] = uint8_t(Value >> 24);
  Out[1] = uint8_t(Value >> 16);
  Out[2] = uint8_t(Value >> 8);
  Out[3] = uint8_t(Value);
}

TPngChunkWriter::TPngChunkWriter(TStream* Stream) : FStream(Stream) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  FStream->WriteBuffer(kSignature, 8);
}

void TPngChunkWriter::Chunk(const char (&Type)[5], std::initializer_list<TPiece> Data) {
  size_t length = 0;
  for (const TPiece& p : Data) length += p.second;
  // PNG caps chunk lengths at 2^31 - 1; a longer total raises before any byte of the chunk is
  // written.
  if (length > 0x7FFFFFFF) throw ELuDIBInvalidDIB("WritePng: chunk too large");
  uint8_t head[8];
  PutBigEndian(uint32_t(length), head);
  for (int i = 0; i < 4; ++i) head[4 + i] = uint8_t(Type[i]);
  // The CRC covers the type but not the length field; each piece then extends it in turn.
  uint32_t crc = libdeflate_crc32(0, head + 4, 4);
  FStream->WriteBuffer(head, 8);
  for (const TPiece& p : Data) {
    // An empty piece changes neither the data nor the CRC.
    if (p.second == 0) continue;
    crc = libdeflate_crc32(crc, p.first, p.second);
    FStream->WriteBuffer(p.first, int64_t(p.second));
  }
  uint8_t tail[4];
  PutBigEndian(crc, tail);
  FStream->WriteBuffer(tail, 4);
}
