// --info: one line per file describing how the image is stored.
#pragma once

#include <string>

class TLuInternalDIB;
struct TLuBmpFacts;

// "NAME: W x H, FORMAT, N colour-table entries, bottom-up, 40-byte info header".
// FORMAT is the stored format in plain English; when the file held another
// depth that the reader widened (16 or 32 bits), that depth follows it.
// Raises what GetPixelFormat raises for an image that fits no format.
std::string DescribeImage(const std::string& Name, const TLuInternalDIB& Image, const TLuBmpFacts& Facts);

// Reads Path ("-": standard input) and describes it: a BMP as above, any
// other picture as its reader does ("NAME: PNG, 640 x 480, 8-bit palette,
// 256 entries, interlaced"); raises the reader's exceptions for a file that
// cannot be read.
// An image of more than MaxPixels pixels (0: no ceiling) is refused with
// ELuDIBTooLarge, and one whose load would exceed the memory budget with
// ELuDIBOverBudget. Every format is described from its headers alone: no
// pixel is read, so a file cut after its headers is described too.
std::string DescribeFile(const std::string& Path, int64_t MaxPixels);
