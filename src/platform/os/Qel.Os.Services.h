#pragma once
// The services of the machine: systemd units, reached through the systemctl program with an
// argument list (never a shell) and --no-ask-password, so that no call ever waits for a
// password. Where systemd does not run, or a unit is unknown, the state is unknown.

#include <QString>
#include <cstdint>

// The states a service may be in, numbered as the service control manager numbers them.
enum TJclServiceState {
  ssUnknown,
  ssStopped,
  ssStartPending,
  ssStopPending,
  ssRunning,
  ssContinuePending,
  ssPausePending,
  ssPaused
};

// The one rule from a service name to a unit name: a name that is a unit name of a service
// already ("qel-backup.service") stays as it is; otherwise leading and trailing blanks go, the
// name is put in lower case, each run of blanks becomes one "-", every character that a unit
// name may not hold (anything but a-z, 0-9, ":", "_", ".", "-", "@" and "\") becomes "_", and
// ".service" is appended. "Qel Backup" is "qel-backup.service". Empty for an empty name.
QString ServiceUnitName(const QString& aServiceName);

// What systemd reports about a unit.
struct TServiceStatus {
  TJclServiceState State = ssUnknown;
  // The id of the unit's main process; 0 when it has none.
  uint32_t MainPid = 0;
  // The full name of the program the unit runs (its first ExecStart), or empty.
  QString ExecPath;
};

// The unit's state from "show": LoadState "not-found" (or systemctl missing, failing, or not
// answering within aTimeoutMs) gives ssUnknown; ActiveState active is ssRunning, inactive and
// failed ssStopped, activating ssStartPending, deactivating ssStopPending, reloading
// ssContinuePending.
TServiceStatus QueryServiceStatus(const QString& aServiceName, int aTimeoutMs);

// QueryServiceStatus, asked again every aPauseMs while the state is pending: a pending stop
// for up to aStopTimeoutMs in all, the other pending states for up to aStartTimeoutMs; then
// the last answer, which may still be a pending state.
TServiceStatus GetServiceStatusWaitingIfPending(const QString& aServiceName, int aStartTimeoutMs,
                                                int aStopTimeoutMs, int aPauseMs);

// "systemctl start" or "stop" of the unit; true when systemctl reports success within
// aTimeoutMs (a systemctl that takes longer is ended). aError holds the reason of a failure:
// systemctl's own message, its exit code, or that it was not found.
bool StartServiceByName(const QString& aServiceName, int aTimeoutMs, QString& aError);
bool StopServiceByName(const QString& aServiceName, int aTimeoutMs, QString& aError);
