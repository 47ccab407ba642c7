#include "Qel.Os.FileOps.h"

#include "Qel.Rtl.SysUtils.h"

#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString ErrorText(int aErrno) {
  char lBuffer[256];
  return QString::fromLocal8Bit(strerror_r(aErrno, lBuffer, sizeof lBuffer));
}

QString FailureText(const char* aWhat, const QString& aName, int aErrno) {
  return QStringLiteral("%1 \"%2\": %3").arg(QLatin1String(aWhat), aName, ErrorText(aErrno));
}

using TFd = TFileHandle;

// Opens a regular file for reading. A FIFO would block the open until a writer comes, and a
// device has no end or no size: neither is a document to copy.
// aStat receives the file's status; aMissing tells that there is no file of that name (a
// folder of that name is no file either).
int OpenRegularFile(const QByteArray& aName, const QString& aFileName, QString& aError,
                    struct stat* aStat = nullptr, bool* aMissing = nullptr) {
  TFd lFd(::open(aName.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat lStat {};
  if (!lFd.Valid() || ::fstat(lFd.Get(), &lStat) != 0) {
    if (aMissing)
      *aMissing = errno == ENOENT || errno == ENOTDIR;
    aError = FailureText("Unable to open", aFileName, errno);
    return -1;
  }
  if (!S_ISREG(lStat.st_mode)) {
    if (aMissing)
      *aMissing = S_ISDIR(lStat.st_mode);
    aError = QStringLiteral("Unable to open \"%1\": not a regular file").arg(aFileName);
    return -1;
  }
  if (aStat)
    *aStat = lStat;
  // O_NONBLOCK may stay: reads of a regular file do not look at it.
  return lFd.Release();
}

bool NativeNames(const QString& aOldName, const QString& aNewName, QByteArray& aOld,
                 QByteArray& aNew, QString& aError) {
  if (!NativeFileName(aOldName, aOld)) {
    aError = FailureText("Unable to rename", aOldName, EINVAL);
    return false;
  }
  if (!NativeFileName(aNewName, aNew)) {
    aError = FailureText("Unable to rename to", aNewName, EINVAL);
    return false;
  }
  return true;
}

// A file's folder and last name.
struct TEntryName {
  QByteArray Folder;
  QByteArray Name;
};

TEntryName SplitEntryName(QByteArray aName) {
  while (aName.size() > 1 && aName.endsWith('/'))
    aName.chop(1);
  const qsizetype lSlash = aName.lastIndexOf('/');
  if (lSlash < 0)
    return {QByteArrayLiteral("."), aName};
  return {lSlash == 0 ? QByteArrayLiteral("/") : aName.left(lSlash), aName.mid(lSlash + 1)};
}

// Writes the whole buffer; false with errno set on failure.
bool WriteAll(int aFd, const char* aData, size_t aSize) {
  while (aSize > 0) {
    const ssize_t lWritten = ::write(aFd, aData, aSize);
    if (lWritten < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    aData += lWritten;
    aSize -= static_cast<size_t>(lWritten);
  }
  return true;
}

// Copies aOld into the newly created aNew (never an existing file). On failure nothing is
// left at aNew.
bool CopyIntoNewFile(const QByteArray& aOld, const QByteArray& aNew, const QString& aNewName,
                     QString& aError) {
  TFd lSrc(OpenRegularFile(aOld, QFile::decodeName(aOld), aError));
  struct stat lStat {};
  if (!lSrc.Valid())
    return false;
  if (::fstat(lSrc.Get(), &lStat) != 0) {
    aError = FailureText("Unable to open", QFile::decodeName(aOld), errno);
    return false;
  }
  TFd lDst(
      ::open(aNew.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, lStat.st_mode & 07777));
  if (!lDst.Valid()) {
    aError = FailureText("Unable to create", aNewName, errno);
    return false;
  }
  char lBuffer[65536];
  bool lOK = true;
  int lErrno = 0;
  for (;;) {
    const ssize_t lRead = ::read(lSrc.Get(), lBuffer, sizeof lBuffer);
    if (lRead < 0 && errno == EINTR)
      continue;
    if (lRead < 0 || (lRead > 0 && !WriteAll(lDst.Get(), lBuffer, static_cast<size_t>(lRead)))) {
      lOK = false;
      lErrno = errno;
      break;
    }
    if (lRead == 0)
      break;
  }
  if (lOK) {
    // A move keeps the times of the file.
    const struct timespec lTimes[2] = {lStat.st_atim, lStat.st_mtim};
    ::futimens(lDst.Get(), lTimes);
  }
  if (!lDst.Close() && lOK) {
    lOK = false;
    lErrno = errno;
  }
  if (!lOK) {
    ::unlink(aNew.constData());
    aError = FailureText("Unable to write", aNewName, lErrno);
  }
  return lOK;
}

} // namespace

bool TFileHandle::Close() {
  if (FFd < 0)
    return true;
  const int lResult = ::close(FFd);
  FFd = -1;
  return lResult == 0;
}

bool RenameFileNoReplace(const QString& aOldName, const QString& aNewName, QString& aError) {
  QByteArray lOld, lNew;
  if (!NativeNames(aOldName, aNewName, lOld, lNew, aError))
    return false;
  if (::renameat2(AT_FDCWD, lOld.constData(), AT_FDCWD, lNew.constData(), RENAME_NOREPLACE) == 0)
    return true;
  const int lErrno = errno;
  if (lErrno != EINVAL && lErrno != ENOSYS && lErrno != ENOTSUP) {
    aError = FailureText("Unable to rename to", aNewName, lErrno);
    return false;
  }
  // The file system cannot rename without replacing: a second name, then the old one goes.
  if (::link(lOld.constData(), lNew.constData()) != 0) {
    aError = FailureText("Unable to rename to", aNewName, errno);
    return false;
  }
  if (::unlink(lOld.constData()) != 0) {
    const int lUnlinkErrno = errno;
    ::unlink(lNew.constData());
    aError = FailureText("Unable to remove", aOldName, lUnlinkErrno);
    return false;
  }
  return true;
}

bool MoveFileNoReplace(const QString& aOldName, const QString& aNewName, QString& aError) {
  QByteArray lOld, lNew;
  if (!NativeNames(aOldName, aNewName, lOld, lNew, aError))
    return false;
  if (::renameat2(AT_FDCWD, lOld.constData(), AT_FDCWD, lNew.constData(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EXDEV)
    return RenameFileNoReplace(aOldName, aNewName, aError);
  if (!CopyIntoNewFile(lOld, lNew, aNewName, aError))
    return false;
  if (::unlink(lOld.constData()) != 0) {
    const int lErrno = errno;
    ::unlink(lNew.constData());
    aError = FailureText("Unable to remove", aOldName, lErrno);
    return false;
  }
  return true;
}

bool ExchangeUnusedFile(const QString& aOldName, const QString& aNewName, bool& aInUse,
                        QString& aError) {
  aInUse = false;
  QByteArray lOld, lNew;
  if (!NativeNames(aOldName, aNewName, lOld, lNew, aError))
    return false;
  TFd lOldFd(::open(lOld.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat lStat {};
  if (!lOldFd.Valid() || ::fstat(lOldFd.Get(), &lStat) != 0) {
    aError = FailureText("Unable to open", aOldName, errno);
    return false;
  }
  // Held until the exchange is done (the descriptor closes at the end): an attach that comes
  // now finds the file locked, one after the exchange opens the new file.
  if (::flock(lOldFd.Get(), LOCK_EX | LOCK_NB) != 0) {
    aInUse = errno == EWOULDBLOCK;
    aError = aInUse ? QStringLiteral("\"%1\" is in use").arg(aOldName)
                    : FailureText("Unable to lock", aOldName, errno);
    return false;
  }
  {
    TFd lNewFd(::open(lNew.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!lNewFd.Valid()) {
      aError = FailureText("Unable to open", aNewName, errno);
      return false;
    }
    // The owner only changes for a privileged caller; the bits always can.
    [[maybe_unused]] const int lOwned = ::fchown(lNewFd.Get(), lStat.st_uid, lStat.st_gid);
    if (::fchmod(lNewFd.Get(), lStat.st_mode & 07777) != 0) {
      aError = FailureText("Unable to set the permissions of", aNewName, errno);
      return false;
    }
  }
  if (::renameat2(AT_FDCWD, lOld.constData(), AT_FDCWD, lNew.constData(), RENAME_EXCHANGE) != 0) {
    aError = FailureText("Unable to exchange with", aOldName, errno);
    return false;
  }
  return true;
}

bool IsSameDirectoryEntry(const QString& aFileName, const QString& aOtherName) {
  // Different last names are different entries: known without encoding either name.
  const auto lLastName = [](QStringView aName) {
    while (aName.size() > 1 && aName.endsWith(u'/'))
      aName.chop(1);
    return aName.mid(aName.lastIndexOf(u'/') + 1);
  };
  if (lLastName(aFileName) != lLastName(aOtherName))
    return false;
  QByteArray lThis, lOther;
  if (!NativeFileName(aFileName, lThis) || !NativeFileName(aOtherName, lOther))
    return false;
  const TEntryName lThisEntry = SplitEntryName(lThis);
  const TEntryName lOtherEntry = SplitEntryName(lOther);
  // Different last names are different entries; only then are the folders asked.
  if (lThisEntry.Name != lOtherEntry.Name)
    return false;
  struct stat lThisFolder {};
  struct stat lOtherFolder {};
  return ::stat(lThisEntry.Folder.constData(), &lThisFolder) == 0 &&
         ::stat(lOtherEntry.Folder.constData(), &lOtherFolder) == 0 &&
         lThisFolder.st_dev == lOtherFolder.st_dev && lThisFolder.st_ino == lOtherFolder.st_ino;
}

bool OpenRegularFileForReading(const QString& aFileName, QFile& aFile, QString& aError) {
  QByteArray lName;
  if (!NativeFileName(aFileName, lName)) {
    aError = FailureText("Unable to open", aFileName, EINVAL);
    return false;
  }
  TFd lFd(OpenRegularFile(lName, aFileName, aError));
  if (!lFd.Valid())
    return false;
  if (!aFile.open(lFd.Get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    aError = QStringLiteral("Unable to open \"%1\": %2").arg(aFileName, aFile.errorString());
    return false;
  }
  lFd.Release();
  return true;
}

bool OpenRegularFile(const QString& aFileName, TFileHandle& aFile, uint64_t& aSize, bool& aMissing,
                     QString& aError) {
  aMissing = false;
  QByteArray lName;
  if (!NativeFileName(aFileName, lName)) {
    aError = FailureText("Unable to open", aFileName, EINVAL);
    return false;
  }
  struct stat lStat {};
  aFile = TFileHandle(OpenRegularFile(lName, aFileName, aError, &lStat, &aMissing));
  aSize = aFile.Valid() ? static_cast<uint64_t>(lStat.st_size) : 0;
  // A copy reads the file front to back: for a large one the kernel may read further ahead.
  constexpr uint64_t cLargeFile = 1 << 20;
  if (aSize > cLargeFile)
    ::posix_fadvise(aFile.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  return aFile.Valid();
}

namespace {

std::atomic<bool> gUnnamedAllowed{true};

// A file without a name is given one through its entry in /proc; without /proc only a
// privileged process could name it.
bool CanNameUnnamedFiles() {
  static const bool cProcFd = ::access("/proc/self/fd", X_OK) == 0;
  return cProcFd;
}

} // namespace

void TPendingFile::AllowUnnamed(bool aAllow) {
  gUnnamedAllowed = aAllow;
}

bool TPendingFile::Create(const QString& aFolder, const QString& aStandInPrefix,
                          const QString& aStandInExt, QString& aError) {
  Drop();
  if (gUnnamedAllowed && CanNameUnnamedFiles()) {
    QByteArray lFolder;
    if (!NativeFileName(aFolder, lFolder)) {
      aError = FailureText("Unable to create a file in", aFolder, EINVAL);
      return false;
    }
    FFile = TFileHandle(::open(lFolder.constData(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666));
    if (FFile.Valid())
      return true;
    // EOPNOTSUPP: the file system has no files without a name; EISDIR or EINVAL: the kernel
    // does not know them. Anything else is a failure of its own.
    const int lErrno = errno;
    if (lErrno != EOPNOTSUPP && lErrno != EISDIR && lErrno != EINVAL) {
      aError = FailureText("Unable to create a file in", aFolder, lErrno);
      return false;
    }
  }
  // Unguessable, so that nobody can take the name first on purpose.
  const QString lStandInName =
      aFolder + aStandInPrefix +
      QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, u'0') +
      aStandInExt;
  QByteArray lName;
  if (!NativeFileName(lStandInName, lName)) {
    aError = FailureText("Unable to create", lStandInName, EINVAL);
    return false;
  }
  FFile = TFileHandle(::open(lName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!FFile.Valid()) {
    aError = FailureText("Unable to create", lStandInName, errno);
    return false;
  }
  FStandInName = lStandInName;
  // A new file nobody else has opened yet: the lock cannot be taken by anyone first.
  LockOpenFileExclusively(FFile.Get());
  return true;
}

bool TPendingFile::Commit(const QString& aFileName, QString& aError) {
  QByteArray lName;
  if (!NativeFileName(aFileName, lName)) {
    aError = FailureText("Unable to rename to", aFileName, EINVAL);
    return false;
  }
  if (!FStandInName.isEmpty()) {
    // A network file system reports a failed write-back when the file is closed: closed
    // first, so that a copy that did not reach the server never takes the name.
    if (!FFile.Close()) {
      aError = FailureText("Unable to write", aFileName, errno);
      return false;
    }
    if (!RenameFileNoReplace(FStandInName, aFileName, aError))
      return false;
    FStandInName.clear();
    return true;
  }
  char lEntry[40];
  std::snprintf(lEntry, sizeof lEntry, "/proc/self/fd/%d", FFile.Get());
  // linkat never replaces: an existing name fails with EEXIST.
  if (::linkat(AT_FDCWD, lEntry, AT_FDCWD, lName.constData(), AT_SYMLINK_FOLLOW) != 0) {
    aError = FailureText("Unable to rename to", aFileName, errno);
    return false;
  }
  // A file without a name vanishes when it is closed, so it is closed only now; should the
  // close report a failed write-back, the name goes again.
  if (!FFile.Close()) {
    aError = FailureText("Unable to write", aFileName, errno);
    ::unlink(lName.constData());
    return false;
  }
  return true;
}

void TPendingFile::Drop() {
  FFile.Close();
  if (!FStandInName.isEmpty()) {
    QByteArray lName;
    if (NativeFileName(FStandInName, lName))
      ::unlink(lName.constData());
    FStandInName.clear();
  }
}

bool GetFileCreationTime(const QString& aFileName, QDateTime& aTime) {
  QByteArray lName;
  if (!NativeFileName(aFileName, lName))
    return false;
  struct statx lStatx {};
  int64_t lSec = 0;
  int64_t lNSec = 0;
  if (::statx(AT_FDCWD, lName.constData(), AT_STATX_SYNC_AS_STAT, STATX_BTIME | STATX_CTIME,
              &lStatx) == 0) {
    const struct statx_timestamp& lStamp =
        (lStatx.stx_mask & STATX_BTIME) ? lStatx.stx_btime : lStatx.stx_ctime;
    lSec = lStamp.tv_sec;
    lNSec = lStamp.tv_nsec;
  } else {
    // A kernel without statx: the change time of stat.
    struct stat lStat {};
    if (errno != ENOSYS || ::stat(lName.constData(), &lStat) != 0)
      return false;
    lSec = lStat.st_ctim.tv_sec;
    lNSec = lStat.st_ctim.tv_nsec;
  }
  aTime = QDateTime::fromMSecsSinceEpoch(lSec * 1000 + lNSec / 1000000);
  return true;
}

bool LockOpenFileExclusively(int aFd) {
  return ::flock(aFd, LOCK_EX | LOCK_NB) == 0;
}

bool IsFileLockedByOther(const QString& aFileName) {
  QByteArray lName;
  if (!NativeFileName(aFileName, lName))
    return false;
  struct stat lStat {};
  if (::stat(lName.constData(), &lStat) != 0)
    return false;
  // Read-only: the permission bits of the file play no part, only the locks of others.
  TFd lFd(::open(lName.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!lFd.Valid())
    return errno != ENOENT;
  // flock and record locks do not see each other on Linux: ask both kinds.
  if (::flock(lFd.Get(), LOCK_EX | LOCK_NB) != 0)
    return errno == EWOULDBLOCK || errno == EINTR;
  ::flock(lFd.Get(), LOCK_UN);
  struct flock lLock {};
  lLock.l_type = F_WRLCK;
  lLock.l_whence = SEEK_SET;
  lLock.l_start = 0;
  lLock.l_len = 0;
  // An open file description lock test sees record locks of every other holder, this process's
  // own included; kernels without it still see the record locks of other processes. (Closing
  // the test descriptor would drop record locks this process itself holds on the file; the
  // framework takes none.)
  if (::fcntl(lFd.Get(), F_OFD_GETLK, &lLock) != 0) {
    lLock = {};
    lLock.l_type = F_WRLCK;
    lLock.l_whence = SEEK_SET;
    if (::fcntl(lFd.Get(), F_GETLK, &lLock) != 0)
      return false;
  }
  return lLock.l_type != F_UNLCK;
}

namespace {

// The buffered way of CopyFileBlock, for file systems the kernel cannot copy between.
int64_t CopyBlockThroughBuffer(int aSrcFd, const QString& aSrcName, int aDstFd,
                               const QString& aDstName, int64_t aCount, QString& aError) {
  char lBuffer[65536];
  int64_t lCopied = 0;
  while (lCopied < aCount) {
    const auto lWanted = static_cast<size_t>(std::min<int64_t>(aCount - lCopied, sizeof lBuffer));
    const ssize_t lRead = ::read(aSrcFd, lBuffer, lWanted);
    if (lRead < 0 && errno == EINTR)
      continue;
    if (lRead < 0) {
      aError = FailureText("Unable to read", aSrcName, errno);
      return -1;
    }
    if (lRead == 0)
      break;
    if (!WriteAll(aDstFd, lBuffer, static_cast<size_t>(lRead))) {
      aError = FailureText("Unable to write", aDstName, errno);
      return -1;
    }
    lCopied += lRead;
  }
  return lCopied;
}

} // namespace

int64_t CopyFileBlock(int aSrcFd, const QString& aSrcName, int aDstFd, const QString& aDstName,
                      int64_t aCount, QString& aError) {
  int64_t lCopied = 0;
  while (lCopied < aCount) {
    const ssize_t lDone = ::copy_file_range(aSrcFd, nullptr, aDstFd, nullptr,
                                            static_cast<size_t>(aCount - lCopied), 0);
    if (lDone > 0) {
      lCopied += lDone;
      continue;
    }
    if (lDone == 0)
      break; // end of the source
    if (errno == EINTR)
      continue;
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
        errno == EBADF) {
      const int64_t lRest =
          CopyBlockThroughBuffer(aSrcFd, aSrcName, aDstFd, aDstName, aCount - lCopied, aError);
      return lRest < 0 ? -1 : lCopied + lRest;
    }
    // The kernel does not say which side failed; reading rarely fails where writing did not.
    aError = FailureText(errno == EIO ? "Unable to read" : "Unable to write",
                         errno == EIO ? aSrcName : aDstName, errno);
    return -1;
  }
  return lCopied;
}
