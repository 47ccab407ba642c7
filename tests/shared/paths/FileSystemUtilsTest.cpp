// File listing, file-name time stamps, size texts and version resources.
#include "Qel.Os.Process.h"
#include "Qel.Rtl.FloatFormat.h"
#include "Qel.Rtl.FormatSettings.h"
#include "Qel.Shared.FileSystem.Utils.h"
#include "QelLogCapture.h"
#include "QelTestFolder.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Each test gets its own TTestProgramFolder, and SetUp writes seven one-byte files under Files/:
// three at the top, one in Sub, one in Sub/Deeper, one in Other and one whose name holds a space.
class FileSystemUtils : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* lName :
         {"a.log", "b.trc", "c.txt", "Sub/d.log", "Sub/Deeper/e.trc", "Other/f.log", "my file.txt"})
      FFolder.WriteFile(QStringLiteral("Files/") + QString::fromUtf8(lName), "x");
  }
  // Dir ends in a slash, so Relative can cut Dir().size() characters from each full path and keep
  // names such as "Sub/d.log"; this relies on every listed path starting with Dir().
  QString Dir() const { return FFolder.Root() + QStringLiteral("Files/"); }
  QStringList Relative(const QStringList& aFiles) const {
    QStringList lResult;
    for (const QString& f : aFiles)
      lResult << f.mid(Dir().size());
    return lResult;
  }
  TTestProgramFolder FFolder;
};

// Both ';' and a space split masks. Results follow the mask order, not the name order. A file that
// matches two masks is listed twice, as a.log is here. Quotes keep a name with a space as one
// mask. A mask that matches nothing still returns true, with an empty list.
TEST_F(FileSystemUtils, FindFilesSplitsMasksAndListsPatternByPattern) {
  const struct {
    const char* Mask;
    QStringList Expected;
  } cCases[] = {
      {"*.log;*.trc", {"a.log", "b.trc"}},  {"*.log *.trc", {"a.log", "b.trc"}},
      {"*.trc;*.log", {"b.trc", "a.log"}},  {"*.log;a.*", {"a.log", "a.log"}},
      {"\"my file.txt\"", {"my file.txt"}}, {"*.none", {}},
  };
  for (const auto& c : cCases) {
    SCOPED_TRACE(c.Mask);
    QStringList lFiles;
    EXPECT_TRUE(TFileSystemUtils::FindFiles(Dir(), QString::fromUtf8(c.Mask), lFiles));
    EXPECT_EQ(Relative(lFiles), c.Expected);
  }
}

// With sub-folders on, the five matches begin with the top folder's own files in mask order; the
// order among sibling sub-folders is not pinned, so only containment is checked.
TEST_F(FileSystemUtils, FindFilesWithSubFoldersListsTheFolderItselfFirst) {
  QStringList lFiles;
  ASSERT_TRUE(TFileSystemUtils::FindFiles(Dir(), QStringLiteral("*.log;*.trc"), lFiles, true));
  const QStringList lRelative = Relative(lFiles);
  ASSERT_EQ(lRelative.size(), 5);
  EXPECT_EQ(lRelative.mid(0, 2), (QStringList{"a.log", "b.trc"}));
  EXPECT_TRUE(lRelative.contains("Sub/d.log"));
  EXPECT_TRUE(lRelative.contains("Sub/Deeper/e.trc"));
  EXPECT_TRUE(lRelative.contains("Other/f.log"));
  // A sub-folder's own files come before those of its sub-folders.
  EXPECT_LT(lRelative.indexOf("Sub/d.log"), lRelative.indexOf("Sub/Deeper/e.trc"));
}

// The fifo pipe.log matches the mask but must not be listed, while link.log, a link to a file, is.
// The list is sorted because the order across folders is not fixed; a case-sensitive sort puts
// capitals first.
TEST_F(FileSystemUtils, FindFilesDoesNotWalkIntoLinksToFoldersNorListSpecialFiles) {
  // Two links back up: walking into them would never end.
  ASSERT_EQ(::symlink("..", QFile::encodeName(Dir() + QStringLiteral("Sub/up")).constData()), 0);
  ASSERT_EQ(::symlink(".", QFile::encodeName(Dir() + QStringLiteral("Sub/here")).constData()), 0);
  ASSERT_EQ(::mkfifo(QFile::encodeName(Dir() + QStringLiteral("Sub/pipe.log")).constData(), 0600),
            0);
  ASSERT_EQ(::symlink("a.log", QFile::encodeName(Dir() + QStringLiteral("link.log")).constData()),
            0);
  QStringList lFiles;
  ASSERT_TRUE(TFileSystemUtils::FindFiles(Dir(), QStringLiteral("*.log"), lFiles, true));
  QStringList lRelative = Relative(lFiles);
  lRelative.sort();
  EXPECT_EQ(lRelative, (QStringList{"Other/f.log", "Sub/d.log", "a.log", "link.log"}));
}

// Each list starts with a "stale" entry to show that a failing call empties the output. The three
// failures are a missing folder, an empty path, and a path that names a file.
TEST_F(FileSystemUtils, ListingAMissingFolderGivesFalseAndAnEmptyList) {
  QStringList lFiles{"stale"};
  EXPECT_FALSE(
      TFileSystemUtils::FindFiles(Dir() + QStringLiteral("missing"), QStringLiteral("*"), lFiles));
  EXPECT_TRUE(lFiles.isEmpty());
  lFiles = QStringList{"stale"};
  EXPECT_FALSE(TFileSystemUtils::FindFiles(QString(), QStringLiteral("*"), lFiles));
  EXPECT_TRUE(lFiles.isEmpty());
  QStringList lDirs{"stale"};
  EXPECT_FALSE(TFileSystemUtils::FindDirectories(Dir() + QStringLiteral("a.log"),
                                                 QStringLiteral("*"), lDirs));
  EXPECT_TRUE(lDirs.isEmpty());
}

// "S*" gives Sub but not Sub/Deeper, so only direct children are matched. The second call reuses
// lDirs, and the expected result shows the list is replaced rather than appended to.
TEST_F(FileSystemUtils, FindDirectoriesMatchesDirectSubFoldersOnly) {
  QStringList lDirs;
  ASSERT_TRUE(TFileSystemUtils::FindDirectories(Dir(), QStringLiteral("S*"), lDirs));
  EXPECT_EQ(Relative(lDirs), QStringList{"Sub"});
  ASSERT_TRUE(TFileSystemUtils::FindDirectories(Dir(), QStringLiteral("*"), lDirs));
  lDirs.sort();
  EXPECT_EQ(Relative(lDirs), (QStringList{"Other", "Sub"}));
}

// The time stamp reads year_month_day_hour_minute_second_millisecond. The overload without an
// argument reads the clock, pinned here by SetNowOverride and then released.
TEST(FileSystemUtilsText, TimestampToFileName) {
  const TDateTime lValue = EncodeDateTime(2026, 1, 5, 14, 3, 59, 120);
  EXPECT_EQ(TFileSystemUtils::TimestampToFileName(lValue),
            QStringLiteral("2026_01_05_14_03_59_120"));
  SetNowOverride(lValue);
  EXPECT_EQ(TFileSystemUtils::TimestampToFileName(), QStringLiteral("2026_01_05_14_03_59_120"));
  SetNowOverride(std::nullopt);
  // In the expected text, '.', ':', ',' and spaces each become '_', and the quoted x is kept with
  // its quotes dropped.
  EXPECT_EQ(
      TFileSystemUtils::DateTimeToFileName(QStringLiteral("dd.mm.yyyy, hh:nn; \"x\""), lValue),
      QStringLiteral("05_01_2026__14_03__x"));
}

// The divisor is 1024 and the unit is picked before rounding. Zero gives "B" with no digit. 1025
// is about 1.0009kB and rounds to "1kB". 1048575 is about 1023.999kB and rounds to "1024kB", not
// "1MB". UINT64_MAX stays in PB, the last unit, as 16384PB.
TEST(FileSystemUtilsText, FileSizeToStr) {
  const struct {
    uint64_t Size;
    const char* Text;
  } cCases[] = {
      {0, "B"},
      {1, "1B"},
      {1023, "1023B"},
      {1024, "1kB"},
      {1536, "1.5kB"},
      {1025, "1kB"},
      {1024 * 1024 - 1, "1024kB"},
      {5242880, "5MB"},
      {13107200, "12.5MB"},
      {1099511627776ULL, "1TB"},
      {1125899906842624ULL * 1024, "1024PB"},
      {UINT64_MAX, "16384PB"},
  };
  for (const auto& c : cCases)
    EXPECT_EQ(TFileSystemUtils::FileSizeToStr(c.Size), QString::fromUtf8(c.Text)) << c.Size;
}

TEST(FileSystemUtilsText, FileSizeToStrWritesWhatTheTwoDecimalPatternWrites) {
  // The figures of a copy's progress lines take a short way; they must read as the
  // "#.##" pattern makes them, rounding halves included.
  const auto lReference = [](uint64_t aSize) {
    const char* const cUnits[] = {"B", "kB", "MB", "GB", "TB", "PB"};
    double lValue = static_cast<double>(aSize);
    int i = 0;
    for (; lValue >= 1024 && i < 5; ++i)
      lValue /= 1024;
    return FormatFloat(QStringLiteral("#.##"), lValue) + QLatin1String(cUnits[i]);
  };
  // Every size from 0 to 4999 bytes is checked, covering the step from B to kB.
  std::vector<uint64_t> lSizes;
  for (uint64_t i = 0; i < 5000; ++i)
    lSizes.push_back(i);
  // The blocks of a copy, and sizes around the halves of a hundredth.
  for (uint64_t i = 1; i < 20000; ++i)
    lSizes.push_back(i * 20482);
  // The step is 5242 bytes, just under a two-hundredth of a MB, so the values fall near the halves
  // of a hundredth above 7MB, where rounding of halves decides the last digit.
  for (uint64_t i = 1; i < 2000; ++i)
    lSizes.push_back(7 * 1024 * 1024 + i * (1024 * 1024 / 200));
  // The fixed seed gives the same sizes on every run, and shifting by 14 to 63 bits spreads them
  // over all magnitudes.
  uint64_t lRandom = 0x9E3779B97F4A7C15ULL;
  for (int i = 0; i < 20000; ++i) {
    lRandom = lRandom * 6364136223846793005ULL + 1442695040888963407ULL;
    lSizes.push_back(lRandom >> (14 + i % 50));
  }
  // ASSERT_EQ stops at the first size that differs, and the streamed size names it.
  for (const TFormatSettings& lSettings :
       {TFormatSettings::Invariant(), TFormatSettings::German()}) {
    SetFormatSettings(lSettings);
    for (const uint64_t lSize : lSizes)
      ASSERT_EQ(TFileSystemUtils::FileSizeToStr(lSize), lReference(lSize)) << lSize;
  }
  // The invariant settings are put back for the tests that follow.
  SetFormatSettings(TFormatSettings::Invariant());
}

// 1536 is 1.5 × 1024, so the German settings show the comma.
TEST(FileSystemUtilsText, FileSizeToStrUsesTheDecimalSeparator) {
  SetFormatSettings(TFormatSettings::German());
  EXPECT_EQ(TFileSystemUtils::FileSizeToStr(1536), QStringLiteral("1,5kB"));
  SetFormatSettings(TFormatSettings::Invariant());
}

// A missing file and a folder both give 0.
TEST_F(FileSystemUtils, FileSize) {
  const QString lFile = FFolder.WriteFile(QStringLiteral("sized.bin"), QByteArray(3000, 'x'));
  EXPECT_EQ(TFileSystemUtils::FileSize(lFile), 3000u);
  EXPECT_EQ(TFileSystemUtils::FileSize(lFile + QStringLiteral(".missing")), 0u);
  EXPECT_EQ(TFileSystemUtils::FileSize(Dir()), 0u);
}

TEST_F(FileSystemUtils, GetFileVersion) {
  TLogCapture lLog;
  TVersion lVersion = TVersion::FromString(QStringLiteral("9.9.9.9"));

  EXPECT_TRUE(TFileSystemUtils::GetFileVersion(Dir() + QStringLiteral("a.log"), lVersion));
  EXPECT_FALSE(lVersion.FHasData);

  lVersion = TVersion::FromString(QStringLiteral("9.9.9.9"));
  EXPECT_FALSE(TFileSystemUtils::GetFileVersion(Dir() + QStringLiteral("missing.exe"), lVersion));
  EXPECT_FALSE(lVersion.FHasData);
  EXPECT_FALSE(TFileSystemUtils::GetFileVersion(QString(), lVersion));

  // Our own programs carry the build's version.
  ASSERT_TRUE(TFileSystemUtils::GetFileVersion(QStringLiteral("/proc/self/exe"), lVersion));
  EXPECT_TRUE(lVersion.FHasData);
  EXPECT_EQ(lVersion.GetAsString(), QStringLiteral(QEL_TEST_VERSION));

  // A file that claims to be a program but is damaged: false, and the reason is logged.
  QByteArray lDamaged(0x40, '\0');
  lDamaged[0] = 'M';
  lDamaged[1] = 'Z';
  lDamaged[0x3C] = 0x7F; // the PE header would lie beyond the end of the file
  const QString lFile = FFolder.WriteFile(QStringLiteral("damaged.exe"), lDamaged);
  EXPECT_FALSE(TFileSystemUtils::GetFileVersion(lFile, lVersion));
  EXPECT_FALSE(lVersion.FHasData);
  // The error is logged at ltError with the file name in single quotes.
  EXPECT_TRUE(
      lLog.Contains(ltError, QStringLiteral("Unable to get VersionInfo '") + lFile + u'\''));
}

} // namespace
