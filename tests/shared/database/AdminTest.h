#pragma once
// What the administration tests share: a database section pointed at a database, file
// contents and folder listings to compare before and after.

#include "Qel.Shared.Config.Database.Data.h"
#include "Qel.Shared.PathsAndFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

// A database section of its own INI file, pointed at aServer:aDatabase with the credentials.
class TAdminConfig {
public:
  TAdminConfig(const QString& aServer, const QString& aDatabase, const QString& aUser,
               const QString& aPassword) {
    const QString lIni = FDir.path() + QStringLiteral("/app.ini");
    QFile lFile(lIni);
    if (lFile.open(QIODevice::WriteOnly))
      lFile.write(QByteArray());
    lFile.close();
    FData = TIniData::Create<TConfigDatabaseData>(TPathsAndFiles::AddFile(lIni, true, false));
    FData->SetServer(aServer);
    FData->SetDatabase(aDatabase);
    FData->SetUserName(aUser);
    FData->SetPassword(aPassword);
  }
  TConfigDatabaseData* operator->() const { return FData.get(); }
  TConfigDatabaseData& operator*() const { return *FData; }

private:
  QTemporaryDir FDir;
  std::unique_ptr<TConfigDatabaseData> FData;
};

inline QByteArray FileHash(const QString& aFileName) {
  QFile lFile(aFileName);
  if (!lFile.open(QIODevice::ReadOnly))
    return QByteArray();
  QCryptographicHash lHash(QCryptographicHash::Sha256);
  lHash.addData(&lFile);
  return lHash.result();
}

inline QStringList FolderEntries(const QString& aFolder) {
  return QDir(aFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                 QDir::Name);
}
