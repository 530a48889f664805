// Command-line parsing. A small table-driven parser rather than getopt_long:
// it keeps no global state, never prints, and accepts exactly the documented
// spellings (no abbreviated long options, which would make scripts fragile
// once a new option shares a prefix). Options may follow the file names, so
// "INPUT OUTPUT -f 8" works as well as "-f 8 INPUT OUTPUT".
#include "cli/Options.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "cli/FormatNames.h"

namespace {

// Identifies an option for Apply's switch; the order of the enumerators is not used, since options
// are found through kOptions.
enum class TOptionId {
  Format, Method, Dither, MaskColor, Background, OutputFormat, PngCompression, Fallback, Force, MaxPixels, Quiet, Verbose, OutDir,
  Jobs, Info, Help, Version
};

struct TOptionSpec {
  TOptionId Id;
  char Short;  // 0: long form only
  std::string_view Long;
  bool TakesValue;
};

// Every short letter and every long name occurs once here, so FindLong and FindShort, which return
// the first match, return the only one. TakesValue decides whether the parser consumes a value.
constexpr TOptionSpec kOptions[] = {
    {TOptionId::Format, 'f', "format", true},     {TOptionId::Method, 'm', "method", true},
    {TOptionId::Dither, 0, "dither", true},
    {TOptionId::MaskColor, 0, "mask-color", true}, {TOptionId::Background, 0, "background", true},
    {TOptionId::OutputFormat, 0, "output-format", true}, {TOptionId::PngCompression, 0, "png-compression", true},
    {TOptionId::Fallback, 0, "fallback", false},
    {TOptionId::Force, 0, "force", false},         {TOptionId::MaxPixels, 0, "max-pixels", true},
    {TOptionId::Quiet, 'q', "quiet", false},
    {TOptionId::Verbose, 'v', "verbose", false},   {TOptionId::OutDir, 0, "out-dir", true},
    {TOptionId::Info, 0, "info", false},           {TOptionId::Help, 'h', "help", false},
    {TOptionId::Jobs, 'j', "jobs", true},          {TOptionId::Version, 'V', "version", false},
};

// A value as an error message quotes it: cut when long, so that a value of
// megabytes does not become a message of megabytes.
std::string Shown(std::string_view Text) {
  // A 100-byte value is quoted as its first 64 bytes followed by "...' (100 bytes)"; a value of 64
  // bytes or fewer is quoted whole.
  constexpr size_t kShown = 64;
  std::string shown(1, '\'');
  shown.append(Text.substr(0, kShown));
  if (Text.size() <= kShown) return shown + "'";
  return shown + "...' (" + std::to_string(Text.size()) + " bytes)";
}

// Names are compared exactly, so an abbreviation such as "form" finds nothing and the caller
// reports an unknown option.
const TOptionSpec* FindLong(std::string_view Name) {
  for (const TOptionSpec& o : kOptions)
    if (o.Long == Name) return &o;
  return nullptr;
}

// Entries whose Short is 0 are skipped, so long-only options never match a short letter.
const TOptionSpec* FindShort(char C) {
  for (const TOptionSpec& o : kOptions)
    if (o.Short != 0 && o.Short == C) return &o;
  return nullptr;
}

// RRGGBB, optionally behind '#', as 0xRRGGBB; What names the colour in the error.
uint32_t ParseColour(std::string_view Text, const std::string& What) {
  // The message is built before the '#' is stripped, so it quotes the text as the user typed it.
  const std::string invalid = "invalid " + What + " " + Shown(Text) + " (expected RRGGBB, e.g. FFFFFF)";
  if (!Text.empty() && Text.front() == '#') Text.remove_prefix(1);
  // Exactly six hex digits must remain: "#FFF", "FFFFFFF" and an empty value are all refused.
  if (Text.size() != 6) throw EUsageError(invalid);
  uint32_t rgb = 0;
  for (char c : Text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) throw EUsageError(invalid);
    // Digits are shifted in from the right, so "1a2B3c" becomes 0x1A2B3C and the top byte always
    // stays 0.
    const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
    rgb = rgb << 4 | uint32_t(digit);
  }
  return rgb;
}

// Sizes are compared first because std::equal reads as many characters of B as A has.
bool EqualsIgnoringCase(std::string_view A, std::string_view B) {
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

// A count of workers: 1 to 1024, decimal digits only.
int ParseJobs(const std::string& Text) {
  int jobs = 0;
  // Four digits at most, checked before any is added up: a long run of
  // digits would overflow the count.
  bool valid = !Text.empty() && Text.size() <= 4;
  // Leading zeros are allowed, so "0012" is 12. "0" and "1025" pass the digit scan and are then
  // refused by the range test.
  for (size_t i = 0; valid && i < Text.size(); ++i) {
    const char c = Text[i];
    if (!std::isdigit(static_cast<unsigned char>(c))) valid = false;
    else jobs = jobs * 10 + (c - '0');
  }
  if (!valid || jobs < 1 || jobs > 1024) throw EUsageError("invalid number of jobs " + Shown(Text) + " (expected 1 to 1024)");
  return jobs;
}

// A count of pixels: decimal digits, optionally followed by K, M or G
// (2^10, 2^20, 2^30; either case).
int64_t ParsePixelCount(const std::string& Text) {
  const std::string complaint =
      "invalid pixel count " + Shown(Text) + " (expected a number, optionally followed by K, M or G)";
  size_t digits = 0;
  while (digits < Text.size() && std::isdigit(static_cast<unsigned char>(Text[digits]))) ++digits;
  // Refuses text with no leading digits ("K" or empty) and text with more than one character after
  // them ("10KB", "5 M").
  if (digits == 0 || Text.size() > digits + 1) throw EUsageError(complaint);
  int shift = 0;
  if (digits < Text.size()) {
    switch (std::toupper(static_cast<unsigned char>(Text[digits]))) {
      case 'K': shift = 10; break;
      case 'M': shift = 20; break;
      case 'G': shift = 30; break;
      default: throw EUsageError(complaint);
    }
  }
  // The check keeps value * 10 + digit at or below INT64_MAX >> shift, so the final shift cannot
  // overflow. With "8G", the limit is INT64_MAX >> 30; 8 fits, and the result is 8 << 30 =
  // 8589934592 pixels.
  const int64_t limit = INT64_MAX >> shift;
  int64_t value = 0;
  for (size_t i = 0; i < digits; ++i) {
    const int digit = Text[i] - '0';
    if (value > (limit - digit) / 10) throw EUsageError("pixel count " + Shown(Text) + " is too large");
    value = value * 10 + digit;
  }
  // A count of "0" gives 0, which the usage text calls no limit.
  return value << shift;
}

// Value is empty for options that take none. For the value-taking options, a repeated one
// overwrites the earlier setting, so the last one on the line wins.
void Apply(TOptions& Options, const TOptionSpec& Spec, const std::string& Value) {
  switch (Spec.Id) {
    case TOptionId::Format: {
      const auto format = FormatFromArgument(Value);
      if (!format)
        throw EUsageError("invalid format " + Shown(Value) + " (expected 1, 4, 4rle, 8, 8rle, 24, 32, halftone or halftone-bw)");
      Options.Request.Target = *format;
      break;
    }
    case TOptionId::Method: {
      const auto method = MethodFromArgument(Value);
      if (!method) throw EUsageError("invalid method " + Shown(Value) + " (expected exact, auto, normal, fine or best)");
      Options.Request.Method = *method;
      break;
    }
    case TOptionId::Dither:
      // The dither and PNG compression words are matched with case, unlike --output-format, which
      // accepts any case.
      if (Value == "fs") Options.Request.Dither = true;
      else if (Value == "none") Options.Request.Dither = false;
      else throw EUsageError("invalid dither " + Shown(Value) + " (expected fs or none)");
      break;
    case TOptionId::MaskColor: Options.Request.MaskColor = ParseColour(Value, "mask colour"); break;
    case TOptionId::Background:
      Options.Request.Background = ParseColour(Value, "background colour");
      // HasBackground records that the colour was given rather than left at its default;
      // KeepsAlpha reads it to composite PNG outputs too.
      Options.HasBackground = true;
      break;
    case TOptionId::OutputFormat:
      if (EqualsIgnoringCase(Value, "png")) Options.OutputFormat = TOutputFormat::Png;
      else if (EqualsIgnoringCase(Value, "bmp")) Options.OutputFormat = TOutputFormat::Bmp;
      else throw EUsageError("invalid output format " + Shown(Value) + " (expected png or bmp)");
      break;
    case TOptionId::PngCompression:
      if (Value == "fast") Options.PngCompression = TLuPngCompression::Fast;
      else if (Value == "default") Options.PngCompression = TLuPngCompression::Default;
      else if (Value == "max") Options.PngCompression = TLuPngCompression::Max;
      else throw EUsageError("invalid PNG compression " + Shown(Value) + " (expected fast, default or max)");
      break;
    case TOptionId::Fallback: Options.Request.Fallback = true; break;
    case TOptionId::Force: Options.Force = true; break;
    case TOptionId::MaxPixels: Options.MaxPixels = ParsePixelCount(Value); break;
    case TOptionId::Quiet: Options.Quiet = true; break;
    case TOptionId::Verbose: Options.Verbose = true; break;
    case TOptionId::Jobs: Options.Jobs = ParseJobs(Value); break;
    case TOptionId::OutDir:
      // Reachable with "--out-dir=" or with an empty argument after --out-dir.
      if (Value.empty()) throw EUsageError("--out-dir needs a folder name");
      Options.OutDir = Value;
      Options.HasOutDir = true;
      break;
    // Help and version win over everything else on the line, as usual.
    case TOptionId::Info:
      // Info replaces only the default Convert, so --info does not override a --help or --version
      // given earlier on the line.
      if (Options.Command == TCommand::Convert) Options.Command = TCommand::Info;
      break;
    case TOptionId::Help: Options.Command = TCommand::Help; break;
    case TOptionId::Version:
      // Version likewise yields to a Help already seen, while a later --help overrides Version
      // through the case above.
      if (Options.Command != TCommand::Help) Options.Command = TCommand::Version;
      break;
  }
}

// Called only for Convert and Info, after every argument has been applied, so the order of options
// and files on the line makes no difference here.
void CheckFiles(const TOptions& Options) {
  const auto& files = Options.Files;
  if (Options.Command == TCommand::Info) {
    if (Options.HasOutDir) throw EUsageError("--out-dir cannot be used with --info");
    if (files.empty()) throw EUsageError("--info needs at least one INPUT");
    return;
  }
  if (Options.HasOutDir) {
    if (files.empty()) throw EUsageError("missing INPUT");
    for (const std::string& f : files)
      if (f == "-") throw EUsageError("standard input has no name to keep: it cannot be used with --out-dir");
  } else {
    if (files.empty()) throw EUsageError("missing INPUT and OUTPUT");
    // Without --out-dir, exactly two names are accepted: files[0] is the input and files[1] the
    // output.
    if (files.size() == 1) throw EUsageError("missing OUTPUT after " + Shown(files[0]));
    if (files.size() > 2)
      throw EUsageError("too many file names: give INPUT OUTPUT, or several INPUTs with --out-dir FOLDER");
  }
  // A batch names each output after its input.
  if (UncompressedOf(Options.Request.Target))
    for (size_t i = Options.HasOutDir ? 0 : 1; i < files.size(); ++i)
      if (WritesPng(Options, files[i])) throw EUsageError("run-length compression is a BMP storage format");
  // A 32-bit target needs every output to be PNG. Without --out-dir the loop starts at files[1],
  // the single output. With --out-dir it starts at files[0], since an output in a folder keeps its
  // input's name and so its extension. An output of "-" counts as PNG only with --output-format
  // png.
  if (Options.Request.Target == lpf32Bit)
    for (size_t i = Options.HasOutDir ? 0 : 1; i < files.size(); ++i)
      if (!WritesPng(Options, files[i]))
        throw EUsageError("32-bit RGBA is a PNG format: name a .png OUTPUT or give --output-format png");
}

}  // namespace

// Arguments are read left to right into Files and the settings. Any error throws EUsageError at
// once, so no partly parsed TOptions is returned.
TOptions ParseOptions(int argc, const char* const* argv) {
  TOptions options;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A lone "-", any argument that does not start with '-', and everything after "--" are file
    // names; a file called "-x" must therefore come after "--".
    if (optionsEnded || arg == "-" || arg.size() < 2 || arg[0] != '-') {
      options.Files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg[1] == '-') {
      const size_t eq = arg.find('=');
      // For "--format=8" the name is "format" and the value "8"; without '=', the whole rest of
      // the argument is the name.
      const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
      const TOptionSpec* option = FindLong(name);
      if (!option) throw EUsageError("unknown option " + Shown("--" + name));
      std::string value;
      if (option->TakesValue) {
        // The next argument is taken as the value whatever it looks like. "--format --quiet" gives
        // format the value "--quiet", which Apply then refuses.
        if (eq != std::string::npos) value = arg.substr(eq + 1);
        else if (i + 1 < argc) value = argv[++i];
        else throw EUsageError("option " + Shown("--" + name) + " needs a value");
      } else if (eq != std::string::npos) {
        // An option that takes no value, given as "--force=yes", is refused rather than ignored.
        throw EUsageError("option " + Shown("--" + name) + " takes no value");
      }
      Apply(options, *option, value);
      continue;
    }
    // A cluster of short options; one that takes a value ends the cluster.
    for (size_t k = 1; k < arg.size(); ++k) {
      // "-qv" applies q and then v. In "-qf8", q is applied and "8", the rest of the argument,
      // becomes f's value. A lone "-f" takes the next argument.
      const TOptionSpec* option = FindShort(arg[k]);
      if (!option) throw EUsageError(std::string("unknown option '-") + arg[k] + "'");
      std::string value;
      if (option->TakesValue) {
        if (k + 1 < arg.size()) value = arg.substr(k + 1);
        else if (i + 1 < argc) value = argv[++i];
        else throw EUsageError(std::string("option '-") + arg[k] + "' needs a value");
        Apply(options, *option, value);
        break;
      }
      Apply(options, *option, value);
    }
  }
  // Help and Version skip the file checks, so "-h" alone is valid.
  if (options.Command == TCommand::Convert || options.Command == TCommand::Info) CheckFiles(options);
  return options;
}

// Collects notes about settings that change nothing. Only dithering is checked, and an empty list
// means there is nothing to say.
std::vector<std::string> OptionsWithoutEffect(const TOptions& Options) {
  std::vector<std::string> notes;
  const TLuPixelFormat f = Options.Request.Target;
  // The 4- and 8-bit targets, with or without run-length encoding; 1-bit, 24, 32 and the halftones
  // are not palette targets here.
  const bool palette = f == lpf4Bit || f == lpf4BitRLE || f == lpf8Bit || f == lpf8BitRLE;
  if (Options.Request.Dither && !palette)
    notes.push_back("--dither fs has no effect on " + FormatName(f) +
                    " output: only 4- and 8-bit palettes made from the picture are dithered");
  return notes;
}

// An explicit --output-format decides. Otherwise the name decides, in any case, so "photo.PNG" and
// even ".png" give PNG, while "-" and names shorter than four characters give BMP.
bool WritesPng(const TOptions& Options, const std::string& Output) {
  switch (Options.OutputFormat) {
    case TOutputFormat::Png: return true;
    case TOutputFormat::Bmp: return false;
    default: return Output != "-" && Output.size() >= 4 && EqualsIgnoringCase(Output.substr(Output.size() - 4), ".png");
  }
}

// Transparency survives only when no --background was given, the target is 4, 8 or 32 bits, and
// the output is PNG. For example, "-f 8 out.png" keeps it, while "-f 24 out.png" composites.
bool KeepsAlpha(const TOptions& Options, const std::string& Output) {
  const TLuPixelFormat f = Options.Request.Target;
  return !Options.HasBackground && (f == lpf4Bit || f == lpf8Bit || f == lpf32Bit) && WritesPng(Options, Output);
}

std::string UsageText() {
  return "Usage: palettra-convert [options] INPUT OUTPUT\n"
         "       palettra-convert [options] INPUT... --out-dir FOLDER\n"
         "       palettra-convert --info INPUT...\n"
         "Converts pictures to Windows bitmap (BMP) storage formats, or to PNG.\n"
         "Reads BMP, PNG, JPEG, GIF, WebP and TIFF, told apart by their content; the first\n"
         "frame or page of animations and multi-page files. Transparency is kept in PNG\n"
         "outputs of 4, 8 and 32 bits and composited over --background everywhere else.\n"
         "Writes BMP, or PNG when OUTPUT ends in .png or --output-format png is given.\n"
         "'-' as INPUT reads standard input; as OUTPUT it writes standard output (BMP\n"
         "unless --output-format png).\n"
         "\n"
         "  -f, --format F        1, 4, 4rle, 8, 8rle, 24, 32, halftone, halftone-bw (default 24);\n"
         "                        32 is RGBA, for PNG outputs only\n"
         "  -m, --method M        how colours are reduced to 4 or 8 bits (default auto):\n"
         "                        exact   keep the picture's own colours; fail when they do not fit\n"
         "                        auto    exact when the colours fit, otherwise best\n"
         "                        normal  fast palette of merged colour cells\n"
         "                        fine    palette fitted to every pixel\n"
         "                        best    fine's palette refined to the picture (k-means);\n"
         "                                dithering spares edges and noise\n"
         "      --dither D        fs | none: map the pixels onto the palette by Floyd-Steinberg\n"
         "                        error diffusion, or each to its nearest entry (default none)\n"
         "      --mask-color RRGGBB  the colour that becomes white in 1-bit output (default FFFFFF)\n"
         "      --background RRGGBB  the colour transparent pixels are composited over\n"
         "                        (default FFFFFF); given, PNG outputs are composited too\n"
         "      --output-format png|bmp  the output's file format, whatever its name; PNG\n"
         "                        takes 1, 4, 8, 24, 32 and the halftones, not run-length targets\n"
         "      --png-compression C  fast | default | max: how hard PNG outputs are\n"
         "                        compressed; fast is several times as fast for a few\n"
         "                        percent more bytes, max the smallest and slowest (it\n"
         "                        writes 24 bits of 256 colours or fewer as a palette)\n"
         "                        (default default)\n"
         "      --fallback        when a run-length encoding does not pay, write the image\n"
         "                        uncompressed instead of failing\n"
         "      --force           replace existing output files (an output that is the input\n"
         "                        itself is always refused)\n"
         "      --max-pixels N    refuse any image of more than N pixels; K, M and G\n"
         "                        multiply by 2^10, 2^20, 2^30; 0: no limit (default 256M)\n"
         "      --out-dir FOLDER  write each INPUT into FOLDER under its own name\n"
         "  -j, --jobs N          convert N files at once in a batch, or use N threads for a\n"
         "                        single file (default: the number of cores); the output\n"
         "                        is the same for every N\n"
         "      --info            describe each INPUT instead of converting\n"
         "  -q, --quiet           no progress display and no notes\n"
         "  -v, --verbose         one line per converted file: name, old -> new format, bytes\n"
         "  -h, --help            this text\n"
         "  -V, --version         the version\n"
         "\n"
         "Exit status: 0 when every file was converted, 1 when any failed, 2 for a usage error.\n";
}
