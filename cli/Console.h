// Everything the converter says on standard error: error lines, notes,
// verbose lines, and the status line with the progress bar. Standard output
// is left to image data ("-") and --info.
//
// The status line is drawn only when standard error is a terminal and the run
// is not quiet; any other line printed meanwhile first clears it, so messages
// never interleave with a half-drawn bar. Names and messages are printed
// with their control characters escaped: every line stays one line.
#pragma once

#include <cstdint>
#include <string>

#include "cli/FileMessages.h"
#include "palettra/toolkit/core/Graphic.h"

class TConsole : public TFileMessages {
 public:
  // Interactive: standard error is a terminal (progress may be drawn).
  TConsole(bool Quiet, bool Verbose, bool Interactive);
  ~TConsole();
  TConsole(const TConsole&) = delete;
  TConsole& operator=(const TConsole&) = delete;

  // "palettra-convert: FILE: MESSAGE". Errors are always printed; notes
  // (such as a fallback taken) not when quiet; details only when verbose.
  void Error(const std::string& File, const std::string& Message);
  void Note(const std::string& File, const std::string& Message) override;
  void Detail(const std::string& Line) override;
  // A line without a file: "palettra-convert: MESSAGE".
  void Error(const std::string& Message);
  // A note about the whole run, without a file; not when quiet.
  void Note(const std::string& Message);

  // The file being converted, 1-based Index of Count. A batch (Count > 1)
  // shows "[Index/Count] NAME" on the status line for the whole file.
  void BeginFile(int Index, int Count, const std::string& Name);
  void EndFile();
  // One progress notice of the image being converted.
  void Progress(TProgressStage Stage, int PercentDone, const std::string& Message) override;

 private:
  bool ShowsStatus() const { return FInteractive && !FQuiet; }
  void DrawStatus();
  void ClearStatus();
  void WriteLine(const std::string& Line);

  bool FQuiet;
  bool FVerbose;
  bool FInteractive;
  int FIndex = 0;
  int FCount = 0;
  std::string FName;
  bool FInProgress = false;
  int FPercent = 0;
  std::string FMessage;
  bool FStatusShown = false;
};
