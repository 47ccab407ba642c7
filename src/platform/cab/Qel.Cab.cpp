/*
 * Reads, unpacks and writes cabinet files through libgcab, and builds self-extracting programs by
 * appending a cabinet and a trailer to a stub. Unpacking lets the library write each selected
 * entry under a numbered name into a private folder inside the target. Each staged file is then
 * checked against its stored size, given its time and flushed, and only then are the entries moved
 * to their stored names by renames that never follow links. Writing builds one folder of entries
 * and writes the cabinet under a hidden temporary name beside the destination, then flushes it and
 * renames it into place. A self-extracting program is written the same way and read back before it
 * replaces anything.
 */
#include "Qel.Cab.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <libgcab.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The pointer-returning form of strerror_r is used: its result may point into lBuffer or to a
// fixed text, and it is converted before the buffer leaves scope.
QString ErrnoText(int aErrno) {
  char lBuffer[256];
  return QString::fromLocal8Bit(strerror_r(aErrno, lBuffer, sizeof lBuffer));
}

// A null error, or one without a message, gives a fixed text, so a message never ends in an empty
// reason.
QString GErrorText(const GError* aError) {
  return aError && aError->message ? QString::fromUtf8(aError->message)
                                   : QStringLiteral("unknown error");
}

// Owners of the library's objects, freed on every way out.
struct TGObjectUnref {
  // Accepts null, so an owner reset to null, as in LoadCabinet on failure, frees nothing.
  void operator()(gpointer aObject) const {
    if (aObject)
      g_object_unref(aObject);
  }
};
template <typename T> using TGPtr = std::unique_ptr<T, TGObjectUnref>;

struct TGErrorFree {
  void operator()(GError* aError) const {
    if (aError)
      g_error_free(aError);
  }
};
using TGError = std::unique_ptr<GError, TGErrorFree>;

struct TGDateTimeUnref {
  void operator()(GDateTime* aTime) const {
    if (aTime)
      g_date_time_unref(aTime);
  }
};
using TGDateTime = std::unique_ptr<GDateTime, TGDateTimeUnref>;

// A descriptor closed on every way out.
class TFd {
public:
  explicit TFd(int aFd = -1) : FFd(aFd) {}
  ~TFd() {
    if (FFd >= 0)
      ::close(FFd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  // Moving hands the descriptor over and leaves the source at -1, so only one owner closes it.
  TFd(TFd&& aOther) noexcept : FFd(aOther.FFd) { aOther.FFd = -1; }
  TFd& operator=(TFd&& aOther) noexcept {
    if (this != &aOther) {
      if (FFd >= 0)
        ::close(FFd);
      FFd = aOther.FFd;
      aOther.FFd = -1;
    }
    return *this;
  }
  int Get() const { return FFd; }
  bool Valid() const { return FFd >= 0; }
  // Gives the descriptor up before closing, so the destructor never closes it a second time, even
  // when close fails; with nothing to close it returns true.
  bool Close() {
    const int lFd = FFd;
    FFd = -1;
    return lFd < 0 || ::close(lFd) == 0;
  }

private:
  int FFd;
};

QByteArray Native(const QString& aName) {
  return QFile::encodeName(aName);
}

QString WithDelimiter(const QString& aFolder) {
  return aFolder.endsWith(u'/') ? aFolder : aFolder + u'/';
}

// Keeps the trailing slash so that a name can be appended directly: "/tmp/a.cab" gives "/tmp/",
// and a bare "a.cab" gives "./".
QString FolderOf(const QString& aFileName) {
  const qsizetype lSlash = aFileName.lastIndexOf(u'/');
  return lSlash < 0 ? QStringLiteral("./") : aFileName.left(lSlash + 1);
}

// Renames inside or between folders without replacing an existing name; a file system
// without RENAME_NOREPLACE gets a hard link and the removal of the old name.
bool RenameAtNoReplace(int aOldDir, const char* aOld, int aNewDir, const char* aNew) {
  // EINVAL and ENOSYS are how a kernel or file system without the flag answers; every other error,
  // EEXIST among them, goes back to the caller in errno.
  if (::renameat2(aOldDir, aOld, aNewDir, aNew, RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS)
    return false;
  // linkat fails with EEXIST when the new name is taken, which keeps the no-replace rule on the
  // fallback path.
  if (::linkat(aOldDir, aOld, aNewDir, aNew, 0) != 0)
    return false;
  ::unlinkat(aOldDir, aOld, 0);
  // The removal of the old name is not checked: once the link exists, the file is in place under
  // the new name.
  return true;
}

// Makes a rename in aFolder last: the folder's entries are flushed to disk.
void SyncFolder(const QString& aFolder) {
  // O_DIRECTORY makes the open fail on anything but a folder; a folder that cannot be opened is
  // left unsynced, and no error is reported.
  const TFd lFd(::open(Native(aFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (lFd.Valid())
    ::fsync(lFd.Get());
}

bool PlaceCompleteUnsynced(const QString& aTemp, const QString& aFinal, QString& aError);

// Puts the complete file aTemp in the place of aFinal: new when the name is free, replacing
// it when it is a regular file; a link or a folder of that name is left alone. When it
// returns true, the new name is on disk.
bool PlaceComplete(const QString& aTemp, const QString& aFinal, QString& aError) {
  if (!PlaceCompleteUnsynced(aTemp, aFinal, aError))
    return false;
  // The folder is synced only after a successful rename.
  SyncFolder(FolderOf(aFinal));
  return true;
}

bool PlaceCompleteUnsynced(const QString& aTemp, const QString& aFinal, QString& aError) {
  const QByteArray lTemp = Native(aTemp);
  const QByteArray lFinal = Native(aFinal);
  // At most three attempts: a name that appears or vanishes between the lstat and the rename is
  // looked at again; after that, the last errno goes into the message.
  for (int lTry = 0; lTry < 3; ++lTry) {
    struct stat lStat {};
    // lstat, not stat: a link under the final name is seen as a link and refused below, rather
    // than followed.
    if (::lstat(lFinal.constData(), &lStat) != 0) {
      if (errno != ENOENT)
        break;
      if (RenameAtNoReplace(AT_FDCWD, lTemp.constData(), AT_FDCWD, lFinal.constData()))
        return true;
      if (errno == EEXIST)
        continue; // made meanwhile: look again
      break;
    }
    if (!S_ISREG(lStat.st_mode)) {
      aError = QStringLiteral("\"%1\" is a link or a folder, not a file").arg(aFinal);
      return false;
    }
    // The caller asked for this name to be written: the complete new file takes its place
    // in one step, so that there is no moment without a whole file under that name.
    if (::rename(lTemp.constData(), lFinal.constData()) == 0)
      return true;
    // Any other rename failure ends the attempts, with its errno in the message.
    break;
  }
  aError = QStringLiteral("Unable to put \"%1\" in place: %2").arg(aFinal, ErrnoText(errno));
  return false;
}

bool SyncFile(const QString& aFileName) {
  // O_NOFOLLOW makes the open fail on a link; the result is false both when the file cannot be
  // opened and when fsync fails, with errno set by the failing call.
  const TFd lFd(::open(Native(aFileName).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  return lFd.Valid() && ::fsync(lFd.Get()) == 0;
}

// A temporary name beside aFileName, hidden and unique.
QString TempNameBeside(const QString& aFileName, const char* aKind) {
  // "/out/x.cab" with kind "cab" gives "/out/.cab-" plus 32 hex digits plus ".tmp". The leading
  // dot hides it, and the shared folder keeps the later rename on one file system.
  return FolderOf(aFileName) +
         QStringLiteral(".%1-%2.tmp")
             .arg(QLatin1String(aKind), QUuid::createUuid().toString(QUuid::Id128));
}

// --- reading -------------------------------------------------------------------------------

TGPtr<GInputStream> OpenCabStream(const QString& aCabFile, QString& aError) {
  const TGPtr<GFile> lFile(g_file_new_for_path(Native(aCabFile).constData()));
  GError* lError = nullptr;
  GFileInputStream* lStream = g_file_read(lFile.get(), nullptr, &lError);
  // The error is owned at once, so it is freed on both paths; on failure a null stream is returned
  // with aError set, and callers test for that.
  const TGError lErrorOwner(lError);
  if (!lStream)
    aError = QStringLiteral("Unable to open \"%1\": %2").arg(aCabFile, GErrorText(lError));
  return TGPtr<GInputStream>(G_INPUT_STREAM(lStream));
}

TGPtr<GCabCabinet> LoadCabinet(GInputStream* aStream, const QString& aName, QString& aError) {
  TGPtr<GCabCabinet> lCabinet(gcab_cabinet_new());
  GError* lError = nullptr;
  if (!gcab_cabinet_load(lCabinet.get(), aStream, nullptr, &lError)) {
    const TGError lErrorOwner(lError);
    aError = QStringLiteral("\"%1\" is no readable cabinet: %2").arg(aName, GErrorText(lError));
    // The half-loaded cabinet is dropped so that a null result alone signals failure.
    lCabinet.reset();
  }
  return lCabinet;
}

TCabEntryInfo EntryInfo(GCabFile* aFile) {
  TCabEntryInfo lInfo;
  lInfo.Name = QString::fromUtf8(gcab_file_get_name(aFile));
  lInfo.Size = gcab_file_get_size(aFile);
  // The library hands the stored fields over as a UTC time; they are the local time of
  // whoever packed the file, as Windows writes them. No date (both fields 0) gives none.
  const TGDateTime lTime(gcab_file_get_date_time(aFile));
  if (lTime) {
    lInfo.HasDate = true;
    lInfo.Date =
        QDateTime(QDate(g_date_time_get_year(lTime.get()), g_date_time_get_month(lTime.get()),
                        g_date_time_get_day_of_month(lTime.get())),
                  QTime(g_date_time_get_hour(lTime.get()), g_date_time_get_minute(lTime.get()),
                        g_date_time_get_second(lTime.get())),
                  Qt::LocalTime);
    // Only a valid result keeps HasDate, so stored fields that form no valid local time give no
    // date.
    lInfo.HasDate = lInfo.Date.isValid();
  }
  return lInfo;
}

// Every file of the cabinet in cabinet order.
template <typename TVisit> void ForEachFile(GCabCabinet* aCabinet, TVisit aVisit) {
  // The folder array stays with the cabinet. Each folder's file list is freed with g_slist_free
  // after the visit, which frees the list nodes but leaves the file objects alone.
  GPtrArray* lFolders = gcab_cabinet_get_folders(aCabinet);
  for (guint i = 0; lFolders && i < lFolders->len; ++i) {
    auto* lFolder = static_cast<GCabFolder*>(g_ptr_array_index(lFolders, i));
    GSList* lFiles = gcab_folder_get_files(lFolder);
    for (GSList* lItem = lFiles; lItem; lItem = lItem->next)
      aVisit(static_cast<GCabFile*>(lItem->data));
    g_slist_free(lFiles);
  }
}

// --- unpacking -----------------------------------------------------------------------------

// Opens (and with aCreate makes) the folder aName inside aParent, never through a link.
TFd OpenSubFolder(int aParent, const QByteArray& aName, bool aCreate) {
  // mkdirat's EEXIST is accepted, since the folder may already be there. The open settles whether
  // that name is really a folder: with O_NOFOLLOW it fails on a link, and with O_DIRECTORY on a
  // file.
  if (aCreate && ::mkdirat(aParent, aName.constData(), 0777) != 0 && errno != EEXIST)
    return TFd();
  return TFd(::openat(aParent, aName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// One selected entry on its way: where the library writes it and where it goes.
struct TPendingEntry {
  TCabEntryInfo Info;
  // The stored name split into checked elements, or only its last element when folders are not
  // kept.
  QStringList Elements;
  QByteArray StagedName;
};

// The state both library callbacks reach through their user pointer during one
// gcab_cabinet_extract call.
struct TExtractPass {
  const TCabExtractHooks* Hooks = nullptr;
  TCabExtractResult* Result = nullptr;
  QString Target;
  std::vector<TPendingEntry> Pending;
  // Numbers the staged names from 1; its final value tells TStagingFolder how many e-names to
  // remove.
  int Counter = 0;

  QString TargetName(const TPendingEntry& aEntry) const {
    return Target + aEntry.Elements.join(u'/');
  }
};

// Returning FALSE makes the library skip the entry. Entries the Select hook rejects leave no
// trace, while entries with an unusable name are listed in Refused.
gboolean SelectEntry(GCabFile* aFile, gpointer aData) {
  auto* lPass = static_cast<TExtractPass*>(aData);
  TPendingEntry lEntry;
  lEntry.Info = EntryInfo(aFile);
  if (lPass->Hooks->Select && !lPass->Hooks->Select(lEntry.Info))
    return FALSE;
  QString lReason;
  if (!SplitCabEntryName(lEntry.Info.Name, lEntry.Elements, lReason)) {
    lPass->Result->Refused << QStringLiteral("\"%1\": %2").arg(lEntry.Info.Name, lReason);
    return FALSE;
  }
  // Without KeepFolders only the last element is kept: "docs\2020\a.txt" lands as "a.txt" directly
  // in the target.
  if (!lPass->Hooks->KeepFolders)
    lEntry.Elements = QStringList{lEntry.Elements.last()};
  // The library writes the entry under a plain name of ours into the private folder; the
  // stored name never reaches it.
  lEntry.StagedName = "e" + QByteArray::number(++lPass->Counter);
  // The pre-increment makes the first entry "e1", matching the range 1 to FCount that the staging
  // folder removes.
  gcab_file_set_extract_name(aFile, lEntry.StagedName.constData());
  lPass->Pending.push_back(std::move(lEntry));
  return TRUE;
}

void ReportProgress(goffset aCurrent, goffset aTotal, gpointer aData) {
  auto* lPass = static_cast<TExtractPass*>(aData);
  // Progress is credited to the entry selected last, under its final target name, never under the
  // staged name.
  if (lPass->Hooks->Progress && !lPass->Pending.empty())
    lPass->Hooks->Progress(lPass->TargetName(lPass->Pending.back()), aCurrent, aTotal);
}

// The private folder inside the target that the library writes into; removed with its
// content when the pass ends.
class TStagingFolder {
public:
  bool Create(const QString& aTarget, QString& aError) {
    // mkdtemp replaces the six X characters and makes the folder with mode 0700. The folder sits
    // inside the target, so the later renames stay on one file system; target "/out/" gives
    // "/out/.cab-" plus six characters.
    QByteArray lTemplate = Native(aTarget + QStringLiteral(".cab-XXXXXX"));
    if (!::mkdtemp(lTemplate.data())) {
      aError =
          QStringLiteral("Unable to make a folder in \"%1\": %2").arg(aTarget, ErrnoText(errno));
      return false;
    }
    FName = QFile::decodeName(lTemplate);
    FFd = TFd(::open(lTemplate.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!FFd.Valid()) {
      aError = QStringLiteral("Unable to open \"%1\": %2").arg(FName, ErrnoText(errno));
      return false;
    }
    return true;
  }
  ~TStagingFolder() {
    // An empty name means Create never made a folder, so there is nothing to remove.
    if (FName.isEmpty())
      return;
    // Only the e-names up to FCount are removed, and names already renamed into the target are
    // simply not found; rmdir leaves the folder if other names are still in it.
    if (FFd.Valid())
      for (int i = 1; i <= FCount; ++i)
        ::unlinkat(FFd.Get(), ("e" + QByteArray::number(i)).constData(), 0);
    FFd.Close();
    ::rmdir(Native(FName).constData());
  }
  void SetCount(int aCount) { FCount = aCount; }
  const QString& Name() const { return FName; }
  int Fd() const { return FFd.Get(); }

private:
  QString FName;
  TFd FFd;
  int FCount = 0;
};

// Checks an unpacked entry (whole, of its stored size), gives it its stored time and flushes
// it to disk.
bool FinishStaged(int aStaging, const TPendingEntry& aEntry, QString& aError) {
  const TFd lFile(
      ::openat(aStaging, aEntry.StagedName.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
  struct stat lStat {};
  if (!lFile.Valid() || ::fstat(lFile.Get(), &lStat) != 0) {
    aError = QStringLiteral("\"%1\" was not unpacked: %2").arg(aEntry.Info.Name, ErrnoText(errno));
    return false;
  }
  // A size that differs in either direction counts as incomplete: 900 bytes on disk for a stored
  // 1000 fails with "900 of 1000 bytes".
  if (lStat.st_size != aEntry.Info.Size) {
    aError = QStringLiteral("\"%1\" is incomplete: %2 of %3 bytes")
                 .arg(aEntry.Info.Name)
                 .arg(lStat.st_size)
                 .arg(aEntry.Info.Size);
    return false;
  }
  if (aEntry.Info.HasDate) {
    // Access and modification time both get the stored time in whole seconds; a futimens failure
    // is not reported.
    const timespec lTime{static_cast<time_t>(aEntry.Info.Date.toSecsSinceEpoch()), 0};
    const timespec lTimes[2] = {lTime, lTime};
    ::futimens(lFile.Get(), lTimes);
  }
  // The content is flushed before any rename shows the file under its final name.
  if (::fsync(lFile.Get()) != 0) {
    aError = QStringLiteral("Unable to write \"%1\": %2").arg(aEntry.Info.Name, ErrnoText(errno));
    return false;
  }
  return true;
}

// After poRefused and poKept the pass goes on with the next entry; poFailed ends it.
enum TPlaceOutcome { poPlaced, poRefused, poKept, poFailed };

TPlaceOutcome PlaceEntry(const TExtractPass& aPass, int aTarget, int aStaging,
                         const TPendingEntry& aEntry, QString& aMessage) {
  const QString lFull = aPass.TargetName(aEntry);
  TFd lFolder;
  int lParent = aTarget;
  // Each folder element is opened relative to the one before it, never by a path, so a link
  // anywhere on the way stops the walk. Assigning to lFolder closes the previous folder, while
  // lParent keeps pointing at the one just opened.
  for (qsizetype i = 0; i + 1 < aEntry.Elements.size(); ++i) {
    lFolder = OpenSubFolder(lParent, Native(aEntry.Elements[i]), true);
    if (!lFolder.Valid()) {
      const int lErrno = errno;
      aMessage = QStringLiteral("\"%1\": the folder \"%2\" cannot be made (%3)")
                     .arg(aEntry.Info.Name, aEntry.Elements[i], ErrnoText(lErrno));
      // A name that stands as a link or a file refuses only this entry; other errors, such as
      // missing permission, fail the whole pass.
      return lErrno == ELOOP || lErrno == ENOTDIR || lErrno == EEXIST ? poRefused : poFailed;
    }
    lParent = lFolder.Get();
  }
  const QByteArray lLast = Native(aEntry.Elements.last());
  bool lAsked = false;
  // The same three attempts as in PlaceCompleteUnsynced, for a name that appears or vanishes
  // meanwhile.
  for (int lTry = 0; lTry < 3; ++lTry) {
    struct stat lStat {};
    if (::fstatat(lParent, lLast.constData(), &lStat, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT)
        break;
      if (RenameAtNoReplace(aStaging, aEntry.StagedName.constData(), lParent, lLast.constData()))
        return poPlaced;
      if (errno == EEXIST)
        continue;
      break;
    }
    // fstatat without following reports the link itself; any type other than a regular file is
    // refused.
    if (S_ISLNK(lStat.st_mode) || !S_ISREG(lStat.st_mode)) {
      aMessage = QStringLiteral("\"%1\": %2 is in the way")
                     .arg(aEntry.Info.Name, S_ISLNK(lStat.st_mode) ? QStringLiteral("a link")
                                                                   : QStringLiteral("a folder"));
      return poRefused;
    }
    // The hook is asked once per entry. After a yes the name is looked at again, and if it is free
    // by then, the entry is placed by the no-replace rename.
    if (!lAsked && aPass.Hooks->AllowOverwrite) {
      lAsked = true;
      if (!aPass.Hooks->AllowOverwrite(lFull))
        return poKept;
      continue; // the callee may have moved the file aside
    }
    // The complete entry takes the place of the file in one step; a link is replaced by
    // renaming, never followed.
    if (::renameat(aStaging, aEntry.StagedName.constData(), lParent, lLast.constData()) == 0)
      return poPlaced;
    break;
  }
  aMessage = QStringLiteral("Unable to write \"%1\": %2").arg(lFull, ErrnoText(errno));
  return poFailed;
}

bool ExtractLoaded(GCabCabinet* aCabinet, const QString& aTargetFolder,
                   const TCabExtractHooks& aHooks, TCabExtractResult& aResult, QString& aError) {
  TExtractPass lPass;
  lPass.Hooks = &aHooks;
  lPass.Result = &aResult;
  lPass.Target = WithDelimiter(aTargetFolder);
  // The target is opened once, and every entry's folders are walked from this descriptor.
  const TFd lTarget(::open(Native(lPass.Target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!lTarget.Valid()) {
    aError = QStringLiteral("Unable to open \"%1\": %2").arg(aTargetFolder, ErrnoText(errno));
    return false;
  }
  TStagingFolder lStaging;
  if (!lStaging.Create(lPass.Target, aError)) {
    // FileAccessFailed marks a failure of the file system, as against a cabinet the library cannot
    // read.
    aResult.FileAccessFailed = true;
    return false;
  }
  const TGPtr<GFile> lStagingFile(g_file_new_for_path(Native(lStaging.Name()).constData()));
  GError* lError = nullptr;
  const gboolean lRead = gcab_cabinet_extract(aCabinet, lStagingFile.get(), &SelectEntry,
                                              &ReportProgress, &lPass, nullptr, &lError);
  const TGError lErrorOwner(lError);
  // The count is handed over even on failure, so the staging folder removes every e-name the
  // library may have written.
  lStaging.SetCount(lPass.Counter);
  if (!lRead) {
    aError = QStringLiteral("Unable to unpack: %1").arg(GErrorText(lError));
    // The library's own errors are those of the cabinet; the others are of the files written.
    aResult.FileAccessFailed = lError && lError->domain != GCAB_ERROR;
    return false;
  }
  // Nothing is placed before every entry of the pass is known to be whole.
  for (const TPendingEntry& lEntry : lPass.Pending)
    if (!FinishStaged(lStaging.Fd(), lEntry, aError)) {
      aResult.FileAccessFailed = true;
      return false;
    }
  // Placing stops at the first poFailed; entries placed before it stay in the target and are
  // listed in Written.
  for (const TPendingEntry& lEntry : lPass.Pending) {
    QString lMessage;
    switch (PlaceEntry(lPass, lTarget.Get(), lStaging.Fd(), lEntry, lMessage)) {
    case poPlaced:
      aResult.Written << lPass.TargetName(lEntry);
      if (aHooks.Progress)
        aHooks.Progress(lPass.TargetName(lEntry), lEntry.Info.Size, lEntry.Info.Size);
      break;
    case poRefused:
      aResult.Refused << lMessage;
      break;
    case poKept:
      aResult.Kept << lPass.TargetName(lEntry);
      break;
    case poFailed:
      aError = lMessage;
      aResult.FileAccessFailed = true;
      return false;
    }
  }
  return true;
}

// --- writing -------------------------------------------------------------------------------

struct TWritePass {
  TCabWriteProgress* Progress = nullptr;
  int64_t Done = 0;
  int64_t Current = 0;
};

// Each call adds the size of the file named in the previous call, so the count lags one file
// behind. With files of 10 and 20 bytes the calls report 0 and then 10; WriteCab reports the full
// 30 itself once the cabinet is written.
gboolean CountWritten(GCabFile* aFile, gpointer aData) {
  auto* lPass = static_cast<TWritePass*>(aData);
  lPass->Done += lPass->Current;
  lPass->Current = gcab_file_get_size(aFile);
  if (lPass->Progress->Progress)
    lPass->Progress->Progress(lPass->Done, lPass->Progress->TotalSize);
  return TRUE;
}

// Returns false so that callers can return its result; the text is the code's table entry followed
// by the detail.
bool Fail(int& aErrorCode, QString& aError, int aCode, const QString& aDetail) {
  aErrorCode = aCode;
  aError = CabErrorText(aCode) + QStringLiteral(": ") + aDetail;
  return false;
}

// The source's modification time as the local time fields the cabinet stores.
TGDateTime StoredTime(const QString& aFileName) {
  struct stat lStat {};
  if (::stat(Native(aFileName).constData(), &lStat) != 0)
    return TGDateTime();
  // The local fields are handed to the library as if they were UTC, which is how EntryInfo reads
  // them back as local time.
  const QDateTime lLocal = QDateTime::fromSecsSinceEpoch(lStat.st_mtime).toLocalTime();
  const QDate lDate = lLocal.date();
  const QTime lTime = lLocal.time();
  // The format holds the years 1980 to 2107.
  if (lDate.year() < 1980 || lDate.year() > 2107)
    return TGDateTime();
  return TGDateTime(g_date_time_new_utc(lDate.year(), lDate.month(), lDate.day(), lTime.hour(),
                                        lTime.minute(), lTime.second()));
}

bool IsReadableFile(const QString& aFileName, int64_t& aSize) {
  struct stat lStat {};
  // O_NONBLOCK keeps the open of a FIFO or device from blocking; such a name is then rejected,
  // because only a regular file passes S_ISREG.
  const TFd lFd(::open(Native(aFileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!lFd.Valid() || ::fstat(lFd.Get(), &lStat) != 0 || !S_ISREG(lStat.st_mode))
    return false;
  aSize = lStat.st_size;
  return true;
}

TGPtr<GCabFolder> BuildFolder(const std::vector<TCabSourceFile>& aFiles,
                              TCabCompression aCompression, TCabWriteProgress& aProgress,
                              int& aErrorCode, QString& aError) {
  TGPtr<GCabFolder> lFolder(
      gcab_folder_new(aCompression == ccMSZIP ? GCAB_COMPRESSION_MSZIP : GCAB_COMPRESSION_NONE));
  // TotalSize is reset, then summed from the sizes seen at this check, before anything is
  // compressed.
  aProgress.TotalSize = 0;
  for (const TCabSourceFile& lSource : aFiles) {
    int64_t lSize = 0;
    if (!IsReadableFile(lSource.FileName, lSize)) {
      Fail(aErrorCode, aError, cweOpenFile, lSource.FileName);
      return TGPtr<GCabFolder>();
    }
    const TGPtr<GFile> lFile(g_file_new_for_path(Native(lSource.FileName).constData()));
    const TGPtr<GCabFile> lEntry(
        gcab_file_new_with_file(lSource.StoredName.toUtf8().constData(), lFile.get()));
    GError* lError = nullptr;
    // FALSE adds the source as a single file, not as a folder to walk.
    if (!gcab_folder_add_file(lFolder.get(), lEntry.get(), FALSE, nullptr, &lError)) {
      const TGError lErrorOwner(lError);
      Fail(aErrorCode, aError, cweOpenFile,
           QStringLiteral("%1 (%2)").arg(lSource.FileName, GErrorText(lError)));
      return TGPtr<GCabFolder>();
    }
    // A file whose time cannot be read, or lies outside the format's years, is stored without a
    // time instead of failing.
    if (const TGDateTime lTime = StoredTime(lSource.FileName))
      gcab_file_set_date_time(lEntry.get(), lTime.get());
    aProgress.TotalSize += lSize;
  }
  return lFolder;
}

// Which number a failed write gets: a source that cannot be read (any more), the cabinet
// that cannot be written, or the compression itself.
int WriteErrorCode(const GError* aError, const std::vector<TCabSourceFile>& aFiles) {
  // Checked in this order: an unsupported compression, then a source that no longer reads (a file
  // removed after BuildFolder checked it gives cweReadFile), then an I/O error of the stream;
  // anything else gets cweMciFail.
  if (aError && aError->domain == GCAB_ERROR && aError->code == GCAB_ERROR_NOT_SUPPORTED)
    return cweBadCompressionType;
  for (const TCabSourceFile& lSource : aFiles) {
    int64_t lSize = 0;
    if (!IsReadableFile(lSource.FileName, lSize))
      return cweReadFile;
  }
  return aError && aError->domain == G_IO_ERROR ? cweCabFile : cweMciFail;
}

} // namespace

QString CabErrorText(int aCode) {
  static const char* const cCABErrorText[] = {
      "No error",
      "Failure opening file to be stored in cabinet",
      "Failure reading file to be stored in cabinet",
      "Insufficient memory in FCI",
      "Could not create a temporary file",
      "Unknown compression type",
      "Could not create cabinet file",
      "Client requested abort",
      "Failure compressing data",
  };
  // The text is the table entry at the code's position; a negative code, or one past the last of
  // the nine entries, gives "Unknown error".
  if (aCode < 0 || aCode >= static_cast<int>(std::size(cCABErrorText)))
    return QStringLiteral("Unknown error");
  return QString::fromLatin1(cCABErrorText[aCode]);
}

bool SplitCabEntryName(const QString& aName, QStringList& aElements, QString& aReason) {
  aElements.clear();
  if (aName.isEmpty()) {
    aReason = QStringLiteral("empty name");
    return false;
  }
  // A letter and a colon at the start, as in "C:a.txt", count as a drive name even without a
  // delimiter.
  const bool lDrive = aName.size() >= 2 && aName[1] == u':' && aName[0].isLetter();
  if (aName.startsWith(u'/') || aName.startsWith(u'\\') || lDrive) {
    aReason = QStringLiteral("absolute name");
    return false;
  }
  // Split by hand: a pattern match gives up on text that is no valid UTF-16 (an unpaired
  // surrogate) and would leave the delimiters inside one element.
  QStringList lParts(1);
  QStringList lElements;
  // lParts starts with one empty element and each delimiter opens a new one: "a\.\b//c" gives a,
  // ., b, an empty element and c, and after the skips below the elements a, b and c.
  for (const QChar lChar : aName) {
    if (lChar == u'/' || lChar == u'\\')
      lParts << QString();
    else
      lParts.last() += lChar;
  }
  for (const QString& lElement : lParts) {
    if (lElement.isEmpty() || lElement == QStringLiteral("."))
      continue;
    if (lElement == QStringLiteral("..")) {
      aReason = QStringLiteral("\"..\" in the name");
      return false;
    }
    if (lElement.contains(u':')) {
      aReason = QStringLiteral("a drive or stream part in the name");
      return false;
    }
    // The file system would end the name there.
    if (lElement.contains(QChar(u'\0'))) {
      aReason = QStringLiteral("a NUL character in the name");
      return false;
    }
    lElements << lElement;
  }
  // A name made only of delimiters and dots, such as ".//", leaves no element and is refused as
  // empty.
  if (lElements.isEmpty()) {
    aReason = QStringLiteral("empty name");
    return false;
  }
  // aElements is set only on success; after a failure it stays cleared.
  aElements = lElements;
  return true;
}

bool ReadCabEntries(const QString& aCabFile, std::vector<TCabEntryInfo>& aEntries,
                    QString& aError) {
  aEntries.clear();
  const TGPtr<GInputStream> lStream = OpenCabStream(aCabFile, aError);
  if (!lStream)
    return false;
  const TGPtr<GCabCabinet> lCabinet = LoadCabinet(lStream.get(), aCabFile, aError);
  if (!lCabinet)
    return false;
  // Entries come in folder order, then file order within each folder.
  ForEachFile(lCabinet.get(), [&](GCabFile* aFile) { aEntries.push_back(EntryInfo(aFile)); });
  return true;
}

bool ExtractCab(const QString& aCabFile, const QString& aTargetFolder,
                const TCabExtractHooks& aHooks, TCabExtractResult& aResult, QString& aError) {
  // The result is reset first, so lists from an earlier call never mix in, also when opening
  // fails.
  aResult = TCabExtractResult();
  const TGPtr<GInputStream> lStream = OpenCabStream(aCabFile, aError);
  if (!lStream)
    return false;
  const TGPtr<GCabCabinet> lCabinet = LoadCabinet(lStream.get(), aCabFile, aError);
  return lCabinet && ExtractLoaded(lCabinet.get(), aTargetFolder, aHooks, aResult, aError);
}

bool ExtractCabData(const QByteArray& aCabinet, const QString& aTargetFolder,
                    const TCabExtractHooks& aHooks, TCabExtractResult& aResult, QString& aError) {
  aResult = TCabExtractResult();
  // The stream reads the bytes in place; they outlive it.
  const TGPtr<GInputStream> lStream(
      g_memory_input_stream_new_from_data(aCabinet.constData(), aCabinet.size(), nullptr));
  const TGPtr<GCabCabinet> lCabinet =
      LoadCabinet(lStream.get(), QStringLiteral("the carried cabinet"), aError);
  return lCabinet && ExtractLoaded(lCabinet.get(), aTargetFolder, aHooks, aResult, aError);
}

bool WriteCab(const QString& aCabFile, const std::vector<TCabSourceFile>& aFiles,
              TCabCompression aCompression, TCabWriteProgress& aProgress, int& aErrorCode,
              QString& aError) {
  // The code is reset first; every failure below goes through Fail, which sets it.
  aErrorCode = cweNone;
  aProgress.CompressedSize = 0;
  // libgcab compresses with none and MSZIP only.
  if (aCompression != ccNone && aCompression != ccMSZIP)
    return Fail(aErrorCode, aError, cweBadCompressionType, QStringLiteral("LZX"));
  const TGPtr<GCabFolder> lFolder =
      BuildFolder(aFiles, aCompression, aProgress, aErrorCode, aError);
  if (!lFolder)
    return false;
  const TGPtr<GCabCabinet> lCabinet(gcab_cabinet_new());
  GError* lError = nullptr;
  if (!gcab_cabinet_add_folder(lCabinet.get(), lFolder.get(), &lError)) {
    const TGError lErrorOwner(lError);
    return Fail(aErrorCode, aError, cweMciFail, GErrorText(lError));
  }
  // The cabinet goes to a fresh hidden name beside the target, so the target stays untouched until
  // the complete file replaces it.
  const QString lTemp = TempNameBeside(aCabFile, "cab");
  const TGPtr<GFile> lTempFile(g_file_new_for_path(Native(lTemp).constData()));
  // g_file_create fails if the name exists, so an existing file is never written into.
  const TGPtr<GFileOutputStream> lOut(
      g_file_create(lTempFile.get(), G_FILE_CREATE_NONE, nullptr, &lError));
  if (!lOut) {
    const TGError lErrorOwner(lError);
    // The temporary file is the new cabinet under its first name.
    return Fail(aErrorCode, aError, cweCabFile,
                QStringLiteral("%1 (%2)").arg(lTemp, GErrorText(lError)));
  }
  // Whatever happens below, the temporary cabinet does not stay.
  const std::unique_ptr<const QString, void (*)(const QString*)> lRemoveTemp(
      &lTemp, [](const QString* aName) { QFile::remove(*aName); });
  TWritePass lPass;
  lPass.Progress = &aProgress;
  const gboolean lWritten = gcab_cabinet_write(lCabinet.get(), G_OUTPUT_STREAM(lOut.get()),
                                               &CountWritten, nullptr, &lPass, nullptr, &lError);
  if (!lWritten) {
    const TGError lErrorOwner(lError);
    // The stream is closed on failure too, before the scope-end remover deletes the temporary
    // file.
    g_output_stream_close(G_OUTPUT_STREAM(lOut.get()), nullptr, nullptr);
    return Fail(aErrorCode, aError, WriteErrorCode(lError, aFiles), GErrorText(lError));
  }
  if (!g_output_stream_close(G_OUTPUT_STREAM(lOut.get()), nullptr, &lError)) {
    const TGError lErrorOwner(lError);
    return Fail(aErrorCode, aError, cweCabFile, GErrorText(lError));
  }
  // Flushed before the rename, so the name that appears holds the whole cabinet.
  if (!SyncFile(lTemp))
    return Fail(aErrorCode, aError, cweCabFile, lTemp + QStringLiteral(": ") + ErrnoText(errno));
  // The finished temporary file's size, which is what the rename then puts in place.
  aProgress.CompressedSize = QFileInfo(lTemp).size();
  if (aProgress.Progress)
    aProgress.Progress(aProgress.TotalSize, aProgress.TotalSize);
  QString lPlaceError;
  // After a successful PlaceComplete the temporary name no longer exists, so the remover at scope
  // end finds nothing to delete.
  if (!PlaceComplete(lTemp, aCabFile, lPlaceError))
    return Fail(aErrorCode, aError, cweCabFile, lPlaceError);
  return true;
}

// --- the self-extracting program -------------------------------------------------------------

namespace {

// Least significant byte first: 0x0102 becomes 02 01 followed by six zero bytes.
void PutUInt64(QByteArray& aData, uint64_t aValue) {
  for (int i = 0; i < 8; ++i)
    aData += static_cast<char>((aValue >> (8 * i)) & 0xFF);
}

uint64_t GetUInt64(const char* aData) {
  uint64_t lValue = 0;
  // Walks from the last byte down, shifting left each time, which reads PutUInt64's order back.
  for (int i = 7; i >= 0; --i)
    lValue = (lValue << 8) | static_cast<uint8_t>(aData[i]);
  return lValue;
}

QByteArray Sha256(const QByteArrayView aData) {
  return QCryptographicHash::hash(aData, QCryptographicHash::Sha256);
}

// Loops because write may store fewer bytes than asked. An interrupted call is retried, and a zero
// return counts as failure, so the loop cannot spin.
bool WriteAll(int aFd, const QByteArray& aData) {
  const char* lData = aData.constData();
  size_t lLeft = static_cast<size_t>(aData.size());
  while (lLeft > 0) {
    const ssize_t lWritten = ::write(aFd, lData, lLeft);
    if (lWritten < 0 && errno == EINTR)
      continue;
    if (lWritten <= 0)
      return false;
    lData += lWritten;
    lLeft -= static_cast<size_t>(lWritten);
  }
  return true;
}

bool ReadWholeFile(const QString& aFileName, QByteArray& aData, QString& aError) {
  QFile lFile(aFileName);
  if (!lFile.open(QIODevice::ReadOnly)) {
    aError = QStringLiteral("Unable to read \"%1\": %2").arg(aFileName, lFile.errorString());
    return false;
  }
  // readAll returns whatever it could read, so the device error is checked afterwards to tell a
  // short read from a whole file.
  aData = lFile.readAll();
  if (lFile.error() != QFileDevice::NoError) {
    aError = QStringLiteral("Unable to read \"%1\": %2").arg(aFileName, lFile.errorString());
    return false;
  }
  return true;
}

} // namespace

TSfxPayload ReadSfxPayload(const QByteArray& aProgram, QByteArray& aCabinet, QString& aError) {
  aCabinet.clear();
  const qsizetype lSize = aProgram.size();
  // The magic is compared at the very start of the trailer, which takes up the last
  // cSfxTrailerSize bytes of the program.
  if (lSize < cSfxTrailerSize || std::memcmp(aProgram.constData() + lSize - cSfxTrailerSize,
                                             cSfxMagic, sizeof cSfxMagic) != 0) {
    aError = QStringLiteral("no cabinet is attached to the program");
    return spNoPayload;
  }
  const char* lTrailer = aProgram.constData() + lSize - cSfxTrailerSize;
  // The trailer holds the payload's offset at byte 8, its length at byte 16 and its SHA-256 at
  // byte 24, in the order WriteSfxProgram appends them.
  const uint64_t lOffset = GetUInt64(lTrailer + 8);
  const uint64_t lLength = GetUInt64(lTrailer + 16);
  const auto lRoom = static_cast<uint64_t>(lSize - cSfxTrailerSize);
  // Written as lLength > lRoom - lOffset so that large values cannot wrap; the payload must end at
  // or before the trailer, so 1000 bytes before the trailer allow offset 600 with length 400 but
  // not 401.
  if (lLength == 0 || lOffset > lRoom || lLength > lRoom - lOffset) {
    aError = QStringLiteral("the attached cabinet lies outside the program file");
    return spOutside;
  }
  const QByteArrayView lPayload(aProgram.constData() + lOffset, static_cast<qsizetype>(lLength));
  if (Sha256(lPayload) != QByteArrayView(lTrailer + 24, 32)) {
    aError = QStringLiteral("the checksum of the attached cabinet does not match");
    return spBadChecksum;
  }
  // A payload is copied out only once its checksum matches; on every failure aCabinet stays empty.
  aCabinet = lPayload.toByteArray();
  return spOk;
}

TSfxPayload ReadSfxPayloadFile(const QString& aProgramFile, QByteArray& aCabinet, QString& aError) {
  QByteArray lProgram;
  if (!ReadWholeFile(aProgramFile, lProgram, aError))
    return spUnreadable;
  return ReadSfxPayload(lProgram, aCabinet, aError);
}

bool WriteSfxProgram(const QByteArray& aStub, const QString& aCabFile, const QString& aExeFile,
                     QString& aError) {
  QByteArray lCabinet;
  if (!ReadWholeFile(aCabFile, lCabinet, aError))
    return false;
  if (aStub.isEmpty() || lCabinet.isEmpty()) {
    aError = aStub.isEmpty() ? QStringLiteral("No self-extractor program is built in")
                             : QStringLiteral("\"%1\" is empty").arg(aCabFile);
    return false;
  }
  QByteArray lTrailer(cSfxMagic, sizeof cSfxMagic);
  // The offset is the stub's size, since the cabinet follows the stub directly.
  PutUInt64(lTrailer, static_cast<uint64_t>(aStub.size()));
  PutUInt64(lTrailer, static_cast<uint64_t>(lCabinet.size()));
  lTrailer += Sha256(lCabinet);

  const QString lTemp = TempNameBeside(aExeFile, "sfx");
  // O_EXCL with O_NOFOLLOW makes the create fail on any existing name, a link included; the mode
  // starts at 0700 and becomes 0755 only once everything is written.
  TFd lFd(::open(Native(lTemp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                 0700));
  if (!lFd.Valid()) {
    aError = QStringLiteral("Unable to create \"%1\": %2").arg(lTemp, ErrnoText(errno));
    return false;
  }
  const bool lOk = WriteAll(lFd.Get(), aStub) && WriteAll(lFd.Get(), lCabinet) &&
                   WriteAll(lFd.Get(), lTrailer) && ::fchmod(lFd.Get(), 0755) == 0 &&
                   ::fsync(lFd.Get()) == 0;
  // errno is saved before Close, which can change it; the message then uses the error of whichever
  // step failed.
  const int lErrno = errno;
  if (!lFd.Close() || !lOk) {
    aError =
        QStringLiteral("Unable to write \"%1\": %2").arg(lTemp, ErrnoText(lOk ? errno : lErrno));
    QFile::remove(lTemp);
    return false;
  }
  // What is on disk is read back before it counts.
  QByteArray lCheck;
  // The file is read back from disk and its payload compared with the cabinet in memory before it
  // may replace anything.
  if (ReadSfxPayloadFile(lTemp, lCheck, aError) != spOk || lCheck != lCabinet) {
    // When the payload reads but differs, the reader has not set aError, so the message is
    // supplied here.
    if (aError.isEmpty())
      aError = QStringLiteral("\"%1\" does not read back as written").arg(lTemp);
    QFile::remove(lTemp);
    return false;
  }
  if (!PlaceComplete(lTemp, aExeFile, aError)) {
    QFile::remove(lTemp);
    return false;
  }
  return true;
}
