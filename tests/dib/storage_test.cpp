// Storage, pixel blocks and the small helpers every routine builds on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dib/LuFileMap.h"
#include "dib/bmp/bitfield_rows.h"
#include "palettra/LuInternalDIB.h"
#include "toolkit/core/GdiObject.h"

// A fresh storage holds a 1x1 uncompressed 8-bit image with a two-entry table: the single row is
// padded to four bytes, so the pixel block is 4 bytes. Its one pixel and both colours are zero,
// the storage is held once, and no palette handle exists yet while PaletteChanged is set.
TEST(Storage, NewStorageHoldsTheDefaultImage) {
  TLuInternalDIB dib;
  EXPECT_EQ(dib.RefCount, 1);
  EXPECT_EQ(dib.Width, 1);
  EXPECT_EQ(dib.Height, 1);
  EXPECT_EQ(dib.Data.Header.biBitCount, 8);
  EXPECT_EQ(dib.Data.Header.biCompression, 0u);
  EXPECT_EQ(dib.Data.Header.biClrUsed, 2u);
  EXPECT_EQ(dib.Data.BitsSize, 4);
  EXPECT_EQ(dib.Data.Pixels()[0], 0);
  EXPECT_EQ(dib.Data.Colors[0].rgbRed + dib.Data.Colors[1].rgbGreen, 0);
  EXPECT_EQ(dib.PaletteChanged, 1);
  EXPECT_EQ(dib.PaletteHandle, nullptr);
  EXPECT_EQ(dib.GetPixelFormat(), lpf8Bit);
}

TEST(Storage, CreateDibTopDown) {
  TLuInternalDIB dib;
  dib.ReleaseResources();
  // A negative height asks for a top-down image, and Height keeps only its magnitude. Five 24-bit
  // pixels take 15 bytes, padded to a 16-byte stride, so 3 rows need 48 bytes. biSizeImage stays 0
  // for uncompressed pixels.
  dib.CreateDIB(5, -3, 24, 0);
  EXPECT_EQ(dib.Data.Header.biHeight, -3);
  EXPECT_EQ(dib.Height, 3);
  EXPECT_EQ(dib.Data.BitsSize, 48);
  EXPECT_EQ(dib.Data.Header.biSizeImage, 0u);
  EXPECT_EQ(dib.Data.Header.biPlanes, 1);
}

// Each case must be refused before any block is mapped. The cases are a zero width or height, a
// colour count below 0 or above 256, and depths of 2, 16 and 32 bits. INT32_MIN is refused because
// its magnitude has no int32 value. At 65535x65535 and 24 bits, a 196608-byte stride times 65535
// rows exceeds 32 bits.
TEST(Storage, CreateDibRefusesBadParametersWithoutAllocating) {
  struct Case {
    int32_t w, h, bits, colors;
  };
  for (const Case c : {Case{0, 1, 8, 0}, Case{1, 0, 8, 0}, Case{1, 1, 8, -1}, Case{1, 1, 8, 257}, Case{1, 1, 2, 0},
                       Case{1, 1, 16, 0}, Case{1, 1, 32, 0}, Case{1, INT32_MIN, 8, 0}, Case{65535, 65535, 24, 0}}) {
    TLuInternalDIB dib;
    // Releasing the default image first keeps its block out of the count taken next, and it makes
    // the null Bits check below meaningful.
    dib.ReleaseResources();
    const int64_t blocks = LiveFileMapCount();
    try {
      dib.CreateDIB(c.w, c.h, c.bits, c.colors);
      ADD_FAILURE() << c.w << "x" << c.h << " bits " << c.bits << " colours " << c.colors;
    } catch (const ELuDIBInvalidDIBPara& e) {
      EXPECT_EQ(e.Message(), "TLuInternalDIB.CreateDIB: Invalid Parameters");
    }
    EXPECT_EQ(LiveFileMapCount(), blocks);
    EXPECT_EQ(dib.Data.Bits, nullptr);
  }
}

// Each row is padded to a multiple of four bytes. 33 one-bit pixels need 5 bytes, which pad to 8,
// and so do 9 four-bit pixels (36 bits). Five 8-bit pixels pad 5 bytes to 8, and five 24-bit
// pixels pad 15 bytes to 16.
TEST(Storage, StrideExamples) {
  EXPECT_EQ(DibStride(33, 1), 8);
  EXPECT_EQ(DibStride(9, 4), 8);
  EXPECT_EQ(DibStride(5, 8), 8);
  EXPECT_EQ(DibStride(5, 24), 16);
}

// The result is the shift that brings the mask's top bit to bit 7: positive shifts right and
// negative shifts left. For example, 0x7C00 has its top bit at 14, giving 7, and 0x001F has its
// top bit at 4, giving -3. Both 0x80000000 and 0xFF000000 give 24.
TEST(Storage, MaskShift) {
  const std::pair<uint32_t, int32_t> cases[] = {{0x7C00, 7},     {0x03E0, 2}, {0x001F, -3},     {0xFF0000, 16},
                                                {0xFF00, 8},     {0xFF, 0},   {0xFF000000, 24}, {0x80000000, 24},
                                                {0x80, 0},       {0x1, -7}};
  for (auto [mask, shift] : cases) EXPECT_EQ(MaskShift(mask), shift) << std::hex << mask;
}

// Only 1-, 4- and 8-bit images have a colour table, and every other depth reports none.
TEST(Storage, ColorsForBitCount) {
  EXPECT_EQ(ColorsForBitCount(1), 2);
  EXPECT_EQ(ColorsForBitCount(4), 16);
  EXPECT_EQ(ColorsForBitCount(8), 256);
  for (int bits : {0, 2, 16, 24, 32}) EXPECT_EQ(ColorsForBitCount(bits), 0);
}

// Every 997th byte of a new block is checked for zero. Sizes of zero or below throw
// EOutOfResources and leave bits null.
TEST(Storage, FileMapIsZeroFilledAndRefusesNonPositiveSizes) {
  HANDLE h;
  void* bits;
  GetFileMap(100000, h, bits);
  EXPECT_NE(h, nullptr);
  const auto* p = static_cast<const uint8_t*>(bits);
  for (int i = 0; i < 100000; i += 997) EXPECT_EQ(p[i], 0);
  ReleaseFileMap(h, bits);
  for (int32_t size : {0, -1, INT32_MIN}) {
    try {
      GetFileMap(size, h, bits);
      ADD_FAILURE() << size;
    } catch (const EOutOfResources& e) {
      EXPECT_EQ(e.Message(), "GetFileMap: Cannot Make File Mapping Object");
      EXPECT_EQ(bits, nullptr);
    }
  }
}

// Each block is filled with 0xFF, released and requested again at the same size, one size being 5
// bytes short of 6 MiB. The new block must read zero at its start, middle and end.
TEST(Storage, ReusedLargeBlocksComeBackZeroFilled) {
  for (int32_t size : {6 << 20, (6 << 20) - 5, 5 << 20}) {
    HANDLE h;
    void* bits;
    GetFileMap(size, h, bits);
    std::memset(bits, 0xFF, size_t(size));
    ReleaseFileMap(h, bits);
    GetFileMap(size, h, bits);
    const auto* p = static_cast<const uint8_t*>(bits);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[size / 2], 0);
    EXPECT_EQ(p[size - 1], 0);
    ReleaseFileMap(h, bits);
  }
}

TEST(Storage, ASmallerBlockTakesTheFrontOfALargerReleasedOne) {
  // A decode's working block, released, then the conversion's smaller
  // output block and another after it: both from the released pages, both
  // zero-filled, each released on its own.
  constexpr int32_t kLarge = 40 << 20, kFirst = (24 << 20) - 3, kSecond = 16 << 20;
  HANDLE h;
  void* large;
  GetFileMap(kLarge, h, large);
  std::memset(large, 0xFF, size_t(kLarge));
  ReleaseFileMap(h, large);
  const int64_t live = LiveFileMapCount();
  HANDLE h1, h2;
  void *first, *second;
  // The first request takes the front of the released 40 MiB region. The second is expected
  // exactly 24 MiB in, so the first request, 3 bytes short, reaches up to that boundary.
  GetFileMapForOverwrite(kFirst, h1, first);
  GetFileMap(kSecond, h2, second);
  EXPECT_EQ(first, large);
  EXPECT_EQ(second, static_cast<uint8_t*>(large) + (24 << 20));
  const auto* p = static_cast<const uint8_t*>(second);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[kSecond - 1], 0);
  std::memset(first, 1, size_t(kFirst));
  // The two pieces count as two live blocks, and releasing each separately brings the count back.
  EXPECT_EQ(LiveFileMapCount(), live + 2);
  ReleaseFileMap(h1, first);
  ReleaseFileMap(h2, second);
  EXPECT_EQ(LiveFileMapCount(), live);
}

// A pointer that GetFileMap never handed out raises ELuDIBAssert.
TEST(Storage, ReleasingAnUnknownBlockIsAnAssertion) {
  int local = 0;
  try {
    ReleaseFileMap(&local, &local);
    FAIL();
  } catch (const ELuDIBAssert& e) {
    EXPECT_EQ(e.Message(), "ReleaseFileMap: Failed To Unmap View of File map");
  }
}

TEST(Storage, PaletteFromColourTable) {
  TLuInternalDIB dib;
  dib.Data.Header.biClrUsed = 0;
  EXPECT_EQ(GetPaletteFromDIBInfos(dib.Data), nullptr);
  dib.Data.Header.biClrUsed = 2;
  // RGBQUAD stores blue, green, red and a reserved byte, so this entry reads back as red 1, green
  // 2, blue 3. Its reserved 99 does not reach peFlags.
  dib.Data.Colors[1] = RGBQUAD{3, 2, 1, 99};
  HPALETTE p = GetPaletteFromDIBInfos(dib.Data);
  ASSERT_NE(p, nullptr);
  PALETTEENTRY e[2];
  ASSERT_EQ(GetPaletteEntries(p, 0, 2, e), 2u);
  EXPECT_EQ(e[1].peRed, 1);
  EXPECT_EQ(e[1].peGreen, 2);
  EXPECT_EQ(e[1].peBlue, 3);
  EXPECT_EQ(e[1].peFlags, 0);
  DeleteObject(p);
}

TEST(Storage, UpdatePaletteNeedsPrivateStorage) {
  TLuInternalDIB dib;
  dib.PaletteChanged = 0;
  dib.PaletteHandle = GetPaletteFromDIBInfos(dib.Data);
  // With the flag cleared and a handle present, UpdatePalette drops the handle and marks the
  // palette changed again.
  dib.UpdatePalette();
  EXPECT_EQ(dib.PaletteHandle, nullptr);
  EXPECT_EQ(dib.PaletteChanged, 1);
  // Storage shared by two holders must not have its palette touched, so this is an assertion.
  dib.RefCount = 2;
  try {
    dib.UpdatePalette();
    FAIL();
  } catch (const ELuDIBAssert& e) {
    EXPECT_EQ(e.Message(), "TLuInternalDIB.UpdatePalette: RefCount Must be 1");
  }
  dib.RefCount = 1;
}

// Run-length compression is accepted only as 2 for 4-bit and 1 for 8-bit images. Any other
// compression is refused with a message naming the depth, and 16 bits is refused outright.
TEST(PixelFormat, ClassificationAndRefusals) {
  struct Case {
    int bits;
    DWORD compression;
    int expected;  // -1: refused
    const char* message;
  };
  const Case cases[] = {
      {1, 0, lpf1Bit, ""},
      {4, 0, lpf4Bit, ""},
      {4, 2, lpf4BitRLE, ""},
      {8, 0, lpf8Bit, ""},
      {8, 1, lpf8BitRLE, ""},
      {24, 0, lpf24Bit, ""},
      {1, 1, -1, "TLuInternalDIB.GetPixelFormat: Invalid DIB(1Bit)"},
      {4, 1, -1, "TLuInternalDIB.GetPixelFormat: Invalid DIB(4Bit)"},
      {8, 2, -1, "TLuInternalDIB.GetPixelFormat: Invalid DIB(8Bit)"},
      {24, 1, -1, "TLuInternalDIB.GetPixelFormat: Invalid DIB(24Bit)"},
      {16, 0, -1, "TLuInternalDIB.GetPixelFormat: Invalid DIB(Illegal BitCount)"},
  };
  for (const Case& c : cases) {
    TLuInternalDIB dib;
    dib.Data.Header.biBitCount = WORD(c.bits);
    dib.Data.Header.biCompression = c.compression;
    if (c.expected >= 0) {
      EXPECT_EQ(dib.GetPixelFormat(), c.expected);
    } else {
      try {
        dib.GetPixelFormat();
        ADD_FAILURE() << c.message;
      } catch (const ELuDIBInvalidDIB& e) {
        EXPECT_EQ(e.Message(), c.message);
      }
    }
    // This puts back the 8-bit depth the default storage was built with before it is destroyed.
    dib.Data.Header.biBitCount = 8;
  }
}
