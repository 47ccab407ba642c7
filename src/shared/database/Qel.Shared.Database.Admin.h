#pragma once
// The administration functions of the database section: backup and restore through the
// services of the database's server, shutdown and bringing online, the attached users,
// disconnecting the other clients and turning a copy into a test database. They log what they
// do and report success as a Boolean.
//
// Nothing here loses the database or the previous backup: a backup is written under a
// temporary name and put in place of the old one only after the service reported success; a
// restore first goes into a new database beside the old one, which replaces the old one only
// after it opened (in one atomic exchange when the file is on this machine; on another server
// the backup is first restored into a proof copy there, and only then over the database).

#include "Qel.Rtl.Classes.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class TConfigDatabaseData;
class TIBCBackupRestoreService;
class TIBCConfigService;
class TIBCService;

class TDatabaseAdmin {
public:
  // Works on the values of aConfig (server, database, credentials, backup file name); logs
  // with aConfig as sender.
  explicit TDatabaseAdmin(TConfigDatabaseData& aConfig) : FConfig(aConfig) {}

  bool Backup(const QString& aBackup);
  bool Restore(const QString& aBackup);
  bool GetDatabaseAndBackupInfo(const QString& aDatabase, const QString& aBackup,
                                TStrings* aStrings);
  bool Shutdown();
  bool BringDatabaseOnline();
  QStringList DatabaseUsers();
  bool DisconnectClients();
  bool PrepareForTEST();

  // The server is this machine: no server (the embedded engine), or localhost, 127.0.0.1 or
  // ::1, with or without a port.
  static bool IsThisMachine(const QString& aServer);

  // The pause between the requests of Shutdown and BringDatabaseOnline and the steps of
  // DisconnectClients; tests shorten it. Returns the previous one.
  static std::function<void(int aMilliseconds)>
  SetPause(std::function<void(int aMilliseconds)> aPause);

private:
  // "server.database" as the messages write it.
  QString ServerDatabase() const;
  const TObject* Sender() const;
  // Server and credentials of the configuration.
  void SetupService(TIBCService& aService) const;
  // A file name of this machine for aName: the server is this machine and the folder of
  // aName exists here (and, for a database behind a server, the file itself).
  bool IsLocalFile(const QString& aName, bool aMustExist) const;

  // One backup or restore run: starts it, reads its output into aLines; false with the
  // reason logged when the service failed.
  bool RunBackup(const QString& aTarget, TStringList& aLines);
  // Attaches, starts the service and reads its output into aLines until it ends; false with
  // the reason logged (as aMethod) when the service reports an error.
  bool RunService(TIBCBackupRestoreService& aService, const QString& aMethod, TStringList& aLines);
  // Sends aRequest on a configuration service until aDone says the database got there, at
  // most cMaxRequestCounter + 1 times; aCounter tells how often it was repeated.
  bool RepeatRequest(const QString& aMethod, const QString& aTryText,
                     const std::function<void(TIBCConfigService&)>& aRequest,
                     const std::function<bool()>& aDone, int& aCounter);
  bool RunRestore(const QString& aBackup, const QString& aTarget, bool aReplace,
                  TStringList& aLines);
  // Whether a new attachment to aDatabase (through the configured server) opens and reads.
  bool Opens(const QString& aDatabase, TStringList& aLines) const;
  // Attaches to aDatabase through the configured server and drops it.
  bool Drop(const QString& aDatabase, TStringList& aLines) const;

  bool RestoreLocal(const QString& aBackup, TStringList& aLines);
  bool RestoreOnServer(const QString& aBackup, TStringList& aLines);
  // The file path of the database as its server knows it (aliases resolved), or the
  // configured one when it cannot be attached.
  QString ServerPathOfDatabase() const;

  // The database's shutdown state as a new attachment sees it: 0 online, 1 to 3 shut down
  // (multi, single, full); -1 when that cannot be told. A refused attachment of a database
  // that is shut down counts as shut down (3).
  int ShutdownMode() const;

  static void Pause(int aMilliseconds);
  // 100 pauses of 10 ms, each followed by StillProcessing.
  static void WaitForClients(uint64_t& aTick);

  TConfigDatabaseData& FConfig;
};
