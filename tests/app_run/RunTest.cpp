// One extraction run on a real embedded database and real files: the copies and their names,
// the checks in their order, the refused rows, and a second run that sets the first aside.
#include "Qel.Lintrel.Run.h"
#include "Qel.Rtl.DateFormat.h"
#include "Qel.Rtl.DateTime.h"
#include "Qel.Shared.Config.Data.h"
#include "Qel.Shared.Config.Database.Data.h"
#include "Qel.Shared.PathsAndFiles.h"
#include "QelDocumentScenario.h"
#include "QelLogCapture.h"
#include "QelServiceTest.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// The "<missing>" marker makes a failed comparison name an absent file instead of showing an empty
// array, which would look like an empty copy.
QByteArray ReadAll(const QString& aFileName) {
  QFile lFile(aFileName);
  return lFile.open(QIODevice::ReadOnly) ? lFile.readAll() : QByteArray("<missing>");
}

// Answers the date prompt with a fixed text and records everything else.
class TScriptedView : public ILintrelRunView {
public:
  explicit TScriptedView(QString aAnswer) : FAnswer(std::move(aAnswer)) {}
  // Caption and prompt are recorded as one "ask:" event, and the offered default is kept for
  // checking. A null answer stands for a cancelled prompt and hands back that default, which
  // CancelledPromptRunsWithToday relies on.
  QString AskDate(const QString& aCaption, const QString& aPrompt,
                  const QString& aDefault) override {
    FEvents << QStringLiteral("ask:") + aCaption + u'|' + aPrompt;
    FDefault = aDefault;
    return FAnswer.isNull() ? aDefault : FAnswer;
  }
  void ShowMessage(const QString& aText) override { FEvents << QStringLiteral("msg:") + aText; }
  void BeginProgress(const QString& aMessage) override {
    FEvents << QStringLiteral("begin:") + aMessage;
  }
  void SetProgressMax(int aMax) override { FEvents << QStringLiteral("max:%1").arg(aMax); }
  // Steps go to their own list, so the event sequences compared in the tests do not depend on how
  // many rows were stepped.
  void StepProgress(const QString& aMessage) override { FSteps << aMessage; }
  void EndProgress() override { FEvents << QStringLiteral("end"); }
  void ShowLog() override { FEvents << QStringLiteral("log"); }
  void FinishLog(int aSeconds) override { FEvents << QStringLiteral("finish:%1").arg(aSeconds); }

  QString FAnswer;
  QString FDefault;
  QStringList FEvents;
  QStringList FSteps;
};

class LintrelRun : public TServiceTest {
protected:
  void SetUp() override {
    SetFormatSettings(TFormatSettings::Invariant());
    // Row 20 gets no file, so it is the missing source. Row 21's name climbs out of the
    // destination and row 22 has a null name, so these two are refused. Row 23 is older than the
    // 2026-03-01 answer, so it is out of range. That leaves 6 rows, 3 copies, 1 missing and 2
    // refused.
    FScenario.AddRows({
        {17, "Brief.docx", "Briefe\\Brief.docx", "2026-03-02 08:00:00"},
        {18, "Notiz", "Notiz", "2026-03-01 00:00:00"},
        {19, "Archiv.2023\\Brief", "alt/Brief", "2026-03-05 12:00:00"},
        {20, "Fehlt.pdf", "Fehlt.pdf", "2026-03-05 12:00:00"},
        {21, "..\\..\\boot.ini", "Brief.docx", "2026-03-05 12:00:00"},
        {22, QString(), "Notiz", "2026-03-05 12:00:00"},
        {23, "Alt.txt", "Notiz", "2026-02-28 23:59:59"},
    });
    FScenario.WriteDocument(QStringLiteral("Briefe/Brief.docx"), "letter");
    FScenario.WriteDocument(QStringLiteral("Notiz"), "note");
    FScenario.WriteDocument(QStringLiteral("alt/Brief"), "old letter");
    // A file exists at the path stored for row 21, so that row is counted as refused for its name
    // and not as a missing source.
    FScenario.WriteDocument(QStringLiteral("Brief.docx"), "not to be copied out");
    FScenario.WriteIni(FScenario.DatabaseFile());
    // The pointer comes from the shared configuration, so a SetDatabase through it changes the
    // database for every later Run in the same test.
    FDatabase = TPathsAndFiles::Instance()->GetConfig()->Database();
  }

  // Each call builds a fresh TLintrelRun on the same database and view; the source is always FSrc.
  TLintrelSummary Run(TScriptedView& aView, const QString& aDst) {
    TLintrelRun lRun(FDatabase, &aView);
    return lRun.Execute(FSrc, aDst);
  }

  // FScenario is declared before FSrc and FDst, so it is built first. Their initializers read it
  // and would touch an unbuilt object if the order were swapped.
  TDocumentScenario FScenario{*FFolder};
  const QString FSrc = FScenario.Source();
  const QString FDst = FScenario.Destination();
  TConfigDatabaseData* FDatabase = nullptr;
};

TEST_F(LintrelRun, CopiesEveryDocumentSinceTheDateUnderItsID) {
  TScriptedView lView(QStringLiteral("2026-03-01"));
  TLogCapture lLog;
  const TLintrelSummary lSummary = Run(lView, FDst);
  // "max:6" is the count of rows in range: seven rows minus row 23. "finish:5" closes the log
  // after the run.
  EXPECT_EQ(lView.FEvents,
            (QStringList{"begin:Dokumente extrahieren...", "ask:Daten extrahieren ab ... |Datum",
                         "log", "max:6", "end", "finish:5"}));
  // The prompt offers today's date, formatted under the invariant settings set in SetUp.
  EXPECT_EQ(lView.FDefault, DateToStr(Date()));
  EXPECT_EQ(ReadAll(FDst + QStringLiteral("/Brief_17.docx")), QByteArray("letter"));
  EXPECT_EQ(ReadAll(FDst + QStringLiteral("/Notiz_18")), QByteArray("note"));
  EXPECT_EQ(ReadAll(FDst + QStringLiteral("/Archiv.2023/Brief_19")), QByteArray("old letter"));
  EXPECT_FALSE(QFile::exists(FDst + QStringLiteral("/Alt_23.txt"))); // created the day before
  // A copy of row 21 would have "boot_21.ini" as its name; this checks that none was written
  // outside the destination.
  EXPECT_FALSE(QFile::exists(FFolder->Root() + QStringLiteral("boot_21.ini")));
  EXPECT_EQ(lSummary.Rows, 6);
  EXPECT_EQ(lSummary.Copied, 3);
  EXPECT_EQ(lSummary.MissingSources, 1);
  EXPECT_EQ(lSummary.Refused, 2);
  EXPECT_EQ(lSummary.SetAside, 0);
  EXPECT_FALSE(lSummary.AllHandled());
  EXPECT_TRUE(lView.FSteps.contains(QStringLiteral("Brief_17.docx ...")));
  // The two "skipped" errors are the refused rows 21 and 22.
  EXPECT_EQ(lLog.Count(ltError, QStringLiteral("skipped")), 2);
  // The missing file is named with its document, not only counted.
  EXPECT_EQ(lLog.Count(ltError, QStringLiteral("not copied")), 1);
  EXPECT_TRUE(lLog.Contains(ltInformation, QStringLiteral("Copied file '") + FSrc +
                                               QStringLiteral("Briefe/Brief.docx' to '")));

  // The same range again: each copy is set aside under its time-stamped name first.
  TScriptedView lAgain(QStringLiteral("2026-03-01"));
  // The second run uses the same date and destination, so all three earlier copies are already in
  // place.
  const TLintrelSummary lSecond = Run(lAgain, FDst);
  EXPECT_EQ(lSecond.Copied, 3);
  EXPECT_EQ(lSecond.SetAside, 3);
  // Only the top level is listed: Brief_17.docx and Notiz_18 plus their two set-aside names make
  // 4, while the Archiv.2023 pair lies in a subfolder.
  EXPECT_EQ(QDir(FDst).entryList(QDir::Files).size(), 4);
}

TEST_F(LintrelRun, ChecksStopTheRunWithTheirMessageInTheirOrder) {
  // There are three kinds of destination: the existing folder, a path that does not exist, and an
  // empty string.
  enum TDst { dsThere, dsMissing, dsEmpty };
  const struct {
    const char* Answer;
    TDst Dst;
    bool NoDatabase;
    const char* Message;
    TLintrelStop Stop;
  } cCases[] = {
      {"31.02.2026", dsMissing, true, "Kein gültiges Datum angegeben!", lsNoDate},
      {"2026-03-01", dsMissing, true, "Das Verzeichnis \"%1\" scheint nicht zu existieren!",
       lsNoDestination},
      // An empty field would be the root of the file system.
      {"2026-03-01", dsEmpty, false, "Das Verzeichnis \"%1\" scheint nicht zu existieren!",
       lsNoDestination},
      {"2026-03-01", dsThere, true, "Datenbankverbindung konnte nicht hergestellt werden!",
       lsNoDatabase},
  };
  for (const auto& c : cCases) {
    TScriptedView lView(QString::fromUtf8(c.Answer));
    const QString lDst = c.Dst == dsThere     ? FDst
                         : c.Dst == dsMissing ? FFolder->Root() + QStringLiteral("nicht da")
                                              : QString();
    if (c.NoDatabase)
      FDatabase->SetDatabase(FFolder->Root() + QStringLiteral("none.fdb"));
    const TLintrelSummary lSummary = Run(lView, lDst);
    EXPECT_FALSE(lSummary.Started()) << c.Message;
    EXPECT_EQ(lSummary.Stop, c.Stop) << c.Message;
    EXPECT_EQ(lView.FEvents,
              (QStringList{"begin:Dokumente extrahieren...", "ask:Daten extrahieren ab ... |Datum",
                           QStringLiteral("msg:") + QString::fromUtf8(c.Message).arg(lDst), "end",
                           "finish:5"}));
  }
  // No stopped run may leave a file or folder in the destination.
  EXPECT_TRUE(QDir(FDst).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(LintrelRun, CancelledPromptRunsWithToday) {
  // A null answer makes AskDate return the offered default, today's date.
  TScriptedView lView{QString()};
  const TLintrelSummary lSummary = Run(lView, FDst);
  EXPECT_TRUE(lSummary.Started());
  EXPECT_EQ(lSummary.Rows, 0); // every document is older than today
  // With no rows, the progress maximum is set to zero and the run still counts as started.
  EXPECT_TRUE(lView.FEvents.contains(QStringLiteral("max:0")));
}

} // namespace
