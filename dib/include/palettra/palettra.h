// Palettra for applications: convert a BMP file or BMP bytes in one call,
// as palettra-convert does, without touching the library's own classes.
//
//   #include <palettra/palettra.h>
//   palettra::convertFile("photo.bmp", "photo-256.bmp", {.format = palettra::Format::Bpp8});
//
// Link with Palettra::palettra (CMake: find_package(Palettra CONFIG)) or
// `pkg-config --cflags --libs palettra`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "palettra/version.h"

namespace palettra {

// The storage format written: uncompressed 1, 4, 8 or 24 bits per pixel,
// RLE4 and RLE8, or error diffusion onto the fixed 215-colour palette
// (8 bits) or onto black and white (1 bit).
enum class Format { Bpp1, Bpp4, Rle4, Bpp8, Rle8, Bpp24, Halftone, HalftoneBW };

// How colours are reduced to 4 or 8 bits: Normal is fast, Fine fits the
// palette to every pixel, Exact keeps the picture's own colours (most used
// first) and fails when there are more than the target holds, Auto is Exact
// when they fit and Best otherwise, Best refines Fine's palette to the
// picture by k-means and dithers sparing edges and noise. (New members are
// added at the end.)
enum class Method { Normal, Fine, Exact, Auto, Best };

struct ConvertOptions {
  Format format = Format::Bpp24;
  Method method = Method::Normal;
  // 0xRRGGBB: the colour that becomes white in 1-bit output, every other black.
  std::uint32_t maskColor = 0xFFFFFF;
  // When a run-length encoding would be larger than the pixels it encodes,
  // write the image uncompressed at the same depth instead of failing.
  bool fallback = false;
  // Map the pixels onto the method's palette by Floyd-Steinberg error
  // diffusion (4- and 8-bit targets) instead of each to its nearest entry.
  bool dither = false;
};

// Every failure: unreadable or malformed input, a refused conversion, a file
// that cannot be written. what() is the library's own message, e.g.
// "TLuInternalDIB.LoadFromStream: Invalid Bitmap Header Size".
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the picture in input (BMP, or any other format the library reads,
// told apart by its content), converts it and writes output as a BMP file.
// The bytes go to a temporary file beside output that replaces it only when
// complete: on failure output is untouched (an existing file stays as it
// was) and no temporary is left. Throws Error.
void convertFile(const std::filesystem::path& input, const std::filesystem::path& output,
                 const ConvertOptions& options = {});

// The same conversion in memory: a whole BMP file in, a whole BMP file out.
// Throws Error.
std::vector<std::uint8_t> convert(std::span<const std::uint8_t> bmp, const ConvertOptions& options);

}  // namespace palettra
