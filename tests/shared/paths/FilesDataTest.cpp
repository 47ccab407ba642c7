// The known-files catalogue: registration, the program's own files, file kinds and texts,
// and the logged copy, move and delete of single files.
#include "Qel.Os.FileOps.h"
#include "Qel.Os.Process.h"
#include "Qel.Rtl.Exceptions.h"
#include "Qel.Rtl.MessageHook.h"
#include "Qel.Rtl.SysUtils.h"
#include "Qel.Shared.Files.Data.h"
#include "Qel.Shared.PathsAndFiles.h"
#include "QelImmutableFile.h"
#include "QelLogCapture.h"
#include "QelServiceTest.h"
#include "QelTestChild.h"
#include "QelTestFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// User and group id given to the source file, the Out folder and the child process when the
// read-only copy test runs as root, so that the copy runs without root's rights.
constexpr uid_t cNobody = 65534;

// Returns the whole content, or the marker "<missing>" when the file cannot be opened. This lets
// an absent file and an empty one compare differently in the expectations.
QByteArray ReadAll(const QString& aFileName) {
  QFile lFile(aFileName);
  return lFile.open(QIODevice::ReadOnly) ? lFile.readAll() : QByteArray("<missing>");
}

// The four locks TLockHolder can take: a whole-file flock in exclusive or shared mode, an
// open-file-description write lock, and a classic record read lock.
enum TLockKind { lkFlockExclusive, lkFlockShared, lkOfdWrite, lkPosixRead };

// Another process that holds a lock on a file until the holder is destroyed.
class TLockHolder {
public:
  // Forks a child that opens the file, takes the lock of aKind and writes one byte to the ready
  // pipe. The parent blocks on that pipe, so on return the lock is either held or known to have
  // failed. If the pipes cannot be made, FPid stays -1 and Locked() reports false.
  TLockHolder(const QString& aFileName, TLockKind aKind) {
    int lReady[2];
    int lRelease[2];
    if (pipe(lReady) != 0 || pipe(lRelease) != 0)
      return;
    const QByteArray lName = QFile::encodeName(aFileName);
    // Record locks set with F_SETLK belong to the process that sets them, so a separate process is
    // needed to hold one against the test.
    FPid = fork();
    if (FPid == 0) {
      close(lReady[0]);
      close(lRelease[1]);
      const int lFd = open(lName.constData(), O_RDWR);
      // Zero-initialized, so l_start and l_len are 0; with SEEK_SET the fcntl locks cover the
      // whole file.
      struct flock lLock {};
      lLock.l_whence = SEEK_SET;
      bool lLocked = false;
      switch (aKind) {
      case lkFlockExclusive:
        lLocked = flock(lFd, LOCK_EX) == 0;
        break;
      case lkFlockShared:
        lLocked = flock(lFd, LOCK_SH) == 0;
        break;
      case lkOfdWrite:
        lLock.l_type = F_WRLCK;
        lLocked = fcntl(lFd, F_OFD_SETLK, &lLock) == 0;
        break;
      case lkPosixRead:
        lLock.l_type = F_RDLCK;
        lLocked = fcntl(lFd, F_SETLK, &lLock) == 0;
        break;
      }
      // The byte is written only after the lock succeeded. On failure the child exits without
      // writing, its write end closes, and the parent's read returns 0, so Locked() is false.
      if (lLocked && write(lReady[1], "L", 1) == 1) {
        char c;
        // Blocks until the parent closes the release pipe; read then returns 0 and the loop ends.
        while (read(lRelease[0], &c, 1) > 0) {
        }
      }
      // _exit skips exit handlers and the test framework's state that the child inherited; the
      // process ending drops the lock together with its descriptors.
      _exit(0);
    }
    // The parent must close its copy of the ready pipe's write end, or the read below would never
    // see end of file when the child fails to lock.
    close(lReady[1]);
    close(lRelease[0]);
    // Kept open for as long as the lock is wanted; closing it is the child's signal to exit.
    FRelease = lRelease[1];
    char c = 0;
    // Blocks until the child has locked (one byte read) or has exited without locking (end of
    // file).
    FLocked = read(lReady[0], &c, 1) == 1;
    close(lReady[0]);
  }
  ~TLockHolder() { Release(); }
  bool Locked() const { return FLocked; }
  // Closes the release pipe and waits for the child, so once Release returns the lock is gone. A
  // second call, as from the destructor after an explicit Release, does nothing because both
  // handles are reset to -1.
  void Release() {
    if (FRelease >= 0)
      close(FRelease);
    FRelease = -1;
    if (FPid > 0)
      waitpid(FPid, nullptr, 0);
    FPid = -1;
  }

private:
  pid_t FPid = -1;
  int FRelease = -1;
  bool FLocked = false;
};

// FileCopy between two entries of no catalogue (for copies run in a child process).
bool CopyEntries(const QString& aSrcName, const QString& aDstName) {
  // Built with nullptr as first argument, outside any TFileDataList, so the copy runs without a
  // catalogue; only the two file names matter.
  TFileData lSrc;
  lSrc.Build(nullptr, aSrcName);
  TFileData lDst;
  lDst.Build(nullptr, aDstName);
  return lSrc.FileCopy(&lDst);
}

// A failed deletion sets files aside through the process-wide service of this folder.
class FilesData : public TServiceTest {
protected:
  // Writes the file below the test folder's root and returns its full name.
  QString Write(const QString& aRelative, const QByteArray& aContent) const {
    return FFolder->WriteFile(aRelative, aContent);
  }
  // Writes the file first and registers it unforced, so the entry exists only because the file
  // does.
  TFileData* Entry(const QString& aRelative, const QByteArray& aContent) {
    return FFiles.Add(Write(aRelative, aContent), false, false);
  }
  // Registers a name below the root without writing a file; forcing makes the catalogue accept it
  // and create its folder, as the registration test shows.
  TFileData* Forced(const QString& aRelative) {
    return FFiles.Add(FFolder->Root() + aRelative, true, false);
  }

  // Declared first, so it exists before the two lists are built and is destroyed after them.
  TLogCapture FLog;
  // FFolder comes from the base class, which is constructed before these members, so it can be
  // used in their initializers.
  TPathDataList FPaths{FFolder->ProgramFile()};
  // Declared after FPaths because it keeps FPaths' address, and members are built in declaration
  // order. The nullptr binds this catalogue to no folder, unlike the Backup-bound list in a later
  // test.
  TFileDataList FFiles{FFolder->ProgramFile(), nullptr, &FPaths};
};

// --- registration ---------------------------------------------------------------------------

TEST_F(FilesData, MissingFileIsRegisteredOnlyWhenForcedAndItsFolderIsCreated) {
  // The name lies in a folder that does not exist yet.
  const QString lName = FFolder->Root() + QStringLiteral("Docs/New/x.txt");
  // Unforced, a name unknown to the catalogue and absent on disk gives nullptr.
  EXPECT_EQ(FFiles.Add(lName, false, false), nullptr);
  // Forced, the entry is made although the file is missing, and its folder Docs/New is created on
  // disk.
  TFileData* lEntry = FFiles.Add(lName, true, false);
  ASSERT_NE(lEntry, nullptr);
  EXPECT_EQ(lEntry->FileName(), lName);
  EXPECT_FALSE(lEntry->GetExists());
  EXPECT_TRUE(QFileInfo(FFolder->Root() + QStringLiteral("Docs/New")).isDir());
  // The entry's path object ends in a slash, unlike a plain directory string.
  ASSERT_NE(lEntry->Path(), nullptr);
  EXPECT_EQ(lEntry->Path()->Path(), FFolder->Root() + QStringLiteral("Docs/New/"));
  // Known now: found without force.
  EXPECT_EQ(FFiles.Add(lName, false, false), lEntry);
}

// Brief.txt and brief.txt give two separate entries, because names are compared case-sensitively.
// A second Add of a known name returns the existing entry and takes the required flag of that
// call.
TEST_F(FilesData, NamesAreKeyedByTheFileSystemRule) {
  TFileData* lUpper = Entry(QStringLiteral("Docs/Brief.txt"), "a");
  TFileData* lLower = Entry(QStringLiteral("Docs/brief.txt"), "b");
  ASSERT_NE(lUpper, nullptr);
  ASSERT_NE(lLower, nullptr);
  EXPECT_NE(lUpper, lLower);
  EXPECT_EQ(FFiles.FindByFileName(lUpper->FileName()), lUpper);
  // The required flag follows the last registration.
  EXPECT_EQ(FFiles.Add(lUpper->FileName(), false, true), lUpper);
  EXPECT_TRUE(lUpper->Required());
  EXPECT_EQ(FFiles.Add(lUpper->FileName(), false, false), lUpper);
  EXPECT_FALSE(lUpper->Required());
}

// The four names are empty, blank, a bare folder ending in '/', and a folder followed by a blank
// name. None has a file part, so even a forced Add gives nullptr.
TEST_F(FilesData, NameWithoutFilePartIsNoFile) {
  for (const QString& lName : {QString(), QStringLiteral("   "), FFolder->Root() + u'/',
                               FFolder->Root() + QStringLiteral("Docs/ ")}) {
    SCOPED_TRACE(lName.toStdString());
    EXPECT_EQ(FFiles.Add(lName, true, false), nullptr);
  }
}

// lData is the Data folder of the path list; the expectations show its Path() ends in a separator,
// so names are appended to it directly.
TEST_F(FilesData, PathAndNameFormsPlaceTheFile) {
  const TPathData* lData = FPaths.GetPath(ptData);
  const QString lDocs = FFolder->Root() + QStringLiteral("Docs/");
  EXPECT_EQ(FFiles.Add(lData, QStringLiteral("a.txt"), true, false)->FileName(),
            lData->Path() + QStringLiteral("a.txt"));
  // A name with a folder contributes only its last element.
  EXPECT_EQ(FFiles.Add(lData, lDocs + QStringLiteral("b.txt"), true, false)->FileName(),
            lData->Path() + QStringLiteral("b.txt"));
  // Without a folder the name's own folder is used.
  EXPECT_EQ(FFiles.Add(QString(), lDocs + QStringLiteral("c.txt"), true, false)->FileName(),
            lDocs + QStringLiteral("c.txt"));
  // A folder given without a trailing slash is still joined with one: root+"Docs" and "d.txt" give
  // root+"Docs/d.txt".
  EXPECT_EQ(
      FFiles.Add(FFolder->Root() + QStringLiteral("Docs"), QStringLiteral("d.txt"), true, false)
          ->FileName(),
      lDocs + QStringLiteral("d.txt"));
}

// A list bound to the Backup path relocates every name. Docs/a.txt is registered as the Backup
// folder plus a.txt, gets the Backup path object and is marked as a backup.
TEST_F(FilesData, CatalogueBoundToTheBackupFolderPlacesEveryFileThere) {
  TPathData* lBackup = FPaths.GetPath(ptBackup);
  TFileDataList lBackups(FFolder->ProgramFile(), lBackup, &FPaths);
  const QString lDoc = Write(QStringLiteral("Docs/a.txt"), "a");
  TFileData* lEntry = lBackups.Add(lDoc, true, false);
  ASSERT_NE(lEntry, nullptr);
  EXPECT_EQ(lEntry->FileName(), lBackup->Path() + QStringLiteral("a.txt"));
  EXPECT_EQ(lEntry->Path(), lBackup);
  EXPECT_TRUE(lEntry->GetIsBackup());
  // The folder argument Other/ is ignored as well; only the file name b.txt is kept.
  EXPECT_EQ(
      lBackups
          .Add(FFolder->Root() + QStringLiteral("Other/"), QStringLiteral("b.txt"), true, false)
          ->FileName(),
      lBackup->Path() + QStringLiteral("b.txt"));
  // Not forced, a name that is neither registered nor in the Backup folder is none.
  EXPECT_EQ(lBackups.Add(Write(QStringLiteral("Docs/c.txt"), "c"), false, false), nullptr);
}

// Each row gives the file, the expected name and extension, and four kind flags. Only the last dot
// splits: backup.tar.gz gives backup.tar and .gz, and a dot in a folder, as in dotted.d/plain,
// gives no extension. The case of the extension does not matter for the kinds.
TEST_F(FilesData, KindsFollowTheExtensionWithoutRegardToCase) {
  const struct {
    const char* File;
    const char* Name;
    const char* Ext;
    bool Log, Database, Text, Binary;
  } cCases[] = {
      {"app.LOG", "app", ".LOG", true, false, true, false},
      {"0000000001.trc", "0000000001", ".trc", true, false, false, false},
      {"Data.FDB", "Data", ".FDB", false, true, false, false},
      {"list.json", "list", ".json", false, false, true, false},
      {"page.Html", "page", ".Html", false, false, true, false},
      {"tool.exe", "tool", ".exe", false, false, false, true},
      {"lib.DLL", "lib", ".DLL", false, false, false, true},
      {"backup.tar.gz", "backup.tar", ".gz", false, false, false, false},
      {"Makefile", "Makefile", "", false, false, false, false},
      {"dotted.d/plain", "plain", "", false, false, false, false},
  };
  for (const auto& c : cCases) {
    SCOPED_TRACE(c.File);
    TFileData lEntry;
    // Built outside any list, so no file needs to exist for these name-derived properties.
    lEntry.Build(nullptr, FFolder->Root() + QString::fromUtf8(c.File));
    EXPECT_EQ(lEntry.Name(), QString::fromUtf8(c.Name));
    EXPECT_EQ(lEntry.Ext(), QString::fromUtf8(c.Ext));
    EXPECT_EQ(lEntry.GetNameWithExt(), ExtractFileName(lEntry.FileName()));
    EXPECT_EQ(lEntry.IsLog(), c.Log);
    EXPECT_EQ(lEntry.IsDatabase(), c.Database);
    EXPECT_EQ(lEntry.IsText(), c.Text);
    EXPECT_EQ(lEntry.IsBinary(), c.Binary);
  }
}

// Lookups compare name and extension case-sensitively, although the kinds ignore case. "tool"
// misses Tool.exe, ".EXE" misses it as well, and GetDllByName does not return an .exe.
TEST_F(FilesData, FileByNameAndExtensionComparesByTheFileSystemRule) {
  TFileData* lTool = Forced(QStringLiteral("Prog/Bin/Tool.exe"));
  Forced(QStringLiteral("Prog/Bin/ssl.dll"));
  EXPECT_EQ(FFiles.GetExeByName(QStringLiteral("Tool")), lTool);
  EXPECT_EQ(FFiles.GetExeByName(QStringLiteral("tool")), nullptr);
  EXPECT_EQ(FFiles.GetFileByNameExt(QStringLiteral("Tool"), QStringLiteral(".EXE")), nullptr);
  EXPECT_EQ(FFiles.GetDllByName(QStringLiteral("Tool")), nullptr);
  EXPECT_NE(FFiles.GetDllByName(QStringLiteral("ssl")), nullptr);
}

TEST_F(FilesData, FindFilesRegistersTheMatches) {
  Write(QStringLiteral("Docs/a.log"), "a");
  Write(QStringLiteral("Docs/b.trc"), "b");
  Write(QStringLiteral("Docs/c.txt"), "c");
  std::vector<TFileData*> lFiles;
  ASSERT_TRUE(FFiles.FindFiles(FFolder->Root() + QStringLiteral("Docs"),
                               QStringLiteral("*.log;*.trc"), lFiles));
  ASSERT_EQ(lFiles.size(), 2u);
  EXPECT_EQ(lFiles[0]->GetNameWithExt(), QStringLiteral("a.log"));
  EXPECT_EQ(lFiles[1]->GetNameWithExt(), QStringLiteral("b.trc"));
  EXPECT_EQ(FFiles.FindByFileName(lFiles[0]->FileName()), lFiles[0]);
  EXPECT_EQ(FFiles.FindByFileName(FFolder->Root() + QStringLiteral("Docs/c.txt")), nullptr);
  // A missing folder gives false and leaves the result vector empty, although it held two entries
  // before the call.
  EXPECT_FALSE(
      FFiles.FindFiles(FFolder->Root() + QStringLiteral("None"), QStringLiteral("*"), lFiles));
  EXPECT_TRUE(lFiles.empty());
}

// --- the program's own files ----------------------------------------------------------------

TEST_F(FilesData, InitRegistersTheProgramsOwnFiles) {
  // Init registers the program file, its INI, log and heap-status files, and the companion
  // programs. The test folder has neither a language file nor an INI, so errors name both, and the
  // required-files summary is logged as an error.
  FFiles.Init();
  const QString lMain = FFolder->Main();
  // The log file names carry the current process id; for example, a process id of 4242 gives
  // Log/Qel_Test_PID4242.log.
  const QString lPid = QString::number(GetCurrentProcessId());
  EXPECT_EQ(FFiles.ApplicationExe()->FileName(), FFolder->ProgramFile());
  EXPECT_TRUE(FFiles.ApplicationExe()->Required());
  EXPECT_EQ(FFiles.ApplicationIni()->FileName(), lMain + QStringLiteral("Data/Qel_Test.ini"));
  EXPECT_EQ(FFiles.ApplicationLog()->FileName(),
            lMain + QStringLiteral("Log/Qel_Test_PID") + lPid + QStringLiteral(".log"));
  EXPECT_EQ(FFiles.ApplicationLogHeapStatus()->FileName(),
            lMain + QStringLiteral("Log/Qel_Test_PID") + lPid + QStringLiteral(".hs"));
  EXPECT_EQ(FFiles.Lng(), nullptr);
  EXPECT_EQ(FFiles.NeededModifyConst(), nullptr);
  EXPECT_TRUE(FLog.Contains(ltError, QStringLiteral("'Language file' found as 'app.lng'")));
  // No shared configuration file: the program's own INI file, which need not exist.
  EXPECT_EQ(FFiles.AppIni(), FFiles.ApplicationIni());
  // Installed alone: the companion programs keep their entries (without ".exe") but are not
  // required.
  TFileData* lBackupService = FFiles.GetFileByNameExt(QStringLiteral("srv_qel_backup"), QString());
  ASSERT_NE(lBackupService, nullptr);
  EXPECT_EQ(lBackupService->FileName(), lMain + QStringLiteral("Bin/srv_qel_backup"));
  EXPECT_FALSE(lBackupService->Required());
  EXPECT_FALSE(FLog.Contains(ltError, lBackupService->FileName()));
  // The program's own INI file is required and missing here.
  EXPECT_TRUE(FLog.Contains(ltError, QStringLiteral("File '") +
                                         FFiles.ApplicationIni()->FileName() +
                                         QStringLiteral("' does NOT exist!")));
  EXPECT_TRUE(FLog.Contains(ltError, QStringLiteral("All required files existing")));
}

// Only entries below the test root are written, so required files elsewhere are left alone. The
// log is cleared afterwards so that only this check's lines are examined.
TEST_F(FilesData, RequiredFilesAllPresentAreReportedAsSuccess) {
  FFiles.Init();
  for (TFileData* lEntry : FFiles)
    if (lEntry->Required() && lEntry->FileName().startsWith(FFolder->Root()))
      FFolder->WriteFile(lEntry->FileName().mid(FFolder->Root().size()), "x");
  FLog.Clear();
  // With every required file present, the summary is logged as success and not as an error.
  EXPECT_TRUE(FFiles.CheckRequiredFiles());
  EXPECT_TRUE(FLog.Contains(ltSuccess, QStringLiteral("All required files existing")));
  EXPECT_FALSE(FLog.Contains(ltError, QStringLiteral("All required files existing")));
  EXPECT_FALSE(FLog.Contains(ltError, QStringLiteral("does NOT exist")));
}

// The Firebird client and OpenSSL are required where the dynamic loader found them, not in the
// Bin folder; they are loaded into every program of ours, this test too. They are no entries
// of the catalogue: an operation over all known files (archiving them all) must never move a
// file of the system.
TEST_F(FilesData, TheSharedLibrariesAreFoundWhereTheLoaderFoundThem) {
  // Three libraries are expected, in this order: libfbclient, libssl, libcrypto. Each name must
  // match what LoadedLibraryFileName reports for the running process, be absolute and existing,
  // start with the library name plus ".so", and be no catalogue entry.
  FFiles.Init();
  const std::vector<TFileDataList::TRequiredLibrary>& lLibraries = FFiles.RequiredLibraries();
  ASSERT_EQ(lLibraries.size(), 3u);
  const char* const cNames[] = {"libfbclient", "libssl", "libcrypto"};
  for (size_t i = 0; i < lLibraries.size(); ++i) {
    const QString lFileName = lLibraries[i].FileName;
    EXPECT_EQ(lLibraries[i].Name, QString::fromLatin1(cNames[i]));
    EXPECT_EQ(lFileName, LoadedLibraryFileName(lLibraries[i].Name));
    EXPECT_TRUE(QFileInfo(lFileName).isAbsolute()) << qPrintable(lFileName);
    EXPECT_TRUE(QFileInfo(lFileName).fileName().startsWith(lLibraries[i].Name + ".so"))
        << qPrintable(lFileName);
    EXPECT_TRUE(QFileInfo::exists(lFileName)) << qPrintable(lFileName);
    EXPECT_EQ(FFiles.FindByFileName(lFileName), nullptr) << qPrintable(lFileName);
    EXPECT_FALSE(FLog.Contains(ltError, lFileName));
  }
  EXPECT_FALSE(FLog.Contains(ltError, QStringLiteral("NOT loaded")));
  // The Windows libraries are no longer asked for, and a library not loaded is not found.
  EXPECT_EQ(FFiles.GetDllByName(QStringLiteral("libeay32")), nullptr);
  EXPECT_EQ(FFiles.GetDllByName(QStringLiteral("ssleay32")), nullptr);
  EXPECT_TRUE(LoadedLibraryFileName(QStringLiteral("libnot_a_library_of_ours")).isEmpty());
  // libss is a prefix of libssl, which is loaded, yet it yields no file name, so the lookup does
  // not match on a prefix.
  EXPECT_TRUE(LoadedLibraryFileName(QStringLiteral("libss")).isEmpty()); // no prefix match
}

// Installed alone, the program logs one information line naming the absent companion
// programs and no error about them; beside one of them (a family installation) the others
// are required and each missing one is an error.
TEST(FilesDataInit, CompanionProgramsAreRequiredOnlyInAFamilyInstallation) {
  // The six companion programs, each looked up without an extension.
  const QStringList cCompanions{"srv_qel_backup",       "srvany",
                                "srv_qel_emailchecker", "qel_lumo",
                                "qel_update_service",   "qel_server_updater"};
  // Present lists the files written into Bin; Family says whether the row counts as a family
  // installation, in which every companion is required.
  const struct {
    QStringList Present; // in Bin
    bool Family;
  } cCases[] = {
      {{}, false},
      // A Windows program of the family is no companion on this platform.
      {{"qel_lumo.exe", "srvany.exe"}, false},
      {{"qel_lumo"}, true},
      {{"srvany", "srv_qel_backup"}, true},
      {cCompanions, true},
  };
  for (const auto& c : cCases) {
    const QString lLabel = c.Present.join(u' ');
    TTestProgramFolder lFolder;
    // The program and its own INI file, so that only companions can be missing.
    lFolder.WriteFile(QStringLiteral("Prog/Bin/Qel_Test"), "#!/bin/sh\n");
    lFolder.WriteFile(QStringLiteral("Prog/Data/Qel_Test.ini"), "[Main]\n");
    for (const QString& lName : c.Present)
      lFolder.WriteFile(QStringLiteral("Prog/Bin/") + lName, "#!/bin/sh\n");
    TLogCapture lLog;
    TPathDataList lPaths(lFolder.ProgramFile());
    TFileDataList lFiles(lFolder.ProgramFile(), nullptr, &lPaths);
    lFiles.Init();
    // lAbsent collects the companions missing from Present. In a family installation each of them
    // must give exactly one error; installed alone, none does.
    QStringList lAbsent;
    for (const QString& lName : cCompanions) {
      const TFileData* lEntry = lFiles.GetFileByNameExt(lName, QString());
      ASSERT_NE(lEntry, nullptr) << qPrintable(lName);
      EXPECT_EQ(lEntry->FileName(), lFolder.Main() + QStringLiteral("Bin/") + lName);
      EXPECT_EQ(lEntry->Required(), c.Family) << qPrintable(lLabel) << " " << qPrintable(lName);
      const bool lMissing = !c.Present.contains(lName);
      if (lMissing)
        lAbsent << lName;
      EXPECT_EQ(
          lLog.Count(ltError, QStringLiteral("File '%1' does NOT exist!").arg(lEntry->FileName())),
          c.Family && lMissing ? 1 : 0)
          << qPrintable(lLabel) << " " << qPrintable(lName);
    }
    // For example, the row with only qel_lumo is a family with five companions absent, so five
    // 'does NOT exist' errors and no 'Installed alone' line.
    EXPECT_EQ(lLog.Count(ltError, QStringLiteral("does NOT exist")), c.Family ? lAbsent.size() : 0)
        << qPrintable(lLabel);
    EXPECT_EQ(lLog.Count(ltInformation, QStringLiteral("Installed alone")), c.Family ? 0 : 1)
        << qPrintable(lLabel);
    if (!c.Family) {
      EXPECT_TRUE(lLog.Contains(ltInformation, QStringLiteral("(") + lAbsent.join(", ") +
                                                   QStringLiteral(" not installed)")))
          << qPrintable(lLabel);
    }
    // The required-files check passes when nothing required is missing. Installed alone no
    // companion is required; in a family only the full set of companions passes.
    const bool lAll = lAbsent.isEmpty() || !c.Family;
    EXPECT_EQ(lFiles.CheckRequiredFiles(), lAll) << qPrintable(lLabel);
    EXPECT_EQ(lLog.Contains(ltSuccess, QStringLiteral("All required files existing")), lAll)
        << qPrintable(lLabel);
    EXPECT_EQ(lLog.Contains(ltError, QStringLiteral("All required files existing")), !lAll)
        << qPrintable(lLabel);
  }
}

// The rows show the search order: app.ini before qel_lumo.ini whatever the folder, then Bin before
// Data before Common. With none found, AppIni is the program's own INI entry.
TEST(FilesDataInit, ConfigurationFileIsTheFirstFoundInBinDataCommon) {
  const struct {
    std::vector<const char*> Present;
    const char* Expected; // relative to the root; nullptr: the program's own INI file
  } cCases[] = {
      {{}, nullptr},
      {{"Common/Kestrova/qel_lumo/qel_lumo.ini"}, "Common/Kestrova/qel_lumo/qel_lumo.ini"},
      {{"Prog/Data/app.ini", "Common/Kestrova/qel_lumo/app.ini"}, "Prog/Data/app.ini"},
      {{"Prog/Bin/app.ini", "Prog/Data/app.ini"}, "Prog/Bin/app.ini"},
      // Every app.ini comes before every qel_lumo.ini.
      {{"Prog/Bin/qel_lumo.ini", "Common/Kestrova/qel_lumo/app.ini"},
       "Common/Kestrova/qel_lumo/app.ini"},
  };
  for (const auto& c : cCases) {
    TTestProgramFolder lFolder;
    for (const char* lFile : c.Present)
      lFolder.WriteFile(QString::fromUtf8(lFile), "[Main]\n");
    // Labels each row by its first written file.
    SCOPED_TRACE(c.Present.empty() ? "none" : c.Present.front());
    TPathDataList lPaths(lFolder.ProgramFile());
    TFileDataList lFiles(lFolder.ProgramFile(), nullptr, &lPaths);
    lFiles.Init();
    ASSERT_NE(lFiles.AppIni(), nullptr);
    if (c.Expected)
      EXPECT_EQ(lFiles.AppIni()->FileName(), lFolder.Root() + QString::fromUtf8(c.Expected));
    else
      EXPECT_EQ(lFiles.AppIni(), lFiles.ApplicationIni());
  }
}

TEST_F(FilesData, TraceAndTemporaryNamesAreFreshNames) {
  // A fixed clock makes the dated folders of the trace path predictable.
  SetNowOverride(EncodeDateTime(2026, 1, 5, 14, 3, 59, 120));
  TFileData* lFirst = FFiles.GetApplicationLogTrace();
  EXPECT_EQ(lFirst->FileName(), FFolder->Main() + QStringLiteral("Log/2026/01/05/0000000000.trc"));
  // Asking again before the file exists returns the same entry: a name counts as free until it is
  // written.
  EXPECT_EQ(FFiles.GetApplicationLogTrace(), lFirst) << "not written yet: still free";
  Write(lFirst->FileName().mid(FFolder->Root().size()), "trace");
  // Once 0000000000.trc exists, the next number, 0000000001, is chosen.
  EXPECT_EQ(FFiles.GetApplicationLogTrace()->GetNameWithExt(), QStringLiteral("0000000001.trc"));

  // Temporary names are 32 hexadecimal digits plus the given extension, in the Tmp folder. Two
  // calls give two entries, neither file exists yet, and each is logged as registered.
  TFileData* lTmp1 = FFiles.GetTempFileName(QStringLiteral(".xml"));
  TFileData* lTmp2 = FFiles.GetTempFileName(QStringLiteral(".xml"));
  EXPECT_NE(lTmp1, lTmp2);
  for (const TFileData* lTmp : {lTmp1, lTmp2}) {
    EXPECT_EQ(lTmp->Path(), FPaths.GetPath(ptTmp));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}\\.xml$"),
                                   QRegularExpression::CaseInsensitiveOption)
                    .match(lTmp->GetNameWithExt())
                    .hasMatch())
        << lTmp->GetNameWithExt().toStdString();
    EXPECT_FALSE(lTmp->GetExists());
    EXPECT_TRUE(FLog.Contains(ltInformation,
                              QStringLiteral("Registered TempFile '") + lTmp->FileName() + u'\''));
  }
}

// --- properties -----------------------------------------------------------------------------

TEST_F(FilesData, AsTextListsLabelAndValuePerElement) {
  // The folder name holds ';' and the file name holds quotes, so the one-line form must quote both
  // elements.
  TFileData* lEntry = Entry(QStringLiteral("Docs;2026/note \"v2\".txt"), "12345");
  ASSERT_NE(lEntry, nullptr);
  // A null delimiter gives one element per line; here there are nine, with no Version line.
  const QStringList lLines = lEntry->AsText(QChar()).split(u'\n');
  ASSERT_EQ(lLines.size(), 9) << lEntry->AsText(QChar()).toStdString();
  const char* const cLabels[] = {
      "Created:", "Modified:", "Size:", "Binary:", "Text:", "Path:", "Name:", "Ext:", "InUse:"};
  for (int i = 0; i < 9; ++i)
    EXPECT_TRUE(lLines[i].startsWith(QLatin1String(cLabels[i]))) << lLines[i].toStdString();
  // "12345" is 5 bytes, printed as 5B.
  EXPECT_EQ(lLines[2], QStringLiteral("Size:5B"));
  EXPECT_EQ(lLines[3], QStringLiteral("Binary:False"));
  EXPECT_EQ(lLines[4], QStringLiteral("Text:True"));
  EXPECT_EQ(lLines[5], QStringLiteral("Path:") + FFolder->Root() + QStringLiteral("Docs;2026/"));
  EXPECT_EQ(lLines[6], QStringLiteral("Name:note \"v2\""));
  EXPECT_EQ(lLines[8], QStringLiteral("InUse:False"));

  // One line: only the elements holding the delimiter or a quote are quoted.
  const QString lOneLine = lEntry->AsText(u';');
  EXPECT_FALSE(lOneLine.contains(u'\n'));
  EXPECT_TRUE(lOneLine.contains(QStringLiteral(";Size:5B;Binary:False;Text:True;\"Path:")));
  // The name element is quoted and its inner quotes are doubled; Ext and InUse hold neither the
  // delimiter nor a quote and stay bare.
  EXPECT_TRUE(lOneLine.contains(QStringLiteral(";\"Name:note \"\"v2\"\"\";Ext:.txt;InUse:False")));
  // Splitting the one-line form with the same delimiter and quote gives back exactly the nine
  // lines.
  EXPECT_EQ(FromDelimitedText(lOneLine, u';', u'"', true), lLines);

  TFileData lMissing;
  lMissing.Build(nullptr, FFolder->Root() + QStringLiteral("none.txt"));
  // A missing file has no text at all.
  EXPECT_EQ(lMissing.AsText(QChar()), QString());
}

TEST_F(FilesData, VersionComesFromTheResourceOrTheName) {
  // The test program carries the build's version note.
  TFileData lSelf;
  // The running test executable, taken by its canonical path, carries QEL_TEST_VERSION as version
  // data, and AsText ends with that version.
  lSelf.Build(nullptr, QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
  EXPECT_EQ(lSelf.GetVersion().GetAsString(), QStringLiteral(QEL_TEST_VERSION));
  EXPECT_TRUE(lSelf.AsText(QChar()).endsWith(QStringLiteral("\nVersion:") + QEL_TEST_VERSION));

  TFileData* lTool = Entry(QStringLiteral("Docs/Tool_7.txt"), "text");
  EXPECT_FALSE(lTool->GetVersion().FHasData);
  // Tool_7.txt has no version resource. Reading the version from the name sets the entry's action
  // to daUpdate and gives the version string checked below.
  lTool->SetVersionFromFilename(true);
  EXPECT_EQ(lTool->Action(), daUpdate);
  EXPECT_EQ(lTool->GetVersion().GetAsString(), QStringLiteral("7.35535.35535.35535"));
  TFileData* lReport = Entry(QStringLiteral("Docs/report_20231201.txt"), "text");
  // report_20231201.txt yields no version data from its name.
  lReport->SetVersionFromFilename(true);
  EXPECT_FALSE(lReport->GetVersion().FHasData);
}

TEST_F(FilesData, CreationTimeSurvivesChangesOfTheFile) {
  TFileData* lEntry = Entry(QStringLiteral("Docs/a.txt"), "a");
  // statx is asked for the birth time directly, as the reference for the entry's creation time.
  struct statx lStatx {};
  ASSERT_EQ(
      statx(AT_FDCWD, QFile::encodeName(lEntry->FileName()).constData(), 0, STATX_BTIME, &lStatx),
      0);
  // Some file systems report no birth time, and the mask bit says so.
  if (!(lStatx.stx_mask & STATX_BTIME))
    GTEST_SKIP() << "the file system records no creation time";
  const TDateTime lCreated = lEntry->GetCreatedDateTime();
  // Seconds and nanoseconds become milliseconds; for example, tv_sec 1 and tv_nsec 500000000 give
  // 1500.
  EXPECT_EQ(lCreated.MSecs(),
            FromQDateTime(QDateTime::fromMSecsSinceEpoch(lStatx.stx_btime.tv_sec * 1000 +
                                                         lStatx.stx_btime.tv_nsec / 1000000))
                .MSecs());
  // A change of the permission bits moves the change time, not the creation time.
  ASSERT_EQ(chmod(QFile::encodeName(lEntry->FileName()).constData(), 0600), 0);
  // chmod moves the change time only, so a creation time taken from it would differ here.
  EXPECT_EQ(lEntry->GetCreatedDateTime(), lCreated);

  TFileData lMissing;
  lMissing.Build(nullptr, FFolder->Root() + QStringLiteral("none.txt"));
  // A missing file gives a default TDateTime and size 0 rather than an error.
  EXPECT_EQ(lMissing.GetCreatedDateTime(), TDateTime());
  EXPECT_EQ(lMissing.GetSizeByte(), 0u);
}

TEST_F(FilesData, IsSelfComparesWithTheRunningProgramByTheFileSystemRule) {
  // The catalogue's program entry is the running program. The same name upper-cased compares as a
  // different file.
  EXPECT_TRUE(FFiles.ApplicationExe()->IsSelf());
  TFileData lOtherCase;
  lOtherCase.Build(nullptr, FFolder->ProgramFile().toUpper());
  EXPECT_FALSE(lOtherCase.IsSelf());
}

TEST_F(FilesData, FileHeldLockedByAnotherHolderIsInUse) {
  // At first the entry has no holder.
  TFileData* lEntry = Entry(QStringLiteral("Docs/locked.txt"), "data");
  EXPECT_FALSE(lEntry->GetInUse());
  const struct {
    TLockKind Kind;
    const char* Name;
  } cCases[] = {{lkFlockExclusive, "flock exclusive"},
                {lkFlockShared, "flock shared"},
                {lkOfdWrite, "open file description lock"},
                {lkPosixRead, "record lock"}};
  // Each lock kind is taken in a child and released before the next row. Release waits for the
  // child, so the check after it sees no lock.
  for (const auto& c : cCases) {
    SCOPED_TRACE(c.Name);
    TLockHolder lHolder(lEntry->FileName(), c.Kind);
    ASSERT_TRUE(lHolder.Locked());
    EXPECT_TRUE(lEntry->GetInUse());
    // InUse is the last element of the one-line text.
    EXPECT_TRUE(lEntry->AsText(u';').endsWith(QStringLiteral("InUse:True")));
    lHolder.Release();
    EXPECT_FALSE(lEntry->GetInUse());
  }
  // A lock of this very process through another open counts as well.
  const int lFd = open(QFile::encodeName(lEntry->FileName()).constData(), O_RDONLY);
  ASSERT_EQ(flock(lFd, LOCK_EX), 0);
  EXPECT_TRUE(lEntry->GetInUse());
  close(lFd);
  EXPECT_FALSE(lEntry->GetInUse());
}

// --- copy ---------------------------------------------------------------------------------------

TEST_F(FilesData, CopyOntoAnExistingDestinationNeedsOverwrite) {
  // The rows are: destination missing, destination existing without overwrite, and destination
  // existing with overwrite. Only the second row fails and leaves "old"; the source is never
  // changed.
  const struct {
    bool DstExists;
    bool Overwrite;
    bool Result;
    QByteArray DstAfter;
  } cCases[] = {
      {false, false, true, "source"},
      {true, false, false, "old"},
      {true, true, true, "source"},
  };
  int i = 0;
  for (const auto& c : cCases) {
    SCOPED_TRACE(i);
    TFileData* lSrc = Entry(QStringLiteral("Docs/src%1.txt").arg(i), "source");
    // The post-increment gives every row its own src and dst names.
    const QString lDstName = FFolder->Root() + QStringLiteral("Out/dst%1.txt").arg(i++);
    if (c.DstExists)
      Write(lDstName.mid(FFolder->Root().size()), "old");
    TFileData* lDst = FFiles.Add(lDstName, true, false);
    FLog.Clear();
    EXPECT_EQ(lSrc->FileCopy(lDst, c.Overwrite), c.Result);
    EXPECT_EQ(ReadAll(lDstName), c.DstAfter);
    EXPECT_EQ(ReadAll(lSrc->FileName()), QByteArray("source"));
    // Both the success and the failure log lines name the pair as 'source' to 'destination'.
    const QString lClosing = u'\'' + lSrc->FileName() + QStringLiteral("' to '") + lDstName + u'\'';
    EXPECT_TRUE(FLog.Contains(c.Result ? ltSuccess : ltError, lClosing));
  }
}

// What the message hook saw: how far the copy was each time, how many files the folder
// showed, and whether the destination's own name existed already.
std::vector<qint64> gSizesSeenByHook;
// The largest number of files in the destination folder at any hook call.
int gMostFilesSeenByHook = 0;
// Set once the destination's final name has appeared during the copy.
bool gFinalNameSeenByHook = false;
// The full destination name being watched; the hook derives the folder from it.
QString gHookWatches;

// Called through the message hook while the copy runs. It records whether the final name exists,
// the size of the single copy in progress in the destination folder (-1 when there is none or more
// than one), and the highest file count seen there.
void WatchCopy() {
  const QFileInfo lFinal(gHookWatches);
  gFinalNameSeenByHook = gFinalNameSeenByHook || lFinal.exists();
  const QList<qint64> lCopies = CopiesInProgress(0, lFinal.path());
  gSizesSeenByHook.push_back(lCopies.size() == 1 ? lCopies.front() : -1);
  gMostFilesSeenByHook =
      std::max(gMostFilesSeenByHook, static_cast<int>(FilesBelow(lFinal.path()).size()));
}

TEST_F(FilesData, LongCopyLetsTheWindowsProcessTheirMessages) {
  // A sparse file: large to copy, cheap to make.
  const QString lSrcName = Write(QStringLiteral("Docs/huge.bin"), QByteArray());
  // 256*1024*1024 = 268435456 bytes, made by resizing an empty file, so no data is written.
  constexpr qint64 cSize = 256LL * 1024 * 1024;
  ASSERT_TRUE(QFile(lSrcName).resize(cSize));
  TFileData* lSrc = FFiles.Add(lSrcName, false, false);
  // A file without a name while it is written, and where the file system has none, a file
  // under a hidden name of its own.
  for (const bool lUnnamed : {true, false}) {
    SCOPED_TRACE(lUnnamed);
    // With unnamed files allowed on a file system that supports them, no file is visible during
    // the copy (0). Otherwise the copy sits under a hidden name, which makes one file.
    TPendingFile::AllowUnnamed(lUnnamed);
    // Out1 and Out0 keep the two runs apart.
    TFileData* lDst = Forced(QStringLiteral("Out%1/huge.bin").arg(lUnnamed));
    const int lFilesSeen = lUnnamed && UnnamedFilesSupported(lDst->Path()->Path()) ? 0 : 1;
    gSizesSeenByHook.clear();
    gMostFilesSeenByHook = 0;
    gFinalNameSeenByHook = false;
    gHookWatches = lDst->FileName();
    // The hook is set only around the copy and cleared before any assertion, so a failed ASSERT
    // cannot leave WatchCopy installed.
    SetProcessMessagesHook(&WatchCopy);
    const bool lCopied = lSrc->FileCopy(lDst);
    SetProcessMessagesHook(nullptr);
    // Unnamed files are allowed again for the tests that follow.
    TPendingFile::AllowUnnamed(true);
    ASSERT_TRUE(lCopied);
    EXPECT_EQ(QFileInfo(lDst->FileName()).size(), cSize);
    ASSERT_FALSE(gSizesSeenByHook.empty());
    // In the middle of the copy, not only before or after it; the copy not under its name
    // until it is complete.
    EXPECT_GT(gSizesSeenByHook.front(), 0);
    // The first size seen lies strictly between 0 and the full size, so the hook ran in the middle
    // of the copy.
    EXPECT_LT(gSizesSeenByHook.front(), cSize);
    EXPECT_EQ(gMostFilesSeenByHook, lFilesSeen);
    EXPECT_FALSE(gFinalNameSeenByHook);
    // Afterwards only the final file is left, with no copy in progress.
    EXPECT_EQ(FilesBelow(lDst->Path()->Path()), QStringList{QStringLiteral("huge.bin")});
    EXPECT_TRUE(CopiesInProgress(0, lDst->Path()->Path()).isEmpty());
  }
}

TEST_F(FilesData, CopyGoesBlockByBlockAndLogsEachBlock) {
  // 3*20482+5 = 61451 bytes, logged as 60.01kB (61451/1024 = 60.01). Four progress lines are
  // expected, the first at 20kB and the last at the full size.
  QByteArray lContent(3 * 20482 + 5, '\0');
  for (int i = 0; i < lContent.size(); ++i)
    lContent[i] = static_cast<char>(i * 7);
  TFileData* lSrc = Entry(QStringLiteral("Docs/big.bin"), lContent);
  TFileData* lDst = Forced(QStringLiteral("Out/big.bin"));
  ASSERT_TRUE(lSrc->FileCopy(lDst));
  EXPECT_EQ(ReadAll(lDst->FileName()), lContent);
  EXPECT_EQ(FLog.Count(ltInformation, QStringLiteral("Copied ")), 4);
  EXPECT_TRUE(FLog.Contains(ltInformation, QStringLiteral("Copied 20kB of 60.01kB")));
  EXPECT_TRUE(FLog.Contains(ltInformation, QStringLiteral("Copied 60.01kB of 60.01kB")));

  // A file of many blocks: every byte arrives, every block reports once.
  QByteArray lLarge(200 * 20482 + 17, '\0');
  // 200*20482+17 = 4096417 bytes, logged as 3.91MB. Each of the 201 progress lines appears once,
  // including the one at 1.25MB.
  for (int i = 0; i < lLarge.size(); ++i)
    lLarge[i] = static_cast<char>((i * 7919) >> 5);
  TFileData* lLargeSrc = Entry(QStringLiteral("Docs/large.bin"), lLarge);
  TFileData* lLargeDst = Forced(QStringLiteral("Out/large.bin"));
  FLog.Clear();
  ASSERT_TRUE(lLargeSrc->FileCopy(lLargeDst));
  EXPECT_EQ(ReadAll(lLargeDst->FileName()), lLarge);
  EXPECT_EQ(FLog.Count(ltInformation, QStringLiteral("Copied ")), 201);
  EXPECT_EQ(FLog.Count(ltInformation, QStringLiteral("Copied 20kB of 3.91MB")), 1);
  EXPECT_EQ(FLog.Count(ltInformation, QStringLiteral("Copied 1.25MB of 3.91MB")), 1);

  // An empty source gives an empty destination and no progress line.
  TFileData* lEmpty = Entry(QStringLiteral("Docs/empty.txt"), "");
  // An empty source is still copied, but writes no progress line.
  TFileData* lEmptyDst = Forced(QStringLiteral("Out/empty.txt"));
  FLog.Clear();
  ASSERT_TRUE(lEmpty->FileCopy(lEmptyDst));
  EXPECT_TRUE(lEmptyDst->GetExists());
  EXPECT_EQ(lEmptyDst->GetSizeByte(), 0u);
  EXPECT_EQ(FLog.Count(ltInformation, QStringLiteral("Copied ")), 0);
}

TEST_F(FilesData, CopyAndMoveRefuseAMissingSourceOrDestination) {
  // A missing source makes copy and move each fail with a warning. A null destination makes each
  // fail with a 'not set' warning. No destination file appears.
  TFileData* lMissing = Forced(QStringLiteral("Docs/missing.txt"));
  TFileData* lSrc = Entry(QStringLiteral("Docs/a.txt"), "a");
  TFileData* lDst = Forced(QStringLiteral("Out/a.txt"));
  EXPECT_FALSE(lMissing->FileCopy(lDst));
  EXPECT_FALSE(lMissing->FileMove(lDst));
  EXPECT_EQ(FLog.Count(ltWarning, QStringLiteral("missing.txt' does NOT exist!")), 2);
  EXPECT_FALSE(lSrc->FileCopy(nullptr));
  EXPECT_FALSE(lSrc->FileMove(nullptr));
  EXPECT_EQ(FLog.Count(ltWarning, QStringLiteral("Destination for '") + lSrc->FileName() +
                                      QStringLiteral("' not set!")),
            2);
  EXPECT_FALSE(lDst->GetExists());
  EXPECT_TRUE(lSrc->GetExists());
}

TEST_F(FilesData, CopyOrMoveOntoTheSourcesOwnEntryKeepsTheFile) {
  TFileData* lSrc = Entry(QStringLiteral("Docs/self.txt"), "keep me");
  // Other must exist for Other/../Docs to resolve.
  ASSERT_TRUE(ForceDirectories(FFolder->Root() + QStringLiteral("Other")));
  // DocsLink is a symbolic link to Docs, which gives a second name for the same file.
  ASSERT_TRUE(QFile::link(FFolder->Root() + QStringLiteral("Docs"),
                          FFolder->Root() + QStringLiteral("DocsLink")));
  // The same entry through a link to its folder, or through "..": setting it aside or
  // deleting it would take the source away.
  TFileData* lViaFolderLink =
      FFiles.Add(FFolder->Root() + QStringLiteral("DocsLink/self.txt"), false, false);
  // Both names are registered unforced because the file exists. They differ from lSrc's name as
  // text yet refer to the same file.
  TFileData* lViaDots =
      FFiles.Add(FFolder->Root() + QStringLiteral("Other/../Docs/self.txt"), false, false);
  for (TFileData* lDst : {lSrc, lViaFolderLink, lViaDots}) {
    ASSERT_NE(lDst, nullptr);
    SCOPED_TRACE(lDst->FileName().toStdString());
    // Copy and move, even with overwrite, refuse a destination that is the source file itself, and
    // the content stays as it was.
    EXPECT_FALSE(lSrc->FileCopy(lDst, true));
    EXPECT_FALSE(lSrc->FileMove(lDst, true));
    EXPECT_EQ(ReadAll(lSrc->FileName()), QByteArray("keep me"));
  }
}

TEST_F(FilesData, CopyOntoALinkToTheSourceReplacesTheLinkOnly) {
  TFileData* lSrc = Entry(QStringLiteral("Docs/a.txt"), "original");
  // A symbolic link and a hard link to the source in Out; each serves as the destination in turn.
  const QString lSymlink = FFolder->Root() + QStringLiteral("Out/link.txt");
  const QString lHardLink = FFolder->Root() + QStringLiteral("Out/hard.txt");
  ASSERT_TRUE(ForceDirectories(FFolder->Root() + QStringLiteral("Out")));
  ASSERT_TRUE(QFile::link(lSrc->FileName(), lSymlink));
  ASSERT_EQ(::link(QFile::encodeName(lSrc->FileName()).constData(),
                   QFile::encodeName(lHardLink).constData()),
            0);
  for (const QString& lName : {lSymlink, lHardLink}) {
    SCOPED_TRACE(lName.toStdString());
    TFileData* lDst = FFiles.Add(lName, false, false);
    ASSERT_NE(lDst, nullptr);
    // After the copy the destination is a file with its own inode, not a link, and both files read
    // "original".
    ASSERT_TRUE(lSrc->FileCopy(lDst, true));
    // The destination is a file of its own now; the source is untouched.
    EXPECT_FALSE(QFileInfo(lName).isSymLink());
    struct stat lDstInfo {};
    struct stat lSrcInfo {};
    ASSERT_EQ(::stat(QFile::encodeName(lName).constData(), &lDstInfo), 0);
    ASSERT_EQ(::stat(QFile::encodeName(lSrc->FileName()).constData(), &lSrcInfo), 0);
    EXPECT_NE(lDstInfo.st_ino, lSrcInfo.st_ino);
    EXPECT_EQ(ReadAll(lName), QByteArray("original"));
    EXPECT_EQ(ReadAll(lSrc->FileName()), QByteArray("original"));
  }
}

TEST_F(FilesData, OnlyRegularFilesAreCopied) {
  const QString lFifo = FFolder->Root() + QStringLiteral("Docs/fifo.pdf");
  ASSERT_TRUE(ForceDirectories(FFolder->Root() + QStringLiteral("Docs")));
  ASSERT_EQ(::mkfifo(QFile::encodeName(lFifo).constData(), 0600), 0);
  // A FIFO and the character device /dev/zero are not regular files, so the copy must refuse them
  // and leave no destination.
  for (const QString& lName : {lFifo, QStringLiteral("/dev/zero")}) {
    SCOPED_TRACE(lName.toStdString());
    const QString lDstName = FFolder->Root() + QStringLiteral("Out/") + ExtractFileName(lName);
    // In a child with an alarm: a FIFO opened for reading would wait for a writer forever.
    const int lCode = RunInChild([&] {
      // SIGALRM ends the child after 10 seconds if it hangs opening the FIFO, so the test cannot
      // hang.
      alarm(10);
      // The exit code is 1 if the copy claimed success and 0 if it refused.
      return CopyEntries(lName, lDstName) ? 1 : 0;
    });
    EXPECT_EQ(lCode, 0);
    EXPECT_FALSE(FileExists(lDstName));
  }
}

TEST_F(FilesData, ReadOnlySourceIsCopied) {
  const QString lSrcName = Write(QStringLiteral("Docs/readonly.txt"), "read only document");
  const QString lOut = FFolder->Root() + QStringLiteral("Out");
  ASSERT_TRUE(ForceDirectories(lOut));
  // 0444 makes the source read-only for everyone.
  ASSERT_EQ(chmod(QFile::encodeName(lSrcName).constData(), 0444), 0);
  const bool lRoot = geteuid() == 0;
  if (lRoot) {
    // Root may open anything for writing: the copy runs as an unprivileged owner of the file,
    // for whom the read-only bits hold.
    ASSERT_EQ(chmod(QFile::encodeName(FFolder->Root()).constData(), 0755), 0);
    ASSERT_EQ(chown(QFile::encodeName(lSrcName).constData(), cNobody, cNobody), 0);
    ASSERT_EQ(chown(QFile::encodeName(lOut).constData(), cNobody, cNobody), 0);
  }
  const QString lDstName = lOut + QStringLiteral("/readonly.txt");
  const int lCode = RunInChild([&] {
    // 98 marks a failed change of user, kept apart from a copy failure (1).
    if (lRoot && (setgid(cNobody) != 0 || setuid(cNobody) != 0))
      return 98;
    // The source only needs to be opened for reading; a successful copy exits with 0.
    return CopyEntries(lSrcName, lDstName) ? 0 : 1;
  });
  EXPECT_EQ(lCode, 0);
  EXPECT_EQ(ReadAll(lDstName), QByteArray("read only document"));
}

TEST_F(FilesData, CopyFailingMidwayLeavesNoDestination) {
  // 100000 bytes, far beyond the 30000-byte limit set in the child.
  const QByteArray lContent(100000, 'x');
  const QString lSrcName = Write(QStringLiteral("Docs/large.bin"), lContent);
  const QString lDstName = FFolder->Root() + QStringLiteral("Out/large.bin");
  ASSERT_TRUE(ForceDirectories(ExtractFileDir(lDstName)));
  // In a child: the file size limit lets the first block through and stops the second.
  const int lCode = RunInChild([&] {
    // 98 marks that the limit could not be set. Codes 1 to 4 name the check that failed: the copy
    // succeeded, a destination remains, or one of the two error lines is missing.
    if (!LimitFileSize(30000))
      return 98;
    TLogCapture lLog;
    if (CopyEntries(lSrcName, lDstName))
      return 1;
    if (FileExists(lDstName))
      return 2;
    if (!lLog.Contains(ltError, QStringLiteral("Unable to write")))
      return 3;
    if (!lLog.Contains(ltError, u'\'' + lSrcName + QStringLiteral("' to '") + lDstName + u'\''))
      return 4;
    return 0;
  });
  EXPECT_EQ(lCode, 0);
  // The parent checks again that there is no destination and that the source is unchanged.
  EXPECT_FALSE(QFileInfo::exists(lDstName));
  EXPECT_EQ(ReadAll(lSrcName), lContent);
}

// --- move ---------------------------------------------------------------------------------------

TEST_F(FilesData, MoveNeverReplacesAnExistingFile) {
  // Both files exist. Without overwrite the move fails, both keep their content, and an error
  // names the pair.
  TFileData* lSrc = Entry(QStringLiteral("Docs/a.txt"), "new");
  TFileData* lDst = Entry(QStringLiteral("Out/a.txt"), "old");
  EXPECT_FALSE(lSrc->FileMove(lDst));
  EXPECT_EQ(ReadAll(lSrc->FileName()), QByteArray("new"));
  EXPECT_EQ(ReadAll(lDst->FileName()), QByteArray("old"));
  EXPECT_TRUE(FLog.Contains(ltError, u'\'' + lSrc->FileName() + QStringLiteral("' to '")));

  // The platform's rename and move refuse on their own, whatever was checked before.
  for (const auto& lOperation : {RenameFileNoReplace, MoveFileNoReplace}) {
    // Called directly, RenameFileNoReplace and MoveFileNoReplace refuse the existing destination
    // themselves and return an error text.
    QString lError;
    EXPECT_FALSE(lOperation(lSrc->FileName(), lDst->FileName(), lError));
    EXPECT_FALSE(lError.isEmpty());
    EXPECT_EQ(ReadAll(lSrc->FileName()), QByteArray("new"));
    EXPECT_EQ(ReadAll(lDst->FileName()), QByteArray("old"));
  }

  // With overwrite the move replaces the old file, and the source is gone.
  ASSERT_TRUE(lSrc->FileMove(lDst, true));
  EXPECT_FALSE(lSrc->GetExists());
  EXPECT_EQ(ReadAll(lDst->FileName()), QByteArray("new"));
  EXPECT_TRUE(FLog.Contains(ltSuccess, u'\'' + lSrc->FileName() + QStringLiteral("' to '") +
                                           lDst->FileName() + u'\''));
}

TEST_F(FilesData, MoveAcrossFileSystemsCopiesAndRemoves) {
  struct stat lTmp {};
  struct stat lShm {};
  // The test needs /dev/shm on another device than the test root; otherwise there is no file
  // system boundary to cross.
  if (stat(QFile::encodeName(FFolder->Root()).constData(), &lTmp) != 0 ||
      stat("/dev/shm", &lShm) != 0 || lTmp.st_dev == lShm.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  // QTemporaryDir removes the folder when it goes out of scope.
  QTemporaryDir lOther(QStringLiteral("/dev/shm/qel-move-XXXXXX"));
  ASSERT_TRUE(lOther.isValid());
  TFileData* lSrc = Entry(QStringLiteral("Docs/a.txt"), "content");
  const QDateTime lModified = QFileInfo(lSrc->FileName()).lastModified();
  TFileData* lDst = FFiles.Add(lOther.path() + QStringLiteral("/a.txt"), true, false);
  // A rename cannot cross devices, so the move copies the file and removes the source; the
  // modification time is carried over.
  ASSERT_TRUE(lSrc->FileMove(lDst));
  EXPECT_FALSE(lSrc->GetExists());
  EXPECT_EQ(ReadAll(lDst->FileName()), QByteArray("content"));
  EXPECT_EQ(QFileInfo(lDst->FileName()).lastModified(), lModified);
  // Across file systems too an existing file stays.
  TFileData* lNext = Entry(QStringLiteral("Docs/a.txt"), "second");
  QString lError;
  // Across devices too, MoveFileNoReplace refuses an existing destination.
  EXPECT_FALSE(MoveFileNoReplace(lNext->FileName(), lDst->FileName(), lError));
  EXPECT_EQ(ReadAll(lDst->FileName()), QByteArray("content"));
  EXPECT_TRUE(lNext->GetExists());
}

// --- delete
// ---------------------------------------------------------------------------------------

TEST_F(FilesData, DeleteOfAMissingFileSucceeds) {
  // Deleting a file that does not exist counts as success and is logged as one.
  TFileData* lEntry = Forced(QStringLiteral("Docs/none.txt"));
  EXPECT_TRUE(lEntry->FileDelete());
  EXPECT_TRUE(FLog.Contains(ltSuccess, lEntry->FileName()));
  TFileData* lExisting = Entry(QStringLiteral("Docs/some.txt"), "x");
  EXPECT_TRUE(lExisting->FileDelete());
  EXPECT_FALSE(lExisting->GetExists());
}

TEST_F(FilesData, FileThatCanBeNeitherDeletedNorSetAsideIsAnError) {
  TFileData* lEntry = Entry(QStringLiteral("Docs/stuck.txt"), "x");
  // Sets the immutable attribute, which blocks both unlink and rename; where it cannot be set the
  // test is skipped.
  TImmutableFile lStuck(lEntry->FileName());
  if (!lStuck.OK())
    GTEST_SKIP() << "the immutable attribute cannot be set here";
  // With false, the failure comes back as the result: both the delete and the rename that would
  // set the file aside fail and are logged.
  EXPECT_FALSE(lEntry->FileDelete(false));
  EXPECT_TRUE(lEntry->GetExists());
  EXPECT_TRUE(FLog.Contains(ltError, QStringLiteral("Unable to delete")));
  EXPECT_TRUE(FLog.Contains(ltError, QStringLiteral("Rename '") + lEntry->FileName()));
  // With true, the same failure throws Exception.
  EXPECT_THROW(lEntry->FileDelete(true), Exception);

  // The service's delete catches it and reports the failure.
  FLog.Clear();
  // The static DeleteFile catches the exception, logs 'Unable to delete file' and returns false.
  EXPECT_FALSE(TPathsAndFiles::DeleteFile(lEntry->FileName()));
  EXPECT_TRUE(FLog.Contains(ltError, QStringLiteral("Unable to delete file '") +
                                         lEntry->FileName() + QStringLiteral("'!")));
  EXPECT_TRUE(lEntry->GetExists());
}

TEST_F(FilesData, StuckTemporaryFileDoesNotStopTheEnd) {
  // Both temporary files come from the process-wide instance, so ending that instance deals with
  // them.
  TFileData* lStuck = TPathsAndFiles::GetTempFile(QStringLiteral(".tmp"));
  TFileData* lFree = TPathsAndFiles::GetTempFile(QStringLiteral(".tmp"));
  const QString lStuckName = lStuck->FileName();
  const QString lFreeName = lFree->FileName();
  Write(lStuckName.mid(FFolder->Root().size()), "stuck");
  Write(lFreeName.mid(FFolder->Root().size()), "free");
  TImmutableFile lImmutable(lStuckName);
  if (!lImmutable.OK())
    GTEST_SKIP() << "the immutable attribute cannot be set here";
  FLog.Clear();
  // Ending the instance deletes the free file and logs an error for the stuck one, without
  // throwing.
  EXPECT_NO_THROW(TPathsAndFiles::FinalizeInstance());
  EXPECT_TRUE(QFileInfo::exists(lStuckName));
  EXPECT_FALSE(QFileInfo::exists(lFreeName));
  EXPECT_TRUE(FLog.Contains(ltError, QStringLiteral("Unable to delete")));
}

} // namespace
