// The running logger: its log file, write passes, line lists, trace files and shutdown.
#include "Qel.Os.Process.h"
#include "Qel.Rtl.MessageHook.h"
#include "Qel.Shared.Files.Data.h"
#include "Qel.Shared.Logging.h"
#include "Qel.Shared.Paths.Data.h"
#include "Qel.Shared.PathsAndFiles.h"
#include "QelLogCapture.h"

#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Returns the whole file, or an empty array when it cannot be opened, so a missing log or trace
// file fails the byte comparisons rather than throwing.
QByteArray ReadAll(const QString& aFileName) {
  QFile lFile(aFileName);
  return lFile.open(QIODevice::ReadOnly) ? lFile.readAll() : QByteArray();
}

// Line list that keeps each batch it is fed. The mutex is there because the logger may feed it
// while a test reads it, as the polling loop in
// AWriteAskedForWhileAPassWritesIsServedByTheNextPass does.
class TRecordingLines : public ILoggingLines {
public:
  void AddLoggingLines(const QStringList& aHtmlLines) override {
    std::lock_guard lLock(FLock);
    FBatches.push_back(aHtmlLines);
  }
  // Returns a copy made under the lock, so callers can walk it while more batches arrive.
  std::vector<QStringList> Batches() const {
    std::lock_guard lLock(FLock);
    return FBatches;
  }
  // Concatenates all batches in arrival order. Batches() is called once, so the lock is held only
  // for that copy.
  QStringList Lines() const {
    QStringList lAll;
    for (const QStringList& b : Batches())
      lAll << b;
    return lAll;
  }

private:
  // Mutable so that the const readers can lock it.
  mutable std::mutex FLock;
  std::vector<QStringList> FBatches;
};

// Line list that throws on every feed. FCalls counts the feeds; the test expects one, because the
// logger drops a list after its first throw.
class TThrowingLines : public ILoggingLines {
public:
  void AddLoggingLines(const QStringList&) override {
    ++FCalls;
    throw std::runtime_error("viewer gone");
  }
  std::atomic<int> FCalls{0};
};

// Runs with the writer removing written records, as in the program.
class Logger : public ::testing::Test {
protected:
  // Pending records are written before keeping is switched off and the buffer cleared. Each test
  // then starts with an empty buffer. The log file still holds earlier output, which is why every
  // test searches for texts of its own.
  void SetUp() override {
    FLogger = TLogging::Instance();
    ASSERT_NE(FLogger, nullptr);
    FLogger->ForceWrite();
    FLogger->SetKeepData(false);
    FLogger->ClearBuffer();
  }
  // Puts back the keeping of written records that SetUp switched off.
  void TearDown() override { FLogger->SetKeepData(true); }
  QString LogFile() const { return FLogger->File()->FileName(); }
  QString LogText() const { return QString::fromUtf8(ReadAll(LogFile())); }
  // Adds the records while holding the lock, so that one write pass takes them all.
  template <typename F> void InOnePass(F aAdd) {
    // While this lock is held, the writer cannot start a pass, so every record added inside lands
    // in the same pass.
    std::lock_guard lLock(FLogger->LogLock());
    aAdd();
  }
  TLogging* FLogger = nullptr;
};

// The expected name is the program's base name, then "_PID", the process id and ".log", inside a
// Log folder under the main folder. For example, base name "tool" with pid 4711 gives
// "Log/tool_PID4711.log". Both sides go through absoluteFilePath so that differences in spelling
// the path do not count.
TEST_F(Logger, LogFileIsNamedAfterTheProgramAndProcess) {
  const QString lExpected = MainFolderOf(ApplicationFileName()) + QStringLiteral("Log/") +
                            QFileInfo(ApplicationFileName()).completeBaseName() +
                            QStringLiteral("_PID") + QString::number(GetCurrentProcessId()) +
                            QStringLiteral(".log");
  EXPECT_EQ(QFileInfo(LogFile()).absoluteFilePath(), QFileInfo(lExpected).absoluteFilePath());
  const QByteArray lBytes = ReadAll(LogFile());
  ASSERT_FALSE(lBytes.isEmpty());
  EXPECT_FALSE(lBytes.startsWith("\xEF\xBB\xBF")); // no byte-order mark
  // The file opens with three "-" lines and then the start banner, each line ended by CR LF.
  EXPECT_TRUE(lBytes.startsWith("-\r\n-\r\n-\r\n<<<STARTING-" + ApplicationFileName().toUtf8() +
                                ">>>\r\n"));
}

// A null sender with a method name gives the label "[Umlaut] ". The expected fragment is compared
// after UTF-8 encoding, which proves the umlauts are stored as UTF-8.
TEST_F(Logger, WritesUtf8LinesWithCrLf) {
  TLogging::Add(nullptr, QStringLiteral("Umlaut"), QStringLiteral("Größe: Übersicht"));
  FLogger->ForceWrite();
  const QByteArray lBytes = ReadAll(LogFile());
  const qsizetype lAt =
      lBytes.indexOf(QStringLiteral("[Umlaut] \tGröße: Übersicht\tUsedMemory:").toUtf8());
  ASSERT_GE(lAt, 0);
  const qsizetype lEnd = lBytes.indexOf('\n', lAt);
  ASSERT_GT(lEnd, 0);
  EXPECT_EQ(lBytes[lEnd - 1], '\r');
  // Equal counts of LF and CR LF mean there is no bare LF anywhere in the file.
  EXPECT_EQ(lBytes.count("\n"), lBytes.count("\r\n"));
}

// Inside one pass, the nine repeats of the same sender and text add no lines of their own. Each
// ForceWrite after a single Add is a separate pass, so the text written three times yields three
// lines.
TEST_F(Logger, RepeatsWithinOnePassGiveOneLineAcrossPassesEachALine) {
  InOnePass([] {
    for (int i = 0; i < 10; ++i)
      TLogging::Add(nullptr, QStringLiteral("Same"), QStringLiteral("ten times in one pass"));
  });
  FLogger->ForceWrite();
  EXPECT_EQ(LogText().count(QStringLiteral("ten times in one pass")), 1);

  for (int i = 0; i < 3; ++i) {
    TLogging::Add(nullptr, QStringLiteral("Same"), QStringLiteral("once per pass"));
    FLogger->ForceWrite();
  }
  EXPECT_EQ(LogText().count(QStringLiteral("once per pass")), 3);
}

TEST_F(Logger, ForceWriteKeepsProcessingWindowMessages) {
  // Static so that the non-capturing lambda can reach it. The count shows that ForceWrite called
  // the message hook at least once while it waited.
  static std::atomic<int> sCalls{0};
  SetProcessMessagesHook([] { ++sCalls; });
  TLogging::Add(nullptr, QStringLiteral("M"), QStringLiteral("waiting"));
  FLogger->ForceWrite();
  // The hook is removed before the check so that no later test goes on counting.
  SetProcessMessagesHook(nullptr);
  EXPECT_GE(sCalls.load(), 1);
}

TEST_F(Logger, LineListsReceiveEscapedColouredBatches) {
  TRecordingLines lList;
  // Registering the same list twice makes the logger feed it twice per pass. The first two batches
  // are therefore expected to be equal.
  FLogger->RegisterStrings(&lList);
  FLogger->RegisterStrings(&lList); // registered twice: fed twice
  InOnePass([] {
    TLogging::Add(nullptr, QStringLiteral("Copy"), QStringLiteral("file <a&b>.txt"));
    TLogging::Add(nullptr, QStringLiteral("Copy"), QStringLiteral("careful"), ltWarning);
    TLogging::Add(nullptr, QStringLiteral("Copy"), QStringLiteral("done"), ltSuccess);
    TLogging::Add(nullptr, QStringLiteral("Copy"), QStringLiteral("bad"), ltError);
  });
  FLogger->ForceWrite();
  // Removes one of the two registrations, so the next pass feeds the list once.
  FLogger->UnRegisterStrings(&lList); // one registration is left
  const auto lBatches = lList.Batches();
  ASSERT_GE(lBatches.size(), 2u);
  EXPECT_EQ(lBatches[0], lBatches[1]);
  const QStringList& lLines = lBatches[0];
  ASSERT_EQ(lLines.size(), 4);
  // Each line is wrapped in a font colour by type: information blue, warning orange and bold,
  // success green, error red and bold. The text is HTML-escaped and the tab separators are gone.
  EXPECT_TRUE(lLines[0].startsWith(QStringLiteral("<font color=\"blue\">")));
  EXPECT_TRUE(lLines[0].contains(QStringLiteral("file &lt;a&amp;b&gt;.txt")));
  EXPECT_FALSE(lLines[0].contains(u'\t'));
  EXPECT_TRUE(lLines[0].endsWith(QStringLiteral("</font>")));
  EXPECT_TRUE(lLines[1].startsWith(QStringLiteral("<font color=\"orange\"><b>")));
  EXPECT_TRUE(lLines[1].endsWith(QStringLiteral("</b></font>")));
  EXPECT_TRUE(lLines[2].startsWith(QStringLiteral("<font color=\"green\">")));
  EXPECT_TRUE(lLines[3].startsWith(QStringLiteral("<font color=\"red\"><b>")));

  // With one registration left, the text is expected exactly once across all batches.
  TLogging::Add(nullptr, QStringLiteral("Copy"), QStringLiteral("registered once"));
  FLogger->ForceWrite();
  EXPECT_EQ(lList.Lines().filter(QStringLiteral("registered once")).size(), 1);
  FLogger->UnRegisterStrings(&lList);
  TLogging::Add(nullptr, QStringLiteral("Copy"), QStringLiteral("after unregistering"));
  FLogger->ForceWrite();
  EXPECT_FALSE(lList.Lines().join(u'\n').contains(QStringLiteral("after unregistering")));
}

// The throwing list is registered first. The good list after it must still get both batches, and
// the thrower must have been called only once, because the first pass dropped it.
TEST_F(Logger, ListThatRaisesIsUnregisteredAndTheOthersGoOn) {
  TThrowingLines lBad;
  TRecordingLines lGood;
  FLogger->RegisterStrings(&lBad);
  FLogger->RegisterStrings(&lGood);
  TLogging::Add(nullptr, QStringLiteral("M"), QStringLiteral("first batch"));
  FLogger->ForceWrite();
  TLogging::Add(nullptr, QStringLiteral("M"), QStringLiteral("second batch"));
  FLogger->ForceWrite();
  FLogger->UnRegisterStrings(&lGood);
  EXPECT_EQ(lBad.FCalls.load(), 1);
  const QString lSeen = lGood.Lines().join(u'\n');
  EXPECT_TRUE(lSeen.contains(QStringLiteral("first batch")));
  EXPECT_TRUE(lSeen.contains(QStringLiteral("second batch")));
}

TEST_F(Logger, TraceGoesToItsOwnFileNamedByTheLine) {
  // The trace mixes LF and CR LF on purpose. The trace file is expected to hold each trace line
  // ended by CR LF, including the last one.
  TLogging::Add(nullptr, QStringLiteral("Query"), QStringLiteral("with trace"), ltInformation,
                QStringLiteral("select *\nfrom DOKUMENT\r\nwhere ID = :ID"));
  FLogger->ForceWrite();
  const QString lText = LogText();
  const qsizetype lAt = lText.indexOf(QStringLiteral("with trace\tUsedMemory:"));
  ASSERT_GE(lAt, 0);
  // Cuts the log line at the first CR after the match. Its last tab field is the trace file's
  // path.
  const QString lLine = lText.mid(lAt, lText.indexOf(u'\r', lAt) - lAt);
  const QString lTraceFile = lLine.section(u'\t', -1);
  EXPECT_TRUE(lTraceFile.endsWith(QStringLiteral(".trc"))) << lLine.toStdString();
  EXPECT_TRUE(lTraceFile.contains(QStringLiteral("/Log/")));
  EXPECT_EQ(ReadAll(lTraceFile), QByteArray("select *\r\nfrom DOKUMENT\r\nwhere ID = :ID\r\n"));
}

TEST_F(Logger, LinesOfAPassAreLostWhileAnotherProcessHoldsTheFile) {
  // lToParent carries the child's report that it holds the lock; lToChild carries the parent's
  // signal to let it go.
  int lToChild[2], lToParent[2];
  ASSERT_EQ(pipe(lToChild), 0);
  ASSERT_EQ(pipe(lToParent), 0);
  const QByteArray lName = LogFile().toLocal8Bit();
  const pid_t lChild = fork();
  ASSERT_GE(lChild, 0);
  if (lChild == 0) {
    // The child opens the same log file and takes an exclusive flock. It reports 'L' on success,
    // or 'F' if open or flock failed, and then blocks until the parent writes.
    const int lFd = open(lName.constData(), O_WRONLY | O_APPEND);
    const char lOk = (lFd >= 0 && flock(lFd, LOCK_EX) == 0) ? 'L' : 'F';
    (void)!write(lToParent[1], &lOk, 1);
    char lGo;
    (void)!read(lToChild[0], &lGo, 1);
    // _exit ends the forked child without running atexit handlers or flushing stdio buffers it
    // shares with the parent.
    _exit(0);
  }
  char lState = 0;
  // Blocks until the child holds the lock, so the pass below is certain to meet a locked file.
  ASSERT_EQ(read(lToParent[0], &lState, 1), 1);
  ASSERT_EQ(lState, 'L');
  TLogging::Add(nullptr, QStringLiteral("M"), QStringLiteral("written while locked"));
  // The test expects this pass to drop its line rather than keep it for a later pass.
  FLogger->ForceWrite();
  (void)!write(lToChild[1], "g", 1);
  // Once the child has exited, its descriptor is closed and the flock is released before the next
  // pass.
  waitpid(lChild, nullptr, 0);
  TLogging::Add(nullptr, QStringLiteral("M"), QStringLiteral("written after the lock"));
  FLogger->ForceWrite();
  const QString lText = LogText();
  EXPECT_FALSE(lText.contains(QStringLiteral("written while locked")));
  EXPECT_TRUE(lText.contains(QStringLiteral("written after the lock")));
  for (int lFd : {lToChild[0], lToChild[1], lToParent[0], lToParent[1]})
    close(lFd);
}

TEST_F(Logger, RecordsFromTwoThreadsArriveOnceAndInOrderPerThread) {
  // Each text is unique, so the repeat rule never collapses lines. The two threads add without the
  // log lock and race each other.
  constexpr int cPerThread = 5000;
  auto lAdd = [](QChar aThread) {
    for (int i = 0; i < cPerThread; ++i)
      TLogging::Add(nullptr, QStringLiteral("Burst"),
                    QStringLiteral("burst %1 %2").arg(aThread).arg(i));
  };
  std::thread lFirst(lAdd, u'A');
  std::thread lSecond(lAdd, u'B');
  lFirst.join();
  lSecond.join();
  FLogger->ForceWrite();

  // Every line once; the numbers of each thread count up without a gap.
  std::map<QChar, int> lNext{{u'A', 0}, {u'B', 0}};
  // For a line holding "\tburst A 17\t…", the seven characters of "\tburst " are skipped, giving
  // "A 17…". Cutting at the next tab and splitting on the blank gives ["A","17"]. Seventeen must
  // then be the number of A lines already seen.
  for (const QString& lLine : LogText().split(QStringLiteral("\r\n"))) {
    const qsizetype lAt = lLine.indexOf(QStringLiteral("\tburst "));
    if (lAt < 0)
      continue;
    const QStringList lParts = lLine.mid(lAt + 7).section(u'\t', 0, 0).split(u' ');
    ASSERT_EQ(lParts.size(), 2) << lLine.toStdString();
    int& lExpected = lNext[lParts[0].at(0)];
    ASSERT_EQ(lParts[1].toInt(), lExpected) << lLine.toStdString();
    ++lExpected;
  }
  // Reaching 5000 for each thread means no record was lost or doubled.
  EXPECT_EQ(lNext[u'A'], cPerThread);
  EXPECT_EQ(lNext[u'B'], cPerThread);
}

// A line list that logs an error itself the first time it is fed, in the middle of the
// writer's pass.
class TErrorInAPassLines : public TRecordingLines {
public:
  void AddLoggingLines(const QStringList& aHtmlLines) override {
    TRecordingLines::AddLoggingLines(aHtmlLines);
    // exchange returns the old value, so only the first feed logs the second error. That Add
    // happens inside the writer's pass.
    if (!FLogged.exchange(true))
      TLogging::Add(nullptr, QStringLiteral("M"), QStringLiteral("second error"), ltError);
  }

private:
  std::atomic<bool> FLogged{false};
};

TEST_F(Logger, AWriteAskedForWhileAPassWritesIsServedByTheNextPass) {
  // Only asked-for passes: without its request, the second error would wait an hour.
  const uint64_t lSpacing = FLogger->WriteSpacingMs();
  FLogger->SetWriteSpacingMs(3600 * 1000);
  TErrorInAPassLines lList;
  FLogger->RegisterStrings(&lList);
  // An error asks for a pass at once; that pass's list logs the second error.
  TLogging::Add(nullptr, QStringLiteral("M"), QStringLiteral("first error"), ltError);
  bool lSecondWritten = false;
  // Polls for at most 1000 × 10 ms, that is ten seconds, until a later pass has fed the second
  // error to the list.
  for (int i = 0; i < 1000 && !lSecondWritten; ++i) {
    lSecondWritten = lList.Lines().join(u'\n').contains(QStringLiteral("second error"));
    if (!lSecondWritten)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  FLogger->UnRegisterStrings(&lList);
  // Restored only after unregistering, so the hour-long spacing never outlives this test.
  FLogger->SetWriteSpacingMs(lSpacing);
  EXPECT_TRUE(lSecondWritten);
  // The second error must also reach the log file, not only the line list.
  EXPECT_TRUE(LogText().contains(QStringLiteral("second error")));
}

TEST(LoggerShutdown, LastPassAndEndBannerThenAFreshStart) {
  TLogging* lLogger = TLogging::Instance();
  ASSERT_NE(lLogger, nullptr);
  const QString lFile = lLogger->File()->FileName();
  TLogging::Add(nullptr, QStringLiteral("M"), QStringLiteral("just before shutdown"));
  // Finalize is expected to write the pending record, then the finishing banner and three closing
  // "-" lines, and leave Instance() null.
  TLogging::Finalize();
  EXPECT_EQ(TLogging::Instance(), nullptr);
  const QString lText = QString::fromUtf8(ReadAll(lFile));
  const qsizetype lLast = lText.lastIndexOf(QStringLiteral("just before shutdown"));
  const qsizetype lBanner =
      lText.lastIndexOf(QStringLiteral("finishing, glosing and going home ...\r\n<<<FINISHING-"));
  ASSERT_GE(lLast, 0);
  // The banner must come after the last record, proving the final pass ran before it.
  EXPECT_GT(lBanner, lLast);
  EXPECT_TRUE(lText.endsWith(QStringLiteral(">>>\r\n-\r\n-\r\n-\r\n")));

  // A fresh start describes the program file in the banner, every line ended by CR LF.
  const QString lProgram = ApplicationFileName();
  {
    // A file is put at the program's path so that the start banner has a program file to describe.
    QFile lFile(lProgram);
    ASSERT_TRUE(lFile.open(QIODevice::WriteOnly));
    lFile.write("program");
  }
  // Removing the old log makes the new start banner the beginning of the file.
  QFile::remove(lFile);
  TLogging::Initialize();
  ASSERT_NE(TLogging::Instance(), nullptr);
  TLogging::Instance()->ForceWrite();
  // This test uses no fixture, so it sets keeping back on itself.
  TLogging::Instance()->SetKeepData(true);
  QFile::remove(lProgram);
  const QByteArray lStart = ReadAll(lFile);
  EXPECT_TRUE(lStart.contains("\r\nName:")) << lStart.left(600).toStdString();
  EXPECT_EQ(lStart.count("\n"), lStart.count("\r\n")) << lStart.left(600).toStdString();
}

} // namespace
