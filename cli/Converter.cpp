// One conversion goes through TLuDIB exactly as the desktop program's
// one-pass command does, so a file converts the same here and there. What
// this file adds is the care a batch tool needs: every refusal is decided
// before the input is read (and the existence check repeated just before
// writing, since a reduction can take seconds), the image is written to a
// temporary file that is renamed over the target only when complete
// (TGraphic::SaveToFile), and the terminal signals are held back while that
// happens so an interrupt cannot strand the temporary.
#include "cli/Converter.h"

#include <unistd.h>

#include <sys/stat.h>

#include "cli/Console.h"
#include "cli/FormatNames.h"
#include "cli/ObservedStream.h"
#include "cli/SignalHold.h"
#include "dib/LuDIB.h"

namespace {

std::string Quoted(const std::string& Name) { return "'" + Name + "'"; }

int64_t FileSize(const std::string& Path) {
  struct stat st {};
  return ::stat(Path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

}  // namespace

TConverter::TConverter(const TOptions& Options, TConsole& Console) : FOptions(Options), FConsole(Console) {}

void TConverter::CheckOutput(const std::string& Input, const std::string& Output) const {
  if (IsStandardStream(Output)) {
    if (::isatty(STDOUT_FILENO))
      throw EOutputRefused("standard output is a terminal; redirect it or name an OUTPUT file");
    return;
  }
  if (IsDirectory(Output)) throw EOutputRefused(Quoted(Output) + " is a folder; use --out-dir to write into it");
  if (!PathExists(Output)) return;
  if (!IsStandardStream(Input) && SameFile(Input, Output))
    throw EOutputRefused(Quoted(Output) + " is the input itself; it is never replaced");
  const auto id = FileIdOf(Output);
  if (id && FWritten.count(*id))
    throw EOutputRefused(Quoted(Output) + " was already written by this run from another input");
  if (!FOptions.Force) throw EOutputRefused(Quoted(Output) + " exists; use --force to replace it");
}

void TConverter::Convert(const std::string& Input, const std::string& Output) {
  const std::string inputName = InputDisplayName(Input);
  CheckOutput(Input, Output);

  TLuDIB image;
  const std::unique_ptr<TStream> input = OpenInput(Input);
  TObservedStream observed(*input);
  image.LoadFromStream(&observed);
  const TLuPixelFormat from = image.GetPixelFormat();

  image.ConvertMode = FOptions.Mode;
  image.ConvertOptions = FOptions.Convert;
  image.MaskColor = FOptions.MaskColor;
  image.OnProgress = [this](TObject*, TProgressStage Stage, BYTE PercentDone, bool, const TRect&,
                            const std::string& Msg) { FConsole.Progress(Stage, PercentDone, Msg); };
  TLuPixelFormat asked = FOptions.Format;
  try {
    image.SetPixelFormat(asked);
  } catch (const ELuDIBCompressionFailed&) {
    const auto uncompressed = UncompressedOf(asked);
    if (!FOptions.Fallback || !uncompressed) throw;
    asked = *uncompressed;
    FConsole.Note(inputName, "run-length encoding does not pay; writing it " + FormatName(asked) + " instead");
    image.SetPixelFormat(asked);
  }
  const std::string to = asked == lpfHalftone || asked == lpfHalftoneBW ? FormatName(asked)
                                                                        : FormatName(image.GetPixelFormat());

  CheckOutput(Input, Output);
  int64_t written = 0;
  {
    const TSignalHold hold;
    if (IsStandardStream(Output)) {
      THandleStream out(STDOUT_FILENO);
      TObservedStream counted(out);
      image.SaveToStream(&counted);
      written = counted.BytesWritten();
    } else {
      image.SaveToFile(Output);
      written = FileSize(Output);
      if (const auto id = FileIdOf(Output)) FWritten.insert(*id);
    }
  }
  FConsole.Detail(inputName + " -> " + OutputDisplayName(Output) + ": " + FormatName(from) + " -> " + to + ", " +
                  std::to_string(observed.BytesRead()) + " -> " + std::to_string(written) + " bytes");
}
