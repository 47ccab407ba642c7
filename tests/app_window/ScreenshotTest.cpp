// Pictures of the program during a real run: the main window, the wait dialog over it and the
// log viewer filling, and the database dialog in both its states, written as PNG files to the
// build folder (tests/screenshots). Under Xvfb (the "screenshots" test) the whole screen is
// taken as well, as the user would see it.
#include "Qel.Lintrel.Main.h"
#include "Qel.Rtl.FormatSettings.h"
#include "Qel.Shared.Config.Data.h"
#include "Qel.Shared.Config.Database.Dlg.h"
#include "Qel.Shared.Logging.Viewer.h"
#include "Qel.Shared.PathsAndFiles.h"
#include "Qel.Shared.Wait.Dlg.h"
#include "Qel.Ui.FileNameEdit.h"
#include "Qel.Ui.FolderEdit.h"
#include "QelDocumentScenario.h"
#include "QelServiceTest.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

QString ScreenshotFile(const QString& aName) {
  const QString lFolder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  QDir().mkpath(lFolder);
  return lFolder + u'/' + aName;
}

bool OnRealScreen() {
  return QGuiApplication::platformName() == QStringLiteral("xcb");
}

TFrmWait* VisibleWaitDialog() {
  for (QWidget* lWidget : QApplication::topLevelWidgets())
    if (auto* lWait = qobject_cast<TFrmWait*>(lWidget); lWait && lWait->isVisible())
      return lWait;
  return nullptr;
}

using AppScreenshots = TServiceTest;

TEST_F(AppScreenshots, MainWindowWaitDialogAndLogViewerDuringARun) {
  SetFormatSettings(TFormatSettings::Invariant());
  const TDocumentScenario lScenario(*FFolder);
  // 400 small letters, so that the run takes a while and the log fills with their copies.
  lScenario.AddDocuments(TDokumentRows::Letters(400), "letter");
  lScenario.WriteIni(lScenario.DatabaseFile());

  TfrmMain lMain;
  lMain.jdeSrc()->SetText(FFolder->Root() + QStringLiteral("Dokumente"));
  lMain.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&lMain));
  ASSERT_TRUE(lMain.grab().save(ScreenshotFile(QStringLiteral("main_window.png"))));

  // Answers the date prompt, then takes the pictures once the run is under way.
  bool lTaken = false;
  QTimer lTimer;
  QObject::connect(&lTimer, &QTimer::timeout, [&] {
    if (auto* lInput = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
      lInput->setTextValue(QStringLiteral("2024-01-01"));
      lInput->accept();
      return;
    }
    TFrmWait* lWait = VisibleWaitDialog();
    TfrmLoggingViewer* lViewer = TfrmLoggingViewer::Instance();
    if (lTaken || !lWait || !lViewer || lWait->Position() < 100)
      return;
    lTaken = true;
    EXPECT_TRUE(lWait->grab().save(ScreenshotFile(QStringLiteral("run_wait_dialog.png"))));
    EXPECT_TRUE(lViewer->grab().save(ScreenshotFile(QStringLiteral("run_log_viewer.png"))));
    if (OnRealScreen()) {
      EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(
          ScreenshotFile(QStringLiteral("run_screen.png"))));
    }
  });
  lTimer.start(20);
  QTest::mouseClick(lMain.findChild<QPushButton*>(QStringLiteral("btnExecute")), Qt::LeftButton);
  EXPECT_TRUE(lTaken) << "the run ended before the pictures were taken";
  for (const char* lName : {"main_window.png", "run_wait_dialog.png", "run_log_viewer.png"})
    EXPECT_GT(QFileInfo(ScreenshotFile(QString::fromUtf8(lName))).size(), 1000) << lName;
}

TEST_F(AppScreenshots, DatabaseDialogGreenAndRed) {
  const TDocumentScenario lScenario(*FFolder);
  lScenario.WriteIni(lScenario.DatabaseFile());
  TPathsAndFiles::FinalizeInstance();
  TfrmConfigDatabaseDlg lDlg;
  lDlg.SetData(TPathsAndFiles::Instance()->GetConfig());
  lDlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&lDlg));
  // The logger's lines of the test reach the list.
  QTest::qWait(300);
  const auto lTake = [&](const char* aName, const QColor& aColor) {
    const QString lFile = ScreenshotFile(QString::fromUtf8(aName));
    ASSERT_TRUE(lDlg.grab().save(lFile));
    EXPECT_GT(QFileInfo(lFile).size(), 1000) << aName;
    // The state field in the picture has the colour of the state.
    const QFrame* lState = lDlg.pnlState();
    const QImage lPicture = lDlg.grab().toImage();
    const QPoint lCentre = lState->mapTo(&lDlg, lState->rect().center());
    EXPECT_EQ(lPicture.pixelColor(lCentre * lPicture.devicePixelRatio()), aColor) << aName;
    if (OnRealScreen()) {
      EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(
          ScreenshotFile(QStringLiteral("screen_") + QString::fromUtf8(aName))));
    }
  };
  lDlg.findChild<QLineEdit*>(QStringLiteral("edtUsername"))->setText(QStringLiteral("SYSDBA"));
  lDlg.findChild<QLineEdit*>(QStringLiteral("edtPassword"))->setText(QStringLiteral("masterkey"));
  lDlg.findChild<QAbstractButton*>(QStringLiteral("tbTest"))->click();
  QTest::qWait(300);
  lTake("database_dialog_green.png", QColor(0, 128, 0));
  lDlg.findChild<TFileNameEdit*>(QStringLiteral("feDatabase"))
      ->SetFileName(FFolder->Root() + QStringLiteral("none.fdb"));
  lDlg.findChild<QAbstractButton*>(QStringLiteral("tbTest"))->click();
  QTest::qWait(300);
  lTake("database_dialog_red.png", QColor(255, 0, 0));
  lDlg.reject();
}

} // namespace
