// PNG through libspng. Chosen over libpng for errors returned as codes (no
// longjmp across our frames, where RAII guards would be skipped), built-in
// limits on chunk sizes, and a decode speed equal to libpng's on a
// 4000 x 3000 photograph (both spend their time in zlib).
//
// Palette and low-depth grey images are decoded in their own layout
// (SPNG_FMT_PNG) and repacked to DIB rows; everything else is decoded row by
// row into 8-bit RGB or RGBA (16-bit RGBA for 16-bit files, reduced here with
// rounding) with tRNS applied as alpha; an interlaced one's rows, arriving
// pass by pass, go into the record as they come. A picture with transparency that is
// to keep it becomes 32 bits: palette and low-depth grey through their
// indices and the entries' alpha, the rest as RGBA rows.
#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dib/convert/row_bands.h"
#include "dib/convert/uninitialized_vector.h"
#include "dib/formats/picture_record.h"
#include "dib/formats/png_chunks.h"
#include "dib/formats/png_unfilter.h"
#include "dib/formats/readers.h"

namespace {

constexpr const char* kPng = "PNG";
// Ancillary chunks (text, profiles) are not used; a file that claims
// gigabytes for them is refused rather than buffered.
constexpr size_t kChunkLimit = size_t(64) << 20;
// libspng keeps every text chunk and refuses a file of more than 1,000
// chunks (a limit this version does not let us raise), which Pillow and
// ImageMagick read. Past this many ancillary chunks they are left out of a
// copy of the file that libspng reads instead.
constexpr size_t kAncillaryKept = 256;

// Calls Visit(At) for each whole chunk after the signature (At: its length
// field); returns where the chunks stop adding up.
template <class TVisit>
size_t ForEachChunk(const uint8_t* Data, size_t Size, TVisit Visit) {
  size_t at = 8;
  for (; Size >= at + 12 && Size - at - 12 >= BigEndian(Data + at); at += 12 + BigEndian(Data + at)) Visit(at);
  return std::min(at, Size);
}

// The file without its ancillary chunks but tRNS, when it has more than
// kAncillaryKept of them; empty otherwise (and for a file whose chunks do
// not add up, which libspng then refuses with its own reason).
std::vector<uint8_t> WithoutUnusedChunks(const uint8_t* Data, size_t Size) {
  auto unused = [Data](size_t At) {
    const uint8_t* type = Data + At + 4;
    return (type[0] & 0x20) != 0 && std::memcmp(type, "tRNS", 4) != 0;
  };
  size_t count = 0;
  ForEachChunk(Data, Size, [&](size_t At) { count += unused(At) ? 1 : 0; });
  if (count <= kAncillaryKept) return {};
  std::vector<uint8_t> kept(Data, Data + std::min<size_t>(8, Size));
  const size_t end = ForEachChunk(Data, Size, [&](size_t At) {
    if (!unused(At)) kept.insert(kept.end(), Data + At, Data + At + 12 + BigEndian(Data + At));
  });
  kept.insert(kept.end(), Data + end, Data + Size);  // whatever does not make a chunk, for libspng to judge
  return kept;
}

// The ancillary chunks up to IEND whose CRC is wrong, which libspng leaves
// out: a note for each type, in the order first met.
std::vector<std::string> BadAncillaryChunks(const uint8_t* Data, size_t Size) {
  std::vector<std::pair<std::string, int>> bad;
  bool ended = false;
  ForEachChunk(Data, Size, [&](size_t At) {
    const uint8_t* type = Data + At + 4;
    const uint32_t length = BigEndian(Data + At);
    ended = ended || std::memcmp(type, "IEND", 4) == 0;
    if (ended || (type[0] & 0x20) == 0 || uint32_t(crc32(0, type, uInt(length) + 4)) == BigEndian(type + 4 + length))
      return;
    const std::string name(reinterpret_cast<const char*>(type), 4);
    const auto same = std::find_if(bad.begin(), bad.end(), [&name](const auto& B) { return B.first == name; });
    if (same == bad.end()) bad.emplace_back(name, 1);
    else ++same->second;
  });
  std::vector<std::string> notes;
  for (const auto& [name, count] : bad)
    notes.push_back(count == 1 ? "the " + name + " chunk has a bad CRC and was left out"
                               : std::to_string(count) + " " + name + " chunks have a bad CRC and were left out");
  return notes;
}

// The bytes of image data the file holds (its whole IDAT chunks).
uint64_t ImageDataBytes(const uint8_t* Data, size_t Size) {
  uint64_t bytes = 0;
  ForEachChunk(Data, Size, [&](size_t At) {
    if (std::memcmp(Data + At + 4, "IDAT", 4) == 0) bytes += BigEndian(Data + At);
  });
  return bytes;
}

int Channels(const spng_ihdr& Header) {
  switch (Header.color_type) {
    case SPNG_COLOR_TYPE_TRUECOLOR: return 3;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: return 2;
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA: return 4;
    default: return 1;
  }
}

struct TContextFree {
  void operator()(spng_ctx* Context) const { spng_ctx_free(Context); }
};
using TContext = std::unique_ptr<spng_ctx, TContextFree>;

void Check(int Error) {
  if (Error == 0) return;
  if (Error == SPNG_IO_EOF || Error == SPNG_IO_ERROR) FailPicture(kPng, kEndsEarly);
  if (Error == SPNG_ECHUNK_CRC) FailPicture(kPng, "a critical chunk has a bad CRC (the file is corrupt)");
  if (Error == SPNG_EIDAT_STREAM)
    FailPicture(kPng, "the image data is corrupt (a bad deflate stream or Adler-32 checksum)");
  FailPicture(kPng, spng_strerror(Error));
}

// A decoder over the file Data, Size with the reader's settings.
TContext NewContext(const uint8_t* Data, size_t Size) {
  TContext context(spng_ctx_new(0));
  if (!context) FailPicture(kPng, "out of memory");
  spng_ctx* ctx = context.get();
  Check(spng_set_chunk_limits(ctx, kChunkLimit, kChunkLimit));
  // A critical chunk under a wrong CRC is corrupt data, as libpng holds; an
  // ancillary one is dropped and the picture read without it.
  Check(spng_set_crc_action(ctx, SPNG_CRC_ERROR, SPNG_CRC_DISCARD));
  Check(spng_set_png_buffer(ctx, Data, Size));
  return context;
}

std::string ColourTypeName(const spng_ihdr& Header) {
  const std::string bits = std::to_string(Header.bit_depth) + "-bit ";
  switch (Header.color_type) {
    case SPNG_COLOR_TYPE_GRAYSCALE: return bits + "greyscale";
    case SPNG_COLOR_TYPE_TRUECOLOR: return bits + "RGB";
    case SPNG_COLOR_TYPE_INDEXED: return bits + "palette";
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: return bits + "greyscale with alpha";
    default: return bits + "RGBA";
  }
}

// The whole image in one of libspng's layouts.
std::vector<uint8_t> DecodeWhole(spng_ctx* Context, int Format, int Flags) {
  size_t length = 0;
  Check(spng_decoded_image_size(Context, Format, &length));
  std::vector<uint8_t> image(length);
  Check(spng_decode_image(Context, image.data(), image.size(), Format, Flags));
  return image;
}

// Palette or grey of 1, 2, 4 or 8 bits: indices as they lie, repacked.
void ReadIndexed(spng_ctx* Context, const spng_ihdr& Header, TPictureRecord& Record) {
  const std::vector<uint8_t> image = DecodeWhole(Context, SPNG_FMT_PNG, 0);
  const int bits = Header.bit_depth;
  const size_t rowBytes = (size_t(Header.width) * bits + 7) / 8;
  const uint32_t mask = (1u << bits) - 1;
  std::vector<uint8_t> indices(Header.width);
  for (uint32_t y = 0; y < Header.height; ++y) {
    const uint8_t* row = image.data() + rowBytes * y;
    for (uint32_t x = 0; x < Header.width; ++x) {
      const size_t bit = size_t(x) * bits;
      indices[x] = uint8_t(row[bit >> 3] >> (8 - bits - (bit & 7)) & mask);
    }
    Record.PutIndexRow(int32_t(y), indices.data());
  }
}

// The format truecolour rows are decoded in: 16-bit RGBA for 16-bit files,
// RGBA when there is alpha to composite or keep, else RGB.
int TrueColourFormat(const spng_ihdr& Header, bool Transparency, bool Keep) {
  if (Header.bit_depth == 16) return SPNG_FMT_RGBA16;
  const bool alpha = Keep || Transparency || Header.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
                     Header.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  return alpha ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
}

// Rows into 24 bits (alpha composited over Background) or, for a 32-bit
// record, 32 bits with the alpha kept.
void ReadTrueColour(spng_ctx* Context, const spng_ihdr& Header, bool Transparency, uint32_t Background,
                    TPictureRecord& Record) {
  const bool keep = Record.BitCount() == 32;
  const bool wide = Header.bit_depth == 16;
  const int format = TrueColourFormat(Header, Transparency, keep);
  const int channels = format == SPNG_FMT_RGB8 ? 3 : 4;
  const size_t samples = size_t(Header.width) * channels;
  const size_t rowBytes = samples * (wide ? 2 : 1);
  std::vector<uint8_t> narrow(wide ? samples : 0);

  const int32_t width = int32_t(Header.width);
  auto convert = [&](const uint8_t* row, uint8_t* target) {
    if (wide) {
      Reduce16Row(reinterpret_cast<const uint16_t*>(row), samples, narrow.data());
      row = narrow.data();
    }
    if (keep) RgbaToBgraRow(row, width, target);
    else if (channels == 4) RgbaToBgrRow(row, width, Background, target);
    else RgbToBgrRow(row, width, target);
  };

  // An interlaced picture's rows arrive pass by pass, each holding only its
  // pass's pixels (every Step-th from Start): they are converted whole and
  // those pixels copied to the record, so no second picture is held.
  static constexpr int kStart[7] = {0, 4, 0, 2, 0, 1, 0}, kStep[7] = {8, 8, 4, 4, 2, 2, 1};
  const bool interlaced = Header.interlace_method != SPNG_INTERLACE_NONE;
  const size_t pixelBytes = size_t(Record.BitCount() / 8);
  std::vector<uint8_t> converted(interlaced ? size_t(Record.Stride()) : 0);
  Check(spng_decode_image(Context, nullptr, 0, format, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE));
  // uint16_t storage keeps 16-bit rows aligned for the reduction.
  std::vector<uint16_t> row((rowBytes + 1) / 2);
  for (;;) {
    spng_row_info info{};
    int error = spng_get_row_info(Context, &info);
    if (error == SPNG_EOI) break;
    Check(error);
    error = spng_decode_row(Context, row.data(), rowBytes);
    if (error != SPNG_EOI) Check(error);
    uint8_t* target = Record.Row(int32_t(info.row_num));
    if (!interlaced) {
      convert(reinterpret_cast<const uint8_t*>(row.data()), target);
    } else {
      convert(reinterpret_cast<const uint8_t*>(row.data()), converted.data());
      const int step = kStep[info.pass];
      for (int32_t x = kStart[info.pass]; x < width; x += step)
        std::memcpy(target + pixelBytes * size_t(x), converted.data() + pixelBytes * size_t(x), pixelBytes);
    }
    if (error == SPNG_EOI) break;
  }
}

// libspng's verdict on what follows the image data of a file decoded as a
// stream (ImageData: where its IDAT chunks lie; Channels: 3 or 4): the
// same file with one pixel, in a one-pixel IDAT of its own, read to its end
// as every other file is, so that what follows is refused, or not, with
// libspng's own message.
void CheckAfterImageData(const uint8_t* Data, size_t Size, const TImageDataStream& ImageData, int Channels) {
  std::vector<uint8_t> file(Data, Data + ImageData.ImageDataStart());
  // The IHDR chunk, first after the signature: width at 16, height at 20,
  // its CRC at 29.
  PutBigEndian(1, file.data() + 16);
  PutBigEndian(1, file.data() + 20);
  PutBigEndian(uint32_t(crc32(0, file.data() + 12, 17)), file.data() + 29);
  const uint8_t row[5] = {};  // no filter, a black pixel
  uLongf packed = compressBound(uLong(1 + Channels));
  const size_t at = file.size();
  file.resize(at + 12 + packed);
  if (compress(file.data() + at + 8, &packed, row, uLong(1 + Channels)) != Z_OK) FailPicture(kPng, "out of memory");
  file.resize(at + 12 + packed);
  PutBigEndian(uint32_t(packed), file.data() + at);
  std::memcpy(file.data() + at + 4, "IDAT", 4);
  PutBigEndian(uint32_t(crc32(0, file.data() + at + 4, uInt(4 + packed))), file.data() + at + 8 + packed);
  file.insert(file.end(), Data + ImageData.ImageDataEnd(), Data + Size);
  const TContext context = NewContext(file.data(), file.size());
  uint8_t pixel[4];
  Check(spng_decode_image(context.get(), pixel, size_t(Channels), Channels == 3 ? SPNG_FMT_RGB8 : SPNG_FMT_RGBA8, 0));
  Check(spng_decode_chunks(context.get()));
}

// An 8-bit RGB or RGBA picture stored the plain way (no interlace, IDAT
// chunks together) inflated as a stream and its rows undone into the
// record's behind the inflate, on the conversion's threads; false for any
// other file (or one whose decode would pass the memory budget), which goes
// to libspng and has every row of the record written again. Raises
// libspng's error for what follows the image data.
bool ReadTrueColourAsStream(const uint8_t* Data, size_t Size, const spng_ihdr& Header, bool Transparency,
                             uint32_t Background, const TLuLoadOptions& Options, TPictureRecord& Record) {
  const bool rgb = Header.color_type == SPNG_COLOR_TYPE_TRUECOLOR && !Transparency;
  const bool rgba = Header.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA && !Transparency;
  if (Header.bit_depth != 8 || Header.interlace_method != SPNG_INTERLACE_NONE || !(rgb || rgba)) return false;
  const int channels = rgb ? 3 : 4;
  const size_t rowBytes = size_t(Header.width) * size_t(channels);
  // RGB, and RGBA that keeps its alpha, straight into the record's rows, red
  // and blue swapped on the way: the filters work on each byte lane apart,
  // so undoing them in the record's order against the record's row above is
  // the same arithmetic. RGBA to be composited needs each pixel's alpha, so
  // its rows are undone in place, in a block of their own, each stretch
  // composited into the record as soon as it is done.
  const bool inPlace = !rgb && Record.BitCount() != 32;
  const uint64_t filtered = uint64_t(rowBytes + 1) * Header.height;
  const int64_t budget = LoadBudget(Options.MaxPixels);
  if (inPlace && budget > 0 && Record.Stride() * Record.Height() + int64_t(filtered) + int64_t(Size) > budget)
    return false;
  TImageDataStream stream(Data, Size);
  if (!stream) return false;
  // Not zeroed first: the inflate writes every byte before the filters read it.
  TUninitializedVector<uint8_t> rows;
  TUnfilterTarget target{Record.Row(0), -Record.Stride(), true};
  if (inPlace) {
    try {
      rows.resize(size_t(filtered));
    } catch (const std::bad_alloc&) {
      return false;  // libspng's row-by-row decode needs no such block
    }
    target = {rows.data() + 1, ptrdiff_t(rowBytes + 1)};
    target.Done = [&](uint32_t Y, size_t Start, size_t Bytes) {
      RgbaToBgrRow(rows.data() + (rowBytes + 1) * Y + 1 + Start, int32_t(Bytes / 4), Background,
                   Record.Row(int32_t(Y)) + Start / 4 * 3);
    };
  }
  // Two threads at most: one inflates, one undoes the rows behind it.
  const int threads = std::min(RowBandCount(Header.height, int64_t(rowBytes)), 2);
  if (!InflateAndUnfilter(stream, rowBytes, Header.height, channels, target, threads,
                          inPlace ? rows.data() : nullptr))
    return false;
  // Checked only now: a file whose image data is damaged too is refused
  // for that, as libspng, reading in order, refuses it.
  if (!stream.EndsPlainly()) CheckAfterImageData(Data, Size, stream, channels);
  return true;
}

// What the load holds at once: the record, beside it an index picture
// decoded whole (its rows as stored), and for one that keeps its alpha the
// 32-bit record made from the indices. Other pictures go row by row.
int64_t PeakBytes(const spng_ihdr& Header, int BitCount, bool Keep) {
  const int32_t w = int32_t(Header.width), h = int32_t(Header.height);
  const int64_t record = UncompressedSize(w, h, BitCount);
  if (BitCount < 24) {
    const int64_t stored = int64_t((uint64_t(Header.width) * Header.bit_depth + 7) / 8) * h;
    return record + std::max(stored, Keep ? UncompressedSize(w, h, 32) : 0);
  }
  return record;
}

}  // namespace

TLuDIBData ReadPng(const uint8_t* Data, size_t Size, const TLuLoadOptions& Options, TPictureFacts& Facts) {
  Facts.Notes = BadAncillaryChunks(Data, Size);
  const std::vector<uint8_t> shorter = WithoutUnusedChunks(Data, Size);
  if (!shorter.empty()) {
    Data = shorter.data();
    Size = shorter.size();
  }
  const TContext context = NewContext(Data, Size);
  spng_ctx* ctx = context.get();

  spng_ihdr header{};
  Check(spng_get_ihdr(ctx, &header));
  const bool indexed = header.color_type == SPNG_COLOR_TYPE_INDEXED;
  const bool grey = header.color_type == SPNG_COLOR_TYPE_GRAYSCALE && header.bit_depth <= 8;

  spng_trns trns{};
  int error = spng_get_trns(ctx, &trns);
  if (error != 0 && error != SPNG_ECHUNKAVAIL) Check(error);
  const bool transparency = error == 0;
  const bool keep = Options.KeepAlpha && (transparency || header.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
                                          header.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA);
  const int bitCount = indexed || grey ? PaletteStorageBits(header.bit_depth) : keep ? 32 : 24;
  CheckPictureSize(kPng, header.width, header.height, keep ? 32 : bitCount, Options);
  CheckLoadBudget(header.width, header.height, PeakBytes(header, bitCount, keep), Options);
  spng_plte plte{};
  if (indexed) Check(spng_get_plte(ctx, &plte));

  Facts.Width = header.width;
  Facts.Height = header.height;
  Facts.Details = ColourTypeName(header);
  if (indexed) Facts.Details += ", " + std::to_string(plte.n_entries) + (plte.n_entries == 1 ? " entry" : " entries");
  if (transparency) Facts.Details += ", transparency";
  if (header.interlace_method != SPNG_INTERLACE_NONE) Facts.Details += ", interlaced";
  if (Options.HeadersOnly) return TLuDIBData{};

  // Deflate expands data at most 1032-fold: image data too short for the
  // pixels the header declares is a cut file, refused before anything is
  // allocated for them.
  const uint64_t pixelBytes = uint64_t(header.width) * header.height * uint64_t(Channels(header) * header.bit_depth) / 8;
  if (ImageDataBytes(Data, Size) * 1032 + 1032 < pixelBytes) FailPicture(kPng, kEndsEarly);

  TPictureRecord record(int32_t(header.width), int32_t(header.height), bitCount, 0,
                        bitCount >= 24 ? TPictureRecord::Filled : TPictureRecord::Cleared);
  // The entries' alpha, for an index picture that keeps its transparency.
  uint8_t alpha[256];
  std::fill(std::begin(alpha), std::end(alpha), uint8_t(255));
  const uint32_t background = Options.Background;
  if (indexed) {
    for (uint32_t i = 0; i < plte.n_entries; ++i) {
      const spng_plte_entry& e = plte.entries[i];
      if (transparency && i < trns.n_type3_entries) alpha[i] = trns.type3_alpha[i];
      record.Colors()[i] = keep ? RGBQUAD{e.blue, e.green, e.red, 0}
                                : CompositeColor(e.red, e.green, e.blue, alpha[i], background);
    }
    record.SetColorCount(int(plte.n_entries));
    ReadIndexed(ctx, header, record);
  } else if (grey) {
    const int levels = 1 << header.bit_depth;
    GreyRamp(record.Colors(), levels);
    if (transparency && trns.gray < uint32_t(levels)) {
      alpha[trns.gray] = 0;
      if (!keep) record.Colors()[trns.gray] = CompositeColor(0, 0, 0, 0, background);
    }
    record.SetColorCount(levels);
    ReadIndexed(ctx, header, record);
  } else if (ReadTrueColourAsStream(Data, Size, header, transparency, background, Options, record)) {
    return record.Finish();  // every chunk to IEND checked
  } else {
    ReadTrueColour(ctx, header, transparency, background, record);
  }
  // libspng stops at the last row: the rest of the image data (the last
  // IDAT's CRC, the zlib stream's Adler-32) and the chunks after it are read
  // and checked only when asked.
  Check(spng_decode_chunks(ctx));
  TLuDIBData result = record.Finish();
  if (keep && bitCount < 24) return PaletteWithAlpha(result, alpha);
  return result;
}
