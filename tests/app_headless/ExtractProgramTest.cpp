// The real headless program, started as a process from a program folder of its own on an
// embedded database with real files: a run with its summary, copies and log, the window's
// default folders, an exit status per outcome, a row whose name leads out of the
// destination, the days-back forms of --since, --version, a dry run and the JSON result.
#include "QelDocumentScenario.h"
#include "QelTestDatabase.h"
#include "QelTestFolder.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// A file that cannot be opened reads as "<missing>", which no expected content equals, so a
// missing copy fails the comparison instead of matching empty content.
QByteArray ReadAll(const QString& aFileName) {
  QFile lFile(aFileName);
  return lFile.open(QIODevice::ReadOnly) ? lFile.readAll() : QByteArray("<missing>");
}

// Exit stays -1 when the program times out or does not end normally, so no expected status can
// match it.
struct TProgramResult {
  int Exit = -1;
  QString Out;
  QString Err;
};

// The databases app.ini can point to: the scenario's own, a file that does not exist, a loopback
// port where nothing listens, and a database without the program's tables.
enum TDatabaseKind { dkApp, dkMissingFile, dkClosedPort, dkNoTable };

class ExtractProgram : public ::testing::Test {
protected:
  // Row 18 starts exactly at midnight of the --since day used below and counts; row 23 ends one
  // second before that day and does not, so that day selects three rows. Rows 18 and 23 share the
  // document "Notiz".
  void SetUp() override {
    FScenario.AddSourceSetting();
    FScenario.AddRows({
        {17, "Brief.docx", "Briefe\\Brief.docx", "2026-03-02 08:00:00"},
        {18, "Notiz", "Notiz", "2026-03-01 00:00:00"},
        {19, "Archiv.2023\\Grüße.txt", "alt/Grüße.txt", "2026-03-05 12:00:00"},
        {23, "Alt.txt", "Notiz", "2026-02-28 23:59:59"},
    });
    FScenario.WriteDocument(QStringLiteral("Briefe/Brief.docx"), "letter");
    FScenario.WriteDocument(QStringLiteral("Notiz"), "note");
    FScenario.WriteDocument(QStringLiteral("alt/Grüße.txt"), "greetings");
    // The built program is copied into the test's program folder so it runs beside the app.ini
    // written there; the database error cases name that Prog/Bin/app.ini.
    ASSERT_TRUE(QFile::copy(QStringLiteral(QEL_EXTRACT_PROGRAM), FFolder.ProgramFile()));
    WriteIni(dkApp);
  }

  // The program's app.ini, always with a Server line, pointing at a database of the kind.
  void WriteIni(TDatabaseKind aKind) {
    // The server stays empty except for the closed port, so the other kinds reach their database
    // through the file name alone.
    QString lServer, lDatabase = FScenario.DatabaseFile();
    if (aKind == dkMissingFile)
      lDatabase = FFolder.Root() + QStringLiteral("none.fdb");
    if (aKind == dkClosedPort)
      lServer = QStringLiteral("127.0.0.1/%1").arg(ClosedLoopbackPort());
    if (aKind == dkNoTable) {
      // The table-less database is held in FOther, so its file lasts until the fixture ends or the
      // next such call replaces it.
      FOther = std::make_unique<TTestDatabase>(QStringLiteral("CREATE TABLE X (A INTEGER);"));
      lDatabase = FOther->FileName();
    }
    FScenario.WriteIni(lServer, lDatabase);
  }

  TProgramResult Run(const QStringList& aArgs, const QString& aLocale = QStringLiteral("C")) {
    QProcess lProcess;
    QProcessEnvironment lEnv = QProcessEnvironment::systemEnvironment();
    // LC_ALL chooses the locale and with it the short date form the program accepts: "C" leaves
    // only yyyy-mm-dd, while "de_DE.UTF-8" also reads the German form.
    lEnv.insert(QStringLiteral("LC_ALL"), aLocale);
    lProcess.setProcessEnvironment(lEnv);
    lProcess.setWorkingDirectory(FFolder.Root());
    lProcess.start(FFolder.ProgramFile(), aArgs);
    TProgramResult lResult;
    // After 60 seconds without an end, the result comes back with Exit -1 and no output.
    if (!lProcess.waitForFinished(60000))
      return lResult;
    lResult.Exit = lProcess.exitStatus() == QProcess::NormalExit ? lProcess.exitCode() : -1;
    lResult.Out = QString::fromUtf8(lProcess.readAllStandardOutput());
    lResult.Err = QString::fromUtf8(lProcess.readAllStandardError());
    return lResult;
  }

  // The lines of the program's log files.
  QStringList LogLines() const {
    QStringList lLines;
    // Every .log file below the program's Log folder is read; its lines end in CR LF.
    for (const QString& lFile : FilesBelow(FFolder.Main() + QStringLiteral("Log")))
      if (lFile.endsWith(QStringLiteral(".log")))
        lLines << QString::fromUtf8(ReadAll(FFolder.Main() + QStringLiteral("Log/") + lFile))
                      .split(QStringLiteral("\r\n"));
    return lLines;
  }
  qsizetype CountLog(const QString& aPart1, const QString& aPart2) const {
    // A line counts when it contains both parts. An empty second part matches every line, so
    // CountLog("Copied file", QString()) counts the copy lines alone.
    qsizetype lCount = 0;
    for (const QString& lLine : LogLines())
      lCount += lLine.contains(aPart1) && lLine.contains(aPart2) ? 1 : 0;
    return lCount;
  }

  // Declaration order matters here: FScenario is built from FFolder, and FSrc and FDst are read
  // from FScenario, so each member must come after the one it uses.
  TTestProgramFolder FFolder{QStringLiteral("Qel_Lintrel_Extract")};
  TDocumentScenario FScenario{FFolder};
  std::unique_ptr<TTestDatabase> FOther;
  const QString FSrc = FScenario.Source();
  const QString FDst = FScenario.Destination();
};

TEST_F(ExtractProgram, CopiesEveryDocumentSinceTheDateAndPrintsTheSummary) {
  const TProgramResult lFirst = Run(
      {QStringLiteral("--since"), QStringLiteral("2026-03-01"), QStringLiteral("--dest"), FDst});
  ASSERT_EQ(lFirst.Exit, 0) << qPrintable(lFirst.Err);
  EXPECT_TRUE(lFirst.Err.isEmpty()) << qPrintable(lFirst.Err); // no bar without a terminal
  EXPECT_TRUE(lFirst.Out.startsWith(
      QStringLiteral("Source:          %1\nDestination:     %2\n"
                     "Rows:            3\nCopied:          3\nMissing sources: 0\n"
                     "Set aside:       0\nRefused:         0\nFailed:          0\nLog file:  ")
          .arg(FSrc, FDst)))
      << qPrintable(lFirst.Out);
  // Target names carry the row's ID and keep the folder part of the file name, so row 19 lands in
  // Archiv.2023 below the destination.
  EXPECT_EQ(FilesBelow(FDst),
            (QStringList{"Archiv.2023/Grüße_19.txt", "Brief_17.docx", "Notiz_18"}));
  EXPECT_EQ(ReadAll(FDst + QStringLiteral("/Brief_17.docx")), QByteArray("letter"));
  EXPECT_EQ(ReadAll(FDst + QStringLiteral("/Archiv.2023/Grüße_19.txt")), QByteArray("greetings"));
  // Three copy lines in the log, each naming a source below FSrc and a target below FDst.
  EXPECT_EQ(CountLog(QStringLiteral("Copied file '") + FSrc, QStringLiteral("' to '") + FDst), 3);

  // The user's short date format, and a second run that sets the first copies aside.
  const TProgramResult lSecond =
      Run({QStringLiteral("--dest"), FDst, QStringLiteral("--since"), QStringLiteral("01.03.2026")},
          QStringLiteral("de_DE.UTF-8"));
  ASSERT_EQ(lSecond.Exit, 0) << qPrintable(lSecond.Err);
  EXPECT_TRUE(lSecond.Out.contains(QStringLiteral("Copied:          3\n")))
      << qPrintable(lSecond.Out);
  EXPECT_TRUE(lSecond.Out.contains(QStringLiteral("Set aside:       3\n")))
      << qPrintable(lSecond.Out);
  // The three targets already existed, so each was set aside and copied again: 3 set-aside files
  // plus 3 new copies make 6.
  EXPECT_EQ(FilesBelow(FDst).size(), 6);
}

TEST_F(ExtractProgram, FoldersDefaultAsTheWindowsFields) {
  // No --dest: the Tmp folder; no --source: the document folder of the settings.
  const TProgramResult lDefaults = Run({QStringLiteral("--since"), QStringLiteral("2026-03-05")});
  ASSERT_EQ(lDefaults.Exit, 0) << qPrintable(lDefaults.Err);
  EXPECT_EQ(ReadAll(FFolder.Main() + QStringLiteral("Tmp/Archiv.2023/Grüße_19.txt")),
            QByteArray("greetings"));

  // Both given: the settings do not matter.
  FFolder.WriteFile(QStringLiteral("Andere/alt/Grüße.txt"), "other greetings");
  const TProgramResult lGiven =
      Run({QStringLiteral("--since"), QStringLiteral("2026-03-05"), QStringLiteral("--source"),
           FFolder.Root() + QStringLiteral("Andere"), QStringLiteral("--dest"), FDst});
  ASSERT_EQ(lGiven.Exit, 0) << qPrintable(lGiven.Err);
  EXPECT_EQ(ReadAll(FDst + QStringLiteral("/Archiv.2023/Grüße_19.txt")),
            QByteArray("other greetings"));
}

TEST_F(ExtractProgram, EachFailureHasItsExitStatusAndAClearMessage) {
  // A folder that must never come into being: cases point --dest at it, and the end of each case
  // checks that it is still absent.
  const QString lMissing = FFolder.Root() + QStringLiteral("nicht da");
  const struct {
    int Exit;
    TDatabaseKind Database;
    const char* Locale;
    bool MissingFileRow; // a row whose document is not in the source folder
    QStringList Args;
    QStringList Messages; // %1: the missing folder
  } cCases[] = {
      // clang-format off
      {2, dkApp, "C", false, {"--since", "2026-02-30"},
       {"Qel_Lintrel_Extract: Not a valid date: \"2026-02-30\" (give yyyy-mm-dd) (see --help)"}},
      {2, dkApp, "de_DE.UTF-8", false, {"--since", "31.02.2026"},
       {"Not a valid date: \"31.02.2026\" (give yyyy-mm-dd or dd.mm.yy"}},
      {2, dkApp, "C", false, {"--dest", "/x"}, {"Missing option: --since DATE"}},
      {3, dkApp, "C", false, {"--since", "2026-03-01", "--dest", "%1"},
       {"Das Verzeichnis \"%1\" scheint nicht zu existieren!",
        "Qel_Lintrel_Extract: the destination folder \"%1\" does not exist"}},
      {3, dkApp, "C", false, {"--since", "2026-03-01", "--dest", ""},
       {"Das Verzeichnis \"\" scheint nicht zu existieren!",
        "the destination folder \"\" does not exist"}},
      {3, dkMissingFile, "C", false, {"--since", "2026-03-01", "--dest", "%1"},
       {"the destination folder \"%1\" does not exist"}},
      {4, dkMissingFile, "C", false, {"--since", "2026-03-01"},
       {"Datenbankverbindung konnte nicht hergestellt werden!",
        "Qel_Lintrel_Extract: the database \"", "none.fdb\" cannot be reached (configured in \"",
        "Prog/Bin/app.ini\")"}},
      {4, dkClosedPort, "C", false, {"--since", "2026-03-01"}, {"127.0.0.1/", "cannot be reached"}},
      {5, dkApp, "C", true, {"--since", "2026-03-01"},
       {"Qel_Lintrel_Extract: 1 of 4 rows were not copied (see the summary)"}},
      {6, dkNoTable, "C", false, {"--since", "2026-03-01", "--source", "/"},
       {"Qel_Lintrel_Extract: the document query failed: ", "DOKUMENT"}},
      {6, dkNoTable, "C", false, {"--since", "2026-03-01"},
       {"Qel_Lintrel_Extract: reading the document folder from the settings failed: ",
        "APP_SETTINGS"}},
      // clang-format on
  };

  // Exit statuses: 2 for the command line, 3 for a missing destination, 4 for an unreachable
  // database, 5 when rows were not copied, 6 when a query fails. A missing database file together
  // with a missing destination gives 3, so the destination is checked first. With --source "/" the
  // settings are skipped and the document query fails on DOKUMENT; without it, reading the
  // settings fails first on APP_SETTINGS.
  for (const auto& c : cCases) {
    QStringList lArgs = c.Args;
    // Cases without a destination of their own get the real one, so only the intended fault stops
    // the run; command-line cases keep their arguments exactly as written.
    if (!lArgs.contains(QStringLiteral("--dest")) && c.Exit != 2)
      lArgs << QStringLiteral("--dest") << FDst;
    // The %1 in the arguments becomes the missing folder's path, just as it does in the expected
    // messages below.
    lArgs.replaceInStrings(QStringLiteral("%1"), lMissing);
    const QString lLabel = lArgs.join(u' ') + QStringLiteral(" db %1").arg(c.Database);
    WriteIni(c.Database);
    // Each case starts from an empty destination, so the file count below belongs to that case
    // alone.
    QDir(FDst).removeRecursively();
    QDir().mkpath(FDst);
    // Row 20 stays in the scenario's database after this case; the cases after it use the
    // table-less database, so it does not affect them.
    if (c.MissingFileRow)
      FScenario.AddRows({{20, "Fehlt.pdf", "Fehlt.pdf", "2026-03-05 12:00:00"}});
    const TProgramResult lResult = Run(lArgs, QString::fromUtf8(c.Locale));
    EXPECT_EQ(lResult.Exit, c.Exit) << qPrintable(lLabel) << "\n" << qPrintable(lResult.Err);
    for (const QString& lMessage : c.Messages)
      EXPECT_TRUE(lResult.Err.contains(QString(lMessage).replace(QStringLiteral("%1"), lMissing)))
          << qPrintable(lLabel) << ": " << qPrintable(lMessage) << "\n"
          << qPrintable(lResult.Err);
    // One of the four rows lacks its source, so the other three are copied and the summary shows
    // one missing source.
    if (c.Exit == 5) {
      EXPECT_TRUE(lResult.Out.contains(QStringLiteral("Missing sources: 1\n")))
          << qPrintable(lResult.Out);
      EXPECT_EQ(FilesBelow(FDst).size(), 3);
    } else {
      // Every other failure stops before copying, leaving no summary on the standard output and no
      // file in the destination.
      EXPECT_TRUE(lResult.Out.isEmpty()) << qPrintable(lLabel) << "\n" << qPrintable(lResult.Out);
      EXPECT_TRUE(FilesBelow(FDst).isEmpty()) << qPrintable(lLabel);
    }
    // No case, including its error path, may create the missing destination.
    EXPECT_FALSE(QDir(lMissing).exists()) << qPrintable(lLabel);
  }
}

TEST_F(ExtractProgram, NamesLeadingOutOfTheDestinationAreRefusedAndTheRunGoesOn) {
  FScenario.WriteDocument(QStringLiteral("x.ini"), "[outside]");
  // These target names escape in three ways: climbing with backslashes, climbing through a folder
  // with slashes, and an absolute path below the test folder. All point at x.ini, which exists, so
  // only the name can cause the refusal.
  FScenario.AddRows({
      {21, "..\\..\\x.ini", "x.ini", "2026-03-01 10:00:00"},
      {24, "Archiv/../../../y.ini", "x.ini", "2026-03-01 10:00:00"},
      {25, FFolder.Root() + QStringLiteral("z.ini"), "x.ini", "2026-03-01 10:00:00"},
  });
  // A snapshot of every file below the test root, used to find whatever the run adds anywhere.
  const QStringList lBefore = FilesBelow(FFolder.Root());
  const TProgramResult lResult = Run(
      {QStringLiteral("--since"), QStringLiteral("2026-03-01"), QStringLiteral("--dest"), FDst});
  // Refused rows count as not copied, so the run ends with 5 even though the three good rows are
  // copied.
  EXPECT_EQ(lResult.Exit, 5) << qPrintable(lResult.Err);
  EXPECT_TRUE(lResult.Out.contains(QStringLiteral("Rows:            6\nCopied:          3\n"
                                                  "Missing sources: 0\nSet aside:       0\n"
                                                  "Refused:         3\n")))
      << qPrintable(lResult.Out);
  // Nothing new outside the destination (the program's own folders aside), not even above
  // the test's folder.
  QStringList lNew = FilesBelow(FFolder.Root());
  for (const QString& lOld : lBefore)
    lNew.removeOne(lOld);
  // New files in the destination (Ziel) and in the program's Prog and Common folders are expected;
  // anything left over is a file written where it must not be.
  lNew = lNew.filter(QRegularExpression(QStringLiteral("^(?!Ziel/|Prog/|Common/)")));
  EXPECT_TRUE(lNew.isEmpty()) << qPrintable(lNew.join(u' '));
  // The names climb above the test root as well, so its parent folder is checked too.
  EXPECT_FALSE(QFile::exists(FFolder.Root() + QStringLiteral("../x_21.ini")));
  EXPECT_FALSE(QFile::exists(FFolder.Root() + QStringLiteral("../y_24.ini")));
  EXPECT_EQ(FilesBelow(FDst).size(), 3);
  // Each refusal is logged exactly once as an error that names its row.
  for (const char* lId : {"Document 21 skipped", "Document 24 skipped", "Document 25 skipped"})
    EXPECT_EQ(CountLog(QStringLiteral("[Err]"), QString::fromUtf8(lId)), 1) << lId;
  // The rows are named after the summary, not only counted.
  for (const char* lId : {"ID 21: ", "ID 24: ", "ID 25: "})
    EXPECT_TRUE(lResult.Out.contains(QString::fromUtf8(lId))) << lId << qPrintable(lResult.Out);
}

// --- the options of scheduled runs ---------------------------------------------------------

// A row created aDaysBack days before today, at noon.
TDokumentRow DaysBackRow(int aId, const QString& aName, int aDaysBack) {
  // Source path and target name are the same plain name, and the creation time is noon on the day
  // counted back.
  return {aId, aName, aName,
          QDate::currentDate().addDays(-aDaysBack).toString(Qt::ISODate) +
              QStringLiteral(" 12:00:00")};
}

TEST_F(ExtractProgram, SinceTakesDaysCountedBackFromToday) {
  // The rows lie 0, 1, 3 and 10 days back, so today, yesterday or -1, -3 and -10 select 1, 2, 3
  // and 4 of them.
  FScenario.AddRows({DaysBackRow(30, "heute.txt", 0), DaysBackRow(31, "gestern.txt", 1),
                     DaysBackRow(32, "vor3.txt", 3), DaysBackRow(33, "vor10.txt", 10)});
  for (const char* lName : {"heute.txt", "gestern.txt", "vor3.txt", "vor10.txt"})
    FScenario.WriteDocument(QString::fromUtf8(lName), lName);
  // The same day as -3, written in ISO form, must select the same rows.
  const QString lThreeBack = QDate::currentDate().addDays(-3).toString(Qt::ISODate);
  const struct {
    QString Since;
    int Exit;
    int Rows;            // with exit 0
    const char* Message; // with exit 2
  } cCases[] = {
      {"today", 0, 1, ""},
      {"TODAY", 0, 1, ""},
      {"yesterday", 0, 2, ""},
      {"-1", 0, 2, ""},
      {"-3", 0, 3, ""},
      {lThreeBack, 0, 3, ""},
      {"-10", 0, 4, ""},
      {"-0", 2, 0, "Not a valid number of days back: \"-0\""},
      {"+3", 2, 0, "Not a valid number of days back: \"+3\""},
      {"-1.5", 2, 0, "Not a valid number of days back: \"-1.5\""},
      {"-7d", 2, 0, "Not a valid number of days back: \"-7d\""},
      {"-", 2, 0, "Not a valid number of days back: \"-\""},
      {"-99999999", 2, 0, "Not a valid number of days back"},
      {"tomorrow", 2, 0, "Not a valid date: \"tomorrow\" (give yyyy-mm-dd)"},
  };
  for (const auto& c : cCases) {
    // Each case starts from an empty destination, so the file count matches that case's rows.
    QDir(FDst).removeRecursively();
    QDir().mkpath(FDst);
    // Both spellings of an option with its value.
    const TProgramResult lResult =
        Run({QStringLiteral("--since=") + c.Since, QStringLiteral("--dest"), FDst});
    EXPECT_EQ(lResult.Exit, c.Exit) << qPrintable(c.Since) << "\n" << qPrintable(lResult.Err);
    if (c.Exit == 0) {
      EXPECT_TRUE(lResult.Out.contains(QStringLiteral("Rows:            %1\n").arg(c.Rows)))
          << qPrintable(c.Since) << "\n"
          << qPrintable(lResult.Out);
      EXPECT_EQ(FilesBelow(FDst).size(), c.Rows) << qPrintable(c.Since);
    } else {
      EXPECT_TRUE(lResult.Err.contains(QString::fromUtf8(c.Message))) << qPrintable(c.Since) << "\n"
                                                                      << qPrintable(lResult.Err);
      // A refused --since stops the run before anything is written or summarised.
      EXPECT_TRUE(lResult.Out.isEmpty()) << qPrintable(lResult.Out);
      EXPECT_TRUE(FilesBelow(FDst).isEmpty()) << qPrintable(c.Since);
    }
  }
  // A value that starts with a minus is still the value of the option before it.
  const TProgramResult lSeparate =
      Run({QStringLiteral("--since"), QStringLiteral("-3"), QStringLiteral("--dest"), FDst});
  EXPECT_EQ(lSeparate.Exit, 0) << qPrintable(lSeparate.Err);
}

TEST_F(ExtractProgram, VersionAndHelpPrintAndLeaveNoTraces) {
  // A snapshot taken before both calls: neither --version nor --help may create a file, nor the
  // Log or Tmp folders.
  const QStringList lBefore = FilesBelow(FFolder.Root());
  const TProgramResult lVersion = Run({QStringLiteral("--version")});
  EXPECT_EQ(lVersion.Exit, 0) << qPrintable(lVersion.Err);
  EXPECT_EQ(lVersion.Out, QStringLiteral("Qel_Lintrel_Extract " QEL_TEST_VERSION "\n"));
  EXPECT_TRUE(lVersion.Err.isEmpty()) << qPrintable(lVersion.Err);
  // The built-in version must be four dotted numbers, so the comparison above is not made against
  // an empty version.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$"))
                  .match(QStringLiteral(QEL_TEST_VERSION))
                  .hasMatch());
  // --version goes before everything but --help, even before a date that cannot be read.
  EXPECT_EQ(Run({QStringLiteral("--since"), QStringLiteral("-0"), QStringLiteral("--version")}).Out,
            lVersion.Out);
  const TProgramResult lHelp = Run({QStringLiteral("--help")});
  EXPECT_EQ(lHelp.Exit, 0);
  // The help names the days-back forms, the new flags and the exit statuses.
  for (const char* lPart : {"--since DATE", "today, yesterday, -N", "--dry-run", "--json",
                            "--version", "Exit status: 0"})
    EXPECT_TRUE(lHelp.Out.contains(QString::fromUtf8(lPart))) << lPart;
  // No folder, no log file.
  EXPECT_EQ(FilesBelow(FFolder.Root()), lBefore);
  EXPECT_FALSE(QFileInfo::exists(FFolder.Main() + QStringLiteral("Log")));
  EXPECT_FALSE(QFileInfo::exists(FFolder.Main() + QStringLiteral("Tmp")));
}

// A dry run lists each copy the run would make, predicts the set-aside of a file already
// there, and writes nothing into the destination or the source, not even a folder; the real
// run afterwards makes exactly the listed copies.
TEST_F(ExtractProgram, ADryRunAndTheRunAgreeOnASourceThatCannotBeRead) {
  // A FIFO under a document's name: there, but no file to copy (and never waited on).
  FScenario.AddRows({{21, "Pipe.pdf", "Pipe.pdf", "2026-03-05 12:00:00"}});
  // The FIFO counts as present, so it is no missing source but a failure. The dry run reports it
  // just as the run does, with "Unable to open" and "not a regular file".
  ASSERT_EQ(::mkfifo(QFile::encodeName(FSrc + QStringLiteral("Pipe.pdf")).constData(), 0644), 0);
  const QStringList lArgs{QStringLiteral("--since"), QStringLiteral("2026-03-01"),
                          QStringLiteral("--dest"), FDst};
  for (const bool lDryRun : {true, false}) {
    // SCOPED_TRACE labels each failure with the mode that produced it.
    SCOPED_TRACE(lDryRun);
    const TProgramResult lRun =
        Run(lDryRun ? lArgs + QStringList{QStringLiteral("--dry-run")} : lArgs);
    EXPECT_EQ(lRun.Exit, 5) << qPrintable(lRun.Err);
    EXPECT_TRUE(lRun.Out.contains(QStringLiteral("Missing sources: 0\n")) &&
                lRun.Out.contains(QStringLiteral("Failed:          1\n")))
        << qPrintable(lRun.Out);
    EXPECT_TRUE(lRun.Out.contains(QStringLiteral("ID 21: Unable to open")) &&
                lRun.Out.contains(QStringLiteral("not a regular file")))
        << qPrintable(lRun.Out);
  }
}

TEST_F(ExtractProgram, DryRunListsTheCopiesAndWritesNothing) {
  FScenario.AddRows({{20, "Fehlt.pdf", "Fehlt.pdf", "2026-03-05 12:00:00"}});
  // Row 20 has no document, and Brief_17.docx already sits in the destination, so the dry run must
  // predict one missing source and one set-aside.
  FFolder.WriteFile(QStringLiteral("Ziel/Brief_17.docx"), "old letter");
  const QStringList lSourceBefore = FilesBelow(FSrc);
  const QStringList lArgs{QStringLiteral("--since"), QStringLiteral("2026-03-01"),
                          QStringLiteral("--dest"), FDst, QStringLiteral("--dry-run")};

  const TProgramResult lDry = Run(lArgs);
  EXPECT_EQ(lDry.Exit, 5) << qPrintable(lDry.Err); // one document would not be copied
  // The dry run's wording is "were not to be copied", unlike the run's "were not copied".
  EXPECT_TRUE(lDry.Err.contains(QStringLiteral("1 of 4 rows were not to be copied")))
      << qPrintable(lDry.Err);
  EXPECT_TRUE(lDry.Out.startsWith(QStringLiteral("Dry run: nothing was copied")))
      << qPrintable(lDry.Out);
  EXPECT_TRUE(lDry.Out.contains(QStringLiteral("Rows:            4\nTo copy:         3\n"
                                               "Missing sources: 1\nTo set aside:    1\n")))
      << qPrintable(lDry.Out);
  // FDst has no trailing slash, while the planned targets are joined to it with one; FSrc already
  // ends in a slash.
  const QString lDst = FDst + u'/';
  for (const QString& lLine :
       {QStringLiteral("  ID 17: \"%1Briefe/Brief.docx\" to \"%2Brief_17.docx\" (the "
                       "existing file is set aside)\n"),
        QStringLiteral("  ID 18: \"%1Notiz\" to \"%2Notiz_18\"\n"),
        QStringLiteral("  ID 19: \"%1alt/Grüße.txt\" to \"%2Archiv.2023/Grüße_19.txt\"\n")})
    EXPECT_TRUE(lDry.Out.contains(lLine.arg(FSrc, lDst)))
        << qPrintable(lLine.arg(FSrc, lDst)) << "\n"
        << qPrintable(lDry.Out);
  EXPECT_TRUE(lDry.Out.contains(QStringLiteral("Not copied:\n  ID 20: "))) << qPrintable(lDry.Out);
  // Nothing written: no copy, no set-aside, no folder, no hidden file of a copy.
  EXPECT_EQ(QDir(FDst).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"Brief_17.docx"});
  EXPECT_EQ(ReadAll(FDst + QStringLiteral("/Brief_17.docx")), QByteArray("old letter"));
  EXPECT_EQ(FilesBelow(FSrc), lSourceBefore);
  // The log says the dry run would copy row 17 and set its existing file aside, and it holds no
  // copy line at all.
  EXPECT_EQ(CountLog(QStringLiteral("Dry run: document 17 would be copied"),
                     QStringLiteral("setting the existing file aside")),
            1);
  EXPECT_EQ(CountLog(QStringLiteral("Copied file"), QString()), 0);

  // The real run does what the dry run said.
  const TProgramResult lReal = Run(lArgs.mid(0, 4));
  EXPECT_EQ(lReal.Exit, 5) << qPrintable(lReal.Err);
  EXPECT_TRUE(lReal.Out.contains(QStringLiteral("Copied:          3\nMissing sources: 1\n"
                                                "Set aside:       1\n")))
      << qPrintable(lReal.Out);
  QStringList lNew = FilesBelow(FDst);
  // 3 copies plus the old letter set aside make 4 files.
  EXPECT_EQ(lNew.size(), 4) << qPrintable(lNew.join(u' '));
  for (const char* lName : {"Brief_17.docx", "Notiz_18", "Archiv.2023/Grüße_19.txt"})
    EXPECT_TRUE(lNew.contains(QString::fromUtf8(lName))) << lName;
}

// --json: one JSON object on the standard output and nothing else there, for a run, a dry
// run and a run stopped at its checks.
TEST_F(ExtractProgram, JsonPrintsTheResultAsOneObject) {
  // Row 20 has no document, so every run below that reaches the rows ends with 5.
  FScenario.AddRows({{20, "Fehlt.pdf", "Fehlt.pdf", "2026-03-05 12:00:00"}});
  const auto lParse = [](const TProgramResult& aResult) {
    QJsonParseError lError{};
    const QJsonDocument lDocument = QJsonDocument::fromJson(aResult.Out.toUtf8(), &lError);
    EXPECT_EQ(lError.error, QJsonParseError::NoError) << qPrintable(lError.errorString()) << "\n"
                                                      << qPrintable(aResult.Out);
    EXPECT_TRUE(lDocument.isObject());
    // Exactly one newline means the whole object is written on one line, with nothing else on the
    // standard output.
    EXPECT_EQ(aResult.Out.count(u'\n'), 1) << qPrintable(aResult.Out);
    return lDocument.object();
  };
  const QStringList lArgs{QStringLiteral("--since"), QStringLiteral("2026-03-01"),
                          QStringLiteral("--dest"), FDst, QStringLiteral("--json")};

  const TProgramResult lRun = Run(lArgs);
  EXPECT_EQ(lRun.Exit, 5);
  const QJsonObject lObject = lParse(lRun);
  EXPECT_EQ(lObject.value("exitStatus").toInt(), 5);
  EXPECT_EQ(lObject.value("source").toString(), FSrc);
  EXPECT_EQ(lObject.value("destination").toString(), FDst);
  // toBool(true) and toInt(-1) make an absent key fail the check instead of passing as false or 0.
  EXPECT_FALSE(lObject.value("dryRun").toBool(true));
  EXPECT_FALSE(lObject.value("interrupted").toBool(true));
  const struct {
    const char* Key;
    int Value;
  } cCounts[] = {{"rows", 4},     {"copied", 3},  {"missingSources", 1},
                 {"setAside", 0}, {"refused", 0}, {"failed", 0}};
  for (const auto& c : cCounts)
    EXPECT_EQ(lObject.value(QString::fromUtf8(c.Key)).toInt(-1), c.Value) << c.Key;
  const QJsonArray lNotCopied = lObject.value("notCopied").toArray();
  ASSERT_EQ(lNotCopied.size(), 1);
  EXPECT_EQ(lNotCopied[0].toObject().value("id").toString(), QStringLiteral("20"));
  EXPECT_TRUE(lNotCopied[0].toObject().value("reason").toString().contains(
      FSrc + QStringLiteral("Fehlt.pdf")));
  // The log file named in the object exists after the run.
  EXPECT_TRUE(QFileInfo::exists(lObject.value("logFile").toString()));
  EXPECT_FALSE(lObject.contains("planned"));
  // The failure message still goes to the error output, but none of the JSON does.
  EXPECT_TRUE(lRun.Err.contains(QStringLiteral("1 of 4 rows were not copied")))
      << qPrintable(lRun.Err);
  EXPECT_FALSE(lRun.Err.contains(u'{')) << qPrintable(lRun.Err);

  // A dry run: the copies it would make, the first copies now set aside.
  const TProgramResult lDry = Run(lArgs + QStringList{QStringLiteral("--dry-run")});
  const QJsonObject lDryObject = lParse(lDry);
  EXPECT_TRUE(lDryObject.value("dryRun").toBool());
  EXPECT_EQ(lDryObject.value("setAside").toInt(), 3);
  const QJsonArray lPlanned = lDryObject.value("planned").toArray();
  ASSERT_EQ(lPlanned.size(), 3);
  for (const QJsonValue& lCopy : lPlanned) {
    EXPECT_TRUE(lCopy.toObject().value("setAside").toBool());
    EXPECT_TRUE(QFileInfo::exists(lCopy.toObject().value("destination").toString()));
    EXPECT_TRUE(QFileInfo::exists(lCopy.toObject().value("source").toString()));
  }
  EXPECT_EQ(lPlanned[0].toObject().value("id").toString(), QStringLiteral("17"));
  // Still the three files of the first run: the dry run added nothing.
  EXPECT_EQ(FilesBelow(FDst).size(), 3);

  // Stopped at a check: the exit status and the reason, the message on the error output too.
  const QString lMissing = FFolder.Root() + QStringLiteral("nicht da");
  // A run stopped at its check, before any row, still gives a parseable object with the status and
  // the reason.
  const TProgramResult lStopped =
      Run({QStringLiteral("--since"), QStringLiteral("today"), QStringLiteral("--dest"), lMissing,
           QStringLiteral("--json")});
  EXPECT_EQ(lStopped.Exit, 3);
  const QJsonObject lStop = lParse(lStopped);
  EXPECT_EQ(lStop.value("exitStatus").toInt(), 3);
  EXPECT_EQ(lStop.value("error").toString(),
            QStringLiteral("the destination folder \"%1\" does not exist").arg(lMissing));
  EXPECT_TRUE(lStopped.Err.contains(QStringLiteral("does not exist")));
}

} // namespace
