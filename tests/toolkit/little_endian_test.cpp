// The little-endian helpers put the least significant byte first whatever
// the host's byte order (the big-endian run under qemu-s390x shows it), at
// any alignment.
#include "toolkit/core/LittleEndian.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(LittleEndian, WordsLieLeastSignificantByteFirst) {
  for (size_t offset : {0, 1, 3}) {
    std::vector<uint8_t> bytes(offset + 8, 0xEE);
    uint8_t* at = bytes.data() + offset;
    le::Store64(at, 0x0807060504030201ull);
    EXPECT_EQ(std::vector<uint8_t>(at, at + 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(le::Load64(at), 0x0807060504030201ull);
    EXPECT_EQ(le::Load32(at + 1), 0x05040302u);
    EXPECT_EQ(le::ReadU32(at + 1), 0x05040302u);
    EXPECT_EQ(le::ReadU16(at + 6), 0x0807u);
    le::Store32(at, 0xA1B2C3D4u);
    EXPECT_EQ(std::vector<uint8_t>(at, at + 5), (std::vector<uint8_t>{0xD4, 0xC3, 0xB2, 0xA1, 5}));
    EXPECT_EQ(le::ReadI32(at), int32_t(0xA1B2C3D4u));
    if (offset > 0) {
      EXPECT_EQ(bytes[offset - 1], 0xEE) << "written before the word";
    }
  }
}

}  // namespace
