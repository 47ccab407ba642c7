// The real programs under faults: signals in the middle of a run, a kill, a file-size limit in
// the middle of a copy, two runs at once into one destination, hostile rows, refused command
// lines. Every case checks that no file of the user's was lost or changed, that no final name
// holds a partial file, and that the run ends with a clear message and its exit status.
#include "QelDocumentScenario.h"
#include "QelTestFolder.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Enough documents that a run takes a while, so that it can be stopped in the middle.
constexpr int cDocuments = 2000;
constexpr qint64 cDocumentSize = 16 * 1024;

struct TRun {
  int Exit = -1;
  QString Out;
  QString Err;
};

class HeadlessFaults : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(QFile::copy(QStringLiteral(QEL_EXTRACT_PROGRAM), FFolder.ProgramFile()));
    FScenario.WriteIni(FScenario.DatabaseFile());
  }

  // aCount documents of aSize bytes each in ten folders, with their rows.
  void AddDocuments(int aCount = cDocuments, qint64 aSize = cDocumentSize) {
    FRows.Count = aCount;
    FRows.Folders = 10;
    FRows.PathWithFileName = true;
    FRows.Ids = true;
    FSize = aSize;
    // A fixed block is enough to tell a whole copy from a cut one.
    FScenario.AddDocuments(FRows, QByteArray(4096, 'd'), aSize);
  }

  QStringList Arguments() const {
    return {QStringLiteral("--since"), QStringLiteral("2000-01-01"), QStringLiteral("--source"),
            FScenario.Source(),        QStringLiteral("--dest"),     FScenario.Destination()};
  }

  void Start(QProcess& aProcess, long aFileSizeLimit = 0) const {
    aProcess.setWorkingDirectory(FFolder.Root());
    if (aFileSizeLimit > 0)
      aProcess.setChildProcessModifier([aFileSizeLimit] {
        const rlimit lLimit{static_cast<rlim_t>(aFileSizeLimit),
                            static_cast<rlim_t>(aFileSizeLimit)};
        ::setrlimit(RLIMIT_FSIZE, &lLimit);
        // A write beyond the limit fails with EFBIG instead of ending the program.
        ::signal(SIGXFSZ, SIG_IGN);
      });
    aProcess.start(FFolder.ProgramFile(), Arguments());
  }

  static TRun Finish(QProcess& aProcess) {
    TRun lRun;
    if (!aProcess.waitForFinished(120000))
      return lRun;
    lRun.Exit = aProcess.exitStatus() == QProcess::NormalExit ? aProcess.exitCode() : -1;
    lRun.Out = QString::fromUtf8(aProcess.readAllStandardOutput());
    lRun.Err = QString::fromUtf8(aProcess.readAllStandardError());
    return lRun;
  }

  TRun RunToEnd(long aFileSizeLimit = 0) const {
    QProcess lProcess;
    Start(lProcess, aFileSizeLimit);
    return Finish(lProcess);
  }

  // Waits until the run has made aCount copies (or gives up after 60 s).
  bool WaitForCopies(int aCount) const {
    for (int i = 0; i < 6000; ++i) {
      if (Copies().size() >= aCount)
        return true;
      QThread::msleep(10);
    }
    return false;
  }

  // Waits until a copy is under way: its temporary file exists and is not yet whole.
  // Waits until the program aPid is in the middle of a copy into the destination.
  bool WaitForPartialCopy(qint64 aPid) const {
    for (int i = 0; i < 60000; ++i) {
      for (const qint64 lSize : CopiesInProgress(aPid, FScenario.Destination()))
        if (lSize > 0 && lSize < FSize)
          return true;
      QThread::usleep(500);
    }
    return false;
  }

  QStringList Copies() const {
    QStringList lCopies = FilesBelow(FScenario.Destination());
    lCopies.removeIf(
        [](const QString& aName) { return aName.contains(QStringLiteral(".qel-copy-")); });
    return lCopies;
  }

  // Every file under a final name in the destination is a whole document.
  void ExpectOnlyWholeCopies() const {
    for (const QString& lName : Copies())
      EXPECT_EQ(QFileInfo(FScenario.Destination() + u'/' + lName).size(), FSize)
          << qPrintable(lName);
  }

  QString LogText() const {
    QString lText;
    for (const QString& lFile : FilesBelow(FFolder.Main() + QStringLiteral("Log")))
      if (lFile.endsWith(QStringLiteral(".log"))) {
        QFile lLog(FFolder.Main() + QStringLiteral("Log/") + lFile);
        if (lLog.open(QIODevice::ReadOnly))
          lText += QString::fromUtf8(lLog.readAll());
      }
    return lText;
  }

  TTestProgramFolder FFolder{QStringLiteral("Qel_Lintrel_Extract")};
  TDocumentScenario FScenario{FFolder};
  TDokumentRows FRows;
  qint64 FSize = 0;
};

TEST_F(HeadlessFaults, AStopSignalEndsTheRunBetweenTwoRowsWithItsSummary) {
  const struct {
    int Signal;
    int Exit;
  } cCases[] = {{SIGTERM, 143}, {SIGINT, 130}, {SIGHUP, 129}};
  AddDocuments();
  for (const auto& c : cCases) {
    QDir(FScenario.Destination()).removeRecursively();
    QDir().mkpath(FScenario.Destination());
    QProcess lProcess;
    Start(lProcess);
    ASSERT_TRUE(WaitForCopies(20)) << c.Signal;
    ::kill(static_cast<pid_t>(lProcess.processId()), c.Signal);
    const TRun lRun = Finish(lProcess);
    EXPECT_EQ(lRun.Exit, c.Exit) << qPrintable(lRun.Err);
    EXPECT_TRUE(lRun.Err.contains(QStringLiteral("interrupted"))) << qPrintable(lRun.Err);
    EXPECT_TRUE(lRun.Out.contains(QStringLiteral("Rows:            %1").arg(cDocuments)))
        << qPrintable(lRun.Out);
    ExpectOnlyWholeCopies();
    // Stopped, not run to its end, and nothing of a copy in progress left behind.
    EXPECT_LT(Copies().size(), cDocuments) << c.Signal;
    EXPECT_EQ(FilesBelow(FScenario.Destination()).size(), Copies().size());
  }
  EXPECT_TRUE(LogText().contains(QStringLiteral("Run interrupted after")));
}

TEST_F(HeadlessFaults, AKilledRunLeavesNoPartialFileBehind) {
  // Many small documents killed between two of them, and large ones killed in the middle of
  // one copy.
  const struct {
    int Count;
    qint64 Size;
    bool InACopy;
  } cCases[] = {{cDocuments, cDocumentSize, false}, {4, 32 * 1024 * 1024, true}};
  for (const auto& c : cCases) {
    SCOPED_TRACE(c.Size);
    QDir(FScenario.Source()).removeRecursively();
    QDir(FScenario.Destination()).removeRecursively();
    QDir().mkpath(FScenario.Destination());
    FScenario.Database().Exec(QStringLiteral("DELETE FROM DOKUMENT;"));
    AddDocuments(c.Count, c.Size);
    QProcess lProcess;
    Start(lProcess);
    ASSERT_TRUE(c.InACopy ? WaitForPartialCopy(lProcess.processId()) : WaitForCopies(20));
    lProcess.kill();
    lProcess.waitForFinished(10000);
    ExpectOnlyWholeCopies();
    const QStringList lBefore = Copies();
    // The copy in progress had no name yet: killing it left nothing behind. Where the file
    // system has no files without a name, it left its hidden file, which the next run removes
    // once it is older than a minute.
    const QStringList lLeft = FilesBelow(FScenario.Destination());
    if (UnnamedFilesSupported(FScenario.Destination())) {
      EXPECT_EQ(lLeft, lBefore);
    } else {
      for (const QString& lName : lLeft)
        if (lName.contains(QStringLiteral(".qel-copy-"))) {
          QFile lLeftover(FScenario.Destination() + u'/' + lName);
          ASSERT_TRUE(lLeftover.open(QIODevice::ReadWrite));
          ASSERT_TRUE(lLeftover.setFileTime(QDateTime::currentDateTime().addSecs(-120),
                                            QFileDevice::FileModificationTime));
        }
    }

    const TRun lSecond = RunToEnd();
    EXPECT_EQ(lSecond.Exit, 0) << qPrintable(lSecond.Err);
    // Every document copied, the first run's copies set aside whole, no leftovers.
    EXPECT_EQ(Copies().size(), c.Count + lBefore.size());
    ExpectOnlyWholeCopies();
    EXPECT_EQ(FilesBelow(FScenario.Destination()).size(), Copies().size());
  }
}

TEST_F(HeadlessFaults, AFileSizeLimitInTheMiddleOfACopyKeepsTheOldFiles) {
  // Documents larger than the limit; the limit itself leaves the database engine's own files
  // (about 1 MB) alone.
  constexpr qint64 cLarge = 3 * 1024 * 1024;
  AddDocuments(3, cLarge);
  // The first run copies everything; the second, limited, would set each copy aside.
  ASSERT_EQ(RunToEnd().Exit, 0);
  const QStringList lFirst = Copies();
  ASSERT_EQ(lFirst.size(), 3);
  const TRun lLimited = RunToEnd(2 * 1024 * 1024);
  EXPECT_EQ(lLimited.Exit, 5) << qPrintable(lLimited.Err);
  EXPECT_TRUE(lLimited.Out.contains(QStringLiteral("Copied:          0")))
      << qPrintable(lLimited.Out);
  EXPECT_TRUE(lLimited.Out.contains(QStringLiteral("Not copied:"))) << qPrintable(lLimited.Out);
  // Nothing was set aside, nothing replaced, nothing left over.
  EXPECT_EQ(FilesBelow(FScenario.Destination()), lFirst);
  ExpectOnlyWholeCopies();
  // The log claims only the first run's copies, and names each failure with its reason.
  const QString lLog = LogText();
  EXPECT_EQ(lLog.count(QStringLiteral("Copied file")), 3) << qPrintable(lLog);
  EXPECT_EQ(lLog.count(QRegularExpression(QStringLiteral("not copied from .*: File too large"))), 3)
      << qPrintable(lLog);
}

TEST_F(HeadlessFaults, TwoRunsAtOnceIntoOneDestinationLoseNothing) {
  AddDocuments(500);
  // The second program has a database of its own (the embedded engine lets one process open
  // a database file at a time), with the same rows and the same folders.
  TTestProgramFolder lOther(QStringLiteral("Qel_Lintrel_Extract"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(QEL_EXTRACT_PROGRAM), lOther.ProgramFile()));
  const QString lCopyOfDatabase = lOther.Root() + QStringLiteral("other.fdb");
  ASSERT_TRUE(QFile::copy(FScenario.DatabaseFile(), lCopyOfDatabase));
  QFile lIni(lOther.Main() + QStringLiteral("Bin/app.ini"));
  ASSERT_TRUE(lIni.open(QIODevice::WriteOnly));
  lIni.write("[Database]\nServer=\nDatabase=" + lCopyOfDatabase.toUtf8() + "\n");
  lIni.close();

  QProcess lFirst, lSecond;
  Start(lFirst);
  lSecond.setWorkingDirectory(lOther.Root());
  lSecond.start(lOther.ProgramFile(), Arguments());
  const TRun lOne = Finish(lFirst);
  const TRun lTwo = Finish(lSecond);
  EXPECT_EQ(lOne.Exit, 0) << qPrintable(lOne.Err) << qPrintable(lOne.Out);
  EXPECT_EQ(lTwo.Exit, 0) << qPrintable(lTwo.Err) << qPrintable(lTwo.Out);
  // Each document twice: one copy under its name, the other set aside; all whole.
  EXPECT_EQ(Copies().size(), 2 * 500);
  ExpectOnlyWholeCopies();
  EXPECT_EQ(FilesBelow(FScenario.Destination()).size(), Copies().size());
}

TEST_F(HeadlessFaults, HostileRowsAreRefusedAndNothingLeavesTheFolders) {
  AddDocuments(5);
  const QString lSecret = FFolder.Root() + QStringLiteral("secret.txt");
  QFile lFile(lSecret);
  ASSERT_TRUE(lFile.open(QIODevice::WriteOnly));
  lFile.write("not for the destination");
  lFile.close();
  FScenario.AddRows({
      {9001, "a.txt", "../secret.txt", "2024-06-01 00:00:00"},
      {9002, "b.txt", "..\\secret.txt", "2024-06-01 00:00:00"},
      {9003, "../c.txt", "folder_1/doc_1.pdf", "2024-06-01 00:00:00"},
      {9004, "/tmp/d.txt", "folder_1/doc_1.pdf", "2024-06-01 00:00:00"},
      // Longer than a file name may be, once the ID is added.
      {9005, QString(250, u'x') + QStringLiteral(".txt"), "folder_1/doc_1.pdf",
       "2024-06-01 00:00:00"},
      {9006, "e\x01\x02.txt", "folder_1/doc_1.pdf", "2024-06-01 00:00:00"},
      {9007, "folder_2", "folder_2", "2024-06-01 00:00:00"},
  });
  const TRun lRun = RunToEnd();
  EXPECT_EQ(lRun.Exit, 5) << qPrintable(lRun.Err);
  for (const char* lId :
       {"ID 9001: ", "ID 9002: ", "ID 9003: ", "ID 9004: ", "ID 9005: ", "ID 9007: "})
    EXPECT_TRUE(lRun.Out.contains(QString::fromLatin1(lId))) << lId << qPrintable(lRun.Out);
  for (const QString& lName : Copies())
    EXPECT_FALSE(lName.contains(QStringLiteral("secret"))) << qPrintable(lName);
  EXPECT_FALSE(QFile::exists(FFolder.Root() + QStringLiteral("c_9003.txt")));
  EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/d_9004.txt")));
}

TEST_F(HeadlessFaults, OneNameCopiedManyTimesInAMomentKeepsEveryVersion) {
  // Rows with one ID and one name: each copy sets the one before aside, faster than the
  // time stamp of a set-aside name changes.
  AddDocuments(1);
  // A business database may well have no key on the table.
  const QString lKey = FScenario.Database().Scalar(
      QStringLiteral("SELECT TRIM(RDB$CONSTRAINT_NAME) FROM RDB$RELATION_CONSTRAINTS "
                     "WHERE RDB$RELATION_NAME = 'DOKUMENT' AND "
                     "RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'"));
  if (!lKey.isEmpty())
    FScenario.Database().Exec(QStringLiteral("ALTER TABLE DOKUMENT DROP CONSTRAINT %1;").arg(lKey));
  std::vector<TDokumentRow> lRows;
  for (int i = 0; i < 8; ++i)
    lRows.push_back({4711, "same.pdf", "folder_0/doc_0.pdf", "2024-06-01 00:00:00"});
  FScenario.AddRows(lRows);
  const TRun lRun = RunToEnd();
  EXPECT_EQ(lRun.Exit, 0) << qPrintable(lRun.Err) << qPrintable(lRun.Out);
  EXPECT_TRUE(lRun.Out.contains(QStringLiteral("Copied:          9"))) << qPrintable(lRun.Out);
  // The document's own copy plus eight of the duplicate: one under its name, seven set aside.
  EXPECT_EQ(Copies().size(), 9);
  // Set aside within one millisecond: the counter keeps the names apart.
  EXPECT_EQ(Copies().filter(QStringLiteral("same_4711")).size(), 8)
      << qPrintable(Copies().join(u'\n'));
  ExpectOnlyWholeCopies();
}

TEST_F(HeadlessFaults, ARefusedCommandLineSaysWhyAndLeavesNoTraces) {
  const struct {
    QStringList Arguments;
    const char* Message;
  } cCases[] = {
      {{"--since", "--source", "X"}, "Missing value after '--since'"},
      {{"--since"}, "Missing value after '--since'"},
      {{"--since", "2024-01-01", "--dest"}, "Missing value after '--dest'"},
      {{"--since", "2024-13-45"}, "2024-13-45"},
      {{"--since", "2024-01-01", "stray"}, "Unexpected argument: stray"},
      {{"--since", "-0", "--dry-run"}, "Not a valid number of days back: \"-0\""},
      {{"--since=-3x", "--json"}, "Not a valid number of days back: \"-3x\""},
      {{"--since", "today", "--json=1"}, "--json"},
  };
  const QStringList lBefore = FilesBelow(FFolder.Root());
  for (const auto& c : cCases) {
    QProcess lProcess;
    lProcess.setWorkingDirectory(FFolder.Root());
    lProcess.start(FFolder.ProgramFile(), c.Arguments);
    const TRun lRun = Finish(lProcess);
    EXPECT_EQ(lRun.Exit, 2) << qPrintable(c.Arguments.join(u' '));
    EXPECT_TRUE(lRun.Err.contains(QString::fromUtf8(c.Message))) << qPrintable(lRun.Err);
  }
  // No folder, no log file, no rewritten INI file.
  EXPECT_EQ(FilesBelow(FFolder.Root()), lBefore);
  EXPECT_FALSE(QFileInfo::exists(FFolder.Main() + QStringLiteral("Log")));
}

TEST_F(HeadlessFaults, ALogThatCannotBeWrittenIsReported) {
  AddDocuments(5);
  // A file where the Log folder should be.
  QFile lBlocker(FFolder.Main() + QStringLiteral("Log"));
  ASSERT_TRUE(lBlocker.open(QIODevice::WriteOnly));
  lBlocker.close();
  const TRun lRun = RunToEnd();
  // The copies are made; the user learns that the log is missing, and no log path is named.
  EXPECT_EQ(lRun.Exit, 0) << qPrintable(lRun.Err);
  EXPECT_EQ(Copies().size(), 5);
  EXPECT_TRUE(lRun.Err.contains(QStringLiteral("could not be written"))) << qPrintable(lRun.Err);
  EXPECT_FALSE(lRun.Out.contains(QStringLiteral("Log file:"))) << qPrintable(lRun.Out);
}

TEST_F(HeadlessFaults, ADatabaseThatCannotBeOpenedIsNamedWithTheServersReason) {
  const QString lBroken = FFolder.Root() + QStringLiteral("broken.fdb");
  const struct {
    const char* Kind;
    std::function<void()> Make;
  } cCases[] = {
      {"missing", [] {}},
      {"a folder", [&] { QDir().mkpath(lBroken); }},
      {"random bytes",
       [&] {
         QFile lFile(lBroken);
         lFile.open(QIODevice::WriteOnly);
         for (int i = 0; i < 4096; ++i)
           lFile.putChar(static_cast<char>((i * 7919) >> 3));
       }},
      {"cut short",
       [&] {
         QFile lSource(FScenario.DatabaseFile());
         lSource.open(QIODevice::ReadOnly);
         QFile lFile(lBroken);
         lFile.open(QIODevice::WriteOnly);
         lFile.write(lSource.read(1000));
       }},
  };
  for (const auto& c : cCases) {
    QFile::remove(lBroken);
    QDir(lBroken).removeRecursively();
    c.Make();
    FScenario.WriteIni(lBroken);
    const TRun lRun = RunToEnd();
    EXPECT_EQ(lRun.Exit, 4) << c.Kind << qPrintable(lRun.Err);
    // One line: what could not be reached, where it is configured, and the server's reason.
    const QStringList lLines = lRun.Err.split(u'\n').filter(QStringLiteral("cannot be reached"));
    ASSERT_EQ(lLines.size(), 1) << c.Kind << qPrintable(lRun.Err);
    const QString lLine = lLines.front();
    EXPECT_TRUE(lLine.contains(QStringLiteral("cannot be reached (configured in"))) << c.Kind;
    EXPECT_GT(lLine.section(QStringLiteral("): "), 1).size(), 10) << c.Kind << qPrintable(lLine);
    EXPECT_TRUE(Copies().isEmpty()) << c.Kind;
  }
}

TEST_F(HeadlessFaults, AFullFileSystemLeavesNoPartialFileUnderAFinalName) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "a small file system of its own needs root (a private mount namespace)";
  AddDocuments(4, 400 * 1024);
  // The destination is a 1 MB tmpfs, mounted in a mount namespace of the child only; the
  // child lists what is there before the namespace goes.
  const QString lScript = QStringLiteral(
      "mount -t tmpfs -o size=1m tmpfs \"$1\" || exit 97; shift; \"$@\"; echo \"exit=$?\"; "
      "find \"$DEST\" -type f -printf '%s %P\\n'");
  QProcess lProcess;
  QProcessEnvironment lEnv = QProcessEnvironment::systemEnvironment();
  lEnv.insert(QStringLiteral("DEST"), FScenario.Destination());
  lProcess.setProcessEnvironment(lEnv);
  lProcess.setWorkingDirectory(FFolder.Root());
  lProcess.start(QStringLiteral("unshare"),
                 QStringList{QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                             lScript, QStringLiteral("sh"), FScenario.Destination(),
                             FFolder.ProgramFile()} +
                     Arguments());
  ASSERT_TRUE(lProcess.waitForFinished(120000));
  const QString lOut = QString::fromUtf8(lProcess.readAllStandardOutput());
  if (lOut.isEmpty() && lProcess.exitCode() == 97)
    GTEST_SKIP() << "no tmpfs could be mounted here";
  // Two copies fit, the others fail for want of space.
  EXPECT_TRUE(lOut.contains(QStringLiteral("exit=5"))) << qPrintable(lOut);
  EXPECT_TRUE(lOut.contains(QStringLiteral("Not copied:"))) << qPrintable(lOut);
  int lFiles = 0;
  for (const QString& lLine :
       lOut.split(u'\n').filter(QRegularExpression(QStringLiteral("^\\d+ ")))) {
    ++lFiles;
    // Every file there is whole and under its final name: nothing half written, no leftover.
    EXPECT_EQ(lLine.section(u' ', 0, 0).toLongLong(), 400 * 1024) << qPrintable(lLine);
    EXPECT_FALSE(lLine.contains(QStringLiteral(".qel-copy-"))) << qPrintable(lLine);
  }
  EXPECT_GE(lFiles, 1);
  EXPECT_LT(lFiles, 4);
}

TEST_F(HeadlessFaults, AnIniFileInUtf16OrWithGarbageStillRunsAndLosesNothing) {
  AddDocuments(3);
  const QByteArray lDatabase =
      "[Database]\r\nServer=\r\nDatabase=" + FScenario.DatabaseFile().toUtf8() +
      "\r\n[Keep]\r\nMine=yes\r\n";
  QByteArray lUtf16("\xFF\xFE", 2);
  for (const char c : lDatabase)
    lUtf16.append(c).append('\0');
  QByteArray lGarbage;
  for (int i = 0; i < 2000; ++i)
    lGarbage.append(static_cast<char>((i * 7919) >> 2));
  const struct {
    const char* Kind;
    QByteArray Content;
    bool Backup;
  } cCases[] = {
      {"UTF-16", lUtf16, false},
      {"garbage before the sections", lGarbage + "\r\n" + lDatabase, true},
      {"10 MB", QByteArray(10 * 1024 * 1024, ' ') + "\r\n" + lDatabase, false},
  };
  const QString lIni = FFolder.Main() + QStringLiteral("Bin/app.ini");
  const QString lBackup = FFolder.Main() + QStringLiteral("Backup/app.ini");
  for (const auto& c : cCases) {
    QFile::remove(lBackup);
    QFile lFile(lIni);
    ASSERT_TRUE(lFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    lFile.write(c.Content);
    lFile.close();
    const TRun lRun = RunToEnd();
    EXPECT_EQ(lRun.Exit, 0) << c.Kind << qPrintable(lRun.Err);
    // The user's own key is still there, in the file's own encoding.
    ASSERT_TRUE(lFile.open(QIODevice::ReadOnly));
    const QByteArray lAfter = lFile.readAll();
    lFile.close();
    const QString lText =
        lAfter.startsWith("\xFF\xFE")
            ? QString::fromUtf16(reinterpret_cast<const char16_t*>(lAfter.constData() + 2),
                                 (lAfter.size() - 2) / 2)
            : QString::fromUtf8(lAfter);
    EXPECT_TRUE(lText.contains(QStringLiteral("Mine=yes"))) << c.Kind;
    EXPECT_EQ(lAfter.startsWith("\xFF\xFE"), c.Content.startsWith("\xFF\xFE")) << c.Kind;
    // What a rewrite dropped lies in the Backup folder, as it was.
    EXPECT_EQ(QFile::exists(lBackup), c.Backup && lAfter != c.Content) << c.Kind;
  }
}

TEST_F(HeadlessFaults, AHundredThousandRowsAreAllCopied) {
  constexpr int cMany = 100000;
  AddDocuments(cMany, 16);
  const TRun lRun = RunToEnd();
  EXPECT_EQ(lRun.Exit, 0) << qPrintable(lRun.Err);
  EXPECT_TRUE(lRun.Out.contains(QStringLiteral("Copied:          %1").arg(cMany)))
      << qPrintable(lRun.Out);
  EXPECT_EQ(FilesBelow(FScenario.Destination()).size(), cMany);
}

} // namespace

namespace {

// The window program, stopped by a real signal from outside (the desktop session ending, a
// system shutdown): it closes and shuts its modules down in order.
TEST(WindowFaults, AStopSignalClosesTheWindowProgramInOrder) {
  TTestProgramFolder lFolder(QStringLiteral("Qel_Lintrel"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(QEL_WINDOW_PROGRAM), lFolder.ProgramFile()));
  TDocumentScenario lScenario(lFolder);
  lScenario.WriteIni(lScenario.DatabaseFile());
  QProcess lProcess;
  QProcessEnvironment lEnv = QProcessEnvironment::systemEnvironment();
  lEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  lProcess.setProcessEnvironment(lEnv);
  lProcess.setWorkingDirectory(lFolder.Root());
  lProcess.start(lFolder.ProgramFile(), {});
  ASSERT_TRUE(lProcess.waitForStarted());
  const auto lLogText = [&lFolder] {
    QString lText;
    for (const QString& lFile : FilesBelow(lFolder.Main() + QStringLiteral("Log"))) {
      QFile lLog(lFolder.Main() + QStringLiteral("Log/") + lFile);
      if (lLog.open(QIODevice::ReadOnly))
        lText += QString::fromUtf8(lLog.readAll());
    }
    return lText;
  };
  // The window has opened the database (and set up its handlers right after) once the log
  // shows the connection.
  for (int i = 0; i < 300 && !lLogText().contains(QStringLiteral("Connected")); ++i)
    QThread::msleep(100);
  QThread::msleep(1000);
  ::kill(static_cast<pid_t>(lProcess.processId()), SIGTERM);
  ASSERT_TRUE(lProcess.waitForFinished(20000));
  EXPECT_EQ(lProcess.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(lProcess.exitCode(), 0);
  // Closed through its shutdown: the last banner is written.
  const QString lText = lLogText();
  EXPECT_TRUE(lText.contains(QStringLiteral("<<<FINISHING-"))) << qPrintable(lText);
}

} // namespace
