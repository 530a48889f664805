// Finding the final block means reading every block before it: a block's end
// is known only by decoding its codes up to the end-of-block symbol. The
// walk reads codes without producing any output, one table lookup per code,
// which costs a few percent of what compressing the piece did.
#include "dib/formats/deflate_blocks.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "palettra/LuDIBErrors.h"
#include "toolkit/core/LittleEndian.h"

namespace {

[[noreturn]] void Malformed() { throw std::logic_error("FindFinalBlock: malformed deflate stream"); }

// Bits least significant first through a 64-bit buffer, refilled a word at
// a time. Past the end it reads zeros, counting them: a stream that needs
// more than a few is not a complete one.
class TBitReader {
 public:
  TBitReader(const uint8_t* Data, size_t Size) : FStart(Data), FNext(Data), FEnd(Data + Size) {}

  // At least 56 bits in the buffer.
  void Refill() {
    if (FEnd - FNext >= 8) {
      FBuffer |= le::Load64(FNext) << FCount;
      FNext += (63 - FCount) >> 3;
      FCount |= 56;
      return;
    }
    while (FCount <= 56) {
      if (FNext < FEnd) FBuffer |= uint64_t(*FNext++) << FCount;
      else if ((FPadding += 8) > 64) Malformed();
      FCount += 8;
    }
  }
  uint32_t Peek(int Count) const { return uint32_t(FBuffer) & ((1u << Count) - 1); }
  void Skip(int Count) {
    FBuffer >>= Count;
    FCount -= Count;
  }
  uint32_t Take(int Count) {
    if (FCount < Count) Refill();
    const uint32_t v = Peek(Count);
    Skip(Count);
    return v;
  }
  // Whole bytes, for a stored block: from a byte boundary.
  void SkipBytes(size_t Count) {
    if (Count * 8 < size_t(FCount)) {
      Skip(int(Count * 8));
      return;
    }
    Count -= size_t(FCount) / 8;
    FBuffer = 0;
    FCount = 0;
    if (Count > size_t(FEnd - FNext)) Malformed();
    FNext += Count;
  }
  void AlignToByte() { Skip(int((8 - (Bit() & 7)) & 7)); }
  // Bits taken so far; no more than the stream holds.
  size_t Bit() const {
    const size_t bit = size_t(FNext - FStart) * 8 + FPadding - size_t(FCount);
    if (bit > size_t(FEnd - FStart) * 8) Malformed();
    return bit;
  }

 private:
  const uint8_t* FStart;
  const uint8_t* FNext;
  const uint8_t* FEnd;
  uint64_t FBuffer = 0;
  int FCount = 0;
  size_t FPadding = 0;
};

// A canonical Huffman code as one table indexed by as many next bits as its
// longest code has: each entry holds symbol << 4 | code length, 0 where no
// code starts.
constexpr int kMaxBits = 15;

class THuffman {
 public:
  void Build(const uint8_t* Lengths, int Count) {
    std::array<int, kMaxBits + 1> perLength{};
    for (int s = 0; s < Count; ++s) ++perLength[Lengths[s]];
    perLength[0] = 0;
    FBits = 1;
    for (int len = 1; len <= kMaxBits; ++len)
      if (perLength[len] != 0) FBits = len;
    std::fill_n(FTable.begin(), size_t(1) << FBits, 0);
    std::array<uint32_t, kMaxBits + 2> next{};
    uint32_t code = 0;
    for (int len = 1; len <= kMaxBits; ++len) {
      code = (code + uint32_t(perLength[len - 1])) << 1;
      next[len] = code;
    }
    for (int s = 0; s < Count; ++s) {
      const int len = Lengths[s];
      if (len == 0) continue;
      const uint32_t c = next[len]++;
      if (c >= (1u << len)) Malformed();  // oversubscribed
      uint32_t reversed = 0;
      for (int i = 0; i < len; ++i) reversed |= ((c >> i) & 1) << (len - 1 - i);
      for (uint32_t i = reversed; i < (1u << FBits); i += 1u << len) FTable[i] = uint16_t(s << 4 | len);
    }
  }
  // The buffer must hold kMaxBits bits.
  int Decode(TBitReader& Bits) const {
    const uint16_t entry = FTable[Bits.Peek(FBits)];
    if (entry == 0) Malformed();
    Bits.Skip(entry & 15);
    return entry >> 4;
  }

 private:
  int FBits = 1;
  std::array<uint16_t, 1 << kMaxBits> FTable{};
};

constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

void ReadDynamicCodes(TBitReader& Bits, THuffman& Literals, THuffman& Distances) {
  const int literals = int(Bits.Take(5)) + 257, distances = int(Bits.Take(5)) + 1, lengthCodes = int(Bits.Take(4)) + 4;
  static constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  uint8_t codeLengths[19] = {};
  for (int i = 0; i < lengthCodes; ++i) codeLengths[kOrder[i]] = uint8_t(Bits.Take(3));
  THuffman lengthCode;
  lengthCode.Build(codeLengths, 19);
  uint8_t lengths[288 + 32] = {};
  const int total = literals + distances;
  for (int i = 0; i < total;) {
    Bits.Refill();
    const int symbol = lengthCode.Decode(Bits);
    int repeat = 1;
    uint8_t value = uint8_t(symbol);
    if (symbol == 16) {
      if (i == 0) Malformed();
      value = lengths[i - 1];
      repeat = 3 + int(Bits.Take(2));
    } else if (symbol == 17) {
      value = 0;
      repeat = 3 + int(Bits.Take(3));
    } else if (symbol == 18) {
      value = 0;
      repeat = 11 + int(Bits.Take(7));
    }
    if (i + repeat > total) Malformed();
    std::fill_n(lengths + i, repeat, value);
    i += repeat;
  }
  Literals.Build(lengths, literals);
  Distances.Build(lengths + literals, distances);
}

void FixedCodes(THuffman& Literals, THuffman& Distances) {
  uint8_t lengths[288 + 32];
  std::fill_n(lengths, 144, 8);
  std::fill_n(lengths + 144, 112, 9);
  std::fill_n(lengths + 256, 24, 7);
  std::fill_n(lengths + 280, 8, 8);
  std::fill_n(lengths + 288, 32, 5);
  Literals.Build(lengths, 288);
  Distances.Build(lengths + 288, 32);
}

void SkipCodes(TBitReader& Bits, const THuffman& Literals, const THuffman& Distances) {
  for (;;) {
    // Enough for a length code, its extra bits, a distance code and its
    // extra bits: 15 + 5 + 15 + 13.
    Bits.Refill();
    const int symbol = Literals.Decode(Bits);
    if (symbol < 256) continue;
    if (symbol == 256) return;
    if (symbol > 285) Malformed();
    Bits.Skip(kLengthExtra[symbol - 257]);
    const int distance = Distances.Decode(Bits);
    if (distance >= 30) Malformed();
    Bits.Skip(kDistanceExtra[distance]);
  }
}

}  // namespace

TFinalBlock FindFinalBlock(const uint8_t* Data, size_t Size) {
  TBitReader bits(Data, Size);
  // Two tables of 64 KB: kept off the stack of a worker thread.
  const auto literals = std::make_unique<THuffman>(), distances = std::make_unique<THuffman>();
  for (;;) {
    const size_t header = bits.Bit();
    const bool final = bits.Take(1) != 0;
    const uint32_t type = bits.Take(2);
    if (type == 0) {
      bits.AlignToByte();
      const uint32_t length = bits.Take(16);
      if ((bits.Take(16) ^ length) != 0xFFFF) Malformed();
      bits.SkipBytes(length);
    } else if (type == 1 || type == 2) {
      if (type == 1) FixedCodes(*literals, *distances);
      else ReadDynamicCodes(bits, *literals, *distances);
      SkipCodes(bits, *literals, *distances);
    } else {
      Malformed();
    }
    if (final) return {header, bits.Bit()};
  }
}

TPieceDeflater::TPieceDeflater(int Level) : FCompressor(libdeflate_alloc_compressor(Level)) {
  if (FCompressor == nullptr) throw EOutOfResources("WritePng: out of memory");
}

TPieceDeflater::~TPieceDeflater() { libdeflate_free_compressor(FCompressor); }

TDeflatePiece TPieceDeflater::Compress(const uint8_t* Data, size_t Size, bool Last) {
  TDeflatePiece piece;
  // Room for the closing empty stored block: 3 header bits, padding, 4 bytes.
  piece.Bytes.resize(libdeflate_deflate_compress_bound(FCompressor, Size) + 5);
  const size_t length = libdeflate_deflate_compress(FCompressor, Data, Size, piece.Bytes.data(), piece.Bytes.size());
  if (length == 0) throw std::logic_error("DeflatePiece: output bound too small");
  piece.Adler = uint32_t(libdeflate_adler32(1, Data, Size));
  piece.InputSize = Size;
  if (Last) {
    piece.Bytes.resize(length);
    return piece;
  }
  const TFinalBlock final = FindFinalBlock(piece.Bytes.data(), length);
  uint8_t* out = piece.Bytes.data();
  out[final.HeaderBit >> 3] &= uint8_t(~(1u << (final.HeaderBit & 7)));
  // The stored block's three header bits are zero, as is the padding after
  // them: clear everything past the end-of-block code, then add LEN = 0 and
  // NLEN = 0xFFFF at the next byte boundary.
  const size_t storedEnd = (final.EndBit + 3 + 7) / 8;
  std::fill(out + (final.EndBit >> 3) + 1, out + storedEnd, 0);
  out[final.EndBit >> 3] &= uint8_t((1u << (final.EndBit & 7)) - 1);
  const uint8_t empty[4] = {0, 0, 0xFF, 0xFF};
  std::copy(empty, empty + 4, out + storedEnd);
  piece.Bytes.resize(storedEnd + 4);
  return piece;
}

size_t TPieceDeflater::CompressedSize(const uint8_t* Data, size_t Size) {
  FScratch.resize(libdeflate_deflate_compress_bound(FCompressor, Size));
  const size_t length = libdeflate_deflate_compress(FCompressor, Data, Size, FScratch.data(), FScratch.size());
  if (length == 0) throw std::logic_error("DeflatePiece: output bound too small");
  return length;
}

uint32_t CombineAdler(uint32_t First, uint32_t Second, size_t SecondLength) {
  return uint32_t(adler32_combine64(First, Second, z_off64_t(SecondLength)));
}
