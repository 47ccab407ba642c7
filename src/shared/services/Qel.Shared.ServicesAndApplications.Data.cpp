/*
 * Models controlled services and programs as saved entries whose state is asked of the system on
 * each query, plus a list that acts on every entry of chosen kinds. TServiceApplicationData
 * supplies the shared stop loop, which works only through the virtual GetState and GetProcesses,
 * so each subclass's process lookup decides what gets ended. TServiceData goes through the service
 * manager and falls back to that loop when a regular stop fails. TApplicationData finds its
 * processes by program file and starts the program directly or through pkexec. The list picks each
 * entry's class from its "Typ" key when loading, then adds the built-in services.
 */
#include "Qel.Shared.ServicesAndApplications.Data.h"

#include "Qel.Os.Process.h"
#include "Qel.Rtl.SysUtils.h"
#include "Qel.Rtl.Tick.h"
#include "Qel.Shared.Logging.h"

#include <QFileInfo>
#include <QThread>
#include <algorithm>

namespace {

// INI keys shared by both kinds; "Name" holds FID for either kind, which is the service name or
// the program file.
const QString cTyp = QStringLiteral("Typ");
const QString cName = QStringLiteral("Name");
const QString cIdent = QStringLiteral("Ident");
const QString cMainFormClassName = QStringLiteral("MainFormClassName");

// Cap on Stop passes that still left processes behind, so a process that keeps reappearing cannot
// hold Stop forever.
constexpr int cMaxStopPasses = 1000;

struct TKnownProgram {
  const char* ServiceExe;
  const char* Program;
};

// The programs behind the services, by the service's executable: the Windows names and the
// names of our Linux builds.
constexpr TKnownProgram cKnownPrograms[] = {
    {"srv_qel_backup.exe", "qel_backup.exe"},
    {"srvany.exe", "qel_import.exe"},
    {"srv_qel_emailchecker.exe", "qel_emailchecker.exe"},
    {"srv_qel_backup", "qel_backup"},
    {"srvany", "qel_import"},
    {"srv_qel_emailchecker", "qel_emailchecker"},
};

// Keeps timing settings in range; std::clamp needs aLow to be no greater than aHigh, which each
// fixed call below keeps.
int32_t Clamp(int32_t aValue, int32_t aLow, int32_t aHigh) {
  return std::clamp(aValue, aLow, aHigh);
}

// Zero when the tick has not advanced, so the unsigned difference never wraps.
uint64_t ElapsedMs(uint64_t aTick) {
  const uint64_t lNow = GetTickCount64();
  return lNow > aTick ? lNow - aTick : 0;
}

void Sleep(int32_t aMs) {
  QThread::msleep(static_cast<unsigned long>(aMs));
}

// Skips any handle whose process id is already present, so a main process found again by program
// name is listed once. The handles kept are moved out of aFrom.
void AppendUnique(std::vector<TProcessHandle>& aTo, std::vector<TProcessHandle>&& aFrom) {
  for (TProcessHandle& lHandle : aFrom)
    if (std::none_of(aTo.begin(), aTo.end(),
                     [&](const TProcessHandle& h) { return h.Pid() == lHandle.Pid(); }))
      aTo.push_back(std::move(lHandle));
}

// The full name pkexec needs: a name without folder is looked up in PATH.
QString AbsoluteProgram(const QString& aFileName) {
  // A bare name goes through the PATH lookup; StartAsAdmin reports an empty result from it as a
  // program not found.
  if (!aFileName.contains(u'/'))
    return FindProgram(aFileName);
  return QFileInfo(aFileName).absoluteFilePath();
}

} // namespace

// --- TServiceApplicationData ----------------------------------------------------------------

TServiceApplicationData::TServiceApplicationData() = default;
TServiceApplicationData::~TServiceApplicationData() = default;

// Each call queries the processes anew, so the ids may already be gone when they are used.
std::vector<uint32_t> TServiceApplicationData::GetPIDs() const {
  std::vector<uint32_t> lResult;
  for (const TProcessHandle& lHandle : GetProcesses())
    lResult.push_back(lHandle.Pid());
  return lResult;
}

QString TServiceApplicationData::TypCaption() const {
  switch (FTyp) {
  case satService:
    return QStringLiteral("Dienst");
  case satApplication:
    return QStringLiteral("Anwendung");
  default:
    return QStringLiteral("<Unbekannt>");
  }
}

// Out-of-range values are pulled into range, not rejected: 50 becomes 100 and 70000 becomes 60000.
void TServiceApplicationData::SetStopTimeout(int32_t aValue) {
  FStopTimeout = Clamp(aValue, 100, 60000);
}

void TServiceApplicationData::SetStartTimeout(int32_t aValue) {
  FStartTimeout = Clamp(aValue, 100, 60000);
}

// Poll interval between stop passes and start checks, from 5 to 500 ms.
void TServiceApplicationData::SetSleepWhileStartStop(int32_t aValue) {
  FSleepWhileStartStop = Clamp(aValue, 5, 500);
}

bool TServiceApplicationData::Stop() {
  const uint64_t lTick = GetTickCount64();
  int lPasses = 0;
  bool lResult = true;
  // Zero means no idle wait is under way. It is set on the first pass that finds no process and
  // cleared when processes show up again.
  uint64_t lIdleTick = 0;
  const QString lMethod = QStringLiteral("Stop");
  auto lGiveUp = [&] {
    TLogging::Add(this, lMethod,
                  QStringLiteral("Unable to Stop all processes \"") + FID +
                      QStringLiteral("\" in ") + QString::number(ElapsedMs(lTick) / 1000) +
                      QStringLiteral(" seconds!"),
                  ltWarning);
    lResult = false;
  };
  // Each pass asks for the state afresh, so a subclass GetState that waits out pending states also
  // paces this loop.
  while (!TServiceApplicationTypUtils::IsStopped(GetState())) {
    const std::vector<TProcessHandle> lProcesses = GetProcesses();
    if (lProcesses.empty()) {
      // Running, yet without a process to end: the system may not have noticed the end yet.
      // It gets the stop time-out to do so; after that another pass would change nothing.
      if (lIdleTick == 0)
        lIdleTick = GetTickCount64();
      if (ElapsedMs(lIdleTick) >= static_cast<uint64_t>(FStopTimeout)) {
        lGiveUp();
        break;
      }
      Sleep(FSleepWhileStartStop);
      continue;
    }
    // Processes appeared again, so a later idle spell gets a fresh StopTimeout.
    lIdleTick = 0;
    bool lEndedAny = false;
    for (const TProcessHandle& lProcess : lProcesses) {
      // The own process is skipped but still marks the stop as failed. If only such processes
      // remain, the pass ends none of them and Stop gives up below.
      if (IsProtectedProcessId(lProcess.Pid())) {
        TLogging::Add(this, lMethod,
                      QStringLiteral("I'm sorry, I am not allowed to kill myself..."), ltWarning);
        lResult = false;
        continue;
      }
      // Waits up to StopTimeout for each process before forcing it, so one pass may take that long
      // for every process.
      const TTerminateResult lEnd = TerminateApp(lProcess, FStopTimeout);
      const bool lEnded = lEnd == trTerminated || lEnd == trKilled;
      TLogging::SuccessError(lEnded, QStringLiteral("PID \"%1\" stopped").arg(lProcess.Pid()), this,
                             lMethod);
      lEndedAny = lEndedAny || lEnded;
      // One process that could not be ended makes the whole stop false, even if later passes
      // finish the job.
      lResult = lResult && lEnded;
    }
    // lPasses counts only passes that left processes behind, and this check comes before the check
    // for remaining processes. Stop therefore gives up on the pass after 1001 retries.
    if (lPasses > cMaxStopPasses) {
      lGiveUp();
      break;
    }
    // When no process is left, the loop goes back to the state check, which either ends the loop
    // or starts the idle wait. This pass is not counted.
    if (GetPIDs().empty())
      continue;
    if (!lEndedAny) {
      // Every process left is one that may not or cannot be ended.
      lGiveUp();
      break;
    }
    TLogging::Add(this, lMethod,
                  QStringLiteral("Not all processes \"") + FID +
                      QStringLiteral("\" stopped. Try again to stop them in ") +
                      QString::number(FSleepWhileStartStop) + QStringLiteral("ms"),
                  ltWarning);
    Sleep(FSleepWhileStartStop);
    ++lPasses;
  }
  // The count logged is the number of retried passes: 0 when the first pass ended everything.
  TLogging::AddRunTime(this, lMethod, lTick, static_cast<uint64_t>(lPasses));
  return lResult;
}

// Base data is loaded first. Then an entry whose stored "Typ" differs from the class's own kind
// fails, and so does any object whose kind is still satUnknown.
bool TServiceApplicationData::LoadFromIni(const QString& aSection, TIniFile* aIni) {
  if (!TData::LoadFromIni(aSection, aIni))
    return false;
  const int32_t lTyp = aIni->ReadInteger(aSection, cTyp, 0);
  if (FTyp == satUnknown || lTyp != FTyp)
    return false;
  LoadKeys(aSection, aIni);
  return true;
}

// The kind's own keys are written after "Typ" and "Name"; an entry of unknown kind writes nothing
// beyond the base data.
bool TServiceApplicationData::SaveToIni(const QString& aSection, TIniFile* aIni) {
  if (!TData::SaveToIni(aSection, aIni) || FTyp == satUnknown)
    return false;
  aIni->WriteInteger(aSection, cTyp, FTyp);
  aIni->WriteString(aSection, cName, FID);
  SaveKeys(aSection, aIni);
  return true;
}

// --- TServiceData -----------------------------------------------------------------------------

TServiceData::TServiceData() {
  FTyp = satService;
}

// SetName and SetIdent go through Change, unlike TApplicationData::LoadKeys, which assigns FID
// directly.
void TServiceData::LoadKeys(const QString& aSection, TIniFile* aIni) {
  SetName(aIni->ReadString(aSection, cName, QString()));
  SetIdent(aIni->ReadString(aSection, cIdent, QString()));
}

// Writes only "Ident", because SaveToIni has already written the name under "Name".
void TServiceData::SaveKeys(const QString& aSection, TIniFile* aIni) const {
  aIni->WriteString(aSection, cIdent, FIdent);
}

// Scans the fixed table in order; the first entry that matches wins.
QString TServiceData::KnownProgramFor(const QString& aServiceExeName) {
  for (const TKnownProgram& lKnown : cKnownPrograms)
    if (SameFileName(aServiceExeName, QString::fromLatin1(lKnown.ServiceExe)))
      return QString::fromLatin1(lKnown.Program);
  return QString();
}

// Example: an ExecPath of /opt/qel/srv_qel_backup gives /opt/qel/qel_backup. An executable not in
// the table gives an empty name, not the service executable itself.
QString TServiceData::ExeNameOf(const TServiceStatus& aStatus) const {
  if (aStatus.ExecPath.isEmpty())
    return QString();
  const QString lProgram = KnownProgramFor(ExtractFileName(aStatus.ExecPath));
  return lProgram.isEmpty() ? QString() : ExtractFilePath(aStatus.ExecPath) + lProgram;
}

QString TServiceData::GetExeName() const {
  return ExeNameOf(QueryServiceStatus(Name(), FStartTimeout));
}

// Queries the service status once and uses it both for the main process and for the program behind
// the service.
std::vector<TProcessHandle> TServiceData::GetProcesses() const {
  std::vector<TProcessHandle> lResult;
  const TServiceStatus lStatus = QueryServiceStatus(Name(), FStartTimeout);
  // A main process id of 0 means "none": it is never taken for a process.
  if (lStatus.MainPid != 0) {
    TProcessHandle lMain = TProcessHandle::Open(lStatus.MainPid);
    // A main process that has already ended is left out, so Stop does not try to end it.
    if (lMain.Valid() && !lMain.HasEnded())
      lResult.push_back(std::move(lMain));
  }
  const QString lExe = ExeNameOf(lStatus);
  if (!lExe.isEmpty() && FileExists(lExe)) {
    // The second argument asks for matches on the full program path, as TApplicationData does for
    // a name with a folder.
    AppendUnique(lResult, FindProcesses(lExe, true));
    // More than one handle means the program search found processes besides the main one.
    if (lResult.size() > 1)
      TLogging::Add(this, QStringLiteral("GetPIDs"),
                    QStringLiteral("Found additional processes for \"") + Name() +
                        QStringLiteral("\" as \"") + lExe + QStringLiteral("\": ") +
                        QString::number(lResult.size()),
                    ltInformation);
  }
  return lResult;
}

// Without a name there is nothing to ask the service manager.
TJclServiceState TServiceData::GetState() const {
  if (Name().isEmpty())
    return ssUnknown;
  return GetServiceStatusWaitingIfPending(Name(), FStartTimeout, FStopTimeout, FSleepWhileStartStop)
      .State;
}

bool TServiceData::Start(bool aSilent) {
  (void)aSilent;
  const uint64_t lTick = GetTickCount64();
  const QString lMethod = QStringLiteral("Start");
  QString lError;
  // The start time-out is handed to the service start; on failure the reason goes to the log as an
  // error before the summary line.
  const bool lResult = StartServiceByName(Name(), FStartTimeout, lError);
  if (!lResult)
    TLogging::Add(this, lMethod, lError, ltError);
  TLogging::SuccessError(lResult, QStringLiteral("Service \"%1\" started").arg(Name()), this,
                         lMethod);
  TLogging::AddRunTime(this, lMethod, lTick, 1);
  return lResult;
}

bool TServiceData::Stop() {
  const uint64_t lTick = GetTickCount64();
  const QString lMethod = QStringLiteral("Stop");
  QString lError;
  // A failed regular stop falls back to the base loop, which ends the processes found by this
  // class's GetProcesses and waits on its GetState.
  bool lResult = StopServiceByName(Name(), FStopTimeout, lError);
  if (!lResult) {
    TLogging::Add(this, lMethod, lError + QStringLiteral("; ending the processes instead"),
                  ltWarning);
    lResult = TServiceApplicationData::Stop();
  }
  TLogging::SuccessError(lResult, QStringLiteral("Service \"%1\" stopped").arg(Name()), this,
                         lMethod);
  TLogging::AddRunTime(this, lMethod, lTick, 1);
  return lResult;
}

// --- TApplicationData -------------------------------------------------------------------------

TApplicationData::TApplicationData() {
  FTyp = satApplication;
}

void TApplicationData::LoadKeys(const QString& aSection, TIniFile* aIni) {
  // FID is assigned directly, so the file name read does not count as a change, just as with
  // SetFileName.
  FID = aIni->ReadString(aSection, cName, QString());
  SetMainFormClassName(aIni->ReadString(aSection, cMainFormClassName, QString()));
}

void TApplicationData::SaveKeys(const QString& aSection, TIniFile* aIni) const {
  aIni->WriteString(aSection, cMainFormClassName, FMainFormClassName);
}

// Example: /opt/qel/qel_import gives /opt/qel/.
QString TApplicationData::Path() const {
  return ExtractFilePath(FID);
}

std::vector<TProcessHandle> TApplicationData::GetProcesses() const {
  // A name with a folder matches the program file exactly: a program of the same bare name
  // elsewhere is another program.
  return FindProcesses(FID, FID.contains(u'/'));
}

// A missing file gives an unknown state even if a process of that name runs, although GetProcesses
// alone would still find that process.
TJclServiceState TApplicationData::GetState() const {
  if (!FileExists(FID))
    return ssUnknown;
  return GetProcesses().empty() ? ssStopped : ssRunning;
}

bool TApplicationData::Start(bool aSilent, bool aWait, const QString& aParams, TStrings* aOutput) {
  (void)aSilent;
  const uint64_t lTick = GetTickCount64();
  const QString lMethod = QStringLiteral("Start");
  const bool lLog = !FSuppressLogging;
  const QString lParams = aParams.trimmed();
  // With ForceStart the program is started even when FileExists(FID) is false, such as for a bare
  // program name.
  bool lResult = FForceStart || FileExists(FID);
  if (lResult) {
    if (lLog)
      TLogging::Add(this, lMethod,
                    QStringLiteral("Starting ") + FID + QStringLiteral("; Params: \"") + lParams +
                        u'"',
                    ltInformation);
    QString lError;
    const uint64_t lStart = GetTickCount64();
    // Output is captured only when aOutput is given. A null child means the start itself failed,
    // and the reason is in lError.
    std::unique_ptr<TChildProcess> lChild =
        TChildProcess::Start(FID, SplitCommandLine(lParams), aOutput != nullptr, lError);
    if (!lChild) {
      lResult = false;
      TLogging::Add(this, lMethod, QStringLiteral("Invalid Handle! Process not started!"), ltError);
      TLogging::Add(this, lMethod, lError, ltError);
    } else if (aWait || aOutput) {
      if (lLog)
        TLogging::Add(this, lMethod, QStringLiteral("Wait for end of process"), ltInformation);
      // Waits only for what is left of StartTimeout since launch: with 10000 ms and 30 ms already
      // spent, it waits 9970 ms. The subtraction is done in 64 bits and floored at 0.
      const bool lEnded = lChild->WaitForEnd(static_cast<int>(std::max<int64_t>(
          0, static_cast<int64_t>(FStartTimeout) - static_cast<int64_t>(ElapsedMs(lStart)))));
      const QString lElapsed = QString::number(ElapsedMs(lStart));
      // The whole output at once: a character is never cut in two.
      if (aOutput)
        aOutput->SetText(aOutput->Text() + QString::fromLocal8Bit(lChild->ReadOutput()));
      if (lLog) {
        if (lEnded)
          TLogging::Add(this, lMethod,
                        QStringLiteral("Process finsished in ") + lElapsed + QStringLiteral("ms!"),
                        ltInformation);
        else
          TLogging::Add(this, lMethod,
                        QStringLiteral("TIMEOUT! Process not finsished in ") + lElapsed +
                            QStringLiteral("ms!"),
                        ltWarning);
      }
    }
  }
  if (lLog) {
    TLogging::SuccessError(lResult, QStringLiteral("Application \"%1\" started").arg(FID), this,
                           lMethod);
    TLogging::AddRunTime(this, lMethod, lTick, 1);
  }
  // True once the program is launched, even when the wait timed out and the program keeps running.
  return lResult;
}

bool TApplicationData::StartAsAdmin(bool aSilent, bool aWait, const QString& aParams) {
  (void)aSilent;
  const uint64_t lTick = GetTickCount64();
  const QString lMethod =
      TLoggingUtils::BuildMethodName(QStringLiteral("StartAsAdmin"), QStringList{FID, aParams});
  // The same existence gate as Start, which ForceStart likewise skips.
  bool lResult = FForceStart || FileExists(FID);
  uint32_t lPid = 0;
  if (lResult) {
    const QString lPkexec = FindProgram(QStringLiteral("pkexec"));
    // pkexec is given an absolute program path; an empty result means the program could not be
    // located.
    const QString lProgram = AbsoluteProgram(FID);
    QString lError;
    std::unique_ptr<TChildProcess> lChild;
    if (lPkexec.isEmpty())
      lError = QStringLiteral("pkexec is not installed: programs cannot be started with "
                              "administrator rights");
    else if (lProgram.isEmpty())
      lError = QStringLiteral("Program \"%1\" not found").arg(FID);
    else
      lChild = TChildProcess::Start(lPkexec, QStringList{lProgram} + SplitCommandLine(aParams),
                                    false, lError);
    if (!lChild) {
      lResult = false;
      TLogging::Add(this, lMethod, lError, ltError);
    } else {
      // pkexec runs the program in its own process: the id started is the program's.
      lPid = lChild->Pid();
      // Polls in steps of SleepWhileStartStop so the overall time-out below is checked between
      // waits. Without aWait the method goes on at once.
      while (aWait) {
        if (lChild->WaitForEnd(FSleepWhileStartStop)) {
          // pkexec's own failures: 126 the rights were refused, 127 it could not run.
          const int lCode = lChild->ExitCode().value_or(0);
          if (lCode == 126 || lCode == 127) {
            lResult = false;
            TLogging::Add(this, lMethod,
                          QStringLiteral("pkexec refused or failed to start \"%1\" (exit code %2)")
                              .arg(lProgram)
                              .arg(lCode),
                          ltError);
          }
          break;
        }
        // Measured from the start of the method, so the pkexec lookup counts against StartTimeout.
        // The process keeps running after the warning, and the result stays true.
        if (ElapsedMs(lTick) > static_cast<uint64_t>(FStartTimeout)) {
          TLogging::Add(this, lMethod,
                        QStringLiteral("Process \"") + FID + QStringLiteral("\" [") +
                            QString::number(lPid) + QStringLiteral("] not ended in ") +
                            QString::number(ElapsedMs(lTick) / 1000) + QStringLiteral(" seconds!"),
                        ltWarning);
          break;
        }
      }
    }
  }
  // Logs PID 0 when no process was started.
  TLogging::SuccessError(lResult, QStringLiteral("Started in Admin-Mode with PID \"%1\"").arg(lPid),
                         this, lMethod);
  TLogging::AddRunTime(this, lMethod, lTick, 1);
  return lResult;
}

// --- TServiceApplicationDataList --------------------------------------------------------------

TServiceApplicationDataList::TServiceApplicationDataList() = default;
TServiceApplicationDataList::~TServiceApplicationDataList() = default;

// Matches services only, by name and ignoring letter case. An existing service takes aName's
// spelling, and its Ident is replaced, even by an empty aIdent.
TServiceData* TServiceApplicationDataList::AddOrSetService(const QString& aIdent,
                                                           const QString& aName) {
  TServiceData* lResult = nullptr;
  for (TServiceApplicationData* lItem : *this)
    if (auto* lService = dynamic_cast<TServiceData*>(lItem);
        lService && lService->Name().compare(aName, Qt::CaseInsensitive) == 0) {
      lResult = lService;
      break;
    }
  if (!lResult && !aName.isEmpty())
    lResult = static_cast<TServiceData*>(New(TDataClass::Of<TServiceData>()));
  if (lResult) {
    lResult->SetName(aName);
    lResult->SetIdent(aIdent);
  }
  return lResult;
}

// Applications match by SameFileName, and an existing entry is returned unchanged.
TApplicationData* TServiceApplicationDataList::AddOrSetApplication(const QString& aFileName) {
  if (aFileName.isEmpty())
    return nullptr;
  for (TServiceApplicationData* lItem : *this)
    if (auto* lApp = dynamic_cast<TApplicationData*>(lItem);
        lApp && SameFileName(lApp->FileName(), aFileName))
      return lApp;
  auto* lResult = static_cast<TApplicationData*>(New(TDataClass::Of<TApplicationData>()));
  // The file name is set without counting as a change.
  lResult->SetFileName(aFileName);
  return lResult;
}

std::vector<TServiceApplicationData*>
TServiceApplicationDataList::GetItemsByTyp(TServiceApplicationTyp aTyp) const {
  std::vector<TServiceApplicationData*> lResult;
  for (TServiceApplicationData* lItem : *this)
    if (lItem->Typ() == aTyp)
      lResult.push_back(lItem);
  return lResult;
}

// Each Running call asks the system for the state, so this may wait on pending services.
bool TServiceApplicationDataList::GetAllStopped(TServiceApplicationTyps aTyps) const {
  for (TServiceApplicationData* lItem : *this)
    if (aTyps.Contains(lItem->Typ()) && lItem->Running())
      return false;
  return true;
}

int TServiceApplicationDataList::GetCountByTypsStatus(TServiceApplicationTyps aTyps,
                                                      TJclServiceState aState) const {
  int lResult = 0;
  for (TServiceApplicationData* lItem : *this)
    if (aTyps.Contains(lItem->Typ()) && lItem->GetState() == aState)
      ++lResult;
  return lResult;
}

// An entry already running is skipped and not counted; Start runs only when Running is false.
int TServiceApplicationDataList::StartTyps(TServiceApplicationTyps aTyps, bool aSilent) {
  const uint64_t lTick = GetTickCount64();
  int lResult = 0;
  for (TServiceApplicationData* lItem : *this)
    if (aTyps.Contains(lItem->Typ()) && !lItem->Running() && lItem->Start(aSilent))
      ++lResult;
  TLogging::AddRunTime(
      this,
      TLoggingUtils::BuildMethodName(QStringLiteral("StartTyps"),
                                     QStringList{TServiceApplicationTypUtils::TypsToStr(aTyps)}),
      lTick, static_cast<uint64_t>(lResult));
  return lResult;
}

// Stop is called on every entry of the chosen kinds, even on entries that are already stopped.
int TServiceApplicationDataList::StopTyps(TServiceApplicationTyps aTyps) {
  const uint64_t lTick = GetTickCount64();
  int lResult = 0;
  for (TServiceApplicationData* lItem : *this)
    if (aTyps.Contains(lItem->Typ()) && lItem->Stop())
      ++lResult;
  TLogging::AddRunTime(
      this,
      TLoggingUtils::BuildMethodName(QStringLiteral("StopTyps"),
                                     QStringList{TServiceApplicationTypUtils::TypsToStr(aTyps)}),
      lTick, static_cast<uint64_t>(lResult));
  return lResult;
}

// The result adds both counts: two entries stopped and two started give 4.
int TServiceApplicationDataList::ReStartTyps(TServiceApplicationTyps aTyps, bool aSilent) {
  const uint64_t lTick = GetTickCount64();
  const QString lMethod = TLoggingUtils::BuildMethodName(
      QStringLiteral("ReStartTyps"), QStringList{TServiceApplicationTypUtils::TypsToStr(aTyps)});
  TLogging::Add(this, lMethod, QStringLiteral("Stopping ..."), ltInformation);
  int lResult = StopTyps(aTyps);
  TLogging::Add(this, lMethod, QStringLiteral("Starting ..."), ltInformation);
  lResult += StartTyps(aTyps, aSilent);
  TLogging::AddRunTime(this, lMethod, lTick, static_cast<uint64_t>(lResult));
  return lResult;
}

// Example: index 0 gives "AppService0".
QString TServiceApplicationDataList::IniSection(int aIx) const {
  return QStringLiteral("AppService") + QString::number(aIx);
}

// A null ini, or any "Typ" other than the service kind, yields an application.
TDataClass TServiceApplicationDataList::ClassFromIni(const QString& aSection, TIniFile* aIni) {
  if (aIni && aIni->ReadInteger(aSection, cTyp, 0) == satService)
    return TDataClass::Of<TServiceData>();
  return TDataClass::Of<TApplicationData>();
}

// Runs after the base load, so services that were loaded are found by name and updated rather than
// added twice. Proxy, Import and SMS-Gateway get an empty Ident each time.
void TServiceApplicationDataList::AfterLoad() {
  TDataList<TServiceApplicationData>::AfterLoad();
  AddOrSetService(QStringLiteral("srv_backup"), QStringLiteral("Qel Backup"));
  AddOrSetService(QString(), QStringLiteral("Qel Proxy"));
  AddOrSetService(QString(), QStringLiteral("Qel Import"));
  AddOrSetService(QString(), QStringLiteral("Qel SMS-Gateway"));
}
