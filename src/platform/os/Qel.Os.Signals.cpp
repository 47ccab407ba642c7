#include "Qel.Os.Signals.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::atomic<int> gStopSignal{0};
int gPipe[2] = {-1, -1};

void OnStopSignal(int aSignal) {
  int lNone = 0;
  gStopSignal.compare_exchange_strong(lNone, aSignal);
  if (gPipe[1] >= 0) {
    const char lByte = 1;
    // Only async-signal-safe calls here; a full pipe already says "readable".
    [[maybe_unused]] const ssize_t lWritten = ::write(gPipe[1], &lByte, 1);
  }
}

void MakePipe() {
  if (gPipe[0] >= 0)
    return;
  if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    gPipe[0] = gPipe[1] = -1;
}

} // namespace

void InstallStopSignalHandlers() {
  MakePipe();
  struct sigaction lAction {};
  lAction.sa_handler = &OnStopSignal;
  sigemptyset(&lAction.sa_mask);
  // Interrupted system calls resume: the program looks at the signal between its steps.
  lAction.sa_flags = SA_RESTART;
  for (const int lSignal : {SIGINT, SIGTERM, SIGHUP})
    ::sigaction(lSignal, &lAction, nullptr);
}

int StopSignal() {
  return gStopSignal.load();
}

int StopSignalDescriptor() {
  MakePipe();
  return gPipe[0];
}

int ExitStatusOfSignal(int aSignal) {
  return 128 + aSignal;
}

void ResetStopSignal() {
  gStopSignal.store(0);
  char lBuffer[64];
  if (gPipe[0] >= 0)
    while (::read(gPipe[0], lBuffer, sizeof lBuffer) > 0) {
    }
}
