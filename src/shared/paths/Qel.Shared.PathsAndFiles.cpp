/*
 * Runs the file service: one TPathsAndFiles holds the folder catalogue, the catalogue of known
 * files, a backup catalogue rooted at the Backup folder, and lists of temporary and pseudo-deleted
 * files. Most static operations take the recursive Lock, fetch or create the process-wide instance
 * and work on its catalogues; the instance methods Zip, UnZip, Archive and SetAside lock only when
 * the object is that shared one. Backup, restore and archive chain into one another: deleting
 * backs up first, backing up archives the former backup, restoring copies back out of the Backup
 * folder. The end saves the pseudo-deleted list, deletes temporary files and releases the
 * configuration before the catalogues go.
 */
#include "Qel.Shared.PathsAndFiles.h"

#include "Qel.Os.FileOps.h"
#include "Qel.Os.Process.h"
#include "Qel.Os.ShellOpen.h"
#include "Qel.Rtl.DateFormat.h"
#include "Qel.Rtl.Exceptions.h"
#include "Qel.Rtl.FloatFormat.h"
#include "Qel.Rtl.Json.h"
#include "Qel.Rtl.SysUtils.h"
#include "Qel.Shared.CAB.h"
#include "Qel.Zip.h"
// Up a floor, by design: the service owns the main configuration.
#include "Qel.Shared.Config.Customer.Data.h"
#include "Qel.Shared.Config.Data.h"
#include "Qel.Shared.Config.Database.Data.h"
#include "Qel.Shared.FileSystem.Utils.h"
#include "Qel.Shared.Logging.h"
// Up a floor, by design: the service owns the list of services and applications.
#include "Qel.Shared.ServicesAndApplications.Data.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace {

// A code a shell open can return, paired with its message.
struct TShellError {
  int Code;
  const char* Text;
};

// Looked up by ShellErrorText for results of 32 or less from ShellOpenFile.
const TShellError cShellErrors[] = {
    {0, "General failure while executing ShellExecute."},
    {2, "File not found."},
    {3, "Path not found."},
    {5, "Access denied."},
    {8, "Out of memory."},
    {26, "Sharing violation."},
    {27, "File association is incomplete or invalid."},
    {28, "DDE operation timed out."},
    {29, "DDE transaction failed."},
    {30, "DDE server is busy."},
    {31, "No application is associated with this file type."},
    {32, "Required DLL not found."},
};

// How many set-asides of one file within one millisecond get a name of their own.
constexpr int cMaxSetAsideCounter = 999;

// Linear search over the table; an unknown code keeps its number in the message.
QString ShellErrorText(int aCode) {
  for (const TShellError& lError : cShellErrors)
    if (lError.Code == aCode)
      return QString::fromLatin1(lError.Text);
  return QStringLiteral("Unknown ShellExecute error code: %1").arg(aCode);
}

} // namespace

// --- life cycle ---------------------------------------------------------------------------

TPathsAndFiles::TPathsAndFiles(const QString& aFileName)
    : FPseudoDeletedLst(std::make_unique<TSimpleFileList>()),
      FTmpLst(std::make_unique<TSimpleFileList>()) {
  // Made first: both file catalogues are given the folder catalogue and keep pointing into it.
  FPathLst = std::make_unique<TPathDataList>(aFileName);
  FFileLst = std::make_unique<TFileDataList>(aFileName, nullptr, FPathLst.get(), this);
  // The backup catalogue is rooted at the Backup folder; GetPath raises if that standard folder
  // were missing.
  FBackupLst =
      std::make_unique<TFileDataList>(aFileName, FPathLst->GetPath(ptBackup), FPathLst.get(), this);
  // The pseudo-deleted list is stored as JSON in the Data folder under a name taken from the class
  // name.
  FPseudoDeleteFileName =
      FFileLst->Add(FPathLst->GetPath(ptData),
                    ClassName() + QStringLiteral(".PseudoDeletedLst.json"), true, false);
  if (FPseudoDeleteFileName && FPseudoDeleteFileName->GetExists()) {
    // Written by another program of the framework sharing the Data folder; a list that
    // cannot be read is not taken over, and the service comes up with an empty one.
    // Only a regular file: a FIFO in its place would keep the service from coming up.
    QFile lFile;
    QString lError;
    QStringList lList;
    if (OpenRegularFileForReading(FPseudoDeleteFileName->FileName(), lFile, lError) &&
        StringListFromJson(QString::fromUtf8(lFile.readAll()), lList)) {
      *FPseudoDeletedLst = lList;
      // The list as read is kept, so SaveLazyCopyLst writes back only when the list has changed.
      FPseudoDeletedAsRead = lList;
    } else
      TLogging::Add(this, QStringLiteral("Create"),
                    QStringLiteral("Unable to read the list \"%1\"; starting with an empty list")
                        .arg(FPseudoDeleteFileName->FileName()),
                    ltWarning);
  }
  // Init runs only after every catalogue and the pseudo-deleted list are in place.
  FFileLst->Init();
}

TPathsAndFiles::~TPathsAndFiles() {
  // Returns at once when FinalizeInstance already ran it, thanks to the FDestroying flag.
  BeforeDestruction();
  // The entries of the file catalogues point into the folder catalogue: free them first.
  FBackupLst.reset();
  // This entry belongs to FFileLst, so the pointer is cleared before that catalogue is freed.
  FPseudoDeleteFileName = nullptr;
  FFileLst.reset();
  FPathLst.reset();
}

void TPathsAndFiles::BeforeDestruction() {
  if (FDestroying)
    return;
  FDestroying = true;
  // The list is saved first, while every catalogue the save and its logging may use still exists.
  SaveLazyCopyLst();
  CleanupTmp();
  // The configuration writes itself back and refers to entries of the known-files catalogue,
  // which still exist here.
  FConfig.reset();
  FServiceAndApplicationLst.reset();
}

std::unique_ptr<TPathsAndFiles>& TPathsAndFiles::InstanceHolder() {
  // The holder is allocated once and never deleted here, so it outlives other static objects; only
  // FinalizeInstance frees the instance in it.
  static auto* lHolder = new std::unique_ptr<TPathsAndFiles>();
  return *lHolder;
}

std::recursive_mutex& TPathsAndFiles::Lock() {
  // Recursive because static operations call one another while holding it, as BackupFile(name)
  // calls BackupFile(src, dst) and Instance locks again.
  static std::recursive_mutex lLock;
  return lLock;
}

TPathsAndFiles* TPathsAndFiles::Instance() {
  std::lock_guard lLock(Lock());
  std::unique_ptr<TPathsAndFiles>& lInstance = InstanceHolder();
  if (!lInstance) {
    // Created on first use for the program's own file; FShared makes its instance methods take the
    // lock through LockIfShared.
    lInstance = std::make_unique<TPathsAndFiles>(ApplicationFileName());
    lInstance->FShared = true;
  }
  return lInstance.get();
}

void TPathsAndFiles::FinalizeInstance() {
  std::lock_guard lLock(Lock());
  std::unique_ptr<TPathsAndFiles>& lInstance = InstanceHolder();
  if (!lInstance)
    return;
  // The last steps run while the instance is still the process-wide one: a temporary file
  // that cannot be deleted is set aside through the class-level operations.
  lInstance->BeforeDestruction();
  // Freeing runs the destructor, whose BeforeDestruction call then returns at once.
  lInstance.reset();
}

// --- instance operations ------------------------------------------------------------------

TConfigData* TPathsAndFiles::GetConfig() {
  std::lock_guard lLock(Lock());
  if (!FConfig)
    FConfig = TIniData::Create<TConfigData>(FFileLst->AppIni());
  return FConfig.get();
}

TServiceApplicationDataList* TPathsAndFiles::GetServiceAndApplicationLst() {
  std::lock_guard lLock(Lock());
  if (FServiceAndApplicationLst)
    return FServiceAndApplicationLst.get();
  TConfigData* lConfig = GetConfig();
  // Built once; later calls return the same list until BeforeDestruction releases it.
  FServiceAndApplicationLst = std::make_unique<TServiceApplicationDataList>();
  FServiceAndApplicationLst->Clear();
  const QString lIniName = lConfig->GetFileName();
  // Without a configuration file name only the configured services and applications are entered.
  if (!lIniName.isEmpty()) {
    TIniFile lIni(lIniName);
    FServiceAndApplicationLst->LoadFromIni(&lIni);
  }
  // Services and applications of the configuration are merged in after the ini contents through
  // AddOrSet, which adds new entries or updates existing ones.
  const TConfigServiceDataList* lServices = lConfig->ServiceLst();
  for (qsizetype i = 0; i < lServices->Count(); ++i)
    FServiceAndApplicationLst->AddOrSetService(lServices->Items(i)->Ident(),
                                               lServices->Items(i)->Name());
  // The full name: a name without folder and extension would match no program file.
  for (const TFileData* lFile : lConfig->ApplicationLst())
    FServiceAndApplicationLst->AddOrSetApplication(lFile->FileName());
  return FServiceAndApplicationLst.get();
}

bool TPathsAndFiles::ServiceAndApplicationLstToConfig() const {
  // True only once both the configuration and the service list have been made.
  return FConfig && FServiceAndApplicationLst;
}

QString TPathsAndFiles::GetApplicationCaption() {
  const TFileData* lExe = FFileLst->ApplicationExe();
  // Creates the configuration on first use; the program's version is left out when its file
  // carries none.
  TConfigData* lConfig = GetConfig();
  const TVersion lVersion = lExe->GetVersion();
  return lExe->Name() + QStringLiteral(" (") +
         (lVersion.FHasData ? lVersion.GetAsString() : QString()) + QStringLiteral(") | ") +
         lConfig->Database()->GetCaption() + QStringLiteral(" (") +
         lConfig->Database()->GetAppVersion().GetAsString() + QStringLiteral(")] | ") +
         lConfig->Customer()->GetCaption();
}

TFileData* TPathsAndFiles::GetFileName(const QString& aFileName) {
  return FFileLst->Add(aFileName, false, false);
}

TFileData* TPathsAndFiles::GetBackupFile(const QString& aFileName) {
  // The backup sits flat in the Backup folder under the file's name with extension, so
  // "/opt/app/Data/a.ini" maps to "a.ini" in the Backup folder.
  if (TFileData* lEntry = GetFileName(aFileName))
    return FBackupLst->Add(FPathLst->GetPath(ptBackup), lEntry->GetNameWithExt(), true, false);
  TLogging::Add(this, QStringLiteral("GetBackupFile"),
                QStringLiteral("Unable to build backup-file from \"%1\"!").arg(aFileName),
                ltWarning);
  return nullptr;
}

void TPathsAndFiles::CleanupTmp() {
  if (!FTmpLst)
    return;
  for (const QString& lName : *FTmpLst) {
    // A stand-alone entry of no catalogue, so deleting a temporary file does not register it
    // again.
    TFileData lScratch;
    lScratch.Build(nullptr, lName);
    try {
      lScratch.FileDelete(true);
    } catch (const std::exception&) {
      // Logged by the deletion; the other files are still deleted and the end goes on.
    }
  }
}

void TPathsAndFiles::CleanupPseudoDeleted() {
  // Names the catalogue cannot take are skipped.
  for (const QString& lName : *FPseudoDeletedLst)
    if (TFileData* lEntry = FFileLst->Add(lName, false, false))
      lEntry->FileDelete(false);
}

void TPathsAndFiles::CleanupBackups() {
  for (TFileData* lEntry : *FBackupLst) {
    try {
      lEntry->FileDelete(true);
    } catch (const std::exception&) {
      // Logged by the deletion; one stuck backup does not keep the others.
    }
  }
}

void TPathsAndFiles::SaveLazyCopyLst() {
  // Nothing is written when the list is empty, when there is no list file, or when it still equals
  // what was read at start.
  if (!FPseudoDeletedLst || FPseudoDeletedLst->isEmpty() || !FPseudoDeleteFileName ||
      *FPseudoDeletedLst == FPseudoDeletedAsRead)
    return;
  try {
    // Written to a temporary file and renamed over the list, so a failure leaves the old list.
    QString lError;
    if (!SaveFileAtomically(FPseudoDeleteFileName->FileName(),
                            JsonFromStringList(*FPseudoDeletedLst).toUtf8(), lError))
      throw Exception(lError);
  } catch (const std::exception& e) {
    // A failed save is logged and the shutdown goes on.
    TLogging::Add(this, QStringLiteral("SaveLazyCopyLst"),
                  QStringLiteral("Unable to save file \"%1\"").arg(FPseudoDeleteFileName->Name()),
                  e, false);
  }
}

// --- class-level operations ---------------------------------------------------------------

TFileData* TPathsAndFiles::AddFile(const QString& aFileName, bool aForce, bool aRequired) {
  std::lock_guard lLock(Lock());
  // The lock is taken before Instance, which locks again; the recursive mutex allows it.
  return Instance()->FFileLst->Add(aFileName, aForce, aRequired);
}

TFileData* TPathsAndFiles::AddFile(const QString& aPath, const QString& aName, bool aForce,
                                   bool aRequired) {
  std::lock_guard lLock(Lock());
  return Instance()->FFileLst->Add(aPath, aName, aForce, aRequired);
}

void TPathsAndFiles::GetFileData(const QString& aFileName, TFileData*& aFileData,
                                 TFileData*& aBckData) {
  std::lock_guard lLock(Lock());
  TPathsAndFiles* lSelf = Instance();
  aFileData = lSelf->FFileLst->Add(aFileName, false, false);
  // The same name goes to both catalogues; the backup catalogue is rooted at the Backup folder.
  aBckData = lSelf->FBackupLst->Add(aFileName, false, false);
}

TFileData* TPathsAndFiles::GetTempFile(const QString& aFileExt) {
  std::lock_guard lLock(Lock());
  TPathsAndFiles* lSelf = Instance();
  TFileData* lEntry = lSelf->FFileLst->GetTempFileName(aFileExt);
  // Remembered so CleanupTmp deletes it at the end; a null entry is not listed.
  if (lEntry)
    lSelf->FTmpLst->append(lEntry->FileName());
  return lEntry;
}

TCopyResult TPathsAndFiles::TryCopyFile(const QString& aSrc, const QString& aDst) {
  std::lock_guard lLock(Lock());
  TPathsAndFiles* lSelf = Instance();
  const QString lMethod = QStringLiteral("CopyFile");
  const TLogRunTime lRunTime(lSelf, lMethod);
  // Files the catalogue does not know yet are not kept in it after the copy: a run of many
  // copies would otherwise grow it by two entries per document.
  // The source is opened once: the open tells whether it is there, and the copy reads it.
  TCopySource lSource(aSrc);
  std::unique_ptr<TFileData> lOwnSrc, lOwnDst;
  // A missing source skips the catalogue; Borrow hands back a known entry or one held by the local
  // owner, which frees it on return.
  TFileData* lSrc = lSource.Missing ? nullptr : lSelf->FFileLst->Borrow(aSrc, true, lOwnSrc);
  TFileData* lDst = lSelf->FFileLst->Borrow(aDst, true, lOwnDst);
  TCopyResult lResult;
  if (!lSrc) {
    // Told to the caller, not logged: a missing source is the caller's to report.
    lResult = {coSourceMissing, QStringLiteral("File \"%1\" does NOT exist!").arg(aSrc)};
  } else if (!lDst) {
    lResult = {coRefused, QStringLiteral("Destination for \"%1\" not set!").arg(aSrc)};
  } else {
    // In the Backup folder the old file is replaced, elsewhere it is set aside.
    lResult = lSrc->CopyTo(lDst, lSelf->InBackupFolder(lDst->FileName()) ? crReplace : crSetAside,
                           lSource);
    // Logged only when the result reports a copy; other outcomes reach the caller in the result
    // alone.
    if (lResult.Copied())
      TLogging::Add(lSelf, lMethod, QStringLiteral("Copied file \"%1\" to \"%2\"").arg(aSrc, aDst));
  }
  return lResult;
}

bool TPathsAndFiles::MoveFile(const QString& aSrc, const QString& aDst) {
  std::lock_guard lLock(Lock());
  TPathsAndFiles* lSelf = Instance();
  TFileData* lSrc = lSelf->FFileLst->Add(aSrc, false, false);
  // Either entry missing gives false without touching the disk.
  TFileData* lDst = lSelf->FFileLst->Add(aDst, true, false);
  return lSrc && lDst && lSrc->FileMove(lDst);
}

bool TPathsAndFiles::DeleteFile(const QString& aFileName) {
  std::lock_guard lLock(Lock());
  TPathsAndFiles* lSelf = Instance();
  const QString lMethod = QStringLiteral("DeleteFile");
  const TLogRunTime lRunTime(lSelf, lMethod);
  TFileData* lEntry = lSelf->FFileLst->Add(aFileName, false, false);
  // A name the catalogue cannot take gives false; a file that is already gone counts as deleted
  // and gives true.
  bool lResult = lEntry != nullptr;
  if (lEntry && lEntry->GetExists()) {
    // A file whose content could not be kept in the Backup folder (a former backup that could
    // not be archived, a full disk) stays; databases and files in the Backup folder itself
    // are never backed up and are deleted as they are.
    if (!BackupFile(aFileName) && !lEntry->IsDatabase() && !IsBackupPath(aFileName) &&
        lSelf->GetBackupFile(aFileName)) {
      TLogging::Add(lSelf, lMethod,
                    QStringLiteral("File \"%1\" not deleted: no backup could be made")
                        .arg(lEntry->FileName()),
                    ltError);
      return false;
    }
    try {
      // FileDelete may throw; the error is logged and false returned instead.
      lResult = lEntry->FileDelete(true);
    } catch (const std::exception& e) {
      lResult = false;
      TLogging::Add(lSelf, lMethod,
                    QStringLiteral("Unable to delete file \"%1\"!").arg(lEntry->FileName()), e,
                    false);
    }
  }
  return lResult;
}

bool TPathsAndFiles::SetAside(TFileData* aFile) {
  // Locks only for the shared instance; a private service, as on the logger's thread, runs
  // unlocked.
  const auto lLock = LockIfShared();
  const TLogRunTime lRunTime(this,
                             TLoggingUtils::BuildMethodName(QStringLiteral("PseudoDeleteFile")));
  bool lResult = false;
  // Files directly in the Backup folder are never set aside; the call then gives false.
  if (aFile && aFile->GetExists() && !InBackupFolder(aFile->FileName())) {
    // Example: "/data/report.txt" gives the stem "/data/report_" plus the time stamp, and the loop
    // adds ".txt" back, or "_1.txt", "_2.txt" when the name is taken.
    const QString lStamped = ChangeFileExt(
        aFile->FileName(), u'_' + FormatDateTime(QStringLiteral("yyyy_mm_dd_hh_nn_ss_zzz"), Now()));
    // Never onto an existing file: a second set-aside within one millisecond (two runs at
    // once, a document ID given twice) takes the name with the next free counter.
    QString lNewName, lError;
    // Up to cMaxSetAsideCounter + 1 names are tried; when all are taken lResult stays false.
    for (int i = 0; i <= cMaxSetAsideCounter && !lResult; ++i) {
      lNewName = lStamped + (i == 0 ? QString() : u'_' + QString::number(i)) + aFile->Ext();
      if (FileExists(lNewName))
        continue;
      // The rename refuses to overwrite, covering a name taken between the existence check and the
      // rename.
      lResult = RenameFileNoReplace(aFile->FileName(), lNewName, lError);
      if (!lResult && !FileExists(lNewName))
        break; // not a name taken meanwhile: the rename itself fails
    }
    // The new name is registered so later walks over the catalogue see the set-aside file.
    if (lResult)
      FFileLst->Add(lNewName, true, false);
    TLogging::SuccessError(
        lResult, QStringLiteral("Rename \"%1\" to \"%2\"").arg(aFile->FileName(), lNewName),
        nullptr, QString());
    // The rename's own error text is logged in addition when there is one.
    if (!lResult && !lError.isEmpty())
      TLogging::Add(this, QStringLiteral("PseudoDeleteFile"), lError, ltError);
  }
  return lResult;
}

bool TPathsAndFiles::InBackupFolder(const QString& aFileNameOrDirectory) const {
  // Compares only the folder part: a file in a sub-folder of Backup does not count, and a folder
  // name counts only with its trailing delimiter.
  return SameFileName(ExtractFilePath(aFileNameOrDirectory), FPathLst->GetPath(ptBackup)->Path());
}

std::unique_lock<std::recursive_mutex> TPathsAndFiles::LockIfShared() const {
  // Asked of the object itself: the holder of the process-wide instance may be changing on
  // another thread while the logger's thread works with its private service.
  std::unique_lock lLock(Lock(), std::defer_lock);
  if (FShared)
    lLock.lock();
  // The lock, held or not, moves to the caller and is released when the caller's variable goes.
  return lLock;
}

bool TPathsAndFiles::OpenFile(const QString& aFileName) {
  // No lock: the opener is waited for a moment, and nothing of the catalogues is used.
  TPathsAndFiles* lSelf = Instance();
  const QString lMethod =
      TLoggingUtils::BuildMethodName(QStringLiteral("OpenFile"), QStringList{aFileName});
  // Empty or missing names fail without calling the shell.
  bool lResult = !aFileName.isEmpty() && FileExists(aFileName);
  if (lResult) {
    try {
      const int lCode = ShellOpenFile(aFileName, ExtractFilePath(aFileName));
      // Results of 32 or less are errors of the shell open, described from the table above; larger
      // values mean it worked.
      if (lCode <= 32) {
        lResult = false;
        TLogging::Add(lSelf, lMethod, ShellErrorText(lCode), ltError);
      }
    } catch (const std::exception& e) {
      lResult = false;
      TLogging::Add(lSelf, lMethod, e, false);
    }
  }
  // SuccessError logs the outcome and supplies the return value.
  return TLogging::SuccessError(lResult, aFileName, lSelf, lMethod);
}

bool TPathsAndFiles::FindFiles(const QString& aPath, const QString& aMask,
                               std::vector<TFileData*>& aFiles) {
  std::lock_guard lLock(Lock());
  return Instance()->FFileLst->FindFiles(aPath, aMask, aFiles);
}

bool TPathsAndFiles::FindFiles(const QString& aPath, const QString& aMask,
                               std::vector<QString>& aFiles) {
  std::vector<TFileData*> lEntries;
  // aFiles is cleared and refilled even when the search fails, holding whatever was found.
  const bool lResult = FindFiles(aPath, aMask, lEntries);
  aFiles.clear();
  for (const TFileData* lEntry : lEntries)
    aFiles.push_back(lEntry->FileName());
  return lResult;
}

bool TPathsAndFiles::FindFiles(const QString& aPath, const QString& aMask, QStringList* aFiles) {
  std::vector<TFileData*> lEntries;
  // Unlike the vector overload, a null target or a failed search leaves aFiles untouched.
  if (!aFiles || !FindFiles(aPath, aMask, lEntries))
    return false;
  aFiles->clear();
  for (const TFileData* lEntry : lEntries)
    aFiles->append(lEntry->FileName());
  return true;
}

bool TPathsAndFiles::FindDirectories(const QString& aPath, const QString& aMask,
                                     QStringList* aDirectories) {
  // A null target gives false without searching.
  if (!aDirectories)
    return false;
  QStringList lDirectories;
  // Folders are listed straight from the file system; nothing is registered in a catalogue.
  const bool lResult = TFileSystemUtils::FindDirectories(aPath, aMask, lDirectories);
  *aDirectories = lDirectories;
  return lResult;
}

bool TPathsAndFiles::FindDirectories(const QString& aPath, const QString& aMask,
                                     std::vector<QString>& aDirectories) {
  QStringList lDirectories;
  const bool lResult = TFileSystemUtils::FindDirectories(aPath, aMask, lDirectories);
  aDirectories.assign(lDirectories.begin(), lDirectories.end());
  return lResult;
}

// --- backup, restore and archive ----------------------------------------------------------

bool TPathsAndFiles::BackupFile(const TFileData* aFile) {
  return aFile && BackupFile(aFile->FileName());
}

bool TPathsAndFiles::BackupFile(const QString& aFileName) {
  std::lock_guard lLock(Lock());
  // The destination is the flat backup name GetBackupFile derives for the file.
  const TFileData* lBackup = Instance()->GetBackupFile(aFileName);
  return lBackup && BackupFile(aFileName, lBackup->FileName());
}

bool TPathsAndFiles::BackupFile(const QString& aSrc, const QString& aDst) {
  std::lock_guard lLock(Lock());
  TPathsAndFiles* lSelf = Instance();
  const QString lMethod = QStringLiteral("BackupFile");
  const TFileData* lSrc = lSelf->FFileLst->Add(aSrc, true, false);
  const TFileData* lDst = lSelf->FBackupLst->Add(aDst, false, false);
  // A missing source gives false without a log entry.
  if (!lSrc || !lDst || !lSrc->GetExists())
    return false;
  bool lResult = true;
  // Refusals in order: databases, sources inside the Backup folder, targets outside it; only then
  // is a former backup archived.
  if (lSrc->IsDatabase()) {
    lResult = false;
    TLogging::Add(lSelf, lMethod,
                  QStringLiteral("Source \"%1\" Database and should not be copied.").arg(aSrc),
                  ltWarning);
  } else if (IsBackupPath(aSrc)) {
    lResult = false;
    TLogging::Add(lSelf, lMethod,
                  QStringLiteral("Source \"%1\" is in the Backup-Directory!").arg(aSrc), ltError);
  } else if (!IsBackupPath(aDst)) {
    lResult = false;
    TLogging::Add(lSelf, lMethod,
                  QStringLiteral("Target \"%1\" is not in the Backup-Directory!").arg(aDst),
                  ltError);
  } else if (lDst->GetExists()) {
    // The former backup goes to the archive first. When it can be neither archived nor found
    // there already, replacing it would lose it.
    TFileData* lArchive = nullptr;
    // arAlreadyArchived passes: a file of the same size already lies in the archive, so the old
    // backup may be replaced.
    if (lSelf->ArchiveFileInternal(aDst, lArchive, 0) == arFailed) {
      lResult = false;
      TLogging::Add(lSelf, lMethod,
                    QStringLiteral("Unable to archive the former backup \"%1\"").arg(aDst),
                    ltError);
    }
  }
  if (lResult)
    lResult = CopyFile(aSrc, aDst);
  // A backup is a known file of the program (a copy of a document is not): BackupAll meets the
  // backups it makes and leaves them alone.
  if (lResult)
    lSelf->FFileLst->Add(aDst, false, false);
  // SuccessError logs the pair of names and gives the return value.
  return TLogging::SuccessError(lResult, QuotedPair(aSrc, aDst), lSelf, lMethod);
}

template <typename TOp> int TPathsAndFiles::ForAllFiles(const QString& aMethod, TOp aOperation) {
  std::lock_guard lLock(Lock());
  TPathsAndFiles* lSelf = Instance();
  // One run-time entry covers the whole loop; its count is set at the end.
  TLogRunTime lRunTime(lSelf, aMethod, 0);
  int lCount = 0;
  // By index: the operations register further files while the loop runs, and those count.
  for (qsizetype i = 0; i < lSelf->FFileLst->Count(); ++i) {
    // The name is copied before the operation runs, since the operation may add entries to the
    // catalogue.
    const QString lName = lSelf->FFileLst->Items(i)->FileName();
    if (aOperation(lSelf, lName))
      ++lCount;
  }
  lRunTime.SetCount(static_cast<uint64_t>(lCount));
  return lCount;
}

int TPathsAndFiles::BackupAll() {
  // Counts backups made; known files that are refused, such as databases and the backups
  // themselves, do not count.
  return ForAllFiles(QStringLiteral("BackupAll"),
                     [](TPathsAndFiles*, const QString& aName) { return BackupFile(aName); });
}

bool TPathsAndFiles::RestoreFile(const TFileData* aFile) {
  return aFile && RestoreFile(aFile->FileName());
}

bool TPathsAndFiles::RestoreFile(const QString& aFileName) {
  std::lock_guard lLock(Lock());
  TPathsAndFiles* lSelf = Instance();
  const TFileData* lEntry = lSelf->GetFileName(aFileName);
  // The backup is derived from the file's registered full name, so a relative name and a full one
  // find the same backup.
  const TFileData* lBackup = lEntry ? lSelf->GetBackupFile(lEntry->FileName()) : nullptr;
  return lBackup && RestoreFile(lBackup->FileName(), lEntry->FileName());
}

bool TPathsAndFiles::RestoreFile(const QString& aSrc, const QString& aDst) {
  std::lock_guard lLock(Lock());
  TPathsAndFiles* lSelf = Instance();
  const QString lMethod = QStringLiteral("RestoreFile");
  const TFileData* lSrc = lSelf->FFileLst->Add(aSrc, false, false);
  const TFileData* lDst = lSelf->FFileLst->Add(aDst, true, false);
  if (!lSrc || !lDst)
    return false;
  // Checks stop at the first failure: log files are never restored, the target must lie outside
  // the Backup folder and the source inside it; only then the copy runs.
  const bool lResult =
      TLogging::CheckOK(!lSrc->IsLog(), QStringLiteral("Log-Files will not be restored!"),
                        ltWarning, lSelf, lMethod) &&
      TLogging::CheckOK(!IsBackupPath(aDst),
                        QStringLiteral("Target \"%1\" is in the Backup-Directory!").arg(aDst),
                        ltWarning, lSelf, lMethod) &&
      TLogging::CheckOK(IsBackupPath(aSrc),
                        QStringLiteral("Source \"%1\" is not in the Backup-Directory!").arg(aSrc),
                        ltWarning, lSelf, lMethod) &&
      CopyFile(aSrc, aDst);
  return TLogging::SuccessError(lResult, QuotedPair(aSrc, aDst), lSelf, lMethod);
}

int TPathsAndFiles::RestoreAll() {
  // Walks every known file, the backups included; those fail the check that the target lies
  // outside the Backup folder.
  return ForAllFiles(QStringLiteral("RestoreAll"),
                     [](TPathsAndFiles*, const QString& aName) { return RestoreFile(aName); });
}

bool TPathsAndFiles::ArchiveFile(const QString& aFileName) {
  TFileData* lArchive = nullptr;
  // Index 0: the first name tried ends in "_IX00000" before the extension.
  return ArchiveFile(aFileName, lArchive, 0);
}

bool TPathsAndFiles::ArchiveFile(const QString& aFileName, TFileData*& aArchiveFile, int aIndex) {
  std::lock_guard lLock(Lock());
  // Only a real move gives true; a file found already archived gives false here.
  return Instance()->ArchiveFileInternal(aFileName, aArchiveFile, aIndex) == arArchived;
}

TPathsAndFiles::TArchiveResult TPathsAndFiles::ArchiveFileInternal(const QString& aFileName,
                                                                   TFileData*& aArchiveFile,
                                                                   int aIndex) {
  const QString lMethod = QStringLiteral("ArchiveFile");
  // Cleared first, so a failure before any name is chosen leaves it null.
  aArchiveFile = nullptr;
  try {
    TFileData* lEntry = FFileLst->Add(aFileName, false, false);
    // Today's archive folder is built and created even when the file turns out to be missing.
    const TPathData* lFolder = FPathLst->GetArchive();
    if (!lEntry || !lEntry->GetExists())
      return arFailed;
    const TVersion lVersion = lEntry->GetVersion();
    // Example: "report" of version 1.2 gives "Archive/yyyy/mm/dd/report_CREATEDT_" plus the
    // creation time, "_VERS_1.2_IX", then the index as five digits, "00003" for 3, and the
    // extension.
    const QString lStem =
        lFolder->Path() + lEntry->Name() + QStringLiteral("_CREATEDT_") +
        TFileSystemUtils::TimestampToFileName(lEntry->GetCreatedDateTime()) +
        (lVersion.FHasData ? QStringLiteral("_VERS_") + lVersion.GetAsString() : QString()) +
        QStringLiteral("_IX");
    // The next index while an archived file of that name and another size is in the way.
    for (int lIndex = aIndex;; ++lIndex) {
      const QString lName = lStem + FormatFloat(QStringLiteral("00000"), lIndex) + lEntry->Ext();
      aArchiveFile = FFileLst->Add(lName, true, false);
      if (!aArchiveFile)
        throw Exception(QStringLiteral("No archive name for \"%1\"").arg(aFileName));
      if (!aArchiveFile->GetExists()) {
        // Only a file that really moved counts as archived: a caller may delete the original
        // on the strength of it. The move goes through this service's own catalogue, which
        // may be a private one (the logger's thread archives its files that way).
        const bool lMoved = lEntry->FileMove(aArchiveFile) && !lEntry->GetExists();
        TLogging::Add(this, lMethod,
                      QStringLiteral("Archive file \"%1\" to \"%2\"").arg(aFileName, lName),
                      lMoved ? ltInformation : ltError);
        return lMoved ? arArchived : arFailed;
      }
      // Equal size is taken as the same file; the contents are not compared.
      if (aArchiveFile->GetSizeByte() == lEntry->GetSizeByte()) {
        TLogging::Add(this, lMethod, QStringLiteral("File already archived \"%1\"").arg(aFileName),
                      ltWarning);
        return arAlreadyArchived;
      }
    }
  } catch (const std::exception& e) {
    // An exception from any step gives arFailed with a log entry.
    TLogging::Add(this, lMethod, QStringLiteral("Unable to archive file \"%1\"").arg(aFileName), e,
                  false);
  }
  return arFailed;
}

int TPathsAndFiles::ArchiveAll() {
  return ForAllFiles(QStringLiteral("ArchiveAll"), [](TPathsAndFiles* aSelf, const QString& aName) {
    // Files archived by this loop are registered too; archiving them again would only
    // lengthen their names until the move fails.
    const QString lArchive = aSelf->FPathLst->GetPath(ptArchive)->Path();
    return !aName.startsWith(lArchive) && ArchiveFile(aName);
  });
}

bool TPathsAndFiles::DeleteBackup(const QString& aFileName, bool aArchive) {
  std::lock_guard lLock(Lock());
  TFileData* lBackup = Instance()->GetBackupFile(aFileName);
  // With aArchive the backup is deleted only after a real move into the archive; when it was
  // archived already ArchiveFile gives false and the backup stays.
  const bool lGoOn = aArchive ? lBackup && ArchiveFile(lBackup->FileName()) : lBackup != nullptr;
  return lGoOn && lBackup->FileDelete(false);
}

bool TPathsAndFiles::Archive(const QString& aFileName, TFileData*& aArchiveFile, int aIndex) {
  // The instance counterpart of ArchiveFile, working on this object's own catalogues.
  const auto lLock = LockIfShared();
  return ArchiveFileInternal(aFileName, aArchiveFile, aIndex) == arArchived;
}

// --- zip archives -------------------------------------------------------------------------

QStringList TPathsAndFiles::ZipEntryNames(const QStringList& aFileNames) {
  // Entry names are paths relative to the deepest folder all files share: "/a/b/x.txt" and
  // "/a/c/y.txt" share "/a", so lCut is 3 and they become "b/x.txt" and "c/y.txt"; a single file
  // keeps only its name.
  QStringList lCleaned;
  QStringList lCommon;
  bool lFirst = true;
  for (const QString& lName : aFileNames) {
    const QString lFull = QDir::cleanPath(QFileInfo(lName).absoluteFilePath());
    lCleaned << lFull;
    QStringList lFolders = lFull.split(PathDelim);
    lFolders.removeLast();
    if (lFirst) {
      lCommon = lFolders;
      lFirst = false;
      continue;
    }
    qsizetype lShared = 0;
    // The shared prefix is compared element by element with the file-system name rule.
    while (lShared < lCommon.size() && lShared < lFolders.size() &&
           SameFileName(lCommon[lShared], lFolders[lShared]))
      ++lShared;
    lCommon = lCommon.mid(0, lShared);
  }
  // The common folder ends with a delimiter; the root "/" splits into one empty element.
  const qsizetype lCut = lCommon.join(PathDelim).size() + 1;
  QStringList lResult;
  for (const QString& lFull : lCleaned)
    lResult << lFull.mid(lCut);
  return lResult;
}

bool TPathsAndFiles::FilesWholeInZip(const QString& aZipFile, const QStringList& aFileNames,
                                     QStringList& aWhole, QString& aError) {
  aWhole.clear();
  std::vector<TZipEntryInfo> lEntries;
  if (!ReadZipEntries(aZipFile, lEntries, aError))
    return false;
  QHash<QString, const TZipEntryInfo*> lByName;
  for (const TZipEntryInfo& lEntry : lEntries)
    lByName.insert(FileNameKey(lEntry.Name), &lEntry);
  const QStringList lEntryNames = ZipEntryNames(aFileNames);
  for (qsizetype i = 0; i < aFileNames.size(); ++i) {
    const TZipEntryInfo* lEntry = lByName.value(FileNameKey(lEntryNames[i]), nullptr);
    uint64_t lSize = 0;
    uint32_t lCrc = 0;
    QString lError;
    // A file counts as whole only when an entry of its name exists, is no link, and size and
    // CRC-32 read from disk now both match; unreadable files are left out.
    if (lEntry && !lEntry->IsLink && FileCrc32(aFileNames[i], lSize, lCrc, lError) &&
        lSize == lEntry->Size && lCrc == lEntry->Crc)
      aWhole << aFileNames[i];
  }
  // True means the archive could be read, even when no file is whole.
  return true;
}

bool TPathsAndFiles::Zip(const QStringList& aFileNames, const QString& aName,
                         TFileData*& aZipFile) {
  const auto lLock = LockIfShared();
  const QString lMethod = QStringLiteral("ZipFiles");
  TLogRunTime lRunTime(this, lMethod, 0);
  aZipFile = nullptr;
  uint64_t lCount = 0;
  QString lError;
  // An empty list fails at once and makes no writer.
  bool lResult = !aFileNames.isEmpty();
  if (lResult) {
    const QStringList lEntryNames = ZipEntryNames(aFileNames);
    QSet<QString> lTaken;
    TZipWriter lWriter;
    // The writer is set up in the ZIP folder; PlaceZip gives the archive its final name
    // afterwards.
    lResult = lWriter.Create(FPathLst->GetPath(ptZIP)->Path(), lError);
    for (qsizetype i = 0; lResult && i < aFileNames.size(); ++i) {
      const TFileData* lEntry = FFileLst->Add(aFileNames[i], false, false);
      // Files the catalogue cannot take get a warning if missing and are skipped.
      if (!lEntry) {
        TLogging::CheckFileExists(aFileNames[i], ltWarning, this, lMethod);
        continue;
      }
      // A negative size marks no regular file, which is skipped.
      if (RegularFileSize(lEntry->FileName()) < 0) {
        TLogging::Add(this, lMethod,
                      QStringLiteral("\"%1\" is no regular file; not packed").arg(aFileNames[i]),
                      ltWarning);
        continue;
      }
      // The same file named twice goes in once.
      if (lTaken.contains(FileNameKey(lEntryNames[i]))) {
        TLogging::Add(this, lMethod,
                      QStringLiteral("\"%1\" is listed twice; packed once").arg(aFileNames[i]),
                      ltWarning);
        continue;
      }
      lTaken.insert(FileNameKey(lEntryNames[i]));
      // A failed add ends the loop and fails the whole archive.
      lResult = lWriter.AddFile(lEntry->FileName(), lEntryNames[i], lError);
      if (lResult)
        ++lCount;
    }
    // Zero packed files fail even when each skip was harmless; only otherwise is the archive
    // written and placed.
    lResult = lResult && lCount > 0 && lWriter.Write(lError) &&
              PlaceZip(lWriter, aName, aZipFile, lError);
  }
  if (!lError.isEmpty())
    TLogging::Add(this, lMethod, lError, ltError);
  // Success also needs the placed file to exist on disk; otherwise aZipFile is reset to null.
  lResult = lResult && aZipFile && aZipFile->GetExists();
  if (!lResult)
    aZipFile = nullptr;
  TLogging::SuccessError(lResult,
                         QStringLiteral("%1 files to \"%2\"")
                             .arg(lCount)
                             .arg(aZipFile ? aZipFile->FileName() : QString()),
                         this, lMethod);
  lRunTime.SetCount(lCount);
  return lResult;
}

bool TPathsAndFiles::PlaceZip(TZipWriter& aWriter, const QString& aName, TFileData*& aZipFile,
                              QString& aError) {
  // Example: "AllFiles" gives the ZIP folder plus "AllFiles_" and a time stamp, then ".zip", or
  // "_1.zip", "_2.zip" while names are taken.
  const QString lStem = ChangeFileExt(ExtractFileName(aName), QString());
  const QString lBase = FPathLst->GetPath(ptZIP)->Path() +
                        (lStem.isEmpty() ? QString() : lStem + u'_') +
                        TFileSystemUtils::TimestampToFileName();
  // An archive of the same name (made within the same millisecond, or by another program of
  // the family) stays as it is: the new one takes the next free name.
  for (int lNumber = 0; lNumber < 1000; ++lNumber) {
    const QString lName =
        lBase + (lNumber ? u'_' + QString::number(lNumber) : QString()) + QStringLiteral(".zip");
    bool lTaken = false;
    // PlaceAs sets lTaken when the name exists; any other failure ends the search with its error.
    if (aWriter.PlaceAs(lName, lTaken, aError)) {
      // An error left by a taken name is cleared, so Zip does not log it after a success.
      aError.clear();
      aZipFile = FFileLst->Add(lName, true, false);
      return aZipFile != nullptr;
    }
    if (!lTaken)
      return false;
  }
  aError = QStringLiteral("No free archive name for \"%1\"").arg(lBase);
  return false;
}

QString TPathsAndFiles::NewUnzipFolder(const QString& aZipFile) {
  const QString lBase = FPathLst->GetPath(ptZIP)->Path() +
                        ChangeFileExt(ExtractFileName(aZipFile), QString()) + u'_' +
                        TFileSystemUtils::TimestampToFileName();
  // Only a folder made here and now is unpacked into: one that exists already may hold links
  // someone laid out for the entries.
  for (int lNumber = 0; lNumber < 1000; ++lNumber) {
    const QString lFolder = lBase + (lNumber ? u'_' + QString::number(lNumber) : QString());
    // mkdir fails on an existing folder, which is what guarantees the folder was made here.
    if (QDir().mkdir(lFolder))
      return FPathLst->Add(lFolder)->Path();
    // A failure with nothing at that name, not even a dangling link, is no clash, so further
    // numbers would not help.
    if (!QFileInfo::exists(lFolder) && !QFileInfo(lFolder).isSymLink())
      break;
  }
  throw Exception(QStringLiteral("Unable to create a folder to unpack \"%1\" into").arg(aZipFile));
}

bool TPathsAndFiles::UnZip(const QString& aZipFile, std::vector<QString>& aFiles) {
  const auto lLock = LockIfShared();
  const QString lMethod = QStringLiteral("UnZipFiles");
  TLogRunTime lRunTime(this, lMethod, 0);
  aFiles.clear();
  bool lResult = !aZipFile.isEmpty() && FileExists(aZipFile);
  if (lResult) {
    QString lFolder;
    try {
      // Inside the try, so a failure to make the folder is logged like the others.
      lFolder = NewUnzipFolder(aZipFile);
      QStringList lRefused;
      QString lError;
      lResult = ExtractZip(aZipFile, lFolder, lRefused, lError);
      // Refused entries are warned about but do not fail the unpacking on their own.
      for (const QString& lEntry : lRefused)
        TLogging::Add(this, lMethod,
                      QStringLiteral("Entry of \"%1\" not unpacked: %2").arg(aZipFile, lEntry),
                      ltWarning);
      if (!lResult)
        throw Exception(lError);
      QStringList lFiles;
      // Only files directly in the folder are returned; sub-folders are not searched.
      TFileSystemUtils::FindFiles(lFolder, QStringLiteral("*"), lFiles, false);
      aFiles.assign(lFiles.begin(), lFiles.end());
    } catch (const std::exception& e) {
      lResult = false;
      TLogging::Add(this, lMethod, aZipFile, e, false);
      // Nothing half unpacked stays behind.
      if (!lFolder.isEmpty())
        QDir(lFolder).removeRecursively();
    }
  }
  TLogging::SuccessError(lResult,
                         QStringLiteral("%1 files from \"%2\"").arg(aFiles.size()).arg(aZipFile),
                         this, lMethod);
  lRunTime.SetCount(aFiles.size());
  return lResult;
}

bool TPathsAndFiles::ZipFiles(const QStringList& aFileNames, const QString& aName,
                              TFileData*& aZipFile) {
  std::lock_guard lLock(Lock());
  return Instance()->Zip(aFileNames, aName, aZipFile);
}

bool TPathsAndFiles::ZipFiles(const std::vector<QString>& aFileNames, const QString& aName,
                              TFileData*& aZipFile) {
  return ZipFiles(QStringList(aFileNames.begin(), aFileNames.end()), aName, aZipFile);
}

bool TPathsAndFiles::ZipFile(const QString& aFileName, TFileData*& aZipFile) {
  // The file's own name names the archive: "report.txt" gives "report_" plus the time stamp and
  // ".zip".
  return ZipFiles(QStringList{aFileName}, aFileName, aZipFile);
}

int TPathsAndFiles::ZipAll(TFileData*& aZipFile) {
  std::lock_guard lLock(Lock());
  TPathsAndFiles* lSelf = Instance();
  TLogRunTime lRunTime(lSelf, QStringLiteral("ZipAll"), 0);
  QStringList lNames;
  for (qsizetype i = 0; i < lSelf->FFileLst->Count(); ++i)
    lNames << lSelf->FFileLst->Items(i)->FileName();
  const int lResult =
      ZipFiles(lNames, QStringLiteral("AllFiles"), aZipFile) ? static_cast<int>(lNames.size()) : 0;
  lRunTime.SetCount(static_cast<uint64_t>(lResult));
  return lResult;
}

bool TPathsAndFiles::UnZipFiles(const QString& aZipFile, std::vector<QString>& aFiles) {
  std::lock_guard lLock(Lock());
  return Instance()->UnZip(aZipFile, aFiles);
}

bool TPathsAndFiles::UnZipFiles(const QString& aZipFile, std::vector<TFileData*>& aFiles) {
  // Unpacked names are registered through AddFile; names it cannot take are dropped while the
  // result stays that of the unpacking.
  return RegisterUnpacked(
      [&](std::vector<QString>& aNames) { return UnZipFiles(aZipFile, aNames); }, aFiles);
}

bool TPathsAndFiles::UnZipFiles(const QString& aZipFile, const QString& aToPath,
                                std::vector<TFileData*>& aFiles) {
  // The unpacked files are moved into aToPath, replacing files of the same name there.
  return MoveUnpacked(
      QStringLiteral("UnZipFiles"), aToPath,
      [&](std::vector<QString>& aNames) { return UnZipFiles(aZipFile, aNames); }, true, aFiles);
}

template <typename TUnpack>
bool TPathsAndFiles::RegisterUnpacked(TUnpack aUnpack, std::vector<TFileData*>& aFiles) {
  // The lock is held over unpacking and registration, so no other thread sees a half-registered
  // set.
  std::lock_guard lLock(Lock());
  aFiles.clear();
  std::vector<QString> lNames;
  const bool lResult = aUnpack(lNames);
  for (const QString& lName : lNames)
    if (TFileData* lEntry = AddFile(lName, false, false))
      aFiles.push_back(lEntry);
  return lResult;
}

template <typename TUnpack>
bool TPathsAndFiles::MoveUnpacked(const QString& aMethod, const QString& aToPath, TUnpack aUnpack,
                                  bool aReplace, std::vector<TFileData*>& aFiles) {
  std::lock_guard lLock(Lock());
  TPathsAndFiles* lSelf = Instance();
  aFiles.clear();
  // The target folder must exist already; it is not created.
  if (!TLogging::CheckOK(!aToPath.isEmpty() && DirectoryExists(aToPath),
                         QStringLiteral("Folder \"%1\" does NOT exist!").arg(aToPath), lSelf,
                         aMethod))
    return false;
  std::vector<QString> lNames;
  bool lResult = aUnpack(lNames);
  for (const QString& lName : lNames) {
    TFileData* lSrc = lSelf->FFileLst->Add(lName, false, false);
    // Only the file name is kept under aToPath.
    TFileData* lDst = lSelf->FFileLst->Add(
        IncludeTrailingPathDelimiter(aToPath) + ExtractFileName(lName), true, false);
    // A failed move makes the result false, but the remaining files are still moved.
    if (lSrc && lDst && lSrc->FileMove(lDst, aReplace))
      aFiles.push_back(lDst);
    else
      lResult = false;
  }
  return lResult;
}

// --- cabinet archives ---------------------------------------------------------------------

bool TPathsAndFiles::UnCabFiles(const QString& aCabFile, std::vector<QString>& aFiles) {
  std::lock_guard lLock(Lock());
  TPathsAndFiles* lSelf = Instance();
  const QString lMethod = QStringLiteral("UnCabFiles");
  TLogRunTime lRunTime(lSelf, lMethod, 0);
  aFiles.clear();
  std::vector<TFileData*> lEntries;
  const bool lResult =
      !aCabFile.isEmpty() && FileExists(aCabFile) && TCAB::Decompress(aCabFile, lEntries, false);
  for (const TFileData* lEntry : lEntries)
    aFiles.push_back(lEntry->FileName());
  // SuccessError logs how many names were handed out.
  TLogging::SuccessError(lResult,
                         QStringLiteral("%1 files from \"%2\"").arg(aFiles.size()).arg(aCabFile),
                         lSelf, lMethod);
  lRunTime.SetCount(aFiles.size());
  return lResult;
}

bool TPathsAndFiles::UnCabFiles(const QString& aCabFile, std::vector<TFileData*>& aFiles) {
  return RegisterUnpacked(
      [&](std::vector<QString>& aNames) { return UnCabFiles(aCabFile, aNames); }, aFiles);
}

bool TPathsAndFiles::UnCabFiles(const QString& aCabFile, const QString& aToPath,
                                std::vector<TFileData*>& aFiles) {
  // An existing file in the folder stays; its entry counts as not unpacked.
  return MoveUnpacked(
      QStringLiteral("UnCabFiles"), aToPath,
      [&](std::vector<QString>& aNames) { return UnCabFiles(aCabFile, aNames); }, false, aFiles);
}
