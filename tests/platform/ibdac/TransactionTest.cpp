// Explicit transactions: what a second connection sees after commit and rollback, a
// transaction shared by a query and a statement, and one owned by its query.
#include "Qel.Ibdac.Error.h"
#include "Qel.Ibdac.Query.h"
#include "Qel.Ibdac.SQL.h"
#include "Qel.Ibdac.Transaction.h"
#include "QelIbdacTest.h"

#include <gtest/gtest.h>

namespace {

const QString cSchema =
    QStringLiteral("CREATE TABLE t (id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(10));\n");

// Counts rows as the separate test connection sees them, so only committed work is counted.
QString Count(const TTestDatabase& aDb) {
  return aDb.Scalar(QStringLiteral("SELECT COUNT(*) FROM t"));
}

using IbdacTransaction = TIbdacTest;

TEST_F(IbdacTransaction, CommitShowsRollbackDropsTheWork) {
  CreateDatabase(cSchema);
  Connect(false, wkOwn);
  TIBCTransaction& lTransaction = Transaction();
  TIBCSQL& lInsert = Sql();
  lInsert.SQL().SetText(QStringLiteral("INSERT INTO t VALUES (:id, 'x')"));

  // Rollback runs first, then commit. Seen is the count the other connection must report after
  // each ending.
  const struct {
    bool Commit;
    const char* Seen;
  } cCases[] = {{false, "0"}, {true, "1"}};
  // Each pass inserts a new id, 1 and then 2, so the committed row never clashes with the
  // rolled-back one.
  int lId = 0;
  for (const auto& c : cCases) {
    lTransaction.StartTransaction();
    // Starting a transaction that is already running is refused.
    EXPECT_THROW(lTransaction.StartTransaction(), EDatabaseError);
    lInsert.ParamByName(QStringLiteral("id"))->SetAsInteger(++lId);
    lInsert.Execute();
    EXPECT_TRUE(lTransaction.Active());
    // In the commit pass this is still 0, because id 1 was rolled back in the first pass.
    EXPECT_EQ(Count(Db()), QStringLiteral("0")) << "nothing seen before the end";
    if (c.Commit)
      lTransaction.Commit();
    else
      lTransaction.Rollback();
    EXPECT_FALSE(lTransaction.Active());
    EXPECT_EQ(Count(Db()), QString::fromUtf8(c.Seen));
  }
  // After the last commit no transaction is running, so ending it either way is refused.
  EXPECT_THROW(lTransaction.Commit(), EDatabaseError);
  EXPECT_THROW(lTransaction.Rollback(), EDatabaseError);
}

TEST_F(IbdacTransaction, AutoCommitOffLeavesTheDefaultTransactionOpen) {
  CreateDatabase(cSchema);
  // With autocommit on, id 1 is committed at once. With it off, id 2 stays in the open default
  // transaction until Close drops it, so only "1" remains.
  for (const bool lAutoCommit : {true, false}) {
    Connect(lAutoCommit);
    TIBCSQL& lInsert = Sql();
    lInsert.SQL().SetText(
        QStringLiteral("INSERT INTO t VALUES (%1, 'x')").arg(lAutoCommit ? 1 : 2));
    lInsert.Execute();
    EXPECT_EQ(Connection().DefaultTransaction()->Active(), !lAutoCommit);
    Connection().Close(); // rolls back what was not committed
  }
  EXPECT_EQ(Db().Scalar(QStringLiteral("SELECT LIST(id) FROM t")), QStringLiteral("1"));
}

TEST_F(IbdacTransaction, AutoCommitCommitsEveryStatementWhoeverStartedTheTransaction) {
  // Each way leaves the default transaction running before the insert: a query, a prepared
  // statement, a statement that failed.
  enum TBefore { bfQuery, bfPrepare, bfFailure };
  // Each pass builds a fresh database holding row 1, so a final count of 2 means the insert of row
  // 2 was committed.
  for (const TBefore lBefore : {bfQuery, bfPrepare, bfFailure}) {
    SCOPED_TRACE(static_cast<int>(lBefore));
    CreateDatabase(cSchema + QStringLiteral("INSERT INTO t VALUES (1, 'a');\n"));
    Connect(true);
    TIBCQuery& lQuery = Query();
    lQuery.SQL().SetText(QStringLiteral("SELECT v FROM t"));
    TIBCSQL& lInsert = Sql();
    lInsert.SQL().SetText(QStringLiteral("INSERT INTO t VALUES (2, 'b')"));
    if (lBefore == bfQuery)
      lQuery.Open(); // left open: its cursor goes on after the commit
    if (lBefore == bfPrepare)
      lInsert.Prepare();
    if (lBefore == bfFailure) {
      TIBCSQL lBad(nullptr);
      lBad.SetConnection(&Connection());
      lBad.SQL().SetText(QStringLiteral("INSERT INTO t VALUES (1, 'duplicate')"));
      // Row 1 already exists, so this insert fails on its key inside the default transaction.
      EXPECT_THROW(lBad.Execute(), EIBCError);
    }
    lInsert.Execute();
    if (lBefore == bfQuery) {
      EXPECT_TRUE(lQuery.Active());
      EXPECT_EQ(lQuery.FieldByName(QStringLiteral("V"))->AsString(), QStringLiteral("a"));
    }
    // Closing rolls back whatever was left uncommitted, so the count below shows that autocommit
    // committed the insert.
    Connection().Close();
    EXPECT_EQ(Count(Db()), QStringLiteral("2"));
  }
}

TEST_F(IbdacTransaction, SharedByQueryAndStatement) {
  CreateDatabase(cSchema + QStringLiteral("INSERT INTO t VALUES (1, 'a');\n"));
  // The statement and the query both work in the transaction of Transaction(), so the query reads
  // the uncommitted update.
  Connect(false, wkOwn);
  TIBCTransaction& lTransaction = Transaction();
  TIBCSQL& lUpdate = Sql();
  lUpdate.SQL().SetText(QStringLiteral("UPDATE t SET v = :v"));
  TIBCQuery& lQuery = Query();
  lQuery.SQL().SetText(QStringLiteral("SELECT v FROM t"));

  lUpdate.ParamByName(QStringLiteral("v"))->SetAsString(QStringLiteral("b"));
  lUpdate.Execute(); // starts the transaction
  lQuery.Open();
  EXPECT_EQ(lQuery.Fields(0)->AsString(), QStringLiteral("b")) << "the query sees its own work";
  // The other connection still sees the old value until the commit.
  EXPECT_EQ(Db().Scalar(QStringLiteral("SELECT v FROM t")), QStringLiteral("a"));
  lTransaction.Commit();
  EXPECT_TRUE(lQuery.Active()) << "fetched rows stay readable";
  EXPECT_EQ(lQuery.Fields(0)->AsString(), QStringLiteral("b"));
  EXPECT_EQ(Db().Scalar(QStringLiteral("SELECT v FROM t")), QStringLiteral("b"));
}

TEST_F(IbdacTransaction, OwnedByItsQueryAndRolledBackWithIt) {
  CreateDatabase(cSchema);
  Connect(false);
  // Made by hand: who owns whom is the point here.
  TIBCConnection* lConnection = &Connection();
  // The connection owns the query and the query owns the transaction, so freeing the query frees
  // the transaction with it.
  auto lQuery = std::make_unique<TIBCQuery>(lConnection);
  lQuery->SetConnection(lConnection);
  auto* lTransaction = new TIBCTransaction(lQuery.get());
  lTransaction->SetDefaultConnection(lConnection);
  lQuery->SetTransaction(lTransaction);
  lQuery->SQL().SetText(QStringLiteral("INSERT INTO t VALUES (1, 'x')"));
  lQuery->Execute();
  EXPECT_TRUE(lTransaction->Active());
  // The connection of an active transaction can't be changed.
  EXPECT_THROW(lTransaction->SetDefaultConnection(nullptr), EDatabaseError);
  lQuery.reset(); // frees the transaction, which rolls back
  // The freed query is no longer among the connection's components.
  EXPECT_EQ(lConnection->ComponentCount(), 0);
  // The insert was never committed, so the other connection finds no row.
  EXPECT_EQ(Count(Db()), QStringLiteral("0"));

  // A transaction freed while a query reads in it leaves the query with its rows.
  TIBCQuery lReader(nullptr);
  lReader.SetConnection(lConnection);
  {
    // lShort is destroyed at the end of this block while lReader is still open. Because lReader
    // was declared first, it outlives lShort.
    TIBCTransaction lShort(nullptr);
    lShort.SetDefaultConnection(lConnection);
    lReader.SetTransaction(&lShort);
    lReader.SQL().SetText(QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
    lReader.Open();
  }
  // Freeing the transaction clears the query's reference to it, yet the fetched row stays
  // readable.
  EXPECT_EQ(lReader.Transaction(), nullptr);
  EXPECT_EQ(lReader.Fields(0)->AsInteger(), 1);
}

} // namespace
