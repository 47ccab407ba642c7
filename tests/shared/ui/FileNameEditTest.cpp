// The file-name edit: its browse button opens the file chooser at the current file, and the
// chosen file replaces the text; a cancelled choice leaves the text as it was.
#include "Qel.Ui.FileNameEdit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Answers the chooser once: types aFileName into its name field and takes it, or cancels
// without one. Remembers the folder it opened in.
class TChooserAnswer : public QObject {
public:
  explicit TChooserAnswer(QString aFileName) : FFileName(std::move(aFileName)) {
    connect(&FTimer, &QTimer::timeout, this, [this] {
      auto* lChooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!lChooser)
        return;
      FOpenedIn = lChooser->directory().absolutePath();
      // The file the chooser opened at is selected: the user picks another one by name.
      for (QAbstractItemView* lView : lChooser->findChildren<QAbstractItemView*>())
        lView->clearSelection();
      if (auto* lName = lChooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        lName->setText(FFileName);
      FTimer.stop();
      if (FFileName.isEmpty())
        lChooser->reject();
      else
        static_cast<QDialog*>(lChooser)->accept();
    });
    FTimer.start(10);
  }
  QString FOpenedIn;

private:
  QString FFileName;
  QTimer FTimer;
};

TEST(FileNameEdit, BrowseTakesTheChosenFileAndACancelKeepsTheText) {
  const QTemporaryDir lDir;
  const QString lStart = lDir.filePath(QStringLiteral("start.fdb"));
  // Without an extension: the filter "*.*" means every file.
  const QString lChosen = lDir.filePath(QStringLiteral("KUNDE"));
  for (const QString& lName : {lStart, lChosen}) {
    QFile lFile(lName);
    ASSERT_TRUE(lFile.open(QIODevice::WriteOnly));
  }
  TFileNameEdit lEdit;
  EXPECT_EQ(lEdit.Filter(), QStringLiteral("*.*"));
  lEdit.SetFileName(lStart);
  {
    const TChooserAnswer lAnswer(lChosen);
    lEdit.Button()->click();
    EXPECT_EQ(lAnswer.FOpenedIn, lDir.path());
  }
  EXPECT_EQ(lEdit.FileName(), lChosen);
  EXPECT_EQ(lEdit.Edit()->text(), lChosen);
  {
    const TChooserAnswer lAnswer{QString()};
    lEdit.Button()->click();
  }
  EXPECT_EQ(lEdit.FileName(), lChosen);
}

} // namespace
