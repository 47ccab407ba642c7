#include "QelProcessHelper.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

QString HelperProgram() {
  return QStringLiteral(QEL_TEST_HELPER);
}

// For example, HelperLine('o', 3) gives "o3 " followed by the fixed text and a newline; the fixed
// part holds multi-byte UTF-8, quotes and "$(not run)" verbatim.
QByteArray HelperLine(char aStream, long aIndex) {
  return QByteArray(1, aStream) + QByteArray::number(static_cast<qlonglong>(aIndex)) +
         " Grüße aus Köln ✓ 😀 \xe2\x82\xac \"quoted\" $(not run)\n";
}

// Indices run from 0 to aCount-1; an aCount of zero or less gives an empty array.
QByteArray HelperText(char aStream, long aCount) {
  QByteArray lResult;
  for (long i = 0; i < aCount; ++i)
    lResult += HelperLine(aStream, i);
  return lResult;
}

bool CopyHelper(const QString& aFileName) {
  QDir().mkpath(QFileInfo(aFileName).absolutePath());
  // QFile::copy fails if aFileName already exists; copying the permissions keeps the copy
  // executable.
  return QFile::copy(HelperProgram(), aFileName) &&
         QFile::setPermissions(aFileName, QFile::permissions(HelperProgram()));
}

bool WaitForFile(const QString& aFileName, int aTimeoutMs) {
  QElapsedTimer lTimer;
  lTimer.start();
  // A file that already exists returns true at once, even with a negative timeout; otherwise the
  // check repeats every 5 ms.
  while (!QFileInfo::exists(aFileName)) {
    if (lTimer.elapsed() > aTimeoutMs)
      return false;
    QThread::msleep(5);
  }
  return true;
}

TTestProcess::TTestProcess(const QString& aProgram, const QStringList& aArguments, bool aCapture) {
  QString lError;
  FChild = TChildProcess::Start(aProgram, aArguments, aCapture, lError);
}

TTestProcess::~TTestProcess() {
  // Nothing is done if the start failed or the child already ended; otherwise it is killed and
  // then reaped, waiting up to 5 seconds.
  if (!FChild || FChild->WaitForEnd(0))
    return;
  TerminateApp(FChild->Handle(), 0);
  FChild->WaitForEnd(5000);
}

bool TTestProcess::Running() const {
  return FChild && !FChild->Handle().HasEnded();
}

// Records whether QEL_SYSTEMCTL_STATE was set at all, so the destructor can tell an unset variable
// from an empty one.
TStandInSystemctl::TStandInSystemctl()
    : FOldPath(qgetenv("PATH")), FOldState(qgetenv("QEL_SYSTEMCTL_STATE")),
      FHadState(qEnvironmentVariableIsSet("QEL_SYSTEMCTL_STATE")) {
  const QString lBin = FDir.path() + QStringLiteral("/bin");
  QDir().mkpath(lBin);
  QDir().mkpath(StateFolder());
  QFile::copy(QStringLiteral(QEL_TEST_SYSTEMCTL), lBin + QStringLiteral("/systemctl"));
  // ExeOwner is added so the copy can run even when the source lacks the owner execute bit.
  QFile::setPermissions(lBin + QStringLiteral("/systemctl"),
                        QFile::permissions(QStringLiteral(QEL_TEST_SYSTEMCTL)) | QFile::ExeOwner);
  // For example, PATH "/usr/bin" becomes "<tmp>/bin:/usr/bin", so this systemctl is found before
  // any other.
  qputenv("PATH", QFile::encodeName(lBin) + ':' + FOldPath);
  qputenv("QEL_SYSTEMCTL_STATE", QFile::encodeName(StateFolder()));
}

TStandInSystemctl::~TStandInSystemctl() {
  qputenv("PATH", FOldPath);
  if (FHadState)
    qputenv("QEL_SYSTEMCTL_STATE", FOldState);
  else
    qunsetenv("QEL_SYSTEMCTL_STATE");
}

void TStandInSystemctl::WriteUnit(const QString& aUnit, const QStringList& aLines) const {
  QFile lFile(StateFolder() + u'/' + aUnit);
  if (lFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
    lFile.write((aLines.join(u'\n') + u'\n').toUtf8());
}

void TStandInSystemctl::SetNoSystemd() const {
  // The empty marker file alone is the signal; a failed open is ignored.
  QFile lFile(StateFolder() + QStringLiteral("/no-systemd"));
  (void)lFile.open(QIODevice::WriteOnly);
}

QList<QStringList> TStandInSystemctl::Calls() const {
  QList<QStringList> lResult;
  QFile lFile(StateFolder() + QStringLiteral("/calls.log"));
  if (!lFile.open(QIODevice::ReadOnly))
    return lResult;
  QStringList lCall;
  // calls.log holds one argument per line, and a "--end--" line closes each call. Empty lines are
  // dropped, and arguments after the last marker are not returned. For example,
  // "is-active\nfoo\n--end--\n" gives [["is-active","foo"]].
  for (const QByteArray& lLine : lFile.readAll().split('\n')) {
    if (lLine == "--end--") {
      lResult << lCall;
      lCall.clear();
    } else if (!lLine.isEmpty())
      lCall << QString::fromUtf8(lLine);
  }
  return lResult;
}

TStandInPkexec::TStandInPkexec() : FOldPath(qgetenv("PATH")) {
  const QString lBin = FDir.path() + QStringLiteral("/bin");
  const QString lPkexec = lBin + QStringLiteral("/pkexec");
  QDir().mkpath(lBin);
  QFile::copy(QStringLiteral(QEL_TEST_PKEXEC), lPkexec);
  QFile::setPermissions(lPkexec,
                        QFile::permissions(QStringLiteral(QEL_TEST_PKEXEC)) | QFile::ExeOwner);
  qputenv("PATH", QFile::encodeName(lBin) + ':' + FOldPath);
}

TStandInPkexec::~TStandInPkexec() {
  qputenv("PATH", FOldPath);
  // QEL_PKEXEC_REFUSE is always unset here, even if it was set before this object existed.
  qunsetenv("QEL_PKEXEC_REFUSE");
}

void TStandInPkexec::SetRefuse(bool aRefuse) const {
  if (aRefuse)
    qputenv("QEL_PKEXEC_REFUSE", "1");
  else
    qunsetenv("QEL_PKEXEC_REFUSE");
}
