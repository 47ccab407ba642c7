// Reading rows: value types in both directions, fetching all rows, walking them, rows
// affected, Firebird's messages for bad SQL, and the hooks descendants wrap.
#include "Qel.Ibdac.Error.h"
#include "Qel.Ibdac.Query.h"
#include "Qel.Ibdac.SQL.h"
#include "Qel.Ibdac.Transaction.h"
#include "Qel.Rtl.Exceptions.h"
#include "QelIbdacTest.h"

#include <gtest/gtest.h>

namespace {

// One column per type the round-trip covers; id gives each row a key of its own.
const QString cTypesSchema =
    QStringLiteral("CREATE TABLE vals (id INTEGER NOT NULL PRIMARY KEY, s VARCHAR(100), c CHAR(5), "
                   "i INTEGER, big BIGINT, n NUMERIC(15,2), f DOUBLE PRECISION, d DATE, t TIME, "
                   "ts TIMESTAMP, memo BLOB SUB_TYPE TEXT, ok BOOLEAN);\n");

using IbdacQuery = TIbdacTest;

// Each case writes In into one column through a parameter and reads it back. Out is what that
// column's type makes of In: text parsed to an integer, an integer to a numeric, a timestamp cut
// to its date or its time, an unassigned variant stored as null, and a quote with a semicolon kept
// as plain text.
TEST_F(IbdacQuery, ValuesRoundTrip) {
  CreateDatabase(cTypesSchema);
  Connect();
  const TDateTime lStamp = EncodeDateTime(2026, 1, 5, 14, 7, 9, 123);
  const QString lText = QStringLiteral("Grüße, Жук, 日本 \u20ac");
  // 5000 non-ASCII characters, far longer than any VARCHAR here, go into the text blob.
  const QString lLong = QString(5000, QChar(u'\u00e4'));
  const struct {
    const char* Column;
    TVariant In;
    TVariant Out;
  } cCases[] = {
      {"s", lText, lText},
      {"s", QStringLiteral("it's; DROP TABLE vals"), QStringLiteral("it's; DROP TABLE vals")},
      {"c", QStringLiteral("ab"), QStringLiteral("ab")},
      {"i", int32_t(-42), int32_t(-42)},
      {"i", QStringLiteral("17"), int32_t(17)},
      {"big", int64_t(9000000000123), int64_t(9000000000123)},
      {"n", 1234.56, 1234.56},
      {"n", int32_t(7), 7.0},
      {"f", 0.1, 0.1},
      {"d", lStamp, EncodeDate(2026, 1, 5)},
      {"t", lStamp, EncodeTime(14, 7, 9, 123)},
      {"ts", lStamp, lStamp},
      {"ts", EncodeDate(1850, 2, 28), EncodeDate(1850, 2, 28)},
      {"memo", lLong, lLong},
      {"ok", true, true},
      {"s", TVariant::Null(), TVariant::Null()},
      {"ts", TVariant(), TVariant::Null()},
  };
  TIBCSQL& lInsert = Sql();
  TIBCQuery& lRead = Query();
  int lId = 0;
  for (const auto& c : cCases) {
    // Ids start at 1 and rise per case, so no insert hits the primary key of an earlier row.
    ++lId;
    lInsert.SQL().SetText(
        QStringLiteral("INSERT INTO vals (id, %1) VALUES (:id, :value)").arg(c.Column));
    lInsert.ParamByName(QStringLiteral("id"))->SetAsInteger(lId);
    lInsert.ParamByName(QStringLiteral("value"))->SetValue(c.In);
    lInsert.Execute();
    EXPECT_EQ(lInsert.RowsAffected(), 1);
    lRead.SQL().SetText(QStringLiteral("SELECT %1 FROM vals WHERE id = :id").arg(c.Column));
    // ID in capitals finds the :id marker, as parameter names match without regard to case.
    lRead.ParamByName(QStringLiteral("ID"))->SetAsInteger(lId);
    lRead.Open();
    const TVariant lOut = lRead.FieldByName(QString::fromUtf8(c.Column).toUpper())->AsVariant();
    EXPECT_EQ(lOut, c.Out) << c.Column << " " << lOut.AsString().toStdString() << " <> "
                           << c.Out.AsString().toStdString();
    lRead.Close();
  }
}

// A single row with s holding '12' and i null checks lookup and conversion. The quoted alias keeps
// its case yet is found as KEY, the text converts to 12, a null reads as 0 and as an empty string,
// and a memo cannot become a date. An unknown name, index 5 of five fields, or a write outside
// edit mode throws.
TEST_F(IbdacQuery, FieldsByNameAndIndexAndConversions) {
  CreateDatabase(cTypesSchema +
                 QStringLiteral("INSERT INTO vals (id, s, i, d, memo) VALUES (1, '12', "
                                "NULL, '2026-03-01', 'long text');\n"));
  Connect();
  TIBCQuery& lQuery = Query();
  lQuery.SQL().SetText(QStringLiteral("SELECT id AS \"Key\", s, i, d, memo FROM vals"));
  lQuery.Open();
  ASSERT_EQ(lQuery.FieldCount(), 5);
  EXPECT_EQ(lQuery.Fields(0)->FieldName(), QStringLiteral("Key"));
  EXPECT_EQ(lQuery.FieldByName(QStringLiteral("KEY")), lQuery.Fields(0));
  EXPECT_EQ(lQuery.FieldByName(QStringLiteral("s"))->AsInteger(), 12);
  EXPECT_TRUE(lQuery.FieldByName(QStringLiteral("I"))->IsNull());
  EXPECT_EQ(lQuery.FieldByName(QStringLiteral("i"))->AsInteger(), 0);
  EXPECT_EQ(lQuery.FieldByName(QStringLiteral("i"))->AsString(), QString());
  EXPECT_EQ(lQuery.FieldByName(QStringLiteral("d"))->AsDateTime(), EncodeDate(2026, 3, 1));
  EXPECT_EQ(lQuery.FieldByName(QStringLiteral("d"))->DataType(), ftDate);
  EXPECT_EQ(lQuery.FieldByName(QStringLiteral("memo"))->DataType(), ftMemo);
  EXPECT_EQ(lQuery.FieldByName(QStringLiteral("memo"))->AsString(), QStringLiteral("long text"));
  EXPECT_THROW(lQuery.FieldByName(QStringLiteral("memo"))->AsDateTime(), EConvertError);
  EXPECT_THROW(lQuery.FieldByName(QStringLiteral("nope")), EDatabaseError);
  EXPECT_THROW(lQuery.Fields(5), ERangeError);
  EXPECT_THROW(lQuery.Fields(1)->SetAsString(QStringLiteral("x")), EDatabaseError)
      << "writing needs edit mode";
}

// 250 rows: more than one network/fetch batch, few enough to stay fast.
const QString cRowsSchema =
    QStringLiteral("CREATE TABLE rows_t (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20));\n"
                   "EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= 250) DO BEGIN "
                   "INSERT INTO rows_t VALUES (:i, 'row ' || :i); i = i + 1; END END;\n");

// With fetch-all, RecordCount is 250 right after Open; without it only the first row is counted,
// and 250 appears once the walk reaches Eof. The walk sees every id once, in order: 1 + 2 + ... +
// 250 = 250 * 251 / 2 = 31375.
TEST_F(IbdacQuery, FetchAllCountsEveryRowAndWalksThem) {
  CreateDatabase();
  Connect();
  TIBCSQL& lSql = Sql();
  lSql.SetParamCheck(false); // the block's own variables
  // The schema's first line is the CREATE TABLE and its second the EXECUTE BLOCK; each runs as a
  // statement of its own.
  lSql.SQL().SetText(cRowsSchema.section(u'\n', 0, 0));
  lSql.Execute();
  lSql.SQL().SetText(cRowsSchema.section(u'\n', 1, 1));
  lSql.Execute();
  Connect(); // the rows are read on a connection of their own
  TIBCConnection* lConnection = &Connection();
  for (const bool lFetchAll : {true, false}) {
    TIBCQuery lQuery(lConnection);
    lQuery.SetConnection(lConnection);
    lQuery.SetFetchAll(lFetchAll);
    lQuery.SQL().SetText(
        QStringLiteral("SELECT id, name FROM rows_t WHERE id > :from ORDER BY id"));
    lQuery.ParamByName(QStringLiteral("from"))->SetAsInteger(0);
    lQuery.Open();
    EXPECT_EQ(lQuery.RecordCount(), lFetchAll ? 250 : 1);
    int lRows = 0;
    int lSum = 0;
    while (!lQuery.Eof()) {
      ++lRows;
      lSum += lQuery.FieldByName(QStringLiteral("ID"))->AsInteger();
      EXPECT_EQ(lQuery.Fields(1)->AsString(), QStringLiteral("row %1").arg(lRows));
      lQuery.Next();
    }
    EXPECT_EQ(lRows, 250);
    EXPECT_EQ(lSum, 250 * 251 / 2);
    EXPECT_EQ(lQuery.RecordCount(), 250);
    lQuery.Next(); // past the end stays there
    EXPECT_TRUE(lQuery.Eof());
    // First returns to id 1 after the walk in both modes.
    lQuery.First();
    EXPECT_EQ(lQuery.Fields(0)->AsInteger(), 1);
  }
  // With no rows the query is at Eof at once, counts 0, and its field reads as null instead of
  // throwing.
  TIBCQuery& lEmpty = Query();
  lEmpty.SetFetchAll(true);
  lEmpty.SQL().SetText(QStringLiteral("SELECT id FROM rows_t WHERE id < 0"));
  lEmpty.Open();
  EXPECT_TRUE(lEmpty.Eof());
  EXPECT_EQ(lEmpty.RecordCount(), 0);
  EXPECT_TRUE(lEmpty.Fields(0)->IsNull());
}

// Each Execute of the RETURNING insert counts one row and shows the new id from the sequence: 1,
// 2, 3. v takes 0, 1, 0, so the update for 0 touches two rows, for 1 one row, and for 5 none.
TEST_F(IbdacQuery, RowsAffectedAndExecuteOfAQuery) {
  CreateDatabase(QStringLiteral("CREATE TABLE t (id INTEGER NOT NULL PRIMARY KEY, v INTEGER);\n"
                                "CREATE SEQUENCE g;\n"));
  Connect();
  TIBCQuery& lQuery = Query();
  lQuery.SQL().SetText(QStringLiteral("INSERT INTO t VALUES (NEXT VALUE FOR g, :v) RETURNING id"));
  for (int i = 0; i < 3; ++i) {
    lQuery.ParamByName(QStringLiteral("v"))->SetAsInteger(i % 2);
    lQuery.Execute();
    EXPECT_EQ(lQuery.RowsAffected(), 1);
    EXPECT_EQ(lQuery.FieldByName(QStringLiteral("id"))->AsInteger(), i + 1) << "RETURNING row";
  }
  TIBCSQL& lUpdate = Sql();
  lUpdate.SQL().SetText(QStringLiteral("UPDATE t SET v = v + 10 WHERE v = :v"));
  const struct {
    int V;
    int64_t Rows;
  } cCases[] = {{0, 2}, {1, 1}, {5, 0}};
  for (const auto& c : cCases) {
    lUpdate.ParamByName(QStringLiteral("v"))->SetAsInteger(c.V);
    lUpdate.Execute();
    EXPECT_EQ(lUpdate.RowsAffected(), c.Rows) << c.V;
  }
  lQuery.SQL().SetText(QStringLiteral("DELETE FROM t"));
  EXPECT_THROW(lQuery.Open(), EDatabaseError) << "no rows to open";
  EXPECT_EQ(Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM t")), QStringLiteral("3"))
      << "a refused Open does not run the statement";
  // Execute runs the DELETE, counts the 3 rows and, having no result set, leaves the query closed.
  lQuery.Execute();
  EXPECT_EQ(lQuery.RowsAffected(), 3);
  EXPECT_FALSE(lQuery.Active());
}

// With auto-commit the default transaction has ended after Execute, yet the returned memo still
// reads as text and the row is committed, so the blob was read before the commit.
TEST_F(IbdacQuery, ReturnedBlobIsReadBeforeTheAutomaticCommit) {
  CreateDatabase(QStringLiteral("CREATE TABLE t (id INTEGER, memo BLOB SUB_TYPE TEXT);\n"));
  Connect(true);
  TIBCQuery& lQuery = Query();
  lQuery.SQL().SetText(QStringLiteral("INSERT INTO t VALUES (1, 'Grüße') RETURNING memo"));
  lQuery.Execute();
  EXPECT_EQ(lQuery.FieldByName(QStringLiteral("MEMO"))->AsString(), QStringLiteral("Grüße"));
  EXPECT_FALSE(Connection().DefaultTransaction()->Active());
  EXPECT_EQ(Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM t")), QStringLiteral("1"));
}

// Both values sit as raw bytes in a column without a character set. The first is expected to read
// as UTF-8; the second, not taken as UTF-8, reads through the Windows code page.
TEST_F(IbdacQuery, TextWithoutCharacterSetReadsAsUtf8OrElseAsTheWindowsCodePage) {
  // Written by this port (UTF-8) and by a Windows program (its code page).
  CreateDatabase(QStringLiteral(
      "CREATE TABLE t (id INTEGER, v VARCHAR(20) CHARACTER SET NONE);\n"
      "INSERT INTO t VALUES (1, CAST(x'C3A4' AS VARCHAR(20) CHARACTER SET NONE));\n"
      "INSERT INTO t VALUES (2, CAST(x'E480' AS VARCHAR(20) CHARACTER SET NONE));\n"));
  Connect();
  TIBCQuery& lQuery = Query();
  lQuery.SQL().SetText(QStringLiteral("SELECT v FROM t ORDER BY id"));
  lQuery.SetFetchAll(true);
  lQuery.Open();
  EXPECT_EQ(lQuery.FieldByName(QStringLiteral("V"))->AsString(), QStringLiteral("ä"));
  lQuery.Next();
  EXPECT_EQ(lQuery.FieldByName(QStringLiteral("V"))->AsString(), QStringLiteral("ä€"));
}

// An empty MessagePart marks a statement that must succeed: the first insert of id 1, which makes
// the next one fail on the primary key. Each failure raises EIBCError with a nonzero code.
TEST_F(IbdacQuery, BadSqlRaisesFirebirdsMessage) {
  CreateDatabase(QStringLiteral("CREATE TABLE t (id INTEGER NOT NULL PRIMARY KEY);\n"));
  Connect();
  const struct {
    const char* Sql;
    const char* MessagePart;
  } cCases[] = {
      {"SELEC * FROM t", "Token unknown"},
      {"SELECT * FROM no_such_table", "NO_SUCH_TABLE"},
      {"INSERT INTO t VALUES (1)", ""}, // fine the first time
      {"INSERT INTO t VALUES (1)", "PRIMARY"},
      {"SELECT CAST('abc' AS INTEGER) FROM RDB$DATABASE", "conversion error"},
  };
  TIBCQuery& lQuery = Query();
  for (const auto& c : cCases) {
    lQuery.SQL().SetText(QString::fromUtf8(c.Sql));
    if (!*c.MessagePart) {
      lQuery.Execute();
      continue;
    }
    try {
      lQuery.Execute();
      ADD_FAILURE() << c.Sql;
    } catch (const EIBCError& e) {
      EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.MessagePart)))
          << e.Message().toStdString();
      EXPECT_NE(e.ErrorCode(), 0);
    }
    EXPECT_TRUE(Connection().Connected()) << "an SQL error keeps the connection";
  }
}

// Descendants wrap the hooks; the base work runs inside them.
class TTracingQuery : public TIBCQuery {
public:
  using TIBCQuery::TIBCQuery;
  QStringList Trace;

protected:
  // The base open runs in DoInternalOpen, so 'opened' records the rows already counted.
  void InternalOpen() override {
    Trace << QStringLiteral("open");
    DoInternalOpen();
    Trace << QStringLiteral("opened %1").arg(RecordCount());
  }
  // Records the iteration count and offset the query passes in, then does the base work.
  void InternalExecute(int aIters, int aOffset) override {
    Trace << QStringLiteral("execute %1 %2").arg(aIters).arg(aOffset);
    TIBCQuery::InternalExecute(aIters, aOffset);
  }
};

class TTracingSQL : public TIBCSQL {
public:
  using TIBCSQL::TIBCSQL;
  QStringList Trace;
  // Replaces Execute itself and calls DoExecute for the base work, so RowsAffected is known for
  // the second entry.
  void Execute() override {
    Trace << QStringLiteral("execute");
    DoExecute();
    Trace << QStringLiteral("rows %1").arg(RowsAffected());
  }
};

// Across SetActive(true), Close and Execute, the trace holds one open that counts 1 row, then one
// execute of 1 iteration at offset 0, and the query ends active. After Close, Open alone goes
// through InternalOpen with no execute.
TEST_F(IbdacQuery, OpenAndExecuteGoThroughTheHooks) {
  CreateDatabase(QStringLiteral("CREATE TABLE t (id INTEGER);\n"));
  Connect();
  TTracingSQL lSql(nullptr);
  lSql.SetConnection(&Connection());
  lSql.SQL().SetText(QStringLiteral("INSERT INTO t VALUES (1)"));
  lSql.Execute();
  EXPECT_EQ(lSql.Trace, QStringList({"execute", "rows 1"}));

  TTracingQuery lQuery(nullptr);
  lQuery.SetConnection(&Connection());
  lQuery.SetFetchAll(true);
  lQuery.SQL().SetText(QStringLiteral("SELECT id FROM t"));
  lQuery.SetActive(true);
  lQuery.Close();
  lQuery.Execute();
  EXPECT_EQ(lQuery.Trace, QStringList({"open", "opened 1", "execute 1 0"}));
  EXPECT_TRUE(lQuery.Active());
  lQuery.Trace.clear();
  lQuery.Close();
  lQuery.Open();
  EXPECT_EQ(lQuery.Trace, QStringList({"open", "opened 1"}));
}

} // namespace
