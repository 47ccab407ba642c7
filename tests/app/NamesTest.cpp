// The names of one extraction row: the copy's name with the document's ID, the source name,
// and the names that are refused.
#include "Qel.Lintrel.Names.h"

#include <gtest/gtest.h>

namespace {

// Each case shows where the ID goes. It goes before the last dot of the file name, so
// "Bericht.final.docx" gives "Bericht.final_9.docx", while a dot in a folder part such as
// "Archiv.2023" is left alone. Backslashes come out as slashes, and the ID is trimmed, so " 12 "
// gives "_12". A leading dot counts as the extension's dot, so ".profile" gives "_3.profile".
TEST(LintrelNames, TargetNameCarriesTheID) {
  const struct {
    const char* FileName;
    const char* ID;
    const char* Name;
  } cCases[] = {
      {"Brief.docx", "17", "Brief_17.docx"},
      {"Brief", "17", "Brief_17"},
      {"Archiv.2023\\Brief", "17", "Archiv.2023/Brief_17"},
      {"Archiv.2023/Brief.pdf", "4", "Archiv.2023/Brief_4.pdf"},
      {"Bericht.final.docx", "9", "Bericht.final_9.docx"},
      {".profile", "3", "_3.profile"},
      {"Größe Übersicht.txt", " 12 ", "Größe Übersicht_12.txt"},
      {"a..b.txt", "1", "a..b_1.txt"},
  };
  for (const auto& c : cCases) {
    QString lName, lError;
    // ASSERT stops at the first refused name, because comparing the name of a refused call would
    // tell nothing.
    ASSERT_TRUE(TLintrelNames::TargetName(QString::fromUtf8(c.FileName), QString::fromUtf8(c.ID),
                                          lName, lError))
        << c.FileName << ": " << lError.toStdString();
    EXPECT_EQ(lName, QString::fromUtf8(c.Name)) << c.FileName;
  }
}

// Refused are: rooted names in either delimiter, any ".." that climbs above the destination, empty
// or blank names, a name that ends in a folder delimiter, and an empty ID.
TEST(LintrelNames, TargetNamesLeavingTheDestinationOrEmptyAreRefused) {
  const struct {
    const char* FileName;
    const char* ID;
  } cCases[] = {
      {"/etc/passwd", "1"},
      {"\\Windows\\win.ini", "1"},
      {"../outside.txt", "1"},
      {"a/../../b.txt", "1"},
      {"Archiv\\..\\..\\x", "1"},
      {"", "1"},
      {"   ", "1"},
      {"Ordner/", "1"},
      {"Brief.docx", ""},
  };
  for (const auto& c : cCases) {
    // The name starts as "stale", so the check below proves that a refusal empties it rather than
    // leaving the caller's old value.
    QString lName = QStringLiteral("stale"), lError;
    EXPECT_FALSE(TLintrelNames::TargetName(QString::fromUtf8(c.FileName), QString::fromUtf8(c.ID),
                                           lName, lError))
        << c.FileName;
    EXPECT_TRUE(lName.isEmpty()) << c.FileName;
    EXPECT_FALSE(lError.isEmpty()) << c.FileName;
  }
  // A NUL would cut the name short at the file system: "a.b" is another document's file.
  QString lName, lError;
  // The explicit length of 9 keeps the embedded NUL inside the QString. Without it, fromUtf8 would
  // stop at the NUL and the call would test "a.b" instead.
  EXPECT_FALSE(TLintrelNames::TargetName(QString::fromUtf8("a.b\0c.txt", 9), QStringLiteral("17"),
                                         lName, lError));
  EXPECT_TRUE(lError.contains(QStringLiteral("NUL")));
}

TEST(LintrelNames, SourceNameAppendsThePathName) {
  QString lName, lError;
  // The path name's backslash becomes a slash, and the name is joined to a folder that already
  // ends in one without doubling it: "/docs/" and "2023\\Brief.docx" give "/docs/2023/Brief.docx".
  ASSERT_TRUE(TLintrelNames::SourceName(QStringLiteral("/docs/"),
                                        QStringLiteral("2023\\Brief.docx"), lName, lError));
  EXPECT_EQ(lName, QStringLiteral("/docs/2023/Brief.docx"));
  // An empty path name is refused, with the name emptied and a reason given, the same way a
  // refused target name is handled.
  EXPECT_FALSE(TLintrelNames::SourceName(QStringLiteral("/docs/"), QString(), lName, lError));
  EXPECT_TRUE(lName.isEmpty());
  EXPECT_FALSE(lError.isEmpty());
  EXPECT_FALSE(TLintrelNames::SourceName(QStringLiteral("/docs/"),
                                         QString::fromUtf8("a.b\0c.txt", 9), lName, lError));
  EXPECT_TRUE(lName.isEmpty());
  // Nothing outside the source folder, in either delimiter.
  for (const char* lHostile : {"../etc/passwd", "2023/../../x", "..\\..\\x", ".."}) {
    EXPECT_FALSE(TLintrelNames::SourceName(QStringLiteral("/docs/"), QString::fromUtf8(lHostile),
                                           lName, lError))
        << lHostile;
    EXPECT_TRUE(lError.contains(QStringLiteral("leads out"))) << lHostile;
  }
  // Dots inside a name are a name.
  EXPECT_TRUE(TLintrelNames::SourceName(QStringLiteral("/docs/"), QStringLiteral("a..b/..c"), lName,
                                        lError));
}

} // namespace
