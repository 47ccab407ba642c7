// Administration through a private Firebird server: shutdown and online confirmed by
// attachments refused and accepted again, the users of two attachments, disconnecting another
// client, and the restore on a server whose files this machine cannot rename (a database
// known to the server by an alias): a proof copy first, then the restore over the database.
#include "../database/AdminTest.h"

#include "Qel.Ibdac.Error.h"
#include "Qel.Ibdac.Query.h"
#include "Qel.Shared.Database.Admin.h"
#include "Qel.Shared.IBC.h"
#include "Qel.Shared.Logging.h"
#include "QelDokumentRows.h"
#include "QelLogCapture.h"
#include "QelPrivateServer.h"
#include "QelTestDatabase.h"

#include <QDateTime>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// One private server for the whole suite; each test gets a database of its own, created by
// the test user and filled with the application's schema and 200 documents.
class TServerDatabase {
public:
  explicit TServerDatabase(TPrivateServer& aServer) : FServer(aServer) {
    static int lNumber = 0;
    FFile = FServer.DatabaseFile(QStringLiteral("admin%1.fdb").arg(++lNumber));
    FStarted = FServer.Running() && FServer.CreateDatabase(FFile);
    if (!FStarted)
      return;
    FConfig = std::make_unique<TAdminConfig>(
        FServer.ServerName(), FFile, TPrivateServer::UserName(), TPrivateServer::Password());
    TQelIBCConnection lConnection(nullptr);
    FStarted = (*FConfig)->Connect(&lConnection);
    if (FStarted) {
      RunSqlScript(lConnection, AppSchemaScript());
      FillDokument(lConnection, TDokumentRows{.Count = 200});
    }
  }
  bool Started() const { return FStarted; }
  TPrivateServer& Server() { return FServer; }
  const QString& File() const { return FFile; }
  TConfigDatabaseData* Config() const { return &**FConfig; }

  // A connection of the test user to aDatabase through the server, open.
  std::unique_ptr<TIBCConnection> Connect(const QString& aDatabase = QString()) const {
    auto lConnection = std::make_unique<TIBCConnection>(nullptr);
    lConnection->SetServer(FServer.ServerName());
    lConnection->SetDatabase(aDatabase.isEmpty() ? FFile : aDatabase);
    lConnection->SetUsername(TPrivateServer::UserName());
    lConnection->SetPassword(TPrivateServer::Password());
    lConnection->Connect();
    return lConnection;
  }
  int Rows(const QString& aDatabase = QString()) const {
    const auto lConnection = Connect(aDatabase);
    TIBCQuery lQuery(nullptr);
    lQuery.SetConnection(lConnection.get());
    lQuery.SQL().SetText(QStringLiteral("SELECT COUNT(*) FROM DOKUMENT"));
    lQuery.Open();
    return lQuery.Fields(0)->AsInteger();
  }

private:
  TPrivateServer& FServer;
  QString FFile;
  bool FStarted = false;
  std::unique_ptr<TAdminConfig> FConfig;
};

class DatabaseAdminServer : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    FSharedServer = std::make_unique<TPrivateServer>();
    FSharedServer->Start();
  }
  static void TearDownTestSuite() { FSharedServer.reset(); }
  static TPrivateServer& Server() { return *FSharedServer; }

private:
  static inline std::unique_ptr<TPrivateServer> FSharedServer;
};

// Whether an attachment to aDb is refused because the database is shut down; false when it
// opens.
bool Refused(const TServerDatabase& aDb) {
  try {
    aDb.Connect();
    return false;
  } catch (const EIBCError& e) {
    EXPECT_TRUE(e.IsDatabaseShutdown()) << e.Message().toStdString();
    return true;
  }
}

TEST_F(DatabaseAdminServer, ShutdownRefusesASecondAttachmentAndOnlineAcceptsThemAgain) {
  TServerDatabase lDb(Server());
  ASSERT_TRUE(lDb.Started());
  lDb.Config()->SetShutdownSupported(true);
  TLogCapture lLog;
  ASSERT_TRUE(lDb.Config()->Shutdown());
  EXPECT_TRUE(lLog.Contains(ltSuccess, QStringLiteral("after 0 trys")));
  {
    // Single-user: the owner's one attachment, and no second one.
    const auto lFirst = lDb.Connect();
    EXPECT_TRUE(Refused(lDb));
  }
  ASSERT_TRUE(lDb.Config()->BringDatabaseOnline());
  const auto lFirst = lDb.Connect();
  const auto lSecond = lDb.Connect();
  EXPECT_TRUE(lSecond->Connected());
  EXPECT_EQ(lDb.Rows(), 200);
}

TEST_F(DatabaseAdminServer, ARefusedShutdownIsAFailureAfterFourRequests) {
  ASSERT_TRUE(Server().Running());
  // A database of another owner: the test user may attach, but not shut it down.
  const QString lFile = Server().DatabaseFile(QStringLiteral("foreign.fdb"));
  ASSERT_TRUE(CreateEmbeddedDatabase(lFile));
  const TAdminConfig lConfig(Server().ServerName(), lFile, TPrivateServer::UserName(),
                             TPrivateServer::Password());
  lConfig->SetShutdownSupported(true);
  TLogCapture lLog;
  EXPECT_FALSE(lConfig->Shutdown());
  EXPECT_EQ(lLog.Count(ltInformation, QStringLiteral("Try shutting down")), 4);
  EXPECT_EQ(lLog.Count(ltError, QStringLiteral("| Exception:")), 4);
  EXPECT_TRUE(lLog.Contains(ltError, QStringLiteral("after 3 trys")));
  EXPECT_TRUE(lConfig->Connected());
}

TEST_F(DatabaseAdminServer, UsersAreListedOncePerAttachment) {
  TServerDatabase lDb(Server());
  ASSERT_TRUE(lDb.Started());
  const auto lOther = lDb.Connect();
  EXPECT_EQ(lDb.Config()->DatabaseUsers(), (QStringList{"TESTER", "TESTER"}));
  EXPECT_EQ(lDb.Config()->DatabaseUserCount(), 2);
}

TEST_F(DatabaseAdminServer, DisconnectClientsEndsTheOtherConnections) {
  TServerDatabase lDb(Server());
  ASSERT_TRUE(lDb.Started());
  const auto lOther = lDb.Connect();
  TLogCapture lLog;
  ASSERT_TRUE(lDb.Config()->DisconnectClients());
  EXPECT_TRUE(lLog.Contains(ltInformation, QStringLiteral("kill applications...")));
  EXPECT_TRUE(lLog.Contains(ltInformation, QStringLiteral("deleting attachements...")));
  TIBCQuery lQuery(nullptr);
  lQuery.SetConnection(lOther.get());
  lQuery.SQL().SetText(QStringLiteral("SELECT COUNT(*) FROM DOKUMENT"));
  try {
    lQuery.Open();
    ADD_FAILURE() << "the other connection still works";
  } catch (const EIBCError& e) {
    EXPECT_TRUE(e.IsConnectionLost()) << e.Message().toStdString();
  }
  // The caller's own shared connection stays.
  EXPECT_EQ(lDb.Config()->DatabaseUsers(), (QStringList{"TESTER", "TESTER"}));
}

TEST_F(DatabaseAdminServer, ADatabaseOnlyTheServerKnowsIsRestoredThroughAProofCopy) {
  TServerDatabase lDb(Server());
  ASSERT_TRUE(lDb.Started());
  // The server knows the database by an alias: no file of this machine.
  const QString lRoot = QFileInfo(lDb.File()).absolutePath();
  {
    QFile lAliases(lRoot + QStringLiteral("/databases.conf"));
    ASSERT_TRUE(lAliases.open(QIODevice::WriteOnly));
    lAliases.write(QStringLiteral("admin_alias = %1\n").arg(lDb.File()).toUtf8());
    // The server reads the file again when its time stamp changes, to the second: the file
    // was written when the server started, maybe within this very second.
    ASSERT_TRUE(lAliases.setFileTime(QDateTime::currentDateTime().addSecs(2),
                                     QFileDevice::FileModificationTime));
  }
  // The server takes a new alias in a moment of its own, not at once.
  bool lAliasKnown = false;
  for (int i = 0; i < 60 && !lAliasKnown; ++i) {
    try {
      lAliasKnown = lDb.Rows(QStringLiteral("admin_alias")) >= 0;
    } catch (const std::exception&) {
      QThread::msleep(50);
    }
  }
  // The private server does not always read its alias file again (it compares time stamps to
  // the second); without the alias this case cannot be made, which is no fault of the code.
  if (!lAliasKnown)
    GTEST_SKIP() << "the private server did not take the new alias";
  const TAdminConfig lConfig(lDb.Server().ServerName(), QStringLiteral("admin_alias"),
                             TPrivateServer::UserName(), TPrivateServer::Password());
  const QString lBackup = lRoot + QStringLiteral("/srv.gbk");
  {
    const TLogCapture lBackupLog;
    const bool lBackedUp = lConfig->Backup(lBackup);
    if (!lBackedUp)
      for (const TLoggingData& lRecord : lBackupLog.Records())
        if (lRecord.FTyp >= ltWarning)
          ADD_FAILURE() << lRecord.FText.toStdString();
    ASSERT_TRUE(lBackedUp);
  }
  ASSERT_EQ(lDb.Rows(QStringLiteral("admin_alias")), 200);
  {
    const auto lConnection = lDb.Connect();
    RunSqlScript(*lConnection, QStringLiteral("DELETE FROM DOKUMENT;"));
  }
  const QStringList lFiles = FolderEntries(lRoot);
  TLogCapture lLog;
  ASSERT_TRUE(lConfig->Restore(lBackup));
  EXPECT_EQ(lDb.Rows(), 200);
  EXPECT_TRUE(lLog.Contains(ltInformation, QStringLiteral("_proof_")));
  EXPECT_TRUE(lLog.Contains(ltInformation, QStringLiteral("The proof copy opened")));
  EXPECT_EQ(FolderEntries(lRoot), lFiles);

  // A truncated backup does not restore: the proof copy fails, the database stays.
  QFile lFile(lBackup);
  ASSERT_TRUE(lFile.resize(lFile.size() / 2));
  {
    const auto lConnection = lDb.Connect();
    RunSqlScript(*lConnection, QStringLiteral("DELETE FROM DOKUMENT WHERE ID > 50;"));
  }
  lLog.Clear();
  EXPECT_FALSE(lConfig->Restore(lBackup));
  EXPECT_EQ(lDb.Rows(), 50);
  EXPECT_EQ(FolderEntries(lRoot), lFiles);
  EXPECT_TRUE(lLog.Contains(ltInformation, QStringLiteral("was left as it was")));
}

TEST_F(DatabaseAdminServer, ABackupFileOfTheServerIsNotTouchedHere) {
  TServerDatabase lDb(Server());
  ASSERT_TRUE(lDb.Started());
  // A folder this machine does not have: the file is the server's business.
  const QString lBackup = QStringLiteral("/qel-no-such-folder/srv.gbk");
  TLogCapture lLog;
  EXPECT_FALSE(lDb.Config()->Backup(lBackup));
  EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/qel-no-such-folder")));
  EXPECT_TRUE(lLog.Contains(ltInformation, QStringLiteral("is on the server")));
  EXPECT_FALSE(lDb.Config()->Restore(lBackup));
  EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/qel-no-such-folder")));
  EXPECT_EQ(lDb.Rows(), 200);
}

} // namespace
