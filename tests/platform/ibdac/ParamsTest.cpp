// Named parameters: found outside literals and comments, matched without regard to case,
// one parameter for a repeated name, bound at every place.
#include "Qel.Ibdac.Error.h"
#include "Qel.Ibdac.Params.h"
#include "Qel.Ibdac.Query.h"
#include "QelIbdacTest.h"

#include <gtest/gtest.h>

namespace {

using IbdacParams = TIbdacTest;

// Each case gives the SQL with every marker turned into ?, and the names in order of appearance as
// written. Markers in literals, quoted names and both comment kinds stay as they are, and a plain
// ? gives an empty name. A colon before a digit is no marker, but one after a letter is, and an
// unclosed literal keeps the rest unchanged.
TEST_F(IbdacParams, MarkersOutsideLiteralsAndComments) {
  const struct {
    const char* Sql;
    const char* Final;
    QStringList Markers;
  } cCases[] = {
      {"SELECT * FROM t WHERE a = :a AND b = :B",
       "SELECT * FROM t WHERE a = ? AND b = ?",
       {"a", "B"}},
      {"WHERE x >= :aDate OR y >= :ADATE", "WHERE x >= ? OR y >= ?", {"aDate", "ADATE"}},
      {"WHERE s = ':not' AND t = 'it''s :no' AND u = :yes",
       "WHERE s = ':not' AND t = 'it''s :no' AND u = ?",
       {"yes"}},
      {"SELECT \"col:x\" FROM t WHERE v = :v_1$", "SELECT \"col:x\" FROM t WHERE v = ?", {"v_1$"}},
      {"SELECT 1 -- :c1\nFROM t /* :c2 */ WHERE a = :a",
       "SELECT 1 -- :c1\nFROM t /* :c2 */ WHERE a = ?",
       {"a"}},
      {"WHERE a = ? AND b = :b", "WHERE a = ? AND b = ?", {"", "b"}},
      {"SELECT :1, a:b FROM t", "SELECT :1, a? FROM t", {"b"}},
      {"WHERE s = 'open literal :x", "WHERE s = 'open literal :x", {}},
  };
  for (const auto& c : cCases) {
    const TParsedSql lParsed = ParseSqlParams(QString::fromUtf8(c.Sql));
    EXPECT_EQ(lParsed.Sql, QString::fromUtf8(c.Final)) << c.Sql;
    EXPECT_EQ(lParsed.Markers, c.Markers) << c.Sql;
  }
  // Passed false, the parser leaves ':b' in the returned SQL.
  EXPECT_EQ(ParseSqlParams(QStringLiteral("a = :b"), false).Sql, QStringLiteral("a = :b"));
}

// :Id and :ID share one parameter, named as first written, and each ? adds one more, so the count
// is 2 + 2 = 4.
TEST_F(IbdacParams, OneParameterPerNameKeepsValuesAcrossSqlChanges) {
  TIBCQuery lQuery(nullptr);
  lQuery.SQL().SetText(QStringLiteral("SELECT :Id, :name, :ID FROM t WHERE x = ? AND y = ?"));
  ASSERT_EQ(lQuery.ParamCount(), 4);
  EXPECT_EQ(lQuery.Params().Items(0)->Name(), QStringLiteral("Id"));
  EXPECT_EQ(lQuery.ParamByName(QStringLiteral("id")), lQuery.Params().Items(0));
  EXPECT_THROW(lQuery.ParamByName(QStringLiteral("missing")), EDatabaseError);

  lQuery.ParamByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("kept"));
  // Between BeginUpdate and EndUpdate the parameters are not rebuilt; at EndUpdate only :name is
  // left, and it keeps the value set before.
  lQuery.SQL().BeginUpdate();
  lQuery.SQL().Clear();
  lQuery.SQL().Add(QStringLiteral("SELECT :name"));
  lQuery.SQL().Add(QStringLiteral("FROM t"));
  EXPECT_EQ(lQuery.ParamCount(), 4) << "no change before EndUpdate";
  lQuery.SQL().EndUpdate();
  ASSERT_EQ(lQuery.ParamCount(), 1);
  EXPECT_EQ(lQuery.ParamByName(QStringLiteral("name"))->AsString(), QStringLiteral("kept"));
}

// One value fills both :v and :V, while :comment and ':v' add no parameter. Value 1 matches only
// row (1, 1), since (1, 2) fails b = :V; value 2 matches only (2, 2); value 3 matches none.
TEST_F(IbdacParams, RepeatedNameIsBoundEverywhere) {
  CreateDatabase(QStringLiteral("CREATE TABLE t (a INTEGER, b INTEGER, s VARCHAR(20));\n"
                                "INSERT INTO t VALUES (1, 1, ':a');\n"
                                "INSERT INTO t VALUES (1, 2, 'x');\n"
                                "INSERT INTO t VALUES (2, 2, 'y');\n"));
  Connect();
  TIBCQuery& lQuery = Query();
  lQuery.SQL().SetText(
      QStringLiteral("SELECT COUNT(*), MAX(s) FROM t WHERE a = :v AND b = :V -- AND s = :comment\n"
                     "AND s <> ':v'"));
  ASSERT_EQ(lQuery.ParamCount(), 1);
  const struct {
    int Value;
    int Count;
  } cCases[] = {{1, 1}, {2, 1}, {3, 0}};
  for (const auto& c : cCases) {
    lQuery.ParamByName(QStringLiteral("v"))->SetAsInteger(c.Value);
    lQuery.Open();
    EXPECT_EQ(lQuery.Fields(0)->AsInteger(), c.Count) << c.Value;
    lQuery.Close();
  }
}

} // namespace
