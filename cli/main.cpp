// palettra-convert: the desktop program's one-pass command (open, convert,
// save) made scriptable, over the same library and without a display.
// Exit status: 0 when every file was converted (or described), 1 when any
// failed, 2 when the command line cannot be run.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/Batch.h"
#include "cli/Console.h"
#include "cli/Converter.h"
#include "cli/Failure.h"
#include "cli/Files.h"
#include "cli/Info.h"
#include "cli/Options.h"
#include "cli/Printable.h"
#include "cli/ProcessHeap.h"
#include "cli/SignalHold.h"
#include "palettra/LuWorkerThreads.h"
#include "palettra/toolkit/core/Exception.h"

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// A standard descriptor that was closed when we started would be reused by
// the first file opened: image data meant for standard output would land in
// it. Holding the place with /dev/null opened the other way round makes any
// use of it fail instead.
void HoldClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (held >= 0 && held != fd) {
      ::dup2(held, fd);
      ::close(held);
    }
  }
}

// What went to standard output through stdio must have arrived: a full disk,
// a closed descriptor or a broken pipe turns a success into exit status 1.
int FinishStandardOutput(int Status) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int flushError = errno;
  const bool failed = !flushed || std::ferror(stdout);
  errno = 0;
  const bool closed = std::fclose(stdout) == 0;
  if (!failed && closed) return Status;
  const int error = !flushed ? flushError : errno;
  std::string line = std::string(kProgramName) + ": (standard output): " + SWriteError;
  if (error != 0) line += std::string(": ") + std::strerror(error);
  std::fprintf(stderr, "%s\n", line.c_str());
  return kExitFailed;
}

int RunInfo(const TOptions& Options, TConsole& Console) {
  int status = kExitSuccess;
  for (const std::string& file : Options.Files) {
    try {
      const std::string line = DescribeFile(file, Options.MaxPixels) + "\n";
      std::fputs(line.c_str(), stdout);
    } catch (const std::exception& e) {
      std::fflush(stdout);
      Console.Error(InputDisplayName(file), FailureMessage(e));
      status = kExitFailed;
    }
  }
  return status;
}

// -j: the workers asked for, or one per online core.
int Workers(const TOptions& Options) {
  if (Options.Jobs > 0) return Options.Jobs;
  const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
  return cores > 0 ? int(std::min(cores, 1024L)) : 1;
}

int RunConvert(const TOptions& Options, TConsole& Console) {
  if (Options.HasOutDir && !IsDirectory(Options.OutDir)) {
    Console.Error(Options.OutDir, "not a folder (--out-dir needs an existing folder)");
    return kExitFailed;
  }
  for (const std::string& note : OptionsWithoutEffect(Options)) Console.Note(note);
  HoldTerminalSignals();
  std::vector<TBatchItem> items;
  if (Options.HasOutDir) {
    for (const std::string& input : Options.Files) items.push_back({input, OutputPathIn(Options.OutDir, input)});
  } else {
    items.push_back({Options.Files[0], Options.Files[1]});
  }
  TConverter converter(Options);
  // One file takes all the workers for its own conversion; a batch gives
  // each file one.
  const int workers = Workers(Options);
  const TLuWorkerThreads threads(items.size() == 1 ? workers : 1);
  return ConvertBatch(items, workers, converter, Console) ? kExitSuccess : kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  PrepareProcessHeap();
  // A closed pipe on standard output, and a file grown past the size limit
  // (ulimit -f), become write errors for that file rather than killing the
  // process with its temporary file left behind.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  HoldClosedStandardDescriptors();

  TOptions options;
  try {
    options = ParseOptions(argc, argv);
  } catch (const EUsageError& e) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgramName, Printable(e.what()).c_str(),
                 kProgramName);
    return kExitUsage;
  }
  switch (options.Command) {
    case TCommand::Help: std::fputs(UsageText().c_str(), stdout); return FinishStandardOutput(kExitSuccess);
    case TCommand::Version: std::printf("%s\n", kVersionText); return FinishStandardOutput(kExitSuccess);
    default: break;
  }
  TConsole console(options.Quiet, options.Verbose, ::isatty(STDERR_FILENO) != 0);
  if (options.Command == TCommand::Info) return FinishStandardOutput(RunInfo(options, console));
  return RunConvert(options, console);
}
