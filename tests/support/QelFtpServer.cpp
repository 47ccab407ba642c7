/*
 * Runs the Python FTP server script as a child process serving the temporary folder, and polls its
 * output for a "PORT <n>" line to learn the port. Running() stays false if the start fails, the
 * script ends, or no port appears within 10 seconds. WriteFile and ReadFile reach the served files
 * directly on disk, not through FTP.
 */
#include "QelFtpServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

namespace {
constexpr int cStartTimeoutMs = 10000;
constexpr int cStopTimeoutMs = 3000;
} // namespace

TFtpServer::TFtpServer(int aRate) {
  QStringList lArgs{QStringLiteral(QEL_TEST_FTP_SERVER), QStringLiteral("--root"), FDir.path()};
  if (aRate > 0)
    lArgs << QStringLiteral("--rate") << QString::number(aRate);
  QString lError;
  FProcess = TChildProcess::Start(QStringLiteral("/usr/bin/python3"), lArgs, true, lError);
  if (!FProcess)
    return;
  static const QRegularExpression cPort(QStringLiteral("PORT (\\d+)"));
  QElapsedTimer lTimer;
  lTimer.start();
  // Polls every 20 ms; WaitForEnd(0) ends the loop early once the script has exited, leaving FPort
  // at 0.
  while (lTimer.elapsed() < cStartTimeoutMs && !FProcess->WaitForEnd(0)) {
    const auto lMatch = cPort.match(QString::fromUtf8(FProcess->ReadOutput()));
    if (lMatch.hasMatch()) {
      // For example, output "PORT 2121" sets FPort to 2121, which makes Running() true.
      FPort = lMatch.captured(1).toInt();
      return;
    }
    QThread::msleep(20);
  }
}

TFtpServer::~TFtpServer() {
  if (FProcess && !FProcess->Ended()) {
    TerminateApp(FProcess->Handle(), cStopTimeoutMs);
    FProcess->WaitForEnd(cStopTimeoutMs);
  }
}

QString TFtpServer::WriteFile(const QString& aRelativeName, const QByteArray& aContent) const {
  // Root() ends with '/', so "a/b.txt" becomes <root>/a/b.txt; if the open fails, the name is
  // still returned and nothing is written.
  const QString lName = Root() + aRelativeName;
  QDir().mkpath(QFileInfo(lName).path());
  QFile lFile(lName);
  if (lFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
    lFile.write(aContent);
  return lName;
}

QByteArray TFtpServer::ReadFile(const QString& aRelativeName) const {
  QFile lFile(Root() + aRelativeName);
  // A missing or unreadable file gives an empty array, the same as an empty file.
  return lFile.open(QIODevice::ReadOnly) ? lFile.readAll() : QByteArray();
}
