// The real main window on an embedded test database: the database dialog at start when the
// database cannot be reached, Execute pressed, the date prompt answered, then the copies, their
// names, the log file, the messages of the checks and the log viewer closing after its delay.
#include "Qel.Lintrel.Main.h"
#include "Qel.Rtl.FormatSettings.h"
#include "Qel.Shared.Config.Data.h"
#include "Qel.Shared.Config.Database.Data.h"
#include "Qel.Shared.Config.Database.Dlg.h"
#include "Qel.Shared.Files.Data.h"
#include "Qel.Shared.Logging.Viewer.h"
#include "Qel.Shared.Logging.h"
#include "Qel.Shared.Paths.Data.h"
#include "Qel.Shared.PathsAndFiles.h"
#include "Qel.Ui.FolderEdit.h"
#include "Qel.Ui.HtmlListBox.h"
#include "QelDocumentScenario.h"
#include "QelServiceTest.h"
#include "QelTestDatabase.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// This works the same way as ReadAll in the run test: "<missing>" marks a file that could not be
// opened.
QByteArray ReadAll(const QString& aFileName) {
  QFile lFile(aFileName);
  return lFile.open(QIODevice::ReadOnly) ? lFile.readAll() : QByteArray("<missing>");
}

// Answers the modal dialogs as a user would: the date prompt with a fixed text, message
// boxes with OK; remembers what they said.
class TModalAnswerer : public QObject {
public:
  explicit TModalAnswerer(QString aDate) : FDate(std::move(aDate)) {
    // Modal dialogs run their own event loop, in which this 10 ms timer keeps firing. The blocking
    // code that opened a dialog can therefore be answered from inside it.
    connect(&FTimer, &QTimer::timeout, this, &TModalAnswerer::Answer);
    FTimer.start(10);
  }
  QStringList FPrompts;
  QStringList FMessages;

private:
  // On each tick, only the active modal widget is looked at. An input dialog is logged as
  // title|label|prefilled value, then given FDate and accepted. A message box is logged and
  // accepted. Anything else is left alone.
  void Answer() {
    QWidget* lModal = QApplication::activeModalWidget();
    if (auto* lInput = qobject_cast<QInputDialog*>(lModal)) {
      FPrompts << lInput->windowTitle() + u'|' + lInput->labelText() + u'|' + lInput->textValue();
      lInput->setTextValue(FDate);
      lInput->accept();
    } else if (auto* lBox = qobject_cast<QMessageBox*>(lModal)) {
      FMessages << lBox->text();
      lBox->accept();
    }
  }
  QString FDate;
  QTimer FTimer;
};

class MainWindow : public TServiceTest {
protected:
  void SetUp() override {
    SetFormatSettings(TFormatSettings::Invariant());
    FScenario.AddRows({
        {17, "Brief.docx", "Brief.docx", "2026-03-02 08:00:00"},
        {18, "Notiz", "Notiz", "2026-03-03 00:00:00"},
        {19, "Archiv.2023\\Brief", "Archiv.2023\\Brief", "2026-03-04 00:00:00"},
    });
    FScenario.AddSourceSetting(1);
    FScenario.WriteDocument(QStringLiteral("Brief.docx"), "letter");
    FScenario.WriteDocument(QStringLiteral("Notiz"), "note");
    FScenario.WriteDocument(QStringLiteral("Archiv.2023/Brief"), "archived letter");
    // PointAt finalizes the service, so each window built in a test reads this ini from scratch.
    PointAt(FScenario.DatabaseFile());
  }

  // Points app.ini at aDatabase; the service is built again to read it.
  void PointAt(const QString& aDatabase) {
    FScenario.WriteIni(aDatabase);
    TPathsAndFiles::FinalizeInstance();
  }
  // Tmp is the fallback folder that the window puts into fields it cannot fill from the database.
  QString Tmp() const { return TPathsAndFiles::Instance()->PathLst()->GetPath(ptTmp)->Path(); }
  static void Execute(TfrmMain& aMain) {
    // The assertions read results right after the click, so the whole run, prompt included, takes
    // place inside it; the answerers reply from within its modal loops.
    QTest::mouseClick(aMain.findChild<QPushButton*>(QStringLiteral("btnExecute")), Qt::LeftButton);
  }
  QString LogText() const {
    // Buffered entries are written out first; otherwise the file could lack the run's last lines.
    TLogging::Instance()->ForceWrite();
    return QString::fromUtf8(ReadAll(TLogging::Instance()->File()->FileName()));
  }

  TDocumentScenario FScenario{*FFolder};
  const QString FSrc = FScenario.Source();
  const QString FDst = FScenario.Destination();
};

TEST_F(MainWindow, ExecuteCopiesTheDocumentsAndASecondRunSetsTheFirstAside) {
  // The answerer is created before the window, so its timer is already polling when the first
  // dialog appears.
  TModalAnswerer lAnswerer(QStringLiteral("2026-03-01"));
  TfrmMain lMain;
  lMain.show();
  EXPECT_TRUE(lAnswerer.FMessages.isEmpty()) << lAnswerer.FMessages.join(u'\n').toStdString();
  EXPECT_EQ(lMain.jdeSrc()->Text(), FSrc);
  // The destination starts on Tmp until the test sets it.
  EXPECT_EQ(lMain.jdeDst()->Text(), Tmp());
  EXPECT_TRUE(lMain.windowTitle().startsWith(QStringLiteral("Qel_Test (")))
      << lMain.windowTitle().toStdString();

  lMain.jdeDst()->SetText(FDst);
  Execute(lMain);
  // This is an ASSERT because the next line indexes the first prompt.
  ASSERT_EQ(lAnswerer.FPrompts.size(), 1);
  // The prefilled value after the last "|" is today's date, so only the beginning is compared.
  EXPECT_TRUE(lAnswerer.FPrompts[0].startsWith(QStringLiteral("Daten extrahieren ab ... |Datum|")));
  EXPECT_TRUE(lAnswerer.FMessages.isEmpty()) << lAnswerer.FMessages.join(u'\n').toStdString();
  EXPECT_EQ(ReadAll(FDst + QStringLiteral("/Brief_17.docx")), QByteArray("letter"));
  EXPECT_EQ(ReadAll(FDst + QStringLiteral("/Notiz_18")), QByteArray("note"));
  EXPECT_EQ(ReadAll(FDst + QStringLiteral("/Archiv.2023/Brief_19")), QByteArray("archived letter"));
  EXPECT_EQ(lMain.LastSummary().Copied, 3);
  // The log viewer was shown during the run and closed after its delay.
  EXPECT_EQ(TfrmLoggingViewer::Instance(), nullptr);
  const QString lLog = LogText();
  // Each copy must be logged with the source folder and its destination name.
  for (const char* lName : {"Brief_17.docx", "Notiz_18", "Archiv.2023/Brief_19"})
    EXPECT_TRUE(lLog.contains(QStringLiteral("Copied file '") + FSrc) &&
                lLog.contains(FDst + u'/' + QString::fromUtf8(lName) + u'\''))
        << lName;

  Execute(lMain);
  EXPECT_EQ(lMain.LastSummary().SetAside, 3);
  // As in the run test, the two top-level copies and their set-aside names make 4 files.
  EXPECT_EQ(QDir(FDst).entryList(QDir::Files).size(), 4);
  // Execute is enabled again once a run has ended.
  EXPECT_TRUE(lMain.findChild<QPushButton*>(QStringLiteral("btnExecute"))->isEnabled());
}

TEST_F(MainWindow, ChecksShowTheirMessages) {
  TfrmMain lMain;
  lMain.jdeDst()->SetText(FDst);
  // A wrong date, then a missing destination, then no database.
  {
    TModalAnswerer lAnswerer(QStringLiteral("not a date"));
    Execute(lMain);
    // Only one message appears: the date check stops the run before the destination is looked at.
    EXPECT_EQ(lAnswerer.FMessages, QStringList{QStringLiteral("Kein gültiges Datum angegeben!")});
  }

  TModalAnswerer lDated(QStringLiteral("2026-03-01"));
  lMain.jdeDst()->SetText(FFolder->Root() + QStringLiteral("fehlt"));
  Execute(lMain);
  lMain.jdeDst()->SetText(FDst);
  // The live configuration is changed without PointAt, so the service is not rebuilt and the
  // window keeps using it.
  TPathsAndFiles::Instance()->GetConfig()->Database()->SetDatabase(FFolder->Root() +
                                                                   QStringLiteral("none.fdb"));
  Execute(lMain);
  EXPECT_EQ(lDated.FMessages,
            (QStringList{QStringLiteral("Das Verzeichnis \"%1fehlt\" scheint nicht zu existieren!")
                             .arg(FFolder->Root()),
                         QStringLiteral("Datenbankverbindung konnte nicht hergestellt werden!")}));
  // Neither stopped run may write into the destination.
  EXPECT_TRUE(QDir(FDst).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

// The database dialog as start-up shows it: what the user saw in it, then what the user did.
class TStartupDialog : public QObject {
public:
  explicit TStartupDialog(std::function<void(TfrmConfigDatabaseDlg&)> aAct)
      : FAct(std::move(aAct)) {
    // FClock starts here, before the window is built, so FShownAfterMs measures how long start-up
    // took to show the dialog.
    connect(&FTimer, &QTimer::timeout, this, &TStartupDialog::Answer);
    FTimer.start(10);
    FClock.start();
  }
  // FShown rises only on the first sighting, so it is 0 or 1. FShownAfterMs stays -1 until then.
  int FShown = 0;
  qint64 FShownAfterMs = -1;
  bool FMainVisible = false;
  QColor FColor;
  QString FCaption;
  QStringList FLines;

private:
  void Answer() {
    auto* lDlg = qobject_cast<TfrmConfigDatabaseDlg*>(QApplication::activeModalWidget());
    if (!lDlg)
      return;
    // The state is captured only the first time the dialog is seen. This includes whether a
    // visible main window already existed.
    if (FShownAfterMs < 0) {
      ++FShown;
      FShownAfterMs = FClock.elapsed();
      FColor = lDlg->StateColor();
      FCaption = lDlg->windowTitle();
      for (QWidget* lWidget : QApplication::topLevelWidgets())
        if (qobject_cast<TfrmMain*>(lWidget) && lWidget->isVisible())
          FMainVisible = true;
    }
    // The failed attempt reaches the list with the logger's next pass.
    FLines = lDlg->findChild<THTMListBox*>(QStringLiteral("hlbLogging"))->Lines();
    // The answerer waits until an "Exception" line is listed, or until 10 s have passed since
    // construction, so the test cannot hang.
    if (FLines.filter(QStringLiteral("Exception")).isEmpty() && FClock.elapsed() < 10000)
      return;
    // The timer is stopped before acting, so FAct runs exactly once, even if a later dialog
    // appears.
    FTimer.stop();
    FAct(*lDlg);
  }
  std::function<void(TfrmConfigDatabaseDlg&)> FAct;
  QTimer FTimer;
  QElapsedTimer FClock;
};

class MainWindowStartup : public MainWindow {
protected:
  // app.ini names the database behind a loopback port nobody listens on; it holds every key
  // the program reads at start, so that nothing but the dialog could write it.
  void SetUp() override {
    MainWindow::SetUp();
    // The service is dropped again, so that none built from the base ini survives once the file is
    // overwritten below.
    TPathsAndFiles::FinalizeInstance();
    FFolder->WriteFile(QStringLiteral("Prog/Bin/app.ini"),
                       "[Database]\nServer=127.0.0.1/" + QByteArray::number(ClosedLoopbackPort()) +
                           "\nDatabase=" + FScenario.DatabaseFile().toUtf8() +
                           "\n\n[BENCHMARK]\ncurrentExportTime=2026-01-01T01:00:00.000Z\n");
    // The bytes are kept to show that Cancel leaves the file exactly as written.
    FIni = ReadAll(IniName());
  }
  QString IniName() const { return FFolder->Main() + QStringLiteral("Bin/app.ini"); }
  QByteArray FIni;
};

TEST_F(MainWindowStartup, AnUnreachableDatabaseOpensTheDialogBeforeTheWindowAndCancelKeepsTheFile) {
  // Cancel is pressed only after the failed attempt is listed, which lets the test check the list.
  TStartupDialog lDialog([](TfrmConfigDatabaseDlg& aDlg) { aDlg.btnCancel()->click(); });
  TfrmMain lMain;
  EXPECT_EQ(lDialog.FShown, 1);
  EXPECT_FALSE(lDialog.FMainVisible);
  EXPECT_LT(lDialog.FShownAfterMs, 10000);
  // Red is the dialog's state colour while the database cannot be reached.
  EXPECT_EQ(lDialog.FColor, QColor(255, 0, 0));
  EXPECT_EQ(lDialog.FCaption, IniName());
  EXPECT_FALSE(lDialog.FLines.filter(QStringLiteral("Exception")).isEmpty())
      << lDialog.FLines.join(u'\n').toStdString();
  EXPECT_EQ(ReadAll(IniName()), FIni);
  // Still unreachable: both fields on the Tmp folder.
  EXPECT_EQ(lMain.jdeSrc()->Text(), Tmp());
  EXPECT_EQ(lMain.jdeDst()->Text(), Tmp());
}

TEST_F(MainWindowStartup, OkWithCorrectedValuesWritesTheSectionAndTheWindowComesUpOnTheDatabase) {
  TStartupDialog lDialog([](TfrmConfigDatabaseDlg& aDlg) {
    // The database lies on this machine: no server.
    aDlg.findChild<QLineEdit*>(QStringLiteral("edtServer"))->clear();
    // The connection is tested with the cleared server before OK writes the values.
    aDlg.findChild<QAbstractButton*>(QStringLiteral("tbTest"))->click();
    aDlg.btnOK()->click();
  });
  TfrmMain lMain;
  EXPECT_EQ(lDialog.FShown, 1);
  EXPECT_FALSE(lDialog.FMainVisible);
  EXPECT_EQ(lDialog.FColor, QColor(255, 0, 0));
  const QSettings lIni(IniName(), QSettings::IniFormat);
  // The cleared server is stored as an empty value.
  EXPECT_EQ(lIni.value(QStringLiteral("Database/Server")).toString(), QString());
  EXPECT_EQ(lIni.value(QStringLiteral("Database/Database")).toString(), FScenario.DatabaseFile());
  EXPECT_TRUE(TPathsAndFiles::Instance()->GetConfig()->Database()->Connected());
  EXPECT_EQ(lMain.jdeSrc()->Text(), FSrc);
  EXPECT_TRUE(lMain.windowTitle().contains(FScenario.DatabaseFile()))
      << lMain.windowTitle().toStdString();
}

TEST_F(MainWindow, AReachableDatabaseAtStartShowsNoDialog) {
  // The dialog watcher runs but never finds a database dialog, so nothing is clicked.
  TStartupDialog lDialog([](TfrmConfigDatabaseDlg& aDlg) { aDlg.btnCancel()->click(); });
  TfrmMain lMain;
  EXPECT_EQ(lDialog.FShown, 0);
  EXPECT_EQ(lMain.jdeSrc()->Text(), FSrc);
}

TEST_F(MainWindow, SettingsThatCannotBeReadLeaveTheSourceOnTmp) {
  // This database has only table X and none of the settings the window reads at start.
  const TTestDatabase lNoSettings(QStringLiteral("CREATE TABLE X (A INTEGER);"));
  PointAt(lNoSettings.FileName());
  // A null date is never used here; the answerer only catches any message box.
  TModalAnswerer lAnswerer{QString()};
  TfrmMain lMain;
  EXPECT_TRUE(lAnswerer.FMessages.isEmpty()) << lAnswerer.FMessages.join(u'\n').toStdString();
  EXPECT_EQ(lMain.jdeSrc()->Text(), Tmp());
  // The failed read is logged as an exception, not shown to the user.
  EXPECT_TRUE(LogText().contains(QStringLiteral("KORRESPONDENZ/pfad | Exception:")));
}

TEST_F(MainWindow, ClosingDuringARunClosesTheWindowOnceTheRunHasEnded) {
  TModalAnswerer lAnswerer(QStringLiteral("2026-03-01"));
  TfrmMain lMain;
  lMain.jdeDst()->SetText(FDst);
  lMain.show();
  // The user closes the window while the run shows its log.
  int lCloseAttempts = 0;
  bool lClosedAtOnce = false;
  QTimer lCloser;
  // The window is closed once, on the first tick while the log viewer is up, and the close attempt
  // is counted.
  QObject::connect(&lCloser, &QTimer::timeout, [&] {
    if (lCloseAttempts == 0 && TfrmLoggingViewer::Instance()) {
      ++lCloseAttempts;
      lClosedAtOnce = lMain.close();
    }
  });
  lCloser.start(10);
  Execute(lMain);
  EXPECT_EQ(lCloseAttempts, 1);
  // close() is refused while the run is still going.
  EXPECT_FALSE(lClosedAtOnce);
  EXPECT_EQ(lMain.LastSummary().Copied, 3);
  // Once the run ends, the deferred close hides the window.
  EXPECT_FALSE(lMain.isVisible());
}

TEST_F(MainWindow, TheEndOfTheSessionStopsARunBeforeItsNextRowAndCloses) {
  TModalAnswerer lAnswerer(QStringLiteral("2026-03-01"));
  TfrmMain lMain;
  lMain.jdeDst()->SetText(FDst);
  lMain.show();
  // SIGTERM arrives while the run shows its log, before the first row.
  QTimer lTerminator;
  QObject::connect(&lTerminator, &QTimer::timeout, [&] {
    if (TfrmLoggingViewer::Instance()) {
      lTerminator.stop();
      lMain.Terminate();
    }
  });
  // The 1 ms timer is meant to catch the log viewer before the first row is handled.
  lTerminator.start(1);
  Execute(lMain);
  EXPECT_EQ(lMain.LastSummary().Stop, lsInterrupted);
  // Fewer than three copies show that the run stopped before finishing its rows.
  EXPECT_LT(lMain.LastSummary().Copied, 3);
  EXPECT_FALSE(lMain.isVisible());
}

} // namespace
