// Malformed BMP files through the whole road a file takes: read from disk,
// converted, drawn. Every sample kind is cut at every byte, has its header
// fields set to extremes, and (for RLE) carries codes past every bound. Each
// case is refused with the library's message, or loaded when its data really
// is complete; a refusal leaves the previous image, and no case leaves a
// descriptor, a mapping or a pixel block behind.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dib/LuFileMap.h"
#include "palettra/LuInternalDIB.h"
#include "tests/support/ProcessResources.h"
#include "tests/support/SampleFiles.h"
#include "tests/support/TempDir.h"
#include "toolkit/core/Gdi.h"
#include "toolkit/core/GlobalMemory.h"
#include "toolkit/core/Stream.h"

using namespace testing_support;
using Bytes = std::vector<uint8_t>;

namespace {

const std::string kReadError = "Stream read error";
const std::string kBadSize = "TLuInternalDIB.LoadFromStream: Invalid Width or Height";
const std::string kBadMasks = "TLuInternalDIB.LoadFromStream: Invalid Masks";
// Conversions and drawing of loaded images stop above this many pixels: a
// loaded 65,535 x 65,535 RLE4 image is legal, but halftoning it takes minutes.
constexpr int64_t kMaxConvertedPixels = 1 << 20;

std::string Slug(std::string Name) {
  for (char& c : Name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return Name;
}

bool IsCore(const SampleFile& F) { return F.Layout == SampleLayout::Core; }
bool IsRle(const SampleFile& F) { return F.Layout == SampleLayout::Rle; }
bool HasMasks(const SampleFile& F) { return F.Layout == SampleLayout::Bitfields; }

// The image a storage holds, pixels included, to compare after a refusal.
struct Snapshot {
  TLuDIBData Data;
  Bytes Pixels;
  explicit Snapshot(const TLuInternalDIB& Dib)
      : Data(Dib.Data), Pixels(Dib.Data.Pixels(), Dib.Data.Pixels() + Dib.Data.BitsSize) {}
  void ExpectSameAs(const TLuInternalDIB& Dib) const {
    EXPECT_EQ(std::memcmp(&Data, &Dib.Data, sizeof Data), 0) << "record changed";
    ASSERT_EQ(Dib.Data.BitsSize, int32_t(Pixels.size()));
    EXPECT_EQ(std::memcmp(Pixels.data(), Dib.Data.Bits, Pixels.size()), 0) << "pixels changed";
  }
};

// A storage holding a known image, a place for files, and the resources the
// process held before the case.
class MalformedInput : public ::testing::Test {
 protected:
  void SetUp() override {
    TFileStream previous(Files.Write("previous.bmp", SampleFiles()[2].Bytes()), TFileMode::fmOpenRead);
    Dib.LoadFromStream(&previous);
  }

  // Loads the bytes from a file; "" when loaded, else the refusal's message.
  // A refusal must leave the previous image; no outcome may leave a
  // descriptor or a pixel block, and a refusal no mapping.
  std::string LoadFile(const Bytes& File) {
    const std::string path = Files.Write("case.bmp", File);
    const Snapshot before(Dib);
    const int64_t blocks = LiveFileMapCount();
    const ProcessResources held = ProcessResources::Now();
    std::string message;
    try {
      TFileStream stream(path, TFileMode::fmOpenRead);
      Dib.LoadFromStream(&stream);
    } catch (const Exception& e) {
      message = e.Message();
    }
    EXPECT_EQ(LiveFileMapCount(), blocks) << "pixel block left behind";
    if (message.empty()) {
      EXPECT_EQ(OpenDescriptorCount(), held.Descriptors) << "descriptor left open";
    } else {
      EXPECT_TRUE(HoldsAsBefore(held));
      before.ExpectSameAs(Dib);
    }
    return message;
  }

  // A loaded image is consistent, and each conversion of it (every target,
  // each from a fresh load of File) either works or is refused without
  // changing the image or leaking.
  void ExpectUsable(const Bytes& File) {
    const BITMAPINFOHEADER& h = Dib.Data.Header;
    ASSERT_GT(Dib.Width, 0);
    ASSERT_GT(Dib.Height, 0);
    const bool rle = h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4;
    if (!rle) {
      EXPECT_EQ(Dib.Data.BitsSize, UncompressedSize(h.biWidth, h.biHeight, h.biBitCount));
    }
    if (int64_t(Dib.Width) * Dib.Height > kMaxConvertedPixels) return;
    for (int target = lpf1Bit; target <= lpfHalftoneBW; ++target) {
      SCOPED_TRACE(target);
      TLuInternalDIB image;
      TMemoryStream stream(File);
      image.LoadFromStream(&stream);
      const Snapshot before(image);
      const int64_t blocks = LiveFileMapCount();
      try {
        image.SetPixelsFormat(TLuPixelFormat(target), lcmHigh, 0xFFFFFF, [](int32_t) {});
        EXPECT_GT(image.Data.BitsSize, 0);
      } catch (const Exception&) {
        before.ExpectSameAs(image);
      }
      EXPECT_EQ(LiveFileMapCount(), blocks);
    }
  }

  // Draws the stored image onto a small surface; returns StretchDIBits' result
  // and whether any surface byte changed.
  std::pair<int, bool> Draw() {
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = 8;
    info.bmiHeader.biHeight = 8;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    HDC dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    HBITMAP surface = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0, 0);
    HGDIOBJ old = SelectObject(dc, surface);
    std::memset(bits, 0x5A, surface->BitsSize());
    const int result = StretchDIBits(dc, 0, 0, 8, 8, 0, 0, Dib.Width, Dib.Height, Dib.Data.Bits,
                                     size_t(Dib.Data.BitsSize), Dib.Data.Info(), DIB_RGB_COLORS, SRCCOPY);
    bool changed = false;
    for (size_t i = 0; i < surface->BitsSize(); ++i) changed |= static_cast<uint8_t*>(bits)[i] != 0x5A;
    SelectObject(dc, old);
    DeleteObject(surface);
    DeleteDC(dc);
    return {result, changed};
  }

  TempDir Files;
  TLuInternalDIB Dib;
};

// ---------------------------------------------------------------------------
// Every sample cut at every byte.

class Truncated : public MalformedInput, public ::testing::WithParamInterface<SampleFile> {};

TEST_P(Truncated, EveryCutIsAReadErrorAndTheWholeFileLoads) {
  const Bytes file = GetParam().Bytes();
  for (size_t length = 0; length < file.size(); ++length) {
    ASSERT_EQ(LoadFile(Bytes(file.begin(), file.begin() + std::ptrdiff_t(length))), kReadError)
        << "cut at " << length << " of " << file.size();
  }
  EXPECT_EQ(LoadFile(file), "");
  EXPECT_EQ(Dib.Width, GetParam().Bmp.Width);
  ExpectUsable(file);
}

INSTANTIATE_TEST_SUITE_P(Samples, Truncated, ::testing::ValuesIn(SampleFiles()),
                         [](const auto& info) { return Slug(info.param.Name); });

// The same samples as clipboard blocks (the file without its 14-byte file
// header), cut at every byte. A block has no file size to trust: its header
// and colour table must be whole, and uncompressed rows too; an RLE stream is
// whatever follows the table, so a cut one loads and is refused when decoded.

std::string LoadBlock(TLuInternalDIB& Dib, const Bytes& Packed) {
  const int64_t globals = LiveGlobalBlockCount();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, Packed.size());
  if (block != nullptr) std::memcpy(TGlobalLock(block).Memory(), Packed.data(), Packed.size());
  std::string message;
  try {
    Dib.LoadFromClipboardFormat(block);
  } catch (const Exception& e) {
    message = e.Message();
  }
  if (block != nullptr) {
    EXPECT_EQ(block->LockCount, 0) << "block left locked";
  }
  GlobalFree(block);
  EXPECT_EQ(LiveGlobalBlockCount(), globals);
  return message;
}

class ClipboardCut : public MalformedInput, public ::testing::WithParamInterface<SampleFile> {};

TEST_P(ClipboardCut, EveryCutIsRefusedOrItsStreamEndsUnexpectedly) {
  const SampleFile& sample = GetParam();
  const Bytes file = sample.Bytes();
  const Bytes packed(file.begin() + 14, file.end());
  const size_t pixels = sample.Bmp.Pixels.size();
  const size_t headerLen = packed.size() - pixels;
  const bool supported = sample.Bmp.HeaderSize == 12 || sample.Bmp.HeaderSize == 40;
  const std::string invalid = "TLuDIB.LoadFromClipboardFormat: Invalid Clipboard Data";
  const std::string rleEnd = std::string(sample.Bmp.BitCount == 8 ? "Convert8BitRLETo8BitRGB" : "Convert4BitRLETo4BitRGB") +
                             ": Unexpected End of RLE Data";
  for (size_t length = 0; length <= packed.size(); ++length) {
    SCOPED_TRACE(testing::Message() << "cut at " << length << " of " << packed.size());
    const Snapshot before(Dib);
    const int64_t blocks = LiveFileMapCount();
    const std::string got = LoadBlock(Dib, Bytes(packed.begin(), packed.begin() + std::ptrdiff_t(length)));
    EXPECT_EQ(LiveFileMapCount(), blocks);
    std::string expected;
    if (!supported || length < headerLen || (!IsRle(sample) && length < packed.size())) expected = invalid;
    else if (length == headerLen) expected = "GetFileMap: Cannot Make File Mapping Object";
    ASSERT_EQ(got, expected);
    if (!got.empty()) {
      before.ExpectSameAs(Dib);
      continue;
    }
    if (!IsRle(sample) || length == packed.size()) continue;
    const Snapshot cut(Dib);
    try {
      Dib.SetPixelsFormat(lpf24Bit, lcmLow, 0xFFFFFF, [](int32_t) {});
      ADD_FAILURE() << "a cut stream decoded";
    } catch (const ELuDIBInvalidDIB& e) {
      EXPECT_EQ(e.Message(), rleEnd);
    }
    cut.ExpectSameAs(Dib);
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, ClipboardCut, ::testing::ValuesIn(SampleFiles()),
                         [](const auto& info) { return Slug(info.param.Name); });

// ---------------------------------------------------------------------------
// Header fields set to extremes, across every sample kind they apply to.

// What the reader must do with a geometry: a size that does not fit a 32-bit
// block is refused, an uncompressed image whose rows are not all in the file
// is a read error, anything else loads. A core header holds 16-bit values.
std::string GeometryOutcome(const SampleFile& F, int32_t W, int32_t H, bool Compressed) {
  if (IsCore(F)) {
    W = uint16_t(W);
    H = uint16_t(H);
  }
  const int bits = F.Bmp.BitCount == 16 || F.Bmp.BitCount == 32 ? 24 : F.Bmp.BitCount;
  if (W <= 0 || H == 0 || H == INT32_MIN || UncompressedSize(W, H, bits) > INT32_MAX) return kBadSize;
  if (Compressed) return "";
  const int64_t rowBytes = F.Bmp.BitCount == 16 ? (int64_t(W) * 2 + 3) / 4 * 4
                           : F.Bmp.BitCount == 32 ? int64_t(W) * 4
                                                  : DibStride(W, bits);
  const int64_t rows = H < 0 ? -int64_t(H) : H;
  return rowBytes * rows <= int64_t(F.Bmp.Pixels.size()) ? "" : kReadError;
}

// Whether the sample's pixel bytes cover an uncompressed image of its size.
std::string CompleteOrReadError(const SampleFile& F) {
  return GeometryOutcome(F, F.Bmp.Width, F.Bmp.Height, false);
}

struct FieldRow {
  std::string Name;
  std::function<void(BmpLayout&)> Mutate;
  // The outcome for a sample kind: a message, "" for loaded, nullopt where
  // the field does not exist in that kind.
  std::function<std::optional<std::string>(const SampleFile&)> Expected;
  // Extra checks on an image that loaded.
  std::function<void(const TLuInternalDIB&)> Verify;
  // A change to the built bytes, for fields the builder cannot express.
  std::function<void(Bytes&)> Patch;
};

FieldRow Geometry(std::string Name, int32_t W, int32_t H) {
  return {Name,
          [=](BmpLayout& s) {
            s.Width = W;
            s.Height = H;
          },
          [=](const SampleFile& f) -> std::optional<std::string> { return GeometryOutcome(f, W, H, IsRle(f)); },
          nullptr, nullptr};
}

FieldRow Same(std::string Name, std::function<void(BmpLayout&)> Mutate, std::string Message) {
  return {Name, Mutate, [=](const SampleFile&) -> std::optional<std::string> { return Message; }, nullptr,
          nullptr};
}

constexpr int32_t kW = 5, kH = 3;  // the samples' size

std::vector<FieldRow> FieldRows() {
  std::vector<FieldRow> rows = {
      Geometry("width 0", 0, kH),
      Geometry("width -1", -1, kH),
      Geometry("width 2^31-1", INT32_MAX, kH),
      Geometry("height 0", kW, 0),
      Geometry("height -1", kW, -1),
      Geometry("height 2^31-1", kW, INT32_MAX),
      Geometry("height -2^31", kW, INT32_MIN),
      Geometry("65535 x 65535", 65535, 65535),
      // Stride x height of these passes 2^63 at 24 and 32 bits.
      Geometry("2^31-1 x 2^31-1", INT32_MAX, INT32_MAX),
      Geometry("2^31-1 x -(2^31-1)", INT32_MAX, -INT32_MAX),
      Same("offset past the end", [](BmpLayout& s) { s.OffBits = 0x7FFFFFFF; }, kReadError),
      Same("offset 0 is ignored", [](BmpLayout& s) { s.OffBits = 0; }, ""),
      Same("file size 0 is ignored", [](BmpLayout& s) { s.FileSize = 0; }, ""),
      Same("planes 65535 are kept", [](BmpLayout& s) { s.Planes = 0xFFFF; }, ""),
  };
  rows.push_back({"colour count 2^31-1", [](BmpLayout& s) { s.ClrUsed = 0x7FFFFFFF; },
                  [](const SampleFile& f) -> std::optional<std::string> {
                    if (IsCore(f)) return std::nullopt;
                    return kReadError;
                  },
                  nullptr, nullptr});
  // RLE streams take their length from the file size; uncompressed pixels
  // from the geometry.
  rows.push_back({"file size 2^32-1", [](BmpLayout& s) { s.FileSize = 0xFFFFFFFF; },
                  [](const SampleFile& f) -> std::optional<std::string> { return IsRle(f) ? kBadSize : ""; },
                  nullptr, nullptr});
  for (uint32_t bits : {0u, 2u, 0xFFFFu}) {
    rows.push_back({"bit count " + std::to_string(bits), [=](BmpLayout& s) { s.BitCount = uint16_t(bits); },
                    [](const SampleFile& f) -> std::optional<std::string> {
                      return IsCore(f) ? "TLuInternalDIB.LoadFromStream: Invalid BitCount"
                                       : "TLuInternalDIB.LoadFromStream: Invalid BitCout";
                    },
                    nullptr, nullptr});
  }
  for (uint32_t size : {0u, 41u, 0xFFFFFFFFu}) {
    FieldRow row = Same("header size " + std::to_string(size), [](BmpLayout&) {},
                        "TLuInternalDIB.LoadFromStream: Invalid Bitmap Header Size");
    row.Patch = [=](Bytes& b) {
      for (int i = 0; i < 4; ++i) b[14 + i] = uint8_t(size >> (8 * i));
    };
    rows.push_back(row);
  }
  rows.push_back(
      Same("type MB", [](BmpLayout& s) { s.Type = 0x424D; }, "TLuInternalDIB.LoadFromFile: File type is invalid"));
  // An unknown compression is kept for 1, 4, 8 and 24 bits (the image is
  // refused when classified); 16 and 32 bits then take their masks from
  // where the table starts, which holds none.
  rows.push_back({"compression 2^32-1", [](BmpLayout& s) { s.Compression = 0xFFFFFFFF; },
                  [](const SampleFile& f) -> std::optional<std::string> {
                    if (IsCore(f)) return std::nullopt;
                    if (f.Bmp.BitCount == 16 || f.Bmp.BitCount == 32) return kBadMasks;
                    return CompleteOrReadError(f);
                  },
                  nullptr, nullptr});
  auto masked = [](std::string Message) {
    return [=](const SampleFile& f) -> std::optional<std::string> {
      if (!HasMasks(f)) return std::nullopt;
      return Message;
    };
  };
  rows.push_back({"red mask 0", [](BmpLayout& s) { s.Masks[0] = 0; }, masked(kBadMasks), nullptr, nullptr});
  rows.push_back({"all masks 0",
                  [](BmpLayout& s) {
                    for (uint32_t& m : s.Masks) m = 0;
                  },
                  masked(kBadMasks), nullptr, nullptr});
  // Overlapping masks are legal: every channel reads the same bits, so each
  // pixel loads grey.
  rows.push_back({"masks overlapping",
                  [](BmpLayout& s) {
                    const uint32_t all = s.BitCount == 16 ? 0xFFFF : 0xFFFFFFFF;
                    for (int i = 0; i < 3; ++i) s.Masks[size_t(i)] = all;
                  },
                  masked(""),
                  [](const TLuInternalDIB& dib) {
                    const uint8_t* p = dib.Data.Pixels();
                    const int64_t stride = DibStride(dib.Width, 24);
                    for (int32_t y = 0; y < dib.Height; ++y)
                      for (int32_t x = 0; x < dib.Width; ++x) {
                        const uint8_t* px = p + stride * y + 3 * x;
                        EXPECT_EQ(px[0], px[1]);
                        EXPECT_EQ(px[1], px[2]);
                      }
                  },
                  nullptr});
  return rows;
}

struct FieldCase {
  std::string Name;
  SampleFile Sample;
  FieldRow Row;
  std::string Expected;
};

void PrintTo(const FieldCase& C, std::ostream* Os) { *Os << C.Name; }

std::vector<FieldCase> FieldCases() {
  std::vector<FieldCase> cases;
  for (const FieldRow& row : FieldRows())
    for (const SampleFile& sample : SampleFiles())
      if (const auto expected = row.Expected(sample)) cases.push_back({row.Name + " in " + sample.Name, sample, row,
                                                                       *expected});
  return cases;
}

class ExtremeField : public MalformedInput, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(ExtremeField, IsRefusedWithItsMessageOrLoadsWhenComplete) {
  const FieldCase& c = GetParam();
  BmpLayout layout = c.Sample.Bmp;
  c.Row.Mutate(layout);
  Bytes file = BuildBmp(layout);
  if (c.Row.Patch) c.Row.Patch(file);
  const std::string got = LoadFile(file);
  ASSERT_EQ(got, c.Expected);
  if (!got.empty()) return;
  if (c.Row.Verify) c.Row.Verify(Dib);
  ExpectUsable(file);
}

INSTANTIATE_TEST_SUITE_P(Fields, ExtremeField, ::testing::ValuesIn(FieldCases()),
                         [](const auto& info) { return Slug(info.param.Name); });

// ---------------------------------------------------------------------------
// RLE codes past every bound: the file loads (streams stay compressed), and
// every conversion and every drawing of it is refused.

struct RleCase {
  std::string Name;
  int Bits;
  Bytes Stream;  // for the 5 x 3 sample: RLE8 stride 8, RLE4 stride 4 (8 nibbles), even width 6
  std::string Message;  // after the decoder's name
};

void PrintTo(const RleCase& C, std::ostream* Os) { *Os << C.Name; }

std::string DecoderName(int Bits) { return Bits == 8 ? "Convert8BitRLETo8BitRGB" : "Convert4BitRLETo4BitRGB"; }

class RleOutOfBounds : public MalformedInput, public ::testing::WithParamInterface<RleCase> {};

TEST_P(RleOutOfBounds, LoadsButEveryConversionAndDrawingIsRefused) {
  const RleCase& c = GetParam();
  SampleFile sample;
  for (const SampleFile& f : SampleFiles())
    if (IsRle(f) && f.Bmp.BitCount == c.Bits) sample = f;
  sample.Bmp.Pixels = c.Stream;
  sample.Bmp.SizeImage = uint32_t(c.Stream.size());
  ASSERT_EQ(LoadFile(sample.Bytes()), "");
  const std::string expected = DecoderName(c.Bits) + ": " + c.Message;
  const TLuPixelFormat source = c.Bits == 8 ? lpf8BitRLE : lpf4BitRLE;
  for (int target = lpf1Bit; target <= lpfHalftoneBW; ++target) {
    if (target == source) continue;
    SCOPED_TRACE(target);
    const Snapshot before(Dib);
    const int64_t blocks = LiveFileMapCount();
    try {
      Dib.SetPixelsFormat(TLuPixelFormat(target), lcmLow, 0xFFFFFF, [](int32_t) {});
      ADD_FAILURE() << "converted";
    } catch (const ELuDIBInvalidDIB& e) {
      EXPECT_EQ(e.Message(), expected);
    }
    before.ExpectSameAs(Dib);
    EXPECT_EQ(LiveFileMapCount(), blocks);
  }
  const auto [result, changed] = Draw();
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(changed);
}

// N end-of-line codes, then Tail.
Bytes Eols(int N, const Bytes& Tail) {
  Bytes s(size_t(2 * N) + Tail.size(), 0);
  for (size_t i = 0; i < Tail.size(); ++i) s[size_t(2 * N) + i] = Tail[i];
  return s;
}

const RleCase kRleCases[] = {
    {"rle8 encoded run past the stride", 8, {9, 1, 0, 1}, "Bad RLE Data 4"},
    {"rle8 encoded run after filling the stride", 8, {8, 1, 1, 1, 0, 1}, "Bad RLE Data 4"},
    {"rle8 absolute run past the stride", 8, {0, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 1}, "Bad RLE Data 3"},
    {"rle8 encoded run below the last row", 8, Eols(3, {1, 1, 0, 1}), "Bad RLE Data 4"},
    {"rle8 absolute run below the last row", 8, Eols(3, {0, 3, 1, 2, 3, 0, 0, 1}), "Bad RLE Data 3"},
    {"rle8 end of line past the last row", 8, Eols(4, {0, 1}), "Bad RLE Data 1"},
    {"rle8 delta past the width", 8, {0, 2, 6, 0, 0, 1}, "Bad RLE Data 2"},
    {"rle8 delta past the last row", 8, {0, 2, 0, 4, 0, 1}, "Bad RLE Data 2"},
    {"rle8 delta of 255 rows", 8, {0, 2, 0, 255, 0, 1}, "Bad RLE Data 2"},
    {"rle8 stream without end of bitmap", 8, {2, 1, 0, 0}, "Unexpected End of RLE Data"},
    {"rle8 absolute run cut by the end", 8, {0, 5, 1, 2}, "Unexpected End of RLE Data"},
    {"rle8 delta cut by the end", 8, {0, 2, 1}, "Unexpected End of RLE Data"},
    {"rle4 encoded run past the stride", 4, {9, 0x11, 0, 1}, "Bad RLE Data 8"},
    {"rle4 absolute run past the stride", 4, {0, 9, 1, 2, 3, 4, 5, 0, 0, 1}, "Bad RLE Data 7"},
    {"rle4 encoded run below the last row", 4, Eols(3, {1, 0x11, 0, 1}), "Bad RLE Data 8"},
    {"rle4 absolute run below the last row", 4, Eols(3, {0, 3, 0x12, 0x30, 0, 1}), "Bad RLE Data 7"},
    {"rle4 end of line past the last row", 4, Eols(4, {0, 1}), "Bad RLE Data 5"},
    {"rle4 delta past the even width", 4, {0, 2, 7, 0, 0, 1}, "Bad RLE Data 6"},
    {"rle4 delta past the last row", 4, {0, 2, 0, 4, 0, 1}, "Bad RLE Data 6"},
    {"rle4 stream without end of bitmap", 4, {2, 0x11}, "Unexpected End of RLE Data"},
    {"rle4 absolute run cut by the end", 4, {0, 7, 0x12}, "Unexpected End of RLE Data"},
};

INSTANTIATE_TEST_SUITE_P(Streams, RleOutOfBounds, ::testing::ValuesIn(kRleCases),
                         [](const auto& info) { return Slug(info.param.Name); });

// A clipboard block whose 16- or 32-bit geometry is too large for any block,
// however its size computations would overflow, is refused before anything is
// allocated.
TEST_F(MalformedInput, ClipboardBlockOfHugeGeometryIsRefused) {
  for (const SampleFile& f : SampleFiles()) {
    if (f.Bmp.HeaderSize != 40 || (f.Bmp.BitCount != 16 && f.Bmp.BitCount != 32)) continue;
    SCOPED_TRACE(f.Name);
    BmpLayout layout = f.Bmp;
    layout.Width = INT32_MAX;
    layout.Height = INT32_MAX;
    const Bytes file = BuildBmp(layout);
    const Snapshot before(Dib);
    EXPECT_EQ(LoadBlock(Dib, Bytes(file.begin() + 14, file.end())), kBadSize);
    before.ExpectSameAs(Dib);
  }
}

// A file of a few dozen bytes may declare an RLE image of two gigabytes: it
// loads (the stream is all there), and drawing it must cost what its stream
// writes, not a decoded copy of every declared pixel on each paint.
TEST_F(MalformedInput, HugeDeclaredRleImageDrawsWithoutTouchingItsDeclaredSize) {
  SampleFile sample;
  for (const SampleFile& f : SampleFiles())
    if (IsRle(f) && f.Bmp.BitCount == 8) sample = f;
  sample.Bmp.Width = 46000;
  sample.Bmp.Height = 46000;
  sample.Bmp.Pixels = {4, 9, 0, 1};
  sample.Bmp.SizeImage = 4;
  ASSERT_EQ(LoadFile(sample.Bytes()), "");
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const long peakBefore = usage.ru_maxrss;
  const auto [result, changed] = Draw();
  EXPECT_EQ(result, 46000);
  EXPECT_TRUE(changed);
  ::getrusage(RUSAGE_SELF, &usage);
  EXPECT_LT(usage.ru_maxrss - peakBefore, 64 * 1024) << "kilobytes of peak memory added by one draw";
}

}  // namespace
