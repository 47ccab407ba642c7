// The INI file: private-profile semantics, forgiving reading, atomic writes, shared files.
#include "Qel.Rtl.DateTime.h"
#include "Qel.Rtl.IniFiles.h"
#include "QelTestChild.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each test gets a fresh temporary directory in FDir. The helpers build paths inside it, write and
// read raw bytes, and read the inode number so a test can tell a replaced file from one left
// untouched.
class IniFile : public ::testing::Test {
protected:
  // The default name is test.ini. Other names let tests point at a missing subfolder or at a
  // directory used as the INI path.
  QString Name(const QString& aFile = QStringLiteral("test.ini")) const {
    return FDir.path() + u'/' + aFile;
  }
  // Put truncates the file and writes the exact bytes, embedded NULs included. A failing ASSERT
  // inside this void helper only returns from the helper, not from the test.
  void Put(const QByteArray& aContent) const {
    QFile lFile(Name());
    ASSERT_TRUE(lFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    lFile.write(aContent);
  }
  // If the file cannot be opened, the result is an empty array, so a missing file and an empty
  // file compare equal here.
  QByteArray Content() const {
    QFile lFile(Name());
    return lFile.open(QIODevice::ReadOnly) ? lFile.readAll() : QByteArray();
  }
  // If stat fails this returns 0. Tests compare two readings to see whether a write put a new file
  // in place or left the old one.
  ino_t Inode() const {
    struct stat lStat {};
    return ::stat(QFile::encodeName(Name()).constData(), &lStat) == 0 ? lStat.st_ino : 0;
  }

  // QTemporaryDir removes the directory and everything in it when the fixture is destroyed, so
  // tests do not see each other's files.
  QTemporaryDir FDir;
};

// Matching ignores case, also for non-ASCII letters such as Ö and Ä. A write through a differently
// cased name updates the existing entry and keeps the spelling first written.
TEST_F(IniFile, NamesMatchWithoutRegardToCaseAndKeepTheirSpelling) {
  TIniFile lIni(Name());
  EXPECT_EQ(lIni.FileName(), Name());
  ASSERT_TRUE(lIni.WriteString(QStringLiteral("Database"), QStringLiteral("Server"),
                               QStringLiteral("db1")));
  ASSERT_TRUE(
      lIni.WriteString(QStringLiteral("Größe"), QStringLiteral("Äpfel"), QStringLiteral("süß")));
  EXPECT_EQ(lIni.ReadString(QStringLiteral("DATABASE"), QStringLiteral("server"), QString()),
            QStringLiteral("db1"));
  EXPECT_EQ(lIni.ReadString(QStringLiteral("GRÖßE"), QStringLiteral("äPFEL"), QString()),
            QStringLiteral("süß"));
  ASSERT_TRUE(lIni.WriteString(QStringLiteral("DATABASE"), QStringLiteral("SERVER"),
                               QStringLiteral("db2")));
  // The third write replaced db1 with db2 under the first spelling and added no second key. A
  // blank line separates the two sections.
  EXPECT_EQ(Content(), QByteArray("[Database]\nServer=db2\n\n[Größe]\nÄpfel=süß\n"));
  EXPECT_TRUE(lIni.SectionExists(QStringLiteral("dataBASE")));
  EXPECT_TRUE(lIni.ValueExists(QStringLiteral("database"), QStringLiteral("sErVeR")));
}

TEST_F(IniFile, EveryListedNameReadsItsValue) {
  // Names the reader lists are found under that name, also those that begin or end with
  // white space other than blanks and tabs or with a byte-order mark; blanks and tabs around a
  // name are trimmed.
  Put("[S]\n\x0B"
      "EY=vt\n\xC2\xA0nbsp\xC2\xA0=no-break\n \tpadded\t =blanks\n\xEF\xBB\xBF"
      "bom=mark\n[\x0C"
      "Feed]\nk=v\n");
  TIniFile lIni(Name());
  QStringList lSections;
  lIni.ReadSections(lSections);
  // The form feed in the section name is kept, because only blanks and tabs are trimmed.
  EXPECT_EQ(lSections, (QStringList{"S", "\fFeed"}));
  QStringList lKeys;
  lIni.ReadSection(QStringLiteral("S"), lKeys);
  // The keys come back in file order. Only the padded one has lost its surrounding blanks and
  // tabs; the vertical tab, the no-break spaces and the byte-order mark stay part of the names.
  EXPECT_EQ(lKeys, (QStringList{"\vEY", QString::fromUtf8("\xC2\xA0nbsp\xC2\xA0"), "padded",
                                QChar(0xFEFF) + QStringLiteral("bom")}));
  for (const QString& lKey : lKeys)
    EXPECT_TRUE(lIni.ValueExists(QStringLiteral("S"), lKey)) << lKey.toStdString();
  EXPECT_EQ(lIni.ReadString(QStringLiteral("S"), QStringLiteral("\vEY"), QString()), "vt");
  // The requested name is trimmed the same way, so " padded " finds the key stored as "padded".
  EXPECT_EQ(lIni.ReadString(QStringLiteral("S"), QStringLiteral(" padded "), QString()), "blanks");
  EXPECT_EQ(lIni.ReadString(QStringLiteral("\fFeed"), QStringLiteral("k"), QString()), "v");
  EXPECT_TRUE(lIni.SectionExists(QStringLiteral("\fFeed")));
}

// Reading a missing file returns every default and leaves no file behind.
TEST_F(IniFile, MissingFileSectionOrKeyGivesTheDefault) {
  TIniFile lIni(Name());
  EXPECT_EQ(lIni.ReadString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("def")),
            QStringLiteral("def"));
  EXPECT_EQ(lIni.ReadInteger(QStringLiteral("S"), QStringLiteral("K"), 7), 7);
  EXPECT_TRUE(lIni.ReadBool(QStringLiteral("S"), QStringLiteral("K"), true));
  EXPECT_FALSE(lIni.SectionExists(QStringLiteral("S")));
  EXPECT_FALSE(QFile::exists(Name())) << "reading never creates the file";

  // This write creates the file; its key exists only in section S.
  ASSERT_TRUE(lIni.WriteString(QStringLiteral("S"), QStringLiteral("Empty"), QString()));
  EXPECT_EQ(lIni.ReadString(QStringLiteral("S"), QStringLiteral("Empty"), QStringLiteral("def")),
            QString())
      << "an empty value is a value";
  EXPECT_EQ(lIni.ReadString(QStringLiteral("S"), QStringLiteral("Other"), QStringLiteral("def")),
            QStringLiteral("def"));
  EXPECT_EQ(lIni.ReadString(QStringLiteral("T"), QStringLiteral("Empty"), QStringLiteral("def")),
            QStringLiteral("def"));
  // Empty names are no names: default on reading, nothing written.
  EXPECT_EQ(lIni.ReadString(QString(), QStringLiteral("Empty"), QStringLiteral("def")),
            QStringLiteral("def"));
  // A section name of one blank trims to empty, so the write is refused, just like an empty key.
  EXPECT_FALSE(lIni.WriteString(QStringLiteral(" "), QStringLiteral("K"), QStringLiteral("v")));
  EXPECT_FALSE(lIni.WriteString(QStringLiteral("S"), QString(), QStringLiteral("v")));
}

TEST_F(IniFile, TypedValuesAcceptIntegersOnly) {
  // Each row stores Text and reads it back three ways. Integer text that does not fit the type
  // gives the default: "2147483648" for 32 bits, "9223372036854775808" for 64 bits. "$FFFFFFFF"
  // reads as -1 at 32 bits but 4294967295 at 64 bits. ReadBool is false only for text that reads
  // as integer zero.
  const struct {
    const char* Text;
    int32_t Integer; // default 99
    int64_t Int64;   // default 99
    bool Bool;       // default true
  } cCases[] = {
      {"0", 0, 0, false},
      {"1", 1, 1, true},
      {"-12", -12, -12, true},
      {" 42 ", 42, 42, true},
      {"0x1F", 31, 31, true},
      {"$FF", 255, 255, true},
      {"$FFFFFFFF", -1, 4294967295LL, true},
      {"2147483648", 99, 2147483648LL, true},
      {"-9223372036854775808", 99, INT64_MIN, true},
      {"9223372036854775808", 99, 99, true},
      {"True", 99, 99, true},
      {"1.5", 99, 99, true},
      {"12abc", 99, 99, true},
      {"", 99, 99, true},
  };
  // The section exists up front, so each WriteString in the loop only replaces the value of K.
  Put("[S]\n");
  TIniFile lIni(Name());
  for (const auto& c : cCases) {
    ASSERT_TRUE(
        lIni.WriteString(QStringLiteral("S"), QStringLiteral("K"), QString::fromUtf8(c.Text)));
    EXPECT_EQ(lIni.ReadInteger(QStringLiteral("S"), QStringLiteral("K"), 99), c.Integer) << c.Text;
    EXPECT_EQ(lIni.ReadInt64(QStringLiteral("S"), QStringLiteral("K"), 99), c.Int64) << c.Text;
    EXPECT_EQ(lIni.ReadBool(QStringLiteral("S"), QStringLiteral("K"), true), c.Bool) << c.Text;
  }
  // Text that does not parse as a float, and a date that does not exist (31 February), both fall
  // back to the default.
  lIni.WriteString(QStringLiteral("S"), QStringLiteral("F"), QStringLiteral("abc"));
  EXPECT_EQ(lIni.ReadFloat(QStringLiteral("S"), QStringLiteral("F"), 2.5), 2.5);
  lIni.WriteString(QStringLiteral("S"), QStringLiteral("D"), QStringLiteral("31.02.2024"));
  EXPECT_EQ(lIni.ReadDateTime(QStringLiteral("S"), QStringLiteral("D"), EncodeDate(2000, 1, 1)),
            EncodeDate(2000, 1, 1));
}

TEST_F(IniFile, ValuesRoundTrip) {
  const TDateTime lStamp = EncodeDateTime(2024, 2, 29, 13, 45, 10, 0);
  {
    // This object is destroyed at the end of the block, and the reads below come from a second
    // object.
    TIniFile lIni(Name());
    const QString s = QStringLiteral("S");
    lIni.WriteString(s, QStringLiteral("Text"), QStringLiteral("Grüße; = \"x\" [y]"));
    lIni.WriteString(s, QStringLiteral("Padded"), QStringLiteral("  two blanks  "));
    lIni.WriteString(s, QStringLiteral("Lines"), QStringLiteral("a\r\nb"));
    lIni.WriteInteger(s, QStringLiteral("Int"), INT32_MIN);
    lIni.WriteInt64(s, QStringLiteral("Big"), INT64_MAX);
    lIni.WriteBool(s, QStringLiteral("Yes"), true);
    lIni.WriteBool(s, QStringLiteral("No"), false);
    lIni.WriteFloat(s, QStringLiteral("Float"), -1234.5);
    lIni.WriteDateTime(s, QStringLiteral("Stamp"), lStamp);
    lIni.WriteDate(s, QStringLiteral("Day"), DateOf(lStamp));
  }
  // Booleans are stored as 1 and 0.
  EXPECT_TRUE(Content().contains("\nYes=1\nNo=0\n")) << Content().toStdString();
  TIniFile lIni(Name());
  // The lowercase section and key names check that matching ignores case after a reload.
  const QString s = QStringLiteral("s");
  EXPECT_EQ(lIni.ReadString(s, QStringLiteral("text"), QString()),
            QStringLiteral("Grüße; = \"x\" [y]"));
  // Leading and trailing blanks of a value survive the round trip.
  EXPECT_EQ(lIni.ReadString(s, QStringLiteral("padded"), QString()),
            QStringLiteral("  two blanks  "));
  // Each of CR and LF inside the value reads back as one blank, so "a\r\nb" becomes "a  b".
  EXPECT_EQ(lIni.ReadString(s, QStringLiteral("lines"), QString()), QStringLiteral("a  b"));
  EXPECT_EQ(lIni.ReadInteger(s, QStringLiteral("int"), 0), INT32_MIN);
  EXPECT_EQ(lIni.ReadInt64(s, QStringLiteral("big"), 0), INT64_MAX);
  EXPECT_TRUE(lIni.ReadBool(s, QStringLiteral("yes"), false));
  EXPECT_FALSE(lIni.ReadBool(s, QStringLiteral("no"), true));
  EXPECT_EQ(lIni.ReadFloat(s, QStringLiteral("float"), 0), -1234.5);
  EXPECT_EQ(lIni.ReadDateTime(s, QStringLiteral("stamp"), TDateTime()), lStamp);
  EXPECT_EQ(lIni.ReadDate(s, QStringLiteral("day"), TDateTime()), DateOf(lStamp));
}

TEST_F(IniFile, SectionsKeysAndRemoval) {
  // The file starts with a comment line before the first section.
  Put("; settings\n[One]\nb=2\na=1\n\n[Empty]\n\n[Two]\nc=3\n");
  TIniFile lIni(Name());
  QStringList lList;
  lIni.ReadSections(lList);
  EXPECT_EQ(lList, (QStringList{"One", "Empty", "Two"}));
  // The same list is passed again; each call replaces its contents rather than appending.
  lIni.ReadSection(QStringLiteral("one"), lList);
  EXPECT_EQ(lList, (QStringList{"b", "a"}));
  lIni.ReadSectionValues(QStringLiteral("ONE"), lList);
  EXPECT_EQ(lList, (QStringList{"b=2", "a=1"}));
  // ReadSections lists Empty, but SectionExists is false for a header with no keys.
  EXPECT_FALSE(lIni.SectionExists(QStringLiteral("Empty"))) << "a header without keys";
  EXPECT_FALSE(lIni.ValueExists(QStringLiteral("One"), QStringLiteral("c")));

  EXPECT_TRUE(lIni.DeleteKey(QStringLiteral("ONE"), QStringLiteral("B")));
  EXPECT_TRUE(lIni.EraseSection(QStringLiteral("two")));
  // The comment line stays and is now followed by a blank line. Two and the blank line before it
  // are gone, and [Empty] keeps its header.
  EXPECT_EQ(Content(), QByteArray("; settings\n\n[One]\na=1\n\n[Empty]\n"));
}

// A thousand erasures of absent sections, deleting an absent key, and rewriting an equal value
// under other casing all report success without touching the file.
TEST_F(IniFile, RemovingOrWritingNothingNewLeavesTheFileAlone) {
  Put("[S]\nk=v\n");
  TIniFile lIni(Name());
  const ino_t lBefore = Inode();
  for (int i = 0; i < 1000; ++i)
    EXPECT_TRUE(lIni.EraseSection(QStringLiteral("Section%1").arg(i)));
  EXPECT_TRUE(lIni.DeleteKey(QStringLiteral("S"), QStringLiteral("missing")));
  EXPECT_TRUE(lIni.WriteString(QStringLiteral("s"), QStringLiteral("K"), QStringLiteral("v")));
  EXPECT_EQ(Inode(), lBefore);
  // Only a changed value makes the file get replaced, which changes its inode.
  ASSERT_TRUE(lIni.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("w")));
  EXPECT_NE(Inode(), lBefore) << "a real write replaces the file";
}

// A null Expected means the read must return the default.
struct TGarbageCase {
  const char* Title;
  QByteArray Content;
  const char* Section;
  const char* Key;
  const char* Expected; // nullptr: the default
};

// For each malformed content, a read is repeated after writing a new section, once in the same
// object and once in a fresh one. The answer must not change, and the new key must be readable.
TEST_F(IniFile, GarbageReadsAsFarAsItCanAndSurvivesAWrite) {
  // This is a 10 MiB run of 'x', used as one long value and as one long line with no equals sign.
  const QByteArray lLong(10 * 1024 * 1024, 'x');
  // The explicit length 20 keeps the embedded NUL bytes, and a NUL inside a value reads as a
  // blank. A header without its closing bracket starts no section, so its keys stay with the
  // section before it. Keys before the first header, lines without an equals sign, and keys with
  // an empty name are skipped.
  const TGarbageCase cCases[] = {
      {"binary bytes", QByteArray("\x00\xff\xfe\x01\n[S]\nk=v\x00w\n\x7f\x80=\x00\n", 20), "S", "k",
       "v w"},
      {"10 MB line", "[S]\nbig=" + lLong + "\nk=v\n" + lLong + "\n", "S", "k", "v"},
      {"header without bracket", "[A]\nk=1\n[Broken\nj=2\n", "A", "j", "2"},
      {"header without bracket, own keys", "[A]\n[Broken\nj=2\n", "Broken", "j", nullptr},
      {"bracket at file end", "[A]\nk=1\n[", "A", "k", "1"},
      {"duplicate keys: first wins", "[S]\nk=first\nK=second\n", "S", "k", "first"},
      {"duplicate sections merge", "[S]\na=1\n[T]\n[s]\nk=2\n", "S", "k", "2"},
      {"CR LF", "[S]\r\nk=v\r\n", "S", "k", "v"},
      {"lone CR", "[S]\rk=v\r", "S", "k", "v"},
      {"invalid UTF-8", "[S]\n\xE2\x82=\xF0\x9F\nk=v\n[\xC3]\nk=w\n", "S", "k", "v"},
      {"keys before any section", "k=v\n[S]\nj=1\n", "S", "k", nullptr},
      {"no equals sign", "[S]\n<empty>\nk\nk=v\n", "S", "k", "v"},
      {"empty key", "[S]\n=x\nk=v\n", "S", "k", "v"},
      {"byte-order mark", "\xEF\xBB\xBF[S]\nk=v\n", "S", "k", "v"},
      {"quoted value", "[S]\nk=\"  v  \"\n", "S", "k", "  v  "},
      {"empty file", "", "S", "k", nullptr},
  };
  for (const auto& c : cCases) {
    SCOPED_TRACE(c.Title);
    Put(c.Content);
    const QString lSection = QString::fromLocal8Bit(c.Section);
    const QString lExpected = c.Expected ? QString::fromLocal8Bit(c.Expected) : "<default>";
    {
      TIniFile lIni(Name());
      EXPECT_EQ(lIni.ReadString(lSection, QString::fromLocal8Bit(c.Key), "<default>"), lExpected);
      // The write must succeed on every malformed file without changing what the earlier read
      // returned.
      ASSERT_TRUE(lIni.WriteString(QStringLiteral("New"), QStringLiteral("n"), "1"));
      EXPECT_EQ(lIni.ReadString(lSection, QString::fromLocal8Bit(c.Key), "<default>"), lExpected);
    }
    // A fresh reader of the rewritten file sees the same.
    TIniFile lIni(Name());
    EXPECT_EQ(lIni.ReadString(lSection, QString::fromLocal8Bit(c.Key), "<default>"), lExpected);
    // The new key is found through a differently cased section and key.
    EXPECT_EQ(lIni.ReadInteger(QStringLiteral("new"), QStringLiteral("N"), 0), 1);
  }
}

TEST_F(IniFile, AHeaderWithoutBracketBehindAByteOrderMarkIsIgnoredToo) {
  // As on any other line: the header starts no section and swallows no line, and the file
  // reads the same after a write.
  Put("\xEF\xBB\xBF[Broken\nk=v\n[S]\nj=1\n");
  QStringList lBefore;
  // The temporary object reads the sections and is destroyed straight away.
  TIniFile(Name()).ReadSections(lBefore);
  for (const QString& lSection : lBefore)
    EXPECT_FALSE(lSection.contains(u'\n')) << lSection.toStdString();
  ASSERT_TRUE(TIniFile(Name()).WriteString(QStringLiteral("New"), QStringLiteral("n"), "1"));
  TIniFile lIni(Name());
  QStringList lAfter;
  lIni.ReadSections(lAfter);
  // The new section is added after the existing ones, and nothing else changes.
  EXPECT_EQ(lAfter, lBefore + QStringList{"New"});
  EXPECT_EQ(lIni.ReadString(QStringLiteral("S"), QStringLiteral("j"), QString()), "1");
  EXPECT_TRUE(Content().startsWith("\xEF\xBB\xBF"));
}

// The new line goes at the end of section S and takes CR LF, like the lines around it. The
// byte-order mark stays in front.
TEST_F(IniFile, LineEndsAndByteOrderMarkAreKept) {
  Put("\xEF\xBB\xBF[S]\r\nk=v\r\n");
  TIniFile lIni(Name());
  ASSERT_TRUE(lIni.WriteString(QStringLiteral("S"), QStringLiteral("j"), QStringLiteral("w")));
  EXPECT_EQ(Content(), QByteArray("\xEF\xBB\xBF[S]\r\nk=v\r\nj=w\r\n"));
}

TEST_F(IniFile, WritesFailQuietlyWithoutAFolderOrOnADirectory) {
  TIniFile lMissing(Name(QStringLiteral("no/such/folder/test.ini")));
  EXPECT_FALSE(lMissing.WriteString(QStringLiteral("S"), QStringLiteral("k"), "v"));
  EXPECT_EQ(lMissing.ReadString(QStringLiteral("S"), QStringLiteral("k"), "def"), "def")
      << "the failed write is not kept in memory";
  // The failed write creates none of the missing folders.
  EXPECT_FALSE(QDir(Name(QStringLiteral("no"))).exists());

  // A directory named like an INI file reads as an empty file, but writing to it fails.
  ASSERT_TRUE(QDir().mkpath(Name(QStringLiteral("dir.ini"))));
  TIniFile lDirectory(Name(QStringLiteral("dir.ini")));
  EXPECT_EQ(lDirectory.ReadString(QStringLiteral("S"), QStringLiteral("k"), "def"), "def");
  EXPECT_FALSE(lDirectory.WriteString(QStringLiteral("S"), QStringLiteral("k"), "v"));
}

TEST_F(IniFile, AFailedWriteLeavesTheOldFileComplete) {
  // A large value fails while it is written; a small one only when the buffer is flushed.
  for (const int lLength : {100000, 200}) {
    SCOPED_TRACE(lLength);
    const QByteArray lOld = "[S]\nk=old\n";
    Put(lOld);
    // The file size limit applies only inside the child process, not to the test process.
    const int lCode = RunInChild([&] {
      // Files may grow to 64 bytes only; the write of a larger value must fail.
      if (!LimitFileSize(64))
        return 98;
      TIniFile lIni(Name());
      const bool lWritten =
          lIni.WriteString(QStringLiteral("S"), QStringLiteral("k"), QString(lLength, u'x'));
      const bool lReadsOld =
          lIni.ReadString(QStringLiteral("S"), QStringLiteral("k"), QString()) == "old";
      // 0 means the write failed and the object still reads the old value. 98 from the limit setup
      // also fails the check below.
      return lWritten ? 1 : lReadsOld ? 0 : 2;
    });
    ASSERT_NE(lCode, -1) << "the child did not end normally";
    EXPECT_EQ(lCode, 0) << "1: the write succeeded, 2: the cache kept it";
    // The old content must be intact, and no temporary file may be left next to it.
    EXPECT_EQ(Content(), lOld);
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files), QStringList{"test.ini"})
        << "no temporary file left behind";
  }
}

TEST_F(IniFile, AFileThatCannotBeReadIsNotWrittenOver) {
  const QByteArray lOld = "[S]\nk1=precious\n";
  Put(lOld);
  // Mode 0200 lets the owner write but not read, so the write must not replace what it could not
  // read.
  ASSERT_EQ(::chmod(QFile::encodeName(Name()).constData(), 0200), 0);
  // As a user for whom the permission bits hold (root reads anything).
  constexpr uid_t cNobody = 65534;
  // As root, the directory is opened to everyone and the file is given to cNobody. After dropping
  // to that user, the child could write both but still not read the file.
  if (geteuid() == 0) {
    ASSERT_EQ(::chmod(QFile::encodeName(FDir.path()).constData(), 0777), 0);
    ASSERT_EQ(::chown(QFile::encodeName(Name()).constData(), cNobody, cNobody), 0);
  }
  const int lCode = RunInChild([&] {
    // The group is set first, because after setuid the process can no longer change its group.
    if (geteuid() == 0 && (setgid(cNobody) != 0 || setuid(cNobody) != 0))
      return 98;
    TIniFile lIni(Name());
    return lIni.WriteString(QStringLiteral("S"), QStringLiteral("k2"), "new") ? 1 : 0;
  });
  ASSERT_NE(lCode, -1) << "the child did not end normally";
  EXPECT_EQ(lCode, 0) << "1: the write went through";
  EXPECT_EQ(Content(), lOld);
}

// Separate objects on one path share what they see. One object's writes, another program's rewrite
// and the file's removal all show up in the next read.
TEST_F(IniFile, ObjectsOnOneFileSeeEachOthersWrites) {
  TIniFile lFirst(Name());
  TIniFile lSecond(Name());
  EXPECT_EQ(lSecond.ReadString(QStringLiteral("S"), QStringLiteral("k"), "def"), "def");
  ASSERT_TRUE(lFirst.WriteString(QStringLiteral("S"), QStringLiteral("k"), "1"));
  EXPECT_EQ(lSecond.ReadString(QStringLiteral("S"), QStringLiteral("k"), "def"), "1");
  ASSERT_TRUE(lSecond.WriteString(QStringLiteral("S"), QStringLiteral("j"), "2"));
  EXPECT_EQ(lFirst.ReadString(QStringLiteral("S"), QStringLiteral("j"), "def"), "2");
  ASSERT_TRUE(lFirst.EraseSection(QStringLiteral("S")));
  EXPECT_FALSE(lSecond.SectionExists(QStringLiteral("S")));
  // Another program that rewrites the file in place.
  Put("[S]\nk=from outside\n");
  EXPECT_EQ(lFirst.ReadString(QStringLiteral("S"), QStringLiteral("k"), "def"), "from outside");
  // Once the file is gone, reads give the default again.
  ASSERT_TRUE(QFile::remove(Name()));
  EXPECT_EQ(lFirst.ReadString(QStringLiteral("S"), QStringLiteral("k"), "def"), "def");
}

} // namespace
