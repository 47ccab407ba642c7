// The log folder stays bounded: a full log file moves to the archive folder and a new one
// begins, and at every start the files last changed before yesterday are packed into one zip
// in the archive folder and deleted once found whole in it. Each test runs a logger of its own
// in a program folder of its own.
#include "Qel.Rtl.Json.h"
#include "Qel.Shared.Config.Logging.Data.h"
#include "Qel.Shared.FileSystem.Utils.h"
#include "Qel.Shared.Files.Data.h"
#include "Qel.Shared.Logging.h"
#include "Qel.Shared.PathsAndFiles.h"
#include "Qel.Zip.h"
#include "QelTestFolder.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr qint64 cLimit = static_cast<qint64>(TConfigLoggingData::cGigaByte);

QByteArray ReadAll(const QString& aFileName) {
  QFile lFile(aFileName);
  return lFile.open(QIODevice::ReadOnly) ? lFile.readAll() : QByteArray("<missing>");
}

QByteArray ReadTail(const QString& aFileName, qint64 aBytes) {
  QFile lFile(aFileName);
  if (!lFile.open(QIODevice::ReadOnly))
    return QByteArray("<missing>");
  lFile.seek(std::max<qint64>(0, lFile.size() - aBytes));
  return lFile.readAll();
}

// The trace day folder of a day relative to today, as the logger names it.
QString DayFolder(int aDaysFromToday) {
  return QDate::currentDate().addDays(aDaysFromToday).toString(QStringLiteral("yyyy/MM/dd/"));
}

// A child process that holds a lock on a file, as the logger of another program does while
// it appends, until it is let go.
class TLockingChild {
public:
  explicit TLockingChild(const QString& aFileName) {
    int lToChild[2], lToParent[2];
    if (pipe(lToChild) != 0 || pipe(lToParent) != 0)
      return;
    const QByteArray lName = aFileName.toLocal8Bit();
    FPid = fork();
    if (FPid == 0) {
      const int lFd = open(lName.constData(), O_WRONLY | O_APPEND);
      const char lOk = (lFd >= 0 && flock(lFd, LOCK_EX) == 0) ? 'L' : 'F';
      (void)!write(lToParent[1], &lOk, 1);
      char lGo;
      (void)!read(lToChild[0], &lGo, 1);
      _exit(0);
    }
    char lState = 0;
    FLocked = read(lToParent[0], &lState, 1) == 1 && lState == 'L';
    FGo = lToChild[1];
    for (int lFd : {lToChild[0], lToParent[0], lToParent[1]})
      close(lFd);
  }
  ~TLockingChild() {
    if (FGo >= 0) {
      (void)!write(FGo, "g", 1);
      close(FGo);
    }
    if (FPid > 0)
      waitpid(FPid, nullptr, 0);
  }
  bool Locked() const { return FLocked; }

private:
  pid_t FPid = -1;
  int FGo = -1;
  bool FLocked = false;
};

// Every entry's content as Python's zipfile reads it, after its own checksum test; empty when
// there is no Python.
std::map<QString, QByteArray> ReadWithPython(const QString& aZipFile) {
  std::map<QString, QByteArray> lResult;
  const QString lPython = QStandardPaths::findExecutable(QStringLiteral("python3"));
  if (lPython.isEmpty())
    return lResult;
  QProcess lProcess;
  lProcess.start(lPython, QStringList{QStringLiteral("-c"), QStringLiteral(R"(
import base64, json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    bad = z.testzip()
    if bad is not None:
        sys.exit('bad entry ' + bad)
    print(json.dumps({i.filename: base64.b64encode(z.read(i)).decode()
                      for i in z.infolist()}))
)"),
                                      aZipFile});
  if (!lProcess.waitForFinished(60000) || lProcess.exitCode() != 0) {
    ADD_FAILURE() << lProcess.readAllStandardError().toStdString();
    return lResult;
  }
  const QJsonObject lObject = QJsonDocument::fromJson(lProcess.readAllStandardOutput()).object();
  for (auto it = lObject.begin(); it != lObject.end(); ++it)
    lResult[it.key()] = QByteArray::fromBase64(it.value().toString().toLatin1());
  return lResult;
}

class LogArchive : public ::testing::Test {
protected:
  void SetUp() override {
    TLogging::Finalize();
    FFolder.emplace(QStringLiteral("Qel_LogTest"));
    QDir().mkpath(LogFolder());
  }
  void TearDown() override {
    TLogging::Finalize();
    FFolder.reset();
    TLogging::Initialize(); // the run's own logger again
  }

  TLogging* Start() {
    TLogging::Initialize();
    return TLogging::Instance();
  }
  QString Main(const QString& aRelative = QString()) const { return FFolder->Main() + aRelative; }
  QString LogFolder() const { return Main(QStringLiteral("Log/")); }
  QString ListFile() const {
    return LogFolder() + QStringLiteral("TLogging.TArchiveFileList.json");
  }
  QString ArchiveDayFolder() const { return Main(QStringLiteral("Archive/")) + DayFolder(0); }
  // A file of the log folder, last changed aDaysAgo days ago (now for 0).
  QString WriteLog(const QString& aRelative, const QByteArray& aContent, int aDaysAgo) const {
    const QString lName = FFolder->WriteFile(QStringLiteral("Prog/Log/") + aRelative, aContent);
    QFile lFile(lName);
    if (lFile.open(QIODevice::ReadWrite))
      lFile.setFileTime(QDateTime::currentDateTime().addDays(-aDaysAgo),
                        QFileDevice::FileModificationTime);
    return lName;
  }
  QStringList Zips(const QString& aFolder) const {
    return QDir(aFolder).entryList(QStringList{QStringLiteral("*.zip")}, QDir::Files);
  }
  static QString LogText(TLogging* aLogger) {
    return QString::fromUtf8(ReadAll(aLogger->File()->FileName()));
  }

  std::optional<TTestProgramFolder> FFolder;
};

TEST_F(LogArchive, OldFilesArePackedIntoOneZipAndOnlyTheyAreDeleted) {
  // Two days ago: a log of another program and trace files of the same name on two days.
  std::map<QString, QByteArray> lOld;
  const QString lOtherLog = WriteLog(QStringLiteral("Other_PID17.log"), "other\r\n", 2);
  lOld[QStringLiteral("Other_PID17.log")] = "other\r\n";
  const QString lTraceA = DayFolder(-2) + QStringLiteral("0000000000.trc");
  const QString lTraceB = DayFolder(-3) + QStringLiteral("0000000000.trc");
  WriteLog(lTraceA, "select 1\r\n", 2);
  WriteLog(lTraceB, "select 2\r\n", 3);
  lOld[lTraceA] = "select 1\r\n";
  lOld[lTraceB] = "select 2\r\n";
  QByteArray lBinary;
  for (int i = 0; i < 100000; ++i)
    lBinary += static_cast<char>((i * 7919) >> 3);
  WriteLog(QStringLiteral("Big_PID18.log"), lBinary, 5);
  lOld[QStringLiteral("Big_PID18.log")] = lBinary;
  // Old as well, but held by another program, or the archive list itself.
  const QString lLocked = WriteLog(QStringLiteral("Busy_PID19.log"), "busy\r\n", 2);
  const QString lList =
      WriteLog(QStringLiteral("TLogging.TArchiveFileList.json"), "[\"/archived/before.log\"]", 4);
  // Yesterday's and today's files stay.
  const QString lYesterday = WriteLog(QStringLiteral("Yesterday_PID20.log"), "y\r\n", 1);
  const QString lYesterdayTrace =
      WriteLog(DayFolder(-1) + QStringLiteral("0000000000.trc"), "select 3\r\n", 1);
  const QString lToday = WriteLog(QStringLiteral("Today_PID21.log"), "t\r\n", 0);
  TLockingChild lChild(lLocked);
  ASSERT_TRUE(lChild.Locked());

  TLogging* lLogger = Start();
  ASSERT_NE(lLogger, nullptr);

  const QStringList lZips = Zips(ArchiveDayFolder());
  ASSERT_EQ(lZips.size(), 1) << lZips.join(u' ').toStdString() << "\n"
                             << LogText(lLogger).toStdString();
  EXPECT_TRUE(lZips[0].startsWith(QStringLiteral("LOG_")));
  const QString lZip = ArchiveDayFolder() + lZips[0];
  EXPECT_TRUE(Zips(Main(QStringLiteral("ZIP/"))).isEmpty());

  // Byte for byte, read back with libzip and with Python's zipfile.
  const QString lCheck = FFolder->Root() + QStringLiteral("check/");
  QDir().mkpath(lCheck);
  QStringList lRefused;
  QString lError;
  ASSERT_TRUE(ExtractZip(lZip, lCheck, lRefused, lError)) << lError.toStdString();
  std::vector<TZipEntryInfo> lEntries;
  ASSERT_TRUE(ReadZipEntries(lZip, lEntries, lError));
  std::map<QString, QByteArray> lUnpacked;
  for (const TZipEntryInfo& lEntry : lEntries)
    lUnpacked[lEntry.Name] = ReadAll(lCheck + lEntry.Name);
  EXPECT_EQ(lUnpacked, lOld);
  const auto lPython = ReadWithPython(lZip);
  if (!lPython.empty()) {
    EXPECT_EQ(lPython, lOld);
  }

  // The packed files are gone, with the trace day folders they emptied.
  for (const auto& [lName, lContent] : lOld)
    EXPECT_FALSE(QFileInfo::exists(LogFolder() + lName)) << lName.toStdString();
  EXPECT_FALSE(QFileInfo::exists(LogFolder() + DayFolder(-3)));
  for (const QString& lKept : {lLocked, lList, lYesterday, lYesterdayTrace, lToday})
    EXPECT_TRUE(QFileInfo::exists(lKept)) << lKept.toStdString();
  EXPECT_EQ(lLogger->ArchiveFileLst(), QStringList{QStringLiteral("/archived/before.log")});
  const QString lText = LogText(lLogger);
  EXPECT_TRUE(lText.contains(QStringLiteral("is in use by another program; not packed")));
  EXPECT_FALSE(lText.contains(TLoggingUtils::LogTypToText(ltError))) << lText.toStdString();

  // Nothing old left: the next start packs nothing.
  EXPECT_FALSE(lLogger->CompressOldFiles());
  EXPECT_EQ(Zips(ArchiveDayFolder()).size(), 1);
}

TEST_F(LogArchive, AFileChangedWithinTheLastMinuteIsLeftAlone) {
  // Three days on by the program's clock: every file written just now counts as old by date,
  // but one changed within the last minute may still be being written.
  const QString lOld = WriteLog(QStringLiteral("Old_PID4.log"), "old\r\n", 2);
  const QString lFresh = WriteLog(QStringLiteral("Fresh_PID5.log"), "fresh\r\n", 0);
  SetNowOverride(IncDay(Now(), 3));
  TLogging* lLogger = Start();
  ASSERT_NE(lLogger, nullptr);
  EXPECT_FALSE(QFileInfo::exists(lOld));
  EXPECT_EQ(ReadAll(lFresh), QByteArray("fresh\r\n"));
  const QString lDay = ToQDateTime(Date()).toString(QStringLiteral("yyyy/MM/dd/"));
  EXPECT_EQ(Zips(Main(QStringLiteral("Archive/")) + lDay).size(), 1);
}

TEST_F(LogArchive, PackingAtStartRunsBesideCallsOfOtherThreads) {
  // The writer packs while another thread logs and copies through the process-wide service:
  // neither waits for the other for good, and nothing is lost.
  constexpr int cOld = 300;
  for (int i = 0; i < cOld; ++i)
    WriteLog(DayFolder(-2 - i % 3) + QStringLiteral("%1.trc").arg(i, 10, 10, QChar(u'0')),
             QByteArray("select ") + QByteArray::number(i), 2 + i % 3);
  TPathsAndFiles::FinalizeInstance();
  const QString lSource = FFolder->WriteFile(QStringLiteral("Docs/source.txt"), "document");
  std::atomic<bool> lStop{false};
  std::atomic<int> lCopies{0};
  std::thread lOther([&] {
    for (int i = 0; !lStop; ++i) {
      TLogging::Add(nullptr, QStringLiteral("Other"), QStringLiteral("call %1").arg(i));
      if (TPathsAndFiles::CopyFile(lSource,
                                   FFolder->Root() + QStringLiteral("Out/copy%1.txt").arg(i)))
        ++lCopies;
    }
  });
  TLogging* lLogger = Start();
  lStop = true;
  lOther.join();
  ASSERT_NE(lLogger, nullptr);
  EXPECT_GT(lCopies.load(), 0);
  const QStringList lZips = Zips(ArchiveDayFolder());
  ASSERT_EQ(lZips.size(), 1);
  std::vector<TZipEntryInfo> lEntries;
  QString lError;
  ASSERT_TRUE(ReadZipEntries(ArchiveDayFolder() + lZips[0], lEntries, lError));
  EXPECT_EQ(lEntries.size(), static_cast<size_t>(cOld));
  QStringList lLeft;
  TFileSystemUtils::FindFiles(LogFolder(), QStringLiteral("*.trc"), lLeft, true);
  EXPECT_TRUE(lLeft.isEmpty()) << lLeft.join(u' ').toStdString();
  TPathsAndFiles::FinalizeInstance();
}

TEST_F(LogArchive, ABlockedArchiveFolderDeletesNothing) {
  const QString lOld = WriteLog(QStringLiteral("Old_PID3.log"), "old\r\n", 3);
  const QString lTrace = WriteLog(DayFolder(-3) + QStringLiteral("0000000000.trc"), "t\r\n", 3);
  // A regular file where the archive folder belongs.
  FFolder->WriteFile(QStringLiteral("Prog/Archive"), "not a folder");

  TLogging* lLogger = Start();
  ASSERT_NE(lLogger, nullptr);
  EXPECT_FALSE(lLogger->CompressOldFiles());
  lLogger->ForceWrite();
  EXPECT_EQ(ReadAll(lOld), QByteArray("old\r\n"));
  EXPECT_EQ(ReadAll(lTrace), QByteArray("t\r\n"));
  EXPECT_TRUE(Zips(Main(QStringLiteral("ZIP/"))).isEmpty());
  EXPECT_EQ(ReadAll(Main(QStringLiteral("Archive"))), QByteArray("not a folder"));
  const QString lText = LogText(lLogger);
  EXPECT_TRUE(lText.contains(TLoggingUtils::LogTypToText(ltError)));
  EXPECT_TRUE(lText.contains(QStringLiteral("into the archive folder; no old log file deleted")))
      << lText.toStdString();
}

TEST_F(LogArchive, AFullLogFileMovesToTheArchiveAndANewOneContinues) {
  TLogging* lLogger = Start();
  ASSERT_NE(lLogger, nullptr);
  const QString lFile = lLogger->File()->FileName();

  // One byte below the limit (a sparse file): not archived.
  lLogger->ClearBuffer();
  ASSERT_TRUE(QFile::resize(lFile, cLimit - 1));
  lLogger->ForceWrite();
  EXPECT_EQ(QFileInfo(lFile).size(), cLimit - 1);
  EXPECT_TRUE(lLogger->ArchiveFileLst().isEmpty());

  // At the limit: moved at the next pass.
  ASSERT_TRUE(QFile::resize(lFile, cLimit));
  TLogging::Add(nullptr, QStringLiteral("Fill"), QStringLiteral("the last line of the full file"));
  lLogger->ForceWrite();
  const QStringList lArchived = lLogger->ArchiveFileLst();
  ASSERT_EQ(lArchived.size(), 1);
  const QString lArchive = lArchived[0];
  EXPECT_TRUE(lArchive.startsWith(ArchiveDayFolder())) << lArchive.toStdString();
  EXPECT_GE(QFileInfo(lArchive).size(), cLimit);
  const QByteArray lTail = ReadTail(lArchive, 4096);
  EXPECT_TRUE(lTail.contains("the last line of the full file"));
  EXPECT_TRUE(lTail.endsWith("Archive current file ...\r\n"));

  const QByteArray lNew = ReadAll(lFile);
  EXPECT_TRUE(lNew.startsWith("Continuing file ...\r\n")) << lNew.left(200).toStdString();
  EXPECT_TRUE(lNew.contains(("File archived: " + lArchive).toUtf8())) << lNew.toStdString();
  QStringList lSaved;
  ASSERT_TRUE(StringListFromJson(QString::fromUtf8(ReadAll(ListFile())), lSaved));
  EXPECT_EQ(lSaved, lArchived);

  // A restart reads the list back.
  TLogging::Finalize();
  lLogger = Start();
  ASSERT_NE(lLogger, nullptr);
  EXPECT_EQ(lLogger->ArchiveFileLst(), lArchived);
}

TEST_F(LogArchive, AFailedMoveIsNotListedAndTriedAgainOnlyAfterAMinute) {
  FFolder->WriteFile(QStringLiteral("Prog/Archive"), "not a folder");
  TLogging* lLogger = Start();
  ASSERT_NE(lLogger, nullptr);
  const QString lFile = lLogger->File()->FileName();
  ASSERT_TRUE(QFile::resize(lFile, cLimit));
  for (int i = 0; i < 4; ++i) {
    TLogging::Add(nullptr, QStringLiteral("Fill"), QStringLiteral("pass %1").arg(i));
    lLogger->ForceWrite();
  }
  const QByteArray lTail = ReadTail(lFile, 64 * 1024);
  EXPECT_EQ(lTail.count("Archive current file ..."), 1) << lTail.toStdString();
  EXPECT_EQ(lTail.count("File NOT archived: "), 1);
  EXPECT_TRUE(lTail.contains("pass 3"));
  EXPECT_TRUE(lLogger->ArchiveFileLst().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(ListFile()) &&
               ReadAll(ListFile()).contains(QFileInfo(lFile).completeBaseName().toUtf8()));
  EXPECT_EQ(QFileInfo(lFile).size() >= cLimit, true);
}

TEST_F(LogArchive, ADamagedArchiveListIsSetAsideAndTheLoggerRuns) {
  const struct {
    const char* Case;
    QByteArray Content;
  } cCases[] = {
      {"cut short", "[\"/archived/one.log\", \"/arch"},
      {"no JSON", "garbage\n"},
      {"no list", "{\"names\": 1}"},
      {"empty", ""},
  };
  for (const auto& lCase : cCases) {
    TLogging::Finalize();
    for (const QString& lAside :
         QDir(LogFolder()).entryList(QStringList{QStringLiteral("*_damaged_*")}, QDir::Files))
      QFile::remove(LogFolder() + lAside);
    FFolder->WriteFile(QStringLiteral("Prog/Log/TLogging.TArchiveFileList.json"), lCase.Content);

    TLogging* lLogger = Start();
    ASSERT_NE(lLogger, nullptr) << lCase.Case;
    EXPECT_TRUE(lLogger->ArchiveFileLst().isEmpty()) << lCase.Case;
    const QStringList lAside =
        QDir(LogFolder()).entryList(QStringList{QStringLiteral("*_damaged_*")}, QDir::Files);
    ASSERT_EQ(lAside.size(), 1) << lCase.Case;
    EXPECT_TRUE(lAside[0].startsWith(QStringLiteral("TLogging.TArchiveFileList_damaged_")));
    EXPECT_EQ(ReadAll(LogFolder() + lAside[0]), lCase.Content) << lCase.Case;
    TLogging::Add(nullptr, QStringLiteral("M"), QStringLiteral("still logging"));
    lLogger->ForceWrite();
    const QString lText = LogText(lLogger);
    EXPECT_TRUE(lText.contains(QStringLiteral("still logging"))) << lCase.Case;
    EXPECT_TRUE(lText.contains(QStringLiteral("Unable to read the archive list"))) << lCase.Case;
  }
}

} // namespace
