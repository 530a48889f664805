/*
 * Prints error, note and verbose lines on standard error beneath one status line that is redrawn
 * in place. Each printed line first erases the status line, then redraws it while a file is under
 * way, so messages never mix with the bar. BeginFile records the file's index, count and name.
 * Progress updates the percent and message. EndFile erases the line and resets the index, which
 * stops WriteLine from redrawing.
 */
#include "cli/Console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "cli/Options.h"
#include "cli/Printable.h"
#include "cli/ProgressLine.h"

namespace {

int TerminalColumns() {
  winsize ws{};
  // Uses the terminal behind standard error; when the ioctl fails or reports zero columns, 80 is
  // assumed.
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

}  // namespace

TConsole::TConsole(bool Quiet, bool Verbose, bool Interactive)
    : FQuiet(Quiet), FVerbose(Verbose), FInteractive(Interactive) {}

// Erases a status line still on screen so nothing is left half-drawn.
TConsole::~TConsole() { ClearStatus(); }

void TConsole::WriteLine(const std::string& Line) {
  ClearStatus();
  std::fprintf(stderr, "%s\n", Line.c_str());
  std::fflush(stderr);
  // Redraws only while a file is under way (FIndex > 0) and there is something to show: this
  // file's progress or a batch counter. A single file before its first progress notice gets no
  // status line.
  if (ShowsStatus() && (FInProgress || FCount > 1) && FIndex > 0) DrawStatus();
}

void TConsole::Error(const std::string& File, const std::string& Message) {
  WriteLine(std::string(kProgramName) + ": " + Printable(File) + ": " + Printable(Message));
}

void TConsole::Error(const std::string& Message) { WriteLine(std::string(kProgramName) + ": " + Printable(Message)); }

void TConsole::Note(const std::string& File, const std::string& Message) {
  if (!FQuiet) Error(File, Message);
}

void TConsole::Note(const std::string& Message) {
  if (!FQuiet) Error(Message);
}

void TConsole::Detail(const std::string& Line) {
  if (FVerbose) WriteLine(Printable(Line));
}

void TConsole::BeginFile(int Index, int Count, const std::string& Name) {
  FIndex = Index;
  FCount = Count;
  FName = Printable(Name);
  FInProgress = false;
  if (ShowsStatus() && Count > 1) DrawStatus();
}

void TConsole::EndFile() {
  ClearStatus();
  FIndex = 0;
  FInProgress = false;
}

void TConsole::Progress(TProgressStage Stage, int PercentDone, const std::string& Message) {
  if (!ShowsStatus()) return;
  switch (Stage) {
    case TProgressStage::psStarting:
      FInProgress = true;
      FMessage = Message;
      FPercent = 0;
      break;
    case TProgressStage::psRunning:
      if (FInProgress && PercentDone == FPercent) return;  // nothing visible changes
      FInProgress = true;
      FMessage = Message;
      FPercent = PercentDone;
      break;
    case TProgressStage::psEnding:
      FInProgress = false;
      // A single file's bar disappears when its stage ends; in a batch, "[Index/Count] NAME" stays
      // drawn until EndFile.
      if (FCount <= 1) {
        ClearStatus();
        return;
      }
      break;
  }
  DrawStatus();
}

void TConsole::DrawStatus() {
  TStatus status;
  status.Index = FIndex;
  status.Count = FCount;
  status.Name = FName;
  status.HasProgress = FInProgress;
  status.Message = FMessage;
  status.Percent = FPercent;
  // Carriage return and erase-line: the line is redrawn in place.
  std::fprintf(stderr, "\r\x1b[K%s", StatusText(status, TerminalColumns()).c_str());
  std::fflush(stderr);
  FStatusShown = true;
}

void TConsole::ClearStatus() {
  if (!FStatusShown) return;
  std::fputs("\r\x1b[K", stderr);
  std::fflush(stderr);
  FStatusShown = false;
}
