#pragma once
// The Firebird services of a server (or of the embedded engine, with an empty Server): backup
// and restore with their verbose output read line by line, and the configuration service that
// shuts a database down and brings it online again.
//
// A service attaches to the service manager ("service_mgr", "server:service_mgr" or
// "server/port:service_mgr") with the user_name and password of Params. Active tells whether
// that attachment is open; a started request that fails closes it and raises EIBCError with
// the server's message. Success of a backup or restore is the end of its output without an
// error: the error of a failed run arrives with the last line read (or already from
// ServiceStart, when the run failed at once).

#include "Qel.Rtl.Classes.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <set>

class TIBCService : public TComponent {
  QEL_CLASS("Qel.Ibdac.Services", TIBCService)

public:
  explicit TIBCService(TComponent* aOwner);
  ~TIBCService() override;

  const QString& Server() const { return FServer; }
  void SetServer(const QString& aValue) { FServer = aValue; }
  // user_name=... and password=... lines; other names raise EDatabaseError on Attach.
  TStrings& Params() { return FParams; }
  const TStrings& Params() const { return FParams; }

  // The text Firebird gets: "service_mgr" or "server:service_mgr".
  QString ServiceManagerName() const;

  // Opens the attachment to the service manager; raises EIBCError when that fails.
  void Attach();
  // Closes it; never raises.
  void Detach();
  bool Active() const;

  struct TImpl;

protected:
  // Sends a request (an action with its parameters); a refused request closes the attachment
  // and raises.
  void Start(const QByteArray& aSpb);
  // Waits for the running request to end, dropping its output; raises its error.
  void WaitForEnd();
  // One line of the running request's output; false at the end of the output. The error of
  // a failed request is raised here (and the attachment closed).
  bool ReadLine(QString& aLine);

private:
  QString FServer;
  TStringList FParams;
  std::unique_ptr<TImpl> FImpl;
};

// Backup and restore: both read their verbose output line by line after ServiceStart.
class TIBCBackupRestoreService : public TIBCService {
  QEL_CLASS("Qel.Ibdac.Services", TIBCBackupRestoreService)

public:
  explicit TIBCBackupRestoreService(TComponent* aOwner);
  ~TIBCBackupRestoreService() override;

  bool Verbose() const { return FVerbose; }
  void SetVerbose(bool aValue) { FVerbose = aValue; }
  // The backup files; one file here (several would be a multi-file backup, which needs sizes).
  TStrings& BackupFile() { return FBackupFile; }

  // Starts the request.
  virtual void ServiceStart() = 0;
  // The request's output has ended (after the last GetNextLine); true before ServiceStart.
  bool Eof() const { return FEof; }
  // The next line of output, empty at the end (then Eof is true). Raises the error of a
  // failed request (the attachment is then closed).
  QString GetNextLine();

protected:
  // Starts the request of aSpb and reading its output.
  void StartRun(const QByteArray& aSpb);

private:
  void RunEnded();

  bool FVerbose = false;
  bool FEof = true;
  TStringList FBackupFile;
  // The embedded engine runs the request in this process and, for a backup file that ends
  // too early, asks this process's standard input for the next volume: while the request
  // runs, standard input is /dev/null, so that nothing waits for a user at a terminal.
  struct TQuietStdin;
  std::unique_ptr<TQuietStdin> FQuietStdin;
};

class TIBCBackupService : public TIBCBackupRestoreService {
  QEL_CLASS("Qel.Ibdac.Services", TIBCBackupService)

public:
  using TIBCBackupRestoreService::TIBCBackupRestoreService;

  const QString& Database() const { return FDatabase; }
  void SetDatabase(const QString& aValue) { FDatabase = aValue; }

  // Starts the backup of Database into BackupFile.
  void ServiceStart() override;

private:
  QString FDatabase;
};

enum TIBCRestoreOption : uint8_t {
  roDeactivateIndexes,
  roNoShadow,
  roNoValidity,
  roOneAtATime,
  roReplace,
  roUseAllSpace
};

class TIBCRestoreService : public TIBCBackupRestoreService {
  QEL_CLASS("Qel.Ibdac.Services", TIBCRestoreService)

public:
  using TIBCBackupRestoreService::TIBCBackupRestoreService;

  // The database to create; one file.
  TStrings& Database() { return FDatabase; }
  std::set<TIBCRestoreOption>& Options() { return FOptions; }
  int PageSize() const { return FPageSize; }
  void SetPageSize(int aValue) { FPageSize = aValue; }

  // Starts the restore of BackupFile into Database. Without roReplace an existing database
  // file makes the restore fail.
  void ServiceStart() override;

private:
  TStringList FDatabase;
  std::set<TIBCRestoreOption> FOptions;
  int FPageSize = 0;
};

// How a shutdown treats attachments (forced: ends them after Wait seconds; otherwise the
// shutdown fails when attachments or transactions remain after Wait) and the state the
// database goes into or comes back to.
enum TIBCShutdownMode : uint8_t { smForced, smDenyTransaction, smDenyAttachment };
enum TIBCShutdownOption : uint8_t { soNormal, soMulti, soSingle, soFull };

class TIBCConfigService : public TIBCService {
  QEL_CLASS("Qel.Ibdac.Services", TIBCConfigService)

public:
  using TIBCService::TIBCService;

  const QString& Database() const { return FDatabase; }
  void SetDatabase(const QString& aValue) { FDatabase = aValue; }

  // Shuts Database down into aOption (multi, single or full) and waits for the request to end;
  // raises the server's error (the attachment is then closed).
  void ShutdownDatabase(TIBCShutdownMode aMode, int aWait, TIBCShutdownOption aOption);
  // Brings Database back online into aOption (normal, multi or single); raises like
  // ShutdownDatabase.
  void BringDatabaseOnline(TIBCShutdownOption aOption);

private:
  QString FDatabase;
};
