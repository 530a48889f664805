// A file is converted by ConvertLoadedImage with the options' request, the
// function the desktop program's Speed and one-pass command call too, so a
// file converts the same here and there. What this file adds is the care a
// batch tool needs: every refusal is decided before the input is read (and
// the checks repeated just before writing, since a reduction can take
// seconds), the image is written to a temporary file that becomes the target
// only when complete (WriteFileAtomically; without --force the name is taken
// in one step that fails if another process took it meanwhile), and the
// terminal signals are held back while that happens so an interrupt cannot
// strand the temporary (not while writing standard output, which has none).
// A failure is reported against the file it is about: the output once
// writing has begun.
#include "cli/Converter.h"

#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "cli/Failure.h"
#include "cli/FormatNames.h"
#include "cli/Info.h"
#include "cli/ObservedStream.h"
#include "cli/SignalHold.h"
#include "palettra/LuConversion.h"
#include "palettra/LuDIB.h"
#include "toolkit/core/AtomicFile.h"

namespace {

std::string Quoted(const std::string& Name) { return "'" + Name + "'"; }

int64_t FileSize(const std::string& Path) {
  struct stat st {};
  return ::stat(Path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

std::string ExistsMessage(const std::string& Output) { return Quoted(Output) + " exists; use --force to replace it"; }

}  // namespace

TConverter::TConverter(const TOptions& Options) : FOptions(Options) {}

bool TConverter::AlreadyWritten(const TFileId& Id) const {
  const std::lock_guard<std::mutex> lock(FWrittenLock);
  return FWritten.count(Id) != 0;
}

void TConverter::CheckOutput(const std::string& Input, const std::string& Output) const {
  if (IsStandardStream(Output)) {
    if (::isatty(STDOUT_FILENO))
      throw EOutputRefused("standard output is a terminal; redirect it or name an OUTPUT file");
    return;
  }
  if (IsDirectory(Output)) throw EOutputRefused(Quoted(Output) + " is a folder; use --out-dir to write into it");
  if (const auto kind = SpecialFileKind(Output))
    throw EOutputRefused(Quoted(Output) + " is " + *kind + ", not a regular file; it is never replaced");
  if (!PathExists(Output)) return;
  if (!IsStandardStream(Input) && SameFile(Input, Output))
    throw EOutputRefused(Quoted(Output) + " is the input itself; it is never replaced");
  const auto id = FileIdOf(Output);
  if (id && AlreadyWritten(*id))
    throw EOutputRefused(Quoted(Output) + " was already written by this run from another input");
  if (!FOptions.Force) throw EOutputRefused(ExistsMessage(Output));
}

void TConverter::Convert(const std::string& Input, const std::string& Output, TFileMessages& Messages,
                         const std::function<void()>& Encoded) {
  bool writing = false;
  TLuBmpFacts facts;
  try {
    Run(Input, Output, Messages, Encoded, writing, facts);
  } catch (const EOutputRefused& e) {
    throw EFileFailed(InputDisplayName(Input), e.Message());
  } catch (const std::exception& e) {
    const int depth = std::max(int(facts.BitCount), BitCountOf(FOptions.Request.Target));
    throw EFileFailed(writing ? OutputDisplayName(Output) : InputDisplayName(Input),
                      FailureMessage(e, PixelBytes(facts.Width, facts.Height, depth)));
  }
}

void TConverter::Run(const std::string& Input, const std::string& Output, TFileMessages& Messages,
                     const std::function<void()>& Encoded, bool& Writing, TLuBmpFacts& Facts) {
  const std::string inputName = InputDisplayName(Input);
  CheckOutput(Input, Output);

  TLuDIB image;
  image.LoadOptions.Background = FOptions.Request.Background;
  image.LoadOptions.MaxPixels = FOptions.MaxPixels;
  image.LoadOptions.KeepAlpha = KeepsAlpha(FOptions, Output);
  int64_t read = 0;
  TLuPictureDescription description;
  {
    // Closed before the output is opened: a worker holds one descriptor at a
    // time, which is what the batch sizes itself by.
    const std::unique_ptr<TStream> input = OpenInput(Input);
    TObservedStream observed(*input);
    // A BMP's header facts serve the messages of failures, also of a load
    // that fails after the header was read.
    image.LoadPictureFromStream(&observed, &description, &Facts);
    read = observed.BytesRead();
  }
  for (const std::string& note : description.Notes) Messages.Detail(inputName + ": " + note);
  const TLuPixelFormat from = image.GetPixelFormat();
  // Only an alpha channel is composited, and a BMP has one only at 32 bits.
  if (FOptions.HasBackground && description.Format == TLuPictureFormat::Bmp && from != lpf32Bit)
    Messages.Note(inputName, "--background has no effect: the BMP has no transparency to composite");

  image.OnProgress = [&Messages](TObject*, TProgressStage Stage, BYTE PercentDone, bool, const TRect&,
                                 const std::string& Msg) { Messages.Progress(Stage, PercentDone, Msg); };
  const TLuPixelFormat asked = ConvertLoadedImage(image, FOptions.Request, [&](TLuPixelFormat Uncompressed) {
    Messages.Note(inputName, "run-length encoding does not pay; writing it " + FormatName(Uncompressed) + " instead");
  });
  const std::string to = asked == lpfHalftone || asked == lpfHalftoneBW ? FormatName(asked)
                                                                        : FormatName(image.GetPixelFormat());

  CheckOutput(Input, Output);
  int64_t written = 0;
  {
    // Only a temporary needs the signals held; standard output has none, and
    // a reader that stalls would otherwise make the process unstoppable.
    std::optional<TSignalHold> hold;
    if (!IsStandardStream(Output)) hold.emplace();
    Writing = true;
    const bool png = WritesPng(FOptions, Output);
    TLuPngOptions pngOptions;
    pngOptions.Compression = FOptions.PngCompression;
    if (IsStandardStream(Output)) {
      THandleStream out(STDOUT_FILENO);
      TObservedStream counted(out);
      if (png) image.SavePngToStream(&counted, pngOptions);
      else image.SaveToStream(&counted);
      written = counted.BytesWritten();
      if (Encoded) Encoded();
    } else {
      const TExistingFile existing = FOptions.Force ? TExistingFile::efReplace : TExistingFile::efKeep;
      try {
        WriteFileAtomically(Output, existing, [&image, png, &pngOptions, &Encoded](TStream& Stream) {
          if (png) image.SavePngToStream(&Stream, pngOptions);
          else image.SaveToStream(&Stream);
          if (Encoded) Encoded();
        });
      } catch (const EFCreateError& e) {
        // Another process took the name since the check above.
        if (existing == TExistingFile::efKeep && e.SystemError() == EEXIST) throw EOutputRefused(ExistsMessage(Output));
        throw;
      }
      written = FileSize(Output);
      if (const auto id = FileIdOf(Output)) {
        const std::lock_guard<std::mutex> lock(FWrittenLock);
        FWritten.insert(*id);
      }
    }
  }
  Messages.Detail(inputName + " -> " + OutputDisplayName(Output) + ": " + FormatName(from) + " -> " + to + ", " +
                  std::to_string(read) + " -> " + std::to_string(written) + " bytes");
}
