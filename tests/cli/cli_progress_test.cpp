// The progress display: drawn on standard error only when it is a terminal
// and the run is not quiet, driven by the colour reductions' notices, with a
// file counter for batches; always cleared before the program ends.
#include "tests/cli/CliHarness.h"

using namespace cli_test;

namespace {

// Carriage return followed by the terminal's erase-to-end-of-line sequence. The display ends with
// it so the terminal line is left blank, and an error line starts with it so it never shares a
// line with a half-drawn bar.
constexpr const char* kClearLine = "\r\x1b[K";

// The size check comes first so that Text.size() - Tail.size() cannot wrap around when Text is
// shorter than Tail.
bool EndsWith(const std::string& Text, const std::string& Tail) {
  return Text.size() >= Tail.size() && Text.compare(Text.size() - Tail.size(), Tail.size(), Tail) == 0;
}

TEST_F(CliTest, AReductionDrawsItsNoticesOnTheTerminal) {
  Put("photo.bmp", PhotoBmp());
  // RunOnTerminal gives standard error a terminal, which is the one case where the bar is drawn;
  // the quiet test shows that a RunCli run draws nothing.
  const RunResult r = RunOnTerminal({"-f", "8", "photo.bmp", "out.bmp"}, Dir);
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_TRUE(Contains(r.Err, "photo.bmp: PixelFormat 24Bit -> 8Bit [")) << r.Err;
  // The bar is twenty cells wide and the percent is right-aligned in three columns, so 0% reads "]
  // 0%" and 50% reads "]  50%".
  EXPECT_TRUE(Contains(r.Err, "[....................]   0%")) << r.Err;
  EXPECT_TRUE(Contains(r.Err, "]  50%")) << r.Err;
  EXPECT_TRUE(Contains(r.Err, "]  99%")) << r.Err;
  EXPECT_TRUE(EndsWith(r.Err, kClearLine)) << r.Err;  // the line is gone at the end
  EXPECT_TRUE(r.Out.empty());
  EXPECT_EQ(LoadImage(Dir / "out.bmp")->GetPixelFormat(), lpf8Bit);
}

TEST_F(CliTest, FourBitReductionsCountSixteenSteps) {
  Put("photo.bmp", PhotoBmp());
  const RunResult r = RunOnTerminal({"-f", "4rle", "photo.bmp", "out.bmp"}, Dir);
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_TRUE(Contains(r.Err, "PixelFormat 24Bit -> 4BitRLE")) << r.Err;
  // A 4-bit reduction reports sixteen steps and the percent is truncated: 1/16 = 6.25 shows 6,
  // 2/16 = 12.5 shows 12, and 15/16 = 93.75 shows 93. The absence of 94 proves it is not rounded.
  for (const char* pct : {"]   6%", "]  12%", "]  50%", "]  93%"}) EXPECT_TRUE(Contains(r.Err, pct)) << pct;
  EXPECT_FALSE(Contains(r.Err, "]  94%"));
}

TEST_F(CliTest, ConversionsWithoutAReductionShowNothingForOneFile) {
  Put("photo.bmp", PhotoBmp());
  const RunResult r = RunOnTerminal({"-f", "1", "photo.bmp", "out.bmp"}, Dir);
  ASSERT_EQ(r.Status, 0);
  // A 1-bit conversion sends no reduction notices and a single file has no counter, so standard
  // error stays empty.
  EXPECT_EQ(r.Err, "");
}

TEST_F(CliTest, QuietOrNotATerminalMeansNoProgress) {
  Put("photo.bmp", PhotoBmp());
  const RunResult quiet = RunOnTerminal({"-q", "-f", "8", "photo.bmp", "a.bmp"}, Dir);
  ASSERT_EQ(quiet.Status, 0);
  EXPECT_EQ(quiet.Err, "");
  const RunResult piped = RunCli({"-f", "8", "photo.bmp", "b.bmp"}, {}, Dir);
  ASSERT_EQ(piped.Status, 0);
  EXPECT_EQ(piped.Err, "");
}

TEST_F(CliTest, ABatchCountsItsFilesAndKeepsErrorsOnLinesOfTheirOwn) {
  Put("a.bmp", PhotoBmp(30, 20));
  Put("b.bmp", PhotoBmp(20, 30));
  fs::create_directory(Dir / "out");
  // The counter counts every input, the failing one included, so the last file shows [3/3].
  const RunResult r = RunOnTerminal({"-f", "1", "a.bmp", "missing.bmp", "b.bmp", "--out-dir", "out"}, Dir);
  EXPECT_EQ(r.Status, 1);
  EXPECT_TRUE(Contains(r.Err, "[1/3] a.bmp")) << r.Err;
  EXPECT_TRUE(Contains(r.Err, "[3/3] b.bmp")) << r.Err;
  // The error line starts on a cleared line and ends with a newline.
  EXPECT_TRUE(Contains(r.Err, std::string(kClearLine) +
                                  "palettra-convert: missing.bmp: Cannot open file \"missing.bmp\". "
                                  "No such file or directory\r\n"))
      << r.Err;
  EXPECT_TRUE(EndsWith(r.Err, kClearLine)) << r.Err;
  // The failure in the middle does not stop the batch; both good files are written.
  EXPECT_EQ(Entries(Dir / "out"), (std::vector<std::string>{"a.bmp", "b.bmp"}));
}

TEST_F(CliTest, ImageDataIsNeverWrittenToATerminal) {
  Put("photo.bmp", PhotoBmp(8, 8));
  // The extra argument gives standard output a terminal as well; "-" as OUTPUT names standard
  // output.
  const RunResult r = RunOnTerminal({"photo.bmp", "-"}, Dir, /*StdoutOnTerminal=*/true);
  EXPECT_EQ(r.Status, 1);
  EXPECT_TRUE(Contains(r.Err, "palettra-convert: photo.bmp: standard output is a terminal; "
                              "redirect it or name an OUTPUT file"))
      << r.Err;
  // Every BMP file begins with "BM", so its absence shows that no image bytes reached standard
  // error either.
  EXPECT_FALSE(Contains(r.Err, "BM"));
}

}  // namespace
