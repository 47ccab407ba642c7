#include "Qel.Ui.FileNameEdit.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

bool SelectExistingFile(QWidget* aParent, const QString& aCaption, const QString& aFilter,
                        QString& aFileName) {
  // An object of its own rather than the static call, so that the chooser is the system's
  // where the platform has one and a Qt dialog that tests can answer where it has none.
  QFileDialog lDialog(aParent, aCaption);
  lDialog.setFileMode(QFileDialog::ExistingFile);
  lDialog.setAcceptMode(QFileDialog::AcceptOpen);
  // "*.*" means every file, also one without an extension.
  QString lFilter = aFilter.isEmpty() ? QStringLiteral("*") : aFilter;
  lDialog.setNameFilter(lFilter.replace(QStringLiteral("*.*"), QStringLiteral("*")));
  if (!aFileName.isEmpty()) {
    const QFileInfo lInfo(aFileName);
    lDialog.setDirectory(lInfo.absolutePath());
    lDialog.selectFile(lInfo.fileName());
  }
  if (lDialog.exec() != QDialog::Accepted)
    return false;
  const QStringList lFiles = lDialog.selectedFiles();
  if (lFiles.isEmpty())
    return false;
  aFileName = lFiles.first();
  return true;
}

TFileNameEdit::TFileNameEdit(QWidget* aParent)
    : TBrowseEdit(aParent, QStyle::SP_DialogOpenButton, tr("Browse for a file")) {}

QString TFileNameEdit::FileName() const {
  return FEdit->text();
}

void TFileNameEdit::SetFileName(const QString& aFileName) {
  FEdit->setText(aFileName);
}

void TFileNameEdit::Browse() {
  QString lFileName = FEdit->text();
  if (SelectExistingFile(this, QString(), FFilter, lFileName))
    FEdit->setText(lFileName);
}
