// The headless program's command line, its date forms and its terminal view, in process.
#include "Qel.Lintrel.Console.h"
#include "Qel.Rtl.DateTime.h"
#include "Qel.Rtl.FormatSettings.h"

#include <QBuffer>
#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Pins the format settings for one test and puts the fixed test settings back at the end.
class TPinnedSettings {
public:
  // Every test that depends on date forms goes through one of these, so German or two-digit
  // settings never leak into the next test. The destructor always resets to the invariant
  // settings, whatever was in force before the constructor ran.
  explicit TPinnedSettings(const TFormatSettings& aSettings) { SetFormatSettings(aSettings); }
  ~TPinnedSettings() { SetFormatSettings(TFormatSettings::Invariant()); }
  TPinnedSettings(const TPinnedSettings&) = delete;
  TPinnedSettings& operator=(const TPinnedSettings&) = delete;
};

// The slash in the short date format stands for the date separator, so with the German settings
// the pattern reads "dd.mm.yy", as checked further down. The change here is the two-digit year;
// the German settings alone answer with four digits.
TFormatSettings TwoDigitYears() {
  TFormatSettings lSettings = TFormatSettings::German();
  lSettings.ShortDateFormat = QStringLiteral("dd/mm/yy");
  return lSettings;
}

// The invariant settings read only yyyy-mm-dd, while the German ones also read dd.mm.yyyy, and the
// hint in the error names whichever forms the settings allow. A value is missing when the option
// comes last or is followed by something starting with a dash. An empty --dest still counts as
// given: HasDest is true and Dest is empty.
TEST(ExtractOptions, ReadTheCommandLineInBothDateForms) {
  const struct {
    QStringList Args;
    bool German;
    TExtractParse Result;
    int Year, Month, Day;
    const char* Source; // nullptr: not given
    const char* Dest;
    const char* Text; // part of the help or error text
  } cCases[] = {
      {{"--since", "2026-03-01"}, false, epRun, 2026, 3, 1, nullptr, nullptr, ""},
      {{"--since", "2026-03-01"}, true, epRun, 2026, 3, 1, nullptr, nullptr, ""},
      {{"--since=05.03.2026", "--source", "/a b", "--dest", "/z"},
       true,
       epRun,
       2026,
       3,
       5,
       "/a b",
       "/z",
       ""},
      {{"--dest", "", "--since", "2024-02-29"}, false, epRun, 2024, 2, 29, nullptr, "", ""},
      {{"--since", "2026-02-30"},
       false,
       epError,
       0,
       0,
       0,
       nullptr,
       nullptr,
       "Not a valid date: \"2026-02-30\" (give yyyy-mm-dd)"},
      {{"--since", "31.02.2026"},
       true,
       epError,
       0,
       0,
       0,
       nullptr,
       nullptr,
       "(give yyyy-mm-dd or dd.mm.yyyy)"},
      {{"--since", "05.03.2026"}, false, epError, 0, 0, 0, nullptr, nullptr, "Not a valid date"},
      {{"--since", ""}, false, epError, 0, 0, 0, nullptr, nullptr, "Not a valid date"},
      {{"--source", "/a"}, false, epError, 0, 0, 0, nullptr, nullptr, "Missing option: --since"},
      {{"--since"}, false, epError, 0, 0, 0, nullptr, nullptr, "Missing value after '--since'"},
      // The next option is no date: the date is missing, not "Unexpected argument: X".
      {{"--since", "--source", "/a"},
       false,
       epError,
       0,
       0,
       0,
       nullptr,
       nullptr,
       "Missing value after '--since'"},
      {{"--since", "2026-03-01", "--dest", "-source=/a"},
       false,
       epError,
       0,
       0,
       0,
       nullptr,
       nullptr,
       "Missing value after '--dest'"},
      {{"--since", "2026-03-01", "--what"},
       false,
       epError,
       0,
       0,
       0,
       nullptr,
       nullptr,
       "Unknown option 'what'"},
      {{"--since", "2026-03-01", "extra"},
       false,
       epError,
       0,
       0,
       0,
       nullptr,
       nullptr,
       "Unexpected argument: extra"},
      {{"--help"},
       true,
       epHelp,
       0,
       0,
       0,
       nullptr,
       nullptr,
       "--since DATE     the earliest creation date: yyyy-mm-dd or dd.mm.yyyy"},
      {{"-h"}, false, epHelp, 0, 0, 0, nullptr, nullptr, "Usage: Qel_Lintrel_Extract --since"},
  };
  for (const auto& c : cCases) {
    // Settings are pinned once per case, so each case gets its own settings and the next case
    // starts from the invariant ones again.
    const TPinnedSettings lPinned(c.German ? TFormatSettings::German()
                                           : TFormatSettings::Invariant());
    const QString lLabel = c.Args.join(u' ');
    TExtractOptions lOptions;
    QString lText;
    const TExtractParse lResult = TLintrelConsole::ParseArguments(
        QStringList{"/opt/Prog/Bin/Qel_Lintrel_Extract"} + c.Args, lOptions, lText);
    EXPECT_EQ(lResult, c.Result) << qPrintable(lLabel);
    // The cases that run have an empty Text, which every string contains, so in practice only help
    // and error texts are checked here.
    EXPECT_TRUE(lText.contains(QString::fromUtf8(c.Text)))
        << qPrintable(lLabel) << " -> " << qPrintable(lText);
    // Options are compared only for runs; after help or an error their content is not checked.
    if (c.Result != epRun)
      continue;
    EXPECT_EQ(lOptions.Date, EncodeDate(c.Year, c.Month, c.Day)) << qPrintable(lLabel);
    EXPECT_EQ(lOptions.HasSource, c.Source != nullptr) << qPrintable(lLabel);
    // fromUtf8 of a null pointer gives an empty string, so a case without --source expects an
    // empty Source next to HasSource false.
    EXPECT_EQ(lOptions.Source, QString::fromUtf8(c.Source)) << qPrintable(lLabel);
    EXPECT_EQ(lOptions.HasDest, c.Dest != nullptr) << qPrintable(lLabel);
    EXPECT_EQ(lOptions.Dest, QString::fromUtf8(c.Dest)) << qPrintable(lLabel);
  }
}

// The run reads its answer in the user's short date format: the answer must read back as
// the date given, or the program refuses it rather than run from another day.
TEST(ExtractOptions, DateAnswerReadsBackAsTheSameDay) {
  QString lAnswer;
  {
    // The inner block ends the German pinning, and so resets to the invariant settings, before the
    // two-digit pinning begins under the same name.
    const TPinnedSettings lPinned(TFormatSettings::German());
    // With four-digit years the German answer is the day in dd.mm.yyyy.
    EXPECT_TRUE(TLintrelConsole::DateAnswer(EncodeDate(2026, 3, 1), lAnswer));
    EXPECT_EQ(lAnswer, QStringLiteral("01.03.2026"));
  }
  const TPinnedSettings lPinned(TwoDigitYears());
  EXPECT_EQ(TLintrelConsole::ShortDatePattern(), QStringLiteral("dd.mm.yy"));
  EXPECT_TRUE(TLintrelConsole::DateAnswer(EncodeDate(2026, 3, 1), lAnswer));
  EXPECT_EQ(lAnswer, QStringLiteral("01.03.26"));
  // DateAnswer writes the day in the pinned short format and reads it back. 1899-03-01 written as
  // "01.03.99" would read back in another century, so it is refused, while 2026-03-01 survives as
  // "01.03.26".
  EXPECT_FALSE(TLintrelConsole::DateAnswer(EncodeDate(1899, 3, 1), lAnswer));
  TDateTime lDate;
  // The refusal concerns only the answer's form: the same day given as yyyy-mm-dd is read without
  // trouble.
  EXPECT_TRUE(TLintrelConsole::ReadDate(QStringLiteral("1899-03-01"), lDate));
}

TEST(ExtractOptions, SummaryNamesEveryCount) {
  TLintrelSummary lSummary;
  lSummary.Rows = 7;
  lSummary.Copied = 3;
  lSummary.MissingSources = 1;
  lSummary.SetAside = 2;
  lSummary.Refused = 2;
  lSummary.Failed = 1;
  // Each label is padded to 17 characters so the counts line up. The counts are printed as given;
  // here 3 copied + 1 missing + 2 refused + 1 failed make the 7 rows, and Set aside is counted
  // apart from them.
  EXPECT_EQ(TLintrelConsole::SummaryText(lSummary),
            QStringLiteral("Rows:            7\nCopied:          3\nMissing sources: 1\n"
                           "Set aside:       2\nRefused:         2\nFailed:          1\n"));
}

TEST(ExtractOptions, RowsNotCopiedAreListedUpToTheLimit) {
  TLintrelSummary lSummary;
  // With nothing left uncopied there is no text at all, not even the heading.
  EXPECT_TRUE(TLintrelConsole::NotCopiedText(lSummary).isEmpty());
  for (int i = 1; i <= 4; ++i)
    lSummary.NotCopied.push_back({QString::number(i), QStringLiteral("reason %1").arg(i)});
  EXPECT_EQ(TLintrelConsole::NotCopiedText(lSummary),
            QStringLiteral("Not copied:\n  ID 1: reason 1\n  ID 2: reason 2\n  ID 3: reason 3\n"
                           "  ID 4: reason 4\n"));
  // With a limit of 2, the first two rows are listed and the rest are only counted: 4 rows minus 2
  // shown gives "2 more", with a pointer to the log file for the full list.
  EXPECT_EQ(TLintrelConsole::NotCopiedText(lSummary, 2),
            QStringLiteral("Not copied:\n  ID 1: reason 1\n  ID 2: reason 2\n"
                           "  ... and 2 more (see the log file)\n"));
}

// FErr collects everything the view writes to the error output.
class ConsoleView : public ::testing::Test {
protected:
  // The buffer is opened before each test, because a QBuffer that is not open accepts no writes.
  void SetUp() override { FErr.open(QIODevice::WriteOnly); }
  QString Written() const { return QString::fromUtf8(FErr.data()); }

  // A run's calls: progress, aRows steps, a message between, the end.
  void PlayRun(TConsoleRunView& aView, int aRows) {
    // AskDate gives back the answer handed to the view's constructor, here "2026-03-01", without
    // asking, whatever prompt and default it receives.
    EXPECT_EQ(aView.AskDate(QStringLiteral("Daten extrahieren ab ... "), QStringLiteral("Datum"),
                            QStringLiteral("2000-01-01")),
              QStringLiteral("2026-03-01"));
    aView.BeginProgress(QStringLiteral("Dokumente extrahieren..."));
    aView.SetProgressMax(aRows);
    for (int i = 1; i <= aRows; ++i) {
      aView.StepProgress(QStringLiteral("doc_%1.pdf ...").arg(i));
      // The message falls in the middle of the run, after row 3 of 6 or row 1000 of 2000, so the
      // bar is interrupted and has to be redrawn afterwards.
      if (i == aRows / 2)
        aView.ShowMessage(QStringLiteral("Halbzeit"));
    }
    aView.EndProgress();
    aView.ShowLog();
    aView.FinishLog(5);
  }

  QBuffer FErr;
};

TEST_F(ConsoleView, WithoutATerminalOnlyMessagesAreWritten) {
  // The third argument says whether the error output is a terminal. Without one the bar is never
  // drawn, so the message and its newline are all that is written, while Messages and Position
  // still keep track.
  TConsoleRunView lView(QStringLiteral("2026-03-01"), &FErr, false);
  PlayRun(lView, 6);
  EXPECT_EQ(Written(), QStringLiteral("Halbzeit\n"));
  EXPECT_EQ(lView.Messages(), QStringList{"Halbzeit"});
  EXPECT_EQ(lView.Position(), 6);
}

TEST_F(ConsoleView, OnATerminalTheBarRedrawsByPercentNotByRow) {
  // The last argument is the terminal width in columns; the lines drawn must stay narrower than
  // it.
  TConsoleRunView lView(QStringLiteral("2026-03-01"), &FErr, true, 72);
  PlayRun(lView, 2000);
  const QString lOut = Written();
  EXPECT_TRUE(lOut.startsWith(QStringLiteral("Dokumente extrahieren...\n\r[")));
  // One drawing per percent (plus the first and the one after the message), not per row.
  const auto lDraws = lOut.count(u'\r');
  EXPECT_GE(lDraws, 100);
  EXPECT_LE(lDraws, 110);
  // The message starts on a line of its own; the bar ends its line when the run ends.
  EXPECT_TRUE(lOut.contains(QStringLiteral("\x1b[K\nHalbzeit\n\r[")));
  EXPECT_TRUE(lOut.endsWith(QStringLiteral("[##############################] 100% 2000/2000 "
                                           "doc_2000.pdf ...\x1b[K\n")));
  // Split at each carriage return, every drawing is cut at its erase sequence and must fit in 71
  // characters, one less than the width of 72, so the cursor never wraps onto a new line.
  for (const QString& lLine : lOut.split(u'\r'))
    EXPECT_LE(lLine.section(QStringLiteral("\x1b[K"), 0, 0).size(), 71) << qPrintable(lLine);
}

TEST_F(ConsoleView, BarLineKeepsTheEndOfALongName) {
  // A width of 60 gives lines of 59 characters: a bar of 30 marks in brackets, the percent
  // right-aligned in three places, the position and maximum, then the name.
  TConsoleRunView lView(QString(), &FErr, true, 60);
  lView.SetProgressMax(4);
  EXPECT_EQ(lView.BarLine(QStringLiteral("x")),
            QStringLiteral("[------------------------------]   0% 0/4 x"));
  // After 1 of 4 rows the percent is 25 and the bar has 7 of 30 marks (30 × 25 / 100 = 7.5,
  // rounded down). The long name loses its start behind "...", so the line stays at exactly 59
  // characters.
  lView.StepProgress(QStringLiteral("a"));
  const QString lLine = lView.BarLine(QStringLiteral("Archiv.2023/") + QString(40, u'b') +
                                      QStringLiteral("_19.pdf ..."));
  EXPECT_EQ(lLine.size(), 59);
  EXPECT_TRUE(lLine.startsWith(QStringLiteral("[#######-----------------------]  25% 1/4 ...")));
  EXPECT_TRUE(lLine.endsWith(QStringLiteral("b_19.pdf ...")));
  lView.SetProgressMax(0); // no rows: an empty bar, never a division by zero
  EXPECT_TRUE(lView.BarLine(QString()).startsWith(QStringLiteral("[------")));
}

// Days counted back from a fixed today, across a leap day and a year's end; nonsense refused
// with the reason.
TEST(ExtractOptions, SinceCountsDaysBackFromToday) {
  // ReadSince takes today as an argument, so these cases do not depend on the clock. -1 from
  // 2024-03-01 gives the leap day, and -365 from 2025-01-01 gives 2024-01-02 because 2024 had 366
  // days. The words are trimmed and read without regard to case.
  const struct {
    const char* Text;
    QDate Today;
    QDate Expected; // invalid: refused
    const char* Error;
  } cCases[] = {
      {"today", {2024, 3, 1}, {2024, 3, 1}, ""},
      {" Yesterday ", {2024, 3, 1}, {2024, 2, 29}, ""},
      {"-1", {2024, 3, 1}, {2024, 2, 29}, ""},
      {"-365", {2025, 1, 1}, {2024, 1, 2}, ""},
      {"2026-03-05", {2024, 3, 1}, {2026, 3, 5}, ""},
      {"-0", {2024, 3, 1}, {}, "Not a valid number of days back: \"-0\""},
      {"+1", {2024, 3, 1}, {}, "Not a valid number of days back"},
      {"- 1", {2024, 3, 1}, {}, "Not a valid number of days back"},
      {"-1e3", {2024, 3, 1}, {}, "Not a valid number of days back"},
      {"-1234567890", {2024, 3, 1}, {}, "Not a valid number of days back"},
      {"-999999999", {2024, 3, 1}, {}, "Not a valid number of days back"}, // before year 1
      {"now", {2024, 3, 1}, {}, "Not a valid date: \"now\" (give yyyy-mm-dd)"},
  };
  for (const auto& c : cCases) {
    TDateTime lDate;
    QString lError;
    // "now" is no keyword and no number of days, so it falls through to the date reader and gets
    // that reader's error.
    const bool lRead =
        TLintrelConsole::ReadSince(QString::fromUtf8(c.Text), c.Today, lDate, lError);
    // A read must succeed exactly when the case has a valid expected date; a refused case must
    // name its reason instead.
    EXPECT_EQ(lRead, c.Expected.isValid()) << c.Text << " " << qPrintable(lError);
    if (c.Expected.isValid())
      EXPECT_EQ(lDate, EncodeDate(c.Expected.year(), c.Expected.month(), c.Expected.day()))
          << c.Text;
    else
      EXPECT_TRUE(lError.contains(QString::fromUtf8(c.Error))) << c.Text << qPrintable(lError);
  }
}

// --version wins over a date that cannot be read, and --help wins over --version. --dry-run and
// --json are flags that take no value ("--json=yes" is an error), they still need --since, and
// they cannot serve as the value of --since.
TEST(ExtractOptions, DryRunJsonAndVersionAreReadFromTheCommandLine) {
  const struct {
    QStringList Args;
    TExtractParse Result;
    bool DryRun, Json;
  } cCases[] = {
      {{"--since", "today"}, epRun, false, false},
      {{"--since", "-2", "--dry-run"}, epRun, true, false},
      {{"--json", "--since", "yesterday", "--dry-run"}, epRun, true, true},
      {{"--version"}, epVersion, false, false},
      {{"--since", "2026-02-30", "--version"}, epVersion, false, false},
      {{"--version", "--help"}, epHelp, false, false},
      {{"--since", "--json"}, epError, false, false},
      {{"--dry-run"}, epError, false, false},
      {{"--since", "today", "--json=yes"}, epError, false, false},
  };
  for (const auto& c : cCases) {
    TExtractOptions lOptions;
    QString lText;
    EXPECT_EQ(TLintrelConsole::ParseArguments(QStringList{"Qel_Lintrel_Extract"} + c.Args, lOptions,
                                              lText),
              c.Result)
        << qPrintable(c.Args.join(u' ')) << " -> " << qPrintable(lText);
    // Even after an error both flags are expected to be off, so a refused command line never
    // reports them as set.
    EXPECT_EQ(lOptions.DryRun, c.DryRun) << qPrintable(c.Args.join(u' '));
    EXPECT_EQ(lOptions.Json, c.Json) << qPrintable(c.Args.join(u' '));
  }
  QString lText;
  // A program that cannot be run gives no version, and the text names the path so the cause can be
  // seen.
  EXPECT_FALSE(TLintrelConsole::VersionText(QStringLiteral("/no/such/program"), lText));
  EXPECT_TRUE(lText.contains(QStringLiteral("/no/such/program"))) << qPrintable(lText);
}

TEST(ExtractOptions, DryRunSummaryAndJsonNameEveryCopyAndRow) {
  TLintrelSummary lSummary;
  lSummary.Stop = lsCompleted;
  lSummary.Rows = 3;
  lSummary.Copied = 2;
  lSummary.SetAside = 1;
  lSummary.MissingSources = 1;
  lSummary.Planned = {{"17", "/s/a.pdf", "/d/a_17.pdf", true}, {"18", "/s/b", "/d/b_18", false}};
  lSummary.NotCopied = {{"19", "File \"/s/c\" does NOT exist!"}};
  // In a dry run the copy and set-aside counts are labelled as intentions, "To copy" and "To set
  // aside", with the same padding as in a real run.
  EXPECT_EQ(TLintrelConsole::SummaryText(lSummary, true),
            QStringLiteral("Rows:            3\nTo copy:         2\nMissing sources: 1\n"
                           "To set aside:    1\nRefused:         0\nFailed:          0\n"));
  // Only planned copies whose flag is set get the set-aside note: ID 17 has it and ID 18 does not.
  EXPECT_EQ(TLintrelConsole::PlannedText(lSummary),
            QStringLiteral("Would copy:\n"
                           "  ID 17: \"/s/a.pdf\" to \"/d/a_17.pdf\" (the existing file is set "
                           "aside)\n"
                           "  ID 18: \"/s/b\" to \"/d/b_18\"\n"));
  // Through text and back, as a script reads it.
  const QJsonObject lObject =
      QJsonDocument::fromJson(
          QJsonDocument(TLintrelConsole::SummaryJson(lSummary, "/s/", "/d", "/l.log", true))
              .toJson())
          .object();
  EXPECT_EQ(lObject.value("rows").toInt(), 3);
  EXPECT_EQ(lObject.value("copied").toInt(), 2);
  // The log file name passed in comes back under "logFile" when it is not empty.
  EXPECT_EQ(lObject.value("logFile").toString(), QStringLiteral("/l.log"));
  EXPECT_EQ(lObject.value("notCopied").toArray().at(0).toObject().value("reason").toString(),
            QStringLiteral("File \"/s/c\" does NOT exist!"));
  const QJsonObject lFirst = lObject.value("planned").toArray().at(0).toObject();
  EXPECT_EQ(lFirst.value("id").toString(), QStringLiteral("17"));
  EXPECT_EQ(lFirst.value("source").toString(), QStringLiteral("/s/a.pdf"));
  EXPECT_EQ(lFirst.value("destination").toString(), QStringLiteral("/d/a_17.pdf"));
  EXPECT_TRUE(lFirst.value("setAside").toBool());
  EXPECT_FALSE(lObject.value("planned").toArray().at(1).toObject().value("setAside").toBool());
  // Not a dry run: no list of planned copies, and no log file when there is none.
  const QJsonObject lRun = TLintrelConsole::SummaryJson(lSummary, "/s/", "/d", QString(), false);
  EXPECT_FALSE(lRun.contains("planned"));
  EXPECT_FALSE(lRun.contains("logFile"));
}

} // namespace
