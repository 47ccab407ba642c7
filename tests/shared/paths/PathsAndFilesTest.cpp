// The paths-and-files service: its instance, the logged copy, move and delete, setting files
// aside, temporary files, the list of set-aside files, opening files and finding files.
#include "Qel.Os.ShellOpen.h"
#include "Qel.Rtl.DateTime.h"
#include "Qel.Rtl.Json.h"
#include "Qel.Rtl.SysUtils.h"
#include "Qel.Shared.PathsAndFiles.h"
#include "QelImmutableFile.h"
#include "QelLogCapture.h"
#include "QelServiceTest.h"
#include "QelTestChild.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <gtest/gtest.h>
#include <set>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

QByteArray ReadAll(const QString& aFileName) {
  QFile lFile(aFileName);
  return lFile.open(QIODevice::ReadOnly) ? lFile.readAll() : QByteArray("<missing>");
}

// Log texts as the logger keeps them: double quotes become apostrophes.
QString Logged(const QString& aText) {
  return QString(aText).replace(u'"', u'\'');
}

class PathsAndFiles : public TServiceTest {
protected:
  void TearDown() override {
    TServiceTest::TearDown();
    SetShellOpenProgramOverride(std::nullopt);
  }

  QString Write(const QString& aRelative, const QByteArray& aContent) const {
    return FFolder->WriteFile(aRelative, aContent);
  }
  QString Main(const QString& aRelative) const { return FFolder->Main() + aRelative; }
  TPathsAndFiles* Service() const { return TPathsAndFiles::Instance(); }

  TLogCapture FLog;
};

// Checks that the process-wide service is created once and wired together: the same pointer comes
// back on every call, its executable entry and main path match the test folder, the file list
// shares the path list, backups go only to the backup path, and the pseudo-deleted list starts
// empty with its JSON file under Data. Creating the instance also makes the Backup folder.
TEST_F(PathsAndFiles, InstanceIsBuiltOnceForTheRunningProgram) {
  TPathsAndFiles* lService = Service();
  EXPECT_EQ(Service(), lService);
  EXPECT_EQ(lService->FileLst()->ApplicationExe()->FileName(), FFolder->ProgramFile());
  EXPECT_EQ(lService->PathLst()->Main().Path(), FFolder->Main());
  EXPECT_EQ(lService->FileLst()->PathLst(), lService->PathLst());
  EXPECT_EQ(lService->BackupLst()->OnlyThisPath(), lService->PathLst()->GetPath(ptBackup));
  EXPECT_EQ(lService->PseudoDeleteFileName()->FileName(),
            Main(QStringLiteral("Data/TPathsAndFiles.PseudoDeletedLst.json")));
  EXPECT_TRUE(lService->PseudoDeletedLst().isEmpty());
  EXPECT_TRUE(QFileInfo(Main(QStringLiteral("Backup"))).isDir());

  // A private service is not the process-wide one.
  TPathsAndFiles lPrivate(FFolder->ProgramFile());
  // A service constructed directly for the same program file is a separate object with its own
  // file list, so it does not replace or share the singleton's catalogue.
  EXPECT_NE(&lPrivate, Service());
  EXPECT_NE(lPrivate.FileLst(), lService->FileLst());
}

TEST_F(PathsAndFiles, CopyOntoAnExistingFileSetsItAsideWhenTheCopyIsComplete) {
  // The fixed clock makes the set-aside name predictable: the stem, an underscore, the clock's
  // fields from year to millisecond joined by underscores, then the original extension.
  SetNowOverride(EncodeDateTime(2026, 1, 5, 14, 3, 59, 120));
  const QString lSrc = Write(QStringLiteral("Docs/Brief.docx"), "new letter");
  const QString lDst = Write(QStringLiteral("Out/Brief_17.docx"), "old letter");
  const QString lAside =
      FFolder->Root() + QStringLiteral("Out/Brief_17_2026_01_05_14_03_59_120.docx");
  // Calling Service() before Clear drops the records written while the instance starts, so the
  // order checks below see only the copy's records.
  Service();
  FLog.Clear();
  ASSERT_TRUE(TPathsAndFiles::CopyFile(lSrc, lDst));
  EXPECT_EQ(ReadAll(lDst), QByteArray("new letter"));
  EXPECT_EQ(ReadAll(lAside), QByteArray("old letter"));
  // The renamed old file is registered in the catalogue, so later lookups by its new name find an
  // entry.
  EXPECT_NE(Service()->FileLst()->FindByFileName(lAside), nullptr);

  // The paths are passed through Logged because the capture holds them with apostrophes in place
  // of double quotes.
  const QString lQuoted = Logged(QStringLiteral("\"%1\" to \"%2\"").arg(lSrc, lDst));
  EXPECT_TRUE(FLog.Contains(ltSuccess,
                            Logged(QStringLiteral("Rename \"%1\" to \"%2\"").arg(lDst, lAside))));
  // "new letter" is 10 bytes, so the progress record reads 10B of 10B.
  EXPECT_TRUE(FLog.Contains(ltInformation, QStringLiteral("Copied 10B of 10B")));
  EXPECT_TRUE(FLog.Contains(ltSuccess, lQuoted));
  EXPECT_TRUE(FLog.Contains(ltInformation, QStringLiteral("Copied file ") + lQuoted));
  // In the order of the work.
  std::vector<QString> lTexts;
  for (const TLoggingData& lRecord : FLog.Records())
    lTexts.push_back(lRecord.FText);
  // Returns the index of the first record whose text contains aPart, or -1 when none does; the two
  // EXPECT_LT checks compare these indices.
  const auto lIndexOf = [&](const QString& aPart) {
    for (size_t i = 0; i < lTexts.size(); ++i)
      if (lTexts[i].contains(aPart))
        return static_cast<int>(i);
    return -1;
  };
  // The old file is set aside only once the copy is complete, right before it takes the name.
  EXPECT_LT(lIndexOf(QStringLiteral("Copied 10B")), lIndexOf(QStringLiteral("Rename ")));
  EXPECT_LT(lIndexOf(QStringLiteral("Rename ")), lIndexOf(QStringLiteral("Copied file")));
}

// Each case stands for one kind of file lying in the destination folder before the copy. Only a
// file that matches the copy naming pattern, is older than a minute and is not locked may be
// removed. The single warning count confirms that exactly one leftover was cleaned up.
TEST_F(PathsAndFiles, LeftoversOfInterruptedCopiesGoWithTheNextCopyIntoTheirFolder) {
  const QString lSrc = Write(QStringLiteral("Docs/a.txt"), "new");
  // Old means the modification time is moved two minutes back, which puts the file outside the
  // one-minute window. Stays is whether the file is expected to still exist after the copy.
  const struct {
    const char* Name;
    bool Old;
    bool Stays;
  } cCases[] = {
      {".qel-copy-0123456789abcdef.part", true, false}, // left over
      {".qel-copy-fedcba9876543210.part", true, true},  // another run writes it right now
      {".qel-copy-00000000000000aa.part", false, true}, // changed within the last minute
      {".qel-copy-not-ours.part", true, true},          // not of our naming pattern
      {"notes.part", true, true},
  };
  for (const auto& c : cCases) {
    QFile lFile(Write(QStringLiteral("Out/") + QString::fromLatin1(c.Name), "partial"));
    if (c.Old) {
      // QFileDevice::setFileTime works only on an open file, so the file is opened read-write just
      // to change its time.
      ASSERT_TRUE(lFile.open(QIODevice::ReadWrite));
      ASSERT_TRUE(lFile.setFileTime(QDateTime::currentDateTime().addSecs(-120),
                                    QFileDevice::FileModificationTime));
    }
  }
  // The copy in progress holds its file locked.
  QFile lBusy(FFolder->Root() + QStringLiteral("Out/.qel-copy-fedcba9876543210.part"));
  ASSERT_TRUE(lBusy.open(QIODevice::ReadWrite));
  // LOCK_NB makes flock fail at once instead of waiting. The lock stays held by lBusy until the
  // test ends, so during the copy this file looks like a copy that is still running.
  ASSERT_EQ(::flock(lBusy.handle(), LOCK_EX | LOCK_NB), 0);
  Service();
  FLog.Clear();
  ASSERT_TRUE(TPathsAndFiles::CopyFile(lSrc, FFolder->Root() + QStringLiteral("Out/a.txt")));
  for (const auto& c : cCases)
    EXPECT_EQ(QFile::exists(FFolder->Root() + QStringLiteral("Out/") + QString::fromLatin1(c.Name)),
              c.Stays)
        << c.Name;
  EXPECT_EQ(FLog.Count(ltWarning, QStringLiteral("left over from an interrupted copy")), 1);
  EXPECT_EQ(ReadAll(FFolder->Root() + QStringLiteral("Out/a.txt")), QByteArray("new"));
}

// A destination inside the backup folder is overwritten in place. The folder ends up with a single
// x.ini and there is no Rename record, so nothing was set aside there.
TEST_F(PathsAndFiles, CopyIntoTheBackupFolderReplacesTheOldFile) {
  const QString lSrc = Write(QStringLiteral("Docs/x.ini"), "new");
  const QString lDst = Write(QStringLiteral("Prog/Backup/x.ini"), "old");
  ASSERT_TRUE(TPathsAndFiles::CopyFile(lSrc, lDst));
  EXPECT_EQ(ReadAll(lDst), QByteArray("new"));
  EXPECT_EQ(QDir(Main(QStringLiteral("Backup"))).entryList(QDir::Files),
            QStringList{QStringLiteral("x.ini")});
  EXPECT_FALSE(FLog.Contains(ltSuccess, QStringLiteral("Rename ")));
}

TEST_F(PathsAndFiles, CopyIntoAFolderRemovedSinceTheLastCopyMakesItAgain) {
  // The catalogue makes a folder once; a user may remove it between two copies.
  const QString lSrc = Write(QStringLiteral("Docs/x.txt"), "x");
  const QString lFolder = FFolder->Root() + QStringLiteral("Out/Sub/");
  // The first copy makes Out/Sub. The folder is then removed, and the second copy must create it
  // again instead of relying on the earlier creation.
  ASSERT_TRUE(TPathsAndFiles::CopyFile(lSrc, lFolder + QStringLiteral("one.txt")));
  ASSERT_TRUE(QDir(lFolder).removeRecursively());
  EXPECT_TRUE(TPathsAndFiles::CopyFile(lSrc, lFolder + QStringLiteral("two.txt")));
  EXPECT_EQ(ReadAll(lFolder + QStringLiteral("two.txt")), QByteArray("x"));
}

TEST_F(PathsAndFiles, CopiesOfUnknownFilesDoNotGrowTheCatalogue) {
  // A run copies one document after the other: the catalogue keeps the program's files, not
  // two entries per document. A file it knows stays known.
  const QString lKnown = Write(QStringLiteral("Prog/Data/known.txt"), "k");
  // AddFile puts the source into the catalogue before the count is taken. Five copies of
  // unregistered documents, plus one copy of the registered file, must leave the count and that
  // entry's pointer unchanged.
  TFileData* lEntry = TPathsAndFiles::AddFile(lKnown, false, false);
  const qsizetype lBefore = Service()->FileLst()->Count();
  for (int i = 0; i < 5; ++i) {
    const QString lSrc = Write(QStringLiteral("Docs/doc_%1.txt").arg(i), "d");
    ASSERT_TRUE(
        TPathsAndFiles::CopyFile(lSrc, FFolder->Root() + QStringLiteral("Out/%1.txt").arg(i)));
  }
  ASSERT_TRUE(TPathsAndFiles::CopyFile(lKnown, FFolder->Root() + QStringLiteral("Out/known.txt")));
  EXPECT_EQ(Service()->FileLst()->Count(), lBefore);
  EXPECT_EQ(Service()->FileLst()->FindByFileName(lKnown), lEntry);
}

TEST_F(PathsAndFiles, CopyOfAMissingSourceFailsQuietly) {
  Service();
  FLog.Clear();
  const QString lDst = FFolder->Root() + QStringLiteral("New/Folder/x.txt");
  // The destination folder is still created even though the copy fails, as the isDir check below
  // shows, but no destination file appears.
  EXPECT_FALSE(TPathsAndFiles::CopyFile(FFolder->Root() + QStringLiteral("none.txt"), lDst));
  EXPECT_TRUE(QFileInfo(FFolder->Root() + QStringLiteral("New/Folder")).isDir());
  EXPECT_FALSE(QFileInfo::exists(lDst));
  // A missing source is not treated as an error: every record written during the attempt must be
  // of type ltRunTime.
  for (const TLoggingData& lRecord : FLog.Records())
    EXPECT_EQ(lRecord.FTyp, ltRunTime) << lRecord.FText.toStdString();
}

TEST_F(PathsAndFiles, SetAsideNameTakenGetsTheNextCounter) {
  SetNowOverride(EncodeDateTime(2026, 1, 5, 14, 3, 59, 120));
  const QString lSrc = Write(QStringLiteral("Docs/a.txt"), "new");
  const QString lDst = Write(QStringLiteral("Out/a.txt"), "only copy of the old text");
  // The name the destination would be set aside under is taken, and so is the first counter.
  const QString lTaken = Write(QStringLiteral("Out/a_2026_01_05_14_03_59_120.txt"), "other");
  const QString lTaken1 = Write(QStringLiteral("Out/a_2026_01_05_14_03_59_120_1.txt"), "third");
  ASSERT_TRUE(TPathsAndFiles::CopyFile(lSrc, lDst));
  EXPECT_EQ(ReadAll(lDst), QByteArray("new"));
  EXPECT_EQ(ReadAll(lTaken), QByteArray("other"));
  EXPECT_EQ(ReadAll(lTaken1), QByteArray("third"));
  EXPECT_EQ(ReadAll(FFolder->Root() + QStringLiteral("Out/a_2026_01_05_14_03_59_120_2.txt")),
            QByteArray("only copy of the old text"));
}

TEST_F(PathsAndFiles, CopyDoesNotOverwriteADestinationItCouldNotSetAside) {
  const QString lSrc = Write(QStringLiteral("Docs/a.txt"), "new");
  const QString lDst = Write(QStringLiteral("Out/a.txt"), "only copy of the old text");
  // A file that cannot be renamed.
  TImmutableFile lStuck(lDst);
  if (!lStuck.OK())
    GTEST_SKIP() << "the immutable attribute cannot be set here";
  // The copy must refuse to go ahead. It logs errors for the failed rename and for not setting the
  // file aside, and it never reaches the "Copied file" step.
  EXPECT_FALSE(TPathsAndFiles::CopyFile(lSrc, lDst));
  EXPECT_EQ(ReadAll(lDst), QByteArray("only copy of the old text"));
  EXPECT_TRUE(FLog.Contains(ltError, Logged(QStringLiteral("Rename \"%1\" to").arg(lDst))));
  EXPECT_TRUE(
      FLog.Contains(ltError, Logged(QStringLiteral("Unable to set \"%1\" aside").arg(lDst))));
  EXPECT_FALSE(FLog.Contains(ltInformation, QStringLiteral("Copied file")));
  // QDir::Hidden is needed so that dot-named partial files (.qel-copy-*.part) would show up. A
  // listing of only a.txt proves that no partial copy was left behind.
  EXPECT_EQ(QDir(FFolder->Root() + QStringLiteral("Out")).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("a.txt")});
}

TEST_F(PathsAndFiles, DestinationThatCannotBeWrittenFailsAndKeepsTheOldFile) {
  SetNowOverride(EncodeDateTime(2026, 1, 5, 14, 3, 59, 120));
  // The 100000-byte source is larger than the 30000-byte file size limit that the child sets
  // below, so the copy cannot finish in the child.
  const QByteArray lLarge(100000, 'n');
  const QString lSrc = Write(QStringLiteral("Docs/a.bin"), lLarge);
  Service();

  // A folder where the destination file should be.
  const QString lFolder = FFolder->Root() + QStringLiteral("Out/folder.bin");
  ASSERT_TRUE(QDir().mkpath(lFolder));
  FLog.Clear();
  // The destination path is an existing folder, so the copy fails, the folder stays, and an error
  // record is expected.
  EXPECT_FALSE(TPathsAndFiles::CopyFile(lSrc, lFolder));
  EXPECT_TRUE(QFileInfo(lFolder).isDir());
  EXPECT_TRUE(FLog.Contains(ltError, QString()));

  // A full disk, simulated by a file size limit in a child: the first block goes through,
  // the second fails. The old destination lies set aside, whole.
  const QString lDst = Write(QStringLiteral("Out/a.bin"), "old content");
  const QString lAside = FFolder->Root() + QStringLiteral("Out/a_2026_01_05_14_03_59_120.bin");
  // The file size limit is set only in a child process, so it does not affect the test process.
  // The child's exit codes mean: 98 if the limit could not be set, 1 if the copy wrongly reported
  // success, 2 if no error record names the destination, and 0 if the failure was handled and
  // logged.
  const int lCode = RunInChild([&] {
    if (!LimitFileSize(30000))
      return 98;
    TLogCapture lLog;
    if (TPathsAndFiles::CopyFile(lSrc, lDst))
      return 1;
    return lLog.Contains(ltError, Logged(lDst)) ? 0 : 2;
  });
  EXPECT_EQ(lCode, 0) << "1: the copy reported success, 2: no error entry";
  // The old file keeps its name and content: it is set aside only for a complete copy.
  EXPECT_EQ(ReadAll(lDst), QByteArray("old content"));
  // No file with the stamped name exists, because the old destination is only renamed once a copy
  // is complete. The failed copy never got that far.
  EXPECT_FALSE(QFile::exists(lAside));
  EXPECT_EQ(ReadAll(lSrc), lLarge);
  // Nothing of the failed copy is left.
  EXPECT_EQ(QDir(FFolder->Root() + QStringLiteral("Out")).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("a.bin")});
}

// Two sources whose names differ only in case are copied to two destinations whose names also
// differ only in case. Both must stay separate files with their own content.
TEST_F(PathsAndFiles, NamesDifferingInCaseAreDifferentFiles) {
  const QString lUpper = Write(QStringLiteral("Docs/Brief.txt"), "upper");
  const QString lLower = Write(QStringLiteral("Docs/brief.txt"), "lower");
  ASSERT_TRUE(
      TPathsAndFiles::CopyFile(lUpper, FFolder->Root() + QStringLiteral("Out/Brief_1.txt")));
  ASSERT_TRUE(
      TPathsAndFiles::CopyFile(lLower, FFolder->Root() + QStringLiteral("Out/brief_1.txt")));
  EXPECT_EQ(ReadAll(FFolder->Root() + QStringLiteral("Out/Brief_1.txt")), QByteArray("upper"));
  EXPECT_EQ(ReadAll(FFolder->Root() + QStringLiteral("Out/brief_1.txt")), QByteArray("lower"));
  EXPECT_EQ(QDir(FFolder->Root() + QStringLiteral("Out")).entryList(QDir::Files).size(), 2);
}

TEST_F(PathsAndFiles, CopyOntoItselfKeepsTheFile) {
  const QString lFile = Write(QStringLiteral("Docs/a.txt"), "content");
  // Copying a file onto itself returns false. The file is neither set aside nor changed, and its
  // folder still holds only that file.
  EXPECT_FALSE(TPathsAndFiles::CopyFile(lFile, lFile));
  EXPECT_EQ(ReadAll(lFile), QByteArray("content"));
  EXPECT_EQ(QDir(FFolder->Root() + QStringLiteral("Docs")).entryList(QDir::Files),
            QStringList{QStringLiteral("a.txt")});
}

TEST_F(PathsAndFiles, SetAsideTwiceInOneMillisecondKeepsBoth) {
  SetNowOverride(EncodeDateTime(2026, 1, 5, 14, 3, 59, 120));
  const QString lName = Write(QStringLiteral("Out/Brief_17.docx"), "first");
  const QString lAside =
      FFolder->Root() + QStringLiteral("Out/Brief_17_2026_01_05_14_03_59_120.docx");
  // AddFile returns the entry that PseudoDeleteFile renames. After the rename the entry reports
  // that the file no longer exists at its name.
  TFileData* lEntry = TPathsAndFiles::AddFile(lName, false, false);
  ASSERT_TRUE(TPathsAndFiles::PseudoDeleteFile(lEntry));
  EXPECT_FALSE(lEntry->GetExists());
  Write(QStringLiteral("Out/Brief_17.docx"), "second");
  FLog.Clear();
  // A new file has been written under the same name, and the clock has not moved. The second
  // set-aside must therefore use the _1 counter instead of overwriting the first set-aside file.
  ASSERT_TRUE(TPathsAndFiles::PseudoDeleteFile(lEntry));
  EXPECT_EQ(ReadAll(lAside), QByteArray("first"));
  EXPECT_EQ(
      ReadAll(FFolder->Root() + QStringLiteral("Out/Brief_17_2026_01_05_14_03_59_120_1.docx")),
      QByteArray("second"));
  EXPECT_FALSE(QFile::exists(lName));
  // The set-aside file is not a pseudo-deleted one.
  EXPECT_TRUE(Service()->PseudoDeletedLst().isEmpty());
}

TEST_F(PathsAndFiles, OnlyExistingFilesOutsideTheBackupFolderAreSetAside) {
  TFileData* lBackup =
      TPathsAndFiles::AddFile(Write(QStringLiteral("Prog/Backup/x.ini"), "x"), false, false);
  TFileData* lMissing =
      TPathsAndFiles::AddFile(FFolder->Root() + QStringLiteral("none.txt"), true, false);
  // The cast gives the braced list a single element type, TFileData*, so nullptr can sit next to
  // the two entries. All three must be refused: a file in the backup folder, a missing file, and
  // no entry at all.
  for (TFileData* lEntry : {lBackup, lMissing, static_cast<TFileData*>(nullptr)})
    EXPECT_FALSE(TPathsAndFiles::PseudoDeleteFile(lEntry));
  EXPECT_TRUE(lBackup->GetExists());
  EXPECT_EQ(QDir(Main(QStringLiteral("Backup"))).entryList(QDir::Files).size(), 1);
}

// IsBackupPath is true only when the folder part of the name is exactly the Backup folder. A bare
// "Backup" with no slash, a subfolder of Backup, and a lower-case "backup" all give false.
TEST_F(PathsAndFiles, BackupPathComparesTheFolderPart) {
  const struct {
    const char* Name;
    bool Expected;
  } cCases[] = {
      {"Backup/x.ini", true},      {"Backup/", true},       {"Backup", false},
      {"Backup/Sub/x.ini", false}, {"backup/x.ini", false}, {"Data/x.ini", false},
  };
  for (const auto& c : cCases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(TPathsAndFiles::IsBackupPath(Main(QString::fromUtf8(c.Name))), c.Expected);
  }
}

TEST_F(PathsAndFiles, MoveNeverReplacesAnExistingFile) {
  const QString lSrc = Write(QStringLiteral("Docs/a.txt"), "new");
  const QString lDst = Write(QStringLiteral("Out/a.txt"), "old");
  // An existing destination blocks the move: both files keep their content. The later move to
  // Moved/a.txt creates the missing folder, and a move from a missing source returns false.
  EXPECT_FALSE(TPathsAndFiles::MoveFile(lSrc, lDst));
  EXPECT_EQ(ReadAll(lSrc), QByteArray("new"));
  EXPECT_EQ(ReadAll(lDst), QByteArray("old"));
  const QString lFree = FFolder->Root() + QStringLiteral("Moved/a.txt");
  EXPECT_TRUE(TPathsAndFiles::MoveFile(lSrc, lFree));
  EXPECT_EQ(ReadAll(lFree), QByteArray("new"));
  EXPECT_FALSE(QFileInfo::exists(lSrc));
  EXPECT_FALSE(TPathsAndFiles::MoveFile(FFolder->Root() + QStringLiteral("none.txt"), lDst));
}

TEST_F(PathsAndFiles, DeleteKeepsABackupCopy) {
  const QString lFile = Write(QStringLiteral("Docs/x.ini"), "settings");
  // Before the file is removed, DeleteFile copies it to Backup under the same name, and it logs a
  // success record that names the deleted path.
  ASSERT_TRUE(TPathsAndFiles::DeleteFile(lFile));
  EXPECT_FALSE(QFileInfo::exists(lFile));
  EXPECT_EQ(ReadAll(Main(QStringLiteral("Backup/x.ini"))), QByteArray("settings"));
  EXPECT_TRUE(FLog.Contains(ltSuccess, lFile));
  EXPECT_FALSE(TPathsAndFiles::DeleteFile(FFolder->Root() + QStringLiteral("none.txt")));
}

TEST_F(PathsAndFiles, TemporaryFilesAreFreshAndDeletedAtTheEnd) {
  // Two calls with the same suffix must give two different names in the program's Tmp folder.
  // TmpLst keeps the names in the order they were handed out.
  TFileData* lFirst = TPathsAndFiles::GetTempFile(QStringLiteral(".xml"));
  TFileData* lSecond = TPathsAndFiles::GetTempFile(QStringLiteral(".xml"));
  ASSERT_NE(lFirst, nullptr);
  ASSERT_NE(lSecond, nullptr);
  EXPECT_NE(lFirst->FileName(), lSecond->FileName());
  const QStringList lNames{lFirst->FileName(), lSecond->FileName()};
  EXPECT_EQ(Service()->TmpLst(), lNames);
  for (const QString& lName : lNames) {
    EXPECT_EQ(ExtractFilePath(lName), Main(QStringLiteral("Tmp/")));
    EXPECT_TRUE(lName.endsWith(QStringLiteral(".xml")));
    // GetTempFile only reserves a name; the file itself is written by the caller.
    EXPECT_FALSE(QFileInfo::exists(lName)) << "the caller writes the file";
    // Write takes a path relative to the root, so the root prefix is cut off the full temporary
    // name first.
    Write(lName.mid(FFolder->Root().size()), "<x/>");
  }
  const QString lOther = Write(QStringLiteral("Prog/Tmp/not-registered.xml"), "<y/>");
  // Finalizing removes only the files named in TmpLst. A file placed in Tmp by other means stays.
  TPathsAndFiles::FinalizeInstance();
  for (const QString& lName : lNames)
    EXPECT_FALSE(QFileInfo::exists(lName)) << lName.toStdString();
  EXPECT_TRUE(QFileInfo::exists(lOther));
}

TEST_F(PathsAndFiles, PseudoDeletedListSurvivesTheRun) {
  const QString lKnown = Write(QStringLiteral("Docs/set-aside.txt"), "x");
  const QString lGone = FFolder->Root() + QStringLiteral("Docs/gone.txt");
  const QStringList lList{lKnown, lGone};
  // The list file is written before the first Service() call, so the new instance loads it,
  // including the name of a file that no longer exists.
  const QString lListFile = Write(QStringLiteral("Prog/Data/TPathsAndFiles.PseudoDeletedLst.json"),
                                  JsonFromStringList(lList).toUtf8());
  EXPECT_EQ(Service()->PseudoDeletedLst(), lList);
  // Cleanup deletes the files on the list that still exist and skips the missing ones, but it does
  // not remove the names from the list.
  Service()->CleanupPseudoDeleted();
  EXPECT_FALSE(QFileInfo::exists(lKnown));
  EXPECT_EQ(Service()->PseudoDeletedLst(), lList) << "the list itself stays";
  // Another program of the family adds a name meanwhile: the end of this run, which changed
  // nothing in the list, does not write its old copy over it.
  const QStringList lOthers = lList + QStringList{FFolder->Root() + QStringLiteral("Docs/new.txt")};
  Write(QStringLiteral("Prog/Data/TPathsAndFiles.PseudoDeletedLst.json"),
        JsonFromStringList(lOthers).toUtf8());
  // The list was not changed during this run, so finalizing must not write it back; the newer file
  // written by the other program survives. After finalizing, Service() builds a fresh instance
  // that reads that file again.
  TPathsAndFiles::FinalizeInstance();
  QStringList lSaved;
  ASSERT_TRUE(StringListFromJson(QString::fromUtf8(ReadAll(lListFile)), lSaved));
  EXPECT_EQ(lSaved, lOthers);
  // And read again by the next run.
  EXPECT_EQ(Service()->PseudoDeletedLst(), lOthers);
}

TEST_F(PathsAndFiles, AFifoInPlaceOfThePseudoDeletedListIsNotWaitedFor) {
  ASSERT_TRUE(ForceDirectories(Main(QStringLiteral("Data"))));
  // A FIFO sits where the list file should be. Opening it for reading would wait until some writer
  // appears.
  ASSERT_EQ(
      ::mkfifo(QFile::encodeName(Main(QStringLiteral("Data/TPathsAndFiles.PseudoDeletedLst.json")))
                   .constData(),
               0600),
      0);
  // In a child with an alarm: opening a FIFO for reading would wait for a writer forever.
  const int lCode = RunInChild([&] {
    // By default SIGALRM ends the process, so a blocked read stops the child instead of leaving
    // the whole test hanging. An empty list with exit code 0 means the FIFO was skipped.
    alarm(10);
    return Service()->PseudoDeletedLst().isEmpty() ? 0 : 1;
  });
  EXPECT_EQ(lCode, 0);
}

TEST_F(PathsAndFiles, DeleteKeepsAFileWhoseBackupCouldNotBeMade) {
  const QString lFile = Write(QStringLiteral("Prog/Data/x.ini"), "version 1");
  // The first backup puts version 1 into Backup. Backing up version 2 then requires archiving that
  // older backup first.
  ASSERT_TRUE(TPathsAndFiles::BackupFile(lFile));
  Write(QStringLiteral("Prog/Data/x.ini"), "version 2");
  // The former backup cannot be archived (a file stands where today's archive folder goes),
  // so the backup of version 2 is refused: deleting it would lose it.
  SetNowOverride(EncodeDateTime(2026, 1, 5, 14, 3, 59, 120));
  // A plain file stands at the path that the fixed clock's archive folder needs. The older backup
  // cannot be archived, so version 2 cannot be backed up, and DeleteFile keeps the file and logs
  // an error.
  Write(QStringLiteral("Prog/Archive/2026/01/05"), "a file, not a folder");
  EXPECT_FALSE(TPathsAndFiles::DeleteFile(lFile));
  // The clock override is cleared straight away so that the remaining checks and later tests use
  // real time.
  SetNowOverride(std::nullopt);
  EXPECT_EQ(ReadAll(lFile), QByteArray("version 2"));
  EXPECT_EQ(ReadAll(Main(QStringLiteral("Backup/x.ini"))), QByteArray("version 1"));
  EXPECT_TRUE(FLog.Contains(ltError, Logged(QStringLiteral("File \"%1\" not deleted").arg(lFile))));
}

// A run that leaves the pseudo-deleted list empty does not create the list file when it finalizes.
TEST_F(PathsAndFiles, EmptyPseudoDeletedListWritesNoFile) {
  Service();
  TPathsAndFiles::FinalizeInstance();
  EXPECT_FALSE(
      QFileInfo::exists(Main(QStringLiteral("Data/TPathsAndFiles.PseudoDeletedLst.json"))));
}

TEST_F(PathsAndFiles, UnreadablePseudoDeletedListStartsEmpty) {
  // The three inputs are text that is not JSON, a JSON object, and a JSON array of numbers. None
  // of them is a list of strings.
  for (const QByteArray& lGarbage : {QByteArray("not json at all {"),
                                     QByteArray("{\"an\": \"object\"}"), QByteArray("[1, 2]")}) {
    SCOPED_TRACE(lGarbage.toStdString());
    const QString lListFile =
        Write(QStringLiteral("Prog/Data/TPathsAndFiles.PseudoDeletedLst.json"), lGarbage);
    FLog.Clear();
    TPathsAndFiles* lService = Service();
    ASSERT_NE(lService, nullptr);
    EXPECT_TRUE(lService->PseudoDeletedLst().isEmpty());
    EXPECT_NE(lService->FileLst()->ApplicationExe(), nullptr);
    EXPECT_TRUE(FLog.Contains(ltWarning, QStringLiteral("Unable to read the list")));
    // Finalizing after each case makes the next Service() call build a new instance that reads the
    // list file again. The unreadable file must stay exactly as it was.
    TPathsAndFiles::FinalizeInstance();
    EXPECT_EQ(ReadAll(lListFile), lGarbage) << "another program's file is left alone";
  }
}

TEST_F(PathsAndFiles, OpenFileMapsTheOpenersFailures) {
  const QString lDoc = Write(QStringLiteral("Docs/letter.odt"), "doc");
  const QString lMarker = FFolder->Root() + QStringLiteral("opened.txt");
  // Each case gives an exit code for the fake opener, the expected result of OpenFile, and the
  // expected error text (null means success). Exit code 2 maps to the general failure here,
  // because the document does exist.
  const struct {
    int ExitCode;
    bool Result;
    const char* Text;
  } cCases[] = {
      {0, true, nullptr},
      {3, false, "No application is associated with this file type."},
      {4, false, "General failure while executing ShellExecute."},
      {5, false, "Access denied."},
      // The file exists, so "not found" from the opener is no missing file.
      {2, false, "General failure while executing ShellExecute."},
      {1, false, "General failure while executing ShellExecute."},
  };
  // Every record written during an OpenFile call must have a sender that contains
  // OpenFile(<path>), with quotes changed as the logger stores them.
  const QString lMethod = Logged(QStringLiteral("OpenFile(") + lDoc + u')');
  Service();
  for (const auto& c : cCases) {
    SCOPED_TRACE(c.ExitCode);
    // The script writes its first argument and its working folder to the marker file, then exits
    // with the case's code. That lets the test check which file was passed and from which folder
    // the opener was started.
    const QString lOpener =
        Write(QStringLiteral("opener.sh"),
              QStringLiteral("#!/bin/sh\necho \"$1\" > '%1'\npwd >> '%1'\nexit %2\n")
                  .arg(lMarker)
                  .arg(c.ExitCode)
                  .toUtf8());
    // Mode 0755 makes the script executable, which the override needs in order to run it.
    ASSERT_EQ(chmod(QFile::encodeName(lOpener).constData(), 0755), 0);
    SetShellOpenProgramOverride(lOpener);
    QFile::remove(lMarker);
    FLog.Clear();
    EXPECT_EQ(TPathsAndFiles::OpenFile(lDoc), c.Result);
    // The opener got the file, in the file's folder.
    EXPECT_EQ(ReadAll(lMarker),
              (lDoc + u'\n' + FFolder->Root() + QStringLiteral("Docs") + u'\n').toUtf8());
    if (c.Text) {
      EXPECT_TRUE(FLog.Contains(ltError, QString::fromUtf8(c.Text)));
      EXPECT_TRUE(FLog.Contains(ltError, lDoc));
    } else {
      EXPECT_TRUE(FLog.Contains(ltSuccess, lDoc));
      EXPECT_EQ(FLog.Count(ltError), 0);
    }
    for (const TLoggingData& lRecord : FLog.Records())
      EXPECT_TRUE(lRecord.FSender.contains(lMethod)) << lRecord.FSender.toStdString();
  }

  // An opener that is not there, and a file that is not there.
  SetShellOpenProgramOverride(FFolder->Root() + QStringLiteral("no-such-opener"));
  FLog.Clear();
  EXPECT_FALSE(TPathsAndFiles::OpenFile(lDoc));
  EXPECT_TRUE(
      FLog.Contains(ltError, QStringLiteral("General failure while executing ShellExecute.")));
  FLog.Clear();
  EXPECT_FALSE(TPathsAndFiles::OpenFile(FFolder->Root() + QStringLiteral("none.odt")));
  EXPECT_FALSE(TPathsAndFiles::OpenFile(QString()));
  EXPECT_FALSE(FLog.Contains(ltError, QStringLiteral("ShellExecute")));
  EXPECT_TRUE(FLog.Contains(ltError, QStringLiteral("none.odt")));
}

TEST_F(PathsAndFiles, OpenerReportingAMissingFileGivesFileNotFound) {
  const QString lOpener = Write(QStringLiteral("opener.sh"), "#!/bin/sh\nexit 2\n");
  ASSERT_EQ(chmod(QFile::encodeName(lOpener).constData(), 0755), 0);
  SetShellOpenProgramOverride(lOpener);
  // Called directly on a file that does not exist, ShellOpenFile passes the opener's exit code 2
  // through unchanged. The exists check in OpenFile is what turns that code into a general
  // failure.
  EXPECT_EQ(ShellOpenFile(FFolder->Root() + QStringLiteral("vanished.odt"), FFolder->Root()), 2);
}

TEST_F(PathsAndFiles, FindFilesFillsEachFormOfResult) {
  const QString lDocs = FFolder->Root() + QStringLiteral("Docs");
  const QString lA = Write(QStringLiteral("Docs/a.log"), "a");
  Write(QStringLiteral("Docs/b.txt"), "b");
  Write(QStringLiteral("Docs/Sub/c.log"), "c");

  // The "stale" entry shows that a successful search replaces the list instead of adding to it.
  // Only Docs itself is searched: Sub/c.log is not found, and b.txt does not match *.log.
  QStringList lList{QStringLiteral("stale")};
  ASSERT_TRUE(TPathsAndFiles::FindFiles(lDocs, QStringLiteral("*.log"), &lList));
  EXPECT_EQ(lList, QStringList{lA});
  // Each file found is also registered in the catalogue.
  EXPECT_NE(Service()->FileLst()->FindByFileName(lA), nullptr);
  std::vector<QString> lNames;
  ASSERT_TRUE(TPathsAndFiles::FindFiles(lDocs, QStringLiteral("*.log"), lNames));
  EXPECT_EQ(lNames, std::vector<QString>{lA});
  std::vector<TFileData*> lEntries;
  ASSERT_TRUE(TPathsAndFiles::FindFiles(lDocs, QStringLiteral("*.log"), lEntries));
  ASSERT_EQ(lEntries.size(), 1u);
  EXPECT_EQ(lEntries[0]->FileName(), lA);

  // A missing folder or no list: false, and the list is left as it was.
  lList = QStringList{QStringLiteral("kept")};
  EXPECT_FALSE(
      TPathsAndFiles::FindFiles(lDocs + QStringLiteral("/none"), QStringLiteral("*"), &lList));
  EXPECT_EQ(lList, QStringList{QStringLiteral("kept")});
  EXPECT_FALSE(
      TPathsAndFiles::FindFiles(lDocs, QStringLiteral("*"), static_cast<QStringList*>(nullptr)));

  QStringList lDirs{QStringLiteral("stale")};
  // FindDirectories returns the full paths of matching subfolders, in the same result forms as
  // FindFiles.
  ASSERT_TRUE(TPathsAndFiles::FindDirectories(lDocs, QStringLiteral("*"), &lDirs));
  EXPECT_EQ(lDirs, QStringList{lDocs + QStringLiteral("/Sub")});
  std::vector<QString> lDirNames;
  ASSERT_TRUE(TPathsAndFiles::FindDirectories(lDocs, QStringLiteral("S*"), lDirNames));
  EXPECT_EQ(lDirNames, std::vector<QString>{lDocs + QStringLiteral("/Sub")});
  EXPECT_FALSE(TPathsAndFiles::FindDirectories(lDocs, QStringLiteral("*"),
                                               static_cast<QStringList*>(nullptr)));
}

TEST_F(PathsAndFiles, FileDataGivesTheEntryAndTheBackupEntry) {
  const QString lFile = Write(QStringLiteral("Docs/x.ini"), "x");
  TFileData* lData = nullptr;
  TFileData* lBck = nullptr;
  // GetFileData fills both output pointers. The backup entry stays null until a backup exists, and
  // for a missing file both pointers are null.
  TPathsAndFiles::GetFileData(lFile, lData, lBck);
  ASSERT_NE(lData, nullptr);
  EXPECT_EQ(lData->FileName(), lFile);
  EXPECT_EQ(lBck, nullptr) << "no backup yet, and not forced";
  ASSERT_TRUE(TPathsAndFiles::BackupFile(lFile));
  TPathsAndFiles::GetFileData(lFile, lData, lBck);
  ASSERT_NE(lBck, nullptr);
  EXPECT_EQ(lBck->FileName(), Main(QStringLiteral("Backup/x.ini")));
  TPathsAndFiles::GetFileData(FFolder->Root() + QStringLiteral("none.txt"), lData, lBck);
  EXPECT_EQ(lData, nullptr);
  EXPECT_EQ(lBck, nullptr);
}

// Two threads each ask for 1000 temporary names at once. The list must end up with exactly 2000
// distinct names, and each one must be in the catalogue; this would fail if the class-level calls
// were not serialised.
TEST_F(PathsAndFiles, ClassLevelOperationsFromTwoThreadsAreSerialised) {
  constexpr int cPerThread = 1000;
  const auto lWork = [] {
    for (int i = 0; i < cPerThread; ++i)
      TPathsAndFiles::GetTempFile(QStringLiteral(".tmp"));
  };
  std::thread lOther(lWork);
  lWork();
  lOther.join();
  const QStringList& lTmp = Service()->TmpLst();
  ASSERT_EQ(lTmp.size(), 2 * cPerThread);
  EXPECT_EQ(std::set<QString>(lTmp.begin(), lTmp.end()).size(), size_t(2 * cPerThread));
  for (const QString& lName : lTmp)
    EXPECT_NE(Service()->FileLst()->FindByFileName(lName), nullptr);
}

} // namespace

namespace {

class PathsAndFilesCaption : public TServiceTest {
protected:
  // Passes a program name to the base fixture, so the caption starts with that name.
  PathsAndFilesCaption() : TServiceTest(QStringLiteral("Qel_Caption")) {}
};

TEST_F(PathsAndFilesCaption, NamesProgramDatabaseAndCustomer) {
  // A database that is not there (no server: nothing goes over the network).
  const QString lDatabase = FFolder->Root() + QStringLiteral("none.fdb");
  // The ini file names a database file that does not exist and sets the customer's name and
  // initials. The caption is built from the program name, the database path, and the customer's
  // name with its initials in brackets.
  FFolder->WriteFile(QStringLiteral("Prog/Bin/app.ini"),
                     "[Database]\nDatabase=" + lDatabase.toUtf8() +
                         "\n[SKISCHULE]\nssName=Alpine\nssInitial=ALP\n");
  const QString lCaption = TPathsAndFiles::Instance()->GetApplicationCaption();
  EXPECT_TRUE(lCaption.startsWith(QStringLiteral("Qel_Caption () | ") + lDatabase + " ("))
      << lCaption.toStdString();
  EXPECT_TRUE(lCaption.endsWith(QStringLiteral(")] | Alpine [ALP]"))) << lCaption.toStdString();
}

} // namespace
