// The folder catalogue: main folder, standard folders, registration and dated folders.
#include "Qel.Rtl.Exceptions.h"
#include "Qel.Rtl.FormatSettings.h"
#include "Qel.Rtl.SysUtils.h"
#include "Qel.Shared.Paths.Data.h"
#include "Qel.Shared.PathsAndFiles.h"
#include "QelTestFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// One parameter row: the program file path handed to MainFolderOf and the main folder it must
// yield.
struct TMainCase {
  const char* Program;
  const char* Main;
};

class MainFolder : public ::testing::TestWithParam<TMainCase> {};

// For "/opt/Prog/Bin/app" the file name goes and then the trailing "Bin" element, giving
// "/opt/Prog/". Going by the rows, the match ignores case and surrounding spaces, every trailing
// "bin" in a row is dropped, empty elements from "//" are skipped, and an element that only starts
// with "Bin" is kept.
TEST_P(MainFolder, DropsTrailingBinAndEmptyElements) {
  EXPECT_EQ(MainFolderOf(QString::fromUtf8(GetParam().Program)),
            QString::fromUtf8(GetParam().Main));
}

// The last row shows that dropping "bin" can reach the filesystem root, which comes back as "/".
INSTANTIATE_TEST_SUITE_P(Programs, MainFolder,
                         ::testing::Values(TMainCase{"/opt/Prog/Bin/app", "/opt/Prog/"},
                                           TMainCase{"/opt/Prog/bin/bin/app", "/opt/Prog/"},
                                           TMainCase{"/opt/Prog/BIN/app", "/opt/Prog/"},
                                           TMainCase{"/opt/Prog/ bin /app", "/opt/Prog/"},
                                           TMainCase{"/opt/Prog//Bin/app", "/opt/Prog/"},
                                           TMainCase{"/opt/Prog/app", "/opt/Prog/"},
                                           TMainCase{"/opt/Prog/Binaries/app",
                                                     "/opt/Prog/Binaries/"},
                                           TMainCase{"/bin/app", "/"}));

// Each test gets a fresh program folder and its own catalogue built over it. FFolder must stay
// declared before FList, because members are initialised in declaration order and FList's
// initialiser calls FFolder.ProgramFile().
class PathsData : public ::testing::Test {
protected:
  TTestProgramFolder FFolder;
  TPathDataList FList{FFolder.ProgramFile()};
};

// Works on the process-wide catalogue held by TPathsAndFiles, not on the fixture's FList.
TEST_F(PathsData, SubPathsAreRegisteredInTheServicesCatalogue) {
  TPathDataList* lCatalogue = TPathsAndFiles::Instance()->PathLst();
  const TPathData* lData = lCatalogue->GetPath(ptData);
  const QString lRoot = lData->Path() + QStringLiteral("SubPathsTest/");
  // "Two" and "two" are both made, so sub-folders that differ only in case must come back as two
  // separate entries.
  for (const char* lName : {"one", "Two", "two"})
    ASSERT_TRUE(QDir().mkpath(lRoot + QString::fromUtf8(lName)));
  // A plain file in the root; the expected list holds only the three folders, so files are not
  // reported as sub-paths.
  QFile(lRoot + QStringLiteral("file.txt")).open(QIODevice::WriteOnly);

  // Each returned sub-path must already be registered: adding its path again has to return the
  // same pointer, not a new entry.
  const std::vector<TPathData*> lSubs = lCatalogue->Add(lRoot)->GetSubPaths();
  QStringList lPaths;
  for (const TPathData* lSub : lSubs) {
    lPaths << lSub->Path();
    EXPECT_EQ(lCatalogue->Add(lSub->Path()), lSub) << "registered once";
  }
  // The test does not rely on the order GetSubPaths returns. The sort is case-sensitive, so "Two/"
  // ('T') comes before "one/" ('o').
  lPaths.sort();
  EXPECT_EQ(lPaths, (QStringList{lRoot + QStringLiteral("Two/"), lRoot + QStringLiteral("one/"),
                                 lRoot + QStringLiteral("two/")}));
  // Removes the tree made under the process-wide data folder so that it does not stay behind.
  QDir(lRoot).removeRecursively();
}

// Checked both ways: the sub-folder is found in FList by its Name(), while the process-wide
// catalogue finds nothing under its Directory().
TEST_F(PathsData, SubPathsOfAPrivateCatalogueStayInIt) {
  // The logger keeps such a catalogue of its own; its entries must not register folders in
  // the process-wide one.
  const QString lRoot = FList.GetPath(ptData)->Path();
  ASSERT_TRUE(QDir().mkpath(lRoot + QStringLiteral("Private")));
  const std::vector<TPathData*> lSubs = FList.GetPath(ptData)->GetSubPaths();
  // Exactly one sub-folder is expected, so the data folder of a fresh test folder must hold
  // nothing but "Private".
  ASSERT_EQ(lSubs.size(), 1U);
  EXPECT_EQ(FList.FindByName(lSubs.front()->Name()), lSubs.front());
  EXPECT_EQ(TPathsAndFiles::Instance()->PathLst()->FindByName(lSubs.front()->Directory()), nullptr);
}

// Each standard type is laid out as a folder below the main folder. Name() and ID() are the
// relative name, Path() ends in '/', Directory() does not, and Drive() is expected to be '/'.
// Two-level names such as "Validation/Reasons" are included, and ptEMail maps to "Mail".
TEST_F(PathsData, CreatesEveryStandardFolderBelowTheMainFolder) {
  EXPECT_EQ(FList.Main().Path(), FFolder.Main());
  EXPECT_EQ(FList.Main().Typ(), ptMain);
  const struct {
    TPathTyp Typ;
    const char* Name;
  } cCases[] = {{ptBin, "Bin"},
                {ptData, "Data"},
                {ptTmp, "Tmp"},
                {ptBackup, "Backup"},
                {ptArchive, "Archive"},
                {ptZIP, "ZIP"},
                {ptExport, "Export"},
                {ptLog, "Log"},
                {ptUpdate, "Update"},
                {ptDownload, "Download"},
                {ptSQL, "SQL"},
                {ptValidationReasons, "Validation/Reasons"},
                {ptValidationResults, "Validation/Results"},
                {ptEMail, "Mail"}};
  for (const auto& c : cCases) {
    SCOPED_TRACE(c.Name);
    const TPathData* lEntry = FList.GetPath(c.Typ);
    EXPECT_EQ(lEntry->Name(), QString::fromUtf8(c.Name));
    EXPECT_EQ(lEntry->ID(), lEntry->Name());
    EXPECT_EQ(lEntry->Path(), FFolder.Main() + QString::fromUtf8(c.Name) + u'/');
    EXPECT_EQ(lEntry->Directory(), FFolder.Main() + QString::fromUtf8(c.Name));
    EXPECT_EQ(lEntry->Drive(), u'/');
    EXPECT_EQ(lEntry->Typ(), c.Typ);
    EXPECT_TRUE(lEntry->GetExists());
  }
}

// The common folder does not lie below the main folder. Unlike the standard folders, its Name() is
// the full path without the trailing slash, not a relative name.
TEST_F(PathsData, CommonFolderLiesBelowTheMachineWideDataFolder) {
  const TPathData* lCommon = FList.GetPath(ptCommon);
  EXPECT_EQ(lCommon->Path(), FFolder.Common() + QStringLiteral("Kestrova/qel_lumo/"));
  EXPECT_EQ(lCommon->Name(), FFolder.Common() + QStringLiteral("Kestrova/qel_lumo"));
  EXPECT_EQ(lCommon->Typ(), ptCommon);
  EXPECT_TRUE(lCommon->GetExists());
}

// GetPath throws for these two types; the main folder is reached through Main() instead.
TEST_F(PathsData, MainAndUnknownHaveNoIndexEntry) {
  EXPECT_THROW(FList.GetPath(ptMain), EArgumentException);
  EXPECT_THROW(FList.GetPath(ptUnknown), EArgumentException);
}

// A relative name, and an absolute one with or without the trailing slash, all resolve to the same
// entry. The unchanged Count() proves no duplicate was added, and the entry keeps its ptData type.
TEST_F(PathsData, SameFolderGivenThreeWaysIsOneEntry) {
  TPathData* lData = FList.GetPath(ptData);
  const qsizetype lCount = FList.Count();
  EXPECT_EQ(FList.Add(QStringLiteral("Data")), lData);
  EXPECT_EQ(FList.Add(FFolder.Main() + QStringLiteral("Data")), lData);
  EXPECT_EQ(FList.Add(FFolder.Main() + QStringLiteral("Data/")), lData);
  EXPECT_EQ(lData->Typ(), ptData);
  EXPECT_EQ(FList.Count(), lCount);
}

// Keys are case-sensitive: "data" becomes a new entry of type ptUnknown and is created on disk,
// while a lookup of "Data" still returns the standard entry.
TEST_F(PathsData, NamesDifferingInCaseAreTwoFolders) {
  TPathData* lData = FList.GetPath(ptData);
  TPathData* lLower = FList.Add(FFolder.Main() + QStringLiteral("data/"));
  ASSERT_NE(lLower, lData);
  EXPECT_EQ(lLower->Name(), QStringLiteral("data"));
  EXPECT_EQ(lLower->Typ(), ptUnknown);
  EXPECT_TRUE(QFileInfo(FFolder.Main() + QStringLiteral("data")).isDir());
  EXPECT_EQ(FList.FindByName(QStringLiteral("Data")), lData);
}

// An entry outside the main folder is keyed by its full path without the trailing slash. It is
// created on disk, and the form without the slash finds it again.
TEST_F(PathsData, FolderOutsideTheMainFolderIsKeyedByItsFullName) {
  const QString lDocs = FFolder.Root() + QStringLiteral("Docs/");
  TPathData* lEntry = FList.Add(lDocs);
  EXPECT_EQ(lEntry->Name(), FFolder.Root() + QStringLiteral("Docs"));
  EXPECT_EQ(lEntry->Path(), lDocs);
  EXPECT_EQ(lEntry->Typ(), ptUnknown);
  EXPECT_TRUE(lEntry->GetExists());
  EXPECT_EQ(FList.Add(FFolder.Root() + QStringLiteral("Docs")), lEntry);
}

// The main folder appears inside this path only after a "Mirror" prefix, so the entry must not be
// taken for ptData. It is kept whole, with Name() being the full path minus the trailing slash.
TEST_F(PathsData, ForeignPathHoldingTheMainFolderInsideIsNotCutApart) {
  const QString lForeign =
      FFolder.Root() + QStringLiteral("Mirror") + FFolder.Main() + QStringLiteral("Data/");
  TPathData* lEntry = FList.Add(lForeign);
  EXPECT_NE(lEntry, FList.GetPath(ptData));
  EXPECT_EQ(lEntry->Path(), lForeign);
  EXPECT_EQ(lEntry->Name(), ExcludeTrailingPathDelimiter(lForeign));
}

// Surrounding spaces are trimmed and the trailing slash is dropped. The missing parents
// "Export/2026" are created together with "Q1".
TEST_F(PathsData, RelativeSubFolderIsCreatedWithItsParents) {
  TPathData* lEntry = FList.Add(QStringLiteral(" Export/2026/Q1/ "));
  EXPECT_EQ(lEntry->Name(), QStringLiteral("Export/2026/Q1"));
  EXPECT_TRUE(lEntry->GetExists());
}

TEST_F(PathsData, FolderThatCannotBeCreatedIsRegisteredButMissing) {
  // Main()/Blocked is a file, so no folder can be made below it.
  FFolder.WriteFile(QStringLiteral("Prog/Blocked"), "a file, not a folder");
  // The entry is still returned and registered, but it reports that it does not exist.
  TPathData* lEntry = FList.Add(QStringLiteral("Blocked/Sub"));
  ASSERT_NE(lEntry, nullptr);
  EXPECT_FALSE(lEntry->GetExists());
  // The list is pre-filled with "stale" to prove that FindFiles clears it even when it returns
  // false.
  QStringList lFiles{QStringLiteral("stale")};
  EXPECT_FALSE(lEntry->FindFiles(QStringLiteral("*"), lFiles));
  EXPECT_TRUE(lFiles.isEmpty());
}

TEST_F(PathsData, DatedFoldersFollowTheClock) {
  // 23:59:59.999 on 5 January gives Archive/2026/01/05. Asking again at the same moment returns
  // the same entry.
  SetNowOverride(EncodeDateTime(2026, 1, 5, 23, 59, 59, 999));
  TPathData* lFirst = FList.GetArchive();
  EXPECT_EQ(lFirst->Name(), QStringLiteral("Archive/2026/01/05"));
  EXPECT_EQ(lFirst->Typ(), ptArchive);
  EXPECT_EQ(FList.GetArchive(), lFirst);

  // One millisecond later the day changes, so a new entry for 2026/01/06 is made and the earlier
  // folder stays on disk.
  SetNowOverride(EncodeDateTime(2026, 1, 6, 0, 0, 0, 0));
  TPathData* lSecond = FList.GetArchive();
  EXPECT_NE(lSecond, lFirst);
  EXPECT_EQ(lSecond->Name(), QStringLiteral("Archive/2026/01/06"));
  EXPECT_TRUE(lFirst->GetExists());
  EXPECT_TRUE(lSecond->GetExists());

  EXPECT_EQ(FList.GetLogTrace()->Name(), QStringLiteral("Log/2026/01/06"));
  EXPECT_EQ(FList.GetEMail()->Name(), QStringLiteral("Mail/2026/01/06"));
  // The attachment folder lies below the dated mail folder and keeps the ptEMail type.
  TPathData* lAttachement = FList.GetEMailAttachement();
  EXPECT_EQ(lAttachement->Name(), QStringLiteral("Mail/2026/01/06/Attachement"));
  EXPECT_EQ(lAttachement->Typ(), ptEMail);
  EXPECT_TRUE(lAttachement->GetExists());
}

TEST_F(PathsData, DatedFoldersUseThePathDelimiterWhateverTheDateSeparator) {
  // Under German format settings the dated name still separates year, month and day with '/'.
  TFormatSettings lGerman = TFormatSettings::German();
  SetFormatSettings(lGerman);
  SetNowOverride(EncodeDate(2026, 3, 9));
  EXPECT_EQ(FList.GetLogTrace()->Name(), QStringLiteral("Log/2026/03/09"));
  // Restores the invariant settings so later tests see them.
  SetFormatSettings(TFormatSettings::Invariant());
}

TEST_F(PathsData, FindsFilesAndFoldersOfAStandardFolder) {
  FFolder.WriteFile(QStringLiteral("Prog/Log/a.log"), "a");
  FFolder.WriteFile(QStringLiteral("Prog/Log/b.trc"), "b");
  FFolder.WriteFile(QStringLiteral("Prog/Log/c.txt"), "c");
  QStringList lFiles;
  // The mask holds two patterns separated by ';'. c.txt matches neither, and results come back as
  // full paths.
  ASSERT_TRUE(FList.FindFiles(ptLog, QStringLiteral("*.log;*.trc"), lFiles));
  lFiles.sort();
  EXPECT_EQ(lFiles, (QStringList{FFolder.Main() + QStringLiteral("Log/a.log"),
                                 FFolder.Main() + QStringLiteral("Log/b.trc")}));
  QStringList lDirs;
  // The freshly made Validation/Reasons has no sub-folders. An empty result still counts as
  // success here, unlike the missing folder in the blocked case.
  ASSERT_TRUE(FList.FindDirectories(ptValidationReasons, QStringLiteral("*"), lDirs));
  EXPECT_TRUE(lDirs.isEmpty());
}

} // namespace
