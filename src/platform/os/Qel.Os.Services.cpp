/*
 * Maps service names to systemd unit names and drives systemctl through TChildProcess, capturing
 * standard output and error together. RunSystemctl bounds each run by a timeout and ends a
 * systemctl that overruns. QueryServiceStatus parses the key=value lines of "systemctl show", and
 * GetServiceStatusWaitingIfPending repeats that query while the state is pending.
 * StartServiceByName and StopServiceByName go through Control.
 */
#include "Qel.Os.Services.h"

#include "Qel.Os.Processes.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>
#include <algorithm>

namespace {

const QString cSuffix = QStringLiteral(".service");
// How long ending a systemctl that overran may take.
constexpr int cEndSystemctlMs = 1000;
// How long one state query may take.
constexpr int cQueryTimeoutMs = 5000;

bool IsUnitChar(QChar c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
         c == u':' || c == u'_' || c == u'.' || c == u'-' || c == u'@' || c == u'\\';
}

// More than the bare suffix is required, so ".service" alone is not a unit name. A leading '-' is
// rejected because systemctl would read it as an option.
bool IsUnitName(const QString& aName) {
  return aName.size() > cSuffix.size() && aName.endsWith(cSuffix) && !aName.startsWith(u'-') &&
         std::all_of(aName.begin(), aName.end(), IsUnitChar);
}

struct TSystemctlAnswer {
  bool Ran = false;
  int ExitCode = -1;
  QString Output;
};

// Runs systemctl with the arguments; never through a shell, never asking for a password.
TSystemctlAnswer RunSystemctl(const QStringList& aArguments, int aTimeoutMs, QString& aError) {
  TSystemctlAnswer lAnswer;
  const QString lSystemctl = FindProgram(QStringLiteral("systemctl"));
  if (lSystemctl.isEmpty()) {
    aError = QStringLiteral("systemctl not found; services are not available");
    return lAnswer;
  }
  QStringList lArgs{QStringLiteral("--no-ask-password")};
  lArgs << aArguments;
  std::unique_ptr<TChildProcess> lChild = TChildProcess::Start(lSystemctl, lArgs, true, aError);
  if (!lChild)
    return lAnswer;
  // On timeout the child is ended and waited for once more, so it is normally reaped here rather
  // than left for the left-running list. Ran stays false.
  if (!lChild->WaitForEnd(aTimeoutMs)) {
    TerminateApp(lChild->Handle(), cEndSystemctlMs);
    lChild->WaitForEnd(cEndSystemctlMs);
    aError = QStringLiteral("systemctl %1 did not answer within %2 ms")
                 .arg(aArguments.join(u' '))
                 .arg(aTimeoutMs);
    return lAnswer;
  }
  lAnswer.Ran = true;
  // A systemctl ended by a signal has no exit code and counts as -1. Output also holds standard
  // error, so the failure message carries systemctl's own text.
  lAnswer.ExitCode = lChild->ExitCode().value_or(-1);
  lAnswer.Output = QString::fromLocal8Bit(lChild->ReadOutput());
  if (lAnswer.ExitCode != 0)
    aError = QStringLiteral("systemctl %1 failed with exit code %2: %3")
                 .arg(aArguments.join(u' '))
                 .arg(lAnswer.ExitCode)
                 .arg(lAnswer.Output.trimmed());
  return lAnswer;
}

TJclServiceState StateOf(const QString& aActiveState) {
  if (aActiveState == u"active")
    return ssRunning;
  if (aActiveState == u"inactive" || aActiveState == u"failed")
    return ssStopped;
  if (aActiveState == u"activating")
    return ssStartPending;
  if (aActiveState == u"deactivating")
    return ssStopPending;
  if (aActiveState == u"reloading")
    return ssContinuePending;
  return ssUnknown;
}

// "{ path=/usr/bin/x ; argv[]=/usr/bin/x -a ; ... }": the path of the first command.
QString ExecPathOf(const QString& aExecStart) {
  // The lazy group stops at the first ';', and \s* keeps trailing blanks out of it. Example: "{
  // path=/usr/bin/x ; argv[]=/usr/bin/x -a ; }" gives "/usr/bin/x".
  static const QRegularExpression cPath(QStringLiteral(R"(path=([^;]*?)\s*;)"));
  const QRegularExpressionMatch lMatch = cPath.match(aExecStart);
  return lMatch.hasMatch() ? lMatch.captured(1).trimmed() : QString();
}

bool IsPending(TJclServiceState aState) {
  return aState == ssStartPending || aState == ssStopPending || aState == ssContinuePending ||
         aState == ssPausePending;
}

bool Control(const QString& aVerb, const QString& aServiceName, int aTimeoutMs, QString& aError) {
  aError.clear();
  const QString lUnit = ServiceUnitName(aServiceName);
  if (lUnit.isEmpty()) {
    aError = QStringLiteral("No service name");
    return false;
  }
  const TSystemctlAnswer lAnswer =
      RunSystemctl({aVerb, QStringLiteral("--"), lUnit}, aTimeoutMs, aError);
  return lAnswer.Ran && lAnswer.ExitCode == 0;
}

} // namespace

QString ServiceUnitName(const QString& aServiceName) {
  const QString lName = aServiceName.trimmed();
  if (lName.isEmpty() || IsUnitName(lName))
    return lName;
  QString lResult;
  bool lBlank = false;
  // Example: "Qel  Backup!" after trimming becomes "qel-backup_": the run of two blanks becomes
  // one '-' and '!' becomes '_'. Non-ASCII letters are still not unit characters after toLower, so
  // they also become '_'.
  for (const QChar c : lName.toLower()) {
    if (c.isSpace()) {
      lBlank = true;
      continue;
    }
    if (lBlank)
      lResult += u'-';
    lBlank = false;
    lResult += IsUnitChar(c) ? c : QChar(u'_');
  }
  // A unit name must not start with "-", which systemctl would take for an option.
  if (lResult.startsWith(u'-'))
    lResult[0] = u'_';
  return lResult + cSuffix;
}

TServiceStatus QueryServiceStatus(const QString& aServiceName, int aTimeoutMs) {
  TServiceStatus lResult;
  const QString lUnit = ServiceUnitName(aServiceName);
  if (lUnit.isEmpty())
    return lResult;
  QString lError;
  const TSystemctlAnswer lAnswer =
      RunSystemctl({QStringLiteral("show"),
                    QStringLiteral("--property=LoadState,ActiveState,SubState,MainPID,ExecStart"),
                    QStringLiteral("--"), lUnit},
                   aTimeoutMs, lError);
  if (!lAnswer.Ran || lAnswer.ExitCode != 0)
    return lResult;
  QString lLoadState;
  QString lActiveState;
  // Lines without '=' are skipped. Only the first ExecStart line sets ExecPath.
  for (const QString& lLine : lAnswer.Output.split(u'\n', Qt::SkipEmptyParts)) {
    const qsizetype lEq = lLine.indexOf(u'=');
    if (lEq < 0)
      continue;
    const QString lKey = lLine.left(lEq);
    const QString lValue = lLine.mid(lEq + 1).trimmed();
    if (lKey == u"LoadState")
      lLoadState = lValue;
    else if (lKey == u"ActiveState")
      lActiveState = lValue;
    else if (lKey == u"MainPID")
      lResult.MainPid = lValue.toUInt();
    else if (lKey == u"ExecStart" && lResult.ExecPath.isEmpty())
      lResult.ExecPath = ExecPathOf(lValue);
  }
  // An unknown unit resets the whole result, which also drops any MainPid and ExecPath already
  // read.
  if (lLoadState.isEmpty() || lLoadState == u"not-found") {
    lResult = TServiceStatus();
    return lResult;
  }
  lResult.State = StateOf(lActiveState);
  return lResult;
}

TServiceStatus GetServiceStatusWaitingIfPending(const QString& aServiceName, int aStartTimeoutMs,
                                                int aStopTimeoutMs, int aPauseMs) {
  QElapsedTimer lTimer;
  lTimer.start();
  TServiceStatus lStatus = QueryServiceStatus(aServiceName, cQueryTimeoutMs);
  // The limit is picked again each round from the latest state, against the time since the first
  // query. Each query can itself take up to cQueryTimeoutMs, so the total may exceed the limit.
  while (IsPending(lStatus.State) &&
         lTimer.elapsed() < (lStatus.State == ssStopPending ? aStopTimeoutMs : aStartTimeoutMs)) {
    QThread::msleep(static_cast<unsigned long>(aPauseMs));
    lStatus = QueryServiceStatus(aServiceName, cQueryTimeoutMs);
  }
  return lStatus;
}

bool StartServiceByName(const QString& aServiceName, int aTimeoutMs, QString& aError) {
  return Control(QStringLiteral("start"), aServiceName, aTimeoutMs, aError);
}

bool StopServiceByName(const QString& aServiceName, int aTimeoutMs, QString& aError) {
  return Control(QStringLiteral("stop"), aServiceName, aTimeoutMs, aError);
}
