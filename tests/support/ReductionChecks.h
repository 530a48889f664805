// Checks every adaptive reduction must pass: the record it hands over, the
// rows it writes, and the conversion contract on failure.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "palettra/LuDIBErrors.h"
#include "palettra/LuDIBRecord.h"
#include "tests/support/DivideReference.h"
#include "tests/support/Records.h"

namespace testing_support {

using TReductionRoutine = void (*)(const TLuDIBData&, TLuDIBData&, const TLuProgressProc&);

// A 24-bit reduction under test, with its name for messages.
struct TRoutine {
  const char* Name;
  TReductionRoutine Convert;
  int BitCount;
};

// A table row: a 24-bit picture and the palette (0xRRGGBB) and indices the
// routine must give for it.
struct TReductionCase {
  std::string Name;
  TRoutine Routine;
  int32_t Width, Height;
  std::vector<uint32_t> Pixels;
  std::vector<uint32_t> Palette;
  std::vector<uint8_t> Indices;
};
inline void PrintTo(const TReductionCase& c, std::ostream* os) { *os << c.Name; }

// A 24-bit image whose pixels repeat Colors (0xRRGGBB) in storage order.
OwnedRecord TrueColorImage(int32_t Width, int32_t Height, const std::vector<uint32_t>& Colors);

struct TConverted {
  OwnedRecord Dst;
  int ProgressCalls = 0;
};

// Runs the routine, counting its progress calls (each must pass 0).
TConverted Convert(const TRoutine& Routine, const TLuDIBData& Src);

// The palette (biClrUsed entries as 0xRRGGBB) and the pixel indices (storage
// rows in order) of an uncompressed 8- or 4-bit record.
TReferenceReduction ReductionOf(const TLuDIBData& Dst);

// Dst is Src with exactly the fields a reduction replaces: the block
// (stride x |height| bytes), biBitCount, biCompression 0, biSizeImage 0,
// biClrUsed and the colour entries below it. Everything else, the source's
// colour entries from biClrUsed on included, is the source's.
void ExpectReducedRecord(const TLuDIBData& Dst, const TLuDIBData& Src, int BitCount);

// Every row's padding bytes are 0, and so is the low nibble of the last byte
// of a 4-bit row of odd width.
void ExpectRowEndsZero(const TLuDIBData& Dst);

// The routine refuses Src with ELuDIBBadDIBType and exactly Message, before
// allocating anything, leaving Dst untouched.
void ExpectRefusedSource(TReductionRoutine Routine, const TLuDIBData& Src, const std::string& Message);

// An exception thrown by the progress callback at its ThrowAtCall-th call
// passes through unchanged; no block is left behind, Dst is untouched and
// the source's pixels are intact.
void ExpectProgressFailureReleasesAll(TReductionRoutine Routine, const TLuDIBData& Src, int ThrowAtCall);

}  // namespace testing_support
