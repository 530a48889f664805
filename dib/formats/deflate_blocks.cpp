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

namespace {

[[noreturn]] void Malformed() { throw std::logic_error("FindFinalBlock: malformed deflate stream"); }

class TBitReader {
 public:
  TBitReader(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}

  // The next Count (<= 32) bits, least significant first, without taking them.
  uint32_t Peek(int Count) const {
    const size_t byte = FBit >> 3;
    uint64_t word = 0;
    if (byte + 8 <= FSize) {
      std::memcpy(&word, FData + byte, 8);
    } else {
      for (size_t i = byte; i < FSize; ++i) word |= uint64_t(FData[i]) << (8 * (i - byte));
    }
    return uint32_t(word >> (FBit & 7)) & ((uint64_t(1) << Count) - 1);
  }
  void Skip(size_t Count) {
    FBit += Count;
    if (FBit > FSize * 8) Malformed();
  }
  uint32_t Take(int Count) {
    const uint32_t v = Peek(Count);
    Skip(size_t(Count));
    return v;
  }
  void AlignToByte() { Skip((8 - (FBit & 7)) & 7); }
  size_t Bit() const { return FBit; }

 private:
  const uint8_t* FData;
  size_t FSize;
  size_t FBit = 0;
};

// A canonical Huffman code as one table indexed by the next kMaxBits bits:
// each entry holds symbol << 4 | code length, 0 where no code starts.
constexpr int kMaxBits = 15;

class THuffman {
 public:
  void Build(const uint8_t* Lengths, int Count) {
    std::fill(FTable.begin(), FTable.end(), 0);
    std::array<int, kMaxBits + 1> perLength{};
    for (int s = 0; s < Count; ++s) ++perLength[Lengths[s]];
    perLength[0] = 0;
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
      for (uint32_t i = reversed; i < FTable.size(); i += 1u << len) FTable[i] = uint16_t(s << 4 | len);
    }
  }
  int Decode(TBitReader& Bits) const {
    const uint16_t entry = FTable[Bits.Peek(kMaxBits)];
    if (entry == 0) Malformed();
    Bits.Skip(entry & 15);
    return entry >> 4;
  }

 private:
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
      bits.Skip(size_t(length) * 8);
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

uint32_t CombineAdler(uint32_t First, uint32_t Second, size_t SecondLength) {
  return uint32_t(adler32_combine64(First, Second, z_off64_t(SecondLength)));
}
