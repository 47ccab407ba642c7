// The logged connection, query and statement components: the fixed connection settings,
// the transaction every statement gets, reconnecting, the log entries with SQL and
// parameters, rolling back a query's own work, and the unlogged plain queries.
#include "Qel.Ibdac.Error.h"
#include "Qel.Shared.Database.h"
#include "Qel.Shared.IBC.h"
#include "Qel.Shared.Logging.Statistic.h"
#include "QelDbTest.h"
#include "QelDokumentRows.h"
#include "QelLogCapture.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

// True when any captured entry has exactly this type and text and a sender that contains
// aSenderPart. Matching the sender by part keeps the checks independent of the rest of the sender
// string. An empty capture gives false.
bool HasRecord(const TLogCapture& aLog, TLogTyp aTyp, const QString& aSenderPart,
               const QString& aText) {
  for (const TLoggingData& lData : aLog.Records())
    if (lData.FTyp == aTyp && lData.FSender.contains(aSenderPart) && lData.FText == aText)
      return true;
  return false;
}

TEST(QelIBCConnection, OpenAppliesTheConnectionSettingsAndDefaultRole) {
  const auto lDb = TTestDatabase::WithAppSchema();
  auto lConnection = NewConnection(*lDb);
  // Each setting here is the opposite of what Open applies. The expectations below therefore show
  // Open overwriting them rather than keeping what the caller chose.
  lConnection->SetAutoCommit(true);
  lConnection->SetSQLDialect(1);
  lConnection->Options().Charset = QStringLiteral("NONE");
  lConnection->Params().Add(QStringLiteral("lc_ctype=WIN1252"));
  TLogCapture lLog;

  // An empty role makes Open use the default role "lumo", and the success entry's sender names
  // that role.
  ASSERT_TRUE(lConnection->Open(QString()));
  EXPECT_FALSE(lConnection->AutoCommit());
  EXPECT_EQ(lConnection->SQLDialect(), 3);
  EXPECT_EQ(lConnection->Options().Role, QStringLiteral("lumo"));
  EXPECT_EQ(lConnection->Options().Charset, QStringLiteral("UTF8"));
  // The extra lc_ctype parameter added above is dropped, so no parameters remain.
  EXPECT_EQ(lConnection->Params().Count(), 0);
  EXPECT_TRUE(
      HasRecord(lLog, ltSuccess, QStringLiteral("Open(lumo)"), QStringLiteral("Connected")));

  // A given role is used as it is; opening again reconnects.
  ASSERT_TRUE(lConnection->Open(QStringLiteral("replication")));
  EXPECT_EQ(lConnection->Options().Role, QStringLiteral("replication"));
  EXPECT_TRUE(
      HasRecord(lLog, ltSuccess, QStringLiteral("Open(replication)"), QStringLiteral("Connected")));
}

TEST(QelIBCConnection, OpenOfAnUnreachableDatabaseReturnsFalseAfterOneAttempt) {
  // The first case builds its server address from this port, so a positive one is required.
  const int lPort = ClosedLoopbackPort();
  ASSERT_GT(lPort, 0);
  const struct {
    QString Server;
    QString Database;
  } cCases[] = {
      {QStringLiteral("127.0.0.1/%1").arg(lPort), QStringLiteral("/x.fdb")},
      {QString(), QStringLiteral("/nonexistent/folder/x.fdb")},
  };
  // One case has a server address and one has no server and a database in a folder that does not
  // exist. Both must fail the same way.
  for (const auto& c : cCases) {
    // Each case gets a fresh connection without owner and with only a user name set, so nothing
    // carries over from the case before.
    TQelIBCConnection lConnection(nullptr);
    lConnection.SetServer(c.Server);
    lConnection.SetDatabase(c.Database);
    lConnection.SetUsername(QStringLiteral("SYSDBA"));
    TLogCapture lLog;
    const auto lStart = std::chrono::steady_clock::now();
    EXPECT_FALSE(lConnection.Open(QString()));
    // Under five seconds shows that Open does not wait through repeated attempts.
    EXPECT_LT(std::chrono::steady_clock::now() - lStart, std::chrono::seconds(5));
    EXPECT_FALSE(lConnection.Connected());
    // Exactly one exception entry means one connect attempt. The database name is printed so a
    // failure shows which case it was.
    EXPECT_EQ(lLog.Count(ltError, QStringLiteral("Exception:")), 1) << c.Database.toStdString();
    // The entry keeps the text "Connected" but has the error type, and an empty role is still
    // logged as the default role.
    EXPECT_TRUE(
        HasRecord(lLog, ltError, QStringLiteral("Open(lumo)"), QStringLiteral("Connected")));
  }
}

TEST(QelIBCQuery, RunsInATransactionOfItsOwnAndLogsFailuresWithSqlAndParameters) {
  const auto lDb = TTestDatabase::WithAppSchema();
  auto lConnection = NewConnection(*lDb);
  ASSERT_TRUE(lConnection->Open(QString()));
  auto* lQuery = new TQelIBCQuery(lConnection.get()); // freed by the connection
  EXPECT_EQ(lQuery->Connection(), lConnection.get());
  // The parameter is written :adate here but looked up as aDate below, so parameter names are
  // matched without regard to case.
  lQuery->SQL().SetText(QStringLiteral("SELECT ID FROM DOKUMENT d\nWHERE d.CRE_DAT >= :adate"));
  lQuery->ParamByName(QStringLiteral("aDate"))->SetAsDateTime(EncodeDate(2024, 1, 1));
  // Opening creates the query's own active transaction, owned by the query. It is not the
  // connection's default transaction.
  lQuery->Open();
  ASSERT_NE(lQuery->Transaction(), nullptr);
  EXPECT_EQ(lQuery->Transaction()->Owner(), lQuery);
  EXPECT_TRUE(lQuery->Transaction()->Active());
  EXPECT_NE(lQuery->Transaction(), lConnection->DefaultTransaction());

  // A failing statement: an error entry with the SQL and the parameter values, raised again,
  // and no run-time entry.
  lQuery->Close();
  lQuery->SQL().SetText(QStringLiteral("SELECT NO_SUCH_COLUMN\nFROM DOKUMENT\nWHERE ID = :id"));
  // A quote and a semicolon in the value must appear unchanged in the logged trace.
  lQuery->ParamByName(QStringLiteral("id"))->SetAsString(QStringLiteral("it's; 1"));
  // The capture starts after the first open, so only the failing open's entries are counted.
  TLogCapture lLog;
  try {
    lQuery->Open();
    ADD_FAILURE() << "an unknown column was accepted";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("NO_SUCH_COLUMN"))) << e.what();
  }
  const std::vector<TLoggingData> lRecords = lLog.Records();
  // A single entry means the failure wrote no run-time entry beside the error.
  ASSERT_EQ(lRecords.size(), 1u);
  EXPECT_EQ(lRecords[0].FTyp, ltError);
  EXPECT_TRUE(lRecords[0].FSender.contains(QStringLiteral("InternalOpen")));
  // The trace is the SQL with each line break turned into CRLF, then an empty line, <PARAMS>, and
  // one name:value line for each parameter.
  EXPECT_EQ(lRecords[0].FTrace,
            QStringLiteral("SELECT NO_SUCH_COLUMN\r\nFROM DOKUMENT\r\nWHERE ID = "
                           ":id\r\n\r\n<PARAMS>\r\nid:it's; 1\r\n"));
}

TEST(QelIBCUtils, ObjectToStrShowsSqlLinesAndParameterValues) {
  // Neither statement has a connection; the text is built from SQL and parameters alone.
  TQelIBCQuery lQuery(nullptr);
  lQuery.SQL().AddStrings({QStringLiteral("SELECT *"), QStringLiteral("FROM DOKUMENT d"),
                           QStringLiteral("WHERE d.CRE_DAT >= :adate")});
  // The date is written as 2024-03-05 in the expected text below.
  lQuery.ParamByName(QStringLiteral("adate"))->SetAsDateTime(EncodeDate(2024, 3, 5));
  TQelIBCSql lSql(nullptr);
  lSql.SQL().SetText(QStringLiteral("DELETE FROM DOKUMENT"));
  TQelIBCTransaction lOther(nullptr);

  EXPECT_EQ(TQelIBCUtils::ObjectToStr(&lQuery),
            QStringLiteral("SELECT *\r\nFROM DOKUMENT d\r\nWHERE d.CRE_DAT >= :adate\r\n\r\n"
                           "<PARAMS>\r\nadate:2024-03-05\r\n"));
  // A statement without parameters gives only its SQL lines and no <PARAMS> block.
  EXPECT_EQ(TQelIBCUtils::ObjectToStr(&lSql), QStringLiteral("DELETE FROM DOKUMENT\r\n"));
  // A transaction and a null pointer both give an empty string.
  EXPECT_EQ(TQelIBCUtils::ObjectToStr(&lOther), QString());
  EXPECT_EQ(TQelIBCUtils::ObjectToStr(nullptr), QString());
}

TEST(QelIBCUtils, AClosedConnectionIsReconnectedBeforeTheStatement) {
  const auto lDb = TTestDatabase::WithAppSchema();
  auto lConnection = NewConnection(*lDb);
  ASSERT_TRUE(lConnection->Open(QString()));
  // The statement below finds the connection closed and must reconnect before it runs.
  lConnection->Close();
  TPauseCounter lPauses;
  TQelIBCQuery lQuery(lConnection.get());
  lQuery.SQL().SetText(QStringLiteral("SELECT VERSION FROM MODIFY_DB"));
  lQuery.Open();
  EXPECT_TRUE(lConnection->Connected());
  EXPECT_EQ(lQuery.Fields(0)->AsInteger(), 1);
  // One attempt, and the pause follows it.
  EXPECT_EQ(lPauses.Count(), 1);
  EXPECT_EQ(lPauses.Last(), 125);
}

TEST(QelIBCUtils, TheReconnectLoopGivesUpAfterAHundredAttemptsAndTheErrorReachesTheCaller) {
  TQelIBCConnection lConnection(nullptr);
  // No server and a file in a folder that does not exist, so every reconnect attempt fails.
  lConnection.SetDatabase(QStringLiteral("/nonexistent/folder/x.fdb"));
  TQelIBCSql lSql(&lConnection);
  lSql.SQL().SetText(QStringLiteral("DELETE FROM DOKUMENT"));
  TPauseCounter lPauses;
  TLogCapture lLog;
  // After the last attempt, the database error reaches the caller of Execute.
  EXPECT_THROW(lSql.Execute(), EDatabaseError);
  EXPECT_EQ(lPauses.Count(), 100);
  // Each of the 100 attempts pauses once and writes one error entry that names the file.
  EXPECT_EQ(lLog.Count(ltError, QStringLiteral("x.fdb")), 100);
}

TEST(QelIBCUtils, InitTransactionWithoutSenderOrConnectionRaises) {
  TQelIBCConnection lConnection(nullptr);
  TQelIBCQuery lQuery(nullptr);
  TLogCapture lLog;
  // A null sender is refused, and so is a null connection on the next line. Each refusal writes
  // one ltExcept entry, hence two below.
  EXPECT_THROW(TQelIBCUtils::InitTransaction(nullptr, &lConnection, nullptr), Exception);
  EXPECT_THROW(TQelIBCUtils::InitTransaction(&lQuery, nullptr, nullptr), Exception);
  EXPECT_EQ(lLog.Count(ltExcept, QStringLiteral("Transaction will NOT be created!")), 2);
  // A query without connection thus fails before it runs.
  lQuery.SQL().SetText(QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
  EXPECT_THROW(lQuery.Open(), Exception);
}

TEST(QelIBCUtils, ATransactionTakesItsConnectionFromItsOwner) {
  TQelIBCConnection lConnection(nullptr);
  TQelIBCQuery lQuery(&lConnection);
  TQelIBCSql lSql(&lConnection);
  TQelIBCQuery lLoose(nullptr);
  // The owner is the connection itself, a query or statement owned by it, a query without
  // connection, and no owner at all. Only the first three lead to the connection.
  const struct {
    TComponent* Owner;
    TIBCConnection* Expected;
  } cCases[] = {
      {&lConnection, &lConnection}, {&lQuery, &lConnection}, {&lSql, &lConnection},
      {&lLoose, nullptr},           {nullptr, nullptr},
  };
  for (const auto& c : cCases) {
    auto* lOwned = new TQelIBCTransaction(c.Owner);
    EXPECT_EQ(lOwned->DefaultConnection(), c.Expected);
    // A transaction with an owner is freed with that owner; only the ownerless one is deleted
    // here.
    if (!c.Owner)
      delete lOwned;
  }
}

TEST(QelIBCQuery, DestroyingRollsBackOnlyTheQuerysOwnTransaction) {
  const auto lDb = TTestDatabase::WithAppSchema();
  auto lConnection = NewConnection(*lDb);
  ASSERT_TRUE(lConnection->Open(QString()));
  const QString lInsert = QStringLiteral(
      "INSERT INTO DOKUMENT (DATEINAME, PFADNAME) VALUES (:name, 'x/') RETURNING ID");

  // Its own transaction: the insert is rolled back when the query goes.
  auto lQuery = std::make_unique<TQelIBCQuery>(lConnection.get());
  lQuery->SQL().SetText(lInsert);
  lQuery->ParamByName(QStringLiteral("name"))->SetAsString(QStringLiteral("own.pdf"));
  // Executing the INSERT starts the query's own transaction and leaves it active and uncommitted.
  lQuery->Execute();
  TIBCTransaction* lOwn = lQuery->Transaction();
  ASSERT_TRUE(lOwn && lOwn->Active());
  // Destroying the query rolls back its own transaction, and with it the own.pdf row.
  lQuery.reset();

  // A transaction the caller supplied stays active and keeps the row.
  TQelIBCTransaction lSupplied(nullptr);
  // The supplied transaction needs its connection set explicitly, because it has no owner to take
  // it from.
  lSupplied.SetDefaultConnection(lConnection.get());
  lQuery = std::make_unique<TQelIBCQuery>(lConnection.get());
  lQuery->SetTransaction(&lSupplied);
  lQuery->SQL().SetText(lInsert);
  lQuery->ParamByName(QStringLiteral("name"))->SetAsString(QStringLiteral("supplied.pdf"));
  lQuery->Execute();
  // Destroying this query does not touch the supplied transaction, which still holds the second
  // insert.
  lQuery.reset();
  ASSERT_TRUE(lSupplied.Active());
  lSupplied.Commit();

  // A separate attachment sees only committed rows, so a LIST of just supplied.pdf proves that
  // own.pdf was rolled back.
  EXPECT_EQ(lDb->Scalar(QStringLiteral("SELECT LIST(DATEINAME) FROM DOKUMENT")),
            QStringLiteral("supplied.pdf"));
}

TEST(QelIBCSql, ExecuteCountsRowsAndChangesPersistOnlyWhenCommitted) {
  const auto lDb = TTestDatabase::WithAppSchema();
  auto lConnection = NewConnection(*lDb);
  ASSERT_TRUE(lConnection->Open(QString()));
  TQelIBCSql lSql(lConnection.get());
  lSql.SQL().SetText(QStringLiteral("UPDATE MODIFY_DB SET APP_VERSION = :v"));
  lSql.ParamByName(QStringLiteral("v"))->SetAsString(QStringLiteral("2.0.0.0"));
  lSql.Execute();
  // MODIFY_DB has one row, so one row is affected, while another attachment still reads the old
  // value until the commit.
  EXPECT_EQ(lSql.RowsAffected(), 1);
  EXPECT_EQ(lDb->Scalar(QStringLiteral("SELECT APP_VERSION FROM MODIFY_DB")),
            QStringLiteral("1.0.0.1"));
  // The commit goes through the statement's own transaction.
  lSql.Transaction()->Commit();
  EXPECT_EQ(lDb->Scalar(QStringLiteral("SELECT APP_VERSION FROM MODIFY_DB")),
            QStringLiteral("2.0.0.0"));
}

TEST(QelIBCComponents, CountThemselvesInTheInstanceStatistics) {
  const auto lCount = [](const QString& aClass) {
    return TLoggingStatisticList::Instance()->Count(aClass);
  };
  // The counts are taken first, so instances alive elsewhere in the run do not change the
  // expectations.
  const int lConnections = lCount(QStringLiteral("TQelIBCConnection"));
  const int lQueries = lCount(QStringLiteral("TQelIBCQuery"));
  const int lStatements = lCount(QStringLiteral("TQelIBCSql"));
  {
    TQelIBCConnection lConnection(nullptr);
    // These two queries are created with new and freed by the connection when it leaves the block.
    new TQelIBCQuery(&lConnection);
    new TQelIBCQuery(&lConnection);
    TQelIBCSql lSql(&lConnection);
    EXPECT_EQ(lCount(QStringLiteral("TQelIBCConnection")), lConnections + 1);
    EXPECT_EQ(lCount(QStringLiteral("TQelIBCQuery")), lQueries + 2);
    EXPECT_EQ(lCount(QStringLiteral("TQelIBCSql")), lStatements + 1);
  }
  // Every count is back to its start, including the two queries the connection freed.
  EXPECT_EQ(lCount(QStringLiteral("TQelIBCConnection")), lConnections);
  EXPECT_EQ(lCount(QStringLiteral("TQelIBCQuery")), lQueries);
  EXPECT_EQ(lCount(QStringLiteral("TQelIBCSql")), lStatements);
}

TEST(QelDatabase, CreateDataSetGivesAnUnloggedQueryWithATransactionOfItsOwn) {
  const auto lDb = TTestDatabase::WithAppSchema();
  auto lConnection = NewConnection(*lDb);
  ASSERT_TRUE(lConnection->Open(QString()));
  auto lQuery = TQelDatabase::CreateDataSet(lConnection.get());
  // The query is owned by the connection, and its transaction by the query.
  EXPECT_EQ(lQuery->Owner(), lConnection.get());
  EXPECT_EQ(lQuery->Connection(), lConnection.get());
  ASSERT_NE(lQuery->Transaction(), nullptr);
  EXPECT_EQ(lQuery->Transaction()->Owner(), lQuery.get());
  EXPECT_EQ(lQuery->Transaction()->DefaultConnection(), lConnection.get());
  lQuery->SQL().SetText(QStringLiteral("SELECT VERSION FROM MODIFY_DB"));
  TLogCapture lLog;
  lQuery->Open();
  EXPECT_EQ(lQuery->Fields(0)->AsInteger(), 1);
  lQuery->Close();
  lQuery->SQL().SetText(QStringLiteral("SELECT NOTHING FROM MODIFY_DB"));
  EXPECT_THROW(lQuery->Open(), EIBCError);
  // The failed open raised EIBCError without writing any entry, unlike TQelIBCQuery, which logs
  // every failure.
  EXPECT_TRUE(lLog.Records().empty());
}

TEST(QelIBCQuery, FetchesAHundredThousandDocumentsCompletely) {
  const auto lDb = TTestDatabase::WithAppSchema();
  auto lConnection = NewConnection(*lDb);
  ASSERT_TRUE(lConnection->Open(QString()));
  FillDokument(*lConnection, TDokumentRows{.Count = 100000});
  TQelIBCQuery lQuery(lConnection.get());
  lQuery.SQL().AddStrings({QStringLiteral("SELECT *"), QStringLiteral("FROM DOKUMENT d"),
                           QStringLiteral("WHERE d.CRE_DAT >= :adate")});
  lQuery.ParamByName(QStringLiteral("aDate"))->SetAsDateTime(EncodeDate(2024, 1, 1));
  // Fetching all rows on open makes RecordCount the full count before any Next.
  lQuery.SetFetchAll(true);
  TLogCapture lLog;
  lQuery.Open();
  EXPECT_EQ(lQuery.RecordCount(), 100000);
  int lRows = 0;
  int64_t lIdSum = 0;
  for (; !lQuery.Eof(); lQuery.Next()) {
    ++lRows;
    lIdSum += lQuery.FieldByName(QStringLiteral("ID"))->AsInteger();
  }
  EXPECT_EQ(lRows, 100000);
  // 100000 * 100001 / 2 = 5000050000, the sum of the IDs 1 through 100000.
  EXPECT_EQ(lIdSum, int64_t{100000} * 100001 / 2);
  // The open took long enough for its run-time entry, which names the row count.
  EXPECT_EQ(lLog.Count(ltRunTime, QStringLiteral("Count: 100000")), 1);
}

} // namespace
