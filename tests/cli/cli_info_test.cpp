// --info: the line printed for each kind of file, and how unreadable files
// among readable ones are reported.
#include "tests/cli/CliHarness.h"
#include "tests/support/PictureFixtures.h"

using namespace cli_test;
using testing_support::BmpLayout;
using testing_support::BuildBmp;
using testing_support::RampColors;

namespace {

// One parameter of the InfoLines suite: Name becomes the test's name and Line is the exact text
// expected after the "file.bmp: " prefix.
struct InfoCase {
  const char* Name;
  BmpLayout Bmp;
  const char* Line;  // what follows "file.bmp: "
};

// Builds a BmpLayout from the fields these cases vary, so each case fits on a few lines; Masks is
// left empty except for the bit-fields case, where it carries the three channel masks.
BmpLayout Layout(uint32_t HeaderSize, int32_t W, int32_t H, uint16_t Bits, uint32_t Compression, uint32_t ClrUsed,
             std::vector<RGBQUAD> Colors, std::vector<uint8_t> Pixels, std::vector<uint32_t> Masks = {}) {
  BmpLayout s;
  s.HeaderSize = HeaderSize;
  s.Width = W;
  s.Height = H;
  s.BitCount = Bits;
  s.Compression = Compression;
  s.ClrUsed = ClrUsed;
  s.Colors = std::move(Colors);
  s.Pixels = std::move(Pixels);
  s.Masks = std::move(Masks);
  return s;
}

// Compression 1, 2 and 3 are the BMP RLE8, RLE4 and bit-fields codes. The expected lines show how
// the header is read: a colour count of 0 at 4 bits is reported as 16 entries (2^4), a negative
// height such as -2 is reported as "top-down" with height 2, and a 32-bit bit-fields file is
// reported as 24-bit with its stored depth in parentheses.
const InfoCase kInfoCases[] = {
    {"rle8 with three colours",
     Layout(40, 4, 2, 8, 1, 3, RampColors(3), {4, 1, 0, 0, 4, 2, 0, 1}),
     "4 x 2, 8-bit RLE, 3 colour-table entries, bottom-up, 40-byte info header"},
    {"rle4 with no colour count",
     Layout(40, 4, 1, 4, 2, 0, RampColors(16), {4, 0x12, 0, 1}),
     "4 x 1, 4-bit RLE, 16 colour-table entries, bottom-up, 40-byte info header"},
    {"top down 24 bit in a v5 header",
     Layout(124, 2, -2, 24, 0, 0, {}, std::vector<uint8_t>(16, 0x80)),
     "2 x 2, 24-bit, no colour table, top-down, 124-byte V5 header"},
    {"core header 1 bit", Layout(12, 3, 1, 1, 0, 0, RampColors(2), {0xA0, 0, 0, 0}),
     "3 x 1, 1-bit, 2 colour-table entries, bottom-up, 12-byte core header"},
    {"32 bit bit fields widened on load",
     Layout(40, 1, 1, 32, 3, 0, {}, {1, 2, 3, 0}, {0xFF0000, 0xFF00, 0xFF}),
     "1 x 1, 24-bit (32-bit in the file), no colour table, bottom-up, 40-byte info header"},
    {"8 bit in a v4 header", Layout(108, 4, 1, 8, 0, 1, RampColors(1), {0, 0, 0, 0}),
     "4 x 1, 8-bit, 1 colour-table entry, bottom-up, 108-byte V4 header"},
};

// Joins the CliTest harness (Put, RunCli, Dir) with a gtest value parameter, so each kInfoCases
// entry runs as its own test.
class InfoLines : public CliTest, public testing::WithParamInterface<InfoCase> {};

TEST_P(InfoLines, NameTheStoredFormatAndWhatTheFileSaid) {
  const InfoCase& c = GetParam();
  Put("file.bmp", BuildBmp(c.Bmp));
  // Empty standard input; the working directory is Dir, so the relative name given to Put
  // resolves.
  const RunResult r = RunCli({"--info", "file.bmp"}, {}, Dir);
  EXPECT_EQ(r.Status, 0) << r.Err;
  // The whole standard output must be that single line ending in a newline, with nothing else
  // printed.
  EXPECT_EQ(r.OutText(), std::string("file.bmp: ") + c.Line + "\n");
  EXPECT_TRUE(r.Err.empty()) << r.Err;
}

// gtest accepts only letters, digits and underscores in parameter names, so every other character
// becomes '_'; for example "rle8 with three colours" becomes "rle8_with_three_colours". The cast
// to unsigned char keeps std::isalnum defined for bytes above 127.
INSTANTIATE_TEST_SUITE_P(Cli, InfoLines, testing::ValuesIn(kInfoCases), [](const auto& Info) {
  std::string n = Info.param.Name;
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

// One failing file makes the exit status 1 but does not stop the run. Standard output holds lines
// only for the files that could be described, and standard error holds one prefixed line per
// failure, both in argument order.
TEST_F(CliTest, InfoReportsEachBadFileAndStillDescribesTheOthers) {
  Put("a.bmp", PhotoBmp(5, 3));
  // Twenty bytes that start with text rather than a picture signature, which produces the
  // unknown-type message.
  Put("text.bmp", Bytes{'h', 'e', 'l', 'l', 'o', '\n', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  const Bytes whole = PhotoBmp(5, 3);
  // Cut within its headers; one cut within its pixels is still described
  // (only the headers are read).
  Put("short.bmp", Bytes(whole.begin(), whole.begin() + 30));
  // Dropping the last 7 bytes removes only pixel data, so the file is still described exactly as
  // the whole file is.
  Put("cut.bmp", Bytes(whole.begin(), whole.end() - 7));
  // This 8-bit layout carries compression 2, the RLE4 code. The header is rejected, and the
  // expected message shows the rejection comes from the pixel-format check.
  Put("odd.bmp", BuildBmp(Layout(40, 4, 1, 8, 2, 2, RampColors(2), {4, 1, 0, 1})));
  Put("b.bmp", PhotoBmp(7, 2));
  const RunResult r =
      RunCli({"--info", "a.bmp", "missing.bmp", "text.bmp", "short.bmp", "cut.bmp", "odd.bmp", "b.bmp"}, {}, Dir);
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.OutText(),
            "a.bmp: 5 x 3, 24-bit, no colour table, bottom-up, 40-byte info header\n"
            "cut.bmp: 5 x 3, 24-bit, no colour table, bottom-up, 40-byte info header\n"
            "b.bmp: 7 x 2, 24-bit, no colour table, bottom-up, 40-byte info header\n");
  EXPECT_EQ(r.Err,
            "palettra-convert: missing.bmp: Cannot open file \"missing.bmp\". No such file or directory\n"
            "palettra-convert: text.bmp: Unknown file type: not a BMP, PNG, JPEG, GIF, WebP or TIFF picture\n"
            "palettra-convert: short.bmp: Stream read error\n"
            "palettra-convert: odd.bmp: TLuInternalDIB.GetPixelFormat: Invalid DIB(8Bit)\n");
}

// Only the headers are read: a file cut in its pixels is described as the
// whole file is, while converting it is refused.
TEST_F(CliTest, InfoDescribesAFileCutAfterItsHeaders) {
  using namespace testing_support;
  // A 40 x 30 RGB raster filled with a deterministic pattern, so the lossy encoders get varied
  // content; for example, sample 7 is 7*37 % 251 = 8.
  Raster photo{40, 30, 3, Bytes(40 * 30 * 3)};
  for (size_t i = 0; i < photo.Samples.size(); ++i) photo.Samples[i] = uint8_t(i * 37 % 251);
  // Samples are appended separately from the raster, one value per byte of the raster.
  PngPicture png{40, 30, 2, 8, true, {}, {}, {}, {}};  // RGB, interlaced
  for (uint8_t v : photo.Samples) png.Samples.push_back(v);
  const std::pair<const char*, Bytes> files[] = {{"photo.bmp", PhotoBmp(40, 30)},
                                                 {"photo.png", EncodePng(png)},
                                                 {"photo.jpg", EncodeJpeg(photo, 90, true)},
                                                 {"photo.webp", EncodeWebP(photo, false)}};
  for (const auto& [name, whole] : files) {
    SCOPED_TRACE(name);
    const std::string cut = std::string("cut-") + name;
    Put(name, whole);
    // Keeps the first three fifths of the file; for example, a 1000-byte file is cut to 600 bytes.
    // The long cast gives the iterator an integer offset of a signed type.
    Put(cut, Bytes(whole.begin(), whole.begin() + long(whole.size() * 3 / 5)));
    const RunResult full = RunCli({"--info", name}, {}, Dir), part = RunCli({"--info", cut}, {}, Dir);
    EXPECT_EQ(part.Status, 0) << part.Err;
    // The file name is the only thing that differs, so the cut file's line must be the full file's
    // line with "cut-" in front.
    EXPECT_EQ(part.OutText(), "cut-" + full.OutText());
    // Converting needs the pixels, so the same cut file fails with status 1.
    EXPECT_EQ(RunCli({cut, "out.bmp"}, {}, Dir).Status, 1);
  }
}

TEST_F(CliTest, InfoReadsStandardInput) {
  // "-" names standard input; the picture bytes are passed as the child's stdin, and the line is
  // labelled "(standard input)".
  const RunResult r = RunCli({"--info", "-"}, PhotoBmp(9, 4));
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.OutText(), "(standard input): 9 x 4, 24-bit, no colour table, bottom-up, 40-byte info header\n");
}

}  // namespace
