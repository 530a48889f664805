// PNG output: our own chunk writer around a deflate stream from libdeflate,
// compressed in pieces of a fixed number of rows on as many threads as
// LuWorkerThreads allows.
//
// libdeflate rather than zlib (or libspng's encoder over zlib): on a
// 4000 x 3000 photograph its level 6 is some 1.7 times as fast as zlib's at
// a size within one percent, and it is a Debian package. It compresses
// whole buffers only, so the stream is joined from pieces (see
// deflate_blocks.h); each piece restarts with an empty dictionary, which
// costs a few hundred bytes per megabyte of rows and makes the bytes the
// same at any thread count.
//
// Palette images keep their depth and exactly their colour table (PNG packs
// indices most significant bit first, as DIB rows do); their rows are not
// filtered, as libpng does not filter them: filters rarely pay on indices.
// Unfiltered, the order of the entries matters little (random orders of
// the icon sheet's entries: within 0.3%), but its most used index taking
// the value 0 of the rows' filter bytes saved 2% there; the Best palette
// puts its transparent entry, the sheet's background, first.
// RGB and RGBA rows take the per-row adaptive filter. At the smallest level
// each piece is compressed with several filterings and the smallest kept.
// Rows go out top row first, from whichever end of the block the image
// keeps it.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "dib/LuFileMap.h"
#include "dib/convert/reduce_exact.h"
#include "dib/convert/row_bands.h"
#include "dib/formats/deflate_blocks.h"
#include "dib/formats/png_chunks.h"
#include "dib/formats/png_filters.h"
#include "palettra/LuPicture.h"
#include "toolkit/core/Stream.h"

namespace {

constexpr const char* kCompressed = "WritePng: run-length compression is a BMP storage format";

constexpr size_t kMiB = size_t(1) << 20;

enum TColourType : uint8_t { ctGrey = 0, ctRgb = 2, ctPalette = 3, ctGreyAlpha = 4, ctRgba = 6 };

struct TLevel {
  int Deflate;        // libdeflate's level
  uint8_t ZlibFlags;  // the zlib header's second byte: its level field, check bits
  // The filtered bytes one piece holds, at most (at least one row). Large
  // enough that the restart costs little (0.2% at 1 MiB), small enough that
  // a 12-megapixel palette image still gives both cores a dozen pieces to
  // share; the smallest level takes fewer, larger ones.
  size_t PieceBytes;
  // Whether pieces that Deflate shrinks to a tenth or less are compressed
  // again harder (CompressHarder), the smallest result kept.
  bool Harder = false;
  // The level pieces that look like noise take instead of Deflate (0: none;
  // see kNoiseSample).
  int Noisy = 0;
};

// Icons, sprite sheets and UI pictures reduced to a palette: their rows
// shrink twenty to forty times, so the file is small and its size is what
// people compare (pngquant's, through zlib's level 9, was 4-6% smaller than
// our level 7 on the benchmark's icon sheet). libdeflate's lazy parser
// (level 9) gave 3-15% less than 7 on that sheet's pieces; its near-optimal
// one (10) costs five times as much and paid where 9 gained little, on
// dithered rows of short matches (9: 1-4% less than 7, 10: another 2-5%);
// where 9 gained more than 5%, 10 lost to it or won at most 1.2%. So 10 is
// tried only there. Only pictures of kHarderPixels or fewer whose pieces
// shrink tenfold pay for it: photographs' pieces shrink two to six times.
constexpr int kLazyLevel = 9, kOptimalLevel = 10;
constexpr size_t kHarderRatio = 10;
constexpr size_t kLazyGainPercent = 5;
constexpr int64_t kHarderPixels = int64_t(1) << 23;

// Dithered photographs, whose palette rows shrink only two to three times,
// are where the encode costs most (a third of the whole PNG-to-PNG job) and
// where a deeper match search finds least: on the benchmark photograph at
// 8 and 4 bits, dithered or not, level 5 came within 0.9% of zlib's level 6
// in 55-60% of level 7's time. Screenshots and icons, which shrink tens of
// times, are 1.7% larger than zlib's at level 5 and keep level 7. Which
// kind a piece is is told by its first kNoiseSample bytes at level 1, whose
// ratio came within a fifth of the whole piece's at level 5 on every piece
// of those pictures: under kNoiseRatio, level 5.
constexpr int kNoisyLevel = 5, kSampleLevel = 1;
constexpr size_t kNoiseSample = size_t(64) << 10;
constexpr size_t kNoiseRatio = 4;
// At the default, palette rows take libdeflate's level 7, which keeps them
// within a percent of zlib's level 6 (Pillow's and libspng's default) on
// photographs and screenshots alike, where level 6 is 1.3% larger on a
// screenshot; truecolour rows take level 6, already within 2% of Pillow's,
// since level 7 costs them 40% more time for 0.7%.
TLevel LevelOf(TLuPngCompression Compression, bool Palette, int64_t Pixels) {
  switch (Compression) {
    case TLuPngCompression::Fast: return {1, 0x01, kMiB};
    case TLuPngCompression::Max: return {12, 0xDA, 4 * kMiB};
    default:
      if (!Palette) return {6, 0x9C, kMiB};
      return {7, 0x9C, kMiB, Pixels <= kHarderPixels, kNoisyLevel};
  }
}

// What the PNG holds and how a record row becomes a PNG row.
struct TPngLayout {
  int32_t Width = 0, Height = 0;
  int Bits = 0;  // the record's biBitCount
  uint8_t Depth = 8;
  TColourType Colour = ctRgb;
  int Bpp = 1;           // bytes per pixel, at least 1, for the filters
  size_t RowBytes = 0;   // a PNG row without its filter byte
};

bool EveryPixelGrey(const TLuDIBData& Data, int32_t Width, int32_t Height, int64_t Stride) {
  for (int32_t y = 0; y < Height; ++y) {
    const uint8_t* row = Data.Pixels() + Stride * y;
    for (int32_t x = 0; x < Width; ++x)
      if (row[4 * x] != row[4 * x + 1] || row[4 * x + 1] != row[4 * x + 2]) return false;
  }
  return true;
}

TPngLayout LayoutOf(const TLuDIBData& Data, int32_t Width, int32_t Height, int64_t Stride) {
  TPngLayout l;
  l.Width = Width;
  l.Height = Height;
  l.Bits = Data.Header.biBitCount;
  switch (l.Bits) {
    case 24: l.Colour = ctRgb, l.Bpp = 3; break;
    case 32:
      l.Colour = EveryPixelGrey(Data, Width, Height, Stride) ? ctGreyAlpha : ctRgba;
      l.Bpp = l.Colour == ctRgba ? 4 : 2;
      break;
    default: l.Colour = ctPalette, l.Depth = uint8_t(l.Bits), l.Bpp = 1; break;
  }
  l.RowBytes = l.Colour == ctPalette ? (size_t(Width) * l.Depth + 7) / 8 : size_t(Width) * size_t(l.Bpp);
  return l;
}

// Row Y (0: top) of the picture in PNG's sample layout.
void PngRow(const TLuDIBData& Data, const TPngLayout& L, int64_t Stride, int32_t Y, uint8_t* Out) {
  const int32_t storageRow = Data.Header.biHeight > 0 ? L.Height - 1 - Y : Y;
  const uint8_t* row = Data.Pixels() + Stride * storageRow;
  const size_t w = size_t(L.Width);
  switch (L.Colour) {
    case ctPalette: {
      std::memcpy(Out, row, L.RowBytes);
      // Bits past the last pixel are whatever the block held: cleared.
      const size_t used = (w * L.Depth) & 7;
      if (used != 0) Out[L.RowBytes - 1] &= uint8_t(0xFF00 >> used);
      break;
    }
    case ctRgb:
      for (size_t x = 0; x < w; ++x) {
        Out[3 * x] = row[3 * x + 2];
        Out[3 * x + 1] = row[3 * x + 1];
        Out[3 * x + 2] = row[3 * x];
      }
      break;
    case ctRgba:
      for (size_t x = 0; x < w; ++x) {
        Out[4 * x] = row[4 * x + 2];
        Out[4 * x + 1] = row[4 * x + 1];
        Out[4 * x + 2] = row[4 * x];
        Out[4 * x + 3] = row[4 * x + 3];
      }
      break;
    default:
      for (size_t x = 0; x < w; ++x) {
        Out[2 * x] = row[4 * x];
        Out[2 * x + 1] = row[4 * x + 3];
      }
      break;
  }
}

// One thread's share: pieces taken in turn from a common counter, each
// filtered into a buffer of its own and compressed.
// Which filters rows take: none, the adaptive choice, or (at the smallest
// level) each piece three ways, keeping the one that compresses smallest:
// unfiltered (best on screenshots), Paeth on every row (best on photographs
// reduced to a palette: 1.5% smaller than the adaptive choice) and the
// adaptive choice (best on truecolour photographs).
enum class TRowFilters { None, Adaptive, Smallest };

// How one pass filters its rows: TPngFilter::None or Paeth for every row, or
// the adaptive choice.
constexpr int kAdaptive = -1;

class TPieceWorker {
 public:
  TPieceWorker(const TLuDIBData& Data, const TPngLayout& L, int64_t Stride, int32_t PieceRows, const TLevel& Level,
               TRowFilters Filters)
      : FData(Data), FLayout(L), FStride(Stride), FPieceRows(PieceRows), FFilters(Filters), FHarder(Level.Harder),
        FNoisy(Level.Noisy), FDeflater(Level.Deflate), FFilter(L.RowBytes, L.Bpp), FRow(L.RowBytes), FPrior(L.RowBytes),
        FFiltered(size_t(PieceRows) * (L.RowBytes + 1)) {}

  TDeflatePiece Compress(int32_t Piece, bool Last) {
    const int32_t first = Piece * FPieceRows, end = std::min(first + FPieceRows, FLayout.Height);
    switch (FFilters) {
      case TRowFilters::None: {
        const size_t size = Filtered(first, end, int(TPngFilter::None));
        if (FNoisy != 0 && LooksLikeNoise(size)) return Deflater(FNoise, FNoisy).Compress(FFiltered.data(), size, Last);
        TDeflatePiece piece = FDeflater.Compress(FFiltered.data(), size, Last);
        if (FHarder && piece.Bytes.size() * kHarderRatio <= size) CompressHarder(piece, size, Last);
        return piece;
      }
      case TRowFilters::Adaptive: return Deflate(first, end, kAdaptive, Last);
      default: break;
    }
    TDeflatePiece best = Deflate(first, end, int(TPngFilter::None), Last);
    for (int filters : {int(TPngFilter::Paeth), kAdaptive}) {
      TDeflatePiece other = Deflate(first, end, filters, Last);
      if (other.Bytes.size() < best.Bytes.size()) best = std::move(other);
    }
    return best;
  }

 private:
  TDeflatePiece Deflate(int32_t First, int32_t End, int Filters, bool Last) {
    return FDeflater.Compress(FFiltered.data(), Filtered(First, End, Filters), Last);
  }

  // Rows First to End filtered into FFiltered; returns their bytes.
  size_t Filtered(int32_t First, int32_t End, int Filters) {
    // The row above the piece, as the filters of its first row need it.
    if (Filters != int(TPngFilter::None)) {
      if (First == 0) std::fill(FPrior.begin(), FPrior.end(), 0);
      else PngRow(FData, FLayout, FStride, First - 1, FPrior.data());
    }
    uint8_t* out = FFiltered.data();
    for (int32_t y = First; y < End; ++y, out += FLayout.RowBytes + 1) {
      if (Filters == int(TPngFilter::None)) {
        out[0] = uint8_t(TPngFilter::None);
        PngRow(FData, FLayout, FStride, y, out + 1);
        continue;
      }
      PngRow(FData, FLayout, FStride, y, FRow.data());
      if (Filters == kAdaptive) {
        FFilter.Filter(FRow.data(), FPrior.data(), out);
      } else {
        out[0] = uint8_t(Filters);
        FilterRow(TPngFilter(Filters), FRow.data(), FPrior.data(), FLayout.RowBytes, FLayout.Bpp, out + 1);
      }
      std::swap(FRow, FPrior);
    }
    return size_t(out - FFiltered.data());
  }

  // Whether the Size bytes in FFiltered shrink less than kNoiseRatio-fold,
  // judged by their start.
  bool LooksLikeNoise(size_t Size) {
    const size_t sample = std::min(Size, kNoiseSample);
    return Deflater(FSampler, kSampleLevel).CompressedSize(FFiltered.data(), sample) * kNoiseRatio > sample;
  }
  // Piece (the Size bytes in FFiltered at the first level) replaced by the
  // smallest of it and its compressions at the lazy level and, when that
  // gained less than kLazyGainPercent, the near-optimal one.
  void CompressHarder(TDeflatePiece& Piece, size_t Size, bool Last) {
    const size_t first = Piece.Bytes.size();
    TDeflatePiece lazy = Deflater(FLazy, kLazyLevel).Compress(FFiltered.data(), Size, Last);
    if (lazy.Bytes.size() < Piece.Bytes.size()) Piece = std::move(lazy);
    if ((first - Piece.Bytes.size()) * 100 >= first * kLazyGainPercent) return;
    TDeflatePiece optimal = Deflater(FOptimal, kOptimalLevel).Compress(FFiltered.data(), Size, Last);
    if (optimal.Bytes.size() < Piece.Bytes.size()) Piece = std::move(optimal);
  }

  // Made on first use: only some pieces need them, and the near-optimal one
  // holds several megabytes.
  static TPieceDeflater& Deflater(std::unique_ptr<TPieceDeflater>& Kept, int Level) {
    if (!Kept) Kept = std::make_unique<TPieceDeflater>(Level);
    return *Kept;
  }

  const TLuDIBData& FData;
  const TPngLayout& FLayout;
  int64_t FStride;
  int32_t FPieceRows;
  TRowFilters FFilters;
  bool FHarder;
  int FNoisy;
  TPieceDeflater FDeflater;
  std::unique_ptr<TPieceDeflater> FLazy, FOptimal, FSampler, FNoise;
  TAdaptiveFilter FFilter;
  std::vector<uint8_t> FRow, FPrior, FFiltered;
};

std::vector<TDeflatePiece> CompressPieces(const TLuDIBData& Data, const TPngLayout& L, int64_t Stride,
                                          const TLevel& Level, TRowFilters Filters) {
  const int32_t pieceRows = int32_t(std::clamp<size_t>(Level.PieceBytes / (L.RowBytes + 1), 1, size_t(L.Height)));
  const int32_t count = (L.Height + pieceRows - 1) / pieceRows;
  std::vector<TDeflatePiece> pieces(static_cast<size_t>(count));
  std::atomic<int32_t> next{0};
  const int threads = std::min(LuWorkerThreads(), int(count));
  RunRowBands(threads, threads, [&](int, int64_t, int64_t) {
    TPieceWorker worker(Data, L, Stride, pieceRows, Level, Filters);
    for (int32_t i = next++; i < count; i = next++) pieces[size_t(i)] = worker.Compress(i, i == count - 1);
  });
  return pieces;
}

}  // namespace

void WritePng(const TLuDIBData& Data, TStream* Stream, const TLuPngOptions& Options) {
  const BITMAPINFOHEADER& h = Data.Header;
  if (h.biCompression != BI_RGB) throw ELuDIBBadDIBType(kCompressed);
  const int bits = h.biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
    throw ELuDIBBadDIBType("WritePng: Invalid Bitcount & Compression Combination");
  const int32_t width = h.biWidth, height = AbsHeight(Data);
  const int64_t stride = RecordStride(Data);
  if (width <= 0 || height <= 0 || Data.Bits == nullptr || Data.BitsSize < stride * height)
    throw ELuDIBInvalidDIB("WritePng: Invalid Width or Height");

  // At the smallest level a 24-bit picture of 256 colours or fewer goes out
  // as a palette PNG of exactly its colours, as optipng does: the same
  // pixels, on a screenshot in 60% of the bytes.
  if (Options.Compression == TLuPngCompression::Max && bits == 24) {
    TPalette palette;
    if (FindExactPalette(Data, 256, palette)) {
      TLuDIBData indexed{};
      const TLuRecordGuard guard(indexed);
      ConvertToExactPalette(Data, indexed, palette.Count <= 16 ? 4 : 8, palette.View());
      WritePng(indexed, Stream, TLuPngOptions{TLuPngCompression::Max, nullptr});
      return;
    }
  }

  const TPngLayout layout = LayoutOf(Data, width, height, stride);
  const TLevel level = LevelOf(Options.Compression, layout.Colour == ctPalette, int64_t(width) * height);
  const TRowFilters filters = Options.Compression == TLuPngCompression::Max ? TRowFilters::Smallest
                              : layout.Colour == ctPalette                   ? TRowFilters::None
                                                                             : TRowFilters::Adaptive;
  const std::vector<TDeflatePiece> pieces = CompressPieces(Data, layout, stride, level, filters);

  TPngChunkWriter png(Stream);
  uint8_t ihdr[13] = {};
  PutBigEndian(uint32_t(width), ihdr);
  PutBigEndian(uint32_t(height), ihdr + 4);
  ihdr[8] = layout.Depth;
  ihdr[9] = layout.Colour;  // then deflate, adaptive filtering, no interlace: all 0
  png.Chunk("IHDR", {{ihdr, sizeof ihdr}});

  if (layout.Colour == ctPalette) {
    // A palette PNG needs at least one entry and at most 2^depth.
    const uint32_t depthColors = uint32_t(ColorsForBitCount(bits));
    const uint32_t count = h.biClrUsed == 0 ? depthColors : std::min<uint32_t>(h.biClrUsed, depthColors);
    uint8_t plte[3 * 256];
    for (uint32_t i = 0; i < count; ++i) {
      plte[3 * i] = Data.Colors[i].rgbRed;
      plte[3 * i + 1] = Data.Colors[i].rgbGreen;
      plte[3 * i + 2] = Data.Colors[i].rgbBlue;
    }
    png.Chunk("PLTE", {{plte, 3 * size_t(count)}});
    // Entries up to the last translucent one; none at all when every entry
    // is opaque.
    if (Options.PaletteAlpha != nullptr) {
      size_t used = count;
      while (used > 0 && Options.PaletteAlpha[used - 1] == 255) --used;
      if (used > 0) png.Chunk("tRNS", {{Options.PaletteAlpha, used}});
    }
  }

  uint32_t adler = pieces[0].Adler;
  for (size_t i = 1; i < pieces.size(); ++i) adler = CombineAdler(adler, pieces[i].Adler, pieces[i].InputSize);
  const uint8_t zlibHeader[2] = {0x78, level.ZlibFlags};
  uint8_t adlerBytes[4];
  PutBigEndian(adler, adlerBytes);
  for (size_t i = 0; i < pieces.size(); ++i) {
    const bool first = i == 0, last = i + 1 == pieces.size();
    png.Chunk("IDAT", {{zlibHeader, first ? 2 : 0},
                       {pieces[i].Bytes.data(), pieces[i].Bytes.size()},
                       {adlerBytes, last ? 4 : 0}});
  }
  png.Chunk("IEND", {});
}
