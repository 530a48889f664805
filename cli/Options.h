// The converter's command line: what the user asked for, and the parser that
// reads it. Parsing has no side effects; main() decides what to print.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "palettra/LuConversion.h"
#include "palettra/LuLoadOptions.h"
#include "palettra/LuPicture.h"
#include "palettra/LuPixelFormat.h"
#include "palettra/toolkit/core/WinTypes.h"
#include "palettra/version.h"

// What a run does: print help or the version, describe files, or convert.
enum class TCommand { Convert, Info, Help, Version };

// How outputs are written: by the output's name (.png in any case: PNG,
// anything else and standard output: BMP), or as --output-format says.
enum class TOutputFormat { ByName, Bmp, Png };

struct TOptions {
  TCommand Command = TCommand::Convert;
  // -f, -m (auto unless given), --dither, --mask-color, --fallback and
  // --background: the conversion of every input. The background also
  // composites what the readers composite.
  TLuConversion Request{.Method = lmAuto};
  // Whether --background was given: PNG outputs then composite too.
  bool HasBackground = false;
  TOutputFormat OutputFormat = TOutputFormat::ByName;
  // How PNG outputs are compressed (--png-compression); BMP outputs ignore it.
  TLuPngCompression PngCompression = TLuPngCompression::Default;
  bool Force = false;
  // The most pixels an image read or written may have; 0: no ceiling.
  int64_t MaxPixels = kDefaultMaxPixels;
  bool Quiet = false;
  bool Verbose = false;
  // Workers (-j): files converted at once in a batch, or the threads one
  // conversion uses when there is one file. 0: the number of online cores.
  int Jobs = 0;
  // Set by --out-dir: every input is written there under its own name.
  std::string OutDir;
  bool HasOutDir = false;
  // Without --out-dir: exactly INPUT and OUTPUT. With it, or with --info:
  // the inputs. "-" stands for standard input (or output).
  std::vector<std::string> Files;
};

// A command line that cannot be run as given; what() is the one-line reason.
class EUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads argv[1..argc-1]. Short options may be bundled (-qv) and take their
// value attached or as the next word (-f8, -f 8); long options take it after
// '=' or as the next word. Options and file names may be mixed; "--" ends the
// options and a lone "-" is a file name. Raises EUsageError for anything that
// cannot be run: unknown options, missing or invalid values, a wrong number
// of files, standard input in a batch, a run-length target for a PNG output.
TOptions ParseOptions(int argc, const char* const* argv);

// Options given that cannot change what this run writes, one note each
// ("--dither fs has no effect on 24-bit output: ..."). They are noted, never
// refused: whether an option applies can depend on the input (--background
// on a BMP, see TConverter), and one rule serves both kinds.
std::vector<std::string> OptionsWithoutEffect(const TOptions& Options);

// True when Output ("-": standard output) is to be written as PNG.
bool WritesPng(const TOptions& Options, const std::string& Output);
// True when the picture converted to Output keeps its transparency: a PNG
// output of 4, 8 or 32 bits without --background.
bool KeepsAlpha(const TOptions& Options, const std::string& Output);

// The text of --help, ending with a newline.
std::string UsageText();

inline constexpr const char* kProgramName = "palettra-convert";
inline constexpr const char* kVersionText = "palettra-convert " PALETTRA_VERSION;
