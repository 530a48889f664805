// The command line: what is refused as a usage error (exit 2, nothing
// written), what help and version print, and the option spellings that must
// all mean the same conversion.
#include "tests/cli/CliHarness.h"

using namespace cli_test;

namespace {

// One refused command line. Args are passed as they stand, and Complaint must appear right after
// the program name in the error text.
struct UsageCase {
  const char* Name;
  std::vector<std::string> Args;
  const char* Complaint;  // part of the one-line reason
};

// The two 100 KB cases check that a long value is cut to 64 characters plus "..." and followed by
// its full length in bytes. The option name's count, 102402, includes its two dashes.
const UsageCase kUsageCases[] = {
    {"no files at all", {}, "missing INPUT and OUTPUT"},
    {"input without output", {"in.bmp"}, "missing OUTPUT after 'in.bmp'"},
    {"three files without out dir", {"a.bmp", "b.bmp", "c.bmp"}, "too many file names"},
    {"unknown long option", {"--colour", "in.bmp", "out.bmp"}, "unknown option '--colour'"},
    {"unknown short option", {"-x", "in.bmp", "out.bmp"}, "unknown option '-x'"},
    {"abbreviated long option", {"--form", "8", "in.bmp", "out.bmp"}, "unknown option '--form'"},
    {"format not in the list", {"-f", "16", "in.bmp", "out.bmp"}, "invalid format '16'"},
    {"method not in the list", {"--method=superb", "in.bmp", "out.bmp"}, "invalid method 'superb'"},
    {"dither not in the list", {"--dither=ordered", "in.bmp", "out.bmp"}, "invalid dither 'ordered'"},
    {"PNG compression not in the list", {"--png-compression", "best", "in.bmp", "out.png"},
     "invalid PNG compression 'best' (expected fast, default or max)"},
    {"mask colour too short", {"--mask-color", "FFF", "in.bmp", "out.bmp"}, "invalid mask colour 'FFF'"},
    {"mask colour not hex", {"--mask-color", "GG0000", "in.bmp", "out.bmp"}, "invalid mask colour 'GG0000'"},
    {"no jobs", {"-j0", "in.bmp", "out.bmp"}, "invalid number of jobs '0'"},
    {"jobs not a number", {"--jobs=two", "in.bmp", "out.bmp"}, "invalid number of jobs 'two'"},
    {"jobs past the limit", {"-j", "1025", "in.bmp", "out.bmp"}, "invalid number of jobs '1025'"},
    {"jobs of more digits than an int holds", {"-j", "33333333333333", "in.bmp", "out.bmp"},
     "invalid number of jobs '33333333333333'"},
    {"format value missing at the end", {"in.bmp", "out.bmp", "-f"}, "option '-f' needs a value"},
    {"pixel ceiling not a number", {"--max-pixels", "lots", "in.bmp", "out.bmp"}, "invalid pixel count 'lots'"},
    {"pixel ceiling with an unknown suffix", {"--max-pixels=5T", "in.bmp", "out.bmp"}, "invalid pixel count '5T'"},
    {"pixel ceiling negative", {"--max-pixels=-1", "in.bmp", "out.bmp"}, "invalid pixel count '-1'"},
    {"pixel ceiling past 64 bits", {"--max-pixels", "8589934592G", "in.bmp", "out.bmp"},
     "pixel count '8589934592G' is too large"},
    {"flag given a value", {"--force=yes", "in.bmp", "out.bmp"}, "option '--force' takes no value"},
    {"standard input in a batch", {"-", "--out-dir", "."}, "standard input has no name to keep"},
    {"out dir without inputs", {"--out-dir", "."}, "missing INPUT"},
    {"info with out dir", {"--info", "a.bmp", "--out-dir", "."}, "--out-dir cannot be used with --info"},
    {"info without inputs", {"--info"}, "--info needs at least one INPUT"},
    // A value of 100 KB is cut in the message, its length said.
    {"format of 100 KB", {"-f", std::string(102400, 'x'), "in.bmp", "out.bmp"},
     "invalid format 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...' (102400 bytes) (expected"},
    {"long option name of 100 KB", {"--" + std::string(102400, 'y'), "in.bmp", "out.bmp"},
     "unknown option '--yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy...' (102402 bytes)\n"},
};

// Options that cannot change the output are noted, never refused: whether
// one applies may depend on the input, and one rule serves every option.
struct NoEffectCase {
  const char* Name;
  std::vector<std::string> Args;  // before in.bmp out.bmp
  std::vector<std::string> Same;  // the run whose output it must equal
  // The exact standard error text expected. -q must suppress it entirely.
  const char* Note;
};

// Each case pairs an option with the same run without it. The cases cover dithering at depths that
// have no palette made from the picture, and a background on an input with no transparency.
const NoEffectCase kNoEffectCases[] = {
    {"dither on 24 bits", {"--dither", "fs", "-f", "24"}, {"-f", "24"},
     "palettra-convert: --dither fs has no effect on 24-bit output: only 4- and 8-bit palettes made from the "
     "picture are dithered\n"},
    {"dither on 1 bit", {"--dither=fs", "-f", "1"}, {"-f", "1"},
     "palettra-convert: --dither fs has no effect on 1-bit output: only 4- and 8-bit palettes made from the "
     "picture are dithered\n"},
    {"background on a bmp", {"--background", "000000", "-f", "8"}, {"-f", "8"},
     "palettra-convert: in.bmp: --background has no effect: the BMP has no transparency to composite\n"},
};

class NoEffect : public CliTest, public testing::WithParamInterface<NoEffectCase> {};

TEST_P(NoEffect, IsNotedAndChangesNothing) {
  const NoEffectCase& c = GetParam();
  Put("in.bmp", PhotoBmp(24, 16));
  // The parameters are const, so copies are extended; the file names go after the options.
  std::vector<std::string> args = c.Args, same = c.Same;
  args.insert(args.end(), {"in.bmp", "out.bmp"});
  same.insert(same.end(), {"in.bmp", "same.bmp"});
  const RunResult r = RunCli(args, {}, Dir);
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Err, c.Note);
  ASSERT_EQ(RunCli(same, {}, Dir).Status, 0);
  // Identical bytes prove that the noted option changed nothing in the output.
  EXPECT_EQ(ReadBytes(Dir / "out.bmp"), ReadBytes(Dir / "same.bmp"));
  args.insert(args.begin(), "-q");
  // out.bmp must go first: without --force the rerun would be refused for an existing output, and
  // its error would fill standard error instead of testing quiet.
  fs::remove(Dir / "out.bmp");
  EXPECT_EQ(RunCli(args, {}, Dir).Err, "") << "quiet: no notes";
}

INSTANTIATE_TEST_SUITE_P(Cli, NoEffect, testing::ValuesIn(kNoEffectCases), [](const auto& Info) {
  std::string n = Info.param.Name;
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

class UsageErrors : public CliTest, public testing::WithParamInterface<UsageCase> {};

TEST_P(UsageErrors, ExitTwoWithOneReasonAndNothingWritten) {
  const UsageCase& c = GetParam();
  Put("in.bmp", PhotoBmp(8, 8));
  const RunResult r = RunCli(c.Args, {}, Dir);
  // Status 2 separates usage errors from the status 1 of a file that fails to convert.
  EXPECT_EQ(r.Status, 2);
  EXPECT_TRUE(r.Out.empty());
  EXPECT_TRUE(Contains(r.Err, std::string("palettra-convert: ") + c.Complaint)) << r.Err;
  // The 400-byte bound holds even for the 100 KB values, so cutting them is required, not
  // cosmetic.
  EXPECT_LT(r.Err.size(), 400u) << "one line, values cut";
  EXPECT_TRUE(Contains(r.Err, "Try 'palettra-convert --help'")) << r.Err;
  // The folder still holds only in.bmp, so a usage error writes no output and no temporary.
  EXPECT_EQ(Entries(Dir), std::vector<std::string>{"in.bmp"});
}

// The same name cleaning as the other suites: each non-alphanumeric character becomes an
// underscore.
INSTANTIATE_TEST_SUITE_P(Cli, UsageErrors, testing::ValuesIn(kUsageCases),
                         [](const auto& Info) {
                           std::string n = Info.param.Name;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

TEST(HelpAndVersion, PrintOnStandardOutputAndSucceed) {
  // Called without a folder, because neither --version nor --help touches files.
  const RunResult version = RunCli({"--version"});
  EXPECT_EQ(version.Status, 0);
  // The project's version as the build files set it: the package is named after it.
  EXPECT_EQ(version.OutText(), "palettra-convert " PALETTRA_PROJECT_VERSION "\n");
  // The short -V prints the same line as --version.
  EXPECT_EQ(RunCli({"-V"}).OutText(), "palettra-convert " PALETTRA_PROJECT_VERSION "\n");

  const RunResult help = RunCli({"-h"});
  EXPECT_EQ(help.Status, 0);
  EXPECT_TRUE(Contains(help.OutText(), "Usage: palettra-convert [options] INPUT OUTPUT"));
  // Each of these options must be mentioned somewhere in the help text.
  for (const char* option : {"--format", "--method", "--mask-color", "--fallback", "--force", "--max-pixels", "--quiet",
                             "--verbose", "--out-dir", "--info", "--help", "--version"})
    EXPECT_TRUE(Contains(help.OutText(), option)) << option;
  EXPECT_TRUE(help.Err.empty());
  // Help needs no files, but an unknown option is still refused.
  EXPECT_EQ(RunCli({"-h", "a", "b", "c"}).Status, 0);
  // An unknown option is refused even when -h comes after it, so help does not hide usage errors.
  EXPECT_EQ(RunCli({"--bogus", "-h"}).Status, 2);
}

// Every spelling of "8-bit, fine, quiet" must write the same file.
class OptionSpellings : public CliTest, public testing::WithParamInterface<std::vector<std::string>> {};

// The reference run uses short separate options. Each parameter is another spelling and must
// produce identical bytes in out.bmp.
TEST_P(OptionSpellings, MeanTheSameConversion) {
  Put("in.bmp", PhotoBmp(40, 30));
  ASSERT_EQ(RunCli({"-f", "8", "-m", "fine", "-q", "in.bmp", "ref.bmp"}, {}, Dir).Status, 0);
  const RunResult r = RunCli(GetParam(), {}, Dir);
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(ReadBytes(Dir / "out.bmp"), ReadBytes(Dir / "ref.bmp"));
  EXPECT_EQ(LoadImage(Dir / "out.bmp")->GetPixelFormat(), lpf8Bit);
}

// The spellings cover: "=" values; values attached to short options; options after the file names;
// -qf bundling two short options where the last takes the next argument; an upper-case method
// name; and options between the two file names.
INSTANTIATE_TEST_SUITE_P(Cli, OptionSpellings,
                         testing::Values(std::vector<std::string>{"--format=8", "--method=fine", "--quiet", "in.bmp",
                                                                  "out.bmp"},
                                         std::vector<std::string>{"-f8", "-mfine", "in.bmp", "out.bmp"},
                                         std::vector<std::string>{"in.bmp", "out.bmp", "-qf", "8", "-m", "FINE"},
                                         std::vector<std::string>{"--format", "8", "in.bmp", "-m", "fine",
                                                                  "out.bmp"}));

TEST_F(CliTest, DoubleDashEndsOptionsSoFileNamesMayStartWithADash) {
  Put("-in.bmp", PhotoBmp(8, 8));
  // After "--" even names starting with a dash are files, so "-in.bmp" is not read as an option.
  const RunResult r = RunCli({"-f", "1", "--", "-in.bmp", "-out.bmp"}, {}, Dir);
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(LoadImage(Dir / "-out.bmp")->GetPixelFormat(), lpf1Bit);
}

}  // namespace
