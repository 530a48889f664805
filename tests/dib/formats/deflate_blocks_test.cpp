// The joined deflate stream: the final block the walk finds is where zlib's
// own inflate (stopping at every block boundary) says it starts and ends,
// for data libdeflate splits into many blocks of every kind at the fastest,
// default and smallest levels; pieces compressed apart and joined inflate
// with zlib to the data they came from, under the combined Adler-32.
#include <gtest/gtest.h>

#include <libdeflate.h>
#include <zlib.h>

#include <bit>
#include <random>
#include <string>
#include <vector>

#include "dib/formats/deflate_blocks.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Random bytes (stored and dynamic blocks), a short alphabet with repeats
// (dynamic blocks of long codes and matches), bytes of halving frequencies
// (codes of every length up to the longest deflate allows), and one value
// (few symbols, often fixed codes).
Bytes Sample(const std::string& Kind, size_t Size, unsigned Seed) {
  std::mt19937 rng(Seed);
  Bytes out(Size);
  for (size_t i = 0; i < Size; ++i) {
    if (Kind == "random") out[i] = uint8_t(rng());
    else if (Kind == "text") out[i] = i > 40 && rng() % 3 == 0 ? out[i - 1 - rng() % 40] : uint8_t('a' + rng() % 20);
    else if (Kind == "skewed") out[i] = uint8_t(std::countr_zero(rng() | 1u << 24));
    else out[i] = 7;
  }
  // A stretch of another kind halfway, so that libdeflate ends a block there.
  for (size_t i = Size / 2; i < Size / 2 + Size / 8; ++i) out[i] = Kind == "random" ? uint8_t(i / 512) : uint8_t(rng());
  return out;
}

Bytes RawDeflate(const Bytes& Data, int Level) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(Level);
  Bytes out(libdeflate_deflate_compress_bound(c, Data.size()));
  out.resize(libdeflate_deflate_compress(c, Data.data(), Data.size(), out.data(), out.size()));
  libdeflate_free_compressor(c);
  return out;
}

// zlib's view: the bit where the last block starts (the last block boundary
// before the end) and the byte boundary where the stream ends (zlib drops
// the final byte's unused bits before reporting; the exact end bit is shown
// by the joined pieces below, which inflate only when it is right).
TFinalBlock FinalBlockByZlib(const Bytes& Deflated, size_t Inflated) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  Bytes out(Inflated + 1);
  z.next_in = const_cast<uint8_t*>(Deflated.data());
  z.avail_in = uInt(Deflated.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  TFinalBlock found;
  for (int calls = 0; calls < 100000; ++calls) {
    const int rc = inflate(&z, Z_BLOCK);
    const size_t bit = size_t(z.total_in) * 8 - size_t(z.data_type & 7);
    if (rc == Z_STREAM_END) {
      found.EndBit = bit;
      break;
    }
    EXPECT_EQ(rc, Z_OK);
    if (rc != Z_OK) break;
    if ((z.data_type & 128) != 0 && (z.data_type & 64) == 0) found.HeaderBit = bit;
  }
  EXPECT_EQ(z.total_out, Inflated);
  inflateEnd(&z);
  return found;
}

TEST(DeflateBlocks, TheFinalBlockIsWhereZlibFindsIt) {
  for (const std::string kind : {"random", "text", "skewed", "flat"})
    for (size_t size : {size_t(1), size_t(200), size_t(70000), size_t(900000)})
      for (int level : {1, 6, 12}) {
        SCOPED_TRACE(kind + " " + std::to_string(size) + " bytes, level " + std::to_string(level));
        const Bytes data = Sample(kind, size, unsigned(size + level));
        const Bytes deflated = RawDeflate(data, level);
        const TFinalBlock expected = FinalBlockByZlib(deflated, data.size());
        if (size > 300000) {
          EXPECT_GT(expected.HeaderBit, 0u) << "libdeflate made one block: nothing to find";
        }
        const TFinalBlock found = FindFinalBlock(deflated.data(), deflated.size());
        EXPECT_EQ(found.HeaderBit, expected.HeaderBit);
        EXPECT_EQ((found.EndBit + 7) / 8 * 8, expected.EndBit);
      }
}

TEST(DeflateBlocks, AStreamCutShortIsNoStream) {
  const Bytes data = Sample("text", 50000, 3);
  Bytes deflated = RawDeflate(data, 6);
  deflated.resize(deflated.size() / 2);
  EXPECT_THROW(FindFinalBlock(deflated.data(), deflated.size()), std::logic_error);
}

TEST(DeflateBlocks, PiecesJoinIntoOneZlibStream) {
  for (const std::string kind : {"random", "text", "flat"})
    for (int level : {1, 7, 12}) {
      SCOPED_TRACE(kind + ", level " + std::to_string(level));
      const Bytes data = Sample(kind, 400000, 9);
      // Pieces of one byte, of a few, and of many thousands.
      const std::vector<size_t> cuts = {0, 1, 2, 7, 100, 65536, 300000, data.size()};
      TPieceDeflater deflater(level);
      Bytes stream = {0x78, 0x9C};
      uint32_t adler = 1;
      for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        const TDeflatePiece piece = deflater.Compress(data.data() + cuts[i], cuts[i + 1] - cuts[i], i + 2 == cuts.size());
        EXPECT_EQ(piece.InputSize, cuts[i + 1] - cuts[i]);
        stream.insert(stream.end(), piece.Bytes.begin(), piece.Bytes.end());
        adler = i == 0 ? piece.Adler : CombineAdler(adler, piece.Adler, piece.InputSize);
      }
      for (int shift = 24; shift >= 0; shift -= 8) stream.push_back(uint8_t(adler >> shift));
      Bytes back(data.size());
      uLongf length = back.size();
      ASSERT_EQ(uncompress(back.data(), &length, stream.data(), uLong(stream.size())), Z_OK);
      EXPECT_EQ(length, data.size());
      EXPECT_TRUE(back == data);
    }
}

}  // namespace
