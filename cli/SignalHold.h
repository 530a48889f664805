// Holds back the signals that end a process from the terminal (interrupt,
// quit, hang-up, terminate) for the duration of a scope. While the output is
// written and renamed into place, an interrupt would otherwise leave the
// temporary file behind; held back, it takes effect as soon as the file is
// complete (or its temporary removed), still ending the process.
#pragma once

#include <signal.h>

class TSignalHold {
 public:
  TSignalHold();
  ~TSignalHold();
  TSignalHold(const TSignalHold&) = delete;
  TSignalHold& operator=(const TSignalHold&) = delete;

 private:
  sigset_t FPrevious;
};
