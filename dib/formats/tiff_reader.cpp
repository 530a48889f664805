// TIFF through libtiff, first page only. Three roads, by what the page holds:
// - palette or greyscale of 1, 2, 4 or 8 bits in strips: read scanline by
//   scanline and kept as indices (grey through a ramp, inverted for
//   min-is-white), as the other readers keep palette images;
// - 16-bit RGB or grey, with or without alpha, contiguous, in strips: read
//   by scanline and rounded to 8 bits here (libtiff's RGBA road truncates);
// - 8-bit RGB without alpha, contiguous, in strips: read by scanline into
//   the record's rows (the RGBA road gives the same pixels through a
//   4-byte raster of the whole page);
// - everything else (CMYK, YCbCr, alpha, tiles, separate planes, ...):
//   libtiff's RGBA road, which renders any page it can read into a raster
//   of the whole page and hands alpha back premultiplied.
// On every road the rows are taken as stored: the Orientation tag is not
// applied, as the JPEG reader leaves EXIF orientation alone (the peers' own
// default); turning a picture is the viewer's job, and doing it on only
// some roads would turn the same picture or not by its sample depth.
// libtiff reports through handlers: ours keep the first error's text for the
// exception and drop warnings, and the process-wide ones are silenced once,
// so nothing reaches the terminal.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "dib/formats/picture_record.h"
#include "dib/formats/readers.h"

namespace {

constexpr const char* kTiff = "TIFF";
// Largest single allocation libtiff may make for its own buffers (strips,
// tiles, tables), far above what a page within the record's size needs.
constexpr tmsize_t kMaxLibraryAllocation = tmsize_t(1) << 31;

struct TSource {
  const uint8_t* Data;
  toff_t Size;
  toff_t At = 0;
  std::string Error;
};

tmsize_t ReadProc(thandle_t Handle, void* Buffer, tmsize_t Count) {
  auto* s = static_cast<TSource*>(Handle);
  if (Count <= 0 || s->At >= s->Size) return 0;
  const toff_t n = std::min<toff_t>(toff_t(Count), s->Size - s->At);
  std::memcpy(Buffer, s->Data + s->At, n);
  s->At += n;
  return tmsize_t(n);
}
tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return -1; }
toff_t SeekProc(thandle_t Handle, toff_t Offset, int Whence) {
  auto* s = static_cast<TSource*>(Handle);
  const toff_t base = Whence == SEEK_CUR ? s->At : Whence == SEEK_END ? s->Size : 0;
  s->At = base + Offset;
  return s->At;
}
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t Handle) { return static_cast<TSource*>(Handle)->Size; }
int MapProc(thandle_t Handle, void** Base, toff_t* Size) {
  auto* s = static_cast<TSource*>(Handle);
  *Base = const_cast<uint8_t*>(s->Data);
  *Size = s->Size;
  return 1;
}
void UnmapProc(thandle_t, void*, toff_t) {}

int KeepError(TIFF*, void* User, const char*, const char* Format, va_list Args) {
  auto* s = static_cast<TSource*>(User);
  if (s->Error.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, Format, Args);
    s->Error = text;
  }
  return 1;
}
int DropWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TOptionsFree {
  void operator()(TIFFOpenOptions* Options) const { TIFFOpenOptionsFree(Options); }
};
struct TTiffClose {
  void operator()(TIFF* Tiff) const { TIFFClose(Tiff); }
};

[[noreturn]] void Fail(const TSource& Source, const char* Fallback) {
  FailPicture(kTiff, Source.Error.empty() ? Fallback : Source.Error);
}

const char* PhotometricName(uint16_t Photometric) {
  switch (Photometric) {
    case PHOTOMETRIC_MINISWHITE: return "greyscale (min-is-white)";
    case PHOTOMETRIC_MINISBLACK: return "greyscale";
    case PHOTOMETRIC_RGB: return "RGB";
    case PHOTOMETRIC_PALETTE: return "palette";
    case PHOTOMETRIC_SEPARATED: return "CMYK";
    case PHOTOMETRIC_YCBCR: return "YCbCr";
    default: return "colour";
  }
}

struct TPage {
  uint32_t Width = 0, Height = 0;
  uint16_t Bits = 1, Samples = 1, Photometric = PHOTOMETRIC_MINISBLACK, Planar = PLANARCONFIG_CONTIG;
  uint16_t Format = SAMPLEFORMAT_UINT;
  uint16_t ExtraCount = 0;
  const uint16_t* Extra = nullptr;
  bool Tiled = false;
};

TPage ReadPage(TIFF* Tiff) {
  TPage p;
  TIFFGetField(Tiff, TIFFTAG_IMAGEWIDTH, &p.Width);
  TIFFGetField(Tiff, TIFFTAG_IMAGELENGTH, &p.Height);
  TIFFGetFieldDefaulted(Tiff, TIFFTAG_BITSPERSAMPLE, &p.Bits);
  TIFFGetFieldDefaulted(Tiff, TIFFTAG_SAMPLESPERPIXEL, &p.Samples);
  TIFFGetFieldDefaulted(Tiff, TIFFTAG_PLANARCONFIG, &p.Planar);
  TIFFGetFieldDefaulted(Tiff, TIFFTAG_SAMPLEFORMAT, &p.Format);
  TIFFGetFieldDefaulted(Tiff, TIFFTAG_EXTRASAMPLES, &p.ExtraCount, &p.Extra);
  if (!TIFFGetField(Tiff, TIFFTAG_PHOTOMETRIC, &p.Photometric))
    p.Photometric = p.Samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
  p.Tiled = TIFFIsTiled(Tiff) != 0;
  return p;
}

bool IsIndexed(const TPage& p) {
  const bool lowDepth = p.Bits == 1 || p.Bits == 2 || p.Bits == 4 || p.Bits == 8;
  const bool kind = p.Photometric == PHOTOMETRIC_PALETTE || p.Photometric == PHOTOMETRIC_MINISBLACK ||
                    p.Photometric == PHOTOMETRIC_MINISWHITE;
  return kind && lowDepth && p.Samples == 1 && !p.Tiled && p.Format == SAMPLEFORMAT_UINT;
}

bool IsWide(const TPage& p) {
  const bool grey = p.Photometric == PHOTOMETRIC_MINISBLACK && (p.Samples == 1 || p.Samples == 2);
  const bool rgb = p.Photometric == PHOTOMETRIC_RGB && (p.Samples == 3 || p.Samples == 4);
  return p.Bits == 16 && (grey || rgb) && !p.Tiled && p.Format == SAMPLEFORMAT_UINT &&
         (p.Planar == PLANARCONFIG_CONTIG || p.Samples == 1);
}

bool IsPlainRgb(const TPage& p) {
  return p.Bits == 8 && p.Photometric == PHOTOMETRIC_RGB && p.Samples == 3 && !p.Tiled &&
         p.Format == SAMPLEFORMAT_UINT && p.Planar == PLANARCONFIG_CONTIG;
}

// What the load holds at once: the record, and on the RGBA road beside it
// the raster of the whole page and libtiff's buffer of one decoded strip or
// tile (a page in one strip is decoded whole).
int64_t PeakBytes(TIFF* Tiff, const TPage& p, int BitCount) {
  const int64_t record = UncompressedSize(int32_t(p.Width), int32_t(p.Height), BitCount);
  if (IsIndexed(p) || IsWide(p) || IsPlainRgb(p)) return record;
  const uint64_t piece = p.Tiled ? TIFFTileSize64(Tiff) : TIFFStripSize64(Tiff);
  return record + 4 * int64_t(p.Width) * p.Height + int64_t(std::min<uint64_t>(piece, uint64_t(1) << 40));
}

void ReadIndexed(TIFF* Tiff, TSource& Source, const TPage& p, TPictureRecord& Record) {
  const int levels = 1 << p.Bits;
  if (p.Photometric == PHOTOMETRIC_PALETTE) {
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (!TIFFGetField(Tiff, TIFFTAG_COLORMAP, &red, &green, &blue)) Fail(Source, "the palette image has no colour map");
    // Old writers stored 8-bit values in the 16-bit map; libtiff's own
    // renderer takes a map with no value above 255 as such.
    bool eightBit = true;
    for (int i = 0; i < levels; ++i) eightBit = eightBit && red[i] < 256 && green[i] < 256 && blue[i] < 256;
    for (int i = 0; i < levels; ++i)
      Record.Colors()[i] = eightBit ? RGBQUAD{uint8_t(blue[i]), uint8_t(green[i]), uint8_t(red[i]), 0}
                                    : RGBQUAD{Reduce16(blue[i]), Reduce16(green[i]), Reduce16(red[i]), 0};
  } else {
    GreyRamp(Record.Colors(), levels, p.Photometric == PHOTOMETRIC_MINISWHITE);
  }
  Record.SetColorCount(levels);

  std::vector<uint8_t> line(size_t(TIFFScanlineSize(Tiff)) + 1);
  std::vector<uint8_t> indices(p.Width);
  const uint32_t mask = uint32_t(levels - 1);
  if (line.size() * 8 < size_t(p.Width) * p.Bits) Fail(Source, "scanlines shorter than the width");
  for (uint32_t y = 0; y < p.Height; ++y) {
    if (TIFFReadScanline(Tiff, line.data(), y, 0) < 0) Fail(Source, "cannot read a scanline");
    for (uint32_t x = 0; x < p.Width; ++x) {
      const size_t bit = size_t(x) * p.Bits;
      indices[x] = uint8_t(line[bit >> 3] >> (8 - p.Bits - (bit & 7)) & mask);
    }
    Record.PutIndexRow(int32_t(y), indices.data());
  }
}

// An RGBA row composited over Background into 24 bits, or kept in 32.
void PutRow(const uint8_t* Rgba, bool Associated, uint32_t Background, TPictureRecord& Record, uint32_t y) {
  const auto width = Record.Width();
  uint8_t* row = Record.Row(int32_t(y));
  if (Record.BitCount() == 32) {
    if (Associated) PremultipliedRgbaToBgraRow(Rgba, width, row);
    else RgbaToBgraRow(Rgba, width, row);
  } else if (Associated) {
    PremultipliedRgbaToBgrRow(Rgba, width, Background, row);
  } else {
    RgbaToBgrRow(Rgba, width, Background, row);
  }
}

void ReadWide(TIFF* Tiff, TSource& Source, const TPage& p, uint32_t Background, TPictureRecord& Record) {
  const bool grey = p.Photometric == PHOTOMETRIC_MINISBLACK;
  const int colour = grey ? 1 : 3;
  const bool alpha = p.Samples > colour;
  const bool associated = alpha && p.ExtraCount > 0 && p.Extra[0] == EXTRASAMPLE_ASSOCALPHA;
  const size_t samples = size_t(p.Width) * p.Samples;
  if (size_t(TIFFScanlineSize(Tiff)) < samples * 2) Fail(Source, "scanlines shorter than the width");
  std::vector<uint16_t> line(samples);
  std::vector<uint8_t> rgba(size_t(p.Width) * 4);
  for (uint32_t y = 0; y < p.Height; ++y) {
    if (TIFFReadScanline(Tiff, line.data(), y, 0) < 0) Fail(Source, "cannot read a scanline");
    for (uint32_t x = 0; x < p.Width; ++x) {
      const uint16_t* s = line.data() + size_t(x) * p.Samples;
      uint8_t* d = rgba.data() + size_t(x) * 4;
      d[0] = Reduce16(s[0]);
      d[1] = Reduce16(s[grey ? 0 : 1]);
      d[2] = Reduce16(s[grey ? 0 : 2]);
      d[3] = alpha ? Reduce16(s[colour]) : 255;
    }
    PutRow(rgba.data(), associated, Background, Record, y);
  }
}

void ReadPlainRgb(TIFF* Tiff, TSource& Source, const TPage& p, TPictureRecord& Record) {
  const size_t bytes = size_t(p.Width) * 3;
  if (size_t(TIFFScanlineSize(Tiff)) < bytes) Fail(Source, "scanlines shorter than the width");
  std::vector<uint8_t> line(size_t(TIFFScanlineSize(Tiff)));
  for (uint32_t y = 0; y < p.Height; ++y) {
    if (TIFFReadScanline(Tiff, line.data(), y, 0) < 0) Fail(Source, "cannot read a scanline");
    RgbToBgrRow(line.data(), int32_t(p.Width), Record.Row(int32_t(y)));
  }
}

void ReadRendered(TIFF* Tiff, TSource& Source, const TPage& p, uint32_t Background, TPictureRecord& Record) {
  char reason[1024] = {};
  if (!TIFFRGBAImageOK(Tiff, reason)) FailPicture(kTiff, reason);
  // Rows as stored, whatever the Orientation tag says, as on the other roads.
  uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(Tiff, TIFFTAG_ORIENTATION, &orientation);
  std::vector<uint32_t> raster(size_t(p.Width) * p.Height);
  if (!TIFFReadRGBAImageOriented(Tiff, p.Width, p.Height, raster.data(), orientation, 1))
    Fail(Source, "cannot read the image");
  std::vector<uint8_t> rgba(size_t(p.Width) * 4);
  for (uint32_t y = 0; y < p.Height; ++y) {
    const uint32_t* s = raster.data() + size_t(p.Width) * y;
    for (uint32_t x = 0; x < p.Width; ++x) {
      uint8_t* d = rgba.data() + size_t(x) * 4;
      d[0] = uint8_t(TIFFGetR(s[x]));
      d[1] = uint8_t(TIFFGetG(s[x]));
      d[2] = uint8_t(TIFFGetB(s[x]));
      d[3] = uint8_t(TIFFGetA(s[x]));
    }
    // libtiff's RGBA road hands every alpha premultiplied.
    PutRow(rgba.data(), true, Background, Record, y);
  }
}

struct TSilenceGlobalHandlers {
  TSilenceGlobalHandlers() {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  }
};

}  // namespace

TLuDIBData ReadTiff(const uint8_t* Data, size_t Size, const TLuLoadOptions& Options, TPictureFacts& Facts) {
  static const TSilenceGlobalHandlers silence;
  TSource source{Data, toff_t(Size), 0, {}};
  const std::unique_ptr<TIFFOpenOptions, TOptionsFree> options(TIFFOpenOptionsAlloc());
  if (!options) FailPicture(kTiff, "out of memory");
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), KeepError, &source);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), DropWarning, &source);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxLibraryAllocation);
  const std::unique_ptr<TIFF, TTiffClose> tiff(TIFFClientOpenExt("TIFF", "r", &source, ReadProc, WriteProc, SeekProc,
                                                                 CloseProc, SizeProc, MapProc, UnmapProc,
                                                                 options.get()));
  if (!tiff) Fail(source, "cannot read the header");
  TIFF* t = tiff.get();

  const TPage page = ReadPage(t);
  const bool indexed = IsIndexed(page);
  const bool keep = Options.KeepAlpha && !indexed && page.ExtraCount > 0;
  const int bitCount = indexed ? PaletteStorageBits(page.Bits) : keep ? 32 : 24;
  CheckPictureSize(kTiff, page.Width, page.Height, bitCount, Options);
  CheckLoadBudget(page.Width, page.Height, PeakBytes(t, page, bitCount), Options);

  const int pages = TIFFNumberOfDirectories(t);
  Facts.Width = page.Width;
  Facts.Height = page.Height;
  Facts.Details = std::to_string(page.Bits) + "-bit " + PhotometricName(page.Photometric);
  if (page.Samples > 1 && page.ExtraCount > 0) Facts.Details += " with alpha";
  if (pages > 1) Facts.Details += ", " + std::to_string(pages) + " pages";
  if (Options.HeadersOnly) return TLuDIBData{};

  TPictureRecord record(int32_t(page.Width), int32_t(page.Height), bitCount, 0,
                        indexed ? TPictureRecord::Cleared : TPictureRecord::Filled);
  if (indexed) ReadIndexed(t, source, page, record);
  else if (IsWide(page)) ReadWide(t, source, page, Options.Background, record);
  else if (IsPlainRgb(page)) ReadPlainRgb(t, source, page, record);
  else ReadRendered(t, source, page, Options.Background, record);

  return record.Finish();
}
