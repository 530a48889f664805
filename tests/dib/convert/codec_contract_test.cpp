// The contract every codec routine shares: the wrong source type is refused
// with the routine's exact message before anything is allocated, Dst is not
// written, the source is never touched, and a source whose block is shorter
// than its rows is refused instead of being read past its end.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dib/LuFileMap.h"
#include "dib/convert/expand.h"
#include "dib/convert/halftone.h"
#include "dib/convert/mono.h"
#include "dib/convert/rle.h"
#include "tests/support/Records.h"

using namespace testing_support;

namespace {

using TRoutine = std::function<void(const TLuDIBData&, TLuDIBData&)>;

// Fixes the colour argument of the three-argument mono routines to white, so they fit the
// two-argument TRoutine used in the tables.
TRoutine WithMask(void (*Routine)(const TLuDIBData&, TLuDIBData&, COLORREF)) {
  return [Routine](const TLuDIBData& s, TLuDIBData& d) { Routine(s, d, RGB(255, 255, 255)); };
}

// Selects which exception type a refusal must raise: ELuDIBBadDIBType or ELuDIBAssert.
enum class TRaised { BadDIBType, Assert };

// Each row gives a test name, the routine to run, the bit count and compression to stamp on the
// source, the expected exception kind and the exact message.
struct BadSource {
  const char* Name;
  TRoutine Routine;
  int Bits;
  DWORD Compression;
  TRaised Raised;
  std::string Message;
};

const std::string kCombination = ": Invalid Bitcount & Compression Combination";

// Each row gives a routine a source it must refuse: the wrong depth, compression where none is
// taken, or the other RLE kind. The mono routines use messages of their own, and the two halftone
// routines raise the Assert kind.
const BadSource kBadSources[] = {
    {"rle8 decoder given uncompressed 8 bits", Convert8BitRLETo8BitRGB, 8, BI_RGB, TRaised::BadDIBType,
     "Convert8BitRLETo8BitRGB" + kCombination},
    {"rle8 decoder given rle4", Convert8BitRLETo8BitRGB, 4, BI_RLE4, TRaised::BadDIBType,
     "Convert8BitRLETo8BitRGB" + kCombination},
    {"rle4 decoder given 4 bits with rle8", Convert4BitRLETo4BitRGB, 4, BI_RLE8, TRaised::BadDIBType,
     "Convert4BitRLETo4BitRGB" + kCombination},
    {"rle4 decoder given rle8", Convert4BitRLETo4BitRGB, 8, BI_RLE8, TRaised::BadDIBType,
     "Convert4BitRLETo4BitRGB" + kCombination},
    {"rle8 encoder given rle8", Convert8BitRGBTo8BitRLE, 8, BI_RLE8, TRaised::BadDIBType,
     "Convert8BitRGBTo8BitRLE" + kCombination},
    {"rle8 encoder given 4 bits", Convert8BitRGBTo8BitRLE, 4, BI_RGB, TRaised::BadDIBType,
     "Convert8BitRGBTo8BitRLE" + kCombination},
    {"rle4 encoder given rle4", Convert4BitRGBTo4BitRLE, 4, BI_RLE4, TRaised::BadDIBType,
     "Convert4BitRGBTo4BitRLE" + kCombination},
    {"rle4 encoder given 8 bits", Convert4BitRGBTo4BitRLE, 8, BI_RGB, TRaised::BadDIBType,
     "Convert4BitRGBTo4BitRLE" + kCombination},
    {"1 to 4 given 4 bits", Convert1BitRGBTo4BitRGB, 4, BI_RGB, TRaised::BadDIBType,
     "Convert1BitRGBTo4BitRGB" + kCombination},
    {"1 to 4 given compressed 1 bit", Convert1BitRGBTo4BitRGB, 1, BI_RLE8, TRaised::BadDIBType,
     "Convert1BitRGBTo4BitRGB" + kCombination},
    {"1 to 8 given 8 bits", Convert1BitRGBTo8BitRGB, 8, BI_RGB, TRaised::BadDIBType,
     "Convert1BitRGBTo8BitRGB" + kCombination},
    {"4 to 8 given rle4", Convert4BitRGBTo8BitRGB, 4, BI_RLE4, TRaised::BadDIBType,
     "Convert4BitRGBTo8BitRGB" + kCombination},
    {"1 to 24 given 4 bits", Convert1BitRGBToTrueColor, 4, BI_RGB, TRaised::BadDIBType,
     "Convert1BitRGBToTrueColor" + kCombination},
    {"4 to 24 given rle4", Convert4BitRGBToTrueColor, 4, BI_RLE4, TRaised::BadDIBType,
     "Convert4BitRGBToTrueColor" + kCombination},
    {"8 to 24 given rle8", Convert8BitRGBToTrueColor, 8, BI_RLE8, TRaised::BadDIBType,
     "Convert8BitRGBToTrueColor" + kCombination},
    {"8 to 24 given 24 bits", Convert8BitRGBToTrueColor, 24, BI_RGB, TRaised::BadDIBType,
     "Convert8BitRGBToTrueColor" + kCombination},
    {"24 to mono given 8 bits", WithMask(ConvertTrueColorTo1BitRGB), 8, BI_RGB, TRaised::BadDIBType,
     "ConvertTrueColorTo1BitRGB: Invalid Bitcount"},
    {"8 to mono given rle8", WithMask(Convert8BitTo1BitRGB), 8, BI_RLE8, TRaised::BadDIBType,
     "Convert8BitTo1BitRGB: Invalid Bitcount or Compression"},
    {"8 to mono given 8 bits with rle4", WithMask(Convert8BitTo1BitRGB), 8, BI_RLE4, TRaised::BadDIBType,
     "Convert8BitTo1BitRGB: Invalid Bitcount or Compression"},
    {"8 to mono given 4 bits", WithMask(Convert8BitTo1BitRGB), 4, BI_RGB, TRaised::BadDIBType,
     "Convert8BitTo1BitRGB: Invalid Bitcount or Compression"},
    {"4 to mono given rle4", WithMask(Convert4BitRGBTo1BitRGB), 4, BI_RLE4, TRaised::BadDIBType,
     "Convert4BitRGBTo1BitRGB: Invalid Bitcount"},
    {"4 to mono given 4 bits with rle8", WithMask(Convert4BitRGBTo1BitRGB), 4, BI_RLE8, TRaised::BadDIBType,
     "Convert4BitRGBTo1BitRGB: Invalid Bitcount"},
    {"4 to mono given 8 bits", WithMask(Convert4BitRGBTo1BitRGB), 8, BI_RGB, TRaised::BadDIBType,
     "Convert4BitRGBTo1BitRGB: Invalid Bitcount"},
    {"colour halftone given rle4", ConvertToHalfTone, 4, BI_RLE4, TRaised::Assert,
     "ConvertToHalfTone: Invalid DIB Format"},
    {"mono halftone given rle8", ConvertToHalfToneBW, 8, BI_RLE8, TRaised::Assert,
     "ConvertToHalfToneBW: Invalid DIB Format"},
};

// Runs Routine on Src, expecting a failure with Message; checks that no block
// is left behind and that neither Dst nor the source changed.
void ExpectRefused(const TRoutine& Routine, const TLuDIBData& Src, TRaised Raised, const std::string& Message) {
  // The pixel bytes and a raw copy of the record are saved before the call, so any write to the
  // source shows up afterwards.
  const std::vector<uint8_t> pixels(Src.Pixels(), Src.Pixels() + Src.BitsSize);
  TLuDIBData before;
  std::memcpy(&before, &Src, sizeof before);
  TLuDIBData dst{};
  // No routine sets BitsSize to -7, so if it is still -7 afterwards, Dst was not written.
  dst.BitsSize = -7;
  // The count of live file maps must be the same after the refusal, so no block may be allocated
  // and left behind.
  const int64_t live = LiveFileMapCount();
  try {
    Routine(Src, dst);
    // If the routine wrongly succeeds, OwnedRecord takes dst so that its block is released before
    // the failure is reported.
    OwnedRecord leak(dst);
    ADD_FAILURE() << "accepted";
  } catch (const ELuDIBBadDIBType& e) {
    EXPECT_EQ(Raised, TRaised::BadDIBType);
    EXPECT_EQ(e.Message(), Message);
  } catch (const ELuDIBAssert& e) {
    EXPECT_EQ(Raised, TRaised::Assert);
    EXPECT_EQ(e.Message(), Message);
  }
  EXPECT_EQ(LiveFileMapCount(), live);
  EXPECT_EQ(dst.BitsSize, -7);
  EXPECT_EQ(std::memcmp(&before, &Src, sizeof before), 0);
  EXPECT_EQ(std::vector<uint8_t>(Src.Pixels(), Src.Pixels() + Src.BitsSize), pixels);
}

// gtest parameter names may hold only letters, digits and underscores, so every other character
// becomes '_'; for example, "1 to 4 given 4 bits" becomes "1_to_4_given_4_bits".
std::string TestName(const char* Name) {
  std::string n = Name;
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

class WrongSourceType : public testing::TestWithParam<BadSource> {};

// Each case starts from an 8×2 record at the case's bit count with its compression overwritten.
// Every row is filled with 0x5A so that the pixel comparison has non-zero bytes to check.
TEST_P(WrongSourceType, IsRefusedBeforeAnythingIsAllocated) {
  const BadSource& c = GetParam();
  OwnedRecord src = MakeRecord(8, 2, c.Bits);
  src.Data.Header.biCompression = c.Compression;
  for (int32_t y = 0; y < 2; ++y) std::memset(src.Row(y), 0x5A, size_t(src.Stride()));
  ExpectRefused(c.Routine, src.Data, c.Raised, c.Message);
}

INSTANTIATE_TEST_SUITE_P(Codecs, WrongSourceType, testing::ValuesIn(kBadSources),
                         [](const auto& info) { return TestName(info.param.Name); });

struct ShortBlock {
  const char* Name;
  TRoutine Routine;
  int Bits;
};

// Each routine is paired with a bit count it accepts, so the only thing wrong with the source is
// its short block; the two RLE decoders are not listed.
const ShortBlock kShortBlocks[] = {
    {"Convert8BitRGBTo8BitRLE", Convert8BitRGBTo8BitRLE, 8},
    {"Convert4BitRGBTo4BitRLE", Convert4BitRGBTo4BitRLE, 4},
    {"Convert1BitRGBTo4BitRGB", Convert1BitRGBTo4BitRGB, 1},
    {"Convert1BitRGBTo8BitRGB", Convert1BitRGBTo8BitRGB, 1},
    {"Convert4BitRGBTo8BitRGB", Convert4BitRGBTo8BitRGB, 4},
    {"Convert1BitRGBToTrueColor", Convert1BitRGBToTrueColor, 1},
    {"Convert4BitRGBToTrueColor", Convert4BitRGBToTrueColor, 4},
    {"Convert8BitRGBToTrueColor", Convert8BitRGBToTrueColor, 8},
    {"ConvertTrueColorTo1BitRGB", WithMask(ConvertTrueColorTo1BitRGB), 24},
    {"Convert8BitTo1BitRGB", WithMask(Convert8BitTo1BitRGB), 8},
    {"Convert4BitRGBTo1BitRGB", WithMask(Convert4BitRGBTo1BitRGB), 4},
    {"ConvertToHalfTone", ConvertToHalfTone, 24},
    {"ConvertToHalfToneBW", ConvertToHalfToneBW, 1},
};

class SourceBlockShorterThanItsRows : public testing::TestWithParam<ShortBlock> {};

TEST_P(SourceBlockShorterThanItsRows, IsRefusedInsteadOfReadPastItsEnd) {
  const ShortBlock& c = GetParam();
  // The block is 40 pixels wide and 3 rows tall, top-down. It is made one byte shorter than its
  // rows need, which must raise an Assert naming the routine. The size is restored before src is
  // destroyed.
  OwnedRecord src = MakeRecord(40, -3, c.Bits);
  src.Data.BitsSize -= 1;
  ExpectRefused(c.Routine, src.Data, TRaised::Assert, std::string(c.Name) + ": Source Block Too Small");
  src.Data.BitsSize += 1;
}

INSTANTIATE_TEST_SUITE_P(Codecs, SourceBlockShorterThanItsRows, testing::ValuesIn(kShortBlocks),
                         [](const auto& info) { return TestName(info.param.Name); });

}  // namespace
