// Text, path and file helpers of the runtime.
#include "Qel.Rtl.DateTime.h"
#include "Qel.Rtl.SysUtils.h"
#include "QelTestFolder.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// For each case ToCommaText must give the exact text, and FromCommaText must turn that text back
// into the same items, so the quoting is tested in both directions.
TEST(SysUtils, CommaTextQuotesWhatNeedsIt) {
  // The cases show when an item is quoted: it holds a space, a comma, a quote, a tab or a newline.
  // An inner quote is doubled, so say "x" becomes "say ""x""". A lone apostrophe, as in it's,
  // needs no quotes.
  const struct {
    QStringList Items;
    const char* Text;
  } cCases[] = {
      {{"a", "b"}, "a,b"},
      {{"my host", "21"}, "\"my host\",21"},
      {{"a,b", "say \"x\""}, "\"a,b\",\"say \"\"x\"\"\""},
      {{"tab\there", "nl\nx"}, "\"tab\there\",\"nl\nx\""},
      {{"it's"}, "it's"},
      {{}, ""},
      // A lone empty item in quotes: an empty text would read back as no item.
      {{""}, "\"\""},
      {{"", ""}, ","},
  };
  for (const auto& c : cCases) {
    EXPECT_EQ(ToCommaText(c.Items), QString::fromUtf8(c.Text));
    // The empty list is checked one way only, because its text is empty.
    if (!c.Items.isEmpty()) {
      EXPECT_EQ(FromCommaText(QString::fromUtf8(c.Text)), c.Items) << c.Text;
    }
  }
}

// With only a delimiter given, a space also ends an item, so "*.txt *.log" splits like
// "*.txt;*.log". The quote character keeps a spaced item whole.
TEST(SysUtils, DelimitedTextSplitting) {
  EXPECT_EQ(FromDelimitedText(QStringLiteral("*.txt;*.log"), u';'),
            (QStringList{"*.txt", "*.log"}));
  EXPECT_EQ(FromDelimitedText(QStringLiteral("*.txt *.log"), u';'),
            (QStringList{"*.txt", "*.log"}));
  EXPECT_EQ(FromDelimitedText(QStringLiteral("\"a b\";c"), u';'), (QStringList{"a b", "c"}));
  // True as the fourth argument makes only the delimiter split: "a b;c" keeps "a b" as one item.
  EXPECT_EQ(FromDelimitedText(QStringLiteral("a b;c"), u';', u'"', true),
            (QStringList{"a b", "c"}));
  // In strict mode a trailing delimiter yields a final empty item: "a;" gives "a" and "".
  EXPECT_EQ(FromDelimitedText(QStringLiteral("a;"), u';', u'"', true), (QStringList{"a", ""}));
  // An empty input yields no items at all, not one empty item.
  EXPECT_TRUE(FromDelimitedText(QString(), u';').isEmpty());
  // A lone empty item survives the way there and back, strict or not.
  for (const bool lStrict : {false, true}) {
    // The round trip must give exactly one empty item for both a custom quote character with a
    // newline delimiter and the default quote with ';'.
    EXPECT_EQ(FromDelimitedText(ToDelimitedText({""}, u'\n', u'J'), u'\n', u'J', lStrict),
              QStringList{""});
    EXPECT_EQ(FromDelimitedText(ToDelimitedText({""}, u';'), u';', u'"', lStrict), QStringList{""});
  }
}

TEST(SysUtils, TrimAndIntegers) {
  // Trim removes control characters such as \x01, tab, CR and LF at both ends, not only spaces.
  EXPECT_EQ(Trim(QStringLiteral("\t\r\n x \x01")), QStringLiteral("x"));
  int lValue = 0;
  // A leading blank is accepted, yet the trailing blank in "42 " below is rejected.
  EXPECT_TRUE(TryStrToInt(QStringLiteral(" 42"), lValue));
  EXPECT_EQ(lValue, 42);
  // These fail: an empty text, trailing or inner blanks, letters, 2147483648 (one above the
  // largest 32-bit int) and a fraction.
  for (const char* lBad : {"", "42 ", "4 2", "x", "2147483648", "1.5"})
    EXPECT_FALSE(TryStrToInt(QString::fromUtf8(lBad), lValue)) << lBad;
  EXPECT_TRUE(IsInteger(QStringLiteral("-7")));
}

// NewGuidText must give the braced form with uppercase hex digits in 8-4-4-4-12 groups. NewGuidHex
// must give 32 uppercase hex digits with no braces or dashes.
TEST(SysUtils, GuidTexts) {
  const QString lBraced = NewGuidText();
  EXPECT_TRUE(
      QRegularExpression(
          QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"))
          .match(lBraced)
          .hasMatch())
      << lBraced.toStdString();
  const QString lHex = NewGuidHex();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(lHex).hasMatch())
      << lHex.toStdString();
  // A second call must not repeat the first, so the generator cannot return a fixed value.
  EXPECT_NE(NewGuidHex(), lHex);
}

TEST(SysUtils, GuidsNeverRepeatAcrossThreads) {
  // Each thread makes its own: they must neither repeat within a thread nor between threads
  // (a generator seeded alike in each thread would give the same sequence twice).
  constexpr int cPerThread = 20000;
  // Each vector is filled only by its own thread and read only after both joins, so no lock is
  // needed.
  std::vector<QString> lFirst, lSecond;
  const auto lMake = [](std::vector<QString>& aOut) {
    for (int i = 0; i < cPerThread; ++i)
      aOut.push_back(NewGuidText());
  };
  std::thread lOne(lMake, std::ref(lFirst));
  std::thread lTwo(lMake, std::ref(lSecond));
  lOne.join();
  lTwo.join();
  // The set drops duplicates. Its size reaches 2 * 20000 = 40000 only if no text repeats within a
  // thread or between the two.
  QSet<QString> lAll(lFirst.begin(), lFirst.end());
  lAll.unite(QSet<QString>(lSecond.begin(), lSecond.end()));
  EXPECT_EQ(lAll.size(), 2 * cPerThread);
  // Random (version 4) in the standard's variant, as a reader of such identifiers sees them.
  for (const QString& lGuid : {lFirst.front(), lFirst.back(), lSecond.front()}) {
    const QUuid lUuid(lGuid);
    EXPECT_EQ(lUuid.version(), QUuid::Random) << lGuid.toStdString();
    EXPECT_EQ(lUuid.variant(), QUuid::DCE) << lGuid.toStdString();
    // Parsing and writing back through QUuid in braced, uppercased form must reproduce the text
    // exactly, so NewGuidText uses just that format.
    EXPECT_EQ(lUuid.toString(QUuid::WithBraces).toUpper(), lGuid);
  }
}

TEST(SysUtils, PathParts) {
  // Each row gives the name and its expected parts. The path part keeps its trailing slash. Only
  // the last dot of the last part starts the extension: Brief.tar.gz gives .gz, and the dot in
  // Archiv.2023 gives none. The drive is "/" for an absolute path and empty for a relative one.
  const struct {
    const char* Name;
    const char* Path;
    const char* File;
    const char* Ext;
    const char* Drive;
  } cCases[] = {
      {"/data/Archiv.2023/Brief", "/data/Archiv.2023/", "Brief", "", "/"},
      {"/data/Brief.docx", "/data/", "Brief.docx", ".docx", "/"},
      {"Brief.tar.gz", "", "Brief.tar.gz", ".gz", ""},
      {"/", "/", "", "", "/"},
      {"rel/dir/", "rel/dir/", "", "", ""},
  };
  for (const auto& c : cCases) {
    // Labels any failure inside the loop with the input name.
    SCOPED_TRACE(c.Name);
    const QString lName = QString::fromUtf8(c.Name);
    EXPECT_EQ(ExtractFilePath(lName), QString::fromUtf8(c.Path));
    EXPECT_EQ(ExtractFileName(lName), QString::fromUtf8(c.File));
    EXPECT_EQ(ExtractFileExt(lName), QString::fromUtf8(c.Ext));
    EXPECT_EQ(ExtractFileDrive(lName), QString::fromUtf8(c.Drive));
  }
  // Only the last path part is looked at: the dot in "a.b" is ignored, and "app" has no extension,
  // so ".log" is appended.
  EXPECT_EQ(ChangeFileExt(QStringLiteral("/a.b/app"), QStringLiteral(".log")),
            QStringLiteral("/a.b/app.log"));
  // The new extension need not start with a dot: ".exe" is replaced by "_PID1.log".
  EXPECT_EQ(ChangeFileExt(QStringLiteral("/a/app.exe"), QStringLiteral("_PID1.log")),
            QStringLiteral("/a/app_PID1.log"));
  // ExtractFileDir drops the trailing delimiter that ExtractFilePath keeps, except at the root,
  // which stays "/".
  EXPECT_EQ(ExtractFileDir(QStringLiteral("/a/b/c.txt")), QStringLiteral("/a/b"));
  EXPECT_EQ(ExtractFileDir(QStringLiteral("/c.txt")), QStringLiteral("/"));
  // Adding or removing the trailing delimiter leaves a path that is already in that form
  // unchanged.
  EXPECT_EQ(IncludeTrailingPathDelimiter(QStringLiteral("/a")), QStringLiteral("/a/"));
  EXPECT_EQ(IncludeTrailingPathDelimiter(QStringLiteral("/a/")), QStringLiteral("/a/"));
  EXPECT_EQ(ExcludeTrailingPathDelimiter(QStringLiteral("/a/")), QStringLiteral("/a"));
}

TEST(SysUtils, FileNamesFollowTheFileSystemRule) {
  // Names that differ only in case count as different, so the comparison is case-sensitive.
  EXPECT_TRUE(SameFileName(QStringLiteral("/a/Brief.docx"), QStringLiteral("/a/Brief.docx")));
  EXPECT_FALSE(SameFileName(QStringLiteral("/a/Brief.docx"), QStringLiteral("/a/brief.docx")));
}

TEST(SysUtils, MatchesMask) {
  // The cases show the mask rules. Letter case must match. "?" matches exactly one character.
  // "*.*" also matches a name without a dot. "*" matches a name that starts with a dot. The whole
  // name must match, so a.log.bak fails "*.log".
  const struct {
    const char* Name;
    const char* Mask;
    bool Match;
  } cCases[] = {
      {"a.log", "*.log", true},   {"a.LOG", "*.log", false},     {"a.log", "?.log", true},
      {"ab.log", "?.log", false}, {"noext", "*.*", true},        {".hidden", "*", true},
      {"a.log", "*", true},       {"a.log.bak", "*.log", false},
  };
  for (const auto& c : cCases)
    EXPECT_EQ(MatchesMask(QString::fromUtf8(c.Name), QString::fromUtf8(c.Mask)), c.Match)
        << c.Name << " " << c.Mask;
}

TEST(SysUtils, FilesAndFolders) {
  TTestProgramFolder lFolder;
  const QString lFile = lFolder.WriteFile(QStringLiteral("x/y.txt"), "1");
  // FileExists is true only for a file: false for a folder and for an empty name. DirectoryExists
  // is the reverse for the same paths.
  EXPECT_TRUE(FileExists(lFile));
  EXPECT_FALSE(FileExists(lFolder.Root() + QStringLiteral("x")));
  EXPECT_FALSE(FileExists(QString()));
  EXPECT_TRUE(DirectoryExists(lFolder.Root() + QStringLiteral("x")));
  EXPECT_FALSE(DirectoryExists(lFile));
  // ForceDirectories creates every missing level at once. It fails below a file and for an empty
  // path.
  EXPECT_TRUE(ForceDirectories(lFolder.Root() + QStringLiteral("p/q/r")));
  EXPECT_FALSE(ForceDirectories(lFile + QStringLiteral("/below-a-file")));
  EXPECT_FALSE(ForceDirectories(QString()));
  // An existing folder, another way of writing it, and a file where the folder should be.
  EXPECT_TRUE(ForceDirectories(lFolder.Root() + QStringLiteral("p/q/r")));
  // A doubled slash, a "." part and a trailing slash are accepted, and the folder lands at p/q/s.
  EXPECT_TRUE(ForceDirectories(lFolder.Root() + QStringLiteral("p//q/./s/")));
  EXPECT_TRUE(DirectoryExists(lFolder.Root() + QStringLiteral("p/q/s")));
  // A path that names an existing file fails, even though something exists there.
  EXPECT_FALSE(ForceDirectories(lFile));
  // ".." after a link to a folder is the parent of the link's target, as the system sees it.
  ASSERT_TRUE(ForceDirectories(lFolder.Root() + QStringLiteral("a/b/c")));
  ASSERT_TRUE(QFile::link(lFolder.Root() + QStringLiteral("a/b/c"),
                          lFolder.Root() + QStringLiteral("lnk")));
  EXPECT_TRUE(ForceDirectories(lFolder.Root() + QStringLiteral("lnk/../new/deeper")));
  // Had ".." been resolved on the text alone, lnk/.. would be the root and the folder would lie at
  // Root/new/deeper instead.
  EXPECT_TRUE(DirectoryExists(lFolder.Root() + QStringLiteral("a/b/new/deeper")));
  // A NUL would cut the name short: no question about another file is answered.
  const QString lCut = lFile + QChar(u'\0') + QStringLiteral("x");
  EXPECT_FALSE(FileExists(lCut));
  // RegularFileSize gives -1 for the cut name, for a folder and for a missing file. It gives the
  // byte count only for a regular file: 1 for the content "1".
  EXPECT_EQ(RegularFileSize(lCut), -1);
  EXPECT_FALSE(
      ForceDirectories(lFolder.Root() + QStringLiteral("x") + QChar(u'\0') + QStringLiteral("/y")));
  EXPECT_EQ(RegularFileSize(lFile), 1);
  EXPECT_EQ(RegularFileSize(lFolder.Root() + QStringLiteral("x")), -1);
  EXPECT_EQ(RegularFileSize(lFile + QStringLiteral(".gone")), -1);
  // The bare entry name is listed, not a full path. The same folder listed with the second
  // argument false yields nothing.
  QStringList lEntries = ListDirectory(lFolder.Root() + QStringLiteral("x"), true, true);
  EXPECT_EQ(lEntries, QStringList{"y.txt"});
  EXPECT_TRUE(ListDirectory(lFolder.Root() + QStringLiteral("x"), false, true).isEmpty());
}

} // namespace
