// Administration of a database of the embedded engine: backup and restore (a round trip, bad
// backups that leave the database as it was, a backup that fails half-way and leaves the old
// one, a database in use), the cross-check with gbak, the file summaries, the attached users
// and the test copy.
#include "AdminTest.h"

#include "Qel.Ibdac.Query.h"
#include "Qel.Shared.Database.Admin.h"
#include "QelDbTest.h"
#include "QelDokumentRows.h"
#include "QelLogCapture.h"

#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

// The user and password that every TAdminConfig in these tests is built with; the gbak calls
// further down pass only the user.
const QString cSysdba = QStringLiteral("SYSDBA");
const QString cMasterkey = QStringLiteral("masterkey");

// The filling connection goes out of scope on return, so the caller gets a database with no
// attachment of this helper's left open. ADatabaseInUseIsNotReplaced shows that a live attachment
// makes Restore refuse.
std::unique_ptr<TTestDatabase> FilledDatabase(int aRows) {
  auto lDb = TTestDatabase::WithAppSchema();
  auto lConnection = lDb->Connect();
  FillDokument(*lConnection, TDokumentRows{.Count = aRows});
  return lDb;
}

// Counts through the test database's own Scalar query, not the admin config's shared connection,
// so it reads the file as it stands after a restore.
int DokumentRows(const TTestDatabase& aDb) {
  return aDb.Scalar(QStringLiteral("SELECT COUNT(*) FROM DOKUMENT")).toInt();
}

// The backup name the tests expect: test.gbk in the database's folder, beside test.fdb. The
// round-trip test asserts that the configuration derives the same path.
QString BackupOf(const TTestDatabase& aDb) {
  return aDb.Folder() + QStringLiteral("/test.gbk");
}

// Truncate matters for the shorter contents in the bad-backup cases, the empty one above all: no
// tail of the earlier backup may stay behind. An ASSERT here ends only this helper, not the
// calling test.
void WriteFile(const QString& aName, const QByteArray& aContent) {
  QFile lFile(aName);
  ASSERT_TRUE(lFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
  lFile.write(aContent);
}

// A text as the log keeps it (double quotes become apostrophes).
QString Logged(const QString& aText) {
  return TLoggingUtils::CleanText(aText);
}

// Returns an empty array when the file cannot be opened, so a missing backup reads as no bytes
// rather than as an error.
QByteArray ReadFile(const QString& aName) {
  QFile lFile(aName);
  return lFile.open(QIODevice::ReadOnly) ? lFile.readAll() : QByteArray();
}

TEST(DatabaseAdmin, OnlyTheEngineAndTheLoopbackServerAreThisMachine) {
  const struct {
    const char* Server;
    bool Local;
  } cCases[] = {
      {"", true},
      {"localhost", true},
      {"LocalHost/3051", true},
      {"127.0.0.1", true},
      {"127.0.0.1/3050", true},
      {"::1", true},
      {"srv01", false},
      {"srv01/3050", false},
      {"192.168.1.10", false},
      {"localhost.example.invalid", false},
  };
  // The server text is streamed into the failure message so a failing row names itself.
  for (const auto& c : cCases)
    EXPECT_EQ(TDatabaseAdmin::IsThisMachine(QString::fromUtf8(c.Server)), c.Local) << c.Server;
}

TEST(DatabaseAdmin, BackupThenRestoreBringsBackTheRowsAndLeavesNoStrayFiles) {
  const auto lDb = FilledDatabase(500);
  const TAdminConfig lConfig(QString(), lDb->FileName(), cSysdba, cMasterkey);
  // Every later file check looks at BackupOf, so the derived name must match it before anything
  // else is judged.
  ASSERT_EQ(lConfig->BackupFileName(), BackupOf(*lDb));
  TLogCapture lLog;
  ASSERT_TRUE(lConfig->Backup());
  EXPECT_GT(QFileInfo(BackupOf(*lDb)).size(), 0);
  EXPECT_TRUE(
      lLog.Contains(ltInformation, Logged(QStringLiteral("Backup Database \".%1\" to \"%2\" ...")
                                              .arg(lDb->FileName(), BackupOf(*lDb)))));
  EXPECT_TRUE(lLog.Contains(ltSuccess, Logged(QStringLiteral("Database \".%1\" backuped to \"%2\"")
                                                  .arg(lDb->FileName(), BackupOf(*lDb)))));

  // Rows added after the backup are gone after the restore.
  lDb->Exec(QStringLiteral("DELETE FROM DOKUMENT WHERE ID <= 100;"));
  // 500 rows less those with ID up to 100 leaves 400. Asserting it proves the delete reached the
  // file, so the restored 500 can only come from the backup.
  ASSERT_EQ(DokumentRows(*lDb), 400);
  lLog.Clear();
  // The program's own shared connection does not stand in the way; it opens again after.
  ASSERT_TRUE(lConfig->Con()->Connected());
  // The shared connection is open at this point (asserted above), and the restore must still go
  // through.
  ASSERT_TRUE(lConfig->Restore());
  EXPECT_EQ(DokumentRows(*lDb), 500);
  // Querying through the config's own shared connection shows that it was reopened after the
  // restore and sees the restored 500 rows.
  TQelIBCQuery lQuery(lConfig->Con());
  lQuery.SQL().SetText(QStringLiteral("SELECT COUNT(*) FROM DOKUMENT"));
  lQuery.Open();
  EXPECT_EQ(lQuery.Fields(0)->AsInteger(), 500);
  lQuery.Close();
  // FolderEntries is sorted by name. Exactly these two entries means the restore left no working
  // or temporary file in the folder.
  EXPECT_EQ(FolderEntries(lDb->Folder()), (QStringList{"test.fdb", "test.gbk"}));
  EXPECT_TRUE(
      lLog.Contains(ltSuccess, Logged(QStringLiteral("Database \".%1\" restored from \"%2\"!")
                                          .arg(lDb->FileName(), BackupOf(*lDb)))));

  // A second backup replaces the first one; still no stray file.
  lDb->Exec(QStringLiteral("DELETE FROM DOKUMENT;"));
  // Hashed after all rows are gone but before the second backup, so a differing hash shows the
  // file was rewritten rather than kept.
  const QByteArray lFirst = FileHash(BackupOf(*lDb));
  ASSERT_TRUE(lConfig->Backup());
  EXPECT_NE(FileHash(BackupOf(*lDb)), lFirst);
  EXPECT_EQ(FolderEntries(lDb->Folder()), (QStringList{"test.fdb", "test.gbk"}));
  // Restoring the second backup brings back the empty table, not the 500 rows of the first one.
  ASSERT_TRUE(lConfig->Restore());
  EXPECT_EQ(DokumentRows(*lDb), 0);
}

TEST(DatabaseAdmin, ABadBackupLeavesTheDatabaseByteForByteAsItWas) {
  const auto lDb = FilledDatabase(300);
  const TAdminConfig lConfig(QString(), lDb->FileName(), cSysdba, cMasterkey);
  ASSERT_TRUE(lConfig->Backup());
  const QByteArray lGood = ReadFile(BackupOf(*lDb));
  QByteArray lRandom(lGood.size(), '\0');
  // A fixed seed of 17 makes the random case the same bytes on every run. The buffer has the good
  // backup's length, so it fails on content, not size.
  QRandomGenerator lRandomBytes(17);
  for (char& c : lRandom)
    c = static_cast<char>(lRandomBytes.bounded(256));
  const struct {
    const char* Name;
    QByteArray Content;
  } cCases[] = {
      {"truncated to half", lGood.left(lGood.size() / 2)},
      {"cut after the header", lGood.left(600)},
      {"random bytes", lRandom},
      {"empty", QByteArray()},
  };
  for (const auto& c : cCases) {
    SCOPED_TRACE(c.Name);
    // Each case overwrites the one backup path, so the folder must still hold just the two files
    // afterwards.
    WriteFile(BackupOf(*lDb), c.Content);
    // Hashed per case right before the restore. Equal hashes afterwards show the failed restore
    // never wrote to the database file, which the row count alone would not prove.
    const QByteArray lBefore = FileHash(lDb->FileName());
    TLogCapture lLog;
    EXPECT_FALSE(lConfig->Restore());
    EXPECT_EQ(FileHash(lDb->FileName()), lBefore);
    EXPECT_EQ(DokumentRows(*lDb), 300);
    EXPECT_EQ(FolderEntries(lDb->Folder()), (QStringList{"test.fdb", "test.gbk"}));
    // For every broken backup an error containing "restored from" must reach the log.
    EXPECT_TRUE(lLog.Contains(ltError, QStringLiteral("restored from")));
  }
}

// No backup was ever made here. Restore must give up before logging its "Restore Database" start
// message, change no byte of the database and create no backup file.
TEST(DatabaseAdmin, ARestoreFromAMissingFileStartsNothing) {
  const auto lDb = FilledDatabase(10);
  const TAdminConfig lConfig(QString(), lDb->FileName(), cSysdba, cMasterkey);
  const QByteArray lBefore = FileHash(lDb->FileName());
  TLogCapture lLog;
  EXPECT_FALSE(lConfig->Restore());
  EXPECT_FALSE(lLog.Contains(ltInformation, QStringLiteral("Restore Database")));
  EXPECT_EQ(FileHash(lDb->FileName()), lBefore);
  EXPECT_EQ(FolderEntries(lDb->Folder()), QStringList{"test.fdb"});
}

TEST(DatabaseAdmin, ADatabaseInUseIsNotReplaced) {
  const auto lDb = FilledDatabase(50);
  const TAdminConfig lConfig(QString(), lDb->FileName(), cSysdba, cMasterkey);
  ASSERT_TRUE(lConfig->Backup());
  lDb->Exec(QStringLiteral("DELETE FROM DOKUMENT;"));
  {
    // lUser is a second attachment that lives until the closing brace, so the restore inside the
    // block meets a database in use.
    const auto lUser = lDb->Connect();
    TLogCapture lLog;
    EXPECT_FALSE(lConfig->Restore());
    EXPECT_TRUE(lLog.Contains(ltError, QStringLiteral("is in use")));
    EXPECT_EQ(FolderEntries(lDb->Folder()), (QStringList{"test.fdb", "test.gbk"}));
  }
  // The refused restore did not touch the data: the table is still as emptied after the backup.
  EXPECT_EQ(DokumentRows(*lDb), 0);
  // The backup was fine: once nobody is attached the restore goes through.
  EXPECT_TRUE(lConfig->Restore());
  // The same backup now restores all 50 rows, so the earlier refusal came from the attachment
  // alone.
  EXPECT_EQ(DokumentRows(*lDb), 50);
}

TEST(DatabaseAdmin, ARestoreCreatesAMissingDatabase) {
  const auto lDb = FilledDatabase(20);
  const TAdminConfig lConfig(QString(), lDb->FileName(), cSysdba, cMasterkey);
  ASSERT_TRUE(lConfig->Backup());
  // With the database file gone, the restore must build it anew from the backup.
  ASSERT_TRUE(QFile::remove(lDb->FileName()));
  EXPECT_TRUE(lConfig->Restore());
  EXPECT_EQ(DokumentRows(*lDb), 20);
  EXPECT_EQ(FolderEntries(lDb->Folder()), (QStringList{"test.fdb", "test.gbk"}));
}

// 3 MiB, the file-size limit of the child process. The parent test asserts its database is larger
// than twice this, 6 MiB, so the backup is expected to outgrow it.
constexpr rlim_t cChildFileSizeLimit = 3 * 1024 * 1024;

// The half of the next test that runs in a process of its own, under a file-size limit that
// the backup outgrows: started by that test only.
TEST(DatabaseAdminChild, BackupUnderAFileSizeLimit) {
  // The variable is set only by the parent test. In an ordinary run it is empty and this test
  // skips.
  const QByteArray lDatabase = qgetenv("QEL_ADMIN_CHILD_DATABASE");
  if (lDatabase.isEmpty())
    GTEST_SKIP() << "only run by DatabaseAdmin.AFailedBackupLeavesThePreviousBackup";
  // By default a write beyond RLIMIT_FSIZE raises SIGXFSZ and ends the process. Ignored, the write
  // fails instead, so Backup can return false and the test can report.
  std::signal(SIGXFSZ, SIG_IGN);
  // Above the engine's own shared-memory files, which a lower limit would break.
  const rlimit lLimit{cChildFileSizeLimit, cChildFileSizeLimit};
  // Soft and hard limit are both 3 MiB and apply to this whole process, the embedded engine
  // included.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lLimit), 0);
  const TAdminConfig lConfig(QString(), QString::fromUtf8(lDatabase), cSysdba, cMasterkey);
  TLogCapture lLog;
  EXPECT_FALSE(lConfig->Backup());
  // The service's own error (the file grew beyond the limit) is in the log.
  EXPECT_TRUE(lLog.Contains(ltError, QStringLiteral("| Exception:")));
}

TEST(DatabaseAdmin, AFailedBackupLeavesThePreviousBackup) {
  const auto lDb = FilledDatabase(150000);
  const TAdminConfig lConfig(QString(), lDb->FileName(), cSysdba, cMasterkey);
  // An old backup, smaller than the limit the child runs under.
  WriteFile(BackupOf(*lDb), QByteArray("the previous backup"));
  const QByteArray lBefore = FileHash(BackupOf(*lDb));
  ASSERT_GT(QFileInfo(lDb->FileName()).size(), 2 * static_cast<qint64>(cChildFileSizeLimit));

  QProcess lChild;
  QProcessEnvironment lEnvironment = QProcessEnvironment::systemEnvironment();
  lEnvironment.insert(QStringLiteral("QEL_ADMIN_CHILD_DATABASE"), lDb->FileName());
  lChild.setProcessEnvironment(lEnvironment);
  lChild.setProcessChannelMode(QProcess::MergedChannels);
  // /proc/self/exe starts this same test binary again, filtered to the child test alone. The
  // inserted variable tells it which database to back up.
  lChild.start(QStringLiteral("/proc/self/exe"),
               {QStringLiteral("--gtest_filter=DatabaseAdminChild.BackupUnderAFileSizeLimit")});
  // Waits up to 120 seconds. If the child hangs, the assert ends the test instead of reading
  // partial output.
  ASSERT_TRUE(lChild.waitForFinished(120000));
  const QByteArray lOutput = lChild.readAll();
  EXPECT_EQ(lChild.exitCode(), 0) << lOutput.toStdString();
  // A skipped child also exits with 0, but gtest prints "[  SKIPPED ]" for it, so the OK line
  // shows the child test really ran and passed.
  EXPECT_TRUE(lOutput.contains("[       OK ]")) << lOutput.toStdString();
  // The failed backup left the old file byte for byte, and the next line shows no partial or
  // temporary file next to it.
  EXPECT_EQ(FileHash(BackupOf(*lDb)), lBefore);
  EXPECT_EQ(FolderEntries(lDb->Folder()), (QStringList{"test.fdb", "test.gbk"}));
}

// Runs a program of the Firebird utilities; its exit code (-1 when it did not run).
int RunTool(const QString& aProgram, const QStringList& aArguments, QByteArray& aOutput) {
  QProcess lTool;
  lTool.setProcessChannelMode(QProcess::MergedChannels);
  lTool.start(aProgram, aArguments);
  // On a timeout, or when the program never started, -1 is returned and aOutput keeps whatever the
  // caller had in it.
  if (!lTool.waitForFinished(120000))
    return -1;
  aOutput = lTool.readAll();
  // A crash counts as -1 as well, so only a normal exit yields the tool's own code.
  return lTool.exitStatus() == QProcess::NormalExit ? lTool.exitCode() : -1;
}

TEST(DatabaseAdmin, BackupsAreThoseOfGbakBothWays) {
  const auto lDb = FilledDatabase(1000);
  const TAdminConfig lConfig(QString(), lDb->FileName(), cSysdba, cMasterkey);
  ASSERT_TRUE(lConfig->Backup());
  QByteArray lOutput;

  // Our backup, restored by gbak.
  const QString lByGbak = lDb->Folder() + QStringLiteral("/bygbak.fdb");
  // gbak -c creates a new database from the backup this code wrote. An exit code of 0 is required,
  // with gbak's merged output shown on failure.
  ASSERT_EQ(
      RunTool(QStringLiteral("gbak"),
              {QStringLiteral("-c"), QStringLiteral("-user"), cSysdba, BackupOf(*lDb), lByGbak},
              lOutput),
      0)
      << lOutput.toStdString();
  const TAdminConfig lRestored(QString(), lByGbak, cSysdba, cMasterkey);
  // A connection of its own, opened through a second config pointed at the gbak result, so the
  // count is read from that file and not the test database.
  TQelIBCConnection lConnection(nullptr);
  ASSERT_TRUE(lRestored->Connect(&lConnection));
  TQelIBCQuery lQuery(&lConnection);
  lQuery.SQL().SetText(QStringLiteral("SELECT COUNT(*) FROM DOKUMENT"));
  lQuery.Open();
  EXPECT_EQ(lQuery.Fields(0)->AsInteger(), 1000);
  lQuery.Close();
  lConnection.Close();

  // A backup of gbak, restored by us.
  lDb->Exec(QStringLiteral("DELETE FROM DOKUMENT WHERE ID > 10;"));
  const QString lGbakBackup = lDb->Folder() + QStringLiteral("/gbak.gbk");
  ASSERT_EQ(RunTool(QStringLiteral("gbak"),
                    {QStringLiteral("-b"), QStringLiteral("-user"), cSysdba, lDb->FileName(),
                     lGbakBackup},
                    lOutput),
            0)
      << lOutput.toStdString();
  lDb->Exec(QStringLiteral("DELETE FROM DOKUMENT;"));
  // Restore with an explicit file uses that file instead of the derived test.gbk, which still
  // holds the 1000-row backup.
  ASSERT_TRUE(lConfig->Restore(lGbakBackup));
  EXPECT_EQ(DokumentRows(*lDb), 10);
}

TEST(DatabaseAdmin, TheFileSummariesAreSixLinesWhetherTheFilesExistOrNot) {
  const auto lDb = FilledDatabase(1);
  const TAdminConfig lConfig(QString(), lDb->FileName(), cSysdba, cMasterkey);
  // No backup exists yet, so the summary is false whether or not a list is given to fill.
  EXPECT_FALSE(lConfig->GetDatabaseAndBackupInfo(lDb->FileName(), BackupOf(*lDb), nullptr));
  TStringList lLines;
  EXPECT_FALSE(lConfig->GetDatabaseAndBackupInfo(lDb->FileName(), BackupOf(*lDb), &lLines));
  ASSERT_EQ(lLines.Count(), 6);
  EXPECT_EQ(lLines.Strings(1), QStringLiteral("DataBase"));
  EXPECT_FALSE(lLines.Strings(2).isEmpty());
  EXPECT_EQ(lLines.Strings(4), QStringLiteral("Backup"));
  EXPECT_TRUE(lLines.Strings(5).isEmpty());
  ASSERT_TRUE(lConfig->Backup());
  lLines.Clear();
  // Once the backup exists the summary is true, still with six lines.
  EXPECT_TRUE(lConfig->GetDatabaseAndBackupInfo(lDb->FileName(), BackupOf(*lDb), &lLines));
  EXPECT_EQ(lLines.Count(), 6);
}

TEST(DatabaseAdmin, ShutdownWithoutSupportSendsNothing) {
  const auto lDb = FilledDatabase(1);
  const TAdminConfig lConfig(QString(), lDb->FileName(), cSysdba, cMasterkey);
  // Shutdown support is off by default; the test relies on that.
  ASSERT_FALSE(lConfig->ShutdownSupported());
  TLogCapture lLog;
  EXPECT_FALSE(lConfig->Shutdown());
  EXPECT_TRUE(
      lLog.Contains(ltInformation, Logged(QStringLiteral("Database shutdown for \".%1\" not "
                                                         "supported")
                                              .arg(lDb->FileName()))));
  // Unsupported means no attempt at all: the "Try shutting down" line must be absent.
  EXPECT_FALSE(lLog.Contains(ltInformation, QStringLiteral("Try shutting down")));
  EXPECT_EQ(DokumentRows(*lDb), 1);
}

TEST(DatabaseAdmin, ShutdownAndOnlineAreConfirmedByTheDatabase) {
  const auto lDb = FilledDatabase(1);
  const TAdminConfig lConfig(QString(), lDb->FileName(), cSysdba, cMasterkey);
  lConfig->SetShutdownSupported(true);
  TLogCapture lLog;
  ASSERT_TRUE(lConfig->Shutdown());
  // Exactly one attempt is logged, and the success line reports 0 tries.
  EXPECT_EQ(lLog.Count(ltInformation, QStringLiteral("Try shutting down")), 1);
  EXPECT_TRUE(lLog.Contains(
      ltSuccess,
      Logged(QStringLiteral("Database shutted down \".%1\" after 0 trys").arg(lDb->FileName()))));
  // Shut down already: the request fails, the state says it is down.
  EXPECT_TRUE(lConfig->Shutdown());
  lLog.Clear();
  ASSERT_TRUE(lConfig->BringDatabaseOnline());
  EXPECT_TRUE(lLog.Contains(
      ltSuccess,
      Logged(QStringLiteral("Database online \".%1\" after 0 trys").arg(lDb->FileName()))));
  // After coming back online the database answers queries again with its one row.
  EXPECT_EQ(DokumentRows(*lDb), 1);
}

TEST(DatabaseAdmin, UsersAreTheAttachmentsOfUsersWithTrimmedNames) {
  const auto lDb = FilledDatabase(1);
  const TAdminConfig lConfig(QString(), lDb->FileName(), cSysdba, cMasterkey);
  // The caller's own attachment and one other of the same user: the user twice.
  const auto lOther = lDb->Connect();
  // Two entries of "SYSDBA", exactly equal: the config's own attachment and lOther, one entry per
  // attachment rather than per distinct user.
  EXPECT_EQ(lConfig->DatabaseUsers(), (QStringList{"SYSDBA", "SYSDBA"}));
  EXPECT_EQ(lConfig->DatabaseUserCount(), 2);
  // The engine's own attachments are there, but no users.
  EXPECT_GT(lDb->Scalar(QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS")).toInt(), 2);
}

TEST(DatabaseAdmin, UsersOfAnUnreachableDatabaseAreNone) {
  const QTemporaryDir lDir;
  // A file in an empty temporary folder that does not exist, so attaching fails.
  const TAdminConfig lConfig(QString(), lDir.path() + QStringLiteral("/none.fdb"), cSysdba,
                             cMasterkey);
  TLogCapture lLog;
  EXPECT_TRUE(lConfig->DatabaseUsers().isEmpty());
  EXPECT_EQ(lConfig->DatabaseUserCount(), 0);
  // The failed attach is logged as an error mentioning "Connected", and the user list stays empty.
  EXPECT_TRUE(lLog.Contains(ltError, QStringLiteral("Connected")));
}

TEST(DatabaseAdmin, AnUnreachableServerIsAFailureWithItsReason) {
  // A loopback port nobody listens on: refused at once.
  const TAdminConfig lConfig(QStringLiteral("127.0.0.1/%1").arg(ClosedLoopbackPort()),
                             QStringLiteral("/data/main.fdb"), cSysdba, cMasterkey);
  // Support is switched on so that Shutdown and BringDatabaseOnline really try the service instead
  // of stopping early.
  lConfig->SetShutdownSupported(true);
  TLogCapture lLog;
  EXPECT_FALSE(lConfig->Backup());
  EXPECT_TRUE(lLog.Contains(ltError, QStringLiteral("backuped to")));
  EXPECT_FALSE(lConfig->Restore());
  EXPECT_TRUE(lConfig->DatabaseUsers().isEmpty());
  EXPECT_FALSE(lConfig->PrepareForTEST());
  // Attaching the configuration service fails: logged, and raised for the caller to show.
  lLog.Clear();
  EXPECT_THROW(lConfig->Shutdown(), Exception);
  EXPECT_THROW(lConfig->BringDatabaseOnline(), Exception);
  // Exactly two exception entries, one per throwing call.
  EXPECT_EQ(lLog.Count(ltError, QStringLiteral("| Exception:")), 2);
  // The failed remote backup creates nothing at the locally derived backup path.
  EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/data/main.gbk")));
}

// --- the test copy -------------------------------------------------------------------------

const QString cTestData = QStringLiteral(
    "INSERT INTO APP_SETTINGS (SECTION, IDENT, VAL) VALUES ('ONLINE_SHOP', 'EcommercePassword', "
    "'geheim');\n"
    "INSERT INTO APP_SETTINGS (SECTION, IDENT, VAL) VALUES ('ONLINE_SHOP', 'Keep', 'ja');\n"
    "INSERT INTO APP_SETTINGS (SECTION, IDENT, VAL) VALUES ('SMS', 'KennwortSMS', 'pw');\n"
    "INSERT INTO APP_SETTINGS (SECTION, IDENT, VAL) VALUES ('EMAIL', 'mailPwd', 'pw2');\n"
    "INSERT INTO APP_SETTINGS (SECTION, IDENT, VAL) VALUES ('EMAIL', 'mailKeep', 'x');\n"
    "INSERT INTO APP_SETTINGS (SECTION, IDENT, VAL) VALUES ('KASSE', 'RKSV', '1');\n"
    "INSERT INTO APP_SETTINGS (SECTION, IDENT, VAL) VALUES ('EXCEPTIONS', 'dbg_modeDialog', "
    "'5');\n"
    "INSERT INTO SKILEHRER (ID, NAME, EMAIL, TEL_MOBIL, TEL_FIRMA, TEL_PRIV) VALUES "
    "(1, 'Hofer', 'hofer@schule.at', '0664', '01', '02');\n"
    "INSERT INTO TEILNEHMER (ID, NAME, EMAIL, TELEFON, TEL_KONTAKT, TEL_KONTAKT_1, TEL_MOBIL, "
    "TEL_MOBIL_2) VALUES (1, 'Gruber', 'g@mail.at', '1', '2', '3', '4', '5');\n"
    "INSERT INTO TEILNEHMER (ID, NAME, EMAIL) VALUES (2, 'Bauer', 'b@mail.at');\n");

// The settings as "SECTION/IDENT=VAL" lines, sorted.
QString Settings(const TTestDatabase& aDb) {
  // Opens a connection of its own that lives until the function returns. COALESCE prints a NULL as
  // "<null>", so a blanked value cannot pass for an empty string.
  auto lConnection = aDb.Connect();
  TIBCQuery lQuery(nullptr);
  lQuery.SetConnection(lConnection.get());
  lQuery.SQL().SetText(QStringLiteral(
      "SELECT LIST(SECTION || '/' || IDENT || '=' || COALESCE(VAL, '<null>'), ' ') FROM "
      "(SELECT * FROM APP_SETTINGS ORDER BY SECTION, IDENT)"));
  lQuery.Open();
  return lQuery.Fields(0)->AsString();
}

// SKILEHRER and TEILNEHMER lists joined by "|". The phone columns are concatenated with no
// separator and "-" for each NULL, so a row whose three SKILEHRER phones are NULL ends in ":---".
QString Contacts(const TTestDatabase& aDb) {
  return aDb.Scalar(QStringLiteral(
             "SELECT LIST(NAME || ':' || COALESCE(EMAIL, '-') || ':' || COALESCE(TEL_MOBIL, '-') "
             "|| COALESCE(TEL_FIRMA, '-') || COALESCE(TEL_PRIV, '-'), ' ') FROM SKILEHRER")) +
         u'|' +
         aDb.Scalar(QStringLiteral(
             "SELECT LIST(NAME || ':' || COALESCE(EMAIL, '-') || ':' || COALESCE(TELEFON, '-') "
             "|| COALESCE(TEL_KONTAKT, '-') || COALESCE(TEL_KONTAKT_1, '-') || "
             "COALESCE(TEL_MOBIL, '-') || COALESCE(TEL_MOBIL_2, '-'), ' ') FROM "
             "(SELECT * FROM TEILNEHMER ORDER BY ID)"));
}

TEST(DatabaseAdmin, PrepareForTestBlanksExactlyTheListedDataAfterABackup) {
  const auto lDb = TTestDatabase::WithAppSchema();
  lDb->Exec(cTestData);
  const TAdminConfig lConfig(QString(), lDb->FileName(), cSysdba, cMasterkey);
  TLogCapture lLog;
  ASSERT_TRUE(lConfig->PrepareForTEST());
  // EcommercePassword, mailPwd and KennwortSMS become NULL, dbg_modeDialog and RKSV become 0, a
  // dbg_modeView=1 row appears, and Keep and mailKeep stay as they were.
  EXPECT_EQ(Settings(*lDb),
            QStringLiteral("EMAIL/mailKeep=x EMAIL/mailPwd=<null> EXCEPTIONS/dbg_modeDialog=0 "
                           "EXCEPTIONS/dbg_modeView=1 KASSE/RKSV=0 ONLINE_SHOP/EcommercePassword="
                           "<null> ONLINE_SHOP/Keep=ja SMS/KennwortSMS=<null>"));
  EXPECT_EQ(Contacts(*lDb), QStringLiteral("Hofer:test@example.invalid:---|"
                                           "Gruber:test@example.invalid:----- "
                                           "Bauer:test@example.invalid:-----"));
  // The backup came first, with the data as it was.
  EXPECT_TRUE(QFileInfo::exists(BackupOf(*lDb)));
  EXPECT_TRUE(lLog.Contains(ltWarning, QStringLiteral("Database will be set as TEST. Data will be "
                                                      "overwritten!")));
  const TAdminConfig lBack(QString(), lDb->FileName(), cSysdba, cMasterkey);
  // Restoring the backup that PrepareForTEST wrote brings back the original email and phones, so
  // the backup was taken before the data changed.
  ASSERT_TRUE(lBack->Restore());
  EXPECT_TRUE(Contacts(*lDb).startsWith(QStringLiteral("Hofer:hofer@schule.at:06640102|")));
}

TEST(DatabaseAdmin, PrepareForTestChangesNothingWhenItMayNotOrCannotDoAll) {
  const struct {
    const char* Name;
    const char* Server;
    const char* Break; // a statement that makes one of the seven fail, or a folder in the way
  } cCases[] = {
      {"a server name", "localhost", ""},
      {"the fourth statement fails", "",
       "CREATE EXCEPTION NO_UPDATE 'refused';\nSET TERM ^ ;\nCREATE TRIGGER NO_UPDATE_BU FOR "
       "TEILNEHMER BEFORE UPDATE AS BEGIN EXCEPTION NO_UPDATE; END^\nSET TERM ; ^\n"},
      {"the last statement fails", "",
       "CREATE EXCEPTION NO_VIEW 'refused';\nSET TERM ^ ;\nCREATE TRIGGER NO_VIEW_BI FOR "
       "APP_SETTINGS BEFORE INSERT AS BEGIN IF (NEW.IDENT = 'dbg_modeView') THEN EXCEPTION "
       "NO_VIEW; END^\nSET TERM ; ^\n"},
      {"no backup can be made", "", "<folder>"},
  };
  for (const auto& c : cCases) {
    SCOPED_TRACE(c.Name);
    // A fresh database per case, so one case's triggers or folder cannot affect the next.
    const auto lDb = TTestDatabase::WithAppSchema();
    lDb->Exec(cTestData);
    const QString lBreak = QString::fromUtf8(c.Break);
    // A folder named test.gbk occupies the backup path, so no backup file can be written there.
    if (lBreak == QStringLiteral("<folder>"))
      ASSERT_TRUE(QDir().mkpath(BackupOf(*lDb)));
    else if (!lBreak.isEmpty())
      lDb->Exec(lBreak);
    const QString lSettings = Settings(*lDb);
    const QString lContacts = Contacts(*lDb);
    // Only the first case sets a server; the others use the local embedded path.
    const TAdminConfig lConfig(QString::fromUtf8(c.Server), lDb->FileName(), cSysdba, cMasterkey);
    TLogCapture lLog;
    EXPECT_FALSE(lConfig->PrepareForTEST());
    EXPECT_EQ(Settings(*lDb), lSettings);
    EXPECT_EQ(Contacts(*lDb), lContacts);
    // The statement cases get as far as the warning and change data before a statement fails, so
    // they log it once and must still leave everything unchanged. The server-name and folder cases
    // stop before warning.
    EXPECT_EQ(lLog.Count(ltWarning, QStringLiteral("Data will be overwritten")),
              lBreak.startsWith(u'<') || lBreak.isEmpty() ? 0 : 1);
  }
}

} // namespace
