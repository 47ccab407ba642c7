// The cabinet component's file-access warnings in a program with windows: a message box on
// the UI thread, the log on any other thread (which must never open a window).
#include "Qel.Shared.CAB.h"
#include "QelLogCapture.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <thread>

namespace {

// A cabinet component whose target folder cannot be made: a file is in its way.
struct TBlockedPass {
  QTemporaryDir FDir;
  TCABFile FCab{nullptr};
  TBlockedPass() {
    QFile lCab(FDir.filePath(QStringLiteral("c.cab")));
    EXPECT_TRUE(lCab.open(QIODevice::WriteOnly));
    lCab.write("MSCF");
    QFile lBlock(FDir.filePath(QStringLiteral("blocked")));
    EXPECT_TRUE(lBlock.open(QIODevice::WriteOnly));
    FCab.SetCABFile(lCab.fileName());
    FCab.SetTargetPath(lBlock.fileName() + QStringLiteral("/sub"));
  }
};

TEST(CabWarningBox, ShownOnTheUIThread) {
  TBlockedPass lPass;
  TLogCapture lLog;
  QString lCaption;
  QString lText;
  QTimer::singleShot(0, [&] {
    if (auto* lBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      lCaption = lBox->windowTitle();
      lText = lBox->text();
      lBox->accept();
    }
  });
  EXPECT_FALSE(lPass.FCab.ExtractAll());
  EXPECT_EQ(lCaption, QStringLiteral("Error"));
  EXPECT_TRUE(lText.startsWith(QStringLiteral("Unable to make the target folder")))
      << lText.toStdString();
  EXPECT_EQ(lLog.Count(ltWarning, QStringLiteral("Unable to make the target folder")), 0);
}

TEST(CabWarningBox, LoggedOnAnotherThread) {
  TBlockedPass lPass;
  TLogCapture lLog;
  bool lResult = true;
  std::thread lWorker([&] { lResult = lPass.FCab.ExtractAll(); });
  lWorker.join();
  EXPECT_FALSE(lResult);
  EXPECT_EQ(lLog.Count(ltWarning, QStringLiteral("Unable to make the target folder")), 1);
}

} // namespace
