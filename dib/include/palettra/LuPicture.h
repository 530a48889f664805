// Pictures in the formats people have: the format is recognised from the
// first bytes, never from a file name; BMP goes to the BMP reader, PNG, JPEG,
// GIF, WebP and TIFF to their readers, each over the library made for it.
// Whatever the file held, the result is an image the conversions take:
//   palette images (up to 256 entries) -> 1, 4 or 8 bits with their palette;
//   greyscale of 1, 2, 4 or 8 bits -> a palette image with a grey ramp
//     (2-bit widened to 4);
//   everything else -> 24 bits, 16-bit channels rounded to 8;
//   transparency composited over TLuLoadOptions::Background (a palette
//     image's transparent entries take that colour);
//   the first frame or page of animations and multi-page files; CMYK
//     converted to RGB; stored colour values (no gamma, no ICC profile, no
//     EXIF orientation).
// Images are bottom-up, uncompressed, with a 40-byte header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "palettra/LuBmpFacts.h"
#include "palettra/LuDIBErrors.h"
#include "palettra/LuDIBRecord.h"
#include "palettra/LuLoadOptions.h"

class TStream;

enum class TLuPictureFormat { Unknown, Bmp, Png, Jpeg, Gif, WebP, Tiff };

// How many first bytes PictureFormatOf needs to tell every format apart.
inline constexpr size_t kPictureSignatureBytes = 12;
// The format whose signature Head starts with (Unknown when none, or when
// fewer bytes than a signature are given).
TLuPictureFormat PictureFormatOf(const uint8_t* Head, size_t Count);
// "BMP", "PNG", "JPEG", "GIF", "WebP", "TIFF", or "unknown".
const char* PictureFormatName(TLuPictureFormat Format);

// "640 x 480": a picture's size as every description gives it.
std::string PictureSizeText(int64_t Width, int64_t Height);

// What the file held, for --info: Text is "PNG, 640 x 480, 8-bit palette,
// 256 entries, interlaced" (container, size, then its details). Empty for
// BMP, which describes itself through its header.
// Notes: damage the reader passed over and read the picture without, one
// sentence each ("2 tEXt chunks have a bad CRC and were left out").
struct TLuPictureDescription {
  TLuPictureFormat Format = TLuPictureFormat::Unknown;
  std::string Text;
  std::vector<std::string> Notes;
};

// Decodes a picture of any format but BMP held whole in memory. Returns a
// record that owns its new pixel block. Malformed or cut input raises
// ELuDIBInvalidDIB "Invalid FORMAT file: REASON"; an image above the
// options' pixel ceiling raises ELuDIBTooLarge before anything is decoded;
// bytes of no known format raise ELuDIBInvalidDIBFile (kUnknownPictureMessage).
TLuDIBData DecodePicture(const uint8_t* Data, size_t Size, const TLuLoadOptions& Options,
                         TLuPictureDescription* Description = nullptr);

inline constexpr const char* kUnknownPictureMessage =
    "Unknown file type: not a BMP, PNG, JPEG, GIF, WebP or TIFF picture";

// How hard WritePng works at making the file small: Fast trades some size
// for speed, Max takes several times as long for the smallest file (and
// writes a 24-bit image of at most 256 colours as a palette PNG of exactly
// its colours: the same pixels in fewer bytes).
enum class TLuPngCompression { Fast, Default, Max };

struct TLuPngOptions {
  TLuPngCompression Compression = TLuPngCompression::Default;
  // One alpha per colour-table entry (biClrUsed entries, or the full table
  // when biClrUsed is 0) for palette images; nullptr: every entry opaque.
  const uint8_t* PaletteAlpha = nullptr;
};

// Writes an uncompressed 1-, 4-, 8-, 24- or 32-bit image as PNG: palette
// images as a palette PNG of the same depth with exactly their colour table
// (and a tRNS chunk up to the last entry whose PaletteAlpha is not 255, when
// there is one), 24-bit images as RGB, 32-bit images (B, G, R and straight
// alpha per pixel) as RGBA, or as grey with alpha when every pixel has equal
// red, green and blue. The bytes depend only on the image and the options,
// not on LuWorkerThreads, which sets how many threads compress. Run-length
// images raise ELuDIBBadDIBType
// "WritePng: run-length compression is a BMP storage format".
void WritePng(const TLuDIBData& Data, TStream* Stream, const TLuPngOptions& Options = {});

// Reads one picture of any format, BMP included, from the stream's position
// (pipes too: nothing is read twice). BMP goes through the BMP reader and
// raises what it raises; the other formats are read to the end of the
// stream and decoded as DecodePicture does. Facts, when given, receives what
// a BMP's headers said, as soon as they are read. Returns a record that owns its
// new pixel block.
TLuDIBData ReadPicture(TStream* Stream, const TLuLoadOptions& Options, TLuPictureDescription* Description = nullptr,
                       TLuBmpFacts* Facts = nullptr);
