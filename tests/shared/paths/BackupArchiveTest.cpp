// Backup copies in the Backup folder, restoring them, and archived states of files in the
// dated archive folder.
#include "Qel.Rtl.SysUtils.h"
#include "Qel.Shared.FileSystem.Utils.h"
#include "Qel.Shared.PathsAndFiles.h"
#include "QelLogCapture.h"
#include "QelServiceTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened yields "<missing>" rather than an empty array, so a missing file
// never compares equal to an empty one.
QByteArray ReadAll(const QString& aFileName) {
  QFile lFile(aFileName);
  return lFile.open(QIODevice::ReadOnly) ? lFile.readAll() : QByteArray("<missing>");
}

void Append(const QString& aFileName, const QByteArray& aData) {
  QFile lFile(aFileName);
  // An ASSERT inside a void helper returns only from the helper. The calling test carries on after
  // the failure is recorded.
  ASSERT_TRUE(lFile.open(QIODevice::Append));
  lFile.write(aData);
}

// Expected messages are written with double quotes and passed through this, so they match the
// log's text, where those quotes appear as single quotes.
QString Logged(const QString& aText) {
  return QString(aText).replace(u'"', u'\'');
}

class BackupArchive : public TServiceTest {
protected:
  // The clock is pinned to 2026-01-05 14:03:59.120. Today's archive folder Archive/2026/01/05/ and
  // the set-aside name x_2026_01_05_14_03_59_120.ini in the restore test both come from it.
  void SetUp() override { SetNowOverride(EncodeDateTime(2026, 1, 5, 14, 3, 59, 120)); }

  QString Write(const QString& aRelative, const QByteArray& aContent) const {
    return FFolder->WriteFile(aRelative, aContent);
  }
  // Paths written as "Prog/..." and paths read through Main() name the same files. For example,
  // Write("Prog/Data/x.ini") and Main("Data/x.ini") are one file.
  QString Main(const QString& aRelative) const { return FFolder->Main() + aRelative; }
  QString ArchiveFolder() const { return Main(QStringLiteral("Archive/2026/01/05/")); }
  // The archive name of a file as it is now, for an index.
  QString ArchiveName(const QString& aFileName, const QString& aIndex) const {
    // The name is built from the file's name, "_CREATEDT_", its creation time, "_IX", the index
    // and its extension. For app.log and index 00000 that is
    // ".../app_CREATEDT_<time>_IX00000.log". It reads the creation time of the file as it is now,
    // so it must be called before the file moves.
    TFileData* lEntry = TPathsAndFiles::AddFile(aFileName, false, false);
    return ArchiveFolder() + lEntry->Name() + QStringLiteral("_CREATEDT_") +
           TFileSystemUtils::TimestampToFileName(lEntry->GetCreatedDateTime()) +
           QStringLiteral("_IX") + aIndex + lEntry->Ext();
  }
  // Only files are listed, so the dated folder itself and any sub-folders are not counted.
  QStringList ArchivedFiles() const { return QDir(ArchiveFolder()).entryList(QDir::Files); }
  // Blocks today's archive folder: a file stands where the folder must be created.
  void BlockArchiveFolder() const {
    // rmdir removes only an empty folder. The file written next then stands at that exact path,
    // without the trailing delimiter, so creating the folder fails.
    QDir().rmdir(ExcludeTrailingPathDelimiter(ArchiveFolder()));
    Write(QStringLiteral("Prog/Archive/2026/01/05"), "a file, not a folder");
  }

  // Captures the records that Contains and Count look at. The tests clear it before a step whose
  // messages must be checked on their own.
  TLogCapture FLog;
};

// --- archive --------------------------------------------------------------------------------

TEST_F(BackupArchive, ArchiveNameCarriesCreationTimeAndIndex) {
  const QString lLog = Write(QStringLiteral("Prog/Log/app.log"), "log lines");
  const QDateTime lBefore = QDateTime::currentDateTime();
  // The expected name is computed before archiving, because afterwards the file is gone and its
  // creation time can no longer be read.
  const QString lExpected = ArchiveName(lLog, QStringLiteral("00000"));
  // The creation time is the file's own, not the pinned clock.
  const TDateTime lCreated = TPathsAndFiles::AddFile(lLog, false, false)->GetCreatedDateTime();
  // The creation time must lie within a minute of the real clock, which shows it comes from the
  // file system and not from the pinned 2026 clock.
  EXPECT_LE(std::abs(ToQDateTime(lCreated).secsTo(lBefore)), 60);
  EXPECT_TRUE(lExpected.contains(QStringLiteral("/app_CREATEDT_")));
  EXPECT_TRUE(lExpected.endsWith(QStringLiteral("_IX00000.log")));

  TFileData* lArchive = nullptr;
  // This overload returns the new archive's entry through the pointer, so its file name can be
  // compared with the expected one.
  ASSERT_TRUE(TPathsAndFiles::ArchiveFile(lLog, lArchive, 0));
  ASSERT_NE(lArchive, nullptr);
  EXPECT_EQ(lArchive->FileName(), lExpected);
  EXPECT_EQ(ReadAll(lExpected), QByteArray("log lines"));
  EXPECT_FALSE(QFileInfo::exists(lLog));
  EXPECT_TRUE(FLog.Contains(
      ltInformation, Logged(QStringLiteral("Archive file \"%1\" to \"%2\"").arg(lLog, lExpected))));
  // A file that is not there is not archived.
  EXPECT_FALSE(TPathsAndFiles::ArchiveFile(lLog));
}

TEST_F(BackupArchive, ArchivingAgainMovesTheIndexOnOrFindsTheFileArchivedAlready) {
  const QString lLog = Write(QStringLiteral("Prog/Log/app.log"), "first state");
  const QString lIx0 = ArchiveName(lLog, QStringLiteral("00000"));
  ASSERT_TRUE(TPathsAndFiles::ArchiveFile(lLog));
  // The same file again (a rename keeps its creation time), with a copy of it archived.
  ASSERT_TRUE(QFile::rename(lIx0, lLog));
  ASSERT_TRUE(QFile::copy(lLog, lIx0));
  ASSERT_EQ(ArchiveName(lLog, QStringLiteral("00000")), lIx0);
  FLog.Clear();
  // With IX00000 already holding an equal copy, archiving is refused with a warning and the source
  // stays where it is.
  EXPECT_FALSE(TPathsAndFiles::ArchiveFile(lLog));
  EXPECT_TRUE(QFileInfo::exists(lLog));
  EXPECT_TRUE(
      FLog.Contains(ltWarning, Logged(QStringLiteral("File already archived \"%1\"").arg(lLog))));

  // Changed (another size): the next index.
  Append(lLog, " and more");
  TFileData* lArchive = nullptr;
  // After the append the file's size differs from the copy at IX00000, so the index moves on to
  // 00001. The copy at 00000 keeps "first state".
  ASSERT_TRUE(TPathsAndFiles::ArchiveFile(lLog, lArchive, 0));
  EXPECT_EQ(lArchive->FileName(),
            QString(lIx0).replace(QStringLiteral("_IX00000.log"), QStringLiteral("_IX00001.log")));
  EXPECT_EQ(ReadAll(lArchive->FileName()), QByteArray("first state and more"));
  EXPECT_EQ(ReadAll(lIx0), QByteArray("first state"));
  EXPECT_FALSE(QFileInfo::exists(lLog));
  EXPECT_EQ(ArchivedFiles().size(), 2);
}

TEST_F(BackupArchive, ArchiveOfAProgramCarriesItsVersion) {
  const QString lTool = Main(QStringLiteral("Bin/tool"));
  // Copying the running test program gives a file that carries a version. That version then
  // appears as "_VERS_" plus the test version before the index. The file has no extension, so the
  // name ends in the index.
  ASSERT_TRUE(QFile::copy(QStringLiteral("/proc/self/exe"), lTool));
  TFileData* lArchive = nullptr;
  ASSERT_TRUE(TPathsAndFiles::ArchiveFile(lTool, lArchive, 0));
  EXPECT_TRUE(lArchive->GetNameWithExt().endsWith(QStringLiteral("_VERS_") + QEL_TEST_VERSION +
                                                  QStringLiteral("_IX00000")))
      << lArchive->FileName().toStdString();
}

TEST_F(BackupArchive, FailedMoveIsNoArchiveAndTheBackupIsKept) {
  const QString lFile = Write(QStringLiteral("Docs/x.ini"), "state");
  // The backup is made while archiving still works. Only the archive folder is blocked afterwards.
  ASSERT_TRUE(TPathsAndFiles::BackupFile(lFile));
  const QString lBackup = Main(QStringLiteral("Backup/x.ini"));
  BlockArchiveFolder();
  FLog.Clear();
  // The move into the blocked folder fails, so the source is kept and an error naming it is
  // logged.
  EXPECT_FALSE(TPathsAndFiles::ArchiveFile(lFile));
  EXPECT_TRUE(QFileInfo::exists(lFile));
  EXPECT_TRUE(FLog.Contains(ltError, Logged(QStringLiteral("Archive file \"%1\"").arg(lFile))));
  // Deleting the backup "after archiving it" must not lose it.
  EXPECT_FALSE(TPathsAndFiles::DeleteBackup(lFile, true));
  EXPECT_EQ(ReadAll(lBackup), QByteArray("state"));
}

TEST_F(BackupArchive, ArchiveAllArchivesEachFileOnce) {
  const QString lA = Write(QStringLiteral("Prog/Log/a.log"), "a");
  const QString lB = Write(QStringLiteral("Prog/Log/b.log"), "b");
  // Registering both files puts them in the set that ArchiveAll walks, and the return value counts
  // the files archived.
  TPathsAndFiles::AddFile(lA, false, false);
  TPathsAndFiles::AddFile(lB, false, false);
  EXPECT_EQ(TPathsAndFiles::ArchiveAll(), 2);
  QStringList lArchived = ArchivedFiles();
  ASSERT_EQ(lArchived.size(), 2) << lArchived.join(u' ').toStdString();
  // Each name carries exactly one "_CREATEDT_". An archive that was archived a second time would
  // carry the marker twice.
  for (const QString& lName : lArchived)
    EXPECT_EQ(lName.count(QStringLiteral("_CREATEDT_")), 1) << lName.toStdString();
}

// --- backup ---------------------------------------------------------------------------------

TEST_F(BackupArchive, SecondBackupArchivesTheFirst) {
  const QString lFile = Write(QStringLiteral("Prog/Data/x.ini"), "version 1");
  const QString lBackup = Main(QStringLiteral("Backup/x.ini"));
  // The first backup is a plain copy into Backup. The source keeps its content, and nothing goes
  // to the archive because there is no former backup.
  ASSERT_TRUE(TPathsAndFiles::BackupFile(lFile));
  EXPECT_EQ(ReadAll(lBackup), QByteArray("version 1"));
  EXPECT_EQ(ReadAll(lFile), QByteArray("version 1"));
  EXPECT_TRUE(
      FLog.Contains(ltSuccess, Logged(QStringLiteral("\"%1\" to \"%2\"").arg(lFile, lBackup))));
  EXPECT_TRUE(ArchivedFiles().isEmpty());

  Write(QStringLiteral("Prog/Data/x.ini"), "version 2 is longer");
  // The name is computed while the backup still holds version 1, because that is the file the
  // second backup moves into the archive.
  const QString lArchive = ArchiveName(lBackup, QStringLiteral("00000"));
  // The second backup first moves the former backup into the archive under index 00000, then
  // copies the new version into Backup.
  ASSERT_TRUE(TPathsAndFiles::BackupFile(lFile));
  EXPECT_EQ(ReadAll(lBackup), QByteArray("version 2 is longer"));
  EXPECT_EQ(ReadAll(lArchive), QByteArray("version 1"));
  // The backup replaced in the Backup folder is not set aside beside it.
  EXPECT_EQ(QDir(Main(QStringLiteral("Backup"))).entryList(QDir::Files),
            QStringList{QStringLiteral("x.ini")});
}

TEST_F(BackupArchive, FormerBackupThatCannotBeArchivedIsNotReplaced) {
  const QString lFile = Write(QStringLiteral("Prog/Data/x.ini"), "version 1");
  const QString lBackup = Main(QStringLiteral("Backup/x.ini"));
  ASSERT_TRUE(TPathsAndFiles::BackupFile(lFile));
  Write(QStringLiteral("Prog/Data/x.ini"), "version 2");
  BlockArchiveFolder();
  FLog.Clear();
  // The former backup cannot be moved into the blocked archive, so the new backup is refused.
  // Backup/x.ini keeps version 1, and two errors are logged: one for the archive and one naming
  // source and target.
  EXPECT_FALSE(TPathsAndFiles::BackupFile(lFile));
  EXPECT_EQ(ReadAll(lBackup), QByteArray("version 1"));
  EXPECT_TRUE(FLog.Contains(ltError, QStringLiteral("Unable to archive the former backup")));
  EXPECT_TRUE(
      FLog.Contains(ltError, Logged(QStringLiteral("\"%1\" to \"%2\"").arg(lFile, lBackup))));
}

TEST_F(BackupArchive, BackupRefusesDatabasesAndFilesInTheBackupFolder) {
  const QString lDatabase = Write(QStringLiteral("Prog/Data/app.FDB"), "db");
  const QString lInBackup = Write(QStringLiteral("Prog/Backup/old.ini"), "old");
  const QString lFile = Write(QStringLiteral("Prog/Data/x.ini"), "x");
  // A file with the .FDB extension is refused with a warning, not an error, and no copy appears in
  // Backup.
  EXPECT_FALSE(TPathsAndFiles::BackupFile(lDatabase));
  EXPECT_TRUE(FLog.Contains(
      ltWarning,
      Logged(QStringLiteral("Source \"%1\" Database and should not be copied.").arg(lDatabase))));
  EXPECT_FALSE(QFileInfo::exists(Main(QStringLiteral("Backup/app.FDB"))));
  // A file already inside the Backup folder is refused as a source, with an error.
  EXPECT_FALSE(TPathsAndFiles::BackupFile(lInBackup));
  EXPECT_TRUE(FLog.Contains(
      ltError, Logged(QStringLiteral("Source \"%1\" is in the Backup-Directory!").arg(lInBackup))));
  // A target given outside the Backup folder is refused, not copied there.
  const QString lOutside = FFolder->Root() + QStringLiteral("Elsewhere/x.ini");
  TPathsAndFiles::AddFile(lOutside, true, false);
  // A file of the same name does exist in Backup, so the refusal below comes from the target's
  // folder alone.
  Write(QStringLiteral("Prog/Backup/x.ini"), "registered");
  EXPECT_FALSE(TPathsAndFiles::BackupFile(lFile, lOutside));
  EXPECT_TRUE(FLog.Contains(
      ltError,
      Logged(QStringLiteral("Target \"%1\" is not in the Backup-Directory!").arg(lOutside))));
  EXPECT_FALSE(QFileInfo::exists(lOutside));
  // Nothing at all for a missing source.
  FLog.Clear();
  // A missing source and a null entry both return false without logging any error.
  EXPECT_FALSE(TPathsAndFiles::BackupFile(FFolder->Root() + QStringLiteral("none.ini")));
  EXPECT_FALSE(TPathsAndFiles::BackupFile(static_cast<const TFileData*>(nullptr)));
  EXPECT_EQ(FLog.Count(ltError), 0);
}

TEST_F(BackupArchive, BackupAllRefusesTheBackupsItMakes) {
  const QString lA = Write(QStringLiteral("Prog/Data/a.ini"), "a");
  const QString lB = Write(QStringLiteral("Prog/Data/b.txt"), "b");
  TPathsAndFiles::AddFile(lA, false, false);
  TPathsAndFiles::AddFile(lB, false, false);
  FLog.Clear();
  // The program file and the configuration files of the catalogue do not exist here.
  EXPECT_EQ(TPathsAndFiles::BackupAll(), 2);
  EXPECT_EQ(ReadAll(Main(QStringLiteral("Backup/a.ini"))), QByteArray("a"));
  EXPECT_EQ(ReadAll(Main(QStringLiteral("Backup/b.txt"))), QByteArray("b"));
  for (const char* lName : {"Backup/a.ini", "Backup/b.txt"})
    EXPECT_TRUE(
        FLog.Contains(ltError, Logged(QStringLiteral("Source \"%1\" is in the Backup-Directory!")
                                          .arg(Main(QString::fromUtf8(lName))))));
}

TEST_F(BackupArchive, BackupFileOfAnUnknownFileIsNone) {
  // A file that does not exist gives no backup entry, only a null pointer and a warning.
  EXPECT_EQ(TPathsAndFiles::Instance()->GetBackupFile(FFolder->Root() + QStringLiteral("none.ini")),
            nullptr);
  EXPECT_TRUE(FLog.Contains(ltWarning, QStringLiteral("Unable to build backup-file from")));
}

// --- restore and delete ---------------------------------------------------------------------

TEST_F(BackupArchive, RestoreSetsTheCurrentFileAsideAndCopiesTheBackupBack) {
  const QString lFile = Write(QStringLiteral("Prog/Data/x.ini"), "good");
  ASSERT_TRUE(TPathsAndFiles::BackupFile(lFile));
  Write(QStringLiteral("Prog/Data/x.ini"), "broken");
  // Restoring sets the broken file aside under its name plus the pinned time, then copies
  // Backup/x.ini back. The backup itself stays in place.
  ASSERT_TRUE(TPathsAndFiles::RestoreFile(lFile));
  EXPECT_EQ(ReadAll(lFile), QByteArray("good"));
  EXPECT_EQ(ReadAll(Main(QStringLiteral("Data/x_2026_01_05_14_03_59_120.ini"))),
            QByteArray("broken"));
  EXPECT_EQ(ReadAll(Main(QStringLiteral("Backup/x.ini"))), QByteArray("good"));
  // A file with no backup cannot be restored.
  EXPECT_FALSE(TPathsAndFiles::RestoreFile(FFolder->Root() + QStringLiteral("none.ini")));
}

TEST_F(BackupArchive, RestoreChecksKindAndFolders) {
  const QString lLog = Write(QStringLiteral("Prog/Log/app.LOG"), "current");
  const QString lLogBackup = Write(QStringLiteral("Prog/Backup/app.LOG"), "old");
  const QString lIni = Write(QStringLiteral("Prog/Data/x.ini"), "current");
  const QString lIniBackup = Write(QStringLiteral("Prog/Backup/x.ini"), "old");
  // Each case holds a source, a target and the warning that explains the refusal. Every refusal
  // also logs an error naming source and target.
  const struct {
    QString Src, Dst;
    QString Warning;
  } cCases[] = {
      {lLogBackup, lLog, QStringLiteral("Log-Files will not be restored!")},
      {lIniBackup, lIniBackup,
       Logged(QStringLiteral("Target \"%1\" is in the Backup-Directory!").arg(lIniBackup))},
      {lIni, lIni,
       Logged(QStringLiteral("Source \"%1\" is not in the Backup-Directory!").arg(lIni))},
  };
  for (const auto& c : cCases) {
    SCOPED_TRACE(c.Warning.toStdString());
    FLog.Clear();
    // The three refusals are a log file (by its extension, here upper case), a target inside the
    // Backup folder, and a source outside it.
    EXPECT_FALSE(TPathsAndFiles::RestoreFile(c.Src, c.Dst));
    EXPECT_TRUE(FLog.Contains(ltWarning, c.Warning));
    EXPECT_TRUE(
        FLog.Contains(ltError, Logged(QStringLiteral("\"%1\" to \"%2\"").arg(c.Src, c.Dst))));
  }
  // No refused restore changed any of the files involved.
  EXPECT_EQ(ReadAll(lLog), QByteArray("current"));
  EXPECT_EQ(ReadAll(lIni), QByteArray("current"));
  EXPECT_EQ(ReadAll(lIniBackup), QByteArray("old"));
}

TEST_F(BackupArchive, DeleteBackupWithAndWithoutArchive) {
  const QString lFile = Write(QStringLiteral("Prog/Data/x.ini"), "x");
  const QString lBackup = Main(QStringLiteral("Backup/x.ini"));
  ASSERT_TRUE(TPathsAndFiles::BackupFile(lFile));
  const QString lArchive = ArchiveName(lBackup, QStringLiteral("00000"));
  // With archiving, the backup is moved into the archive under index 00000 rather than just
  // deleted.
  ASSERT_TRUE(TPathsAndFiles::DeleteBackup(lFile, true));
  EXPECT_FALSE(QFileInfo::exists(lBackup));
  EXPECT_EQ(ReadAll(lArchive), QByteArray("x"));

  ASSERT_TRUE(TPathsAndFiles::BackupFile(lFile));
  // Without archiving, the backup is simply deleted. The archive still holds one file, and the
  // source is untouched.
  ASSERT_TRUE(TPathsAndFiles::DeleteBackup(lFile, false));
  EXPECT_FALSE(QFileInfo::exists(lBackup));
  EXPECT_EQ(ArchivedFiles().size(), 1);
  EXPECT_TRUE(QFileInfo::exists(lFile));
  // With no backup to delete, false is returned.
  EXPECT_FALSE(TPathsAndFiles::DeleteBackup(FFolder->Root() + QStringLiteral("none.ini"), false));
}

TEST_F(BackupArchive, CleanupBackupsDeletesEveryBackup) {
  const QString lA = Write(QStringLiteral("Prog/Data/a.ini"), "a");
  const QString lB = Write(QStringLiteral("Prog/Data/b.ini"), "b");
  ASSERT_TRUE(TPathsAndFiles::BackupFile(lA));
  ASSERT_TRUE(TPathsAndFiles::BackupFile(lB));
  // Only the Backup folder is emptied; the files the backups were made from remain.
  TPathsAndFiles::Instance()->CleanupBackups();
  EXPECT_TRUE(QDir(Main(QStringLiteral("Backup"))).entryList(QDir::Files).isEmpty());
  EXPECT_TRUE(QFileInfo::exists(lA));
  EXPECT_TRUE(QFileInfo::exists(lB));
}

} // namespace
