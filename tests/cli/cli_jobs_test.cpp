// Batches on several workers: the same files and the same lines, in input
// order, whatever the number of jobs; an interrupt never strands a
// temporary file.
#include <chrono>
#include <map>
#include <thread>

#include "tests/cli/CliHarness.h"

using namespace cli_test;

namespace {

struct TBatchRun {
  RunResult Result;
  std::map<std::string, Bytes> Outputs;
};

class CliJobs : public CliTest {
 protected:
  TBatchRun RunBatch(std::vector<std::string> Args, const std::string& Jobs) {
    fs::remove_all(Dir / "out");
    fs::create_directory(Dir / "out");
    Args.insert(Args.begin(), {"-j", Jobs});
    TBatchRun run;
    run.Result = RunCli(Args, {}, Dir);
    for (const std::string& name : Entries(Dir / "out")) run.Outputs[name] = ReadBytes(Dir / "out" / name);
    return run;
  }
};

TEST_F(CliJobs, EveryNumberOfJobsGivesTheSequentialFilesAndLines) {
  Put("sky.bmp", PhotoBmp(120, 90));
  Put("small.bmp", PhotoBmp(9, 7));
  Put("noise.bmp", NoisyBmp8(64, 32));  // no run-length encoding pays
  Put("bad.bmp", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 99, 0, 0, 0});
  Put("wide.bmp", PhotoBmp(300, 20));
  Put("tall.bmp", PhotoBmp(17, 200));
  const std::vector<std::string> inputs{"sky.bmp", "noise.bmp", "missing.bmp", "small.bmp",
                                        "bad.bmp", "wide.bmp",  "tall.bmp"};
  for (std::vector<std::string> options : {std::vector<std::string>{"-v", "-f", "8rle"},
                                           std::vector<std::string>{"-v", "-f", "4rle", "-m", "normal"},
                                           std::vector<std::string>{"-f", "halftone"},
                                           std::vector<std::string>{"-v", "-f", "1", "--fallback"}}) {
    std::vector<std::string> args = options;
    args.insert(args.end(), inputs.begin(), inputs.end());
    args.insert(args.end(), {"--out-dir", "out"});
    const TBatchRun sequential = RunBatch(args, "1");
    std::string shown;
    for (const std::string& o : options) shown += o + " ";
    SCOPED_TRACE(shown);
    ASSERT_EQ(sequential.Result.Status, 1);
    ASSERT_GE(sequential.Outputs.size(), 2u);
    for (const char* jobs : {"2", "3", "8"}) {
      SCOPED_TRACE(std::string("-j ") + jobs);
      const TBatchRun parallel = RunBatch(args, jobs);
      EXPECT_EQ(parallel.Result.Status, sequential.Result.Status);
      EXPECT_EQ(parallel.Result.Err, sequential.Result.Err);
      EXPECT_TRUE(parallel.Outputs == sequential.Outputs);
    }
  }
}

TEST_F(CliJobs, AnOutputNameTakenEarlierInTheBatchIsRefusedOnAnyNumberOfJobs) {
  // The small second x.bmp would finish first if it did not wait for the
  // large first one.
  fs::create_directory(Dir / "one");
  fs::create_directory(Dir / "two");
  WriteBytes(Dir / "one" / "x.bmp", PhotoBmp(400, 300));
  WriteBytes(Dir / "two" / "x.bmp", PhotoBmp(20, 20));
  for (const char* jobs : {"2", "8"}) {
    SCOPED_TRACE(jobs);
    const TBatchRun run = RunBatch({"--force", "-f", "8", "one/x.bmp", "two/x.bmp", "--out-dir", "out"}, jobs);
    EXPECT_EQ(run.Result.Err,
              "palettra-convert: two/x.bmp: 'out/x.bmp' was already written by this run from another input\n");
    EXPECT_EQ(LoadImage(Dir / "out" / "x.bmp")->Width, 400);
  }
}

// Under a low descriptor limit the batch runs fewer files at once instead of
// failing some with "Too many open files".
TEST_F(CliJobs, ABatchFitsTheDescriptorLimit) {
  const Bytes photo = PhotoBmp(40, 30);
  fs::create_directory(Dir / "out");
  Invocation run;
  run.Dir = Dir;
  run.Args = {"-j", "16", "--out-dir", "out"};
  for (int i = 0; i < 48; ++i) {
    const std::string name = "p" + std::to_string(i) + ".bmp";
    Put(name, photo);
    run.Args.push_back(name);
  }
  run.DescriptorLimit = 24;  // 32 threads each holding its input and its output would need 64
  const RunResult r = RunCli(run);
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(Entries(Dir / "out").size(), 48u);
}

TEST_F(CliJobs, AnInterruptedBatchLeavesNoTemporaries) {
  const Bytes photo = PhotoBmp(900, 700);
  std::vector<std::string> args{"-j", "2", "-f", "halftone"};
  for (int i = 0; i < 24; ++i) {
    const std::string name = "p" + std::to_string(i) + ".bmp";
    Put(name, photo);
    args.push_back(name);
  }
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    fs::remove_all(Dir / "out");
    fs::create_directory(Dir / "out");
    std::vector<std::string> run = args;
    run.insert(run.end(), {"--out-dir", "out"});
    const pid_t pid = StartCli(run, Dir);
    // Interrupt once the first file is out, while the others are under way.
    for (int waited = 0; waited < 6000 && Entries(Dir / "out").size() < 1; ++waited)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(pid, signal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_TRUE(Temporaries(Dir / "out").empty());
    const std::vector<std::string> written = Entries(Dir / "out");
    EXPECT_LT(written.size(), 24u);
    for (const std::string& name : written) EXPECT_EQ(LoadImage(Dir / "out" / name)->Width, 900) << name;
  }
}

}  // namespace
