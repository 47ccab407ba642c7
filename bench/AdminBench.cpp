// Backup and restore of a database of about 100 MB through the administration functions
// (TConfigDatabaseData::Backup and ::Restore: the services of the embedded engine, the backup
// under a temporary name, the restore into a new file with its check and the exchange) against
// gbak -b and gbak -c of the same database, side by side. Prints the times and their ratios.
#include "Qel.Os.Folders.h"
#include "Qel.Os.Process.h"
#include "Qel.Rtl.FormatSettings.h"
#include "Qel.Shared.Config.Database.Data.h"
#include "Qel.Shared.Modules.h"
#include "Qel.Shared.PathsAndFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <functional>

namespace {

using TClock = std::chrono::steady_clock;
// Rows of about 300 bytes: some 100 MB of database.
constexpr int cRows = 230000;

// Fractional seconds between two clock readings, e.g. 1500 ms gives 1.5.
double Seconds(TClock::time_point aFrom, TClock::time_point aTo) {
  return std::chrono::duration<double>(aTo - aFrom).count();
}

// Merged channels put error messages into the output that is checked and printed below. The wait
// is limited to 1 800 000 ms (30 minutes); a timeout counts as failure.
bool Run(const QString& aProgram, const QStringList& aArguments, const QByteArray& aInput = {}) {
  QProcess lProcess;
  lProcess.setProcessChannelMode(QProcess::MergedChannels);
  lProcess.start(aProgram, aArguments);
  if (!aInput.isEmpty())
    lProcess.write(aInput);
  // Closing standard input lets a program that reads its script from it, such as isql-fb, reach
  // the end of input instead of waiting for more.
  lProcess.closeWriteChannel();
  if (!lProcess.waitForFinished(1800000))
    return false;
  const QByteArray lOutput = lProcess.readAll();
  // The output is searched as well as the exit code, so a failed statement reported by isql-fb
  // also makes the step fail.
  if (lProcess.exitCode() != 0 || lOutput.contains("Statement failed")) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(aProgram), lOutput.constData());
    return false;
  }
  return true;
}

bool CreateDatabase(const QString& aFileName) {
  QFile lSchema(QStringLiteral(QEL_SQL_DIR "/schema.sql"));
  if (!lSchema.open(QIODevice::ReadOnly))
    return false;
  // The script first creates the database with 8192-byte pages and then runs the schema file
  // inside it.
  QByteArray lScript = "SET NAMES UTF8;\nCREATE DATABASE '" + aFileName.toUtf8() +
                       "' USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;\n" +
                       lSchema.readAll();
  // SET TERM switches the terminator to ^ so the semicolons inside EXECUTE BLOCK do not end it
  // early. Row i = 205 gets 'doc_205.pdf' in 'folder_5/' (MOD over 100 folders), a 200-character
  // padded description, and a date 205 minutes after the start.
  lScript +=
      QStringLiteral("SET TERM ^ ;\n"
                     "EXECUTE BLOCK AS DECLARE i INTEGER = 0; BEGIN\n"
                     "  WHILE (i < %1) DO BEGIN\n"
                     "    INSERT INTO DOKUMENT (DATEINAME, PFADNAME, BEZEICHNUNG, CRE_DAT)\n"
                     "    VALUES ('doc_' || :i || '.pdf', 'folder_' || MOD(:i, 100) || '/',\n"
                     "      'Dokument ' || :i || ' ' || LPAD('', 200, UUID_TO_CHAR(GEN_UUID())),\n"
                     "      DATEADD(:i MINUTE TO TIMESTAMP '2024-01-01 00:00:00'));\n"
                     "    i = i + 1;\n"
                     "  END\n"
                     "END^\n"
                     "SET TERM ; ^\nCOMMIT;\n")
          .arg(cRows)
          .toUtf8();
  return Run(QStringLiteral("isql-fb"), {QStringLiteral("-q")}, lScript);
}

double Timed(const std::function<bool()>& aStep) {
  const auto lStart = TClock::now();
  // A failed step returns -1 instead of a duration and is still added to the sums in main.
  if (!aStep()) {
    std::fprintf(stderr, "a step failed\n");
    return -1;
  }
  return Seconds(lStart, TClock::now());
}

} // namespace

int main() {
  SetFormatSettings(TFormatSettings::Invariant());
  QTemporaryDir lDir;
  // Every file the benchmark makes lives under the temporary folder, which is removed together
  // with lDir.
  const QString lRoot = lDir.path() + u'/';
  QDir().mkpath(lRoot + QStringLiteral("Prog/Bin"));
  SetApplicationFileNameOverride(lRoot + QStringLiteral("Prog/Bin/bench_admin"));
  SetCommonAppDataFolderOverride(lRoot + QStringLiteral("Common"));
  TModuleTable lModules(FrameworkModules());
  lModules.Initialize();

  const QString lDb = lRoot + QStringLiteral("bench.fdb");
  const QString lGbakBackup = lRoot + QStringLiteral("gbak.gbk");
  const QString lGbakRestored = lRoot + QStringLiteral("gbak.fdb");
  if (!CreateDatabase(lDb)) {
    std::fprintf(stderr, "could not create the database\n");
    return 1;
  }
  const QString lIni = lRoot + QStringLiteral("app.ini");
  // The file is created empty before it is handed to the configuration.
  QFile(lIni).open(QIODevice::WriteOnly);
  auto lConfig = TIniData::Create<TConfigDatabaseData>(TPathsAndFiles::AddFile(lIni, true, false));
  lConfig->SetDatabase(lDb);
  lConfig->SetUserName(QStringLiteral("SYSDBA"));
  lConfig->SetPassword(QStringLiteral("masterkey"));

  const QString lSysdba = QStringLiteral("SYSDBA");
  const auto lGbakB = [&] {
    // Each gbak run starts without the output file of the run before.
    QFile::remove(lGbakBackup);
    return Run(QStringLiteral("gbak"),
               {QStringLiteral("-b"), QStringLiteral("-user"), lSysdba, lDb, lGbakBackup});
  };
  const auto lGbakC = [&] {
    QFile::remove(lGbakRestored);
    return Run(QStringLiteral("gbak"),
               {QStringLiteral("-c"), QStringLiteral("-page_size"), QStringLiteral("8192"),
                QStringLiteral("-user"), lSysdba, lGbakBackup, lGbakRestored});
  };
  // One untimed backup reads the database once, so the first timed run does not pay for a cold
  // cache.
  lGbakB(); // both start from a warm page cache
  constexpr int cRuns = 3;
  double lOurBackup = 0, lGbakBackupTime = 0, lOurRestore = 0, lGbakRestoreTime = 0;
  // The four steps alternate within each run, so slow periods of a shared machine fall on both
  // sides.
  for (int i = 0; i < cRuns; ++i) {
    lOurBackup += Timed([&] { return lConfig->Backup(); });
    lGbakBackupTime += Timed(lGbakB);
    lOurRestore += Timed([&] { return lConfig->Restore(); });
    lGbakRestoreTime += Timed(lGbakC);
  }
  // Sizes are in decimal megabytes (bytes / 1e6).
  std::printf("admin: database of %.1f MB, backup of %.1f MB, %d runs each\n",
              QFileInfo(lDb).size() / 1e6, QFileInfo(lConfig->BackupFileName()).size() / 1e6,
              cRuns);
  std::printf("  Backup:   %.3f s per run, gbak -b: %.3f s, ratio %.2f (goal: at most 1.1)\n",
              lOurBackup / cRuns, lGbakBackupTime / cRuns, lOurBackup / lGbakBackupTime);
  std::printf("  Restore:  %.3f s per run, gbak -c: %.3f s, ratio %.2f (goal: at most 1.1)\n",
              lOurRestore / cRuns, lGbakRestoreTime / cRuns, lOurRestore / lGbakRestoreTime);
  // The configuration object is released before the modules are finalized.
  lConfig.reset();
  lModules.Finalize();
  return 0;
}
