#include "cli/SignalHold.h"

TSignalHold::TSignalHold() {
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, SIGINT);
  sigaddset(&held, SIGQUIT);
  sigaddset(&held, SIGHUP);
  sigaddset(&held, SIGTERM);
  sigprocmask(SIG_BLOCK, &held, &FPrevious);
}

TSignalHold::~TSignalHold() { sigprocmask(SIG_SETMASK, &FPrevious, nullptr); }
