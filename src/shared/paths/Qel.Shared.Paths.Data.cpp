/*
 * Keeps the catalogue of folders. TPathDataList holds one TPathData per registered folder, indexed
 * by its name relative to the main folder and, separately, by the exact text Build was asked with.
 * The constructor derives the main folder from the program file and builds the folder of each
 * standard type below it, with ptCommon taken from the machine-wide common data folder instead.
 * Build is how further entries get registered, and it creates their folders on disk as it goes.
 * Dated folders put today's yyyy/mm/dd/ after a standard folder, and each entry keeps a pointer to
 * its list so GetSubPaths can register sub-folders.
 */
#include "Qel.Shared.Paths.Data.h"

#include "Qel.Os.Folders.h"
#include "Qel.Rtl.DateFormat.h"
#include "Qel.Rtl.Exceptions.h"
#include "Qel.Rtl.SysUtils.h"
#include "Qel.Shared.FileSystem.Utils.h"

namespace {

// Indexed by TPathTyp, so the order must match the enum; the constructor builds no folder from the
// ptMain or ptUnknown entries.
const char* const cPathTyp[cPathTypCount] = {
    "",
    "Bin",
    "Data",
    "Tmp",
    "Backup",
    "Archive",
    "ZIP",
    "Export",
    "Log",
    "Common",
    "Update",
    "Download",
    "SQL",
    "Validation/Reasons",
    "Validation/Results",
    "Mail",
    "Unknown",
};

// today as yyyy/mm/dd/ with the path delimiter (not the date separator)
QString TodayFolder() {
  // The date is read once, so a call around midnight cannot mix the year or month of one day with
  // the day of the next.
  const TDateTime lToday = Date();
  return FormatDateTime(QStringLiteral("yyyy"), lToday) + PathDelim +
         FormatDateTime(QStringLiteral("mm"), lToday) + PathDelim +
         FormatDateTime(QStringLiteral("dd"), lToday) + PathDelim;
}

} // namespace

QString PathTypName(TPathTyp aTyp) {
  // A value beyond the table gives an empty name instead of reading past the array.
  return aTyp < cPathTypCount ? QString::fromLatin1(cPathTyp[aTyp]) : QString();
}

QString MainFolderOf(const QString& aApplicationFilename) {
  // Example: a program folder "/opt/app/bin/" splits into "", "opt", "app", "bin", ""; the loop
  // drops the trailing empty element and "bin", and the join gives "/opt/app/".
  QStringList lElements = ExtractFilePath(aApplicationFilename).split(PathDelim);
  // Only trailing elements are removed, so a "bin" higher up stays; blank elements count as empty,
  // and a path of nothing but such elements leaves the delimiter alone.
  while (!lElements.isEmpty()) {
    const QString lElement = lElements.last().trimmed();
    if (!lElement.isEmpty() && lElement.compare(QStringLiteral("bin"), Qt::CaseInsensitive) != 0)
      break;
    lElements.removeLast();
  }
  return lElements.join(PathDelim) + PathDelim;
}

// --- TPathData ----------------------------------------------------------------------------

bool TPathData::GetExists() const {
  return !FPath.isEmpty() && DirectoryExists(FPath);
}

bool TPathData::FindFiles(const QString& aMask, QStringList& aFiles) const {
  return FindFiles(aMask, false, aFiles);
}

bool TPathData::FindFiles(const QString& aMask, bool aSubDirs, QStringList& aFiles) const {
  return TFileSystemUtils::FindFiles(FPath, aMask, aFiles, aSubDirs);
}

bool TPathData::FindDirectories(const QString& aMask, QStringList& aDirectories) const {
  return TFileSystemUtils::FindDirectories(FPath, aMask, aDirectories);
}

std::vector<TPathData*> TPathData::GetSubPaths() const {
  std::vector<TPathData*> lResult;
  QStringList lFolders;
  // Without a catalogue there is nowhere to register sub-folders, and a failed listing also gives
  // an empty result.
  if (!FList || !FindDirectories(QStringLiteral("*"), lFolders))
    return lResult;
  for (const QString& lFolder : lFolders)
    if (TPathData* lEntry = FList->Add(lFolder))
      lResult.push_back(lEntry);
  return lResult;
}

// --- TPathDataList ------------------------------------------------------------------------

TPathDataList::TPathDataList(const QString& aApplicationFilename) {
  // The main entry is made by hand, not through Build, because Build measures every name against
  // FMain->FPath and so needs the main folder first.
  FMain = New();
  FMain->FPath = MainFolderOf(aApplicationFilename);
  FMain->FTyp = ptMain;
  FIndex.insert(FileNameKey(FMain->ID()), FMain);
  // The other standard types go through Build: their plain names are taken relative to the main
  // folder, while ptCommon is given as a full name made of the common data folder and two fixed
  // sub-folders, each followed by a delimiter.
  for (int i = 0; i < cPathTypCount; ++i) {
    const auto lTyp = static_cast<TPathTyp>(i);
    if (lTyp == ptMain || lTyp == ptUnknown)
      continue;
    QString lName;
    if (lTyp == ptCommon) {
      for (const QString& lPart :
           {CommonAppDataFolder(), QStringLiteral("Kestrova"), QStringLiteral("qel_lumo")})
        lName += IncludeTrailingPathDelimiter(lPart);
    } else {
      lName = PathTypName(lTyp);
    }
    FPathDict[i] = Build(lName, lTyp);
  }
}

TPathDataList::~TPathDataList() = default;

// Sets the back pointer GetSubPaths needs to register sub-folders in this catalogue.
void TPathDataList::AfterNewData(TPathData* aData) {
  aData->FList = this;
}

TPathData* TPathDataList::FindByName(const QString& aName) const {
  return FIndex.value(FileNameKey(aName), nullptr);
}

bool TPathDataList::Remove(const TData* aData) {
  // The asked-for index is dropped whole, since it may hold the removed entry under several texts;
  // it refills as Build is asked again.
  FAskedIndex.clear();
  if (aData)
    FIndex.removeIf([&](const auto& aEntry) { return aEntry.value()->ID() == aData->ID(); });
  return TDataList<TPathData>::Remove(aData);
}

void TPathDataList::Clear() {
  FAskedIndex.clear();
  FIndex.clear();
  // The standard-folder slots are emptied as well, so after Clear GetPath raises for every type.
  FPathDict.fill(nullptr);
  FMain = nullptr;
  TDataList<TPathData>::Clear();
}

TPathData* TPathDataList::Build(const QString& aNameOrPath, TPathTyp aTyp) {
  // Asked for again with the same text, and nothing built the entry from another text since:
  // everything below would come out as it is.
  if (TPathData* lAsked = FAskedIndex.value(aNameOrPath, nullptr);
      lAsked && lAsked->FFolderMade && lAsked->FBuiltFrom == aNameOrPath)
    return lAsked;
  // Example with main folder "/opt/app/": "Log" does not start with it and has no drive, so lPath
  // becomes "/opt/app/Log"; "/opt/app/Data/x/" starts with it, so lName becomes "Data/x/" and is
  // trimmed to "Data/x".
  const QString& lMain = FMain->FPath;
  QString lName = aNameOrPath;
  QString lPath = aNameOrPath;
  // The drive is taken from the text as given; it stays empty for a relative name until the main
  // folder is put in front.
  QString lDrive = ExtractFileDrive(aNameOrPath);
  // With drive letters the main folder can only stand at the start of a name; without them
  // it could also occur further inside a foreign path, which must not be cut apart.
  if (aNameOrPath.startsWith(lMain)) {
    lName.remove(0, lMain.size());
  } else if (lDrive.isEmpty()) {
    lPath = lMain + aNameOrPath;
    // A relative name takes the drive of the main folder it now lies under.
    lDrive = ExtractFileDrive(lPath);
  }
  lName = lName.trimmed();
  // One trailing delimiter is chopped, so "Log" and "Log/" reach the same entry by name.
  if (lName.endsWith(PathDelim))
    lName.chop(1);
  // Path always ends in a delimiter and Directory never does, whichever form the caller used.
  lPath = IncludeTrailingPathDelimiter(lPath);
  const QString lDirectory = ExcludeTrailingPathDelimiter(lPath);

  // Looked up by the relative name, so "Log" and "/opt/app/Log/" both land in the same entry.
  TPathData* lEntry = FindByName(lName);
  if (!lEntry) {
    lEntry = New();
    // The identifier is the relative name, which FIndex and FindByName key on.
    lEntry->SetID(lName);
    lEntry->FTyp = aTyp;
    FIndex.insert(FileNameKey(lName), lEntry);
  }
  // A folder is created when it is registered; a registered folder is asked for again only
  // while it could not be made, so that a copy into a known folder costs no system call here
  // (a copy makes its folder again if it has gone since).
  if (!lEntry->FFolderMade || lEntry->FDirectory != lDirectory)
    lEntry->FFolderMade = ForceDirectories(lDirectory);
  // The drive is the first character of the drive part, or a null QChar when the name has none.
  lEntry->FDrive = lDrive.isEmpty() ? QChar() : lDrive.front();
  lEntry->FName = lName;
  lEntry->FPath = lPath;
  lEntry->FDirectory = lDirectory;
  lEntry->FBuiltFrom = aNameOrPath;
  // Several texts may map to one entry; each is remembered here, and the FBuiltFrom check at the
  // top lets only the most recent text take the fast path.
  FAskedIndex.insert(aNameOrPath, lEntry);
  return lEntry;
}

TPathData* TPathDataList::GetPath(TPathTyp aTyp) const {
  // The range check comes first so a value past the table never indexes the array; an unset slot,
  // as for ptMain and ptUnknown, then raises.
  TPathData* lEntry = aTyp < cPathTypCount ? FPathDict[aTyp] : nullptr;
  if (!lEntry)
    throw EArgumentException(
        QStringLiteral("Item not found: no standard folder of type %1").arg(int(aTyp)));
  return lEntry;
}

TPathData* TPathDataList::BuildDated(TPathTyp aBase, const QString& aSuffix, TPathTyp aTyp) {
  // The date part goes between the base folder and the suffix: the Archive folder
  // "/opt/app/Archive/" gives "/opt/app/Archive/yyyy/mm/dd/" for today, built and created on each
  // call.
  return Build(GetPath(aBase)->Path() + TodayFolder() + aSuffix, aTyp);
}

TPathData* TPathDataList::GetArchive() {
  return BuildDated(ptArchive, QString(), ptArchive);
}
TPathData* TPathDataList::GetLogTrace() {
  return BuildDated(ptLog, QString(), ptLog);
}
TPathData* TPathDataList::GetEMail() {
  // ptEMail is the type whose folder name is "Mail".
  return BuildDated(ptEMail, QString(), ptEMail);
}
TPathData* TPathDataList::GetEMailAttachement() {
  // Builds today's mail folder first, then the Attachement folder below it, both created on disk.
  return Build(GetEMail()->Path() + QStringLiteral("Attachement"), ptEMail);
}

bool TPathDataList::FindFiles(TPathTyp aTyp, const QString& aMask, QStringList& aFiles) const {
  return GetPath(aTyp)->FindFiles(aMask, aFiles);
}

bool TPathDataList::FindDirectories(TPathTyp aTyp, const QString& aMask,
                                    QStringList& aDirectories) const {
  return GetPath(aTyp)->FindDirectories(aMask, aDirectories);
}
