/*
 * Implements the endpoint for a local or network folder, which needs no client. Connecting only
 * checks that the home folder exists, and the navigation and abort hooks do nothing. GetURL joins
 * HomeFolder with CurPath and collapses doubled slashes. Sizes, downloads, uploads and listings
 * all resolve names against that URL.
 */
#include "Qel.Shared.Config.FileSystem.Data.h"

#include "Qel.Shared.FileSystem.Utils.h"
#include "Qel.Shared.Files.Data.h"
#include "Qel.Shared.Paths.Data.h"
#include "Qel.Shared.PathsAndFiles.h"

#include <QDir>
#include <QFileInfo>

namespace {
const QString cSection = QStringLiteral("FileSystem");
const QString cLocalPath = QStringLiteral("LocalPath");

QString DownloadFolder() {
  return TPathsAndFiles::Instance()->PathLst()->GetPath(ptDownload)->Path();
}
} // namespace

TConfigFileSystemData::TConfigFileSystemData(TCreateKey, TFileData* aFile)
    : TConfigTCPData(aFile, cSection) {}

QString TConfigFileSystemData::HomeFolder() const {
  if (Home().isEmpty() || QDir::isAbsolutePath(Home()))
    return Home();
  // Plain concatenation with no separator added: main "C:/Qel/" and Home "data" give
  // "C:/Qel/data".
  return TPathsAndFiles::Instance()->PathLst()->Main().Path() + Home();
}

TConfigFileSystemData::~TConfigFileSystemData() {
  Disconnect();
}

QString TConfigFileSystemData::GetURL() const {
  QString lResult = BuildUrl(BuildUrl(QString(), HomeFolder(), true), CurPath(), true);
  // The joins may leave doubled slashes, so "C:/Qel/data//sub/" becomes "C:/Qel/data/sub/".
  while (lResult.contains(QStringLiteral("//")))
    lResult.replace(QStringLiteral("//"), QStringLiteral("/"));
  return lResult;
}

bool TConfigFileSystemData::GetConnected() const {
  // The isDir check makes a deleted or unreachable folder count as disconnected.
  return Enabled() && !GetURL().isEmpty() && QFileInfo(GetURL()).isDir();
}

bool TConfigFileSystemData::GetIsRoot() {
  // At root when the URL equals the home folder plus its trailing separator, ignoring case, or
  // when no current path is set.
  return BuildUrl(HomeFolder(), QString(), true).compare(GetURL(), Qt::CaseInsensitive) == 0 ||
         CurPath().isEmpty();
}

bool TConfigFileSystemData::ConnectInternal() {
  return !HomeFolder().isEmpty() && QFileInfo(HomeFolder()).isDir();
}

uint64_t TConfigFileSystemData::FileSizeInternal(const QString& aFileName) {
  return aFileName.isEmpty() ? 0 : TFileSystemUtils::FileSize(GetURL() + aFileName);
}

bool TConfigFileSystemData::DownloadInternal(const QString& aFileName, TFileData* aFile) {
  const QString lSource = GetURL() + aFileName;
  // Only an existing regular file is copied; a directory name or a missing file fails.
  if (!aFile || !QFileInfo(lSource).isFile())
    return false;
  return TPathsAndFiles::CopyFile(lSource, aFile->FileName());
}

bool TConfigFileSystemData::UploadInternal(const QString& aName, TFileData* aFile) {
  if (!aFile || !Connect(false))
    return false;
  return TPathsAndFiles::CopyFile(aFile->FileName(), GetURL() + aName);
}

bool TConfigFileSystemData::FilesAndDirectoriesInternal(QStringList& aList) {
  if (!GetConnected())
    return false;
  const QString lFolder = GetURL();
  QStringList lFiles;
  QStringList lFolders;
  if (!TFileSystemUtils::FindFiles(lFolder, QStringLiteral("*"), lFiles) ||
      !TFileSystemUtils::FindDirectories(lFolder, QStringLiteral("*"), lFolders))
    return false;
  aList.clear();
  for (const QString& lName : lFiles + lFolders) {
    // A name that starts with the folder loses that prefix, so entries are relative, and trailing
    // slashes are cut from directory names.
    QString lRelative = lName.startsWith(lFolder) ? lName.mid(lFolder.size()) : lName;
    while (lRelative.endsWith(u'/'))
      lRelative.chop(1);
    aList << lRelative;
  }
  return true;
}

bool TConfigFileSystemData::LoadFromIni(const QString& aSection, TIniFile* aIni) {
  if (!TConfigTCPData::LoadFromIni(aSection, aIni))
    return false;
  // Files written before each endpoint had a section of its own kept the folder in "FTP".
  const QString lLegacy = aIni->ReadString(QStringLiteral("FTP"), cLocalPath, DownloadFolder());
  // The section's own key wins; lLegacy is only the default.
  SetHome(aIni->ReadString(aSection, cLocalPath, lLegacy));
  return true;
}

bool TConfigFileSystemData::SaveToIni(const QString& aSection, TIniFile* aIni) {
  if (!TConfigTCPData::SaveToIni(aSection, aIni))
    return false;
  aIni->WriteString(aSection, cLocalPath, Home());
  return true;
}
