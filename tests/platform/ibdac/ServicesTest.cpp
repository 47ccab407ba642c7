// The services of the embedded engine: backup and restore read to the end of their output,
// the error of a failed request raised from the output with the attachment closed, shutdown
// and bringing online.
#include "Qel.Ibdac.Connection.h"
#include "Qel.Ibdac.Error.h"
#include "Qel.Ibdac.Query.h"
#include "Qel.Ibdac.Services.h"

#include "QelTestDatabase.h"

#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

namespace {

void SetCredentials(TIBCService& aService) {
  aService.Params().Clear();
  aService.Params().Add(QStringLiteral("user_name=SYSDBA"));
  aService.Params().Add(QStringLiteral("password=masterkey"));
}

// Starts the request and reads its output to the end; the error text of a failed run (raised
// by the start when the service failed at once, else by the output), empty for success.
QString RunToEnd(TIBCBackupRestoreService& aService, QStringList& aLines) {
  try {
    aService.ServiceStart();
    while (!aService.Eof()) {
      const QString lLine = aService.GetNextLine();
      if (!aService.Eof())
        aLines << lLine;
    }
  } catch (const EIBCError& e) {
    return e.Message().isEmpty() ? QStringLiteral("?") : e.Message();
  }
  return QString();
}

const QString cSchema = QStringLiteral("CREATE TABLE T (I INTEGER);\nINSERT INTO T VALUES (7);\n");

QString Backup(const TTestDatabase& aDb, const QString& aFile, QStringList& aLines) {
  TIBCBackupService lService(nullptr);
  SetCredentials(lService);
  lService.SetDatabase(aDb.FileName());
  lService.SetVerbose(true);
  lService.Attach();
  EXPECT_TRUE(lService.Active());
  lService.BackupFile().Add(aFile);
  return RunToEnd(lService, aLines);
}

QString Restore(const QString& aBackup, const QString& aDatabase, bool aReplace,
                QStringList& aLines) {
  TIBCRestoreService lService(nullptr);
  SetCredentials(lService);
  lService.SetVerbose(true);
  lService.SetPageSize(8192);
  if (aReplace)
    lService.Options() = {roReplace};
  lService.Attach();
  lService.BackupFile().Add(aBackup);
  lService.Database().Add(aDatabase);
  return RunToEnd(lService, aLines);
}

TEST(IbdacServices, BackupAndRestoreReadTheirOutputToTheEnd) {
  const TTestDatabase lDb(cSchema);
  const QString lBackup = lDb.Folder() + QStringLiteral("/t.gbk");
  QStringList lLines;
  ASSERT_EQ(Backup(lDb, lBackup, lLines), QString());
  EXPECT_GT(lLines.size(), 5);
  EXPECT_GT(QFileInfo(lBackup).size(), 0);

  const QString lRestored = lDb.Folder() + QStringLiteral("/restored.fdb");
  lLines.clear();
  ASSERT_EQ(Restore(lBackup, lRestored, false, lLines), QString());
  EXPECT_GT(lLines.size(), 5);
  TIBCConnection lConnection(nullptr);
  lConnection.SetDatabase(lRestored);
  lConnection.SetUsername(QStringLiteral("SYSDBA"));
  lConnection.Connect();
  TIBCQuery lQuery(nullptr);
  lQuery.SetConnection(&lConnection);
  lQuery.SQL().SetText(QStringLiteral("SELECT I FROM T"));
  lQuery.Open();
  EXPECT_EQ(lQuery.Fields(0)->AsInteger(), 7);
  lQuery.Close();
  lConnection.Close();

  // Without the replace option an existing database is not overwritten.
  lLines.clear();
  EXPECT_NE(Restore(lBackup, lRestored, false, lLines), QString());
  lLines.clear();
  EXPECT_EQ(Restore(lBackup, lRestored, true, lLines), QString());
}

TEST(IbdacServices, AFailedRequestRaisesItsErrorAndClosesTheAttachment) {
  const TTestDatabase lDb(cSchema);
  const QString lGarbage = lDb.Folder() + QStringLiteral("/garbage.gbk");
  QFile lFile(lGarbage);
  ASSERT_TRUE(lFile.open(QIODevice::WriteOnly));
  lFile.write(QByteArray(100000, 'x'));
  lFile.close();

  TIBCBackupService lBackup(nullptr);
  SetCredentials(lBackup);
  lBackup.SetDatabase(lDb.Folder() + QStringLiteral("/missing.fdb"));
  lBackup.BackupFile().Add(lDb.Folder() + QStringLiteral("/missing.gbk"));
  lBackup.Attach();
  QStringList lLines;
  EXPECT_TRUE(RunToEnd(lBackup, lLines).contains(QStringLiteral("missing.fdb")));
  EXPECT_FALSE(lBackup.Active());
  EXPECT_TRUE(lBackup.Eof());

  lLines.clear();
  EXPECT_FALSE(
      Restore(lGarbage, lDb.Folder() + QStringLiteral("/new.fdb"), false, lLines).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(lDb.Folder() + QStringLiteral("/new.fdb")));

  // Parameters the service manager does not know are refused before anything is sent.
  TIBCBackupService lUnknown(nullptr);
  lUnknown.Params().Add(QStringLiteral("colour=blue"));
  EXPECT_THROW(lUnknown.Attach(), EDatabaseError);
  EXPECT_FALSE(lUnknown.Active());
}

TEST(IbdacServices, ATruncatedBackupDoesNotWaitForInput) {
  // Enough rows that the file ends in the middle of the data.
  const TTestDatabase lDb(cSchema + QStringLiteral("SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE n "
                                                   "INTEGER = 0; BEGIN WHILE (n < 5000) DO BEGIN "
                                                   "INSERT INTO T VALUES (:n); n = n + 1; END "
                                                   "END^\nSET TERM ; ^\n"));
  const QString lBackup = lDb.Folder() + QStringLiteral("/t.gbk");
  QStringList lLines;
  ASSERT_EQ(Backup(lDb, lBackup, lLines), QString());
  QFile lFile(lBackup);
  ASSERT_TRUE(lFile.resize(lFile.size() / 2));
  // Standard input is a terminal nobody types at: a pipe that stays open and silent.
  int lPipe[2];
  ASSERT_EQ(::pipe2(lPipe, O_CLOEXEC), 0);
  const int lSavedStdin = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  ::dup2(lPipe[0], STDIN_FILENO);
  auto lRestore = std::async(std::launch::async, [&] {
    QStringList lOutput;
    return Restore(lBackup, lDb.Folder() + QStringLiteral("/cut.fdb"), false, lOutput);
  });
  if (lRestore.wait_for(std::chrono::seconds(30)) == std::future_status::timeout) {
    ADD_FAILURE() << "the restore waited for input";
    // The end of the input lets it go on (a line would make it ask again).
    ::close(lPipe[1]);
    lPipe[1] = -1;
  }
  lRestore.get();
  ::dup2(lSavedStdin, STDIN_FILENO);
  ::close(lSavedStdin);
  ::close(lPipe[0]);
  if (lPipe[1] >= 0)
    ::close(lPipe[1]);
  // The input in place again is the test's own.
  struct stat lStat {};
  ASSERT_EQ(::fstat(STDIN_FILENO, &lStat), 0);
  EXPECT_FALSE(S_ISFIFO(lStat.st_mode) && lStat.st_ino == 0);
}

TEST(IbdacServices, ShutdownAndOnlineChangeTheDatabaseState) {
  const TTestDatabase lDb(cSchema);
  const auto lMode = [&] {
    return lDb.Scalar(QStringLiteral("SELECT MON$SHUTDOWN_MODE FROM MON$DATABASE")).toInt();
  };
  TIBCConfigService lConfig(nullptr);
  SetCredentials(lConfig);
  lConfig.SetDatabase(lDb.FileName());
  lConfig.Attach();
  lConfig.ShutdownDatabase(smForced, 0, soSingle);
  EXPECT_TRUE(lConfig.Active());
  EXPECT_EQ(lMode(), 2);
  // A second request fails (the database is shut down already) and closes the attachment.
  EXPECT_THROW(lConfig.ShutdownDatabase(smForced, 0, soSingle), EIBCError);
  EXPECT_FALSE(lConfig.Active());
  lConfig.Attach();
  lConfig.BringDatabaseOnline(soNormal);
  EXPECT_EQ(lMode(), 0);
  EXPECT_THROW(lConfig.BringDatabaseOnline(soNormal), EIBCError);
}

} // namespace
