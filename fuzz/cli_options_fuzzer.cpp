// The command-line parser of palettra-convert on arbitrary argument vectors.
//
// Input: the arguments, separated by NUL bytes. What is checked: parsing
// either refuses with a usage error (one line unless it quotes an argument with
// a line break, never empty) or returns options
// that can be run as they are: a format and method the library knows, a mask
// colour of three bytes, and the number of file names the command needs
// (exactly INPUT and OUTPUT; at least one named INPUT with --out-dir; at least
// one INPUT for --info, never with --out-dir). Parsing is deterministic.
#include <string>
#include <vector>

#include "cli/Options.h"
#include "fuzz/FuzzInput.h"

namespace {

bool SameOptions(const TOptions& A, const TOptions& B) {
  const TLuConversion &a = A.Request, &b = B.Request;
  return A.Command == B.Command && a.Target == b.Target && a.Method == b.Method && a.Dither == b.Dither &&
         a.MaskColor == b.MaskColor && a.Fallback == b.Fallback && a.Background == b.Background && A.Force == B.Force && A.Quiet == B.Quiet && A.Verbose == B.Verbose &&
         A.OutDir == B.OutDir && A.HasOutDir == B.HasOutDir && A.Files == B.Files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::vector<std::string> words{"palettra-convert"};
  std::string current;
  for (size_t i = 0; i < Size; ++i) {
    if (Data[i] == 0) {
      words.push_back(current);
      current.clear();
    } else {
      current.push_back(char(Data[i]));
    }
  }
  if (Size > 0) words.push_back(current);
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  argv.push_back(nullptr);
  const int argc = int(words.size());

  TOptions options;
  try {
    options = ParseOptions(argc, argv.data());
  } catch (const EUsageError& e) {
    const std::string message = e.what();
    // One line, unless it quotes an argument that holds a line break.
    bool quotedBreak = false;
    for (const std::string& w : words) quotedBreak |= w.find('\n') != std::string::npos;
    FUZZ_CHECK(!message.empty() && (quotedBreak || message.find('\n') == std::string::npos), "usage error message");
    try {
      ParseOptions(argc, argv.data());
      FUZZ_CHECK(false, "second parse accepted what the first refused");
    } catch (const EUsageError& again) {
      FUZZ_CHECK(message == again.what(), "second parse refused differently");
    }
    return 0;
  }
  FUZZ_CHECK(SameOptions(options, ParseOptions(argc, argv.data())), "second parse differs");
  FUZZ_CHECK(options.Request.Target <= lpf32Bit && options.Request.Method <= lmBest, "format or method");
  FUZZ_CHECK(options.Request.MaskColor <= 0xFFFFFF && options.Request.Background <= 0xFFFFFF, "colours");
  FUZZ_CHECK(options.HasOutDir == !options.OutDir.empty(), "out-dir");
  const auto& files = options.Files;
  switch (options.Command) {
    case TCommand::Convert:
      if (options.HasOutDir) {
        FUZZ_CHECK(!files.empty(), "batch without inputs");
        for (const std::string& f : files) FUZZ_CHECK(f != "-", "standard input in a batch");
      } else {
        FUZZ_CHECK(files.size() == 2, "conversion without exactly INPUT and OUTPUT");
      }
      break;
    case TCommand::Info:
      FUZZ_CHECK(!files.empty() && !options.HasOutDir, "--info files");
      break;
    case TCommand::Help:
    case TCommand::Version:
      break;
  }
  return 0;
}
