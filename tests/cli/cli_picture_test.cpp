// The converter with the picture formats: every readable format in, PNG out
// by name or by option (standard output stays BMP unless asked), the PNG
// holding what the BMP output of the same conversion holds, run-length
// targets refused for PNG outputs before anything is read, the background
// option, --info lines, and malformed pictures refused with their format's
// message and no output.
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "palettra/LuDIB.h"
#include "tests/cli/CliHarness.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/Records.h"

using namespace cli_test;
using testing_support::PictureColors;

namespace {

// The odd width and height are kept the same for every format, so the --info lines expect "21 x
// 13" each time.
constexpr int kW = 21, kH = 13;

// The fixed seed makes every call return identical bytes. The pictures are made in the same order
// each time, and other tests rely on that order: index 0 is the RGBA PNG and index 1 is the JPEG.
// The --info test shows the JPEG is progressive, the GIF has 16 palette entries with transparency,
// and the WebP is lossless.
std::vector<std::pair<std::string, Bytes>> OneOfEach() {
  using namespace testing_support;
  std::mt19937 rng(3);
  PngPicture png{kW, kH, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {}, {}, {}, {}};
  // Each draw is masked to 0..255 to fit the 8-bit depth, although the samples are stored as
  // 16-bit values.
  for (int i = 0; i < kW * kH * 4; ++i) png.Samples.push_back(uint16_t(rng() & 255));
  Raster rgb{kW, kH, 3, Bytes(size_t(kW) * kH * 3)};
  for (auto& v : rgb.Samples) v = uint8_t(rng());
  std::vector<std::array<uint8_t, 3>> palette;
  for (int i = 0; i < 16; ++i) palette.push_back({uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
  Bytes indices(size_t(kW) * kH);
  for (auto& v : indices) v = uint8_t(rng() % 16);
  TiffPage page{kW, kH, 8, 3, PHOTOMETRIC_RGB, -1, {}, {}, COMPRESSION_LZW};
  for (uint8_t v : rgb.Samples) page.Samples.push_back(v);
  return {{"photo.png", EncodePng(png)},
          {"photo.jpg", EncodeJpeg(rgb, 90, true)},
          {"photo.gif", EncodeGif(kW, kH, palette, {indices}, 2)},
          {"photo.webp", EncodeWebP(rgb, true)},
          {"photo.tif", EncodeTiff({page})}};
}

// What the library makes of Input converted to Format, as BMP bytes.
Bytes LibraryBmp(const Bytes& Input, TLuPixelFormat Format, uint32_t Background = 0xFFFFFF) {
  // Follows the same steps as the converter. Background must be set before loading because
  // transparent pixels are composited during the load. lcmHigh is the mode the tests pair with "-m
  // fine", and the default 0xFFFFFF composites over white.
  TLuDIB image;
  image.LoadOptions.Background = Background;
  TMemoryStream in(Input);
  image.LoadPictureFromStream(&in);
  image.ConvertMode = lcmHigh;
  image.SetPixelFormat(Format);
  TMemoryStream out;
  image.SaveToStream(&out);
  return out.Bytes();
}

// The image in a file of any readable format.
std::unique_ptr<TLuDIB> LoadAny(const Bytes& Data) {
  // LoadPictureFromStream detects the container from the bytes, so one helper reads every format;
  // the result is returned on the heap.
  auto dib = std::make_unique<TLuDIB>();
  TMemoryStream in(Data);
  dib->LoadPictureFromStream(&in);
  return dib;
}

// Checks only the first two signature bytes, which is enough to tell PNG from BMP output here.
bool IsPng(const Bytes& B) { return B.size() > 8 && B[0] == 0x89 && B[1] == 'P'; }
bool IsBmp(const Bytes& B) { return B.size() > 2 && B[0] == 'B' && B[1] == 'M'; }

using CliPicture = CliTest;

// The converter's output must match the library's own conversion byte for byte, for every input
// format.
TEST_F(CliPicture, EveryFormatConvertsAsTheLibraryConvertsIt) {
  for (const auto& [name, bytes] : OneOfEach()) {
    SCOPED_TRACE(name);
    Put(name, bytes);
    const RunResult r = RunCli({"-q", "-f", "8", "-m", "fine", name, name + ".bmp"}, {}, Dir);
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(ReadBytes(Dir / (name + ".bmp")), LibraryBmp(bytes, lpf8Bit));
  }
}

TEST_F(CliPicture, PngOutputHoldsWhatTheBmpOutputOfTheSameConversionHolds) {
  const Bytes input = OneOfEach()[1].second;
  Put("in.jpg", input);
  for (const char* format : {"1", "4", "8", "24", "halftone", "halftone-bw"}) {
    SCOPED_TRACE(format);
    // The upper-case ".PNG" still selects PNG output, so the extension is matched without regard
    // to case.
    const std::string png = std::string("out-") + format + ".PNG", bmp = std::string("out-") + format + ".bmp";
    ASSERT_EQ(RunCli({"-q", "-f", format, "in.jpg", png}, {}, Dir).Status, 0);
    ASSERT_EQ(RunCli({"-q", "-f", format, "in.jpg", bmp}, {}, Dir).Status, 0);
    const Bytes pngBytes = ReadBytes(Dir / png);
    ASSERT_TRUE(IsPng(pngBytes));
    const auto fromPng = LoadAny(pngBytes);
    const auto fromBmp = LoadImage(Dir / bmp);
    // Compares what a reader sees: bit depth, number of palette entries, the palette bytes (4 per
    // RGBQUAD entry) and the colour of every pixel.
    const TLuDIBData& a = fromPng->InternalDIB->Data;
    EXPECT_EQ(a.Header.biBitCount, fromBmp->Data.Header.biBitCount);
    ASSERT_EQ(a.Header.biClrUsed, fromBmp->Data.Header.biClrUsed);
    EXPECT_EQ(std::memcmp(a.Colors, fromBmp->Data.Colors, 4 * a.Header.biClrUsed), 0);
    EXPECT_EQ(PictureColors(a), PictureColors(fromBmp->Data));
  }
}

// The zlib header's level field: 0 fastest, 2 default, 3 smallest.
int ZlibLevelOf(const Bytes& Png) {
  // Finds the first IDAT chunk type. The zlib stream starts right after it, and its second byte
  // (offset 5) holds the level in its top two bits; the function returns -1 when fewer than 6
  // bytes follow the match.
  const uint8_t idat[4] = {'I', 'D', 'A', 'T'};
  const auto at = std::search(Png.begin(), Png.end(), idat, idat + 4);
  return at + 6 <= Png.end() ? at[5] >> 6 : -1;
}

TEST_F(CliPicture, EveryPngCompressionLevelHoldsThePixelsOfTheBmpOutput) {
  Put("in.jpg", OneOfEach()[1].second);
  for (const char* format : {"4", "24"}) {
    const std::string bmp = std::string("out-") + format + ".bmp";
    ASSERT_EQ(RunCli({"-q", "-f", format, "in.jpg", bmp}, {}, Dir).Status, 0);
    const auto fromBmp = LoadImage(Dir / bmp);
    // Each --png-compression name paired with the zlib level field its output must carry.
    for (const auto& [level, field] : {std::pair{"fast", 0}, {"default", 2}, {"max", 3}}) {
      SCOPED_TRACE(std::string(format) + " " + level);
      const std::string png = std::string("out-") + format + "-" + level + ".png";
      ASSERT_EQ(RunCli({"-q", "-f", format, "--png-compression", level, "in.jpg", png}, {}, Dir).Status, 0);
      const Bytes pngBytes = ReadBytes(Dir / png);
      EXPECT_EQ(ZlibLevelOf(pngBytes), field);
      // Decoding with libpng as well checks the file is valid PNG outside this library, and the
      // buffer must hold exactly 3 bytes for each pixel.
      const testing_support::DecodedPng read = testing_support::DecodePngWithLibpng(pngBytes);
      EXPECT_EQ(PictureColors(LoadAny(pngBytes)->InternalDIB->Data), PictureColors(fromBmp->Data));
      EXPECT_EQ(read.Rgb.size(), size_t(read.Width) * size_t(read.Height) * 3);
    }
  }
}

// The last extension decides the format (so "d.png.bmp" is BMP), and --output-format overrides the
// name in either direction. Standard output stays BMP unless the option asks for PNG, and an
// unknown format name is a usage error with status 2.
TEST_F(CliPicture, TheOutputFormatComesFromTheNameOrTheOption) {
  const Bytes input = OneOfEach()[0].second;
  Put("in.png", input);
  struct Case {
    std::vector<std::string> Args;
    const char* Output;
    bool Png;
  } cases[] = {
      {{"in.png", "a.png"}, "a.png", true},
      {{"in.png", "b.Png"}, "b.Png", true},
      {{"in.png", "c.bmp"}, "c.bmp", false},
      {{"in.png", "d.png.bmp"}, "d.png.bmp", false},
      {{"--output-format", "png", "in.png", "e.bmp"}, "e.bmp", true},
      {{"--output-format=bmp", "in.png", "f.png"}, "f.png", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Output);
    std::vector<std::string> args{"-q"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    ASSERT_EQ(RunCli(args, {}, Dir).Status, 0);
    const Bytes out = ReadBytes(Dir / c.Output);
    EXPECT_EQ(IsPng(out), c.Png);
    EXPECT_EQ(IsBmp(out), !c.Png);
  }
  EXPECT_TRUE(IsBmp(RunCli({"-q", "-", "-"}, input, Dir).Out));
  EXPECT_TRUE(IsPng(RunCli({"-q", "--output-format", "png", "-", "-"}, input, Dir).Out));
  EXPECT_EQ(RunCli({"--output-format", "gif", "in.png", "x.gif"}, {}, Dir).Status, 2);
}

// Status 2 in every form: a .png name, --output-format png to a file or to standard output, and
// --out-dir with a .png input.
TEST_F(CliPicture, RunLengthTargetsForPngOutputsAreUsageErrors) {
  Put("in.png", OneOfEach()[0].second);
  fs::create_directory(Dir / "out");
  const std::vector<std::vector<std::string>> lines = {
      {"-f", "8rle", "in.png", "x.png"},
      {"-f", "4rle", "--output-format", "png", "in.png", "x.bmp"},
      {"-f", "8rle", "--output-format", "png", "in.png", "-"},
      {"-f", "4rle", "--out-dir", "out", "in.png"},
  };
  for (const auto& args : lines) {
    SCOPED_TRACE(args.back());
    const RunResult r = RunCli(args, {}, Dir);
    EXPECT_EQ(r.Status, 2);
    EXPECT_NE(r.Err.find("palettra-convert: run-length compression is a BMP storage format\n"), std::string::npos)
        << r.Err;
    EXPECT_TRUE(r.Out.empty());
  }
  // The refusal comes before anything is read or written, so the directory holds only what the
  // test created.
  EXPECT_EQ(Entries(Dir), (std::vector<std::string>{"in.png", "out"}));
  EXPECT_TRUE(Entries(Dir / "out").empty());
  // Written as BMP, the same target is fine.
  EXPECT_EQ(RunCli({"-q", "-f", "8rle", "--output-format", "bmp", "--fallback", "in.png", "x.png"}, {}, Dir).Status, 0);
}

// The output must equal the library's result with the same background and differ from the default
// white one, which shows the option reaches the loader. "12345" has only five hex digits, so it is
// a usage error.
TEST_F(CliPicture, TransparencyIsCompositedOverTheBackgroundOption) {
  const Bytes input = OneOfEach()[0].second;  // RGBA
  Put("in.png", input);
  ASSERT_EQ(RunCli({"-q", "--background", "#102030", "in.png", "out.bmp"}, {}, Dir).Status, 0);
  EXPECT_EQ(ReadBytes(Dir / "out.bmp"), LibraryBmp(input, lpf24Bit, 0x102030));
  EXPECT_NE(ReadBytes(Dir / "out.bmp"), LibraryBmp(input, lpf24Bit));
  const RunResult bad = RunCli({"--background", "12345", "in.png", "x.bmp"}, {}, Dir);
  EXPECT_EQ(bad.Status, 2);
  EXPECT_NE(bad.Err.find("invalid background colour '12345'"), std::string::npos) << bad.Err;
}

// An icon: 150 RGBA colours, a quarter of the pixels fully transparent in
// colours of their own, some half transparent.
testing_support::PngPicture Icon() {
  // The alpha depends on the colour's index: 0 for the first 20 colours, 64 + i for the next 20
  // (for example, i = 25 gives 89), and 255 for the rest.
  std::mt19937 rng(4);
  std::vector<std::array<uint16_t, 4>> colours;
  for (int i = 0; i < 150; ++i)
    colours.push_back({uint16_t(rng() & 255), uint16_t(rng() & 255), uint16_t(rng() & 255),
                       uint16_t(i < 20 ? 0 : i < 40 ? 64 + i : 255)});
  testing_support::PngPicture png{kW, kH, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {}, {}, {}, {}};
  // Each pixel takes a random one of the 150 colours and appends its four samples.
  for (int p = 0; p < kW * kH; ++p)
    for (uint16_t v : colours[rng() % colours.size()]) png.Samples.push_back(v);
  return png;
}

// RGBA as 0xAARRGGBB words, invisible pixels all 0.
std::vector<uint32_t> Visible(const Bytes& Rgba) {
  // Fully transparent pixels become 0, so only their transparency is compared and not the colour
  // they hide; the i + 3 bound ignores a trailing partial pixel.
  std::vector<uint32_t> out;
  for (size_t i = 0; i + 3 < Rgba.size(); i += 4)
    out.push_back(Rgba[i + 3] == 0 ? 0
                                   : uint32_t(Rgba[i + 3]) << 24 | uint32_t(Rgba[i]) << 16 |
                                         uint32_t(Rgba[i + 1]) << 8 | Rgba[i + 2]);
  return out;
}

TEST_F(CliPicture, PngOutputsOfPaletteAndRgbaTargetsKeepTransparency) {
  const testing_support::PngPicture icon = Icon();
  Bytes source;
  // The 16-bit samples narrowed to bytes, in the same RGBA layout that libpng decodes.
  for (uint16_t v : icon.Samples) source.push_back(uint8_t(v));
  Put("icon.png", testing_support::EncodePng(icon));
  for (const char* format : {"8", "32"}) {
    SCOPED_TRACE(format);
    const std::string out = std::string("out-") + format + ".png";
    const RunResult r = RunCli({"-q", "-f", format, "icon.png", out}, {}, Dir);
    ASSERT_EQ(r.Status, 0) << r.Err;
    const testing_support::DecodedPng png = testing_support::DecodePngRgbaWithLibpng(ReadBytes(Dir / out));
    // An 8-bit target is written as a paletted PNG and a 32-bit target as RGBA.
    EXPECT_EQ(png.ColorType, std::string(format) == "8" ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB_ALPHA);
    EXPECT_EQ(Visible(png.Rgb), Visible(source)) << "150 RGBA colours fit: every pixel as it was";
  }
  // 16 entries cannot hold them: the alpha still holds where it was whole.
  ASSERT_EQ(RunCli({"-q", "-f", "4", "icon.png", "out-4.png"}, {}, Dir).Status, 0);
  const Bytes four = testing_support::DecodePngRgbaWithLibpng(ReadBytes(Dir / "out-4.png")).Rgb;
  // Index 3 of every 4-byte pixel is alpha. Only fully transparent and fully opaque pixels are
  // checked, because half-transparent ones may be merged when only 16 entries are available.
  for (size_t i = 3; i < source.size(); i += 4)
    if (source[i] == 0 || source[i] == 255) {
      ASSERT_EQ(four[i], source[i]) << "pixel " << i / 4;
    }
}

// BMP output has no alpha, so the icon is composited over the default white. For PNG outputs, the
// 8-bit target with an explicit --background and the 24-bit target without one are both
// composited, and the expected pixels come from the library's BMP with the matching background.
TEST_F(CliPicture, BmpOutputsAndAnExplicitBackgroundComposite) {
  const Bytes input = testing_support::EncodePng(Icon());
  Put("icon.png", input);
  ASSERT_EQ(RunCli({"-q", "-f", "8", "-m", "fine", "icon.png", "out.bmp"}, {}, Dir).Status, 0);
  EXPECT_EQ(ReadBytes(Dir / "out.bmp"), LibraryBmp(input, lpf8Bit));
  for (const char* format : {"8", "24"}) {
    SCOPED_TRACE(format);
    const std::vector<std::string> background{"--background", "102030"};
    std::vector<std::string> args{"-q", "-m", "fine", "-f", format, "icon.png", "over.png"};
    if (std::string(format) == "8") args.insert(args.end(), background.begin(), background.end());
    ASSERT_EQ(RunCli(args, {}, Dir).Status, 0);
    const Bytes png = ReadBytes(Dir / "over.png");
    EXPECT_EQ(testing_support::DecodePngWithLibpng(png).ColorType,
              std::string(format) == "8" ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB);
    const auto fromPng = LoadAny(png);
    TMemoryStream bmp(LibraryBmp(input, std::string(format) == "8" ? lpf8Bit : lpf24Bit,
                                 std::string(format) == "8" ? 0x102030 : 0xFFFFFF));
    TLuDIB composited;
    composited.LoadFromStream(&bmp);
    EXPECT_EQ(PictureColors(fromPng->InternalDIB->Data), PictureColors(composited.InternalDIB->Data));
    // Removed so the next pass starts without an existing over.png.
    fs::remove(Dir / "over.png");
  }
  // A 32-bit target has no BMP form, so asking for it with a .bmp output is a usage error.
  const RunResult r = RunCli({"-f", "32", "icon.png", "x.bmp"}, {}, Dir);
  EXPECT_EQ(r.Status, 2);
  EXPECT_NE(r.Err.find("32-bit RGBA is a PNG format"), std::string::npos) << r.Err;
}

// Each line names the container first, followed by details particular to that format.
TEST_F(CliPicture, InfoNamesTheContainerAndItsDetails) {
  std::vector<std::string> args{"--info"};
  for (const auto& [name, bytes] : OneOfEach()) {
    Put(name, bytes);
    args.push_back(name);
  }
  const RunResult r = RunCli(args, {}, Dir);
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.OutText(),
            "photo.png: PNG, 21 x 13, 8-bit RGBA\n"
            "photo.jpg: JPEG, 21 x 13, colour 4:2:0, progressive\n"
            "photo.gif: GIF, 21 x 13, 4-bit palette, 16 entries, transparency\n"
            "photo.webp: WebP, 21 x 13, lossless\n"
            "photo.tif: TIFF, 21 x 13, 8-bit RGB\n");
}

// An ancillary chunk under a wrong CRC is left out of the reading; -v says so.
TEST_F(CliPicture, AChunkLeftOutForItsCrcIsSaidUnderVerbose) {
  // PNG signature (8 bytes) plus the IHDR chunk (4 length + 4 type + 13 data + 4 CRC = 25) puts
  // the insertion point at byte 33. The inserted tEXt chunk has 4 data bytes and a zero CRC that
  // does not match them.
  Bytes png = OneOfEach()[0].second;
  const Bytes badText{0, 0, 0, 4, 't', 'E', 'X', 't', 'a', 0, 'b', 'c', 0, 0, 0, 0};
  png.insert(png.begin() + 33, badText.begin(), badText.end());  // after the signature and IHDR
  Put("photo.png", png);
  const RunResult plain = RunCli({"photo.png", "plain.bmp"}, {}, Dir);
  EXPECT_EQ(plain.Status, 0);
  EXPECT_EQ(plain.Err, "");
  const RunResult verbose = RunCli({"-v", "photo.png", "verbose.bmp"}, {}, Dir);
  EXPECT_EQ(verbose.Status, 0);
  EXPECT_TRUE(Contains(verbose.Err, "photo.png: the tEXt chunk has a bad CRC and was left out\n")) << verbose.Err;
  // Leaving the chunk out changes nothing in the output; -v only adds the message.
  EXPECT_EQ(ReadBytes(Dir / "verbose.bmp"), ReadBytes(Dir / "plain.bmp"));
}

TEST_F(CliPicture, MalformedPicturesFailWithTheirFormatsMessageAndNoOutput) {
  for (const auto& [name, bytes] : OneOfEach()) {
    SCOPED_TRACE(name);
    // Half of each file cuts every format in its data.
    Put(name, Bytes(bytes.begin(), bytes.begin() + bytes.size() / 2));
    const RunResult r = RunCli({"-q", name, "out.bmp"}, {}, Dir);
    EXPECT_EQ(r.Status, 1);
    // rfind at position 0 tests that the message starts with the prefix and "Invalid ".
    EXPECT_EQ(r.Err.rfind("palettra-convert: " + name + ": Invalid ", 0), 0u) << r.Err;
    // Exactly one newline means the format libraries wrote nothing to standard error themselves.
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << "libraries print nothing themselves: " << r.Err;
    EXPECT_FALSE(fs::exists(Dir / "out.bmp"));
  }
  // Text that matches no picture signature gets the shared unknown-type message, even though the
  // output name asks for PNG.
  Put("notes.txt", Bytes{'h', 'e', 'l', 'l', 'o'});
  const RunResult r = RunCli({"-q", "notes.txt", "out.png"}, {}, Dir);
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, std::string("palettra-convert: notes.txt: ") + kUnknownPictureMessage + "\n");
}

}  // namespace
