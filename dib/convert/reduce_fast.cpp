// The fast ("Normal") adaptive reduction of 24-bit images.
//
// Design record
// - What it computes: every pixel falls into one of 65,536 colour cells of
//   5 bits red, 6 green, 5 blue (the eye tells greens apart best, and 16 bits
//   make a table small enough to stay in cache). Each occupied cell becomes
//   one sample, its mean colour rounded down and its weight its pixel count;
//   the samples are divided (divide_engine.h) and a cell-to-index table maps
//   every pixel with one lookup. All pixels of a cell share an index.
// - Only the bits below the cell's corner are summed (at most 7 per pixel),
//   the corner being added back once per cell. The sums are 64-bit: 32-bit
//   ones would overflow for a cell of more than 306,783,378 pixels, which a
//   pixel block of 2^31 - 1 bytes can hold.
// - Floating point is spent on at most 65,536 samples, never per pixel; the
//   pixels are read twice, once to count and once to map.
#include "dib/convert/reduce_fast.h"

#include "dib/LuFileMap.h"

#include <algorithm>
#include <string>
#include <vector>

#include "dib/convert/divide.h"
#include "dib/convert/reduce_rows.h"
#include "dib/convert/row_bands.h"
#include "dib/convert/source_rows.h"

namespace {

constexpr int32_t kCellCount = 65536;

// The cell of a pixel stored blue, green, red.
inline uint32_t CellOf(const uint8_t* Pixel) {
  return (uint32_t(Pixel[2] >> 3) << 11) | (uint32_t(Pixel[1] >> 2) << 5) | uint32_t(Pixel[0] >> 3);
}

struct TCellSums {
  uint64_t Red, Green, Blue, Count;
};

void ReduceByCells(const char* Name, const TLuDIBData& Src, TLuDIBData& Dst, int BitCount,
                   const TLuProgressProc& Progress) {
  if (Src.Header.biBitCount != 24) throw ELuDIBBadDIBType(std::string(Name) + ": Invalid Bitcount");
  const TSourceRows rows = SourceRows(Src, Name);
  TLuPixelBlock block(ReductionBlockSize(Src, BitCount));
  std::vector<uint8_t> cellTable(kCellCount);
  TPalette palette;
  BuildCellPalette(Src, palette, cellTable.data(), BitCount == 8 ? 8 : 4, Progress);
  const uint8_t* table = cellTable.data();
  const int64_t stride = DibStride(rows.Width, BitCount);
  ForEachRowBand(rows.Height, rows.Stride, [&](int64_t First, int64_t End) {
    for (int64_t y = First; y < End; ++y) {
      const uint8_t* src = rows.Row(y);
      WriteIndexRow(BitCount, rows.Width, block.Bits() + y * stride,
                    [src, table](int32_t x) { return table[CellOf(src + 3 * x)]; });
    }
  });
  Dst = CommitReduction(block, Src, BitCount, palette.View());
}

}  // namespace

void BuildCellPalette(const TLuDIBData& Src, TPalette& Palette, uint8_t* CellTable, int32_t MaxDepth,
                      const TLuProgressProc& Progress) {
  const TSourceRows rows = SourceRows(Src, "BuildCellPalette");
  // Each band of rows sums into cells of its own; the sums are added up after.
  const int bands = RowBandCount(rows.Height, rows.Stride);
  std::vector<std::vector<TCellSums>> bandCells(static_cast<size_t>(bands));
  RunRowBands(bands, rows.Height, [&](int Band, int64_t First, int64_t End) {
    std::vector<TCellSums>& cells = bandCells[size_t(Band)];
    cells.resize(kCellCount);
    for (int64_t y = First; y < End; ++y) {
      const uint8_t* p = rows.Row(y);
      for (int32_t x = 0; x < rows.Width; ++x, p += 3) {
        TCellSums& c = cells[CellOf(p)];
        c.Red += p[2] & 7;
        c.Green += p[1] & 3;
        c.Blue += p[0] & 7;
        c.Count += 1;
      }
    }
  });
  std::vector<TCellSums>& cells = bandCells[0];
  for (size_t b = 1; b < bandCells.size(); ++b)
    for (int32_t cell = 0; cell < kCellCount; ++cell) {
      const TCellSums& more = bandCells[b][size_t(cell)];
      TCellSums& c = cells[size_t(cell)];
      c.Red += more.Red;
      c.Green += more.Green;
      c.Blue += more.Blue;
      c.Count += more.Count;
    }
  std::vector<TLuColorSample> samples;
  samples.reserve(kCellCount);
  for (int32_t cell = 0; cell < kCellCount; ++cell) {
    const TCellSums& c = cells[cell];
    if (c.Count == 0) continue;
    samples.push_back(TLuColorSample{int32_t(c.Red / c.Count) + (cell >> 11) * 8,
                                     int32_t(c.Green / c.Count) + ((cell >> 5) & 63) * 4,
                                     int32_t(c.Blue / c.Count) + (cell & 31) * 8, int32_t(c.Count), cell});
  }
  Palette.Count = 0;
  DivideColorSamples(0, int32_t(samples.size()), 0, MaxDepth, samples.data(), Palette.Entries, Palette.Count,
                     Progress);
  std::fill(CellTable, CellTable + kCellCount, uint8_t(0));
  for (const TLuColorSample& s : samples) CellTable[s.Key] = uint8_t(s.Count);
}

void ConvertTrueColorTo8BitRGBLow(const TLuDIBData& Src, TLuDIBData& Dst, const TLuProgressProc& Progress) {
  ReduceByCells("ConvertTrueColorTo8BitRGBLow", Src, Dst, 8, Progress);
}

void ConvertTrueColorTo4BitRGBLow(const TLuDIBData& Src, TLuDIBData& Dst, const TLuProgressProc& Progress) {
  ReduceByCells("ConvertTrueColorTo4BitRGBLow", Src, Dst, 4, Progress);
}
