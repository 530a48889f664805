// palettra-convert: the desktop program's one-pass command (open, convert,
// save) made scriptable, over the same library and without a display.
// Exit status: 0 when every file was converted (or described), 1 when any
// failed, 2 when the command line cannot be run.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <new>
#include <string>

#include "cli/Console.h"
#include "cli/Converter.h"
#include "cli/Files.h"
#include "cli/Info.h"
#include "cli/Options.h"

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The message a failure is reported with: the library's own text.
std::string MessageOf(const std::exception& E) {
  if (const auto* e = dynamic_cast<const Exception*>(&E)) return e->Message();
  if (dynamic_cast<const std::bad_alloc*>(&E)) return "Out of memory";
  return E.what();
}

int RunInfo(const TOptions& Options, TConsole& Console) {
  int status = kExitSuccess;
  for (const std::string& file : Options.Files) {
    try {
      const std::string line = DescribeFile(file) + "\n";
      std::fputs(line.c_str(), stdout);
    } catch (const std::exception& e) {
      std::fflush(stdout);
      Console.Error(InputDisplayName(file), MessageOf(e));
      status = kExitFailed;
    }
  }
  return status;
}

int RunConvert(const TOptions& Options, TConsole& Console) {
  if (Options.HasOutDir && !IsDirectory(Options.OutDir)) {
    Console.Error(Options.OutDir, "not a folder (--out-dir needs an existing folder)");
    return kExitFailed;
  }
  TConverter converter(Options, Console);
  const int count = Options.HasOutDir ? int(Options.Files.size()) : 1;
  int status = kExitSuccess;
  for (int i = 0; i < count; ++i) {
    const std::string& input = Options.Files[size_t(i)];
    const std::string output = Options.HasOutDir ? OutputPathIn(Options.OutDir, input) : Options.Files[1];
    Console.BeginFile(i + 1, count, InputDisplayName(input));
    try {
      converter.Convert(input, output);
    } catch (const std::exception& e) {
      Console.Error(InputDisplayName(input), MessageOf(e));
      status = kExitFailed;
    }
    Console.EndFile();
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe on standard output becomes a write error for that file
  // rather than killing the process.
  ::signal(SIGPIPE, SIG_IGN);

  TOptions options;
  try {
    options = ParseOptions(argc, argv);
  } catch (const EUsageError& e) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgramName, e.what(), kProgramName);
    return kExitUsage;
  }
  switch (options.Command) {
    case TCommand::Help: std::fputs(UsageText().c_str(), stdout); return kExitSuccess;
    case TCommand::Version: std::printf("%s\n", kVersionText); return kExitSuccess;
    default: break;
  }
  TConsole console(options.Quiet, options.Verbose, ::isatty(STDERR_FILENO) != 0);
  return options.Command == TCommand::Info ? RunInfo(options, console) : RunConvert(options, console);
}
