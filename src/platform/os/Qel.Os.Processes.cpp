/*
 * Works with Linux processes through pidfds. TProcessHandle wraps a descriptor from pidfd_open,
 * and signalling, waiting and reaping all go through that descriptor instead of a bare id.
 * RunningProcessesList reads /proc, and FindProcesses re-checks each match through a freshly
 * opened handle. TerminateApp escalates from SIGTERM to SIGKILL. TChildProcess::Start resolves a
 * program on PATH and spawns it with posix_spawn, optionally pointing its output at an unnamed
 * capture file. Children still running when their object is destroyed go into a mutex-guarded
 * list, which ReapLeftRunning empties during later list, terminate and start calls.
 */
#include "Qel.Os.Processes.h"

#include "Qel.Rtl.SysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

extern char** environ;

namespace {

// How long a process gets to vanish after SIGKILL.
constexpr int cKillWaitMs = 5000;

int PidfdOpen(uint32_t aPid) {
  return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(aPid), 0));
}

// Sends through the pidfd, so the signal reaches the process the descriptor was opened for even
// after its id is reused. It returns nonzero with errno set on failure.
int PidfdSendSignal(int aFd, int aSignal) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, aFd, aSignal, nullptr, 0));
}

// Children started here that were still running when their TChildProcess ended: reaped once
// they have ended, so that none stays a zombie.
std::mutex gLeftRunningLock;
std::vector<TProcessHandle> gLeftRunning;

// Polls each left-running child without blocking. An entry is dropped when waitid reaped it or
// failed, and dropping it destroys the handle and closes its pidfd.
void ReapLeftRunning() {
  std::lock_guard lLock(gLeftRunningLock);
  std::erase_if(gLeftRunning, [](const TProcessHandle& aChild) {
    siginfo_t lInfo{};
    const int lRc = ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(aChild.Fd()), &lInfo,
                             WEXITED | WNOHANG);
    // A pid of 0 in the answer means "still running".
    return lRc != 0 || lInfo.si_pid != 0;
  });
}

// Reads at most 64 KiB. An empty array comes back when the file cannot be opened, as for other
// users' processes or ones that ended.
QByteArray ReadSmallFile(const QString& aFileName) {
  QFile lFile(aFileName);
  if (!lFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
    return QByteArray();
  return lFile.read(64 * 1024);
}

QString ProcessName(uint32_t aPid, bool aFullPath) {
  const QString lDir = QStringLiteral("/proc/%1/").arg(aPid);
  if (aFullPath) {
    // The kernel appends " (deleted)" to the exe link when the program file was removed. That
    // suffix is cut off so the name still compares equal.
    QString lTarget = QFile::symLinkTarget(lDir + QStringLiteral("exe"));
    static const QString cDeleted = QStringLiteral(" (deleted)");
    if (lTarget.endsWith(cDeleted))
      lTarget.chop(cDeleted.size());
    return lTarget;
  }
  // cmdline holds the arguments separated by NUL bytes. It is empty for kernel threads, which then
  // get an empty name and are left out of the list.
  const QByteArray lCmdLine = ReadSmallFile(lDir + QStringLiteral("cmdline"));
  // Without a NUL, indexOf gives -1, and left(-1) keeps the whole array. Example:
  // "/usr/bin/python3\0app.py\0" gives "/usr/bin/python3", and the next line keeps "python3". With
  // no slash, lastIndexOf gives -1 and the whole name stays.
  const QString lFirst = QFile::decodeName(lCmdLine.left(lCmdLine.indexOf('\0')));
  return lFirst.mid(lFirst.lastIndexOf(u'/') + 1);
}

// The capture file: unnamed, in the temporary folder, gone with the last descriptor.
int CreateCaptureFile(QString& aError) {
  const QByteArray lFolder = QFile::encodeName(QDir::tempPath());
  // O_TMPFILE on a folder creates a file with no name that disappears when its last descriptor
  // closes. O_CLOEXEC keeps the descriptor out of programs exec'd by this process.
  int lFd = ::open(lFolder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (lFd < 0) {
    // File systems without unnamed files: a named one, removed at once.
    QByteArray lTemplate = lFolder + "/qel-output-XXXXXX";
    lFd = ::mkostemp(lTemplate.data(), O_CLOEXEC);
    if (lFd >= 0)
      ::unlink(lTemplate.constData());
  }
  if (lFd < 0)
    aError = QStringLiteral("Unable to create the output file in \"%1\": %2")
                 .arg(QDir::tempPath(), QString::fromLocal8Bit(std::strerror(errno)));
  return lFd;
}

// The file actions and attributes of a start, freed with the object.
class TSpawnSetup {
public:
  TSpawnSetup() {
    ::posix_spawn_file_actions_init(&FActions);
    ::posix_spawnattr_init(&FAttr);
  }
  ~TSpawnSetup() {
    ::posix_spawn_file_actions_destroy(&FActions);
    ::posix_spawnattr_destroy(&FAttr);
  }
  TSpawnSetup(const TSpawnSetup&) = delete;
  TSpawnSetup& operator=(const TSpawnSetup&) = delete;

  // Gives the child an empty signal mask, default handling for every signal and standard input
  // from /dev/null. When aOutputFd is not negative, standard output and error go to that
  // descriptor. It returns false as soon as one call fails, and the child runs the file actions in
  // this order.
  bool Prepare(int aOutputFd) {
    sigset_t lNone;
    sigset_t lAll;
    sigemptyset(&lNone);
    sigfillset(&lAll);
    bool lOk =
        ::posix_spawnattr_setflags(&FAttr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0 &&
        ::posix_spawnattr_setsigmask(&FAttr, &lNone) == 0 &&
        ::posix_spawnattr_setsigdefault(&FAttr, &lAll) == 0 &&
        ::posix_spawn_file_actions_addopen(&FActions, 0, "/dev/null", O_RDONLY, 0) == 0;
    // dup2 leaves descriptors 1 and 2 without close-on-exec, so they survive the exec although the
    // capture descriptor itself carries O_CLOEXEC.
    if (lOk && aOutputFd >= 0)
      lOk = ::posix_spawn_file_actions_adddup2(&FActions, aOutputFd, 1) == 0 &&
            ::posix_spawn_file_actions_adddup2(&FActions, aOutputFd, 2) == 0;
    // The log file's lock, the database's sockets and every other descriptor stay here.
    return lOk && ::posix_spawn_file_actions_addclosefrom_np(&FActions, 3) == 0;
  }

  posix_spawn_file_actions_t FActions;
  posix_spawnattr_t FAttr;
};

} // namespace

// --- TProcessHandle -----------------------------------------------------------------------

TProcessHandle::~TProcessHandle() {
  Close();
}

TProcessHandle::TProcessHandle(TProcessHandle&& aOther) noexcept
    : FPid(aOther.FPid), FFd(aOther.FFd) {
  aOther.FPid = 0;
  aOther.FFd = -1;
}

TProcessHandle& TProcessHandle::operator=(TProcessHandle&& aOther) noexcept {
  if (this != &aOther) {
    // The current descriptor is closed before the other one is taken over. The self-check keeps a
    // handle from closing the descriptor it would keep.
    Close();
    FPid = aOther.FPid;
    FFd = aOther.FFd;
    aOther.FPid = 0;
    aOther.FFd = -1;
  }
  return *this;
}

void TProcessHandle::Close() {
  if (FFd >= 0)
    ::close(FFd);
  FFd = -1;
  FPid = 0;
}

// pid_t is a signed int, so ids above INT32_MAX would turn negative in PidfdOpen. Those ids and id
// 0 give an invalid handle without a system call.
TProcessHandle TProcessHandle::Open(uint32_t aPid) {
  if (aPid == 0 || aPid > static_cast<uint32_t>(INT32_MAX))
    return TProcessHandle();
  const int lFd = PidfdOpen(aPid);
  return lFd >= 0 ? TProcessHandle(aPid, lFd) : TProcessHandle();
}

bool TProcessHandle::HasEnded(int aWaitMs) const {
  if (FFd < 0)
    return true;
  // A pidfd becomes readable once its process has ended. After EINTR, poll starts again with the
  // full aWaitMs. A negative aWaitMs waits without limit, and any other poll error counts as not
  // ended.
  pollfd lPoll{FFd, POLLIN, 0};
  int lRc;
  while ((lRc = ::poll(&lPoll, 1, aWaitMs)) < 0 && errno == EINTR) {
  }
  return lRc > 0;
}

// --- the process list ---------------------------------------------------------------------

std::vector<TProcessEntry> RunningProcessesList(bool aFullPath) {
  ReapLeftRunning();
  std::vector<TProcessEntry> lResult;
  DIR* lProc = ::opendir("/proc");
  if (!lProc)
    return lResult;
  while (const dirent* lEntry = ::readdir(lProc)) {
    char* lEnd = nullptr;
    // Only all-digit entries are ids. For "self", strtoul stops at once, so lEnd equals d_name;
    // for "12x", lEnd stops on 'x'. Zero and ids beyond the pid_t range are skipped too.
    const unsigned long lPid = std::strtoul(lEntry->d_name, &lEnd, 10);
    if (lEnd == lEntry->d_name || *lEnd != '\0' || lPid == 0 || lPid > INT32_MAX)
      continue;
    const QString lName = ProcessName(static_cast<uint32_t>(lPid), aFullPath);
    if (!lName.isEmpty())
      lResult.push_back({static_cast<uint32_t>(lPid), lName});
  }
  ::closedir(lProc);
  // readdir returns entries in no particular order, so the list is sorted by id.
  std::sort(lResult.begin(), lResult.end(),
            [](const TProcessEntry& a, const TProcessEntry& b) { return a.Pid < b.Pid; });
  return lResult;
}

std::vector<TProcessHandle> FindProcesses(const QString& aName, bool aFullPath) {
  std::vector<TProcessHandle> lResult;
  if (aName.isEmpty())
    return lResult;
  for (const TProcessEntry& lEntry : RunningProcessesList(aFullPath)) {
    if (!SameFileName(lEntry.Name, aName))
      continue;
    TProcessHandle lHandle = TProcessHandle::Open(lEntry.Pid);
    // Read again while the handle holds the process: a process that took over the id between
    // the listing and the open shows its own name here.
    if (lHandle.Valid() && !lHandle.HasEnded() &&
        SameFileName(ProcessName(lEntry.Pid, aFullPath), aName))
      lResult.push_back(std::move(lHandle));
  }
  return lResult;
}

bool IsProtectedProcessId(uint32_t aPid) {
  return aPid <= 1 || aPid == static_cast<uint32_t>(::getpid()) ||
         aPid == static_cast<uint32_t>(::getpgrp());
}

TTerminateResult TerminateApp(const TProcessHandle& aProcess, int aTimeoutMs) {
  if (!aProcess.Valid())
    return trError;
  if (IsProtectedProcessId(aProcess.Pid()))
    return trRefused;
  // Each step runs only when the one before neither settled the result nor failed. ESRCH from a
  // send means the process is already gone. That gives trTerminated at the SIGTERM step and
  // trKilled at the SIGKILL step.
  TTerminateResult lResult = trError;
  if (aProcess.HasEnded())
    lResult = trTerminated;
  else if (PidfdSendSignal(aProcess.Fd(), SIGTERM) != 0)
    lResult = errno == ESRCH ? trTerminated : trError;
  else if (aProcess.HasEnded(aTimeoutMs))
    lResult = trTerminated;
  else if (PidfdSendSignal(aProcess.Fd(), SIGKILL) != 0)
    lResult = errno == ESRCH ? trKilled : trError;
  else
    lResult = aProcess.HasEnded(cKillWaitMs) ? trKilled : trError;
  // A left-running child that this call ended is reaped now rather than on a later call.
  ReapLeftRunning();
  return lResult;
}

// --- command lines and programs -----------------------------------------------------------

QStringList SplitCommandLine(const QString& aCommandLine) {
  QStringList lResult;
  QString lArg;
  // lHasArg marks an argument as begun even if it stays empty. So 'a "" b' gives a, an empty
  // string and b.
  bool lHasArg = false;
  bool lQuoted = false;
  const qsizetype lLength = aCommandLine.size();
  for (qsizetype i = 0; i < lLength; ++i) {
    const QChar c = aCommandLine[i];
    if (c == u'\\') {
      // i ends on the first character after the run of backslashes. Example: three backslashes and
      // a quote give one backslash plus a literal quote, and the loop's ++i then steps over the
      // quote.
      qsizetype lCount = 0;
      while (i < lLength && aCommandLine[i] == u'\\') {
        ++lCount;
        ++i;
      }
      if (i < lLength && aCommandLine[i] == u'"') {
        lArg += QString(lCount / 2, u'\\');
        if (lCount % 2 == 1)
          lArg += u'"';
        else
          --i; // the quote opens or closes quoting in the next round
      } else {
        lArg += QString(lCount, u'\\');
        // Steps back so the character after the backslashes is handled in the next round.
        --i;
      }
      lHasArg = true;
    } else if (c == u'"') {
      // Inside quotes, "" is one literal quote and quoting stays on. Any other quote toggles
      // quoting, so an unclosed quote puts the rest of the line into one argument.
      if (lQuoted && i + 1 < lLength && aCommandLine[i + 1] == u'"') {
        lArg += u'"';
        ++i;
      } else
        lQuoted = !lQuoted;
      lHasArg = true;
    } else if ((c == u' ' || c == u'\t') && !lQuoted) {
      if (lHasArg)
        lResult << lArg;
      lArg.clear();
      lHasArg = false;
    } else {
      lArg += c;
      lHasArg = true;
    }
  }
  if (lHasArg)
    lResult << lArg;
  return lResult;
}

QString FindProgram(const QString& aName) {
  if (aName.isEmpty())
    return QString();
  // A name with a slash is returned without checking that the file exists or is executable.
  if (aName.contains(u'/'))
    return aName;
  const QString lPath = QString::fromLocal8Bit(qgetenv("PATH"));
  // Empty PATH entries are skipped, not taken as the current folder.
  for (const QString& lFolder : lPath.split(u':', Qt::SkipEmptyParts)) {
    const QString lCandidate = QDir(lFolder).filePath(aName);
    const QFileInfo lInfo(lCandidate);
    if (lInfo.isFile() && lInfo.isExecutable())
      return lCandidate;
  }
  return QString();
}

// --- TChildProcess ------------------------------------------------------------------------

std::unique_ptr<TChildProcess> TChildProcess::Start(const QString& aProgram,
                                                    const QStringList& aArguments,
                                                    bool aCaptureOutput, QString& aError) {
  ReapLeftRunning();
  aError.clear();
  const QString lProgram = FindProgram(aProgram);
  if (lProgram.isEmpty()) {
    aError = QStringLiteral("Program \"%1\" not found").arg(aProgram);
    return nullptr;
  }
  std::unique_ptr<TChildProcess> lChild(new TChildProcess());
  // From here on, an early return destroys lChild, and its destructor closes the capture
  // descriptor. The handle is still invalid then, so nothing goes into the left-running list.
  if (aCaptureOutput && (lChild->FOutputFd = CreateCaptureFile(aError)) < 0)
    return nullptr;

  // Everything the child needs is prepared here, before the start.
  std::vector<QByteArray> lArgs;
  // Argument 0 is the name as given, while the file actually spawned is the resolved lProgram.
  lArgs.push_back(QFile::encodeName(aProgram));
  for (const QString& lArg : aArguments)
    lArgs.push_back(lArg.toLocal8Bit());
  // lArgv points into the buffers of lArgs, which must stay alive and unchanged until posix_spawn
  // returns.
  std::vector<char*> lArgv;
  for (QByteArray& lArg : lArgs)
    lArgv.push_back(lArg.data());
  lArgv.push_back(nullptr);
  const QByteArray lPath = QFile::encodeName(lProgram);

  TSpawnSetup lSetup;
  if (!lSetup.Prepare(lChild->FOutputFd)) {
    aError = QStringLiteral("Unable to prepare the start of \"%1\"").arg(aProgram);
    return nullptr;
  }
  pid_t lPid = 0;
  // posix_spawn returns an error number instead of setting errno, hence strerror(lRc) below.
  const int lRc = ::posix_spawn(&lPid, lPath.constData(), &lSetup.FActions, &lSetup.FAttr,
                                lArgv.data(), environ);
  if (lRc != 0) {
    aError = QStringLiteral("Unable to start \"%1\": %2")
                 .arg(lProgram, QString::fromLocal8Bit(std::strerror(lRc)));
    return nullptr;
  }
  // Our own child keeps its id until we reap it, so the handle cannot miss it.
  lChild->FHandle = TProcessHandle::Open(static_cast<uint32_t>(lPid));
  if (!lChild->FHandle.Valid()) {
    // Without a handle the child is only waited for (it is ours; no other process is hit).
    aError = QStringLiteral("Unable to watch \"%1\" [%2]: %3")
                 .arg(lProgram)
                 .arg(lPid)
                 .arg(QString::fromLocal8Bit(std::strerror(errno)));
    ::kill(lPid, SIGKILL);
    ::waitpid(lPid, nullptr, 0);
    return nullptr;
  }
  return lChild;
}

TChildProcess::~TChildProcess() {
  // Reap(false) collects a child that has already ended. A child still running is moved, with its
  // pidfd, into the list that ReapLeftRunning checks later.
  if (FHandle.Valid() && !Reap(false)) {
    std::lock_guard lLock(gLeftRunningLock);
    gLeftRunning.push_back(std::move(FHandle));
  }
  if (FOutputFd >= 0)
    ::close(FOutputFd);
}

bool TChildProcess::Reap(bool aBlock) {
  // A child can be reaped only once, so later calls answer from FEnded.
  if (FEnded)
    return true;
  siginfo_t lInfo{};
  int lRc;
  // With WNOHANG, waitid returns 0 with si_pid 0 while the child still runs. EINTR restarts the
  // call.
  while ((lRc = ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(FHandle.Fd()), &lInfo,
                         WEXITED | (aBlock ? 0 : WNOHANG))) != 0 &&
         errno == EINTR) {
  }
  if (lRc != 0 || lInfo.si_pid == 0)
    return false;
  FEnded = true;
  // Only a normal exit sets the exit code. A child ended by a signal leaves FExitCode empty.
  if (lInfo.si_code == CLD_EXITED)
    FExitCode = lInfo.si_status;
  return true;
}

bool TChildProcess::WaitForEnd(int aTimeoutMs) {
  if (FEnded)
    return true;
  // Polling the pidfd keeps the timeout. The blocking reap that follows returns at once because
  // the child has already ended.
  if (!FHandle.HasEnded(aTimeoutMs))
    return false;
  return Reap(true);
}

QByteArray TChildProcess::ReadOutput() const {
  QByteArray lResult;
  if (FOutputFd < 0)
    return lResult;
  char lBuffer[65536];
  // pread leaves the file offset alone, and the child's descriptors share that offset, so the
  // child keeps appending at the end. Each call reads from the start of the file up to its current
  // end.
  off_t lOffset = 0;
  for (;;) {
    const ssize_t lRead = ::pread(FOutputFd, lBuffer, sizeof lBuffer, lOffset);
    if (lRead < 0 && errno == EINTR)
      continue;
    if (lRead <= 0)
      break;
    lResult.append(lBuffer, lRead);
    lOffset += lRead;
  }
  return lResult;
}
