// Connecting through the embedded engine and through a server address, the bounded attach,
// and the bookkeeping of the queries and transactions of a connection.
#include "Qel.Ibdac.Connection.h"
#include "Qel.Ibdac.Error.h"
#include "Qel.Ibdac.Query.h"
#include "Qel.Ibdac.Transaction.h"
#include "QelIbdacTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using IbdacConnection = TIbdacTest;

TEST_F(IbdacConnection, ConnectStringNamesServerAndPort) {
  const struct {
    const char* Server;
    const char* Database;
    const char* Expected;
  } cCases[] = {
      {"", "/data/main.fdb", "/data/main.fdb"},
      {"localhost", "/data/main.fdb", "localhost:/data/main.fdb"},
      {"127.0.0.1/3051", "/data/main.fdb", "127.0.0.1/3051:/data/main.fdb"},
      {"srv01", "alias", "srv01:alias"},
  };
  for (const auto& c : cCases) {
    // A fresh connection for each case, so no server or database of an earlier case carries over.
    TIBCConnection lConnection(nullptr);
    lConnection.SetServer(QString::fromUtf8(c.Server));
    lConnection.SetDatabase(QString::fromUtf8(c.Database));
    EXPECT_EQ(lConnection.ConnectString(), QString::fromUtf8(c.Expected));
  }
}

TEST_F(IbdacConnection, EmbeddedConnectAndClose) {
  CreateDatabase();
  // Made by hand: its settings before the first connect are part of the test.
  TIBCConnection lConnection(nullptr);
  // These defaults are read before anything is set: dialect 3, the UTF8 charset and the class's
  // own connect timeout.
  EXPECT_EQ(lConnection.SQLDialect(), 3);
  EXPECT_EQ(lConnection.Options().Charset, QStringLiteral("UTF8"));
  EXPECT_EQ(lConnection.ConnectTimeout(), TIBCConnection::cDefaultConnectTimeout);
  lConnection.SetDatabase(Db().FileName());
  lConnection.SetUsername(QStringLiteral("SYSDBA"));
  lConnection.Options().Role = QStringLiteral("lumo"); // an unknown role is accepted
  // No password is set; the test expects the embedded attach to succeed without one.
  lConnection.SetConnected(true);
  ASSERT_TRUE(lConnection.Connected());

  TIBCQuery lQuery(nullptr);
  lQuery.SetConnection(&lConnection);
  lQuery.SQL().SetText(QStringLiteral(
      "SELECT CURRENT_USER, RDB$GET_CONTEXT('SYSTEM', 'NETWORK_PROTOCOL'), "
      "(SELECT RDB$CHARACTER_SET_NAME FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = "
      "CURRENT_CONNECTION) FROM RDB$DATABASE"));
  lQuery.Open();
  EXPECT_EQ(lQuery.Fields(0)->AsString(), QStringLiteral("SYSDBA"));
  // NETWORK_PROTOCOL is NULL when no network was used, which is how the query tells an embedded
  // attach from one through a server.
  EXPECT_TRUE(lQuery.Fields(1)->IsNull()) << "embedded, no network protocol";
  EXPECT_EQ(lQuery.Fields(2)->AsString(), QStringLiteral("UTF8"));

  lConnection.Close();
  EXPECT_FALSE(lConnection.Connected());
  EXPECT_FALSE(lQuery.Active()) << "closing the connection closes its queries";
  // Connect after Close reuses the same database, user and role.
  lConnection.Connect(); // and it opens again
  EXPECT_TRUE(lConnection.Connected());
}

TEST_F(IbdacConnection, FailedAttachRaisesFirebirdsMessage) {
  CreateDatabase();
  const struct {
    QString Database;
    QString Params;
    const char* MessagePart;
  } cCases[] = {
      {Db().Folder() + QStringLiteral("/missing.fdb"), QString(), "missing.fdb"},
      {Db().FileName(), QStringLiteral("no_such_param=1"), "no_such_param"},
      {QString(), QString(), "No database"},
  };
  // Each case must raise EDatabaseError from Connect; if Connect returns instead, the case fails,
  // and either way the connection must not count as connected afterwards.
  for (const auto& c : cCases) {
    TIBCConnection lConnection(nullptr);
    lConnection.SetDatabase(c.Database);
    lConnection.Params().SetText(c.Params);
    try {
      lConnection.Connect();
      ADD_FAILURE() << "connected to " << c.Database.toStdString();
    } catch (const EDatabaseError& e) {
      EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.MessagePart)))
          << e.Message().toStdString();
    }
    EXPECT_FALSE(lConnection.Connected());
  }
}

TEST_F(IbdacConnection, ClosedLoopbackPortFailsQuickly) {
  // The helper must return a positive port; the server string then names it after a slash.
  const int lPort = ClosedLoopbackPort();
  ASSERT_GT(lPort, 0);
  TIBCConnection lConnection(nullptr);
  lConnection.SetServer(QStringLiteral("127.0.0.1/%1").arg(lPort));
  lConnection.SetDatabase(QStringLiteral("/x.fdb"));
  lConnection.SetUsername(QStringLiteral("SYSDBA"));
  lConnection.SetPassword(QStringLiteral("masterkey"));
  // The clock starts before the attach: a refused loopback port must be reported in under five
  // seconds, not after a long wait.
  const auto lStart = std::chrono::steady_clock::now();
  try {
    lConnection.SetConnected(true);
    ADD_FAILURE() << "connected to a closed port";
  } catch (const EIBCError& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("127.0.0.1"))) << e.Message().toStdString();
    EXPECT_NE(e.ErrorCode(), 0);
  }
  EXPECT_FALSE(lConnection.Connected());
  EXPECT_LT(std::chrono::steady_clock::now() - lStart, std::chrono::seconds(5));
}

TEST_F(IbdacConnection, DataSetsFollowTheirQueries) {
  CreateDatabase();
  Connect();
  TIBCConnection* lConnection = &Connection();
  // Owned by the connection through its constructor and also attached to it, while the next query
  // is attached but owned by a unique_ptr.
  auto* lOwned = new TIBCQuery(lConnection); // freed by the connection
  lOwned->SetConnection(lConnection);
  auto lOwn = std::make_unique<TIBCQuery>(nullptr);
  lOwn->SetConnection(lConnection);
  // The transaction is owned by lOwned, not by the connection, so the connection lists one
  // component but two data sets, in the order they were attached.
  auto* lTransaction = new TIBCTransaction(lOwned);
  lTransaction->SetDefaultConnection(lConnection);
  lOwned->SetTransaction(lTransaction);
  ASSERT_EQ(lConnection->DataSetCount(), 2);
  EXPECT_EQ(lConnection->DataSets(0), lOwned);
  EXPECT_EQ(lConnection->DataSets(1), lOwn.get());
  EXPECT_EQ(lConnection->ComponentCount(), 1);

  lOwned->SQL().SetText(QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
  lOwned->Open();
  EXPECT_TRUE(lTransaction->Active());

  // Destroying the unowned query takes it off the connection's list, which leaves lOwned at index
  // 0.
  lOwn.reset();
  ASSERT_EQ(lConnection->DataSetCount(), 1);
  EXPECT_EQ(lConnection->DataSets(0), lOwned);

  auto lOutside = std::make_unique<TIBCQuery>(nullptr);
  lOutside->SetConnection(lConnection);
  // The outside query survives the disconnect but is detached from the connection, so Open then
  // raises EDatabaseError.
  Disconnect(); // frees the owned query and its transaction (rolled back)
  EXPECT_EQ(lOutside->Connection(), nullptr);
  EXPECT_THROW(lOutside->Open(), EDatabaseError);
}

} // namespace

namespace {

// A program that ends through exit() with an attachment still open (the window system gone,
// a library giving up) ends at once instead of spinning in the engine's shutdown.
TEST_F(IbdacConnection, ExitWithAnOpenAttachmentEnds) {
  CreateDatabase();
  // The child runs in its own process, so a hang in exit() cannot stop the test; it exits with 7
  // when attached and 8 when not.
  const pid_t lChild = fork();
  ASSERT_GE(lChild, 0);
  if (lChild == 0) {
    auto* lConnection = new TIBCConnection(nullptr); // left open on purpose
    lConnection->SetDatabase(Db().FileName());
    lConnection->SetUsername(QStringLiteral("SYSDBA"));
    lConnection->SetConnected(true);
    std::exit(lConnection->Connected() ? 7 : 8);
  }
  int lStatus = 0;
  pid_t lDone = 0;
  const auto lDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The parent polls every 20 ms for up to 20 s, using WNOHANG so it never blocks on the child.
  while ((lDone = waitpid(lChild, &lStatus, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < lDeadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // On timeout the child is killed and reaped; lDone stays 0, so the next check fails.
  if (lDone == 0) {
    kill(lChild, SIGKILL);
    waitpid(lChild, &lStatus, 0);
  }
  EXPECT_EQ(lDone, lChild) << "the process did not end";
  // Exit code 7 shows that the child was attached and that exit() returned normally.
  EXPECT_TRUE(WIFEXITED(lStatus) && WEXITSTATUS(lStatus) == 7);
}

} // namespace
