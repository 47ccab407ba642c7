/*
 * Lists, unpacks and builds cabinet files on top of the Cab library's read, extract and write
 * functions, and reports every outcome to the logger. TCABFileContents holds the entries, filled
 * either from folder scans for Compress or from a cabinet by GetContents. TCABFile runs one pass
 * per call: RunPass sets FProcessMode, and the library's Select hook reads it back through
 * SelectedForPass to choose entries, so ExtractSelected needs a filled and selected contents list
 * first. TCAB::Decompress is a one-call unpack next to the input file, built from these passes.
 */
#include "Qel.Shared.CAB.h"

#include "Qel.Cab.Stub.h"
#include "Qel.Cab.h"
#include "Qel.Rtl.SysUtils.h"
#include "Qel.Shared.Files.Data.h"
#include "Qel.Shared.Logging.h"
#include "Qel.Shared.PathsAndFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>

namespace {

// One process-wide hook, held atomically so that setting it and reading it from different threads
// do not race; null means warnings are only logged.
std::atomic<TCABFile::TWarningBox>& WarningBoxHook() {
  static std::atomic<TCABFile::TWarningBox> lHook{nullptr};
  return lHook;
}

// Stored names compare as Windows compares them: without regard to case, "\" and "/" alike.
QString NameKey(const QString& aName) {
  // For example "Data/A.txt" and "data\a.TXT" give the same key.
  return QString(aName).replace(u'/', u'\\').toCaseFolded();
}

// The name a file gets in a new cabinet: its relative path (Windows delimiters, none at the
// ends), a "\" and its file name.
QString StoredName(const TCABFileEntry& aEntry) {
  // For example RelPath "/sub/dir/" and Name "/x/y/a.txt" give "sub\dir\a.txt"; an empty RelPath
  // gives just "a.txt".
  QString lRelPath = QString(aEntry.RelPath()).replace(u'/', u'\\');
  while (lRelPath.startsWith(u'\\'))
    lRelPath.remove(0, 1);
  while (lRelPath.endsWith(u'\\'))
    lRelPath.chop(1);
  const QString lName = ExtractFileName(aEntry.Name());
  return lRelPath.isEmpty() ? lName : lRelPath + u'\\' + lName;
}

// The folder and the mask of a file pattern: "/data/*.txt", or a folder alone.
void SplitFileSpec(const QString& aFileSpec, QString& aFolder, QString& aMask) {
  // An existing folder is taken whole; otherwise a spec ending in a delimiter, such as "/data/",
  // leaves an empty mask, which becomes "*".
  if (DirectoryExists(aFileSpec)) {
    aFolder = IncludeTrailingPathDelimiter(aFileSpec);
    aMask = QStringLiteral("*");
    return;
  }
  aFolder = ExtractFilePath(aFileSpec);
  aMask = ExtractFileName(aFileSpec);
  if (aMask.isEmpty())
    aMask = QStringLiteral("*");
}

// For example "" and "sub" give "sub"; "a" and "b" give "a\b".
QString JoinRelPath(const QString& aRelPath, const QString& aSub) {
  return aRelPath.isEmpty() ? aSub : aRelPath + u'\\' + aSub;
}

} // namespace

// --- ECABFileError -------------------------------------------------------------------------

ECABFileError::ECABFileError(int aErrorCode, const QString& aDetail)
    : Exception(aDetail.isEmpty() ? ErrorText(aErrorCode)
                                  : ErrorText(aErrorCode) + QStringLiteral(" (") + aDetail + u')'),
      FErrorCode(aErrorCode) {}

// The text comes from the Cab library's table of error codes.
QString ECABFileError::ErrorText(int aErrorCode) {
  return CabErrorText(aErrorCode);
}

// --- TCABFileEntry, TCABFileContents -------------------------------------------------------

void TCABFileEntry::Assign(const TCABFileEntry& aSource) {
  // Copies every field, including the selection and whether the date was read from the cabinet.
  FName = aSource.FName;
  FSize = aSource.FSize;
  FDate = aSource.FDate;
  FSelected = aSource.FSelected;
  FRelPath = aSource.FRelPath;
  FDateCorrect = aSource.FDateCorrect;
}

// The list owns the entry; the pointer stays valid until the list is cleared.
TCABFileEntry* TCABFileContents::Add() {
  FItems.push_back(std::make_unique<TCABFileEntry>());
  return FItems.back().get();
}

// An index outside 0..Count()-1 raises ERangeError instead of returning null.
TCABFileEntry* TCABFileContents::GetItem(int aIndex) const {
  if (aIndex < 0 || aIndex >= Count())
    throw ERangeError(QStringLiteral("List index out of bounds (%1)").arg(aIndex));
  return FItems[static_cast<size_t>(aIndex)].get();
}

// A null value leaves the entry untouched and skips the index check; a bad index with a value
// raises.
void TCABFileContents::SetItem(int aIndex, const TCABFileEntry* aValue) {
  if (aValue)
    GetItem(aIndex)->Assign(*aValue);
}

// A linear scan that returns the first match, so with duplicate names the later entries are never
// found.
const TCABFileEntry* TCABFileContents::Find(const QString& aName) const {
  const QString lKey = NameKey(aName);
  for (const auto& lItem : FItems)
    if (NameKey(lItem->Name()) == lKey)
      return lItem.get();
  return nullptr;
}

bool TCABFileContents::IsInList(const QString& aName) const {
  return Find(aName) != nullptr;
}

// A name that is not in the list counts as not selected.
bool TCABFileContents::IsSelected(const QString& aName) const {
  const TCABFileEntry* lEntry = Find(aName);
  return lEntry && lEntry->Selected();
}

void TCABFileContents::SelectAll() {
  for (const auto& lItem : FItems)
    lItem->SetSelected(true);
}

void TCABFileContents::SelectNone() {
  for (const auto& lItem : FItems)
    lItem->SetSelected(false);
}

void TCABFileContents::AddFolder(const QString& aFileSpec) {
  AddFiles(aFileSpec, QString(), false);
}

void TCABFileContents::AddRelFolder(const QString& aFileSpec, const QString& aRelativePath) {
  AddFiles(aFileSpec, aRelativePath, false);
}

void TCABFileContents::AddFiles(const QString& aFileSpec, const QString& aRelativePath,
                                bool aSubDirectory) {
  QString lFolder;
  QString lMask;
  SplitFileSpec(aFileSpec, lFolder, lMask);
  const QDir lDir(lFolder);
  for (const QFileInfo& lInfo :
       lDir.entryInfoList(QStringList{lMask}, QDir::Files | QDir::Hidden, QDir::Name)) {
    TCABFileEntry* lEntry = Add();
    lEntry->SetName(lInfo.absoluteFilePath());
    lEntry->SetSize(lInfo.size());
    lEntry->SetDate(FromQDateTime(lInfo.lastModified()));
    lEntry->SetRelPath(aRelativePath);
  }
  if (!aSubDirectory)
    return;
  // Links to folders are not followed: they may lead back up.
  for (const QFileInfo& lInfo :
       lDir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name))
    AddFiles(IncludeTrailingPathDelimiter(lInfo.absoluteFilePath()) + lMask,
             JoinRelPath(aRelativePath, lInfo.fileName()), true);
}

// --- TCABFile ------------------------------------------------------------------------------

TCABFile::TCABFile(TComponent* aOwner)
    : TComponent(aOwner), FCABFileContents(std::make_unique<TCABFileContents>(this)) {}

TCABFile::~TCABFile() = default;

// Percent saved: 1000 bytes packed into 250 give 75; with no total yet it gives 0 rather than
// dividing by zero.
double TCABFile::GetCompressionRatio() const {
  if (FTotSizeFiles == 0)
    return 0;
  return 100.0 - static_cast<double>(FTotSizeCompress) / static_cast<double>(FTotSizeFiles) * 100.0;
}

QString TCABFile::GetVersion() const {
  return QStringLiteral("1.5.5.1");
}

// The version is fixed; the value passed in is ignored.
void TCABFile::SetVersion(const QString& /*aVersion*/) {}

// For example "/x/a.cab" gives "/x/a.EXE".
QString TCABFile::SFXFileName(const QString& aCABFile) {
  return ChangeFileExt(aCABFile, QStringLiteral(".EXE"));
}

void TCABFile::SetWarningBox(TWarningBox aHook) {
  WarningBoxHook() = aHook;
}

// After this, warnings go only to the log.
void TCABFile::Finalize() {
  SetWarningBox(nullptr);
}

void TCABFile::FileAccessWarning(const QString& aMethod, const QString& aText) {
  // The hook shows a box only on the UI thread; the logger's thread, and a program without
  // windows, get the log.
  const TWarningBox lHook = WarningBoxHook();
  // The hook returns true once it has shown the box; otherwise, or with no hook, the text is
  // logged as a warning.
  if (lHook && lHook(QStringLiteral("Error"), aText))
    return;
  TLogging::Add(this, aMethod, aText, ltWarning);
}

bool TCABFile::GetContents() {
  // Cleared first, so that repeated calls do not pile up duplicate entries.
  FCABFileContents->Clear();
  return RunPass(pmContents, QStringLiteral("GetContents"));
}

bool TCABFile::ExtractAll() {
  return RunPass(pmExtractAll, QStringLiteral("ExtractAll"));
}

bool TCABFile::ExtractFile(const QString& aFileName) {
  // Compared with the stored names by NameKey, so case and delimiter style do not matter.
  FExtractFile = aFileName;
  return RunPass(pmExtractFile, QStringLiteral("ExtractFile"));
}

bool TCABFile::ExtractSelected() {
  return RunPass(pmExtractSelected, QStringLiteral("ExtractSelected"));
}

bool TCABFile::SelectedForPass(const QString& aStoredName) const {
  // A contents pass never selects anything for unpacking.
  switch (FProcessMode) {
  case pmExtractAll:
    return true;
  case pmExtractFile:
    return NameKey(aStoredName) == NameKey(FExtractFile);
  case pmExtractSelected:
    return FCABFileContents->IsSelected(aStoredName);
  case pmContents:
    break;
  }
  return false;
}

bool TCABFile::AllowOverwrite(const QString& aTargetFile) {
  // With no handler set, existing files are overwritten.
  bool lAllow = true;
  if (FOnOverWriteFile)
    FOnOverWriteFile(this, aTargetFile, lAllow);
  return lAllow;
}

bool TCABFile::RunPass(TProcessMode aMode, const QString& aMethod) {
  // Starts with count 0, and the count is set once it is known; the run time is logged on every
  // return.
  TLogRunTime lRunTime(this, aMethod, 0);
  FProcessMode = aMode;
  QString lError;
  // A missing cabinet fails before any target folder is made.
  if (!FileExists(FCABFile)) {
    TLogging::Add(this, aMethod, QStringLiteral("Cabinet \"%1\" does NOT exist!").arg(FCABFile),
                  ltError);
    return false;
  }
  if (aMode == pmContents) {
    std::vector<TCabEntryInfo> lEntries;
    const bool lRead = ReadCabEntries(FCABFile, lEntries, lError);
    // Entries read before a failure are still listed; an entry without a date gets the current
    // time and DateCorrect false.
    for (const TCabEntryInfo& lInfo : lEntries) {
      TCABFileEntry* lEntry = FCABFileContents->Add();
      lEntry->SetName(lInfo.Name);
      lEntry->SetSize(lInfo.Size);
      lEntry->SetDateCorrect(lInfo.HasDate);
      lEntry->SetDate(lInfo.HasDate ? FromQDateTime(lInfo.Date) : Now());
    }
    if (!lRead)
      TLogging::Add(this, aMethod, lError, ltError);
    lRunTime.SetCount(lEntries.size());
    return lRead;
  }

  // An empty target path counts as a folder that cannot be made.
  if (FTargetPath.isEmpty() || !ForceDirectories(FTargetPath)) {
    FileAccessWarning(aMethod,
                      QStringLiteral("Unable to make the target folder \"%1\"").arg(FTargetPath));
    return false;
  }
  TCabExtractHooks lHooks;
  lHooks.Select = [this](const TCabEntryInfo& aEntry) { return SelectedForPass(aEntry.Name); };
  lHooks.KeepFolders = FExtractRelative;
  lHooks.AllowOverwrite = [this](const QString& aTarget) { return AllowOverwrite(aTarget); };
  // The fields are updated before the event fires, so a handler can also read them.
  lHooks.Progress = [this](const QString& aFileName, int64_t aPos, int64_t aTotal) {
    FCurFileNameDecompress = ExtractFileName(aFileName);
    FTotFileSizeDecompress = aTotal;
    FCurFileSizeDecompress = aPos;
    if (FOnDeCompressProgress)
      FOnDeCompressProgress(this, FCurFileNameDecompress, aPos, aTotal);
  };
  TCabExtractResult lResult;
  bool lOk = ExtractCab(FCABFile, FTargetPath, lHooks, lResult, lError);
  // A file access failure goes through the warning hook; any other failure is logged as an error.
  if (!lOk && lResult.FileAccessFailed)
    FileAccessWarning(aMethod, lError);
  else if (!lOk)
    TLogging::Add(this, aMethod, lError, ltError);
  for (const QString& lRefused : lResult.Refused)
    TLogging::Add(this, aMethod,
                  QStringLiteral("Entry of \"%1\" not unpacked: %2").arg(FCABFile, lRefused),
                  ltWarning);
  for (const QString& lKept : lResult.Kept)
    TLogging::Add(this, aMethod, QStringLiteral("\"%1\" exists and was kept").arg(lKept),
                  ltInformation);
  // A hostile or blocked entry is a failure of the pass; a file the overwrite event kept is
  // the caller's choice, except where that one file was asked for.
  lOk = lOk && lResult.Refused.isEmpty();
  // When the one requested file was not written, an error is logged only if the overwrite event
  // did not keep it; either way the pass fails.
  if (lOk && aMode == pmExtractFile && lResult.Written.isEmpty()) {
    if (lResult.Kept.isEmpty())
      TLogging::Add(this, aMethod,
                    QStringLiteral("\"%1\" is not in \"%2\"").arg(FExtractFile, FCABFile), ltError);
    lOk = false;
  }
  // Reports only the files actually written, not those refused or kept.
  lRunTime.SetCount(lResult.Written.size());
  return lOk;
}

bool TCABFile::Compress() {
  const QString lMethod = QStringLiteral("Compress");
  TLogRunTime lRunTime(this, lMethod, 0);
  // libgcab writes none and MSZIP. It also fixes what the Windows compressor let a caller
  // set: one folder per cabinet (no folder threshold of 900000 bytes), no set identifier,
  // no disk name, so those settings are not offered here.
  TCabCompression lCompression = ccMSZIP;
  switch (FCompressionType) {
  case typNone:
    lCompression = ccNone;
    break;
  case typMSZIP:
    lCompression = ccMSZIP;
    break;
  case typLZX:
    lCompression = ccLZX; // refused by WriteCab with error 5, whatever FLZXMemory says
    break;
  }
  std::vector<TCabSourceFile> lFiles;
  for (int i = 0; i < FCABFileContents->Count(); ++i) {
    const TCABFileEntry* lEntry = FCABFileContents->GetItem(i);
    lFiles.push_back({lEntry->Name(), StoredName(*lEntry)});
  }
  TCabWriteProgress lProgress;
  lProgress.Progress = [this](int64_t aPos, int64_t aTotal) {
    FTotSizeProgress = aPos;
    FTotSizeFiles = aTotal;
    if (FOnCompressProgress)
      FOnCompressProgress(this, aPos, aTotal);
  };
  // The compressed total is reset, so a failed write does not leave the previous cabinet's value
  // behind.
  FTotSizeCompress = 0;
  FTotSizeProgress = 0;
  int lCode = cweNone;
  QString lError;
  // Failure raises ECABFileError, so a call that returns always returns true; access problems
  // (open, read, temp or cabinet file) use the warning hook.
  if (FCABFile.isEmpty() || !WriteCab(FCABFile, lFiles, lCompression, lProgress, lCode, lError)) {
    if (FCABFile.isEmpty()) {
      lCode = cweCabFile;
      lError = CabErrorText(lCode) + QStringLiteral(": no cabinet file named");
    }
    if (lCode == cweOpenFile || lCode == cweReadFile || lCode == cweTempFile || lCode == cweCabFile)
      FileAccessWarning(lMethod, lError);
    else
      TLogging::Add(this, lMethod, lError, ltError);
    throw ECABFileError(lCode);
  }
  // On success, the totals reported by the write replace the progress values.
  FTotSizeFiles = lProgress.TotalSize;
  FTotSizeCompress = lProgress.CompressedSize;
  TLogging::Add(this, lMethod,
                QStringLiteral("%1 files to \"%2\"").arg(lFiles.size()).arg(FCABFile), ltSuccess);
  lRunTime.SetCount(lFiles.size());
  return true;
}

// Compress either returns true or raises, so a failed compression reaches the caller as an
// exception and ConvertToSFX is never run.
bool TCABFile::MakeSFX() {
  // A cabinet that did not become a program is no success of MakeSFX.
  return Compress() && ConvertToSFX();
}

bool TCABFile::ConvertToSFX() {
  const QString lMethod = QStringLiteral("ConvertToSFX");
  TLogRunTime lRunTime(this, lMethod, 1);
  // The program is written next to the cabinet, under the name from SFXFileName.
  const QString lExe = SFXFileName(FCABFile);
  QString lError;
  if (!FileExists(FCABFile)) {
    TLogging::Add(this, lMethod, QStringLiteral("Cabinet \"%1\" does NOT exist!").arg(FCABFile),
                  ltError);
    return false;
  }
  // The cabinet goes only once the program holding it is complete on disk.
  if (!WriteSfxProgram(SfxStub(), FCABFile, lExe, lError)) {
    TLogging::Add(this, lMethod, lError, ltError);
    return false;
  }
  // If the cabinet cannot be deleted, only a warning is logged and the conversion still counts as
  // done.
  if (!QFile::remove(FCABFile))
    TLogging::Add(this, lMethod,
                  QStringLiteral("Unable to delete \"%1\"; the program \"%2\" is complete")
                      .arg(FCABFile, lExe),
                  ltWarning);
  TLogging::Add(this, lMethod, QStringLiteral("\"%1\" written").arg(lExe), ltSuccess);
  return true;
}

// --- TCAB ----------------------------------------------------------------------------------

bool TCAB::Decompress(const QString& aInputFile, std::vector<TFileData*>& aOutFiles,
                      bool aOnlyOneFile) {
  // A local instance serves only as the sender of the log entries.
  TCAB lSelf;
  const QString lMethod = QStringLiteral("Decompress");
  TLogRunTime lRunTime(&lSelf, lMethod, 0);
  aOutFiles.clear();
  uint64_t lCount = 0;
  // Empty or missing input fails at once, but the success or error line at the end is still
  // written.
  bool lResult = !aInputFile.isEmpty() && FileExists(aInputFile);
  if (lResult) {
    try {
      const QString lInput = QFileInfo(aInputFile).absoluteFilePath();
      const QString lFolder = ExtractFilePath(lInput);
      TCABFile lCab(nullptr);
      lCab.SetCABFile(lInput);
      lCab.SetTargetPath(lFolder);
      // An existing file of an entry's name is set aside, not lost: only once the new one is
      // complete, and when that fails the old one stays and the entry is not unpacked.
      lCab.SetOnOverWriteFile([](TObject*, const QString& aFileName, bool& aAllow) {
        // PseudoDeleteFile sets the existing file aside; if the file cannot be registered or set
        // aside, the entry is refused.
        TFileData* lExisting = TPathsAndFiles::AddFile(aFileName, false, false);
        aAllow = lExisting && TPathsAndFiles::PseudoDeleteFile(lExisting);
      });
      lResult = lCab.GetContents();
      const int lEntries = lCab.CABFileContents()->Count();
      // Exactly one entry is required, so an empty cabinet is also rejected, under the same
      // message.
      if (lResult && aOnlyOneFile && lEntries != 1) {
        TLogging::Add(&lSelf, lMethod, QStringLiteral("More than one File in CAB-File!"),
                      ltWarning);
        lResult = false;
      }
      for (int i = 0; lResult && i < (aOnlyOneFile ? 1 : lEntries); ++i) {
        const QString lName = lCab.CABFileContents()->GetItem(i)->Name();
        // Counts each entry tried, including the one that fails.
        ++lCount;
        QStringList lElements;
        QString lReason;
        TFileData* lFile = nullptr;
        // An entry name that SplitCabEntryName rejects, or a failed extraction, stops the loop;
        // files already pushed stay in aOutFiles.
        if (SplitCabEntryName(lName, lElements, lReason) && lCab.ExtractFile(lName))
          lFile = TPathsAndFiles::AddFile(lFolder + lElements.join(u'/'), false, false);
        if (!lFile) {
          TLogging::Add(&lSelf, lMethod, QStringLiteral("Unable to extract \"%1\"").arg(lName),
                        ltError);
          lResult = false;
          break;
        }
        aOutFiles.push_back(lFile);
      }
    } catch (const std::exception& e) {
      // Exceptions are logged, not raised again, and turn into a false result.
      TLogging::Add(&lSelf, lMethod, e, false);
      lResult = false;
    }
  }
  TLogging::SuccessError(lResult, QStringLiteral("Decompress CAB"), &lSelf, lMethod);
  lRunTime.SetCount(lCount);
  return lResult;
}
