#pragma once
// The controlled services and helper programs of the application family: for each, whether it
// runs, starting and stopping it (ending its processes when a regular stop fails), starting a
// program elevated or with its output captured, and the list that starts, stops or restarts
// all entries of chosen kinds at once. Every state is asked of the system afresh.

#include "Qel.Os.Processes.h"
#include "Qel.Os.Services.h"
#include "Qel.Rtl.Classes.h"
#include "Qel.Shared.Data.h"
#include "Qel.Shared.ServicesAndApplications.Defs.h"

#include <QString>
#include <cstdint>
#include <vector>

class TServiceApplicationData : public TData {
  QEL_CLASS("Qel.Shared.ServicesAndApplications.Data", TServiceApplicationData)
  QEL_FIELDS(TServiceApplicationData, TData, QEL_FIELD(FTyp), QEL_FIELD(FStopTimeout),
             QEL_FIELD(FStartTimeout), QEL_FIELD(FSleepWhileStartStop), QEL_FIELD(FSuppressLogging))

public:
  TServiceApplicationData();
  ~TServiceApplicationData() override;

  // The processes that belong to the entry, each bound to its process (see TProcessHandle).
  virtual std::vector<TProcessHandle> GetProcesses() const { return {}; }
  // The ids of GetProcesses.
  std::vector<uint32_t> GetPIDs() const;
  virtual TJclServiceState GetState() const { return ssUnknown; }
  virtual bool Start(bool aSilent) = 0;
  // Ends the entry's processes, pass by pass, until the entry is stopped: each with SIGTERM,
  // after StopTimeout with SIGKILL. Never the own process (nor ids 0 and 1 or the own process
  // group): a warning instead. An entry that still counts as running with no process left gets
  // up to StopTimeout to settle. True when the entry ended up stopped; false when a process
  // survived, could not be ended, a pass ended none of them, or the entry never settled.
  virtual bool Stop();

  // "Typ" first: a kind other than the object's own gives false (the list chose the class by
  // it). Then "Name" and "Ident" or "MainFormClassName" by kind.
  bool LoadFromIni(const QString& aSection, TIniFile* aIni) override;
  bool SaveToIni(const QString& aSection, TIniFile* aIni) override;

  TServiceApplicationTyp Typ() const { return FTyp; }
  // "Dienst", "Anwendung" or "<Unbekannt>".
  QString TypCaption() const;
  bool Running() const { return !Stopped(); }
  bool Stopped() const { return TServiceApplicationTypUtils::IsStopped(GetState()); }
  TColor StateColor() const { return TServiceApplicationTypUtils::StateColor(GetState()); }

  int32_t StopTimeout() const { return FStopTimeout; }
  void SetStopTimeout(int32_t aValue);
  int32_t StartTimeout() const { return FStartTimeout; }
  void SetStartTimeout(int32_t aValue);
  int32_t SleepWhileStartStop() const { return FSleepWhileStartStop; }
  void SetSleepWhileStartStop(int32_t aValue);
  bool SuppressLogging() const { return FSuppressLogging; }
  void SetSuppressLogging(bool aValue) { FSuppressLogging = aValue; }

protected:
  // The kind's own keys; the base reads and writes none.
  virtual void LoadKeys(const QString& aSection, TIniFile* aIni) {
    (void)aSection;
    (void)aIni;
  }
  virtual void SaveKeys(const QString& aSection, TIniFile* aIni) const {
    (void)aSection;
    (void)aIni;
  }

  TServiceApplicationTyp FTyp = satUnknown;
  int32_t FStopTimeout = 10000;
  int32_t FStartTimeout = 10000;
  int32_t FSleepWhileStartStop = 125;
  bool FSuppressLogging = false;
};

class TServiceData : public TServiceApplicationData {
  QEL_CLASS("Qel.Shared.ServicesAndApplications.Data", TServiceData)
  QEL_FIELDS(TServiceData, TServiceApplicationData, QEL_FIELD(FIdent))

public:
  TServiceData();

  // The service name (the identifier); its unit is ServiceUnitName of it.
  const QString& Name() const { return FID; }
  void SetName(const QString& aName) { Change(FID, aName); }
  const QString& Ident() const { return FIdent; }
  void SetIdent(const QString& aIdent) { Change(FIdent, aIdent); }
  // The program behind the service: the folder of the unit's executable followed by the
  // program that the table of known programs names for that executable; empty for an unknown
  // unit or an executable not in the table.
  QString GetExeName() const;
  // The program in the table of known programs for a service's executable file name (compared
  // by the file-system rule); empty when the table has none.
  static QString KnownProgramFor(const QString& aServiceExeName);

  // The unit's main process (none for a main process id of 0), then the running processes of
  // the program behind it.
  std::vector<TProcessHandle> GetProcesses() const override;
  // Unknown for an empty name, without systemd, or for an unknown unit; a pending state is
  // waited for (a pending stop up to StopTimeout, the others up to StartTimeout).
  TJclServiceState GetState() const override;
  // aSilent has no effect for services.
  bool Start(bool aSilent) override;
  // systemctl stop; when that fails, the processes are ended as for an application.
  bool Stop() override;

protected:
  void LoadKeys(const QString& aSection, TIniFile* aIni) override;
  void SaveKeys(const QString& aSection, TIniFile* aIni) const override;

private:
  QString ExeNameOf(const TServiceStatus& aStatus) const;
  QString FIdent;
};

class TApplicationData : public TServiceApplicationData {
  QEL_CLASS("Qel.Shared.ServicesAndApplications.Data", TApplicationData)
  QEL_FIELDS(TApplicationData, TServiceApplicationData, QEL_FIELD(FMainFormClassName),
             QEL_FIELD(FForceStart))

public:
  TApplicationData();

  // The program file (the identifier).
  const QString& FileName() const { return FID; }
  // Stored without counting as a change.
  void SetFileName(const QString& aFileName) { FID = aFileName; }
  // The folder part of the file name, with its delimiter.
  QString Path() const;
  const QString& MainFormClassName() const { return FMainFormClassName; }
  void SetMainFormClassName(const QString& aValue) { Change(FMainFormClassName, aValue); }
  bool ForceStart() const { return FForceStart; }
  void SetForceStart(bool aValue) { Change(FForceStart, aValue); }

  // With a folder part, the processes whose program file is exactly this file; without one,
  // those whose program has this bare name.
  std::vector<TProcessHandle> GetProcesses() const override;
  // Unknown when the file does not exist; running while a process of it runs.
  TJclServiceState GetState() const override;

  bool Start(bool aSilent) override { return Start(aSilent, false, QString()); }
  bool Start(bool aSilent, bool aWait, const QString& aParams) {
    return Start(aSilent, aWait, aParams, nullptr);
  }
  // Starts the program with the parameters split as a command line is split (never by a
  // shell), so every argument arrives exactly. With aWait or aOutput the program is waited for
  // up to StartTimeout; a program still running then is left running. With aOutput, what it
  // wrote to standard output and error is decoded as one text and appended to aOutput. aSilent
  // has no meaning here: programs start as they are. True when the program was started.
  bool Start(bool aSilent, bool aWait, const QString& aParams, TStrings* aOutput);
  // Starts the program through pkexec, which asks for the rights; the id logged is that of the
  // process started. With aWait it is waited for up to StartTimeout. False when pkexec is not
  // installed, the start failed, or (with aWait) pkexec refused.
  bool StartAsAdmin(bool aSilent, bool aWait) { return StartAsAdmin(aSilent, aWait, QString()); }
  bool StartAsAdmin(bool aSilent, bool aWait, const QString& aParams);

protected:
  void LoadKeys(const QString& aSection, TIniFile* aIni) override;
  void SaveKeys(const QString& aSection, TIniFile* aIni) const override;

private:
  QString FMainFormClassName;
  bool FForceStart = false;
};

// Owns its entries; persisted in the sections "AppService0", "AppService1", ...
class TServiceApplicationDataList : public TDataList<TServiceApplicationData> {
  QEL_CLASS("Qel.Shared.ServicesAndApplications.Data", TServiceApplicationDataList)

public:
  TServiceApplicationDataList();
  ~TServiceApplicationDataList() override;

  // The service named aName (ignoring letter case), or a new one for a name that is not empty;
  // it gets aName and aIdent. None for an empty name that no service has.
  TServiceData* AddOrSetService(const QString& aIdent, const QString& aName);
  // The application of that program file, or a new one; none for an empty name.
  TApplicationData* AddOrSetApplication(const QString& aFileName);
  std::vector<TServiceApplicationData*> GetItemsByTyp(TServiceApplicationTyp aTyp) const;
  // Whether every entry of the kinds is stopped; true for none.
  bool GetAllStopped(TServiceApplicationTyps aTyps) const;
  int GetCountByTypsStatus(TServiceApplicationTyps aTyps, TJclServiceState aState) const;
  // Start, Stop or both of every entry of the kinds, in list order; the number that succeeded.
  // An entry that runs already is not started again (that would start a second instance).
  int StartTyps(TServiceApplicationTyps aTyps, bool aSilent);
  int StopTyps(TServiceApplicationTyps aTyps);
  int ReStartTyps(TServiceApplicationTyps aTyps, bool aSilent);

  QString IniSection(int aIx) const override;
  // TServiceData for "Typ" 1, TApplicationData otherwise: an entry of another kind then fails
  // its own load, which ends the load as for any entry that cannot be read.
  TDataClass ClassFromIni(const QString& aSection, TIniFile* aIni) override;

protected:
  // Adds the built-in services "Qel Backup", "Qel Proxy", "Qel Import", "Qel SMS-Gateway".
  void AfterLoad() override;
};
