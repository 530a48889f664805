// GIF through giflib, record by record up to the first image: the records
// before it may carry its graphic control (the transparent index); nothing
// after it is read, so an animation costs its first frame only.
//
// The picture is the logical screen; the first frame counts against the
// pixel ceiling too, and only its rows on the screen are decoded. A first
// frame smaller than the screen sits at its offset; the rest of the screen is the transparent index when
// the frame has one (and so the background colour), else the screen's
// background index. Indices go to a 1-, 4- or 8-bit image by the colour
// table's depth, or, when the transparency is kept, to 32 bits.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "dib/formats/picture_record.h"
#include "dib/formats/readers.h"
#include "palettra/LuPicture.h"

namespace {

constexpr const char* kGif = "GIF";

struct TSource {
  const uint8_t* Data;
  size_t Size;
  size_t At = 0;
  bool Short = false;
};

int ReadSource(GifFileType* Gif, GifByteType* Buffer, int Count) {
  auto* source = static_cast<TSource*>(Gif->UserData);
  const size_t n = std::min(size_t(Count), source->Size - source->At);
  std::memcpy(Buffer, source->Data + source->At, n);
  source->At += n;
  if (n < size_t(Count)) source->Short = true;
  return int(n);
}

struct TGifClose {
  void operator()(GifFileType* Gif) const { DGifCloseFile(Gif, nullptr); }
};
using TGif = std::unique_ptr<GifFileType, TGifClose>;

[[noreturn]] void Fail(const TSource& Source, int Error) {
  if (Source.Short) FailPicture(kGif, kEndsEarly);
  const char* text = GifErrorString(Error);
  FailPicture(kGif, text != nullptr ? text : "unknown error");
}

void Check(GifFileType* Gif, const TSource& Source, int Result) {
  if (Result != GIF_OK) Fail(Source, Gif->Error);
}

}  // namespace

TLuDIBData ReadGif(const uint8_t* Data, size_t Size, const TLuLoadOptions& Options, TPictureFacts& Facts) {
  TSource source{Data, Size};
  int error = 0;
  const TGif gif(DGifOpen(&source, ReadSource, &error));
  if (!gif) Fail(source, error);
  GifFileType* g = gif.get();

  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    Check(g, source, DGifGetRecordType(g, &type));
    if (type == IMAGE_DESC_RECORD_TYPE) break;
    if (type == TERMINATE_RECORD_TYPE) FailPicture(kGif, "the file holds no image");
    if (type != EXTENSION_RECORD_TYPE) continue;
    int code = 0;
    GifByteType* block = nullptr;
    Check(g, source, DGifGetExtension(g, &code, &block));
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
      GraphicsControlBlock control{};
      if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) transparent = control.TransparentColor;
    }
    while (block != nullptr) Check(g, source, DGifGetExtensionNext(g, &block));
  }
  Check(g, source, DGifGetImageDesc(g));

  const GifImageDesc& frame = g->Image;
  const ColorMapObject* map = frame.ColorMap != nullptr ? frame.ColorMap : g->SColorMap;
  if (map == nullptr) FailPicture(kGif, "the image has no colour table");
  // Some writers leave the screen size 0: the frame is then the picture.
  const int32_t width = g->SWidth > 0 ? g->SWidth : frame.Width;
  const int32_t height = g->SHeight > 0 ? g->SHeight : frame.Height;
  const int bits = PaletteStorageBits(map->BitsPerPixel);
  const bool hasTransparent = transparent >= 0 && transparent < map->ColorCount;
  const bool keep = hasTransparent && Options.KeepAlpha;
  CheckPictureSize(kGif, width, height, keep ? 32 : bits, Options);
  // The frame is decoded whole even where it leaves the screen, so it counts
  // against the ceiling too: a 1 x 1 screen may carry a 65535 x 65535 frame.
  CheckPixelCeiling(frame.Width, frame.Height, Options);
  // The index record, and the 32-bit one made from it when the transparency is kept.
  CheckLoadBudget(width, height, UncompressedSize(width, height, bits) + (keep ? UncompressedSize(width, height, 32) : 0),
                  Options);

  Facts.Width = width;
  Facts.Height = height;
  Facts.Details = std::to_string(map->BitsPerPixel) + "-bit palette, " + std::to_string(map->ColorCount) + " entries";
  if (frame.Width != width || frame.Height != height || frame.Left != 0 || frame.Top != 0)
    Facts.Details += ", first frame " + PictureSizeText(frame.Width, frame.Height) + " at " +
                     std::to_string(frame.Left) + "," + std::to_string(frame.Top);
  if (hasTransparent) Facts.Details += ", transparency";
  if (frame.Interlace) Facts.Details += ", interlaced";
  if (Options.HeadersOnly) return TLuDIBData{};

  TPictureRecord record(width, height, bits, map->ColorCount);
  for (int i = 0; i < map->ColorCount; ++i) {
    const GifColorType& c = map->Colors[i];
    record.Colors()[i] = RGBQUAD{c.Blue, c.Green, c.Red, 0};
  }
  if (hasTransparent && !keep) record.Colors()[transparent] = CompositeColor(0, 0, 0, 0, Options.Background);

  // Every row of the picture is written once: the rows the frame covers as
  // its lines arrive (interlaced frames send them in four passes), the others
  // filled first.
  const auto fill = uint8_t(hasTransparent ? transparent : g->SBackGroundColor);
  const int32_t fw = std::max(frame.Width, 0), fh = std::max(frame.Height, 0);
  std::vector<uint8_t> row(static_cast<size_t>(width), fill);
  for (int32_t y = 0; y < height; ++y)
    if (fw == 0 || y < frame.Top || y >= frame.Top + fh) record.PutIndexRow(y, row.data());
  if (fw > 0) {
    std::vector<uint8_t> line(static_cast<size_t>(fw));
    const int32_t x0 = std::max(frame.Left, 0), x1 = std::min(width, frame.Left + fw);
    static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    const int passes = frame.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass)
      for (int32_t fy = frame.Interlace ? kStart[pass] : 0; fy < fh; fy += frame.Interlace ? kStep[pass] : 1) {
        Check(g, source, DGifGetLine(g, line.data(), fw));
        const int32_t y = frame.Top + fy;
        // Rows grow within a pass, so the rest of the last pass lies below
        // the screen and need not be decoded; an earlier pass must still be
        // read through to reach the next.
        if (y >= height && pass == passes - 1) break;
        if (y >= height) continue;
        std::fill(row.begin(), row.end(), fill);
        if (x1 > x0) std::memcpy(row.data() + x0, line.data() + (x0 - frame.Left), size_t(x1 - x0));
        record.PutIndexRow(y, row.data());
      }
  }

  TLuDIBData result = record.Finish();
  if (!keep) return result;
  uint8_t alpha[256];
  std::fill(std::begin(alpha), std::end(alpha), uint8_t(255));
  alpha[transparent] = 0;
  return PaletteWithAlpha(result, alpha);
}
