/*
 * A dedicated thread takes the held terminal signals with sigwait. One mutex guards a count of
 * live TSignalHold objects and an ending flag. The signal thread uses them to wait for current
 * writers, and new writers use them to stop starting once a signal has come.
 */
#include "cli/SignalHold.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

std::mutex gLock;
std::condition_variable gChanged;
int gWriting = 0;
bool gEnding = false;

[[noreturn]] void AwaitSignal(sigset_t Held) {
  int signal = 0;
  while (::sigwait(&Held, &signal) != 0) {
  }
  {
    std::unique_lock<std::mutex> lock(gLock);
    gEnding = true;
    gChanged.wait(lock, [] { return gWriting == 0; });
  }
  // Ends the process as the signal would have, with its status.
  ::signal(signal, SIG_DFL);
  // The action is reset to default and the signal is unblocked only in this thread, so raise ends
  // the process with the signal's own status; _exit covers the case where it returns.
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

}  // namespace

void HoldTerminalSignals() {
  sigset_t held;
  sigemptyset(&held);
  for (int signal : {SIGINT, SIGQUIT, SIGHUP, SIGTERM}) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaddset(&held, signal);
  }
  ::pthread_sigmask(SIG_BLOCK, &held, nullptr);
  std::thread(AwaitSignal, held).detach();
}

TSignalHold::TSignalHold() {
  std::unique_lock<std::mutex> lock(gLock);
  gChanged.wait(lock, [] { return !gEnding; });
  ++gWriting;
}

TSignalHold::~TSignalHold() {
  {
    const std::lock_guard<std::mutex> lock(gLock);
    --gWriting;
  }
  gChanged.notify_all();
}
