#include "Qel.Shared.Config.Ini.Data.h"

#include "Qel.Shared.Files.Data.h"
#include "Qel.Shared.Logging.h"
#include "Qel.Shared.PathsAndFiles.h"

#include <QFile>

namespace {

// Creates aFileName holding the line "<empty>", so that the file exists before any key is
// read or written. An existing file is never touched.
bool CreateEmptyIniFile(const QString& aFileName) {
  QFile lFile(aFileName);
  if (!lFile.open(QIODevice::WriteOnly | QIODevice::NewOnly))
    return false;
  const QByteArray lLine("<empty>\n");
  return lFile.write(lLine) == lLine.size();
}

} // namespace

TIniData::TIniData(TFileData* aFile, const QString& aSection) : FFile(aFile), FSection(aSection) {}

TIniData::~TIniData() = default;

void TIniData::AfterConstruction() {
  Load(FFile);
}

bool TIniData::Load(TFileData* aFile) {
  FIni.reset();
  FFile = aFile;
  if (!aFile)
    return false;
  const QString lFileName = aFile->FileName();
  if (!aFile->GetExists() && !CreateEmptyIniFile(lFileName))
    // Read on with defaults: the program still starts, and the log tells why nothing sticks.
    TLogging::Add(this, QStringLiteral("Load"),
                  QStringLiteral("Unable to create \"%1\"").arg(lFileName), ltError);
  FIni = std::make_unique<TIniFile>(lFileName);
  return Load();
}

bool TIniData::Load() {
  return LoadFromIni(FSection, FIni.get());
}

bool TIniData::KeepForeignLines() {
  // Lines a rewrite would drop (the file saved by another editor, garbage) are kept as the
  // file's backup first; without that backup the file is not written.
  if (!FIni || !FIni->HasForeignLines())
    return true;
  const QString lFileName = FIni->FileName();
  if (!TPathsAndFiles::BackupFile(lFileName)) {
    TLogging::Add(this, QStringLiteral("Save"),
                  QStringLiteral("\"%1\" holds lines that are no settings and could not be backed "
                                 "up; it is not written")
                      .arg(lFileName),
                  ltError);
    return false;
  }
  TLogging::Add(this, QStringLiteral("Save"),
                QStringLiteral("\"%1\" holds lines that are no settings; they are dropped when it "
                               "is written, the file as it was is kept in the Backup folder")
                    .arg(lFileName),
                ltWarning);
  return true;
}

bool TIniData::Save() {
  if (!KeepForeignLines())
    return false;
  const int lFailedBefore = FIni ? FIni->FailedWrites() : 0;
  bool lResult = SaveToIni(FSection, FIni.get());
  if (lResult) {
    FIni->UpdateFile();
    // Changes that did not reach the file would be lost without a word at shutdown.
    lResult = TLogging::CheckOK(FIni->FailedWrites() == lFailedBefore,
                                QStringLiteral("Unable to write \"%1\"").arg(FIni->FileName()),
                                ltError, this, QStringLiteral("Save"));
  }
  return lResult;
}

QString TIniData::GetFileName() const {
  return FIni ? FIni->FileName() : QString();
}
