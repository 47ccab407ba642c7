// A small program the process tests start: it runs its arguments as steps, in order.
//   --args=FILE      writes its whole argument list to FILE, each argument ended by a NUL
//   --fds=FILE       writes the numbers of its open descriptors to FILE, one a line
//   --pid=FILE       writes its process id to FILE
//   --ignore-term    ignores SIGTERM from here on
//   --ready=FILE     creates FILE (the steps before it are done)
//   --out=N, --err=N writes N lines of text with multi-byte characters to standard output or
//                    standard error (HelperLine tells the text of line i)
//   --sleep=MS       sleeps
//   --touch=FILE     creates FILE
//   --exit=CODE      ends with that exit code
// Other arguments are ignored. Output is written unbuffered, so that the order of the two
// streams is the order of the steps.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <time.h>
#include <unistd.h>

namespace {

// Line i of the text: the same rule as the tests' expectation.
std::string HelperLine(char aStream, long aIndex) {
  return std::string(1, aStream) + std::to_string(aIndex) +
         " Grüße aus Köln ✓ 😀 \xe2\x82\xac \"quoted\" $(not run)\n";
}

bool WriteAll(int aFd, const std::string& aText) {
  size_t lDone = 0;
  while (lDone < aText.size()) {
    const ssize_t n = ::write(aFd, aText.data() + lDone, aText.size() - lDone);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    lDone += static_cast<size_t>(n);
  }
  return true;
}

bool WriteFile(const char* aName, const std::string& aText) {
  const int lFd = ::open(aName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (lFd < 0)
    return false;
  const bool lOk = WriteAll(lFd, aText);
  ::close(lFd);
  return lOk;
}

std::string OpenDescriptors() {
  std::string lResult;
  DIR* lDir = ::opendir("/proc/self/fd");
  if (!lDir)
    return "error\n";
  const int lOwn = ::dirfd(lDir);
  while (const dirent* lEntry = ::readdir(lDir)) {
    if (lEntry->d_name[0] == '.' || std::atoi(lEntry->d_name) == lOwn)
      continue;
    lResult += std::string(lEntry->d_name) + "\n";
  }
  ::closedir(lDir);
  return lResult;
}

void Write(int aFd, char aStream, long aCount) {
  std::string lText;
  for (long i = 0; i < aCount; ++i)
    lText += HelperLine(aStream, i);
  WriteAll(aFd, lText);
}

const char* ValueOf(const char* aArg, const char* aName) {
  const size_t lLength = std::strlen(aName);
  return std::strncmp(aArg, aName, lLength) == 0 ? aArg + lLength : nullptr;
}

} // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    const char* v = nullptr;
    if ((v = ValueOf(a, "--args="))) {
      std::string lText;
      for (int k = 0; k < argc; ++k)
        lText += std::string(argv[k]) + '\0';
      WriteFile(v, lText);
    } else if ((v = ValueOf(a, "--fds=")))
      WriteFile(v, OpenDescriptors());
    else if ((v = ValueOf(a, "--pid=")))
      WriteFile(v, std::to_string(::getpid()));
    else if (std::strcmp(a, "--ignore-term") == 0)
      std::signal(SIGTERM, SIG_IGN);
    else if ((v = ValueOf(a, "--ready=")) || (v = ValueOf(a, "--touch=")))
      WriteFile(v, "");
    else if ((v = ValueOf(a, "--out=")))
      Write(1, 'o', std::atol(v));
    else if ((v = ValueOf(a, "--err=")))
      Write(2, 'e', std::atol(v));
    else if ((v = ValueOf(a, "--sleep="))) {
      const long lMs = std::atol(v);
      timespec lWait{lMs / 1000, (lMs % 1000) * 1000000L};
      while (::nanosleep(&lWait, &lWait) != 0 && errno == EINTR) {
      }
    } else if ((v = ValueOf(a, "--exit=")))
      return std::atoi(v);
  }
  return 0;
}
