// The picture readers: every PNG colour type and depth (interlaced, tRNS,
// 16-bit), JPEG baseline/progressive/grey/CMYK, GIF with transparency,
// animation and interlace, WebP lossy/lossless/alpha, TIFF RGB/palette/grey/
// 16-bit/alpha/multi-page, each made by the format's own library and
// compared with the pixels it was made from (lossy ones with the library's
// own decode); then what every reader must refuse: cut files, corrupt files,
// images above the pixel ceiling, bytes of no known format.
#include <gtest/gtest.h>

#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "dib/LuFileMap.h"
#include "palettra/LuDIB.h"
#include "palettra/LuPicture.h"
#include "tests/support/BmpBuilder.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/Records.h"
#include "toolkit/core/Stream.h"

using namespace testing_support;

namespace {

// Every Decode call and every expected colour built by OverBackground read this one constant, so
// changing it moves both sides of each comparison together.
constexpr uint32_t kBackground = 0x3366CC;  // channels apart, so an order mix-up shows
constexpr int kWidth = 19, kHeight = 11;     // odd: row padding and every interlace pass

// Wraps DecodePicture over the whole byte vector with the given background, pixel ceiling and
// optional description, and holds the result in an OwnedRecord. Only the pixel-ceiling test passes
// a MaxPixels other than 0.
OwnedRecord Decode(const Bytes& File, uint32_t Background = kBackground, TLuPictureDescription* Description = nullptr,
                   int64_t MaxPixels = 0) {
  TLuLoadOptions options;
  options.Background = Background;
  options.MaxPixels = MaxPixels;
  return OwnedRecord(DecodePicture(File.data(), File.size(), options, Description));
}

// Blends channel C over B with alpha A, rounding to nearest. A=0 gives B exactly and A=255 gives C
// exactly. For C=255, A=128, B=0: (32640 + 127) / 255 = 128.
uint8_t Over(uint32_t C, uint32_t A, uint32_t B) { return uint8_t((C * A + B * (255 - A) + 127) / 255); }
// Composites one RGBA pixel over kBackground channel by channel and packs the result as 0xRRGGBB,
// the form PictureColors is compared against.
uint32_t OverBackground(uint32_t R, uint32_t G, uint32_t B, uint32_t A) {
  return uint32_t(Over(R, A, kBackground >> 16 & 255)) << 16 | uint32_t(Over(G, A, kBackground >> 8 & 255)) << 8 |
         Over(B, A, kBackground & 255);
}
// The inputs are not masked, so each must already be at most 255.
uint32_t Rgb(uint32_t R, uint32_t G, uint32_t B) { return R << 16 | G << 8 | B; }
// Scales a sample of 1, 2, 4, 8 or 16 bits to 8 bits. 255 divides evenly by 1, 3, 15 and 255, so
// the small depths scale exactly: a 4-bit 7 gives 7 * 255 / 15 = 119. Sixteen bits rounds to
// nearest: 32768 gives (8355840 + 32767) / 65535 = 128.
uint8_t To8(uint32_t V, int Bits) {
  return Bits == 16 ? uint8_t((V * 255 + 32767) / 65535) : uint8_t(V * 255 / ((1u << Bits) - 1));
}

// Packs consecutive R, G, B bytes from a library's own decode into 0xRRGGBB values. A trailing
// incomplete triple is dropped because i + 2 must still be inside the buffer.
std::vector<uint32_t> RgbColors(const Bytes& Samples) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i + 2 < Samples.size(); i += 3) out.push_back(Rgb(Samples[i], Samples[i + 1], Samples[i + 2]));
  return out;
}

// Returns the largest per-channel gap over the three low bytes of each pair. It looks only at the
// first min(size) entries and ignores the top byte.
int MaxChannelDifference(const std::vector<uint32_t>& A, const std::vector<uint32_t>& B) {
  int worst = 0;
  for (size_t i = 0; i < std::min(A.size(), B.size()); ++i)
    for (int s = 0; s < 24; s += 8) worst = std::max(worst, std::abs(int(A[i] >> s & 255) - int(B[i] >> s & 255)));
  return worst;
}

// Checks the DIB header a reader produced: bit count, uncompressed, bottom-up, the fixture's 19 x
// 11 size, and that every byte after the used part of each row is zero.
void ExpectStoredAsDib(const OwnedRecord& R, int BitCount) {
  EXPECT_EQ(R.Data.Header.biBitCount, BitCount);
  EXPECT_EQ(R.Data.Header.biCompression, DWORD(BI_RGB));
  EXPECT_GT(R.Data.Header.biHeight, 0) << "bottom-up, as run-length encodings require";
  EXPECT_EQ(R.Width(), kWidth);
  EXPECT_EQ(R.Height(), kHeight);
  // Used bytes per row. For 19 pixels at 4 bits that is (76 + 7) / 8 = 10. With DIB rows padded to
  // four bytes the stride is 12, so bytes 10 and 11 must be 0.
  const int64_t used = (int64_t(kWidth) * BitCount + 7) / 8;
  for (int32_t y = 0; y < kHeight; ++y)
    for (int64_t i = used; i < R.Stride(); ++i) ASSERT_EQ(R.Row(y)[i], 0) << "padding of row " << y;
}

// ---- PNG ----------------------------------------------------------------

enum class Trns { None, Alpha, Key };

// One PNG layout. ExpectedBits is the DIB bit count the reader must choose for it. Depths with no
// DIB form, such as 2 bits, become 4, and 16-bit or alpha-bearing types become 24.
struct PngCase {
  const char* Name;
  int ColorType;
  int BitDepth;
  bool Interlaced;
  Trns Transparency;
  int ExpectedBits;
};

// Lets gtest print a failing case by its name instead of its raw bytes.
std::ostream& operator<<(std::ostream& os, const PngCase& c) { return os << c.Name; }

class PngColourTypes : public ::testing::TestWithParam<PngCase> {};

// Builds the file and, independently, the colours every pixel must come out as.
TEST_P(PngColourTypes, DecodeToTheirPixelsOverTheBackground) {
  const PngCase& c = GetParam();
  // The seed depends only on colour type and depth. Runs that share both, such as grey16 and
  // grey16_key_interlaced, get the same samples and differ only in interlace and key.
  std::mt19937 rng(uint32_t(c.ColorType * 100 + c.BitDepth));
  // Largest sample value at this depth, for example 65535 for 16 bits and 3 for 2 bits.
  const uint32_t top = (1u << c.BitDepth) - 1;
  PngPicture layout{kWidth, kHeight, c.ColorType, c.BitDepth, c.Interlaced, {}, {}, {}, {}};
  // Samples per pixel; grey and palette pixels carry a single sample.
  const int channels = c.ColorType == PNG_COLOR_TYPE_RGB         ? 3
                       : c.ColorType == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                       : c.ColorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                  : 1;
  const bool palette = c.ColorType == PNG_COLOR_TYPE_PALETTE;
  // An 8-bit palette is capped at 200 entries. That keeps it shorter than 256, so the biClrUsed
  // check shows the reader reports the palette's own length rather than 2^depth.
  const int entries = palette ? int(std::min<uint32_t>(top + 1, 200)) : 0;
  for (int i = 0; i < entries; ++i)
    layout.Palette.push_back({uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
  // Palette samples are indices, so they stay inside the palette; other types span the full depth.
  const uint32_t sampleTop = palette ? uint32_t(entries - 1) : top;
  for (int i = 0; i < kWidth * kHeight * channels; ++i)
    layout.Samples.push_back(uint16_t(std::uniform_int_distribution<uint32_t>(0, sampleTop)(rng)));
  // At most five tRNS entries: entry 0 fully clear, entry 1 fully solid, the rest random. Entries
  // past the list count as opaque, as the expectation below applies.
  if (c.Transparency == Trns::Alpha)
    for (int i = 0; i < std::min(entries, 5); ++i) layout.TrnsAlpha.push_back(uint8_t(i == 0 ? 0 : i == 1 ? 255 : rng()));
  // The key covers all channels of the first pixel.
  if (c.Transparency == Trns::Key) {
    // The key is the first pixel's value, so it surely occurs.
    layout.TrnsKey.assign(layout.Samples.begin(), layout.Samples.begin() + channels);
  }

  std::vector<uint32_t> expected;
  for (int p = 0; p < kWidth * kHeight; ++p) {
    const uint16_t* s = layout.Samples.data() + size_t(p) * channels;
    // A pixel counts as keyed only when every one of its channels equals the key.
    const bool keyed = c.Transparency == Trns::Key && std::equal(s, s + channels, layout.TrnsKey.begin());
    if (palette) {
      const auto& e = layout.Palette[s[0]];
      // Palette alpha comes from tRNS by index, and is 255 where the list is shorter.
      const uint32_t a = s[0] < layout.TrnsAlpha.size() ? layout.TrnsAlpha[s[0]] : 255;
      expected.push_back(OverBackground(e[0], e[1], e[2], a));
    } else if (channels <= 2) {
      const uint8_t v = To8(s[0], c.BitDepth);
      // A keyed grey pixel gets alpha 0 and so shows the background. Grey-alpha scales its second
      // sample like the grey value.
      const uint32_t a = keyed ? 0 : channels == 2 ? To8(s[1], c.BitDepth) : 255;
      expected.push_back(OverBackground(v, v, v, a));
    } else {
      const uint32_t a = keyed ? 0 : channels == 4 ? To8(s[3], c.BitDepth) : 255;
      expected.push_back(OverBackground(To8(s[0], c.BitDepth), To8(s[1], c.BitDepth), To8(s[2], c.BitDepth), a));
    }
  }

  const OwnedRecord r = Decode(EncodePng(layout));
  ExpectStoredAsDib(r, c.ExpectedBits);
  if (palette) {
    EXPECT_EQ(int(r.Data.Header.biClrUsed), entries);
  } else if (c.ExpectedBits != 24) {
    // Grey at up to 8 bits keeps a grey table sized by the file's own depth: grey2_widened_to_4
    // stores 4-bit pixels but lists 4 colours, not 16.
    EXPECT_EQ(r.Data.Header.biClrUsed, DWORD(1u << c.BitDepth));
  }
  EXPECT_EQ(PictureColors(r.Data), expected);
}

// The name lambda turns each case's Name into the test name, so every Name must be a valid gtest
// name of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Png, PngColourTypes,
    ::testing::Values(PngCase{"grey1", PNG_COLOR_TYPE_GRAY, 1, false, Trns::None, 1},
                      PngCase{"grey2_widened_to_4", PNG_COLOR_TYPE_GRAY, 2, false, Trns::None, 4},
                      PngCase{"grey4_interlaced", PNG_COLOR_TYPE_GRAY, 4, true, Trns::None, 4},
                      PngCase{"grey8_key", PNG_COLOR_TYPE_GRAY, 8, false, Trns::Key, 8},
                      PngCase{"grey16", PNG_COLOR_TYPE_GRAY, 16, false, Trns::None, 24},
                      PngCase{"grey16_key_interlaced", PNG_COLOR_TYPE_GRAY, 16, true, Trns::Key, 24},
                      PngCase{"rgb8", PNG_COLOR_TYPE_RGB, 8, false, Trns::None, 24},
                      PngCase{"rgb8_interlaced", PNG_COLOR_TYPE_RGB, 8, true, Trns::None, 24},
                      PngCase{"rgb8_key", PNG_COLOR_TYPE_RGB, 8, false, Trns::Key, 24},
                      PngCase{"rgb16", PNG_COLOR_TYPE_RGB, 16, false, Trns::None, 24},
                      PngCase{"rgb16_key", PNG_COLOR_TYPE_RGB, 16, false, Trns::Key, 24},
                      PngCase{"palette1", PNG_COLOR_TYPE_PALETTE, 1, false, Trns::None, 1},
                      PngCase{"palette2_widened_to_4", PNG_COLOR_TYPE_PALETTE, 2, false, Trns::Alpha, 4},
                      PngCase{"palette4_interlaced", PNG_COLOR_TYPE_PALETTE, 4, true, Trns::Alpha, 4},
                      PngCase{"palette8_trns", PNG_COLOR_TYPE_PALETTE, 8, false, Trns::Alpha, 8},
                      PngCase{"palette8_interlaced", PNG_COLOR_TYPE_PALETTE, 8, true, Trns::None, 8},
                      PngCase{"grey_alpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, Trns::None, 24},
                      PngCase{"grey_alpha16_interlaced", PNG_COLOR_TYPE_GRAY_ALPHA, 16, true, Trns::None, 24},
                      PngCase{"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, Trns::None, 24},
                      PngCase{"rgba8_interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true, Trns::None, 24},
                      PngCase{"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, Trns::None, 24}),
    [](const ::testing::TestParamInfo<PngCase>& info) { return std::string(info.param.Name); });

TEST(PngReader, PaletteIndicesPastThePaletteWidenTheColourCountWithBlack) {
  // The last pixel uses entry 5 of a three-entry palette.
  PngPicture layout{4, 1, PNG_COLOR_TYPE_PALETTE, 8, false, {0, 1, 2, 5}, {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}}, {}, {}};
  const OwnedRecord r = Decode(EncodePng(layout));
  // The highest index used is 5, so the table widens to 6 entries. Entries 3 to 5 are not in the
  // file and come out black, as the last expected colour 0 shows.
  EXPECT_EQ(r.Data.Header.biClrUsed, 6u);
  EXPECT_EQ(PictureColors(r.Data), (std::vector<uint32_t>{0x0A141E, 0x28323C, 0x46505A, 0}));
}

TEST(PngReader, DescribesWhatTheFileHeld) {
  // Every pixel uses index 1, and the two zero tRNS values make entries 0 and 1 transparent. The
  // 256 zeroed palette entries are reported in full in the description.
  PngPicture layout{kWidth, kHeight, PNG_COLOR_TYPE_PALETTE, 8, true, std::vector<uint16_t>(kWidth * kHeight, 1),
               std::vector<std::array<uint8_t, 3>>(256), {0, 0}, {}};
  TLuPictureDescription d;
  Decode(EncodePng(layout), kBackground, &d);
  EXPECT_EQ(d.Format, TLuPictureFormat::Png);
  EXPECT_EQ(d.Text, "PNG, 19 x 11, 8-bit palette, 256 entries, transparency, interlaced");
}

// ---- JPEG ---------------------------------------------------------------

Raster Gradient(int Channels) {
  // Three times the fixture size, 57 x 33, which the expected descriptions name. The sample value
  // is (x*7 + y*13 + c*60) & 255; at x=1, y=1, c=1 that is 80.
  Raster r{kWidth * 3, kHeight * 3, Channels, {}};
  for (int y = 0; y < r.Height; ++y)
    for (int x = 0; x < r.Width; ++x)
      for (int c = 0; c < Channels; ++c) r.Samples.push_back(uint8_t((x * 7 + y * 13 + c * 60) & 255));
  return r;
}

TEST(JpegReader, ColourAndGreyFilesDecodeAsTheLibraryDecodesThem) {
  struct Case {
    const char* Name;
    int Channels;
    bool Progressive;
    int ExpectedBits;
    const char* Details;
  } cases[] = {
      {"baseline", 3, false, 24, "57 x 33, colour 4:2:0, baseline"},
      {"progressive", 3, true, 24, "57 x 33, colour 4:2:0, progressive"},
      {"grey", 1, false, 8, "57 x 33, greyscale, baseline"},
      {"grey progressive", 1, true, 8, "57 x 33, greyscale, progressive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Quality 90. Since the test demands exact equality with the library's own decode, the reader
    // must decode with the same settings as DecodeJpegRgb.
    const Bytes file = EncodeJpeg(Gradient(c.Channels), 90, c.Progressive);
    TLuPictureDescription d;
    const OwnedRecord r = Decode(file, kBackground, &d);
    EXPECT_EQ(r.Data.Header.biBitCount, c.ExpectedBits);
    EXPECT_GT(r.Data.Header.biHeight, 0);
    // A greyscale JPEG is still compared against RGB triples from the library, so each of its grey
    // palette entries must equal r=g=b of the decoded value.
    EXPECT_EQ(PictureColors(r.Data), RgbColors(DecodeJpegRgb(file)));
    EXPECT_EQ(d.Text, std::string("JPEG, ") + c.Details);
  }
}

TEST(JpegReader, CmykWithAnAdobeMarkerIsReadAsInvertedInks) {
  // Patches of known colours written as Photoshop does: inverted inks
  // (255 - ink), which TurboJPEG stores with an Adobe marker.
  const uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080};
  Raster r{48, 8, 4, {}};
  for (int y = 0; y < r.Height; ++y)
    for (int x = 0; x < r.Width; ++x) {
      const uint32_t c = colours[x / 8];
      const int red = c >> 16 & 255, green = c >> 8 & 255, blue = c & 255;
      // Key is 255 minus the strongest channel: grey 0x808080 gives k = 127, and then ink(128) =
      // (255 - 128 - 127) * 255 / 128 = 0. Black gives k = 255, and the guard in ink avoids
      // dividing by 255 - k = 0.
      const int k = 255 - std::max({red, green, blue});
      const auto ink = [&](int v) { return k == 255 ? 0 : (255 - v - k) * 255 / (255 - k); };
      // Inverted: the stored value is 255 - ink.
      for (int v : {255 - ink(red), 255 - ink(green), 255 - ink(blue), 255 - k}) r.Samples.push_back(uint8_t(v));
    }
  TLuPictureDescription d;
  // Quality 100 keeps the compression error small enough for the tolerance below.
  const OwnedRecord dib = Decode(EncodeJpeg(r, 100, false), kBackground, &d);
  ASSERT_EQ(dib.Data.Header.biBitCount, 24);
  for (int patch = 0; patch < 6; ++patch) {
    SCOPED_TRACE(patch);
    // Patch centres, away from the edges where the DCT blurs.
    const uint32_t got = PixelColor(dib.Data, patch * 8 + 4, 4);
    // Up to 12 per channel covers compression and colour-conversion error while still telling each
    // of the six colours apart.
    EXPECT_LE(MaxChannelDifference({got}, {colours[patch]}), 12) << std::hex << got;
  }
  EXPECT_NE(d.Text.find("CMYK"), std::string::npos) << d.Text;
}

// ---- GIF ----------------------------------------------------------------

std::vector<std::array<uint8_t, 3>> RandomPalette(std::mt19937& Rng, int Count) {
  std::vector<std::array<uint8_t, 3>> p;
  for (int i = 0; i < Count; ++i) p.push_back({uint8_t(Rng()), uint8_t(Rng()), uint8_t(Rng())});
  return p;
}

// Always a full 19 x 11 screen of indices, each below Count.
Bytes RandomIndices(std::mt19937& Rng, int Count) {
  Bytes b(size_t(kWidth) * kHeight);
  for (auto& v : b) v = uint8_t(Rng() % uint32_t(Count));
  return b;
}

TEST(GifReader, IndicesAndPaletteAtTheDepthOfTheColourTable) {
  struct Case {
    int Entries, Bits;
    bool Interlaced;
  } cases[] = {{2, 1, false}, {4, 4, false}, {16, 4, true}, {32, 8, false}, {256, 8, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Entries);
    std::mt19937 rng(uint32_t(c.Entries));
    const auto palette = RandomPalette(rng, c.Entries);
    const Bytes frame = RandomIndices(rng, c.Entries);
    const OwnedRecord r = Decode(EncodeGif(kWidth, kHeight, palette, {frame}, -1, c.Interlaced));
    ExpectStoredAsDib(r, c.Bits);
    EXPECT_EQ(int(r.Data.Header.biClrUsed), c.Entries);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const auto& e = palette[frame[size_t(y) * kWidth + x]];
        // The DIB is bottom-up, so image row y is DIB row kHeight - 1 - y.
        ASSERT_EQ(PixelColor(r.Data, x, kHeight - 1 - y), Rgb(e[0], e[1], e[2])) << x << "," << y;
      }
  }
}

TEST(GifReader, TransparentIndexTakesTheBackgroundAndAnAnimationGivesItsFirstFrame) {
  std::mt19937 rng(7);
  const auto palette = RandomPalette(rng, 16);
  const Bytes first = RandomIndices(rng, 16), second = RandomIndices(rng, 16);
  TLuPictureDescription d;
  // Index 3 is transparent and there are two frames; only the first is expected in the result.
  const OwnedRecord r = Decode(EncodeGif(kWidth, kHeight, palette, {first, second}, 3), kBackground, &d);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t i = first[size_t(y) * kWidth + x];
      // The transparent pixels keep index 3, so for PixelColor to return the background, the
      // colour table's entry 3 itself must hold kBackground.
      ASSERT_EQ(GetPixel(r.Data, x, kHeight - 1 - y), i);
      const uint32_t want = i == 3 ? kBackground : Rgb(palette[i][0], palette[i][1], palette[i][2]);
      ASSERT_EQ(PixelColor(r.Data, x, kHeight - 1 - y), want);
    }
  EXPECT_EQ(d.Text, "GIF, 19 x 11, 4-bit palette, 16 entries, transparency");
}

TEST(GifReader, AFrameSmallerThanTheScreenSitsAtItsOffsetOverTheFill) {
  std::mt19937 rng(8);
  const auto palette = RandomPalette(rng, 4);
  Bytes frame(5 * 3);
  // Frame indices are 1 to 3, never 0, so inside the frame no pixel can be confused with the
  // screen fill, which uses index 0.
  for (auto& v : frame) v = uint8_t(1 + rng() % 3);
  for (int transparent : {-1, 0}) {
    SCOPED_TRACE(transparent);
    // Screen background index 0; with index 0 transparent, the fill shows the background colour.
    const OwnedRecord r = Decode(EncodeGif(kWidth, kHeight, palette, {frame}, transparent, false, {12, 6, 5, 3}));
    ExpectStoredAsDib(r, 4);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const bool inside = x >= 12 && x < 17 && y >= 6 && y < 9;
        const uint8_t index = inside ? frame[size_t(y - 6) * 5 + (x - 12)] : 0;
        ASSERT_EQ(GetPixel(r.Data, x, kHeight - 1 - y), index) << x << "," << y;
      }
    // DIB pixel (0, 0) is image row 10, which lies below the frame, so it shows fill index 0. That
    // is the background colour when 0 is transparent and palette entry 0 otherwise.
    EXPECT_EQ(PixelColor(r.Data, 0, 0), transparent == 0 ? kBackground : Rgb(palette[0][0], palette[0][1], palette[0][2]));
  }
}

// ---- WebP ---------------------------------------------------------------

Raster RandomRaster(std::mt19937& Rng, int Channels) {
  Raster r{kWidth, kHeight, Channels, Bytes(size_t(kWidth) * kHeight * Channels)};
  for (auto& v : r.Samples) v = uint8_t(Rng());
  return r;
}

// Expected colours for a raster: each pixel over kBackground, opaque when there are only three
// channels.
std::vector<uint32_t> Composited(const Raster& R) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < R.Samples.size(); i += size_t(R.Channels)) {
    const uint8_t* s = R.Samples.data() + i;
    out.push_back(OverBackground(s[0], s[1], s[2], R.Channels == 4 ? s[3] : 255));
  }
  return out;
}

TEST(WebPReader, LosslessKeepsPixelsAndComposesAlpha) {
  std::mt19937 rng(11);
  for (int channels : {3, 4}) {
    SCOPED_TRACE(channels);
    Raster image = RandomRaster(rng, channels);
    if (channels == 4)
      for (size_t i = 3; i < 4 * 8; i += 4) image.Samples[i] = i < 16 ? 0 : 255;  // fully clear and fully solid too
    TLuPictureDescription d;
    const OwnedRecord r = Decode(EncodeWebP(image, true), kBackground, &d);
    ExpectStoredAsDib(r, 24);
    // Lossless input, so the reader's composite must equal Over's rounding exactly, with no
    // tolerance.
    EXPECT_EQ(PictureColors(r.Data), Composited(image));
    EXPECT_EQ(d.Text, channels == 4 ? "WebP, 19 x 11, lossless, alpha" : "WebP, 19 x 11, lossless");
  }
}

TEST(WebPReader, LossyDecodesAsTheLibraryDecodesIt) {
  std::mt19937 rng(12);
  const Bytes file = EncodeWebP(RandomRaster(rng, 3), false, 80);
  const OwnedRecord r = Decode(file);
  ExpectStoredAsDib(r, 24);
  // Lossy at quality 80: the reference is the library's own decode of the same file, so the
  // comparison is exact.
  EXPECT_EQ(PictureColors(r.Data), RgbColors(DecodeWebPRgb(file)));
}

TEST(WebPReader, LossyAlphaIsCompositedWithinTheCodecsError) {
  std::mt19937 rng(13);
  Raster image{kWidth, kHeight, 4, {}};
  for (int p = 0; p < kWidth * kHeight; ++p)
    for (uint8_t v : {uint8_t(200), uint8_t(40), uint8_t(90), uint8_t(p % 2 ? 0 : 255)}) image.Samples.push_back(v);
  const OwnedRecord r = Decode(EncodeWebP(image, false, 100));
  // 24 per channel allows for lossy compression of both colour and alpha at quality 100.
  EXPECT_LE(MaxChannelDifference(PictureColors(r.Data), Composited(image)), 24);
}

// An animation's first frame sits on its canvas as libwebp's animation
// decoder renders it: transparent around the frame, so the background shows
// there, or, with the alpha kept, transparent black.
TEST(WebPReader, AnAnimationGivesItsFirstFrameOnTheCanvasAsTheAnimationDecoderDoes) {
  std::mt19937 rng(14);
  Raster frame{8, 5, 4, Bytes(8 * 5 * 4)};
  for (auto& v : frame.Samples) v = uint8_t(rng());
  // An 8 x 5 lossless RGBA frame placed on a 19 x 11 canvas. The reference canvas comes from the
  // library's own animation decode, which is RGBA.
  const Bytes file = AnimatedWebP(kWidth, kHeight, EncodeWebP(frame, true), 4, 2);
  const Bytes canvas = DecodeWebPFirstFrameRgba(file);
  std::vector<uint32_t> composited, kept;
  for (size_t i = 0; i < canvas.size(); i += 4) {
    composited.push_back(OverBackground(canvas[i], canvas[i + 1], canvas[i + 2], canvas[i + 3]));
    // The kept form puts alpha in the top byte, which is how the 32-bit KeepAlpha result must come
    // out of PictureColors.
    kept.push_back(uint32_t(canvas[i + 3]) << 24 | Rgb(canvas[i], canvas[i + 1], canvas[i + 2]));
  }
  // Row 3, column 6 is compared with the top-left corner. If they matched, the canvas could be
  // uniform and the test would not show where the frame sits.
  ASSERT_NE(composited.front(), composited[size_t(3 * kWidth + 6)]) << "the frame must show on the canvas";

  TLuPictureDescription d;
  const OwnedRecord r = Decode(file, kBackground, &d);
  ExpectStoredAsDib(r, 24);
  EXPECT_EQ(PictureColors(r.Data), composited);
  // rfind with position 0 is a prefix test; the animation detail follows somewhere after the size.
  EXPECT_TRUE(d.Text.rfind("WebP, 19 x 11, ", 0) == 0 && d.Text.find(", animated") != std::string::npos) << d.Text;

  TLuLoadOptions options;
  options.Background = kBackground;
  // With KeepAlpha the transparent surround stays transparent black instead of taking the
  // background, and the DIB is 32 bits.
  options.KeepAlpha = true;
  const OwnedRecord a(DecodePicture(file.data(), file.size(), options));
  ExpectStoredAsDib(a, 32);
  EXPECT_EQ(PictureColors(a.Data), kept);
}

// ---- TIFF ---------------------------------------------------------------

TiffPage RandomPage(std::mt19937& Rng, int Bits, int Samples, int Photometric, int Extra = -1) {
  // Every page is LZW-compressed; the sample count per pixel is given by Samples.
  TiffPage p{kWidth, kHeight, Bits, Samples, Photometric, Extra, {}, {}, COMPRESSION_LZW};
  // Sixteen bits is written out because 1u << 16 would also serve but reads less plainly; either
  // gives 65535.
  const uint32_t top = Bits == 16 ? 65535 : (1u << Bits) - 1;
  for (int i = 0; i < kWidth * kHeight * Samples; ++i)
    p.Samples.push_back(uint16_t(std::uniform_int_distribution<uint32_t>(0, top)(Rng)));
  return p;
}

TEST(TiffReader, PagesDecodeToTheirPixels) {
  struct Case {
    const char* Name;
    int Bits, Samples, Photometric, Extra, ExpectedBits, Tolerance;
  } cases[] = {
      {"rgb8", 8, 3, PHOTOMETRIC_RGB, -1, 24, 0},
      {"rgb16", 16, 3, PHOTOMETRIC_RGB, -1, 24, 0},
      {"rgba16 unassociated", 16, 4, PHOTOMETRIC_RGB, EXTRASAMPLE_UNASSALPHA, 24, 0},
      {"rgba8 unassociated", 8, 4, PHOTOMETRIC_RGB, EXTRASAMPLE_UNASSALPHA, 24, 2},
      {"grey8", 8, 1, PHOTOMETRIC_MINISBLACK, -1, 8, 0},
      {"grey4", 4, 1, PHOTOMETRIC_MINISBLACK, -1, 4, 0},
      {"grey2 widened to 4", 2, 1, PHOTOMETRIC_MINISBLACK, -1, 4, 0},
      {"grey1 min-is-white", 1, 1, PHOTOMETRIC_MINISWHITE, -1, 1, 0},
      {"grey16", 16, 1, PHOTOMETRIC_MINISBLACK, -1, 24, 0},
      {"palette4", 4, 1, PHOTOMETRIC_PALETTE, -1, 4, 0},
      {"palette8", 8, 1, PHOTOMETRIC_PALETTE, -1, 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Seeded by depth and samples, so grey8 and palette8 (both 8 bits, 1 sample) draw the same
    // indices.
    std::mt19937 rng(uint32_t(c.Bits * 10 + c.Samples));
    TiffPage page = RandomPage(rng, c.Bits, c.Samples, c.Photometric, c.Extra);
    std::vector<std::array<uint8_t, 3>> palette;
    if (c.Photometric == PHOTOMETRIC_PALETTE) {
      palette = RandomPalette(rng, 1 << c.Bits);
      for (int ch = 0; ch < 3; ++ch)
        for (const auto& e : palette) page.ColorMap.push_back(uint16_t(e[size_t(ch)] * 257));
    }
    std::vector<uint32_t> expected;
    for (int p = 0; p < kWidth * kHeight; ++p) {
      const uint16_t* s = page.Samples.data() + size_t(p) * c.Samples;
      if (c.Photometric == PHOTOMETRIC_PALETTE) {
        expected.push_back(Rgb(palette[s[0]][0], palette[s[0]][1], palette[s[0]][2]));
      } else if (c.Samples == 1) {
        uint8_t v = To8(s[0], c.Bits);
        // Min-is-white stores 0 as white, so the 8-bit value is inverted; a 1-bit 0 becomes 255.
        if (c.Photometric == PHOTOMETRIC_MINISWHITE) v = uint8_t(255 - v);
        expected.push_back(Rgb(v, v, v));
      } else {
        // Four samples mean unassociated alpha, composited over the background like PNG alpha.
        const uint32_t a = c.Samples == 4 ? To8(s[3], c.Bits) : 255;
        expected.push_back(OverBackground(To8(s[0], c.Bits), To8(s[1], c.Bits), To8(s[2], c.Bits), a));
      }
    }
    // The Orientation tag is applied on no road: the rows come as stored.
    for (int orientation : {ORIENTATION_TOPLEFT, ORIENTATION_BOTRIGHT, ORIENTATION_RIGHTTOP}) {
      SCOPED_TRACE(orientation);
      page.Orientation = orientation;
      const OwnedRecord r = Decode(EncodeTiff({page}));
      ExpectStoredAsDib(r, c.ExpectedBits);
      EXPECT_LE(MaxChannelDifference(PictureColors(r.Data), expected), c.Tolerance);
      // Only the 8-bit RGBA case has a tolerance, of 2; every other case must match exactly.
      if (c.Tolerance == 0) {
        EXPECT_EQ(PictureColors(r.Data), expected);
      }
    }
  }
}

TEST(TiffReader, AMultiPageFileGivesItsFirstPage) {
  std::mt19937 rng(21);
  const TiffPage first = RandomPage(rng, 8, 1, PHOTOMETRIC_MINISBLACK);
  TiffPage second = RandomPage(rng, 8, 3, PHOTOMETRIC_RGB);
  // The later pages differ from the first in width and colour type, so reading any of them would
  // fail the checks.
  second.Width = 5;
  second.Samples.resize(5 * kHeight * 3);
  TLuPictureDescription d;
  const OwnedRecord r = Decode(EncodeTiff({first, second, second}), kBackground, &d);
  ExpectStoredAsDib(r, 8);
  // DIB row kHeight - 1 is the top image row, that is, the first 19 grey samples of the first
  // page.
  for (int x = 0; x < kWidth; ++x) ASSERT_EQ(GetPixel(r.Data, x, kHeight - 1), first.Samples[size_t(x)]);
  EXPECT_EQ(d.Text, "TIFF, 19 x 11, 8-bit greyscale, 3 pages");
}

// ---- What every reader refuses --------------------------------------------

struct Sample {
  const char* Format;
  Bytes File;
};

// One file per reader from a fixed seed: indices 0 PNG, 1 baseline JPEG, 2 GIF, 3 lossless RGBA
// WebP, 4 TIFF, 5 progressive JPEG. The corruption cases pick samples by these indices.
std::vector<Sample> OneOfEach() {
  std::mt19937 rng(31);
  PngPicture png{kWidth, kHeight, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, {}, {}};
  for (int i = 0; i < kWidth * kHeight * 3; ++i) png.Samples.push_back(uint16_t(rng() & 255));
  return {
      {"PNG", EncodePng(png)},
      {"JPEG", EncodeJpeg(RandomRaster(rng, 3), 90, false)},
      {"GIF", EncodeGif(kWidth, kHeight, RandomPalette(rng, 16), {RandomIndices(rng, 16)}, -1)},
      {"WebP", EncodeWebP(RandomRaster(rng, 4), true)},
      {"TIFF", EncodeTiff({RandomPage(rng, 8, 3, PHOTOMETRIC_RGB)})},
      {"JPEG", EncodeJpeg(RandomRaster(rng, 3), 90, true)},
  };
}

// Returns the message of either refusal exception, or an empty string when the decode succeeds.
// Any other exception passes through to gtest.
std::string Refusal(const Bytes& File) {
  try {
    Decode(File);
  } catch (const ELuDIBInvalidDIB& e) {
    return e.what();
  } catch (const ELuDIBInvalidDIBFile& e) {
    return e.what();
  }
  return "";
}

TEST(PictureRefusals, EveryCutIsRefusedByItsFormatOrDecodesToTheWholePicture) {
  for (const Sample& s : OneOfEach()) {
    SCOPED_TRACE(s.Format);
    const std::vector<uint32_t> whole = PictureColors(Decode(s.File).Data);
    // LiveFileMapCount is read before the cuts and again after, so a refused decode that left a
    // file map alive shows up as a changed count.
    const int64_t blocks = LiveFileMapCount();
    const std::string prefix = std::string("Invalid ") + s.Format + " file: ";
    // Every prefix, from empty to one byte short. Each must decode to exactly the whole picture or
    // be refused.
    for (size_t cut = 0; cut < s.File.size(); ++cut) {
      const Bytes part(s.File.begin(), s.File.begin() + cut);
      try {
        const OwnedRecord r = Decode(part);
        // Only bytes past the picture (a trailer) may be missing.
        ASSERT_EQ(PictureColors(r.Data), whole) << "cut at " << cut << " decoded differently";
      } catch (const ELuDIBInvalidDIBFile& e) {
        ASSERT_EQ(std::string(e.what()), kUnknownPictureMessage);
        // The unknown-format message is allowed only for cuts shorter than 12 bytes, where the
        // signature itself is incomplete.
        ASSERT_LT(cut, 12u) << "only a cut inside the signature loses the format";
      } catch (const ELuDIBInvalidDIB& e) {
        // Any other refusal must name the sample's own format in its prefix.
        ASSERT_EQ(std::string(e.what()).rfind(prefix, 0), 0u) << "cut at " << cut << ": " << e.what();
      }
    }
    EXPECT_EQ(LiveFileMapCount(), blocks);
    // Half a file is never a picture.
    const Bytes half(s.File.begin(), s.File.begin() + s.File.size() / 2);
    // Refusal returns an empty string on success, which fails the prefix check as well.
    EXPECT_EQ(Refusal(half).rfind(prefix, 0), 0u) << Refusal(half);
  }
}

// Where What first occurs in File; fails the test when it does not.
size_t Find(const Bytes& File, const std::string& What) {
  const Bytes what(What.begin(), What.end());
  const auto at = std::search(File.begin(), File.end(), what.begin(), what.end());
  // Thrown from inside a test body, this is reported by gtest as a failure of that test.
  if (at == File.end()) throw std::runtime_error("fixture lacks " + What);
  return size_t(at - File.begin());
}

TEST(PictureRefusals, CorruptFilesAreRefusedWithTheirReason) {
  const std::vector<Sample> samples = OneOfEach();
  struct Case {
    const char* Name;
    size_t Sample;
    std::function<void(Bytes&)> Corrupt;
    std::string Message;
  } cases[] = {
      {"png pixel data under a wrong CRC", 0, [](Bytes& b) { b[Find(b, "IDAT") + 10] ^= 0x55; },
       "Invalid PNG file: "},
      {"png width 0", 0, [](Bytes& b) { std::fill_n(b.begin() + 16, 4, 0); }, "Invalid PNG file: "},
      {"jpeg precision 7", 1,
       [](Bytes& b) {
         // The SOF0 marker appears only in the baseline sample (1). After the marker come 2 length
         // bytes, so +4 is the sample precision.
         const size_t sof = Find(b, "\xff\xc0");
         b[sof + 4] = 7;
       },
       "Invalid JPEG file: "},
      {"jpeg scans missing before the end marker", 5,
       [](Bytes& b) { b.erase(b.begin() + std::ptrdiff_t(b.size() / 2), b.end() - 2); }, "Invalid JPEG file: "},
      {"jpeg without its end marker", 1, [](Bytes& b) { b.resize(b.size() - 2); }, "Invalid JPEG file: "},
      {"gif code size 15", 2,
       [](Bytes& b) {
         // Screen (13) + 16-entry table (48) + graphic control (8) + image descriptor (10).
         b[13 + 48 + 8 + 10] = 15;
       },
       "Invalid GIF file: "},
      {"webp lossless signature", 3, [](Bytes& b) { b[Find(b, "VP8L") + 8] = 0; }, "Invalid WebP file: "},
      {"tiff directory past the end", 4, [](Bytes& b) { std::fill_n(b.begin() + 4, 4, 0x7F); }, "Invalid TIFF file: "},
      // libtiff writes in the host's byte order: the version word (42 made 43,
      // BigTIFF, which that file is not) sits at byte 2 of "II", byte 3 of "MM".
      {"tiff wrong version", 4, [](Bytes& b) { b[b[0] == 'I' ? 2 : 3] = 0x2B; }, "Invalid TIFF file: "},
      {"no known signature", 0, [](Bytes& b) { b[0] = 'X'; }, kUnknownPictureMessage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Bytes file = samples[c.Sample].File;
    c.Corrupt(file);
    const int64_t blocks = LiveFileMapCount();
    const std::string message = Refusal(file);
    EXPECT_EQ(message.rfind(c.Message, 0), 0u) << message;
    // A format refusal must add a reason after its prefix. The unknown-format message has nothing
    // to subtract from, so it must only be non-empty.
    EXPECT_GT(message.size(), c.Message.size() - (c.Message == kUnknownPictureMessage ? c.Message.size() : 0));
    EXPECT_EQ(LiveFileMapCount(), blocks);
  }
}

TEST(PictureRefusals, ThePixelCeilingIsCheckedBeforeDecoding) {
  for (const Sample& s : OneOfEach()) {
    SCOPED_TRACE(s.Format);
    // The ceiling is inclusive: exactly 19 * 11 = 209 pixels decodes, and 208 must throw
    // ELuDIBTooLarge carrying the file's size and the ceiling.
    const int64_t pixels = int64_t(kWidth) * kHeight;
    EXPECT_NO_THROW(Decode(s.File, kBackground, nullptr, pixels));
    const int64_t blocks = LiveFileMapCount();
    try {
      Decode(s.File, kBackground, nullptr, pixels - 1);
      ADD_FAILURE() << "decoded above the ceiling";
    } catch (const ELuDIBTooLarge& e) {
      EXPECT_EQ(e.Width, kWidth);
      EXPECT_EQ(e.Height, kHeight);
      EXPECT_EQ(e.Ceiling, pixels - 1);
    }
    // The refused decode must not leave a file map alive.
    EXPECT_EQ(LiveFileMapCount(), blocks);
  }
}

// ---- Through TLuDIB and streams ---------------------------------------------

// A stream that cannot tell its size or seek back, as a pipe.
class PipeStream : public TMemoryStream {
 public:
  using TMemoryStream::TMemoryStream;
  // Reports an unknown size, so readers cannot size buffers from the stream.
  int64_t Size() override { return -1; }
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    // Only forward moves from the current position succeed; rewinding or absolute seeks return -1.
    if (Origin != TSeekOrigin::soCurrent || Offset < 0) return -1;
    return TMemoryStream::Seek(Offset, Origin);
  }
};

TEST(LoadPicture, ReadsEveryFormatFromAPipeAndBmpAsTheBmpReaderDoes) {
  for (const Sample& s : OneOfEach()) {
    SCOPED_TRACE(s.Format);
    PipeStream pipe(s.File);
    TLuDIB dib;
    int changes = 0;
    // Counts change notifications: one successful load must raise exactly one.
    dib.OnChange = [&](TObject*) { ++changes; };
    TLuPictureDescription d;
    dib.LoadPictureFromStream(&pipe, &d);
    EXPECT_EQ(changes, 1);
    // The reference uses a white background. For the RGBA WebP sample, this pins the background
    // that LoadPictureFromStream composites over.
    EXPECT_EQ(PictureColors(dib.InternalDIB->Data), PictureColors(Decode(s.File, 0xFFFFFF).Data));
    EXPECT_EQ(d.Text.rfind(std::string(s.Format) + ", 19 x 11", 0), 0u) << d.Text;
  }
  // A BMP with a gap before its pixels: the reader skips forward on the pipe.
  BmpLayout layout;
  layout.Width = 5;
  layout.Height = 3;
  layout.BitCount = 24;
  // Six filler bytes between the headers and the pixels, which a reader on the pipe can only skip
  // forward over.
  layout.Gap = std::vector<uint8_t>(6, 0xEE);
  // 5 pixels at 3 bytes is 15 bytes, padded to 16 per row, for 3 rows.
  for (int i = 0; i < 16 * 3; ++i) layout.Pixels.push_back(uint8_t(i * 5));
  const Bytes bmp = BuildBmp(layout);
  TLuDIB viaBmpReader, viaPicture;
  TMemoryStream file(bmp);
  viaBmpReader.LoadFromStream(&file);
  PipeStream pipe(bmp);
  viaPicture.LoadPictureFromStream(&pipe);
  EXPECT_EQ(PictureColors(viaPicture.InternalDIB->Data), PictureColors(viaBmpReader.InternalDIB->Data));
  EXPECT_EQ(viaPicture.GetWidth(), 5);
}

TEST(LoadPicture, AFailedLoadLeavesTheDefaultImageAndBmpLoadingStaysBmpOnly) {
  const Bytes png = OneOfEach()[0].File;
  TLuDIB dib;
  TMemoryStream good(png);
  dib.LoadPictureFromStream(&good);
  ASSERT_EQ(dib.GetWidth(), kWidth);
  // 60 bytes of the PNG: past the signature, so the refusal is an ELuDIBInvalidDIB rather than an
  // unknown format.
  Bytes cut(png.begin(), png.begin() + 60);
  TMemoryStream bad(cut);
  EXPECT_THROW(dib.LoadPictureFromStream(&bad), ELuDIBInvalidDIB);
  // After the failed load the DIB holds a 1-pixel-wide image, not the previous 19-pixel PNG.
  EXPECT_EQ(dib.GetWidth(), 1);
  TMemoryStream again(png);
  try {
    // LoadFromStream reads BMP only, so the same PNG must be refused with the BMP loader's own
    // message.
    dib.LoadFromStream(&again);
    ADD_FAILURE() << "the BMP loader took a PNG";
  } catch (const ELuDIBInvalidDIBFile& e) {
    EXPECT_STREQ(e.what(), "TLuInternalDIB.LoadFromFile: File type is invalid");
  }
}

}  // namespace
