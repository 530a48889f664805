// PNG's row filters (each byte minus a prediction from its left, upper and
// upper-left neighbours, bpp bytes per pixel) and the per-row choice among
// them that libpng and Pillow make: the filter whose output has the smallest
// sum of absolute values, read as signed bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class TPngFilter : uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

// Writes Row filtered by Filter to Out (Bytes bytes, without the filter-type
// byte). Prior is the row above, all zeros for the first row.
void FilterRow(TPngFilter Filter, const uint8_t* Row, const uint8_t* Prior, size_t Bytes, int Bpp, uint8_t* Out);

// The adaptive choice for rows of one width; keeps its scratch rows.
class TAdaptiveFilter {
 public:
  TAdaptiveFilter(size_t Bytes, int Bpp);
  // Writes the chosen filter's type byte then the filtered row to Out
  // (Bytes + 1 bytes).
  void Filter(const uint8_t* Row, const uint8_t* Prior, uint8_t* Out);

 private:
  size_t FBytes;
  int FBpp;
  std::vector<uint8_t> FTrial, FBest;
};
