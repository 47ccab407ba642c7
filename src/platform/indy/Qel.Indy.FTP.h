#pragma once
// An FTP client over libcurl with the events a transfer endpoint needs: begin, progress and end
// of every transfer with byte counts, and an abort that the progress callback turns into the
// end of the running transfer. Passive mode; one curl handle per client, kept (with its control
// connection) while the client is connected. The current directory is the client's own: a
// list of names below the server's root that every request names in full, so a change of
// directory is a test that the directory can be listed.

#include "Qel.Indy.Curl.h"

#include <QString>
#include <QStringList>
#include <cstdint>

class TIdFTP final : public TIdCurlConnection {
public:
  TIdFTP();
  // Frees the handle, which closes the control connection.
  ~TIdFTP() override;
  TIdFTP(const TIdFTP&) = delete;
  TIdFTP& operator=(const TIdFTP&) = delete;

  QString ClassName() const override { return QStringLiteral("TIdFTP"); }
  QString UnitName() const override { return QStringLiteral("Qel.Indy.FTP"); }

  void SetHost(const QString& aValue) { FHost = aValue; }
  const QString& Host() const { return FHost; }
  void SetPort(int aValue) { FPort = aValue; }
  void SetUsername(const QString& aValue) { FUsername = aValue; }
  void SetPassword(const QString& aValue) { FPassword = aValue; }
  // Explicit TLS on the control and the data connection (FTPS).
  void SetUseTls(bool aValue) { FUseTls = aValue; }
  // Logs in and learns the directory the server put us in. Raises EIdException.
  void Connect();

  // The names in the current directory (NLST), without "." and "..".
  void List(QStringList& aNames);
  // The server's size of the file (SIZE), -1 when the server does not tell.
  int64_t Size(const QString& aName);
  // Retrieves aName of the current directory into aLocalFile (created or truncated). Raises
  // EIdAbortedTransfer after an abort, EIdException for every other failure, also for a file
  // that arrived shorter than the server announced.
  void Get(const QString& aName, const QString& aLocalFile);
  // Stores aLocalFile as aName in the current directory, replacing a file of that name. The
  // file is stored under the hidden name "." + aName + ".part" and renamed when complete; a
  // failed or aborted transfer deletes it again and leaves a file aName as it was.
  void Put(const QString& aLocalFile, const QString& aName);
  // Changes into the sub-directory aDir after checking that it can be listed.
  void ChangeDir(const QString& aDir);
  // Changes to the parent directory; nothing at the server's root.
  void ChangeDirUp();
  // The current directory as an absolute path ("/" at the server's root).
  QString RetrieveCurrentDir() const;

private:
  void Prepare(const QString& aUrl) override;
  // Forgets the current directory with the connection.
  void Released() override;
  QString Url(const QString& aName, bool aIsDirectory) const;
  // Deletes a remote file; failures are ignored.
  void RemoveQuietly(const QString& aPath);

  QString FHost;
  int FPort = 21;
  QString FUsername;
  QString FPassword;
  bool FUseTls = false;
  QStringList FDirs;
};
