// Finding the final block means reading every block before it: a block's end
// is known only by decoding its codes up to the end-of-block symbol. The
// walk reads codes without producing any output, one table lookup per code
// (two for the rare long ones), extra bits included: about a sixth of what
// compressing a dithered photograph's piece at level 5 costs.
#include "dib/formats/deflate_blocks.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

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

constexpr int kMaxBits = 15;

constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The code lengths of each symbol, counted, and each code's bits reversed
// (deflate sends codes most significant bit first into a stream read least
// significant bit first): calls Visit(symbol, length, reversed code) for
// every symbol that has a code; returns the longest length.
template <class TVisit>
int ForEachCode(const uint8_t* Lengths, int Count, TVisit Visit) {
  std::array<int, kMaxBits + 1> perLength{};
  for (int s = 0; s < Count; ++s) ++perLength[Lengths[s]];
  perLength[0] = 0;
  int longest = 1;
  for (int len = 1; len <= kMaxBits; ++len)
    if (perLength[len] != 0) longest = len;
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
    Visit(s, len, reversed);
  }
  return longest;
}

// The code-length code: one table indexed by as many bits as its longest
// code (at most 7); each entry holds symbol << 4 | code length, 0 where no
// code starts.
class THuffman {
 public:
  void Build(const uint8_t* Lengths, int Count) {
    std::fill(FTable.begin(), FTable.end(), 0);
    FBits = ForEachCode(Lengths, Count, [this](int S, int Len, uint32_t Reversed) {
      for (uint32_t i = Reversed; i < FTable.size(); i += 1u << Len) FTable[i] = uint16_t(S << 4 | Len);
    });
  }
  // The buffer must hold 7 bits.
  int Decode(TBitReader& Bits) const {
    const uint16_t entry = FTable[Bits.Peek(FBits)];
    if (entry == 0) Malformed();
    Bits.Skip(entry & 15);
    return entry >> 4;
  }

 private:
  int FBits = 1;
  std::array<uint16_t, 1 << 7> FTable{};
};

// A literal/length or distance code read for its length only: each entry
// says what the symbol is and how many bits it takes with its extra bits,
// so a code costs one lookup and one skip. Codes up to kPrimaryBits long
// (nearly all that are used) decode from a table small enough to stay in
// the first-level cache; longer ones go on to a subtable by their next bits.
class TSkipCode {
 public:
  enum TKind : uint32_t { kInvalid = 0, kLiteral, kLength, kEnd, kDistance, kSubtable };

  void Build(const uint8_t* Lengths, int Count, bool Distances) {
    FTable.assign(size_t(1) << kPrimaryBits, 0);
    struct TLonger {
      uint32_t Reversed, Entry;
      int Length;
    };
    std::vector<TLonger> longer;
    FBits = ForEachCode(Lengths, Count, [&](int S, int Len, uint32_t Reversed) {
      const uint32_t entry = EntryOf(S, Len, Distances);
      if (Len <= kPrimaryBits) {
        for (uint32_t i = Reversed; i < (1u << kPrimaryBits); i += 1u << Len) FTable[i] = entry;
      } else {
        longer.push_back({Reversed, entry, Len});
      }
    });
    // Every subtable is indexed by the FBits - kPrimaryBits bits after the
    // first kPrimaryBits.
    const int subBits = FBits - kPrimaryBits;
    for (const auto& [reversed, entry, length] : longer) {
      const size_t head = reversed & ((1u << kPrimaryBits) - 1);
      if (FTable[head] >> kKindShift != kSubtable) {
        // Index, not reference: growing the table moves it.
        FTable[head] = kSubtable << kKindShift | uint32_t(FTable.size());
        FTable.resize(FTable.size() + (size_t(1) << subBits), 0);
      }
      const uint32_t base = FTable[head] & 0xFFFFFF;
      for (uint32_t i = reversed >> kPrimaryBits; i < (1u << subBits); i += 1u << (length - kPrimaryBits))
        FTable[base + i] = entry;
    }
  }
  // The entry of the code at the reader's position; the buffer must hold
  // kMaxBits bits.
  uint32_t Entry(const TBitReader& Bits) const {
    const uint32_t entry = FTable[Bits.Peek(kPrimaryBits)];
    if (entry >> kKindShift != kSubtable) return entry;
    return FTable[(entry & 0xFFFFFF) + (Bits.Peek(FBits) >> kPrimaryBits)];
  }
  static TKind KindOf(uint32_t Entry) { return TKind(Entry >> kKindShift); }
  static int BitsOf(uint32_t Entry) { return int(Entry & 63); }

 private:
  static constexpr int kPrimaryBits = 10, kKindShift = 24;

  static uint32_t EntryOf(int Symbol, int Length, bool Distances) {
    uint32_t kind = kInvalid, bits = uint32_t(Length);
    if (Distances) {
      if (Symbol < 30) kind = kDistance, bits += kDistanceExtra[Symbol];
    } else if (Symbol < 256) {
      kind = kLiteral;
    } else if (Symbol == 256) {
      kind = kEnd;
    } else if (Symbol <= 285) {
      kind = kLength, bits += kLengthExtra[Symbol - 257];
    }
    return kind << kKindShift | bits;
  }

  int FBits = 1;
  std::vector<uint32_t> FTable;
};

void ReadDynamicCodes(TBitReader& Bits, TSkipCode& Literals, TSkipCode& Distances) {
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
  Literals.Build(lengths, literals, false);
  Distances.Build(lengths + literals, distances, true);
}

void FixedCodes(TSkipCode& Literals, TSkipCode& Distances) {
  uint8_t lengths[288 + 32];
  std::fill_n(lengths, 144, 8);
  std::fill_n(lengths + 144, 112, 9);
  std::fill_n(lengths + 256, 24, 7);
  std::fill_n(lengths + 280, 8, 8);
  std::fill_n(lengths + 288, 32, 5);
  Literals.Build(lengths, 288, false);
  Distances.Build(lengths + 288, 32, true);
}

void SkipCodes(TBitReader& Bits, const TSkipCode& Literals, const TSkipCode& Distances) {
  for (;;) {
    // Enough for a length code, its extra bits, a distance code and its
    // extra bits: 15 + 5 + 15 + 13.
    Bits.Refill();
    const uint32_t symbol = Literals.Entry(Bits);
    Bits.Skip(TSkipCode::BitsOf(symbol));
    switch (TSkipCode::KindOf(symbol)) {
      case TSkipCode::kLiteral: continue;
      case TSkipCode::kEnd: return;
      case TSkipCode::kLength: {
        const uint32_t distance = Distances.Entry(Bits);
        if (TSkipCode::KindOf(distance) != TSkipCode::kDistance) Malformed();
        Bits.Skip(TSkipCode::BitsOf(distance));
        continue;
      }
      default: Malformed();
    }
  }
}

}  // namespace

TFinalBlock FindFinalBlock(const uint8_t* Data, size_t Size) {
  TBitReader bits(Data, Size);
  TSkipCode literals, distances;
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
      if (type == 1) FixedCodes(literals, distances);
      else ReadDynamicCodes(bits, literals, distances);
      SkipCodes(bits, literals, distances);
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
