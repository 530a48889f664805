// The text of the status line: "[2/5] photo.bmp: PixelFormat 24Bit -> 8Bit
// [#######.............]  35%", fitted into the terminal's width.
#pragma once

#include <string>

struct TStatus {
  int Index = 0;  // shown as "[Index/Count] " when Count > 1
  int Count = 0;
  std::string Name;
  bool HasProgress = false;  // a reduction is running: message and bar
  std::string Message;
  int Percent = 0;
};

// At most Columns - 1 characters (the last column is left free so that the
// terminal never wraps); the name is shortened from the left when needed.
std::string StatusText(const TStatus& Status, int Columns);
