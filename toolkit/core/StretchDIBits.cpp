// StretchDIBits: draws a device-independent bitmap, stretched, mirrored and
// combined by a raster operation, onto a device context's surface.
//
// Design record.
// - Nearest pixel only (COLORONCOLOR), whatever the stretch mode: destination
//   pixel j of an extent dw takes source pixel floor((2j + 1) * sw / 2dw),
//   the one under its centre, so enlarging repeats and shrinking drops whole
//   rows and columns and a 1:1 copy is exact. A negative extent on one side
//   mirrors that axis.
// - The maps from destination columns and rows to source ones are computed
//   once per call, cut to the pixels that lie on both the surface and the
//   source; the inner loops then do no bounds checks. Both maps are
//   monotonic, so what remains is one rectangle.
// - Work is per row: a source row is turned into destination pixel values
//   once (a 256-entry table for palette sources; the colour itself, or its
//   nearest entry through a cache, for true colour), read straight through
//   when the columns run 1:1, and reused for as many destination rows as
//   repeat it. The raster operation then runs on whole rows, with SRCCOPY
//   skipping it.
// - RLE sources are expanded once per call through the same walker as the
//   library's decoders, into a scratch image: a stream the library would
//   refuse is refused here too, and nothing is drawn. A large scratch image
//   is fresh kernel pages, so only what the stream writes costs memory.
// - Destination values are palette indices on palette surfaces, so raster
//   operations invert or combine index bits there, as on the real system.
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <vector>

#include "toolkit/core/Gdi.h"
#include "toolkit/core/GdiBlit.h"
#include "toolkit/core/GdiPixels.h"
#include "toolkit/core/LittleEndian.h"
#include "toolkit/core/RleDecode.h"

namespace gdi_detail {
namespace {

// A zero-filled scratch image for an RLE stream. Large ones are fresh kernel
// pages, of which only those the stream writes are ever touched: a stream of
// a few bytes may declare gigabytes. Smaller ones come from the heap, whose
// recycled pages are cheaper than fresh ones (page faults would triple the
// cost of drawing an ordinary RLE picture).
class TZeroPages {
 public:
  static constexpr size_t kFreshPagesFrom = 64u << 20;
  TZeroPages() = default;
  ~TZeroPages() {
    if (FMapped != nullptr) ::munmap(FMapped, FSize);
  }
  TZeroPages(const TZeroPages&) = delete;
  TZeroPages& operator=(const TZeroPages&) = delete;
  bool Allocate(size_t Size) {
    if (Size < kFreshPagesFrom) {
      try {
        FHeap.assign(Size, 0);
      } catch (const std::bad_alloc&) {
        return false;
      }
      return true;
    }
    void* p = ::mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    FMapped = static_cast<uint8_t*>(p);
    FSize = Size;
    return true;
  }
  uint8_t* Data() { return FMapped != nullptr ? FMapped : FHeap.data(); }

 private:
  std::vector<uint8_t> FHeap;
  uint8_t* FMapped = nullptr;
  size_t FSize = 0;
};

// The source pixels ready for sampling: uncompressed, in storage order.
struct TSourcePixels {
  int32_t Width = 0;
  int32_t Rows = 0;
  bool TopDown = false;
  int BitCount = 0;
  const uint8_t* Pixels = nullptr;
  size_t Stride = 0;
  TZeroPages Expanded;  // RLE streams, decoded

  const uint8_t* PictureRow(int64_t Y) const {
    return Pixels + size_t(TopDown ? Y : Rows - 1 - Y) * Stride;
  }
};

bool IsSourceFormat(int BitCount, DWORD Compression) {
  switch (Compression) {
    case BI_RGB: return BitCount == 1 || BitCount == 4 || BitCount == 8 || BitCount == 24 || BitCount == 32;
    case BI_RLE8: return BitCount == 8;
    case BI_RLE4: return BitCount == 4;
    default: return false;
  }
}

// Checks the header and, when the operation reads the source, its pixels;
// expands RLE. False when the source is unusable.
bool PrepareSource(const BITMAPINFO* Info, const uint8_t* Bits, size_t BitsSize, bool ReadPixels,
                   TSourcePixels& Source) {
  const BITMAPINFOHEADER& h = Info->bmiHeader;
  if (h.biSize != sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 ||
      h.biHeight == std::numeric_limits<LONG>::min() || !IsSourceFormat(h.biBitCount, h.biCompression))
    return false;
  Source.Width = h.biWidth;
  Source.Rows = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  Source.TopDown = h.biHeight < 0;
  Source.BitCount = h.biBitCount;
  const int64_t stride = DibStride(h.biWidth, h.biBitCount);
  if (stride > std::numeric_limits<int32_t>::max() / Source.Rows) return false;
  Source.Stride = size_t(stride);
  const size_t size = Source.Stride * size_t(Source.Rows);
  if (!ReadPixels) return true;
  if (Bits == nullptr) return false;
  if (h.biCompression == BI_RGB) {
    if (BitsSize < size) return false;
    Source.Pixels = Bits;
    return true;
  }
  if (!Source.Expanded.Allocate(size)) return false;
  if (DecodeRle(Bits, BitsSize, h.biBitCount, h.biWidth, Source.Rows, Source.Expanded.Data(), Source.Stride) !=
      TRleResult::Complete)
    return false;
  Source.Pixels = Source.Expanded.Data();
  return true;
}

// Destination values of the source's palette indices. An index keeps its
// number when the destination entry of that number shows the same colour;
// otherwise it goes to the nearest entry. Indices past the source's table
// read as black.
void BuildIndexMap(const BITMAPINFO* Info, const TGdiBitmap& Surface, uint32_t* Map) {
  const BITMAPINFOHEADER& h = Info->bmiHeader;
  const size_t full = size_t(1) << h.biBitCount;
  const size_t count = h.biClrUsed == 0 ? full : std::min<size_t>(h.biClrUsed, full);
  const auto& table = Surface.ColorTable;
  for (size_t i = 0; i < full; ++i) {
    const uint32_t colour = i < count ? QuadValue(Info->bmiColors[i]) : 0;
    if (!IsPaletteSurface(Surface))
      Map[i] = colour;
    else if (i < count && i < table.size() && QuadValue(table[i]) == colour)
      Map[i] = uint32_t(i);
    else
      Map[i] = NearestIndex(table.data(), table.size(), colour);
  }
}

// Destination values of the source pixels at the mapped columns of one row.
class TRowConverter {
 public:
  TRowConverter(const TSourcePixels& Source, const BITMAPINFO* Info, const TGdiBitmap& Surface)
      : FSource(Source), FPalette(IsPaletteSurface(Surface)) {
    if (Source.BitCount <= 8)
      BuildIndexMap(Info, Surface, FIndexMap);
    else if (FPalette)
      FNearest.emplace(Surface.ColorTable.data(), Surface.ColorTable.size());
  }

  void Convert(const uint8_t* Row, const int32_t* Columns, size_t N, uint32_t* Values) {
    switch (FSource.BitCount) {
      case 1:
        for (size_t k = 0; k < N; ++k) {
          const int32_t c = Columns[k];
          Values[k] = FIndexMap[(Row[c >> 3] >> (7 - (c & 7))) & 1];
        }
        break;
      case 4:
        for (size_t k = 0; k < N; ++k) {
          const int32_t c = Columns[k];
          Values[k] = FIndexMap[(c & 1) ? (Row[c >> 1] & 15) : (Row[c >> 1] >> 4)];
        }
        break;
      case 8:
        for (size_t k = 0; k < N; ++k) Values[k] = FIndexMap[Row[Columns[k]]];
        break;
      case 24: ConvertTrueColour<3>(Row, Columns, N, Values); break;
      default: ConvertTrueColour<4>(Row, Columns, N, Values); break;
    }
  }

  // The same for columns First, First + 1, ...: a 1:1 copy reads the row
  // straight through, which the compiler can vectorise.
  void ConvertRun(const uint8_t* Row, int32_t First, size_t N, uint32_t* Values) {
    if (FSource.BitCount == 8) {
      const uint8_t* p = Row + First;
      for (size_t k = 0; k < N; ++k) Values[k] = FIndexMap[p[k]];
    } else if (FSource.BitCount == 24 && !FPalette) {
      const uint8_t* p = Row + size_t(First) * 3;
      for (size_t k = 0; k < N; ++k)
        Values[k] = uint32_t(p[3 * k]) | (uint32_t(p[3 * k + 1]) << 8) | (uint32_t(p[3 * k + 2]) << 16);
    } else if (FSource.BitCount == 32 && !FPalette) {
      const uint8_t* p = Row + size_t(First) * 4;
      for (size_t k = 0; k < N; ++k) Values[k] = le::Load32(p + 4 * k) & 0xFFFFFFu;
    } else {
      FScratch.resize(N);
      for (size_t k = 0; k < N; ++k) FScratch[k] = First + int32_t(k);
      Convert(Row, FScratch.data(), N, Values);
    }
  }

 private:
  template <int BytesPerPixel>
  void ConvertTrueColour(const uint8_t* Row, const int32_t* Columns, size_t N, uint32_t* Values) {
    if (FPalette) {
      for (size_t k = 0; k < N; ++k) {
        const uint8_t* p = Row + size_t(Columns[k]) * BytesPerPixel;
        Values[k] = FNearest->Map(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16));
      }
    } else {
      for (size_t k = 0; k < N; ++k) {
        const uint8_t* p = Row + size_t(Columns[k]) * BytesPerPixel;
        Values[k] = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
      }
    }
  }

  const TSourcePixels& FSource;
  bool FPalette;
  std::optional<TNearestCache> FNearest;  // true colour onto a palette surface only
  uint32_t FIndexMap[256]{};
  std::vector<int32_t> FScratch;
};

// For each destination position of [First, Last) on an axis: the source
// position under its centre. Positions whose source lies outside [0, Limit)
// are cut from both ends; First is moved past the ones cut at the front.
std::vector<int32_t> AxisMap(int64_t& First, int64_t Last, int64_t DestExtent, int64_t SourceStart,
                             int64_t SourceExtent, bool Mirror, int64_t Limit) {
  std::vector<int32_t> map;
  if (First >= Last) return map;
  map.reserve(size_t(Last - First));
  int64_t firstKept = -1;
  for (int64_t j = First; j < Last; ++j) {
    int64_t i = int64_t((uint64_t(2 * j + 1) * uint64_t(SourceExtent)) / uint64_t(2 * DestExtent));
    if (Mirror) i = SourceExtent - 1 - i;
    const int64_t s = SourceStart + i;
    if (s < 0 || s >= Limit) {
      if (firstKept >= 0) break;
      continue;
    }
    if (firstKept < 0) firstKept = j;
    map.push_back(int32_t(s));
  }
  First = firstKept < 0 ? Last : firstKept;
  return map;
}

}  // namespace

bool BlitDIB(TGdiBitmap& Surface, const TArea& Dest, const TArea& Source, bool MirrorX, bool MirrorY,
             const BITMAPINFO* Info, const uint8_t* Bits, size_t BitsSize, DWORD Rop, COLORREF Brush) {
  if (Info == nullptr || Dest.Width <= 0 || Dest.Height <= 0 || Source.Width <= 0 || Source.Height <= 0) return false;
  const TRop rop(Surface, Rop, Brush);
  TSourcePixels pixels;
  if (!PrepareSource(Info, Bits, BitsSize, rop.UsesSource(), pixels)) return false;

  int64_t x0 = std::max<int64_t>(0, -Dest.X);
  const int64_t x1 = std::min<int64_t>(Dest.Width, int64_t(Surface.Width) - Dest.X);
  int64_t y0 = std::max<int64_t>(0, -Dest.Y);
  const int64_t y1 = std::min<int64_t>(Dest.Height, int64_t(Surface.Height) - Dest.Y);
  if (x0 >= x1 || y0 >= y1) return true;
  const std::vector<int32_t> columns =
      AxisMap(x0, x1, Dest.Width, Source.X, Source.Width, MirrorX, pixels.Width);
  const std::vector<int32_t> rows = AxisMap(y0, y1, Dest.Height, Source.Y, Source.Height, MirrorY, pixels.Rows);
  if (columns.empty() || rows.empty()) return true;

  const size_t n = columns.size();
  const int32_t left = int32_t(Dest.X + x0);
  std::vector<uint32_t> values(n), dest(rop.UsesDest() ? n : 0), result(n);
  TRowConverter converter(pixels, Info, Surface);
  bool contiguous = true;
  for (size_t k = 1; k < n && contiguous; ++k) contiguous = columns[k] == columns[k - 1] + 1;
  int64_t convertedRow = -1;
  for (size_t k = 0; k < rows.size(); ++k) {
    if (rop.UsesSource() && rows[k] != convertedRow) {
      if (contiguous)
        converter.ConvertRun(pixels.PictureRow(rows[k]), columns.front(), n, values.data());
      else
        converter.Convert(pixels.PictureRow(rows[k]), columns.data(), n, values.data());
      convertedRow = rows[k];
    }
    uint8_t* row = Surface.Row(int32_t(Dest.Y + y0 + int64_t(k)));
    if (rop.Code == 0xCC) {
      WriteValues(row, Surface.BitCount, left, n, values.data());
      continue;
    }
    if (rop.UsesDest()) ReadValues(row, Surface.BitCount, left, n, dest.data());
    rop.Apply(values.data(), dest.data(), result.data(), n);
    WriteValues(row, Surface.BitCount, left, n, result.data());
  }
  return true;
}

}  // namespace gdi_detail

int StretchDIBits(HDC DC, int XDest, int YDest, int DestWidth, int DestHeight, int XSrc, int YSrc, int SrcWidth,
                  int SrcHeight, const void* Bits, size_t BitsSize, const BITMAPINFO* Info, UINT Usage, DWORD Rop) {
  if (DC == nullptr || DC->Bitmap == nullptr || Info == nullptr || Usage != DIB_RGB_COLORS || DestWidth == 0 ||
      DestHeight == 0 || SrcWidth == 0 || SrcHeight == 0)
    return 0;
  const LONG biHeight = Info->bmiHeader.biHeight;
  if (biHeight == 0 || biHeight == std::numeric_limits<LONG>::min()) return 0;
  const int64_t sourceRows = biHeight < 0 ? -int64_t(biHeight) : int64_t(biHeight);

  auto span = [](int64_t start, int64_t extent, int64_t& low) {
    low = extent < 0 ? start + extent : start;
    return extent < 0 ? -extent : extent;
  };
  gdi_detail::TArea dest, source;
  dest.Width = span(XDest, DestWidth, dest.X);
  dest.Height = span(YDest, DestHeight, dest.Y);
  source.Width = span(XSrc, SrcWidth, source.X);
  int64_t firstStoredRow = 0;
  source.Height = span(YSrc, SrcHeight, firstStoredRow);
  // DIB rows count in storage order: from the bottom of a bottom-up DIB.
  source.Y = biHeight < 0 ? firstStoredRow : sourceRows - (firstStoredRow + source.Height);

  const bool mirrorX = (DestWidth < 0) != (SrcWidth < 0);
  const bool mirrorY = (DestHeight < 0) != (SrcHeight < 0);
  if (!gdi_detail::BlitDIB(*DC->Bitmap, dest, source, mirrorX, mirrorY, Info, static_cast<const uint8_t*>(Bits),
                           BitsSize, Rop, DC->BrushColor))
    return 0;
  return int(std::min<int64_t>(source.Height, std::numeric_limits<int>::max()));
}
