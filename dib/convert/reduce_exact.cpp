// Keeping a picture's own colours.
//
// Design record
// - Logos, icons, screenshots and pixel art have few colours, and a brand
//   colour moved by a few levels is a visible fault to their owners; the
//   variance split averages even when the palette has room for every colour.
// - The colours are counted in a small open-addressing table (color_table.h)
//   with the previous pixel's colour remembered, since such pictures come in
//   runs. The count stops at the first colour the palette cannot take, so
//   asking costs a photograph a few of its first rows before another method
//   takes over.
// - Palette order is by decreasing use, ties by the colour's value: the
//   result depends only on the picture, never on where a colour first
//   appears or on the table's layout.
#include "dib/LuFileMap.h"
#include "dib/convert/reduce_exact.h"

#include <algorithm>
#include <string>
#include <vector>

#include "dib/convert/color_counts.h"
#include "dib/convert/color_table.h"
#include "dib/convert/reduce_rows.h"
#include "dib/convert/source_rows.h"

namespace {

inline uint32_t EntryColor(const RGBQUAD& c) {
  return uint32_t(c.rgbBlue) | (uint32_t(c.rgbGreen) << 8) | (uint32_t(c.rgbRed) << 16);
}

void CheckBitCount(const TLuDIBData& Src, const char* Routine) {
  const int bits = Src.Header.biBitCount;
  if ((bits != 24 && bits != 8) || Src.Header.biCompression != BI_RGB)
    throw ELuDIBBadDIBType(std::string(Routine) + ": Invalid Bitcount");
}

// Pixel counts of an 8-bit source's indices.
std::vector<uint64_t> IndexCounts(const TSourceRows& Rows) {
  std::vector<uint64_t> counts(256);
  for (int64_t y = 0; y < Rows.Height; ++y) {
    const uint8_t* p = Rows.Row(y);
    for (int32_t x = 0; x < Rows.Width; ++x) ++counts[p[x]];
  }
  return counts;
}

struct TColorUse {
  uint32_t Color;
  uint64_t Count;
};

// Counts into Uses; false as soon as there are more than MaxColors colours.
bool CountFewColors(const TLuDIBData& Src, const TSourceRows& Rows, int32_t MaxColors, std::vector<TColorUse>& Uses) {
  std::vector<uint64_t> counts;
  TColorTable table;
  if (Src.Header.biBitCount == 8) {
    const std::vector<uint64_t> indices = IndexCounts(Rows);
    for (int i = 0; i < 256; ++i)
      if (indices[i] != 0) {
        uint32_t* slot = table.Insert(EntryColor(Src.Colors[i]), uint32_t(counts.size()));
        if (*slot == counts.size()) counts.push_back(0);
        counts[*slot] += indices[i];
      }
    if (table.Count() > MaxColors) return false;
  } else {
    // Counts stay 32-bit in the table while a colour's run is counted in a
    // local: a 2^31 - 1 byte block holds fewer than 2^32 pixels.
    uint32_t last = 0;
    uint32_t* lastCount = nullptr;
    for (int64_t y = 0; y < Rows.Height; ++y) {
      const uint8_t* p = Rows.Row(y);
      for (int32_t x = 0; x < Rows.Width; ++x, p += 3) {
        const uint32_t c = TColorCounts::ColorOf(p);
        if (lastCount == nullptr || c != last) {
          lastCount = table.Insert(c);
          if (table.Count() > MaxColors) return false;
          last = c;
        }
        ++*lastCount;
      }
    }
  }
  Uses.clear();
  table.ForEach([&](uint32_t c, uint32_t v) {
    Uses.push_back(TColorUse{c, Src.Header.biBitCount == 8 ? counts[v] : uint64_t(v)});
  });
  std::sort(Uses.begin(), Uses.end(), [](const TColorUse& a, const TColorUse& b) {
    return a.Count != b.Count ? a.Count > b.Count : a.Color < b.Color;
  });
  return true;
}

}  // namespace

bool FindExactPalette(const TLuDIBData& Src, int32_t MaxColors, TPalette& Palette) {
  CheckBitCount(Src, "FindExactPalette");
  DIBAssert(MaxColors >= 0 && MaxColors <= 256, "FindExactPalette: Invalid Colour Count");
  const TSourceRows rows = SourceRows(Src, "FindExactPalette");
  std::vector<TColorUse> uses;
  if (!CountFewColors(Src, rows, MaxColors, uses)) return false;
  Palette.Count = int32_t(uses.size());
  for (int32_t i = 0; i < Palette.Count; ++i) {
    const uint32_t c = uses[size_t(i)].Color;
    Palette.Entries[i] = RGBQUAD{BYTE(c), BYTE(c >> 8), BYTE(c >> 16), 0};
  }
  return true;
}

int64_t CountDistinctColors(const TLuDIBData& Src) {
  CheckBitCount(Src, "CountDistinctColors");
  const TSourceRows rows = SourceRows(Src, "CountDistinctColors");
  std::vector<TColorUse> uses;
  if (Src.Header.biBitCount == 8) {
    CountFewColors(Src, rows, 256, uses);
    return int64_t(uses.size());
  }
  TColorCounts counts(rows.Width > 0 ? int64_t(rows.Width) * rows.Height : 0);
  CountColors(rows, counts);
  int64_t n = 0;
  counts.ForEach([&n](uint32_t, uint32_t) { ++n; });
  return n;
}

void ConvertToExactPalette(const TLuDIBData& Src, TLuDIBData& Dst, int BitCount, std::span<const RGBQUAD> Palette) {
  constexpr const char* kName = "ConvertToExactPalette";
  constexpr const char* kMissing = "ConvertToExactPalette: Colour Not In Palette";
  CheckBitCount(Src, kName);
  const TSourceRows rows = SourceRows(Src, kName);
  TLuPixelBlock block(ReductionBlockSize(Src, BitCount));
  TColorTable table;
  for (int32_t i = int32_t(Palette.size()) - 1; i >= 0; --i) *table.Insert(EntryColor(Palette[size_t(i)])) = uint32_t(i);
  const int64_t stride = DibStride(rows.Width, BitCount);
  if (Src.Header.biBitCount == 8) {
    uint8_t map[256];
    for (int i = 0; i < 256; ++i) {
      const uint32_t* index = table.Find(EntryColor(Src.Colors[i]));
      map[i] = index != nullptr ? uint8_t(*index) : 0;
    }
    const std::vector<uint64_t> used = IndexCounts(rows);
    for (int i = 0; i < 256; ++i) DIBAssert(used[i] == 0 || table.Find(EntryColor(Src.Colors[i])) != nullptr, kMissing);
    for (int64_t y = 0; y < rows.Height; ++y) {
      const uint8_t* src = rows.Row(y);
      WriteIndexRow(BitCount, rows.Width, block.Bits() + y * stride, [src, &map](int32_t x) { return map[src[x]]; });
    }
  } else {
    uint32_t last = 0;
    uint32_t lastIndex = 0;
    bool known = false;
    auto indexOf = [&](uint32_t c) {
      if (!known || c != last) {
        const uint32_t* index = table.Find(c);
        DIBAssert(index != nullptr, kMissing);
        last = c;
        lastIndex = *index;
        known = true;
      }
      return lastIndex;
    };
    for (int64_t y = 0; y < rows.Height; ++y) {
      const uint8_t* src = rows.Row(y);
      WriteIndexRow(BitCount, rows.Width, block.Bits() + y * stride,
                    [src, &indexOf](int32_t x) { return indexOf(TColorCounts::ColorOf(src + 3 * x)); });
    }
  }
  Dst = CommitReduction(block, Src, BitCount, Palette);
}

void RefuseTooManyColors(int64_t Colors, int BitCount) {
  throw ELuDIBTooManyColors(std::to_string(Colors) + " colours do not fit in " +
                            (BitCount == 8 ? "an 8-bit palette" : BitCount == 4 ? "a 4-bit palette" : "a 1-bit palette"));
}
