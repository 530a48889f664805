// --info: one line per file describing how the image is stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class TLuInternalDIB;

// What the file itself said before the reader normalised it: the size of its
// info (or core) header, its bit count and its declared size (height as
// stored: negative for top-down rows). Zero when unknown.
struct TFileHeaderFacts {
  uint32_t HeaderSize = 0;
  uint32_t BitCount = 0;
  int64_t Width = 0;
  int64_t Height = 0;
};

// Takes the facts from the first bytes of a BMP file (at least 30 needed).
TFileHeaderFacts HeaderFactsFrom(const uint8_t* Head, size_t Count);

// "NAME: W x H, FORMAT, N colour-table entries, bottom-up, 40-byte info header".
// FORMAT is the stored format in plain English; when the file held another
// depth that the reader widened (16 or 32 bits), that depth follows it.
// Raises what GetPixelFormat raises for an image that fits no format.
std::string DescribeImage(const std::string& Name, const TLuInternalDIB& Image, const TFileHeaderFacts& Facts);

// Reads Path ("-": standard input) and describes it: a BMP as above, any
// other picture as its reader does ("NAME: PNG, 640 x 480, 8-bit palette,
// 256 entries, interlaced"); raises the reader's exceptions for a file that
// cannot be read.
// An image of more than MaxPixels pixels (0: no ceiling) is refused with
// ELuDIBTooLarge before its pixels are read.
std::string DescribeFile(const std::string& Path, int64_t MaxPixels);
