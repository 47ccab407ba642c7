// Runs one program as a child and writes its wall time, peak resident size and exit status to
// a file: bench_launch <result file> <error file> <program> [arguments...]
//
// The benchmarks start their programs through this small process rather than directly: on
// Linux a process's peak resident size (ru_maxrss) includes that of the process it was forked
// from up to its exec, so a program started from a benchmark that holds a database engine and
// long file lists would report the benchmark's size instead of its own. Forked from this
// launcher, it carries at most the launcher's few hundred KB. The program's standard output is
// thrown away and its error output goes to the error file: on a terminal the headless program
// would draw a progress bar, which cp does not.
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double Now() {
  timespec lTime{};
  clock_gettime(CLOCK_MONOTONIC, &lTime);
  return static_cast<double>(lTime.tv_sec) + static_cast<double>(lTime.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: bench_launch <result file> <error file> <program> [arguments...]\n");
    return 2;
  }
  const double lStart = Now();
  const pid_t lPid = fork();
  if (lPid < 0) {
    std::perror("fork");
    return 1;
  }
  if (lPid == 0) {
    const int lNull = open("/dev/null", O_WRONLY);
    const int lErrors = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (lNull < 0 || lErrors < 0 || dup2(lNull, STDOUT_FILENO) < 0 ||
        dup2(lErrors, STDERR_FILENO) < 0)
      _exit(126);
    execvp(argv[3], argv + 3);
    std::perror(argv[3]);
    _exit(127);
  }
  int lStatus = 0;
  rusage lUsage{};
  if (wait4(lPid, &lStatus, 0, &lUsage) != lPid) {
    std::perror("wait4");
    return 1;
  }
  const double lSeconds = Now() - lStart;
  FILE* lResult = std::fopen(argv[1], "w");
  if (!lResult) {
    std::perror(argv[1]);
    return 1;
  }
  // Exit status of the program, or 128 + the signal that ended it.
  const int lExit = WIFEXITED(lStatus) ? WEXITSTATUS(lStatus) : 128 + WTERMSIG(lStatus);
  std::fprintf(lResult, "%.6f %ld %d\n", lSeconds, lUsage.ru_maxrss, lExit);
  return std::fclose(lResult) == 0 ? 0 : 1;
}
