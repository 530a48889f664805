// A PNG's checksums and its ancillary chunks: a critical chunk (IHDR, PLTE,
// IDAT) under a wrong CRC is refused with a message naming the CRC, a wrong
// Adler-32 with one naming it, whether rows are decoded whole or one by one
// (where the stream's end comes after the last row); a header declaring
// more pixels than its image data can hold is refused as cut before any
// buffer for them is made; an
// ancillary chunk under a wrong CRC is passed over, with a note, and the
// picture loads as without it; text chunks by the thousand load (they are ancillary data
// nothing here uses, not a reason to refuse a valid file).
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "palettra/LuPicture.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/Records.h"

using namespace testing_support;

namespace {

Bytes Picture() {
  std::mt19937 rng(2);
  PngPicture p{23, 17, PNG_COLOR_TYPE_PALETTE, 8, false, {}, {}, {}, {}};
  for (int i = 0; i < 23 * 17; ++i) p.Samples.push_back(uint16_t(rng() % 5));
  p.Palette = {{{1, 2, 3}}, {{200, 10, 10}}, {{10, 200, 10}}, {{10, 10, 200}}, {{250, 250, 250}}};
  return EncodePng(p);
}

Bytes RgbPicture() {
  std::mt19937 rng(3);
  PngPicture p{19, 11, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, {}, {}};
  for (int i = 0; i < 19 * 11 * 3; ++i) p.Samples.push_back(uint16_t(rng() & 255));
  return EncodePng(p);
}

// Where the chunk of Type starts (its length field).
size_t ChunkAt(const Bytes& Png, const std::string& Type) {
  for (size_t at = 8; at + 12 <= Png.size(); at += 12 + PngWord(Png, at))
    if (std::equal(Type.begin(), Type.end(), Png.begin() + long(at) + 4)) return at;
  throw std::runtime_error("no " + Type + " chunk");
}

// Chunks put before the IDAT.
Bytes WithChunksBeforeImageData(const Bytes& Png, const Bytes& Chunks) {
  Bytes out = Png;
  out.insert(out.begin() + long(ChunkAt(Png, "IDAT")), Chunks.begin(), Chunks.end());
  return out;
}

std::vector<uint32_t> Pixels(const Bytes& Png) {
  TLuDIBData d = DecodePicture(Png.data(), Png.size(), TLuLoadOptions{});
  const OwnedRecord r(d);
  return PictureColors(r.Data);
}

std::string Refusal(const Bytes& Png) {
  try {
    Pixels(Png);
  } catch (const ELuDIBInvalidDIB& e) {
    return e.what();
  }
  return "";
}

TEST(PngIntegrity, ACriticalChunkUnderAWrongCrcIsRefusedNamingTheCrc) {
  for (const std::string type : {"IHDR", "PLTE", "IDAT", "IDAT "}) {
    SCOPED_TRACE(type);
    // "IDAT ": the same in an RGB file, whose rows are decoded one by one.
    Bytes png = type == "IDAT " ? RgbPicture() : Picture();
    const size_t at = ChunkAt(png, type.substr(0, 4));
    png[at + 8 + PngWord(png, at) + 3] ^= 0x40;  // the CRC's last byte
    EXPECT_EQ(Refusal(png), "Invalid PNG file: a critical chunk has a bad CRC (the file is corrupt)");
  }
}

TEST(PngIntegrity, AWrongAdlerChecksumIsRefusedNamingIt) {
  for (const bool palette : {true, false}) {
  SCOPED_TRACE(palette ? "palette, decoded whole" : "RGB, decoded row by row");
  Bytes png = palette ? Picture() : RgbPicture();
  // The Adler-32 ends the last IDAT's data; the chunk's CRC is made right
  // again, so that only the checksum of the pixels is wrong.
  const size_t at = ChunkAt(png, "IDAT"), length = PngWord(png, at);
  png[at + 8 + length - 1] ^= 0x01;
  const uint32_t crc = uint32_t(crc32(0, png.data() + at + 4, uInt(length + 4)));
  for (int i = 0; i < 4; ++i) png[at + 8 + length + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
  EXPECT_EQ(Refusal(png), "Invalid PNG file: the image data is corrupt (a bad deflate stream or Adler-32 checksum)");
  }
}

TEST(PngIntegrity, AnAncillaryChunkUnderAWrongCrcIsPassedOverWithANote) {
  const Bytes png = Picture();
  Bytes chunks = PngChunk("tEXt", std::string("Comment\0bad", 11), false);
  for (const Bytes& c : {PngChunk("zTXt", std::string("x\0\0", 3), false), PngChunk("tEXt", "Title", true),
                         PngChunk("tEXt", std::string("Author\0bad", 10), false)})
    chunks.insert(chunks.end(), c.begin(), c.end());
  const Bytes damaged = WithChunksBeforeImageData(png, chunks);
  EXPECT_EQ(Pixels(damaged), Pixels(png));
  TLuPictureDescription description;
  const OwnedRecord r(DecodePicture(damaged.data(), damaged.size(), TLuLoadOptions{}, &description));
  EXPECT_EQ(description.Notes, (std::vector<std::string>{"2 tEXt chunks have a bad CRC and were left out",
                                                         "the zTXt chunk has a bad CRC and was left out"}));
  const OwnedRecord clean(DecodePicture(png.data(), png.size(), TLuLoadOptions{}, &description));
  EXPECT_TRUE(description.Notes.empty());
}

TEST(PngIntegrity, ThousandsOfTextChunksLoad) {
  const Bytes png = Picture();
  Bytes chunks;
  for (int i = 0; i < 3001; ++i) {
    const Bytes c = PngChunk("tEXt", "Comment" + std::string(1, '\0') + "line " + std::to_string(i));
    chunks.insert(chunks.end(), c.begin(), c.end());
  }
  EXPECT_EQ(Pixels(WithChunksBeforeImageData(png, chunks)), Pixels(png));
}

}  // namespace

namespace {

TEST(PngIntegrity, AHeaderWithoutItsImageDataIsRefusedBeforeAnythingIsAllocated) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than the bound below";
#endif
  // Interlaced 16-bit RGBA, 16384 x 16384 (at the default pixel ceiling): a
  // zeroed buffer of 2 GB for it once took the header alone.
  std::string ihdr = {0, 0, 0x40, 0, 0, 0, 0x40, 0, 16, 6, 0, 0, 1};
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (const Bytes& c : {PngChunk("IHDR", ihdr), PngChunk("IDAT", std::string("\x78\x9c", 2)), PngChunk("IEND", "")})
    png.insert(png.end(), c.begin(), c.end());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Within 1 GiB of address space, the refusal must be the reader's own.
    const rlimit bound{rlim_t(1) << 30, rlim_t(1) << 30};
    setrlimit(RLIMIT_AS, &bound);
    _exit(Refusal(png) == "Invalid PNG file: the file ends early" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
