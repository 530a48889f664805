/*
 * Maps command-line words to pixel formats and methods through two small tables, matched without
 * regard to case, and maps each pixel format back to the name printed in messages.
 */
#include "cli/FormatNames.h"

#include <cctype>

namespace {

// Lengths are compared first, so the loop never indexes past the shorter word. Characters are cast
// to unsigned char because std::tolower is undefined for negative values other than EOF.
bool SameWord(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(A[i])) != std::tolower(static_cast<unsigned char>(B[i]))) return false;
  return true;
}

struct TFormatWord {
  std::string_view Word;
  TLuPixelFormat Format;
};

// Each word appears once, so the linear search finds at most one match; "4" and "4rle" differ in
// length and can never both match.
constexpr TFormatWord kFormatWords[] = {
    {"1", lpf1Bit},     {"4", lpf4Bit},     {"4rle", lpf4BitRLE},         {"8", lpf8Bit},
    {"8rle", lpf8BitRLE}, {"24", lpf24Bit}, {"32", lpf32Bit}, {"halftone", lpfHalftone}, {"halftone-bw", lpfHalftoneBW},
};

struct TMethodWord {
  std::string_view Word;
  TLuMethod Method;
};

constexpr TMethodWord kMethodWords[] = {
    {"normal", lmNormal}, {"fine", lmFine}, {"exact", lmExact}, {"auto", lmAuto}, {"best", lmBest},
};

}  // namespace

std::optional<TLuPixelFormat> FormatFromArgument(std::string_view Text) {
  for (const TFormatWord& w : kFormatWords)
    if (SameWord(Text, w.Word)) return w.Format;
  return std::nullopt;
}

std::optional<TLuMethod> MethodFromArgument(std::string_view Text) {
  for (const TMethodWord& w : kMethodWords)
    if (SameWord(Text, w.Word)) return w.Method;
  return std::nullopt;
}

std::string FormatName(TLuPixelFormat Format) {
  switch (Format) {
    case lpf1Bit: return "1-bit";
    case lpf4Bit: return "4-bit";
    case lpf4BitRLE: return "4-bit RLE";
    case lpf8Bit: return "8-bit";
    case lpf8BitRLE: return "8-bit RLE";
    case lpf24Bit: return "24-bit";
    case lpfHalftone: return "8-bit halftone";
    case lpfHalftoneBW: return "1-bit halftone";
    case lpf32Bit: return "32-bit RGBA";
  }
  // A value outside the listed enumerators is still named, by its number.
  return "unknown format " + std::to_string(int(Format));
}
