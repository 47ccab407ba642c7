// Fetching all 100,000 DOKUMENT rows through the logged query (fetch-all, every field read as
// text) against isql-fb running the same SELECT with its output thrown away, both on the
// embedded engine. Prints the times and their ratio with the minimum, median and maximum of
// the runs.
#include "BenchSupport.h"
#include "Qel.Rtl.FormatSettings.h"
#include "Qel.Shared.IBC.h"
#include "Qel.Shared.Modules.h"
#include "QelDokumentRows.h"
#include "QelTestDatabase.h"
#include "QelTestFolder.h"

#include <QProcess>

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;
constexpr int cRows = 100000;
const QString cSelect = QStringLiteral("SELECT * FROM DOKUMENT");

double Seconds(TClock::time_point aFrom, TClock::time_point aTo) {
  return std::chrono::duration<double>(aTo - aFrom).count();
}

// Runs a script in isql-fb, its output thrown away.
void RunIsql(const QByteArray& aScript) {
  QProcess lIsql;
  lIsql.setProcessChannelMode(QProcess::MergedChannels);
  lIsql.setStandardOutputFile(QStringLiteral("/dev/null"));
  lIsql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q")});
  lIsql.write(aScript);
  lIsql.closeWriteChannel();
  lIsql.waitForFinished(600000);
}

// The database with the application's schema and the rows; null when it cannot be made.
std::unique_ptr<TTestDatabase> CreateDatabase() {
  try {
    auto lDatabase = TTestDatabase::WithAppSchema();
    FillDokument(*lDatabase->Connect(), TDokumentRows{.Count = cRows});
    return lDatabase;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return nullptr;
  }
}

double RunOurs(const QString& aFileName, qint64& aChars, int& aRows) {
  const auto lStart = TClock::now();
  TQelIBCConnection lConnection(nullptr);
  lConnection.SetDatabase(aFileName);
  lConnection.SetUsername(QStringLiteral("SYSDBA"));
  if (!lConnection.Open(QString()))
    return -1;
  TQelIBCQuery lQuery(&lConnection);
  lQuery.SQL().SetText(cSelect);
  lQuery.SetFetchAll(true);
  lQuery.Open();
  aRows = lQuery.RecordCount();
  aChars = 0;
  for (; !lQuery.Eof(); lQuery.Next())
    for (int i = 0; i < lQuery.FieldCount(); ++i)
      aChars += lQuery.Fields(i)->AsString().size();
  lQuery.Close();
  lConnection.Close();
  return Seconds(lStart, TClock::now());
}

double RunIsqlSelect(const QString& aFileName) {
  const auto lStart = TClock::now();
  RunIsql("SET NAMES UTF8;\nCONNECT '" + aFileName.toUtf8() + "' USER 'SYSDBA';\n" +
          cSelect.toUtf8() + ";\n");
  return Seconds(lStart, TClock::now());
}

} // namespace

int main() {
  SetFormatSettings(TFormatSettings::Invariant());
  const TTestProgramFolder lFolder(QStringLiteral("bench_database"));
  TModuleTable lModules(FrameworkModules());
  lModules.Initialize();

  const auto lDatabase = CreateDatabase();
  if (!lDatabase) {
    std::fprintf(stderr, "could not create the database\n");
    return 1;
  }
  const QString lDb = lDatabase->FileName();
  RunIsqlSelect(lDb); // both start from a warm page cache
  constexpr int cRuns = 3;
  std::vector<double> lOurs, lIsql;
  qint64 lChars = 0;
  int lRows = 0;
  for (int i = 0; i < cRuns; ++i) {
    lOurs.push_back(RunOurs(lDb, lChars, lRows));
    lIsql.push_back(RunIsqlSelect(lDb));
  }
  std::printf("database: %d DOKUMENT rows fetched (%lld characters of text)\n", lRows,
              static_cast<long long>(lChars));
  PrintSpread(QStringLiteral("TQelIBCQuery"), lOurs, QStringLiteral("s"), 3);
  PrintSpread(QStringLiteral("isql-fb"), lIsql, QStringLiteral("s"), 3);
  PrintSpread(QStringLiteral("ratio ours/isql-fb"), Ratios(lOurs, lIsql), QString(), 2,
              TGoal{TGoal::gkAtMost, 1});
  lModules.Finalize();
  return 0;
}
