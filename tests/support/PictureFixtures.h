// Small pictures in every readable format, encoded in the test by each
// format's own library (libpng, TurboJPEG, giflib, libwebp, libtiff), so no
// binary fixture is checked in and the reader under test never judges its
// own writer's output.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

using Bytes = std::vector<uint8_t>;

// A PNG through libpng. Samples holds, per pixel in picture order, the
// channels of ColorType (1 grey, 2 grey+alpha, 3 RGB, 4 RGBA, 1 index), each
// below 2^BitDepth. TrnsAlpha: alpha of the first palette entries; TrnsKey:
// the transparent grey level or RGB triple.
struct PngPicture {
  int Width = 0, Height = 0;
  int ColorType = 2;  // PNG_COLOR_TYPE_*
  int BitDepth = 8;
  bool Interlaced = false;
  std::vector<uint16_t> Samples;
  std::vector<std::array<uint8_t, 3>> Palette;
  std::vector<uint8_t> TrnsAlpha;
  std::vector<uint16_t> TrnsKey;
};
Bytes EncodePng(const PngPicture& Png);
// A PNG's big-endian word at At (a chunk's length, a CRC).
uint32_t PngWord(const Bytes& Png, size_t At);
// A PNG chunk of Type (four letters) holding Data, its CRC right unless
// GoodCrc is false.
Bytes PngChunk(const std::string& Type, const Bytes& Data, bool GoodCrc = true);
inline Bytes PngChunk(const std::string& Type, const std::string& Data, bool GoodCrc = true) {
  return PngChunk(Type, Bytes(Data.begin(), Data.end()), GoodCrc);
}
// A PNG decoded by libpng to 8-bit RGB (palette and grey expanded, alpha
// dropped), rows top to bottom, with its IHDR bit depth and colour type.
struct DecodedPng {
  int Width = 0, Height = 0, BitDepth = 0, ColorType = 0;
  std::vector<std::array<uint8_t, 3>> Palette;
  Bytes Rgb;
};
DecodedPng DecodePngWithLibpng(const Bytes& Png);
// The same decode keeping alpha: Rgb holds 8-bit RGBA (tRNS applied).
DecodedPng DecodePngRgbaWithLibpng(const Bytes& Png);

// Interleaved 8-bit samples in picture order, top row first.
struct Raster {
  int Width = 0, Height = 0, Channels = 3;
  Bytes Samples;
};
// A JPEG through TurboJPEG: Channels 1 (grey), 3 (RGB) or 4 (CMYK inks as
// given).
Bytes EncodeJpeg(const Raster& Image, int Quality, bool Progressive);
// TurboJPEG's own decode to RGB, top row first.
Bytes DecodeJpegRgb(const Bytes& Jpeg);

// A GIF through giflib: each frame holds indices into Palette (a power of
// two entries) for the whole screen, or for the rectangle Frame (left, top,
// width, height) when given; Transparent < 0 for none.
Bytes EncodeGif(int Width, int Height, const std::vector<std::array<uint8_t, 3>>& Palette,
                const std::vector<Bytes>& Frames, int Transparent, bool Interlaced = false,
                std::array<int, 4> Frame = {0, 0, 0, 0});

// A WebP through libwebp: lossless keeps the pixels; Channels 3 or 4.
Bytes EncodeWebP(const Raster& Image, bool Lossless, float Quality = 90);
// libwebp's own decode to RGB (alpha dropped), top row first.
Bytes DecodeWebPRgb(const Bytes& WebP);
// An animation of one frame on a CanvasWidth x CanvasHeight canvas: the
// bitstream of the still lossless Still (as EncodeWebP makes it) at Left,
// Top (even), built chunk by chunk.
Bytes AnimatedWebP(int CanvasWidth, int CanvasHeight, const Bytes& Still, int Left, int Top);
// The first frame's canvas as libwebp's animation decoder renders it: RGBA,
// top row first.
Bytes DecodeWebPFirstFrameRgba(const Bytes& WebP);

// A TIFF page through libtiff, as written to a file and read back.
struct TiffPage {
  int Width = 0, Height = 0;
  int BitsPerSample = 8, SamplesPerPixel = 3;
  int Photometric = 2;  // PHOTOMETRIC_*
  int ExtraSample = -1;  // EXTRASAMPLE_* for the last sample, or -1
  std::vector<uint16_t> Samples;  // per pixel, picture order
  std::vector<uint16_t> ColorMap;  // red, green, blue runs of 2^bits entries
  int Compression = 1;  // COMPRESSION_*
  int Orientation = 1;  // ORIENTATION_*
};
Bytes EncodeTiff(const std::vector<TiffPage>& Pages);

}  // namespace testing_support
