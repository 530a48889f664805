// Nothing is ever lost: refused encodings, existing outputs, the input as
// its own output, bad files among good ones in a batch, and failed saves all
// leave every existing file as it was and no temporary behind.
#include "tests/cli/CliHarness.h"

using namespace cli_test;

namespace {

// Eight recognisable bytes, not an image, used as the content of a file that a failed run must
// leave untouched.
const Bytes kPrevious{'p', 'r', 'e', 'v', 'i', 'o', 'u', 's'};

TEST_F(CliTest, ARefusedEncodingFailsThatFileAndWritesNothing) {
  Put("noisy.bmp", NoisyBmp8());
  // NoisyBmp8 yields an image whose run-length encoding would be larger than the plain form.
  // Without --fallback that refusal fails the file with status 1.
  const RunResult r = RunCli({"-f", "8rle", "noisy.bmp", "out.bmp"}, {}, Dir);
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err,
            "palettra-convert: noisy.bmp: run-length encoding would make the image larger than uncompressed; "
            "--fallback writes it uncompressed instead (Convert8BitRGBTo8BitRLE: Compression Failed)\n");
  // Only the input remains in the folder: a refusal leaves no output and no temporary.
  EXPECT_EQ(Entries(Dir), std::vector<std::string>{"noisy.bmp"});

  // With --force over an existing file the old file stays as it was.
  Put("old.bmp", kPrevious);
  // --force permits replacing old.bmp, but the refused encoding still fails before anything
  // replaces it.
  EXPECT_EQ(RunCli({"-f", "8rle", "--force", "noisy.bmp", "old.bmp"}, {}, Dir).Status, 1);
  EXPECT_EQ(ReadBytes(Dir / "old.bmp"), kPrevious);
  EXPECT_TRUE(Temporaries(Dir).empty());
}

// One fallback scenario. Format is the -f spelling requested, Written is the pixel format the
// result must have, and Note is the exact standard error text expected.
struct FallbackCase {
  const char* Name;
  const char* Format;
  TLuPixelFormat Written;
  const char* Note;
};

const FallbackCase kFallbackCases[] = {
    {"rle8 becomes 8 bit", "8rle", lpf8Bit,
     "palettra-convert: noisy.bmp: run-length encoding does not pay; writing it 8-bit instead\n"},
    {"rle4 becomes 4 bit", "4rle", lpf4Bit,
     "palettra-convert: noisy.bmp: run-length encoding does not pay; writing it 4-bit instead\n"},
};

class Fallback : public CliTest, public testing::WithParamInterface<FallbackCase> {};

TEST_P(Fallback, WritesTheSameDepthUncompressedAndSaysSo) {
  const FallbackCase& c = GetParam();
  Put("noisy.bmp", NoisyBmp8());
  // The same request without --fallback must fail first, which proves the fallback is what makes
  // the later run succeed for this input.
  ASSERT_EQ(RunCli({"-f", c.Format, "noisy.bmp", "refused.bmp"}, {}, Dir).Status, 1);

  const RunResult r = RunCli({"-f", c.Format, "--fallback", "noisy.bmp", "out.bmp"}, {}, Dir);
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Err, c.Note);
  EXPECT_EQ(LoadImage(Dir / "out.bmp")->GetPixelFormat(), c.Written);
  // The uncompressed result is what asking for that depth writes.
  const std::string plain = c.Written == lpf8Bit ? "8" : "4";
  ASSERT_EQ(RunCli({"-f", plain, "noisy.bmp", "plain.bmp"}, {}, Dir).Status, 0);
  // Byte-for-byte equality shows that the fallback writes exactly what a direct request for that
  // depth writes.
  EXPECT_EQ(ReadBytes(Dir / "out.bmp"), ReadBytes(Dir / "plain.bmp"));

  // -q silences the note but still falls back, so the status stays 0.
  const RunResult quiet = RunCli({"-q", "-f", c.Format, "--fallback", "noisy.bmp", "quiet.bmp"}, {}, Dir);
  EXPECT_EQ(quiet.Status, 0);
  EXPECT_TRUE(quiet.Err.empty()) << quiet.Err;
}

// Each non-alphanumeric character becomes an underscore so the case name is a legal test name, for
// example "rle8 becomes 8 bit" becomes "rle8_becomes_8_bit". The cast to unsigned char keeps
// std::isalnum defined for bytes above 127.
INSTANTIATE_TEST_SUITE_P(Cli, Fallback, testing::ValuesIn(kFallbackCases), [](const auto& Info) {
  std::string n = Info.param.Name;
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

TEST_F(CliTest, FallbackLeavesOtherFailuresFailures) {
  Put("noisy.bmp", NoisyBmp8());
  // A file that starts like a BMP but stops after four bytes. Its read error is not a refused
  // encoding, so --fallback must not turn it into success.
  Put("broken.bmp", Bytes{'B', 'M', 1, 2});
  const RunResult r = RunCli({"--fallback", "-f", "8", "broken.bmp", "out.bmp"}, {}, Dir);
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, "palettra-convert: broken.bmp: Stream read error\n");
  EXPECT_FALSE(fs::exists(Dir / "out.bmp"));
}

TEST_F(CliTest, AnExistingOutputIsReplacedOnlyWithForce) {
  Put("photo.bmp", PhotoBmp(16, 8));
  Put("out.bmp", kPrevious);
  // Without --force an existing output is refused and its content kept.
  const RunResult refused = RunCli({"-f", "8", "photo.bmp", "out.bmp"}, {}, Dir);
  EXPECT_EQ(refused.Status, 1);
  EXPECT_EQ(refused.Err, "palettra-convert: photo.bmp: 'out.bmp' exists; use --force to replace it\n");
  EXPECT_EQ(ReadBytes(Dir / "out.bmp"), kPrevious);

  const RunResult forced = RunCli({"-f", "8", "--force", "photo.bmp", "out.bmp"}, {}, Dir);
  EXPECT_EQ(forced.Status, 0) << forced.Err;
  EXPECT_EQ(LoadImage(Dir / "out.bmp")->GetPixelFormat(), lpf8Bit);
  // After the forced replacement only the two named files exist, so no temporary was left beside
  // them.
  EXPECT_EQ(Entries(Dir), (std::vector<std::string>{"out.bmp", "photo.bmp"}));
}

TEST_F(CliTest, TheInputIsNeverItsOwnOutput) {
  const Bytes photo = PhotoBmp(16, 8);
  Put("photo.bmp", photo);
  // The input is reached four ways: by its own name, through "./", through a hard link and through
  // a symbolic link. All four are refused even with --force, and a hard link cannot be told apart
  // from the input by its name alone.
  fs::create_hard_link(Dir / "photo.bmp", Dir / "hard.bmp");
  fs::create_symlink("photo.bmp", Dir / "soft.bmp");
  for (const char* output : {"photo.bmp", "./photo.bmp", "hard.bmp", "soft.bmp"}) {
    const RunResult r = RunCli({"-f", "8", "--force", "photo.bmp", output}, {}, Dir);
    EXPECT_EQ(r.Status, 1) << output;
    EXPECT_EQ(r.Err, "palettra-convert: photo.bmp: '" + std::string(output) +
                         "' is the input itself; it is never replaced\n");
  }
  EXPECT_EQ(ReadBytes(Dir / "photo.bmp"), photo);
  // The symbolic link is still a link, not replaced by a regular file.
  EXPECT_TRUE(fs::is_symlink(Dir / "soft.bmp"));
  // The same holds for a batch written into the input's own folder.
  const RunResult batch = RunCli({"--force", "photo.bmp", "--out-dir", "."}, {}, Dir);
  EXPECT_EQ(batch.Status, 1);
  EXPECT_EQ(ReadBytes(Dir / "photo.bmp"), photo);
}

TEST_F(CliTest, ABatchConvertsEveryGoodFileAroundTheBadOnes) {
  const Bytes a = PhotoBmp(20, 10), b = PhotoBmp(12, 30);
  Put("a.bmp", a);
  // A short file whose header the reader rejects, as the expected message shows.
  Put("bad.bmp", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 99, 0, 0, 0});
  Put("b.bmp", b);
  fs::create_directory(Dir / "out");
  // Four inputs, two of which fail in different ways. The good inputs before and after them are
  // still converted, and the run ends with status 1.
  const RunResult r = RunCli({"-f", "4", "a.bmp", "missing.bmp", "bad.bmp", "b.bmp", "--out-dir", "out"}, {}, Dir);
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err,
            "palettra-convert: missing.bmp: Cannot open file \"missing.bmp\". No such file or directory\n"
            "palettra-convert: bad.bmp: TLuInternalDIB.LoadFromStream: Invalid Bitmap Header Size\n");
  EXPECT_EQ(Entries(Dir / "out"), (std::vector<std::string>{"a.bmp", "b.bmp"}));
  EXPECT_EQ(LoadImage(Dir / "out" / "a.bmp")->GetPixelFormat(), lpf4Bit);
  // Height 30 tells b.bmp's output apart from a.bmp's, whose height is 10.
  EXPECT_EQ(LoadImage(Dir / "out" / "b.bmp")->Height, 30);
}

TEST_F(CliTest, ABatchNeverOverwritesItsOwnOutputs) {
  // Two inputs of the same name: the second would replace the first's output.
  fs::create_directory(Dir / "one");
  fs::create_directory(Dir / "two");
  fs::create_directory(Dir / "out");
  WriteBytes(Dir / "one" / "x.bmp", PhotoBmp(10, 10));
  WriteBytes(Dir / "two" / "x.bmp", PhotoBmp(20, 20));
  // Both inputs map to out/x.bmp, and the trailing slash on the folder must not change that.
  const RunResult r = RunCli({"--force", "one/x.bmp", "two/x.bmp", "--out-dir", "out/"}, {}, Dir);
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, "palettra-convert: two/x.bmp: 'out/x.bmp' was already written by this run from another input\n");
  // Width 10 shows that the first input's output was kept and the second was refused despite
  // --force.
  EXPECT_EQ(LoadImage(Dir / "out" / "x.bmp")->Width, 10);
}

TEST_F(CliTest, OutputsThatCannotBeWrittenLeaveNoTrace) {
  Put("photo.bmp", PhotoBmp(8, 8));
  fs::create_directory(Dir / "folder");

  // The folder "nowhere" does not exist, so the output file cannot be created.
  const RunResult noFolder = RunCli({"photo.bmp", "nowhere/out.bmp"}, {}, Dir);
  EXPECT_EQ(noFolder.Status, 1);
  EXPECT_TRUE(Contains(noFolder.Err, "palettra-convert: nowhere/out.bmp: Cannot create file \"nowhere/out.bmp\"."))
      << noFolder.Err;

  // A folder named as OUTPUT is refused even with --force.
  const RunResult intoFolder = RunCli({"--force", "photo.bmp", "folder"}, {}, Dir);
  EXPECT_EQ(intoFolder.Status, 1);
  EXPECT_EQ(intoFolder.Err, "palettra-convert: photo.bmp: 'folder' is a folder; use --out-dir to write into it\n");

  const RunResult missingOutDir = RunCli({"photo.bmp", "--out-dir", "nowhere"}, {}, Dir);
  EXPECT_EQ(missingOutDir.Status, 1);
  EXPECT_EQ(missingOutDir.Err, "palettra-convert: nowhere: not a folder (--out-dir needs an existing folder)\n");

  // None of the three refused runs left anything behind in the working folder.
  EXPECT_EQ(Entries(Dir), (std::vector<std::string>{"folder", "photo.bmp"}));
  EXPECT_TRUE(Entries(Dir / "folder").empty());
}

TEST_F(CliTest, ASaveThatFailsHalfWayKeepsTheOldFileAndLeavesNoTemporary) {
  Put("small.bmp", PhotoBmp(8, 8));    // well under the limit
  Put("photo.bmp", PhotoBmp(96, 64));  // about 18 KB
  Put("out.bmp", kPrevious);
  fs::create_directory(Dir / "batch");
  WriteBytes(Dir / "batch" / "photo.bmp", kPrevious);
  // Passed to RunCli as the limit on the size of files the run may write. An 8×8 file stays under
  // 8192 bytes, while 96×64 24-bit pixels alone take 96×3×64 = 18,432 bytes, so that write fails
  // part-way.
  constexpr rlim_t kLimit = 8192;

  const RunResult single = RunCli({"--force", "photo.bmp", "out.bmp"}, {}, Dir, kLimit);
  EXPECT_EQ(single.Status, 1);
  // The error names the output being written, not the input, because the failure happens while
  // saving.
  EXPECT_EQ(single.Err, "palettra-convert: out.bmp: Stream write error: File too large\n");
  EXPECT_EQ(ReadBytes(Dir / "out.bmp"), kPrevious);

  const RunResult batch =
      RunCli({"--force", "small.bmp", "photo.bmp", "--out-dir", "batch"}, {}, Dir, kLimit);
  EXPECT_EQ(batch.Status, 1);
  // small.bmp is written first and survives; only the oversized output fails, and its old content
  // stays.
  EXPECT_EQ(batch.Err, "palettra-convert: batch/photo.bmp: Stream write error: File too large\n");
  EXPECT_EQ(LoadImage(Dir / "batch" / "small.bmp")->Width, 8);
  EXPECT_EQ(ReadBytes(Dir / "batch" / "photo.bmp"), kPrevious);

  // No partly written temporary is left in either folder.
  EXPECT_TRUE(Temporaries(Dir).empty());
  EXPECT_TRUE(Temporaries(Dir / "batch").empty());
}

}  // namespace
