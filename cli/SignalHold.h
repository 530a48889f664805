// Holds back the signals that end a process from the terminal (interrupt,
// quit, hang-up, terminate) while an output is being written. An interrupt
// would otherwise leave the temporary file behind; held back, it takes
// effect as soon as no output is being written any more (each finished or
// its temporary removed), still ending the process with that signal.
//
// Signals are per thread, so holding them in the writing thread alone would
// let another thread take them: HoldTerminalSignals blocks them in every
// thread and hands them to a thread of their own, which waits for the
// writers. Signals the process was started ignoring (nohup, a background
// job) stay ignored.
#pragma once

// Call once, before any other thread exists.
void HoldTerminalSignals();

// An output being written: while one exists, a held signal waits; once a
// signal has come, making one waits for the process to end.
class TSignalHold {
 public:
  TSignalHold();
  ~TSignalHold();
  TSignalHold(const TSignalHold&) = delete;
  TSignalHold& operator=(const TSignalHold&) = delete;
};
