/*
 * Wraps Qt's message box, input dialog and style icons as blocking calls over the application's
 * active window. Each box is a local object run with exec, so the call returns only after the user
 * closes it.
 */
#include "Qel.Ui.Dialogs.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QStyle>
#include <QThread>

QIcon StandardMessageIcon(TMsgDlgType aMsgTyp) {
  const QStyle* lStyle = QApplication::style();
  switch (aMsgTyp) {
  case mtWarning:
    return lStyle->standardIcon(QStyle::SP_MessageBoxWarning);
  case mtError:
    return lStyle->standardIcon(QStyle::SP_MessageBoxCritical);
  case mtInformation:
    return lStyle->standardIcon(QStyle::SP_MessageBoxInformation);
  case mtConfirmation:
    return lStyle->standardIcon(QStyle::SP_MessageBoxQuestion);
  case mtCustom:
    break;
  }
  // mtCustom, and any value outside the enumeration, fall through to the theme's program icon, or
  // to the style's desktop icon when the theme has none.
  return QIcon::fromTheme(QStringLiteral("application-x-executable"),
                          lStyle->standardIcon(QStyle::SP_DesktopIcon));
}

void ShowMessage(const QString& aText) {
  QMessageBox lBox(QMessageBox::NoIcon, QApplication::applicationName(), aText, QMessageBox::Ok,
                   QApplication::activeWindow());
  lBox.exec();
}

bool ShowWarningBox(const QString& aCaption, const QString& aText) {
  // The cast fails when the application object is a plain QCoreApplication or does not exist, and
  // both cases also return false.
  const auto* lApp = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!lApp || QThread::currentThread() != lApp->thread())
    return false;
  QMessageBox lBox(QMessageBox::Warning, aCaption, aText, QMessageBox::Ok,
                   QApplication::activeWindow());
  lBox.exec();
  return true;
}

QString InputBox(const QString& aCaption, const QString& aPrompt, const QString& aDefault) {
  QInputDialog lBox(QApplication::activeWindow());
  lBox.setWindowTitle(aCaption);
  lBox.setLabelText(aPrompt);
  lBox.setTextValue(aDefault);
  // Closing the dialog or pressing Cancel returns aDefault, the same result as confirming the
  // prefilled text unchanged.
  return lBox.exec() == QDialog::Accepted ? lBox.textValue() : aDefault;
}
