#include "Qel.Shared.Files.Data.h"

#include "Qel.Os.FileOps.h"
#include "Qel.Os.Process.h"
#include "Qel.Rtl.DateFormat.h"
#include "Qel.Rtl.Exceptions.h"
#include "Qel.Rtl.MessageHook.h"
#include "Qel.Rtl.SysUtils.h"
#include "Qel.Rtl.Tick.h"
#include "Qel.Shared.FileSystem.Utils.h"
#include "Qel.Shared.Logging.h"
#include "Qel.Shared.PathsAndFiles.h"
#include "Qel.Shared.Utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace {

// A copy reports its progress block by block; the odd size is the framework's own.
constexpr qint64 cCopyBlockSize = 20482;
// The kernel moves the bytes in calls of this size, aligned to its pages: calls of one block
// each would cost more than half of the copy's speed.
constexpr qint64 cCopyCallSize = 1 << 20;
// A long copy lets the windows process their messages this often, so that the wait dialog
// and the live log stay alive while one large document is copied.
constexpr uint64_t cCopyMessagesMs = 20;
// Where the file system cannot write a file without a name, a copy is written under a hidden
// name of this pattern (16 hex digits between) beside its destination; a file of the pattern
// that no one holds locked is left over from an interrupted copy.
const QString cPartPrefix = QStringLiteral(".qel-copy-");
const QString cPartExt = QStringLiteral(".part");
// How often a finished copy tries again to take its name when another run's copy took it
// between the set-aside and the rename.
constexpr int cMaxPlaceAttempts = 3;

// The shared libraries the program cannot work without: the Firebird client and OpenSSL. They
// are required where the dynamic loader found them, not in the Bin folder.
const char* const cRequiredLibraries[] = {
    "libfbclient",
    "libssl",
    "libcrypto",
};

// The family's companion programs in the Bin folder. Required only in a family installation,
// that is when at least one of them lies beside this program; a program installed alone
// works without them.
// clang-format off
const char* const cCompanionPrograms[] = {
    "srv_qel_backup",
    "srvany",
    "srv_qel_emailchecker",
    "qel_lumo",
    "qel_update_service",
    "qel_server_updater",
};
// clang-format on

// Kinds of files by extension; extensions count without regard to case.
bool ExtIsOneOf(const QString& aExt, std::initializer_list<const char*> aExts) {
  return std::any_of(aExts.begin(), aExts.end(), [&](const char* e) {
    return aExt.compare(QLatin1String(e), Qt::CaseInsensitive) == 0;
  });
}

QString BoolText(bool aValue) {
  return aValue ? QStringLiteral("True") : QStringLiteral("False");
}

// Joins with a delimiter; only an element holding the delimiter or a double quote is quoted.
QString JoinStrict(const QStringList& aItems, QChar aDelimiter) {
  QStringList lItems;
  for (const QString& lItem : aItems) {
    if (lItem.contains(aDelimiter) || lItem.contains(u'"'))
      lItems << u'"' + QString(lItem).replace(u'"', QStringLiteral("\"\"")) + u'"';
    else
      lItems << lItem;
  }
  return lItems.join(aDelimiter);
}

} // namespace

// --- TFileData ----------------------------------------------------------------------------

void TFileData::Build(TPathData* aPath, const QString& aFileName) {
  FID = aFileName;
  FPath = aPath;
  FExt = ExtractFileExt(aFileName);
  FName = ChangeFileExt(ExtractFileName(aFileName), QString());
  FIsLog = ExtIsOneOf(FExt, {".log", ".trc"});
  FIsDatabase = ExtIsOneOf(FExt, {".fdb"});
  FIsText = ExtIsOneOf(FExt, {".txt", ".sql", ".json", ".ini", ".py", ".html", ".log"});
  FIsBinary = ExtIsOneOf(FExt, {".exe", ".dll"});
}

bool TFileData::GetExists() const {
  return FileExists(FileName());
}

uint64_t TFileData::GetSizeByte() const {
  return TFileSystemUtils::FileSize(FileName());
}

QString TFileData::GetSize() const {
  return TFileSystemUtils::FileSizeToStr(GetSizeByte());
}

TDateTime TFileData::GetCreatedDateTime() const {
  QDateTime lTime;
  if (!GetExists() || !GetFileCreationTime(FileName(), lTime))
    return TDateTime();
  return FromQDateTime(lTime);
}

TDateTime TFileData::GetModifiedDateTime() const {
  const QDateTime lModified = QFileInfo(FileName()).lastModified();
  return lModified.isValid() ? FromQDateTime(lModified) : TDateTime();
}

TVersion TFileData::GetVersion() const {
  TVersion lVersion;
  const bool lFound = FVersionFromFilename ? TVersion::ParseVersionFromString(FName, lVersion)
                                           : TFileSystemUtils::GetFileVersion(FileName(), lVersion);
  if (!lFound)
    lVersion.Reset();
  return lVersion;
}

bool TFileData::GetInUse() const {
  return GetExists() && IsFileLockedByOther(FileName());
}

bool TFileData::GetIsBackup() const {
  return FPath && FPath->Typ() == ptBackup;
}

bool TFileData::IsSelf() const {
  return SameFileName(FileName(), ApplicationFileName());
}

TColor TFileData::ExistsColor() const {
  return BoolToColor(GetExists());
}

TColor TFileData::InUseColor() const {
  return BoolToColor(GetInUse());
}

QString TFileData::AsText(QChar aDelimiter) const {
  if (!GetExists())
    return QString();
  QStringList lLines{
      QStringLiteral("Created:") + DateTimeToStr(GetCreatedDateTime()),
      QStringLiteral("Modified:") + DateTimeToStr(GetModifiedDateTime()),
      QStringLiteral("Size:") + GetSize(),
      QStringLiteral("Binary:") + BoolText(FIsBinary),
      QStringLiteral("Text:") + BoolText(FIsText),
      QStringLiteral("Path:") + (FPath ? FPath->Path() : QString()),
      QStringLiteral("Name:") + FName,
      QStringLiteral("Ext:") + FExt,
      QStringLiteral("InUse:") + BoolText(GetInUse()),
  };
  const TVersion lVersion = GetVersion();
  if (lVersion.FHasData)
    lLines << QStringLiteral("Version:") + lVersion.GetAsString();
  return aDelimiter.isNull() ? lLines.join(u'\n') : JoinStrict(lLines, aDelimiter);
}

bool TFileData::CheckSourceAndDestination(const TFileData* aDst, const QString& aMethod) const {
  return TLogging::CheckFileExists(FileName(), ltWarning, this, aMethod) &&
         CheckDestination(aDst, aMethod);
}

bool TFileData::CheckDestination(const TFileData* aDst, const QString& aMethod) const {
  return TLogging::CheckOK(aDst && !Trim(ExtractFileName(aDst->FileName())).isEmpty(),
                           QStringLiteral("Destination for \"%1\" not set!").arg(FileName()),
                           ltWarning, this, aMethod);
}

bool TFileData::IsSameFile(const TFileData* aOther) const {
  if (!aOther)
    return false;
  // The same name, or another way to the same folder entry ("..", a link to the folder):
  // setting it aside or deleting it would take the source away. A link to the file or a
  // second hard link is an entry of its own, set aside or replaced like any other file.
  return SameFileName(FileName(), aOther->FileName()) ||
         IsSameDirectoryEntry(FileName(), aOther->FileName());
}

bool TFileData::CopyContent(TFileData* aDst, TFileHandle& aSrc, uint64_t aSize, TPendingFile& aPart,
                            QString& aReason) {
  const QString lMethod = QStringLiteral("FileCopy");
  const auto lFail = [&](const QString& aFailure) {
    aSrc.Close();
    // A copy cut short never stays behind.
    aPart.Drop();
    aReason = aFailure;
    TLogging::Add(this, lMethod, QuotedPair(FileName(), aDst->FileName()), Exception(aFailure),
                  false);
    return false;
  };
  // Written without a buffer of ours, so that every failed write shows at once.
  const QString lFolder = ExtractFilePath(aDst->FileName());
  QString lError;
  if (!aPart.Create(lFolder, cPartPrefix, cPartExt, lError)) {
    // The catalogue made the folder when it was registered; it may have been removed since.
    CreateDirectories(ExcludeTrailingPathDelimiter(lFolder));
    if (!aPart.Create(lFolder, cPartPrefix, cPartExt, lError))
      return lFail(lError);
  }
  const QString lSizeText = TFileSystemUtils::FileSizeToStr(aSize);
  uint64_t lCopied = 0;
  uint64_t lReported = 0;
  uint64_t lMessagesTick = GetTickCount64();
  while (lCopied < aSize) {
    if (GetTickCount64() - lMessagesTick >= cCopyMessagesMs) {
      ProcessMessages();
      lMessagesTick = GetTickCount64();
    }
    const auto lWanted = static_cast<int64_t>(std::min<uint64_t>(cCopyCallSize, aSize - lCopied));
    const int64_t lDone =
        CopyFileBlock(aSrc.Get(), FileName(), aPart.Get(), aDst->FileName(), lWanted, lError);
    if (lDone < 0)
      return lFail(lError);
    if (lDone == 0)
      return lFail(QStringLiteral("\"%1\" ended before %2 bytes").arg(FileName()).arg(aSize));
    lCopied += static_cast<uint64_t>(lDone);
    // One progress line for every block completed, and one for the last, short block.
    while (lReported + cCopyBlockSize <= lCopied || (lCopied == aSize && lReported < aSize)) {
      lReported = std::min<uint64_t>(lReported + cCopyBlockSize, aSize);
      const QString lDone = TFileSystemUtils::FileSizeToStr(lReported);
      QString lText;
      lText.reserve(11 + lDone.size() + lSizeText.size());
      lText += u"Copied ";
      lText += lDone;
      lText += u" of ";
      lText += lSizeText;
      TLogging::Add(this, lMethod, lText);
    }
  }
  // Still open: a file without a name would vanish, and a stand-in name stays locked, so that
  // the clean-up of another run into this folder does not take it for a leftover.
  return true;
}

TCopySource::TCopySource(const QString& aFileName) {
  OpenRegularFile(aFileName, File, Size, Missing, Error);
}

TCopyResult TFileData::CopyTo(TFileData* aDst, TCopyReplace aReplace) {
  TCopySource lSource(FileName());
  return CopyTo(aDst, aReplace, lSource);
}

TCopyResult TFileData::CopyTo(TFileData* aDst, TCopyReplace aReplace, TCopySource& aSource) {
  const QString lMethod = QStringLiteral("Copy");
  const QString lDstName = aDst ? aDst->FileName() : QString();
  const QString lSameFile =
      QStringLiteral("Source and destination are the same file \"%1\"").arg(FileName());
  TCopyResult lResult;
  if (!TLogging::CheckOK(!aSource.Missing,
                         QStringLiteral("File \"%1\" does NOT exist!").arg(FileName()), ltWarning,
                         this, lMethod))
    lResult = {coSourceMissing, QStringLiteral("File \"%1\" does NOT exist!").arg(FileName())};
  else if (!CheckDestination(aDst, lMethod))
    lResult = {coRefused, QStringLiteral("Destination for \"%1\" not set!").arg(FileName())};
  // Replacing the destination would delete the source itself.
  else if (!TLogging::CheckOK(!IsSameFile(aDst), lSameFile, ltWarning, this, lMethod))
    lResult = {coRefused, lSameFile};
  else if (aReplace == crRefuse && aDst->GetExists())
    lResult = {coRefused, QStringLiteral("\"%1\" exists already").arg(lDstName)};
  else
    lResult = CopyIntoPlace(aDst, aReplace, aSource);
  TLogging::SuccessError(lResult.Copied(), QuotedPair(FileName(), lDstName), this,
                         QStringLiteral("FileCopy"));
  return lResult;
}

TCopyResult TFileData::CopyIntoPlace(TFileData* aDst, TCopyReplace aReplace, TCopySource& aSource) {
  // The copy takes the destination's name only when it is complete: an interrupted copy
  // never leaves a partial file under that name, and a failed one leaves the old file where
  // it was.
  RemoveStaleCopies(aDst->Path());
  TPendingFile lPart;
  QString lReason = aSource.Error;
  if (!aSource.File.Valid()) {
    TLogging::Add(this, QStringLiteral("FileCopy"), QuotedPair(FileName(), aDst->FileName()),
                  Exception(lReason), false);
    return {coFailed, lReason};
  }
  if (!CopyContent(aDst, aSource.File, aSource.Size, lPart, lReason))
    return {coFailed, lReason};
  aSource.File.Close();
  // In the Backup folder the old file is deleted first; elsewhere the copy tries its name,
  // and only a file under that name is set aside, right before the next try. Another run
  // copying the same document may put its copy there in between: that one is set aside in
  // turn. Whatever way this ends without a name, the copy is dropped with lPart.
  bool lSetAside = false;
  if (aReplace == crReplace) {
    const TCopyResult lRoom = MakeRoom(aDst, aReplace, lSetAside);
    if (!lRoom.Reason.isEmpty())
      return lRoom;
  }
  for (int lAttempt = 0;; ++lAttempt) {
    if (lPart.Commit(aDst->FileName(), lReason))
      return {lSetAside ? coCopiedSetAside : coCopied, QString()};
    if (lAttempt == cMaxPlaceAttempts || !aDst->GetExists()) {
      TLogging::Add(this, QStringLiteral("FileCopy"), QuotedPair(FileName(), aDst->FileName()),
                    Exception(lReason), false);
      return {coFailed, lReason};
    }
    const TCopyResult lRoom = MakeRoom(aDst, aReplace, lSetAside);
    if (!lRoom.Reason.isEmpty())
      return lRoom;
  }
}

TCopyResult TFileData::MakeRoom(TFileData* aDst, TCopyReplace aReplace, bool& aSetAside) {
  if (aReplace == crReplace) {
    if (!aDst->FileDelete(false))
      return {coFailed, QStringLiteral("Unable to delete \"%1\"").arg(aDst->FileName())};
    return {coCopied, QString()};
  }
  if (!aDst->GetExists())
    return {coCopied, QString()};
  if (aReplace == crRefuse)
    return {coRefused, QStringLiteral("\"%1\" exists already").arg(aDst->FileName())};
  TPathsAndFiles* lService =
      FList && FList->Service() ? FList->Service() : TPathsAndFiles::Instance();
  if (!lService->SetAside(aDst)) {
    // Putting the copy in place now would overwrite the file that could not be kept.
    const QString lText = QStringLiteral("Unable to set \"%1\" aside; \"%2\" not copied")
                              .arg(aDst->FileName(), FileName());
    TLogging::Add(this, QStringLiteral("CopyFile"), lText, ltError);
    return {coRefused, lText};
  }
  aSetAside = true;
  return {coCopied, QString()};
}

void TFileData::RemoveStaleCopies(TPathData* aFolder) const {
  if (!aFolder || aFolder->FStaleCopiesRemoved)
    return;
  aFolder->FStaleCopiesRemoved = true;
  static const QRegularExpression cPart(
      QStringLiteral("^%1[0-9a-f]{16}%2$")
          .arg(QRegularExpression::escape(cPartPrefix), QRegularExpression::escape(cPartExt)));
  const QStringList lNames =
      QDir(aFolder->Path()).entryList({cPartPrefix + u'*'}, QDir::Files | QDir::Hidden);
  for (const QString& lName : lNames) {
    const QString lFile = aFolder->Path() + lName;
    // A copy another run is writing right now holds its file locked; one changed within the
    // last minute is left alone too, where locks do not reach (a network share).
    const QDateTime lChanged = QFileInfo(lFile).lastModified();
    if (cPart.match(lName).hasMatch() && lChanged.secsTo(QDateTime::currentDateTime()) >= 60 &&
        !IsFileLockedByOther(lFile) && QFile::remove(lFile))
      TLogging::Add(this, QStringLiteral("Copy"),
                    QStringLiteral("Removed \"%1\", left over from an interrupted copy").arg(lFile),
                    ltWarning);
  }
}

bool TFileData::FileMove(TFileData* aDst, bool aOverwrite) {
  const QString lMethod = QStringLiteral("Move");
  const QString lDstName = aDst ? aDst->FileName() : QString();
  bool lResult = CheckSourceAndDestination(aDst, lMethod);
  if (lResult)
    lResult = TLogging::CheckOK(
        !IsSameFile(aDst),
        QStringLiteral("Source and destination are the same file \"%1\"").arg(FileName()),
        ltWarning, this, lMethod);
  if (lResult)
    lResult = aOverwrite ? aDst->FileDelete(false) : !aDst->GetExists();
  if (lResult) {
    QString lError;
    lResult = MoveFileNoReplace(FileName(), lDstName, lError);
    if (!lResult)
      TLogging::Add(this, lMethod, QuotedPair(FileName(), lDstName), Exception(lError), false);
  }
  lResult = lResult && aDst->GetExists();
  TLogging::SuccessError(lResult, QuotedPair(FileName(), lDstName), this,
                         QStringLiteral("FileMove"));
  return lResult;
}

bool TFileData::FileDelete(bool aRaiseException) {
  if (GetExists()) {
    QFile lFile(FileName());
    if (!lFile.remove()) {
      const QString lReason =
          QStringLiteral("Unable to delete \"%1\": %2").arg(FileName(), lFile.errorString());
      // Set aside instead, so that the name is free at least: through the service whose
      // catalogue holds the entry (it may be a private one), else the process-wide one.
      TPathsAndFiles* lService =
          FList && FList->Service() ? FList->Service() : TPathsAndFiles::Instance();
      if (!lService->SetAside(this) || GetExists())
        TLogging::Add(this, QStringLiteral("Delete"), FileName(), Exception(lReason),
                      aRaiseException);
    }
  }
  return TLogging::SuccessError(!GetExists(), FileName(), this, QStringLiteral("FileDelete"));
}

QString QuotedPair(const QString& aSrc, const QString& aDst) {
  return QStringLiteral("\"%1\" to \"%2\"").arg(aSrc, aDst);
}

// --- TFileDataList ------------------------------------------------------------------------

TFileDataList::TFileDataList(const QString& aApplicationFilename, TPathData* aOnlyThisPath,
                             TPathDataList* aPathLst, TPathsAndFiles* aService)
    : FService(aService), FPathLst(aPathLst), FOnlyThisPath(aOnlyThisPath) {
  FApplicationExe = Add(aApplicationFilename, true, true);
}

TFileDataList::~TFileDataList() = default;

void TFileDataList::AfterNewData(TFileData* aData) {
  aData->FList = this;
}

void TFileDataList::Init() {
  const TPathData* lData = FPathLst->GetPath(ptData);
  const TPathData* lLog = FPathLst->GetPath(ptLog);
  const TPathData* lBin = FPathLst->GetPath(ptBin);
  const QString lExe = ExtractFileName(FApplicationExe->FileName());
  const QString lPid = QStringLiteral("_PID") + QString::number(GetCurrentProcessId());

  FApplicationIni = Add(lData, ChangeFileExt(lExe, QStringLiteral(".ini")), true, true);
  FApplicationLog = Add(lLog, ChangeFileExt(lExe, lPid + QStringLiteral(".log")), true, false);
  FApplicationLogHeapStatus =
      Add(lLog, ChangeFileExt(lExe, lPid + QStringLiteral(".hs")), true, false);
  FLng = FindInPaths(QStringLiteral("Language file"), QStringLiteral("app.lng"));
  FNeededModifyConst = FindInPaths(QStringLiteral("needed_modify_const.inc"),
                                   QStringLiteral("needed_modify_const.inc"));
  RegisterLibraries();
  RegisterCompanionPrograms(lBin);

  FAppIni = nullptr;
  for (const char* lName : {"app.ini", "qel_lumo.ini"}) {
    FAppIni = FindInPaths(QStringLiteral("Ini for QEL_LUMO.exe"), QString::fromLatin1(lName));
    if (FAppIni)
      break;
  }
  if (!FAppIni)
    FAppIni = FApplicationIni;
  CheckRequiredFiles();
}

void TFileDataList::RegisterLibraries() {
  // Kept apart from the catalogue's entries: files of the system are never handed to an
  // operation over all known files (archiving all of them moves each into the Archive folder).
  FLibraries.clear();
  for (const char* lName : cRequiredLibraries)
    FLibraries.push_back(
        {QString::fromLatin1(lName), LoadedLibraryFileName(QString::fromLatin1(lName))});
}

void TFileDataList::RegisterCompanionPrograms(const TPathData* aBin) {
  std::vector<TFileData*> lEntries;
  QStringList lAbsent;
  bool lFamily = false;
  for (const char* lName : cCompanionPrograms) {
    TFileData* lEntry = Add(aBin, QString::fromLatin1(lName), true, false);
    if (!lEntry)
      continue;
    lEntries.push_back(lEntry);
    // The program itself, should it be one of them, tells nothing about its companions.
    if (lEntry->IsSelf())
      continue;
    if (lEntry->GetExists())
      lFamily = true;
    else
      lAbsent << lEntry->GetNameWithExt();
  }
  if (lFamily) {
    for (TFileData* lEntry : lEntries)
      lEntry->SetRequired(true);
    return;
  }
  TLogging::Add(this, QStringLiteral("Init"),
                QStringLiteral("Installed alone: no companion program of the family in \"%1\" "
                               "(%2 not installed)")
                    .arg(aBin ? aBin->Path() : QString(), lAbsent.join(QStringLiteral(", "))),
                ltInformation);
}

TFileData* TFileDataList::FindByFileName(const QString& aFileName) const {
  return FIndex.value(FileNameKey(aFileName), nullptr);
}

bool TFileDataList::Remove(const TData* aData) {
  if (aData)
    FIndex.removeIf([&](const auto& aEntry) { return aEntry.value()->ID() == aData->ID(); });
  return TDataList<TFileData>::Remove(aData);
}

void TFileDataList::Clear() {
  FIndex.clear();
  TDataList<TFileData>::Clear();
}

QString TFileDataList::PlacedName(const QString& aFileName) const {
  return FOnlyThisPath ? FOnlyThisPath->Path() + ExtractFileName(aFileName) : aFileName;
}

bool TFileDataList::MayBuild(const QString& aName, bool aForce) {
  // A name without a file part (blank, or a folder ending in a delimiter) is no file.
  return (aForce || FileExists(aName)) && !Trim(ExtractFileName(aName)).isEmpty();
}

TFileData* TFileDataList::Add(const QString& aFileName, bool aForce, bool aRequired) {
  const QString lName = PlacedName(aFileName);
  if (TFileData* lEntry = FindByFileName(lName)) {
    lEntry->SetRequired(aRequired);
    return lEntry;
  }
  if (!MayBuild(lName, aForce))
    return nullptr;
  TPathData* lPath = FPathLst->Build(ExtractFilePath(lName), ptUnknown);
  TFileData* lEntry = New();
  lEntry->SetRequired(aRequired);
  lEntry->Build(lPath, lName);
  FIndex.insert(FileNameKey(lEntry->FileName()), lEntry);
  return lEntry;
}

TFileData* TFileDataList::Borrow(const QString& aFileName, bool aForce,
                                 std::unique_ptr<TFileData>& aOwned) {
  const QString lName = PlacedName(aFileName);
  if (TFileData* lEntry = FindByFileName(lName))
    return lEntry;
  if (!MayBuild(lName, aForce))
    return nullptr;
  TPathData* lPath = FPathLst->Build(ExtractFilePath(lName), ptUnknown);
  aOwned = std::make_unique<TFileData>();
  AfterNewData(aOwned.get());
  aOwned->Build(lPath, lName);
  return aOwned.get();
}

TFileData* TFileDataList::Add(const QString& aPath, const QString& aName, bool aForce,
                              bool aRequired) {
  QString lFolder;
  if (FOnlyThisPath)
    lFolder = FOnlyThisPath->Path();
  else if (aPath.isEmpty())
    lFolder = ExtractFilePath(aName);
  else
    lFolder = IncludeTrailingPathDelimiter(aPath);
  const QString lName = aName.contains(PathDelim) ? ExtractFileName(aName) : aName;
  return Add(lFolder + lName, aForce, aRequired);
}

TFileData* TFileDataList::Add(const TPathData* aPath, const QString& aName, bool aForce,
                              bool aRequired) {
  return Add(aPath ? aPath->Path() : QString(), aName, aForce, aRequired);
}

TFileData* TFileDataList::FindInPaths(const QString& aName, const QString& aFileMask) {
  TFileData* lResult = nullptr;
  for (const TPathTyp lTyp : {ptBin, ptData, ptCommon}) {
    lResult = Add(FPathLst->GetPath(lTyp), aFileMask, false, false);
    if (lResult)
      break;
  }
  TLogging::SuccessError(lResult != nullptr,
                         QStringLiteral("\"%1\" found as \"%2\"").arg(aName, aFileMask), this,
                         QStringLiteral("FindInPaths"));
  return lResult;
}

bool TFileDataList::CheckRequiredFiles() {
  bool lResult = true;
  for (TFileData* lEntry : *this)
    if (lEntry->Required() && !TLogging::CheckFileExists(lEntry->FileName(), ltError, this,
                                                         QStringLiteral("CheckRequiredFiles")))
      lResult = false;
  for (const TRequiredLibrary& lLibrary : FLibraries)
    if (lLibrary.FileName.isEmpty()) {
      TLogging::Add(this, QStringLiteral("CheckRequiredFiles"),
                    QStringLiteral("Shared library \"%1\" is NOT loaded!").arg(lLibrary.Name),
                    ltError);
      lResult = false;
    } else if (!TLogging::CheckFileExists(lLibrary.FileName, ltError, this,
                                          QStringLiteral("CheckRequiredFiles")))
      lResult = false;
  return TLogging::SuccessError(lResult, QStringLiteral("All required files existing"), this,
                                QStringLiteral("CheckRequiredFiles"));
}

bool TFileDataList::FindFiles(const QString& aPath, const QString& aMask,
                              std::vector<TFileData*>& aFiles) {
  aFiles.clear();
  QStringList lNames;
  if (!TFileSystemUtils::FindFiles(aPath, aMask, lNames))
    return false;
  for (const QString& lName : lNames)
    if (TFileData* lEntry = Add(lName, false, false))
      aFiles.push_back(lEntry);
  return true;
}

TFileData* TFileDataList::GetTempFileName(const QString& aFileExt) {
  const TPathData* lTmp = FPathLst->GetPath(ptTmp);
  TFileData* lEntry = nullptr;
  // An extension with a folder part would make every name the same.
  if (aFileExt.contains(PathDelim))
    return nullptr;
  do {
    lEntry = Add(lTmp, NewGuidHex() + aFileExt, true, false);
  } while (lEntry && lEntry->GetExists());
  if (lEntry)
    TLogging::Add(this, QStringLiteral("GetTempFileName"),
                  QStringLiteral("Registered TempFile \"%1\"").arg(lEntry->FileName()));
  return lEntry;
}

TFileData* TFileDataList::GetApplicationLogTrace() {
  const QString lFolder = FPathLst->GetLogTrace()->Path();
  for (qint64 i = 0;; ++i) {
    const QString lName = lFolder + QStringLiteral("%1.trc").arg(i, 10, 10, QChar(u'0'));
    if (!FileExists(lName))
      return Add(lName, true, false);
  }
}

TFileData* TFileDataList::GetFileByNameExt(const QString& aName, const QString& aExt) const {
  for (TFileData* lEntry : *this)
    if (SameFileName(lEntry->Name(), aName) && SameFileName(lEntry->Ext(), aExt))
      return lEntry;
  return nullptr;
}

TFileData* TFileDataList::GetExeByName(const QString& aName) const {
  return GetFileByNameExt(aName, QStringLiteral(".exe"));
}

TFileData* TFileDataList::GetDllByName(const QString& aName) const {
  return GetFileByNameExt(aName, QStringLiteral(".dll"));
}
