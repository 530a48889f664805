// One small, valid BMP file of each kind the reader takes, as the builder's
// layout (so tests can change single fields) and by name. Shared by
// the malformed-input and resource tests and by the fuzz seed generator.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/BmpBuilder.h"

namespace testing_support {

enum class SampleLayout { Palette, Rle, Bitfields, TrueColour, Core };

struct SampleFile {
  std::string Name;  // "1 bit", "rle8", "v5 header" ...
  SampleLayout Layout;
  BmpLayout Bmp;
  std::vector<uint8_t> Bytes() const { return BuildBmp(Bmp); }
};

// 1, 4, 8 bits; RLE4 and RLE8 streams that use every code (encoded and
// absolute runs, end of line, delta, end of bitmap); 16 bits with 5-6-5 bit
// fields; 24 and 32 bits; an 8-bit core header; a 32-bit V5 header with its
// masks inside. Widths are odd so rows carry padding; RLE files state their
// stream length in biSizeImage, as writers do.
std::vector<SampleFile> SampleFiles();

// Test parameters print as their name.
inline void PrintTo(const SampleFile& File, std::ostream* Os) { *Os << File.Name; }

}  // namespace testing_support
