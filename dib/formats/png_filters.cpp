// Plain loops over bytes that read only the unfiltered rows, so that the
// compiler turns each into vector code (Paeth included: its choice is
// written as selects, not branches).
#include "dib/formats/png_filters.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

inline uint8_t PaethPredictor(int A, int B, int C) {
  const int pa = std::abs(B - C), pb = std::abs(A - C), pc = std::abs(A + B - 2 * C);
  return uint8_t(pa <= pb && pa <= pc ? A : pb <= pc ? B : C);
}

// The sum of the filtered bytes read as signed magnitudes.
uint64_t Cost(const uint8_t* Out, size_t Bytes) {
  uint64_t sum = 0;
  for (size_t i = 0; i < Bytes; ++i) sum += Out[i] < 128 ? Out[i] : 256 - Out[i];
  return sum;
}

}  // namespace

void FilterRow(TPngFilter Filter, const uint8_t* Row, const uint8_t* Prior, size_t Bytes, int Bpp, uint8_t* Out) {
  const size_t bpp = std::min(size_t(Bpp), Bytes);
  switch (Filter) {
    case TPngFilter::None: std::memcpy(Out, Row, Bytes); break;
    case TPngFilter::Sub:
      std::memcpy(Out, Row, bpp);
      for (size_t i = bpp; i < Bytes; ++i) Out[i] = uint8_t(Row[i] - Row[i - bpp]);
      break;
    case TPngFilter::Up:
      for (size_t i = 0; i < Bytes; ++i) Out[i] = uint8_t(Row[i] - Prior[i]);
      break;
    case TPngFilter::Average:
      for (size_t i = 0; i < bpp; ++i) Out[i] = uint8_t(Row[i] - (Prior[i] >> 1));
      for (size_t i = bpp; i < Bytes; ++i) Out[i] = uint8_t(Row[i] - ((Row[i - bpp] + Prior[i]) >> 1));
      break;
    case TPngFilter::Paeth:
      // With no left neighbour the prediction is the byte above.
      for (size_t i = 0; i < bpp; ++i) Out[i] = uint8_t(Row[i] - Prior[i]);
      for (size_t i = bpp; i < Bytes; ++i)
        Out[i] = uint8_t(Row[i] - PaethPredictor(Row[i - bpp], Prior[i], Prior[i - bpp]));
      break;
  }
}

TAdaptiveFilter::TAdaptiveFilter(size_t Bytes, int Bpp) : FBytes(Bytes), FBpp(Bpp), FTrial(Bytes), FBest(Bytes) {}

void TAdaptiveFilter::Filter(const uint8_t* Row, const uint8_t* Prior, uint8_t* Out) {
  TPngFilter best = TPngFilter::None;
  uint64_t bestCost = Cost(Row, FBytes);
  for (TPngFilter f : {TPngFilter::Sub, TPngFilter::Up, TPngFilter::Average, TPngFilter::Paeth}) {
    FilterRow(f, Row, Prior, FBytes, FBpp, FTrial.data());
    const uint64_t cost = Cost(FTrial.data(), FBytes);
    if (cost < bestCost) {
      bestCost = cost;
      best = f;
      std::swap(FTrial, FBest);
    }
  }
  Out[0] = uint8_t(best);
  std::memcpy(Out + 1, best == TPngFilter::None ? Row : FBest.data(), FBytes);
}
