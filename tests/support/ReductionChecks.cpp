/*
 * Checks shared by the reduction tests, built on byte-for-byte comparison of records. A sentinel
 * destination, filled with one byte pattern and holding no block, shows whether a refused or
 * interrupted call wrote to Dst. LiveFileMapCount is taken before and after a call to catch a
 * block left mapped. ExpectReducedRecord builds the record it expects from a copy of Src with the
 * replaced fields put in, then compares all fields from Header onward. ReductionOf and Convert
 * turn a finished record into a palette and indices for table-driven tests.
 */
#include "tests/support/ReductionChecks.h"

#include "dib/LuFileMap.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "tests/support/Records.h"

namespace testing_support {

namespace {

std::vector<uint8_t> Bytes(const void* P, size_t Size) {
  const auto* b = static_cast<const uint8_t*>(P);
  return std::vector<uint8_t>(b, b + Size);
}

std::vector<uint8_t> RecordBytes(const TLuDIBData& Data) { return Bytes(&Data, sizeof Data); }

// Header, colour table and spill room: everything but the block fields.
std::vector<uint8_t> ImageFields(const TLuDIBData& Data) {
  // Only the bytes from Header to the end of the record are compared; fields laid out before
  // Header are left out.
  const size_t from = offsetof(TLuDIBData, Header);
  return Bytes(reinterpret_cast<const uint8_t*>(&Data) + from, sizeof Data - from);
}

std::vector<uint8_t> BlockBytes(const TLuDIBData& Data) {
  // A record without a block gives an empty vector instead of a read through null.
  return Data.Bits ? Bytes(Data.Bits, size_t(Data.BitsSize)) : std::vector<uint8_t>{};
}

// A destination record that no routine would produce, to see it untouched.
TLuDIBData SentinelRecord() {
  TLuDIBData d;
  // The memset through void* fills padding too, so RecordBytes comparisons are exact. The block
  // fields are then nulled so the record owns nothing.
  std::memset(static_cast<void*>(&d), 0x5A, sizeof d);
  d.Bits = nullptr;
  d.MapHandle = nullptr;
  return d;
}

// No routine throws this type, so EXPECT_THROW can only be satisfied by the callback's own
// exception passing through.
struct TProgressStop {};

}  // namespace

TReferenceReduction ReductionOf(const TLuDIBData& Dst) {
  TReferenceReduction r;
  // The cap keeps reads within 256 entries even when biClrUsed claims more.
  for (DWORD k = 0; k < Dst.Header.biClrUsed && k < 256; ++k) {
    const RGBQUAD& c = Dst.Colors[k];
    r.Palette.push_back((uint32_t(c.rgbRed) << 16) | (uint32_t(c.rgbGreen) << 8) | c.rgbBlue);
  }
  const int32_t h = AbsHeight(Dst);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < Dst.Header.biWidth; ++x) r.Indices.push_back(uint8_t(GetPixel(Dst, x, y)));
  return r;
}

void ExpectReducedRecord(const TLuDIBData& Dst, const TLuDIBData& Src, int BitCount) {
  // The expected size comes from the source's width and height at the new depth.
  EXPECT_EQ(Dst.BitsSize, UncompressedSize(Src.Header.biWidth, Src.Header.biHeight, BitCount));
  EXPECT_NE(Dst.Bits, nullptr);
  EXPECT_NE(Dst.Bits, Src.Bits);
  // Colour entries from biClrUsed on stay the source's, so a write past the used entries fails the
  // comparison below.
  TLuDIBData expected = Src;
  expected.Header.biBitCount = WORD(BitCount);
  expected.Header.biCompression = BI_RGB;
  expected.Header.biSizeImage = 0;
  expected.Header.biClrUsed = Dst.Header.biClrUsed;
  EXPECT_GE(Dst.Header.biClrUsed, 1u);
  // For example, a 4-bit result may use 1 to 16 entries.
  EXPECT_LE(Dst.Header.biClrUsed, 1u << BitCount);
  for (DWORD k = 0; k < Dst.Header.biClrUsed && k < 256; ++k) {
    expected.Colors[k] = Dst.Colors[k];
    EXPECT_EQ(Dst.Colors[k].rgbReserved, 0) << "entry " << k;
  }
  EXPECT_EQ(ImageFields(Dst), ImageFields(expected)) << "fields other than the replaced ones differ from the source";
  for (uint8_t index : ReductionOf(Dst).Indices) {
    // ASSERT stops at the first index past the palette instead of reporting every pixel.
    ASSERT_LT(index, Dst.Header.biClrUsed);
  }
}

void ExpectRowEndsZero(const TLuDIBData& Dst) {
  const int64_t stride = RecordStride(Dst);
  const int32_t w = Dst.Header.biWidth, h = AbsHeight(Dst);
  // For example, width 5 at 4 bits uses (20+7)/8 = 3 bytes. Every byte after them up to the stride
  // must be 0, and the odd width also leaves the low nibble of byte 2 unused.
  const int64_t used = (int64_t(w) * Dst.Header.biBitCount + 7) / 8;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(Dst.Bits) + stride * y;
    for (int64_t b = used; b < stride; ++b) ASSERT_EQ(row[b], 0) << "padding byte " << b << " of row " << y;
    if (Dst.Header.biBitCount == 4 && (w & 1)) {
      ASSERT_EQ(row[used - 1] & 15, 0) << "spare nibble of row " << y;
    }
  }
}

void ExpectRefusedSource(TReductionRoutine Routine, const TLuDIBData& Src, const std::string& Message) {
  TLuDIBData dst = SentinelRecord();
  const auto before = RecordBytes(dst);
  const int64_t blocks = LiveFileMapCount();
  try {
    // This is reached only if the routine returns. An exception of another type leaves this
    // function and fails the test.
    Routine(Src, dst, [](int32_t) {});
    ADD_FAILURE() << "source with biBitCount " << Src.Header.biBitCount << " accepted";
  } catch (const ELuDIBBadDIBType& e) {
    EXPECT_EQ(e.Message(), Message);
  }
  EXPECT_EQ(RecordBytes(dst), before);
  EXPECT_EQ(LiveFileMapCount(), blocks);
}

void ExpectProgressFailureReleasesAll(TReductionRoutine Routine, const TLuDIBData& Src, int ThrowAtCall) {
  TLuDIBData dst = SentinelRecord();
  const auto before = RecordBytes(dst);
  const auto pixels = BlockBytes(Src);
  const int64_t blocks = LiveFileMapCount();
  int calls = 0;
  EXPECT_THROW(Routine(Src, dst,
                       [&](int32_t) {
                         // The callback throws on exactly the ThrowAtCall-th call. A routine that
                         // calls back fewer times never sees the throw, and EXPECT_THROW fails.
                         if (++calls == ThrowAtCall) throw TProgressStop{};
                       }),
               TProgressStop);
  EXPECT_EQ(calls, ThrowAtCall);
  EXPECT_EQ(RecordBytes(dst), before);
  EXPECT_EQ(LiveFileMapCount(), blocks) << "a block was left behind";
  EXPECT_EQ(BlockBytes(Src), pixels);
}

OwnedRecord TrueColorImage(int32_t Width, int32_t Height, const std::vector<uint32_t>& Colors) {
  OwnedRecord r = MakeRecord(Width, Height, 24);
  size_t i = 0;
  for (int32_t y = 0; y < r.Height(); ++y)
    for (int32_t x = 0; x < Width; ++x) SetPixel(r.Data, x, y, Colors[i++ % Colors.size()]);
  return r;
}

TConverted Convert(const TRoutine& Routine, const TLuDIBData& Src) {
  TConverted c;
  // The block lands in the OwnedRecord, so it is released when the TConverted goes away.
  Routine.Convert(Src, c.Dst.Data, [&](int32_t arg) {
    EXPECT_EQ(arg, 0);
    ++c.ProgressCalls;
  });
  return c;
}

}  // namespace testing_support
