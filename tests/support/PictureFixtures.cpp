/*
 * Produces encoded picture bytes for tests through the format libraries themselves (libpng,
 * libjpeg-turbo, giflib, libwebp, libtiff), and decodes some of them back into plain samples for
 * comparison. Encoders collect their output in a Bytes vector through write callbacks, so only the
 * TIFF path touches disk. libpng reports errors by jumping back to a setjmp point and the other
 * libraries by return codes, and the checked failures become std::runtime_error. PngChunk and
 * AnimatedWebP assemble container bytes by hand.
 */
#include "tests/support/PictureFixtures.h"

#include <gif_lib.h>
#include <png.h>
#include <tiffio.h>
#include <turbojpeg.h>
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tests/support/TempDir.h"

namespace testing_support {

namespace {

// libpng write callback: the io pointer is the output Bytes, and each block is appended to it.
void PngWrite(png_structp Png, png_bytep Data, size_t Length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(Png));
  out->insert(out->end(), Data, Data + Length);
}
// Nothing is buffered, so flushing has nothing to do.
void PngFlush(png_structp) {}

// Read cursor over an in-memory PNG; At is the next byte to hand to libpng.
struct PngReadSource {
  const Bytes* Data;
  size_t At = 0;
};
void PngRead(png_structp Png, png_bytep Data, size_t Length) {
  auto* s = static_cast<PngReadSource*>(png_get_io_ptr(Png));
  // png_error does not return; it jumps to the setjmp in the decoder, which then throws.
  if (s->At + Length > s->Data->size()) png_error(Png, "end of data");
  std::memcpy(Data, s->Data->data() + s->At, Length);
  s->At += Length;
}

// Samples per pixel for a PNG colour type; palette and grey have one.
int ChannelsOf(int ColorType) {
  switch (ColorType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
  }
}

}  // namespace

// Reads the big-endian 32-bit word at At, the order PNG uses for lengths and CRCs; At + 4 must not
// pass the end.
uint32_t PngWord(const Bytes& Png, size_t At) {
  return uint32_t(Png[At]) << 24 | uint32_t(Png[At + 1]) << 16 | uint32_t(Png[At + 2]) << 8 | Png[At + 3];
}

// Builds the length, 4-byte type, data and CRC, so empty data gives 12 bytes. Only the first four
// characters of Type are used, and Type must have at least four.
Bytes PngChunk(const std::string& Type, const Bytes& Data, bool GoodCrc) {
  Bytes c(Data.size() + 8);
  for (int i = 0; i < 4; ++i) c[size_t(i)] = uint8_t(Data.size() >> (24 - 8 * i));
  std::copy(Type.begin(), Type.begin() + 4, c.begin() + 4);
  std::copy(Data.begin(), Data.end(), c.begin() + 8);
  // The CRC covers the type and data but not the length. A false GoodCrc flips its lowest bit to
  // give a chunk that fails the check.
  uint32_t crc = uint32_t(crc32(0, c.data() + 4, uInt(c.size() - 4)));
  if (!GoodCrc) crc ^= 1;
  for (int i = 0; i < 4; ++i) c.push_back(uint8_t(crc >> (24 - 8 * i)));
  return c;
}

Bytes EncodePng(const PngPicture& Png) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng errors longjmp back here; the structs are freed and the failure becomes an exception.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("EncodePng failed");
  }
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  png_set_IHDR(png, info, png_uint_32(Png.Width), png_uint_32(Png.Height), Png.BitDepth, Png.ColorType,
               Png.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  // Palette entries are given as red, green, blue.
  for (const auto& c : Png.Palette) palette.push_back(png_color{c[0], c[1], c[2]});
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
  png_color_16 key{};
  // An alpha list, used for palette images, wins over a key. A one-value key is grey, and a
  // three-value key is red, green, blue.
  if (!Png.TrnsAlpha.empty()) {
    png_set_tRNS(png, info, Png.TrnsAlpha.data(), int(Png.TrnsAlpha.size()), nullptr);
  } else if (!Png.TrnsKey.empty()) {
    if (Png.TrnsKey.size() == 1) key.gray = Png.TrnsKey[0];
    else key = png_color_16{0, Png.TrnsKey[0], Png.TrnsKey[1], Png.TrnsKey[2], 0};
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_write_info(png, info);
  const int channels = ChannelsOf(Png.ColorType);
  // Rows are packed to whole bytes, so 5 pixels of 2-bit grey take (10 + 7) / 8 = 2 bytes.
  const size_t rowBytes = (size_t(Png.Width) * channels * Png.BitDepth + 7) / 8;
  std::vector<Bytes> rows(size_t(Png.Height), Bytes(rowBytes));
  std::vector<png_bytep> pointers;
  for (int y = 0; y < Png.Height; ++y) {
    Bytes& row = rows[size_t(y)];
    for (int i = 0; i < Png.Width * channels; ++i) {
      // Samples are row-major, with Width * channels values per row.
      const uint16_t v = Png.Samples[size_t(y) * Png.Width * channels + i];
      if (Png.BitDepth == 16) {
        // 16-bit samples are written big-endian, as PNG stores them.
        row[2 * size_t(i)] = uint8_t(v >> 8);
        row[2 * size_t(i) + 1] = uint8_t(v);
      } else if (Png.BitDepth == 8) {
        row[size_t(i)] = uint8_t(v);
      } else {
        // Sub-byte samples fill each byte from the high bits into the zeroed row. At depth 2,
        // sample 5 starts at bit 10, so it lands in byte 1 shifted left by 4.
        const size_t bit = size_t(i) * Png.BitDepth;
        row[bit / 8] |= uint8_t(v << (8 - Png.BitDepth - bit % 8));
      }
    }
    pointers.push_back(row.data());
  }
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

namespace {

// Width, height, bit depth, colour type and palette are recorded as stored, before the transforms.
// The pixels come out as 8-bit RGB, or as RGBA with opaque filler where the file has no alpha.
DecodedPng DecodePngByLibpng(const Bytes& Png, bool Alpha) {
  DecodedPng d;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    throw std::runtime_error("DecodePngWithLibpng failed");
  }
  PngReadSource source{&Png};
  png_set_read_fn(png, &source, PngRead);
  png_read_info(png, info);
  d.Width = int(png_get_image_width(png, info));
  d.Height = int(png_get_image_height(png, info));
  d.BitDepth = png_get_bit_depth(png, info);
  d.ColorType = png_get_color_type(png, info);
  png_colorp palette = nullptr;
  int entries = 0;
  if (png_get_PLTE(png, info, &palette, &entries))
    for (int i = 0; i < entries; ++i) d.Palette.push_back({palette[i].red, palette[i].green, palette[i].blue});
  // expand turns palette and low-depth grey into 8-bit samples and a tRNS chunk into alpha, which
  // the next calls then keep, fill or strip.
  png_set_expand(png);
  png_set_strip_16(png);
  if (Alpha) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  else png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  png_read_update_info(png, info);
  const size_t channels = Alpha ? 4 : 3;
  d.Rgb.resize(size_t(d.Width) * channels * size_t(d.Height));
  std::vector<png_bytep> rows;
  for (int y = 0; y < d.Height; ++y) rows.push_back(d.Rgb.data() + size_t(y) * d.Width * channels);
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return d;
}

}  // namespace

DecodedPng DecodePngWithLibpng(const Bytes& Png) { return DecodePngByLibpng(Png, false); }
DecodedPng DecodePngRgbaWithLibpng(const Bytes& Png) { return DecodePngByLibpng(Png, true); }

// Samples are tightly packed rows of 1 (grey), 4 (CMYK) or otherwise 3 (RGB) channels; colour
// images use 4:2:0 subsampling.
Bytes EncodeJpeg(const Raster& Image, int Quality, bool Progressive) {
  tjhandle h = tjInitCompress();
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const int format = Image.Channels == 1 ? TJPF_GRAY : Image.Channels == 4 ? TJPF_CMYK : TJPF_RGB;
  const int subsampling = Image.Channels == 1 ? TJSAMP_GRAY : TJSAMP_420;
  // A pitch of 0 means rows of Width times the pixel size.
  const int rc = tjCompress2(h, Image.Samples.data(), Image.Width, 0, Image.Height, format, &buffer, &size,
                             subsampling, Quality, Progressive ? TJFLAG_PROGRESSIVE : 0);
  // The buffer is copied only on success, but it is freed in either case before throwing.
  Bytes out(buffer, buffer + (rc == 0 ? size : 0));
  tjFree(buffer);
  tjDestroy(h);
  if (rc != 0) throw std::runtime_error("EncodeJpeg failed");
  return out;
}

// Returns tightly packed RGB at the size read from the header.
Bytes DecodeJpegRgb(const Bytes& Jpeg) {
  tjhandle h = tjInitDecompress();
  int w = 0, hgt = 0, sub = 0, cs = 0;
  tjDecompressHeader3(h, Jpeg.data(), Jpeg.size(), &w, &hgt, &sub, &cs);
  Bytes rgb(size_t(w) * 3 * size_t(hgt));
  const int rc = tjDecompress2(h, Jpeg.data(), Jpeg.size(), rgb.data(), w, 0, hgt, TJPF_RGB, 0);
  tjDestroy(h);
  if (rc != 0) throw std::runtime_error("DecodeJpegRgb failed");
  return rgb;
}

namespace {

// giflib output callback: appends to the Bytes in UserData and reports every byte as written.
int GifWrite(GifFileType* Gif, const GifByteType* Data, int Length) {
  auto* out = static_cast<Bytes*>(Gif->UserData);
  out->insert(out->end(), Data, Data + Length);
  return Length;
}

}  // namespace

// Writes each frame as its own image with one shared global palette. Frame is left, top, width,
// height, and a zero width means the whole screen. Each frame holds Frame[3] rows of Frame[2]
// palette indices.
Bytes EncodeGif(int Width, int Height, const std::vector<std::array<uint8_t, 3>>& Palette,
                const std::vector<Bytes>& Frames, int Transparent, bool Interlaced, std::array<int, 4> Frame) {
  if (Frame[2] == 0) Frame = {0, 0, Width, Height};
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, GifWrite, &error);
  std::vector<GifColorType> colors;
  for (const auto& c : Palette) colors.push_back(GifColorType{c[0], c[1], c[2]});
  // GifMakeMapObject accepts only power-of-two counts, so the palette must have 2, 4, 8 and so on
  // up to 256 entries.
  ColorMapObject* map = GifMakeMapObject(int(colors.size()), colors.data());
  // The 89a version is needed for the graphics control extension written before each frame.
  EGifSetGifVersion(gif, true);
  bool ok = EGifPutScreenDesc(gif, Width, Height, map->BitsPerPixel, 0, map) == GIF_OK;
  for (const Bytes& frame : Frames) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = 10;
    // The transparent index applies to every frame, and the delay is in hundredths of a second.
    control.TransparentColor = Transparent;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) == GIF_OK;
    ok = ok && EGifPutImageDesc(gif, Frame[0], Frame[1], Frame[2], Frame[3], Interlaced, nullptr) == GIF_OK;
    // Interlaced frames are written in the four passes' row order.
    static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    // With interlacing, pass 1 writes rows 0, 8, 16 and so on, pass 2 rows 4, 12 and so on, pass 3
    // rows 2, 6 and so on, and pass 4 the odd rows.
    for (int pass = 0; pass < (Interlaced ? 4 : 1); ++pass)
      for (int y = Interlaced ? kStart[pass] : 0; y < Frame[3]; y += Interlaced ? kStep[pass] : 1)
        ok = ok && EGifPutLine(gif, const_cast<GifPixelType*>(frame.data() + size_t(y) * Frame[2]), Frame[2]) == GIF_OK;
  }
  GifFreeMapObject(map);
  // Closing is always attempted, and its result counts even after an earlier failure.
  ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
  if (!ok) throw std::runtime_error("EncodeGif failed");
  return out;
}

// Four channels are encoded as RGBA and anything else as RGB, from tightly packed rows; Quality is
// used only when lossy. The encoders return size 0 on failure.
Bytes EncodeWebP(const Raster& Image, bool Lossless, float Quality) {
  uint8_t* buffer = nullptr;
  size_t size = 0;
  const int stride = Image.Width * Image.Channels;
  if (Image.Channels == 4)
    size = Lossless ? WebPEncodeLosslessRGBA(Image.Samples.data(), Image.Width, Image.Height, stride, &buffer)
                    : WebPEncodeRGBA(Image.Samples.data(), Image.Width, Image.Height, stride, Quality, &buffer);
  else
    size = Lossless ? WebPEncodeLosslessRGB(Image.Samples.data(), Image.Width, Image.Height, stride, &buffer)
                    : WebPEncodeRGB(Image.Samples.data(), Image.Width, Image.Height, stride, Quality, &buffer);
  Bytes out(buffer, buffer + size);
  WebPFree(buffer);
  if (size == 0) throw std::runtime_error("EncodeWebP failed");
  return out;
}

// Returns tightly packed RGB; the decoder's buffer is copied and then freed.
Bytes DecodeWebPRgb(const Bytes& WebP) {
  int w = 0, h = 0;
  uint8_t* rgb = WebPDecodeRGB(WebP.data(), WebP.size(), &w, &h);
  if (rgb == nullptr) throw std::runtime_error("DecodeWebPRgb failed");
  Bytes out(rgb, rgb + size_t(w) * 3 * size_t(h));
  WebPFree(rgb);
  return out;
}

namespace {

// Writes little-endian, lowest byte first, so 0x123456 with Count 3 gives 56 34 12.
void PutLe(Bytes& Out, uint32_t Value, int Count) {
  for (int i = 0; i < Count; ++i) Out.push_back(uint8_t(Value >> (8 * i)));
}

// Writes a RIFF chunk: tag, little-endian payload size, payload, and one zero byte when the size
// is odd. The size field leaves the pad byte out.
void PutChunk(Bytes& Out, const char* Tag, const Bytes& Payload) {
  Out.insert(Out.end(), Tag, Tag + 4);
  PutLe(Out, uint32_t(Payload.size()), 4);
  Out.insert(Out.end(), Payload.begin(), Payload.end());
  if (Payload.size() % 2 != 0) Out.push_back(0);
}

}  // namespace

// Wraps a still WebP as a one-frame animation on a possibly larger canvas, with the still placed
// at Left, Top.
Bytes AnimatedWebP(int CanvasWidth, int CanvasHeight, const Bytes& Still, int Left, int Top) {
  WebPBitstreamFeatures features{};
  if (WebPGetFeatures(Still.data(), Still.size(), &features) != VP8_STATUS_OK || Still.size() < 20)
    throw std::runtime_error("AnimatedWebP: not a still WebP");
  // Skipping the 12-byte RIFF header leaves the image chunk with its own tag and size, and this
  // becomes the frame's data.
  const Bytes bitstream(Still.begin() + 12, Still.end());  // the VP8L chunk, after RIFF size WEBP
  Bytes vp8x;
  PutLe(vp8x, 0x02 | 0x10, 4);  // animation, alpha
  // Canvas and frame sizes are stored minus one in 24 bits.
  PutLe(vp8x, uint32_t(CanvasWidth - 1), 3);
  PutLe(vp8x, uint32_t(CanvasHeight - 1), 3);
  Bytes anim;
  PutLe(anim, 0, 4);  // background colour
  PutLe(anim, 0, 2);  // loop count
  Bytes anmf;
  // Frame offsets are stored halved, so an odd Left or Top rounds down by one pixel.
  PutLe(anmf, uint32_t(Left / 2), 3);
  PutLe(anmf, uint32_t(Top / 2), 3);
  PutLe(anmf, uint32_t(features.width - 1), 3);
  PutLe(anmf, uint32_t(features.height - 1), 3);
  PutLe(anmf, 100, 3);  // duration
  anmf.push_back(0x02);  // no blending, no disposal
  anmf.insert(anmf.end(), bitstream.begin(), bitstream.end());
  Bytes body{'W', 'E', 'B', 'P'};
  PutChunk(body, "VP8X", vp8x);
  PutChunk(body, "ANIM", anim);
  PutChunk(body, "ANMF", anmf);
  Bytes out{'R', 'I', 'F', 'F'};
  // The RIFF size counts everything after itself, including the WEBP tag.
  PutLe(out, uint32_t(body.size()), 4);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// The animation decoder also accepts stills, and the first frame comes back composited on the full
// canvas as RGBA. The canvas belongs to the decoder, so it is copied before the decoder is
// deleted.
Bytes DecodeWebPFirstFrameRgba(const Bytes& WebP) {
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) throw std::runtime_error("WebPAnimDecoderOptionsInit failed");
  options.color_mode = MODE_RGBA;
  const WebPData data{WebP.data(), WebP.size()};
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  if (decoder == nullptr) throw std::runtime_error("WebPAnimDecoderNew failed");
  WebPAnimInfo info{};
  uint8_t* canvas = nullptr;
  int timestamp = 0;
  Bytes out;
  if (WebPAnimDecoderGetInfo(decoder, &info) && WebPAnimDecoderGetNext(decoder, &canvas, &timestamp))
    out.assign(canvas, canvas + size_t(info.canvas_width) * 4 * info.canvas_height);
  WebPAnimDecoderDelete(decoder);
  if (out.empty()) throw std::runtime_error("DecodeWebPFirstFrameRgba failed");
  return out;
}

// Writes the pages as the directories of one file in a temporary directory, because libtiff writes
// by path here, then reads the whole file back.
Bytes EncodeTiff(const std::vector<TiffPage>& Pages) {
  TempDir dir;
  const std::string path = (dir.Path() / "fixture.tif").string();
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (tiff == nullptr) throw std::runtime_error("EncodeTiff: cannot open");
  for (const TiffPage& p : Pages) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(p.Width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(p.Height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(p.BitsPerSample));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(p.SamplesPerPixel));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(p.Photometric));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t(p.Compression));
    // A third of the height per strip, at least 1 row, gives several strips; 10 rows make strips
    // of 3, 3, 3 and 1.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(std::max(1, p.Height / 3)));
    // Orientation is written only when it is not the default top-left.
    if (p.Orientation != ORIENTATION_TOPLEFT) TIFFSetField(tiff, TIFFTAG_ORIENTATION, uint16_t(p.Orientation));
    if (p.ExtraSample >= 0) {
      const uint16_t extra = uint16_t(p.ExtraSample);
      TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), &extra);
    }
    if (!p.ColorMap.empty()) {
      // ColorMap holds all reds, then all greens, then all blues, n of each.
      const size_t n = p.ColorMap.size() / 3;
      std::vector<uint16_t> map = p.ColorMap;
      TIFFSetField(tiff, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n);
    }
    const size_t rowBytes = (size_t(p.Width) * p.SamplesPerPixel * p.BitsPerSample + 7) / 8;
    Bytes row(rowBytes);
    for (int y = 0; y < p.Height; ++y) {
      // The row is cleared each time because sub-byte samples are ORed in.
      std::fill(row.begin(), row.end(), 0);
      for (int i = 0; i < p.Width * p.SamplesPerPixel; ++i) {
        const uint16_t v = p.Samples[size_t(y) * p.Width * p.SamplesPerPixel + i];
        if (p.BitsPerSample == 16) std::memcpy(row.data() + 2 * size_t(i), &v, 2);  // native order, as libtiff takes it
        else if (p.BitsPerSample == 8) row[size_t(i)] = uint8_t(v);
        else {
          const size_t bit = size_t(i) * p.BitsPerSample;
          row[bit / 8] |= uint8_t(v << (8 - p.BitsPerSample - bit % 8));
        }
      }
      if (TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) < 0) throw std::runtime_error("EncodeTiff: row");
    }
    // Ends the page, so the next fields start a new directory.
    TIFFWriteDirectory(tiff);
  }
  TIFFClose(tiff);
  // The file is read only after TIFFClose, so every directory is on disk.
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testing_support
