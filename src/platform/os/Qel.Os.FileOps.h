#pragma once
// File operations of the platform that the runtime's file classes do not offer: renames and
// moves that never replace an existing file, the creation time of a file, and the test
// whether another holder has a file locked.

#include <QDateTime>
#include <QFile>
#include <QString>
#include <cstdint>

// An open file descriptor, closed by its owner on every way out.
class TFileHandle {
public:
  TFileHandle() = default;
  explicit TFileHandle(int aFd) : FFd(aFd) {}
  ~TFileHandle() { Close(); }
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;
  TFileHandle(TFileHandle&& aOther) noexcept : FFd(aOther.Release()) {}
  TFileHandle& operator=(TFileHandle&& aOther) noexcept {
    if (this != &aOther) {
      Close();
      FFd = aOther.Release();
    }
    return *this;
  }
  int Get() const { return FFd; }
  bool Valid() const { return FFd >= 0; }
  // Hands the descriptor over; it is no longer closed here.
  int Release() {
    const int lFd = FFd;
    FFd = -1;
    return lFd;
  }
  // close(2) can report a failed write-back; the writer of a file must hear of it.
  bool Close();

private:
  int FFd = -1;
};

// Renames aOldName to aNewName, failing when aNewName exists (renameat2 with
// RENAME_NOREPLACE; on a file system without it, a hard link and the removal of the old
// name). Both names must lie on one file system. aError receives the reason of a failure.
bool RenameFileNoReplace(const QString& aOldName, const QString& aNewName, QString& aError);

// Moves a file to aNewName without ever replacing an existing file: a rename on the same
// file system; across file systems a copy into a newly created file (with the permission
// bits of the original), then the original is removed. A failed copy leaves nothing behind,
// and when the original cannot be removed the copy is removed again.
bool MoveFileNoReplace(const QString& aOldName, const QString& aNewName, QString& aError);

// Puts the file aNewName in the place of aOldName, and the old file under aNewName, in one
// step (renameat2 with RENAME_EXCHANGE): at no moment is there no file under aOldName. Only
// while nobody holds aOldName open with a lock (Firebird locks the file of an attached
// database): the old file is locked exclusively for the time of the exchange. The new file
// takes the permission bits (and, where allowed, the owner) of the old one first. Both must
// exist on one file system. aError receives the reason of a failure; aInUse tells that the
// old file was in use.
bool ExchangeUnusedFile(const QString& aOldName, const QString& aNewName, bool& aInUse,
                        QString& aError);

// Whether both names lead to one entry of one folder: the same last name in the same folder on
// disk, however the folder is written ("..", ".", a link to a folder). Renaming or deleting one
// of them renames or deletes the other. A link to the file, or a second hard link, is an entry
// of its own. False when a folder does not exist.
bool IsSameDirectoryEntry(const QString& aFileName, const QString& aOtherName);

// Opens a regular file read-only into aFile (which closes it); false with aError for a missing
// file and for anything that is not a regular file (a FIFO, a device, a folder), which is
// refused without waiting.
bool OpenRegularFileForReading(const QString& aFileName, QFile& aFile, QString& aError);

// Opens a regular file read-only into aFile and tells its size, with one look at the file; a
// large file is marked as read front to back, so that the kernel reads further ahead.
// aMissing tells that there is no file of that name (or a folder has it), as against a file
// that cannot be opened or is no regular file; aError names the reason either way.
bool OpenRegularFile(const QString& aFileName, TFileHandle& aFile, uint64_t& aSize, bool& aMissing,
                     QString& aError);

// A new file that appears under its name only once it is complete, and never in the place of
// an existing file. Where the file system allows, it has no name while it is written
// (O_TMPFILE): nobody sees it, and a crash or a kill leaves nothing behind. Elsewhere it is
// written under a stand-in name in the same folder (the caller's prefix, 16 random hex
// digits, the caller's extension), locked (see LockOpenFileExclusively) until it has its
// name, and removed when it is dropped.
class TPendingFile {
public:
  TPendingFile() = default;
  ~TPendingFile() { Drop(); }
  TPendingFile(const TPendingFile&) = delete;
  TPendingFile& operator=(const TPendingFile&) = delete;

  // Creates the file in aFolder (which must exist, written with its trailing delimiter).
  bool Create(const QString& aFolder, const QString& aStandInPrefix, const QString& aStandInExt,
              QString& aError);
  int Get() const { return FFile.Get(); }
  // The stand-in name, or empty while the file has no name.
  const QString& StandInName() const { return FStandInName; }
  // Gives the complete file the name aFileName, failing when that name exists (aError names
  // the reason). The file is closed after it has its name.
  bool Commit(const QString& aFileName, QString& aError);
  // Closes the file and removes what was written, unless it has its name already.
  void Drop();

  // For tests: whether files without a name are made where the file system allows them.
  static void AllowUnnamed(bool aAllow);

private:
  TFileHandle FFile;
  QString FStandInName;
};

// The creation (birth) time of a file where the file system records one, else the time of
// its last status change. False for a missing file.
bool GetFileCreationTime(const QString& aFileName, QDateTime& aTime);

// Whether the file is "in use": another holder has a lock on it (flock, an open file
// description lock or a POSIX record lock) that forbids an exclusive lock now, or the file
// cannot be opened at all. The test opens the file read-only, asks without blocking and
// closes it at once. False for a missing file.
bool IsFileLockedByOther(const QString& aFileName);

// Takes an exclusive advisory lock (flock) on the open file aFd, without waiting: others see
// the file as locked (IsFileLockedByOther) until it is closed. False when another holder has it.
bool LockOpenFileExclusively(int aFd);

// Copies up to aCount bytes from the current position of the open file aSrcFd to the current
// position of aDstFd, inside the kernel where the file systems allow it (copy_file_range),
// else through a buffer. Both positions advance. Returns the number of bytes copied, which
// is less than aCount only at the end of the source; -1 on failure, with aError naming the
// side that failed (aSrcName or aDstName).
int64_t CopyFileBlock(int aSrcFd, const QString& aSrcName, int aDstFd, const QString& aDstName,
                      int64_t aCount, QString& aError);
