// What the save button writes for the name and type the save dialog
// returns: the name decides when it ends in ".png" or ".bmp" (any case);
// otherwise the type does, and the PNG type gives a name without extension
// ".png", as a dialog's default suffix would. The bitmap type keeps the
// name as typed.
#pragma once

#include <string>

enum class TSaveFormat { Bmp, Png };

// The save dialog's types, as its FilterIndex counts them.
inline constexpr int kBitmapType = 1;
inline constexpr int kPngType = 2;

struct TSaveTarget {
  std::string FileName;
  TSaveFormat Format = TSaveFormat::Bmp;
};

TSaveTarget SaveTargetFor(const std::string& Chosen, int Type);
