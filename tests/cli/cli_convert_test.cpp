// Conversions through the built converter: every format and method writes
// the asked format, byte for byte what the library's graphic object writes
// for the same request (the desktop program's one-pass command), from files
// and through standard input and output.
#include "palettra/LuDIB.h"
#include "dib/convert/halftone.h"
#include "dib/convert/reduce_exact.h"
#include "tests/cli/CliHarness.h"
#include "tests/support/Records.h"

using namespace cli_test;

namespace {

// The one-pass command done in process: load, method, mask, format, save.
Bytes LibraryConversion(const Bytes& Source, TLuPixelFormat Format, TLuConvertMode Mode,
                        COLORREF Mask = RGB(255, 255, 255), TLuConvertOptions Options = {}) {
  TLuDIB image;
  TMemoryStream in(Source);
  image.LoadFromStream(&in);
  image.ConvertMode = Mode;
  image.ConvertOptions = Options;
  image.MaskColor = Mask;
  image.SetPixelFormat(Format);
  TMemoryStream out;
  image.SaveToStream(&out);
  return out.Bytes();
}

// Name labels the test instance, Format and Method are the -f and -m arguments given to the
// converter, Asked is the format handed to the library for the reference bytes, and Written is the
// format the output must report when loaded again; Asked and Written differ only in the two
// halftone rows, which are written as 8 and 1 bit.
struct FormatCase {
  const char* Name;
  const char* Format;
  const char* Method;
  TLuPixelFormat Asked;
  TLuPixelFormat Written;
};

// A Method of "fine" selects lcmHigh for the reference conversion, and any other value selects
// lcmLow. Each row therefore sets both the converter's flag and the library mode it must match.
const FormatCase kFormatCases[] = {
    {"1 bit", "1", "normal", lpf1Bit, lpf1Bit},
    {"4 bit normal", "4", "normal", lpf4Bit, lpf4Bit},
    {"4 bit fine", "4", "fine", lpf4Bit, lpf4Bit},
    {"4 bit rle normal", "4rle", "normal", lpf4BitRLE, lpf4BitRLE},
    {"4 bit rle fine", "4rle", "fine", lpf4BitRLE, lpf4BitRLE},
    {"8 bit normal", "8", "normal", lpf8Bit, lpf8Bit},
    {"8 bit fine", "8", "fine", lpf8Bit, lpf8Bit},
    {"8 bit rle normal", "8rle", "normal", lpf8BitRLE, lpf8BitRLE},
    {"8 bit rle fine", "8rle", "fine", lpf8BitRLE, lpf8BitRLE},
    {"24 bit", "24", "fine", lpf24Bit, lpf24Bit},
    {"halftone", "halftone", "normal", lpfHalftone, lpf8Bit},
    {"black and white halftone", "halftone-bw", "fine", lpfHalftoneBW, lpf1Bit},
};

// Each instance gets the scratch folder of CliTest, and GetParam supplies one FormatCase.
class Formats : public CliTest, public testing::WithParamInterface<FormatCase> {};

// The converter's standard error is a pipe and not a terminal, so any text there fails the run.
TEST_P(Formats, WriteTheAskedFormatAsTheLibraryDoes) {
  const FormatCase& c = GetParam();
  const Bytes photo = PhotoBmp();
  Put("photo.bmp", photo);
  const RunResult r = RunCli({"-f", c.Format, "-m", c.Method, "photo.bmp", "out.bmp"}, {}, Dir);
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_TRUE(r.Err.empty()) << r.Err;  // not a terminal: no progress, no notes
  EXPECT_TRUE(r.Out.empty());

  const Bytes written = ReadBytes(Dir / "out.bmp");
  const auto image = LoadImage(written);
  EXPECT_EQ(image->GetPixelFormat(), c.Written);
  EXPECT_EQ(image->Width, 96);
  EXPECT_EQ(image->Height, 64);
  EXPECT_EQ(written, LibraryConversion(photo, c.Asked, std::string(c.Method) == "fine" ? lcmHigh : lcmLow));
  if (c.Asked == lpfHalftone) {
    // The palette must hold at least 215 entries before the loop reads the first
    // kHalftonePalette.size() of them by index. The reserved byte of each entry is not compared.
    ASSERT_GE(image->Data.Header.biClrUsed, 215u);
    for (size_t i = 0; i < kHalftonePalette.size(); ++i) {
      EXPECT_EQ(image->Data.Colors[i].rgbRed, kHalftonePalette[i].rgbRed) << i;
      EXPECT_EQ(image->Data.Colors[i].rgbGreen, kHalftonePalette[i].rgbGreen) << i;
      EXPECT_EQ(image->Data.Colors[i].rgbBlue, kHalftonePalette[i].rgbBlue) << i;
    }
  }
  // Only the source and the output may remain, so a save that left a temporary beside out.bmp
  // fails here.
  EXPECT_EQ(Entries(Dir), (std::vector<std::string>{"out.bmp", "photo.bmp"}));
}

// Google Test parameter names allow only letters, digits and underscores, so every other character
// becomes an underscore: "4 bit rle fine" becomes 4_bit_rle_fine.
INSTANTIATE_TEST_SUITE_P(Cli, Formats, testing::ValuesIn(kFormatCases), [](const auto& Info) {
  std::string n = Info.param.Name;
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

// Both runs use the same source and format, and only -m differs. Different bytes show that the
// method is not dropped on its way to the reduction.
TEST_F(CliTest, TheMethodReachesTheReduction) {
  Put("photo.bmp", PhotoBmp());
  ASSERT_EQ(RunCli({"-f", "8", "-m", "normal", "photo.bmp", "normal.bmp"}, {}, Dir).Status, 0);
  ASSERT_EQ(RunCli({"-f", "8", "-m", "fine", "photo.bmp", "fine.bmp"}, {}, Dir).Status, 0);
  EXPECT_NE(ReadBytes(Dir / "normal.bmp"), ReadBytes(Dir / "fine.bmp"));
}

// Auto, the default, keeps a few-colour picture exactly (as exact does) and
// reduces a photograph exactly as best does; exact refuses the photograph.
TEST_F(CliTest, AutoIsTheDefaultAndKeepsFewColoursExactly) {
  // Twelve flat colours laid out in blocks 8 wide and 5 high, so the picture fits a 16-entry 4-bit
  // palette exactly. At x = 17, y = 12 the index is (2 + 2) % 12 = 4, which is black.
  static const uint32_t kFlat[12] = {0xFFFFFF, 0x1F4E79, 0xE8E8E8, 0x2E75B6, 0x000000, 0xC00000,
                                     0xFFC000, 0x70AD47, 0x7F7F7F, 0xF2F2F2, 0x5B9BD5, 0xED7D31};
  const Bytes shot = Bmp24(90, 40, [](int32_t x, int32_t y) { return kFlat[(x / 8 + y / 5) % 12]; });
  Put("shot.bmp", shot);
  Put("photo.bmp", PhotoBmp());
  ASSERT_EQ(RunCli({"-f", "4", "shot.bmp", "default.bmp"}, {}, Dir).Status, 0);
  ASSERT_EQ(RunCli({"-f", "4", "-m", "exact", "shot.bmp", "exact.bmp"}, {}, Dir).Status, 0);
  EXPECT_EQ(ReadBytes(Dir / "default.bmp"), ReadBytes(Dir / "exact.bmp"));
  EXPECT_EQ(testing_support::PictureColors(LoadImage(Dir / "default.bmp")->Data),
            testing_support::PictureColors(LoadImage(shot)->Data));
  // Because fine output differs from the default, auto cannot be choosing fine for a picture with
  // few colours.
  EXPECT_NE(ReadBytes(Dir / "default.bmp"), LibraryConversion(shot, lpf4Bit, lcmHigh)) << "fine averages colours";

  // default.bmp already exists from the first run, and --force is passed for this second write to
  // it.
  ASSERT_EQ(RunCli({"-f", "8rle", "photo.bmp", "default.bmp", "--force"}, {}, Dir).Status, 0);
  EXPECT_EQ(ReadBytes(Dir / "default.bmp"), LibraryConversion(PhotoBmp(), lpf8BitRLE, lcmBest));

  const RunResult refused = RunCli({"-f", "8", "-m", "exact", "photo.bmp", "refused.bmp"}, {}, Dir);
  EXPECT_EQ(refused.Status, 1);
  // The expected message names the distinct-colour count that the library reports for the loaded
  // photograph, so the test follows PhotoBmp if its drawing changes.
  const int64_t colours = CountDistinctColors(LoadImage(PhotoBmp())->Data);
  EXPECT_TRUE(Contains(refused.Err, "photo.bmp: " + std::to_string(colours) +
                                        " colours do not fit in an 8-bit palette"))
      << refused.Err;
  EXPECT_FALSE(fs::exists(Dir / "refused.bmp"));
}

// --dither fs reaches the library's flag (none is the default and changes
// nothing); a dithered RLE output that does not pay is refused, or written
// uncompressed with --fallback.
TEST_F(CliTest, DitherReachesTheReductionAndRleStillRefusesOrFallsBack) {
  const Bytes photo = PhotoBmp();
  Put("photo.bmp", photo);
  ASSERT_EQ(RunCli({"-f", "4", "-m", "fine", "--dither", "fs", "photo.bmp", "fs.bmp"}, {}, Dir).Status, 0);
  ASSERT_EQ(RunCli({"-f", "4", "-m", "fine", "--dither=none", "photo.bmp", "none.bmp"}, {}, Dir).Status, 0);
  // The reference differs from the default options only by the aggregate {lkcNever, true}, which
  // --dither fs must produce. --dither=none must match the default options.
  EXPECT_EQ(ReadBytes(Dir / "fs.bmp"), LibraryConversion(photo, lpf4Bit, lcmHigh, RGB(255, 255, 255), {lkcNever, true}));
  EXPECT_EQ(ReadBytes(Dir / "none.bmp"), LibraryConversion(photo, lpf4Bit, lcmHigh));
  EXPECT_NE(ReadBytes(Dir / "fs.bmp"), ReadBytes(Dir / "none.bmp"));

  // Fine noise dithered to 16 colours: no run-length encoding pays.
  const Bytes noisy = Bmp24(64, 32, [](int32_t x, int32_t y) {
    const uint32_t v = uint32_t(x * 7 + y * 13) * 2654435761u;
    // The mask keeps each channel below 64. This gives many nearby colours that dithering
    // scatters, so runs stay short.
    return (v >> 8) & 0x3F3F3F;
  });
  Put("noisy.bmp", noisy);
  const RunResult refused = RunCli({"-f", "4rle", "-m", "normal", "--dither", "fs", "noisy.bmp", "r.bmp"}, {}, Dir);
  EXPECT_EQ(refused.Status, 1);
  EXPECT_TRUE(Contains(refused.Err, "Convert4BitRGBTo4BitRLE: Compression Failed")) << refused.Err;
  EXPECT_FALSE(fs::exists(Dir / "r.bmp"));
  const RunResult fallback =
      RunCli({"-f", "4rle", "-m", "normal", "--dither", "fs", "--fallback", "noisy.bmp", "f.bmp"}, {}, Dir);
  ASSERT_EQ(fallback.Status, 0) << fallback.Err;
  // With --fallback the converter writes plain 4 bit rather than 4-bit RLE, using the normal
  // method (lcmLow) and the same dither options.
  EXPECT_EQ(ReadBytes(Dir / "f.bmp"), LibraryConversion(noisy, lpf4Bit, lcmLow, RGB(255, 255, 255), {lkcNever, true}));
}

TEST_F(CliTest, NothingIsCompressedOrReducedThatWasNotAsked) {
  // An 8-bit source asked for 8 bits stays uncompressed with its own colours;
  // the default format is 24 bits.
  const Bytes noisy = NoisyBmp8(16, 8);
  Put("noisy.bmp", noisy);
  ASSERT_EQ(RunCli({"-f", "8", "noisy.bmp", "same.bmp"}, {}, Dir).Status, 0);
  EXPECT_EQ(ReadBytes(Dir / "same.bmp"), LibraryConversion(noisy, lpf8Bit, lcmLow));
  const auto same = LoadImage(Dir / "same.bmp");
  EXPECT_EQ(same->GetPixelFormat(), lpf8Bit);
  EXPECT_EQ(same->Data.Header.biClrUsed, 256u);

  // Without -f the output is 24 bit. Its colours must equal the 8-bit copy's pixel for pixel, so
  // the widening loses nothing.
  ASSERT_EQ(RunCli({"noisy.bmp", "wide.bmp"}, {}, Dir).Status, 0);
  const auto wide = LoadImage(Dir / "wide.bmp");
  EXPECT_EQ(wide->GetPixelFormat(), lpf24Bit);
  EXPECT_EQ(testing_support::PictureColors(wide->Data), testing_support::PictureColors(same->Data));
}

TEST_F(CliTest, MaskColourPicksThePixelsThatTurnWhite) {
  // Left half pure red, right half almost red: only exact red becomes white.
  Put("red.bmp", Bmp24(8, 2, [](int32_t x, int32_t) -> uint32_t { return x < 4 ? 0xFF0000 : 0xFE0000; }));
  ASSERT_EQ(RunCli({"-f", "1", "--mask-color", "ff0000", "red.bmp", "mono.bmp"}, {}, Dir).Status, 0);
  const auto mono = LoadImage(Dir / "mono.bmp");
  ASSERT_EQ(mono->GetPixelFormat(), lpf1Bit);
  // Only pixels equal to the mask colour become white, and every other pixel becomes black (0).
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 8; ++x)
      EXPECT_EQ(testing_support::PixelColor(mono->Data, x, y), x < 4 ? 0xFFFFFFu : 0u) << x << "," << y;
  // The default mask is white: nothing here is white.
  ASSERT_EQ(RunCli({"-f", "1", "red.bmp", "black.bmp"}, {}, Dir).Status, 0);
  const auto black = LoadImage(Dir / "black.bmp");
  for (uint32_t c : testing_support::PictureColors(black->Data)) EXPECT_EQ(c, 0u);
}

TEST_F(CliTest, StandardInputAndOutputCarryTheImage) {
  // A 40 x 30 picture keeps the standard input and output runs small.
  const Bytes photo = PhotoBmp(40, 30);
  Put("photo.bmp", photo);
  // The file-to-file run gives the reference bytes. Each combination of "-" for input or output
  // must reproduce them exactly.
  ASSERT_EQ(RunCli({"-f", "8rle", "photo.bmp", "file.bmp"}, {}, Dir).Status, 0);
  const Bytes expected = ReadBytes(Dir / "file.bmp");

  const RunResult both = RunCli({"-f", "8rle", "-", "-"}, photo, Dir);
  ASSERT_EQ(both.Status, 0) << both.Err;
  EXPECT_EQ(both.Out, expected);
  EXPECT_TRUE(both.Err.empty());

  const RunResult toStdout = RunCli({"-f", "8rle", "photo.bmp", "-"}, {}, Dir);
  ASSERT_EQ(toStdout.Status, 0) << toStdout.Err;
  EXPECT_EQ(toStdout.Out, expected);

  const RunResult fromStdin = RunCli({"-f", "8rle", "-", "in.bmp"}, photo, Dir);
  ASSERT_EQ(fromStdin.Status, 0) << fromStdin.Err;
  EXPECT_TRUE(fromStdin.Out.empty());
  EXPECT_EQ(ReadBytes(Dir / "in.bmp"), expected);
}

TEST_F(CliTest, AFailedConversionToStandardOutputWritesNothingThere) {
  // NoisyBmp8 with its defaults is 64 x 32 random indices, so 8-bit RLE does not pay and no
  // --fallback is given. The run must fail before writing any byte to standard output.
  const RunResult r = RunCli({"-f", "8rle", "-", "-"}, NoisyBmp8(), Dir);
  EXPECT_EQ(r.Status, 1);
  EXPECT_TRUE(r.Out.empty());
  // With standard input as the source, the message names it "(standard input)". It carries both
  // the advice and the library's exception text.
  EXPECT_EQ(r.Err,
            "palettra-convert: (standard input): run-length encoding would make the image larger than "
            "uncompressed; --fallback writes it uncompressed instead (Convert8BitRGBTo8BitRLE: Compression Failed)\n");
}

TEST_F(CliTest, VerboseNamesBothFormatsAndBothSizes) {
  Put("photo.bmp", PhotoBmp());
  // With -v the standard error carries one line: both file names, both format names, and both
  // sizes as measured on disk after the run.
  const RunResult r = RunCli({"-v", "-f", "8rle", "photo.bmp", "out.bmp"}, {}, Dir);
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Err, "photo.bmp -> out.bmp: 24-bit -> 8-bit RLE, " +
                       std::to_string(fs::file_size(Dir / "photo.bmp")) + " -> " +
                       std::to_string(fs::file_size(Dir / "out.bmp")) + " bytes\n");
  EXPECT_TRUE(r.Out.empty());
}

}  // namespace
