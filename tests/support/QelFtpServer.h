#pragma once
// An FTP server (tests/helpers/qel_ftp_server.py, pyftpdlib) on a free port of 127.0.0.1,
// serving a temporary folder, started as a child process and ended with the object. Users
// "qel" (lands in "/") and "pub" (lands in "/pub"), both with the password "secret".

#include "Qel.Os.Processes.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

class TFtpServer {
public:
  // aRate > 0 limits every data connection to that many bytes per second.
  explicit TFtpServer(int aRate = 0);
  ~TFtpServer();
  TFtpServer(const TFtpServer&) = delete;
  TFtpServer& operator=(const TFtpServer&) = delete;

  bool Running() const { return FPort > 0; }
  int Port() const { return FPort; }
  // The served folder, with a trailing delimiter.
  QString Root() const { return FDir.path() + u'/'; }
  // Writes a file below the served folder (creating its folder) and returns its full name.
  QString WriteFile(const QString& aRelativeName, const QByteArray& aContent) const;
  QByteArray ReadFile(const QString& aRelativeName) const;

private:
  QTemporaryDir FDir;
  std::unique_ptr<TChildProcess> FProcess;
  int FPort = 0;
};
