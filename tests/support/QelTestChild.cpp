/*
 * Forks test bodies into children and caps file sizes there, keeping such effects off the test
 * process.
 */
#include "QelTestChild.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int RunInChild(const std::function<int()>& aBody) {
  const pid_t lPid = fork();
  if (lPid < 0)
    return -1;
  if (lPid == 0) {
    int lCode = 100;
    try {
      lCode = aBody();
    } catch (...) {
    }
    // _exit skips the atexit handlers and stdio flushing copied from the parent.
    _exit(lCode);
  }
  int lStatus = 0;
  if (waitpid(lPid, &lStatus, 0) != lPid)
    return -1;
  // A child killed by a signal, such as SIGXFSZ, yields -1.
  return WIFEXITED(lStatus) ? WEXITSTATUS(lStatus) : -1;
}

bool LimitFileSize(long aBytes) {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit lLimit{static_cast<rlim_t>(aBytes), static_cast<rlim_t>(aBytes)};
  return setrlimit(RLIMIT_FSIZE, &lLimit) == 0;
}
