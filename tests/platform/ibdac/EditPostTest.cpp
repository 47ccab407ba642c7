// Edit, a field written with AsString, Post: the row goes back to its table inside the
// query's transaction, found by its primary key or by RDB$DB_KEY.
#include "Qel.Ibdac.Error.h"
#include "Qel.Ibdac.Query.h"
#include "Qel.Ibdac.Transaction.h"
#include "QelIbdacTest.h"

#include <gtest/gtest.h>

namespace {

// The three tables give Post three ways to find a row: keyed by a one-column primary key, loose
// with no key and two rows of the same name, and pair with a two-column key whose rows differ only
// in b.
const QString cSchema = QStringLiteral(
    "CREATE TABLE keyed (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20), born DATE);\n"
    "CREATE TABLE loose (name VARCHAR(20), n INTEGER);\n"
    "CREATE TABLE pair (a INTEGER NOT NULL, b VARCHAR(5) NOT NULL, v VARCHAR(20), "
    "PRIMARY KEY (a, b));\n"
    "INSERT INTO keyed VALUES (1, 'one', '2000-01-01');\n"
    "INSERT INTO keyed VALUES (2, 'two', '2000-01-02');\n"
    "INSERT INTO loose VALUES ('same', 1);\n"
    "INSERT INTO loose VALUES ('same', 2);\n"
    "INSERT INTO pair VALUES (1, 'x', 'old');\n"
    "INSERT INTO pair VALUES (1, 'y', 'old');\n");

using IbdacEditPost = TIbdacTest;

// Each case edits the second row, since Open stands on the first and Next moves one on, and the
// LIST check shows that only that row changed. The cases are: the key first or last, a table
// alias, a keyless table read with RDB$DB_KEY, and a composite key selected in a different column
// order.
TEST_F(IbdacEditPost, WritesTheCurrentRowBackByItsKey) {
  CreateDatabase(cSchema);
  const struct {
    const char* Select;
    const char* Field;
    const char* Check;
    const char* Expected;
  } cCases[] = {
      {"SELECT id, name FROM keyed ORDER BY id", "NAME",
       "SELECT LIST(name, ',') FROM (SELECT name FROM keyed ORDER BY id)", "one,Zwei"},
      {"SELECT k.name, k.id FROM keyed k ORDER BY k.id", "name",
       "SELECT LIST(name, ',') FROM (SELECT name FROM keyed ORDER BY id)", "one,Zwei"},
      {"SELECT n, name, RDB$DB_KEY FROM loose ORDER BY n", "name",
       "SELECT LIST(name, ',') FROM (SELECT name FROM loose ORDER BY n)", "same,Zwei"},
      {"SELECT b, a, v FROM pair ORDER BY b", "v",
       "SELECT LIST(v, ',') FROM (SELECT v FROM pair ORDER BY b)", "old,Zwei"},
  };
  for (const auto& c : cCases) {
    // Each pass connects afresh, which also drops the query of the pass before, and writes in its
    // own transaction, so the change reaches Db() only at the Commit.
    Connect(false, wkOwn);
    TIBCTransaction& lTransaction = Transaction();
    TIBCQuery& lQuery = Query();
    lQuery.SetFetchAll(true);
    lQuery.SQL().SetText(QString::fromUtf8(c.Select));
    lQuery.Open();
    lQuery.Next();
    lQuery.Edit();
    lQuery.FieldByName(QString::fromUtf8(c.Field))->SetAsString(QStringLiteral("Zwei"));
    EXPECT_EQ(lQuery.FieldByName(QString::fromUtf8(c.Field))->AsString(), QStringLiteral("Zwei"));
    lQuery.Post();
    EXPECT_EQ(lQuery.State(), dsBrowse);
    EXPECT_EQ(lQuery.FieldByName(QString::fromUtf8(c.Field))->AsString(), QStringLiteral("Zwei"));
    lTransaction.Commit();
    EXPECT_EQ(Db().Scalar(QString::fromUtf8(c.Check)), QString::fromUtf8(c.Expected)) << c.Select;
  }
}

// After the first Post, Db() still reads 'one', so the write waits in the uncommitted transaction.
// Rollback then undoes all three Posts, the key change from 1 to 10 included, while the query's
// buffer keeps 'again'.
TEST_F(IbdacEditPost, PostStaysInsideTheQuerysTransaction) {
  CreateDatabase(cSchema);
  Connect(false, wkOwn);
  TIBCTransaction& lTransaction = Transaction();
  TIBCQuery& lQuery = Query();
  lQuery.SQL().SetText(QStringLiteral("SELECT id, name, born FROM keyed WHERE id = 1"));
  lQuery.Open();
  lQuery.Edit();
  lQuery.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("changed"));
  lQuery.FieldByName(QStringLiteral("born"))->SetAsString(QStringLiteral("2001-02-03"));
  lQuery.Post();
  EXPECT_EQ(Db().Scalar(QStringLiteral("SELECT name FROM keyed WHERE id = 1")),
            QStringLiteral("one"));
  lQuery.Edit();
  lQuery.FieldByName(QStringLiteral("id"))->SetAsInteger(10); // the key itself may change
  lQuery.Post();
  lQuery.Edit();
  lQuery.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("again"));
  lQuery.Post(); // found by the new key
  lTransaction.Rollback();
  // Joining name and id checks both the name and the key in one value.
  EXPECT_EQ(Db().Scalar(QStringLiteral("SELECT name || id FROM keyed WHERE id = 1")),
            QStringLiteral("one1"));
  EXPECT_EQ(lQuery.FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("again"));
}

// Post refuses rows it cannot write back: keyed selected without its key, loose without
// RDB$DB_KEY, and a computed column with no table column behind it. Each message names the cause.
TEST_F(IbdacEditPost, RowsWithoutKeyOrColumnsOfNoTableAreRefused) {
  CreateDatabase(cSchema);
  Connect(false);
  const struct {
    const char* Select;
    const char* Field;
    const char* MessagePart;
  } cCases[] = {
      {"SELECT name FROM keyed", "name", "primary key"},
      {"SELECT name, n FROM loose", "name", "RDB$DB_KEY"},
      {"SELECT id, UPPER(name) AS big FROM keyed", "big", "no table column"},
  };
  for (const auto& c : cCases) {
    TIBCQuery lQuery(nullptr);
    lQuery.SetConnection(&Connection());
    lQuery.SQL().SetText(QString::fromUtf8(c.Select));
    lQuery.Open();
    lQuery.Edit();
    lQuery.FieldByName(QString::fromUtf8(c.Field))->SetAsString(QStringLiteral("x"));
    try {
      lQuery.Post();
      ADD_FAILURE() << c.Select;
    } catch (const EDatabaseError& e) {
      EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.MessagePart)))
          << e.Message().toStdString();
    }
    // The refused Post leaves the query in edit state, so Cancel still works and brings back the
    // value read at Open, which in no case is 'x'.
    EXPECT_EQ(lQuery.State(), dsEdit);
    lQuery.Cancel();
    EXPECT_NE(lQuery.FieldByName(QString::fromUtf8(c.Field))->AsString(), QStringLiteral("x"));
  }
}

} // namespace
