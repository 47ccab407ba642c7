/*
 * Builds the line edit with a browse button, and its folder variant. The base constructor lays out
 * both children edge to edge and routes the button's click to the virtual Browse that each
 * subclass overrides. The folder version opens the platform's folder chooser at the current text.
 */
#include "Qel.Ui.FolderEdit.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

TBrowseEdit::TBrowseEdit(QWidget* aParent, QStyle::StandardPixmap aIcon, const QString& aToolTip)
    : QWidget(aParent), FEdit(new QLineEdit(this)), FButton(new QToolButton(this)) {
  auto* lLayout = new QHBoxLayout(this);
  lLayout->setContentsMargins(0, 0, 0, 0);
  lLayout->setSpacing(0);
  lLayout->addWidget(FEdit);
  lLayout->addWidget(FButton);
  FButton->setIcon(style()->standardIcon(aIcon));
  FButton->setToolTip(aToolTip);
  // The button takes no focus, and focus given to the widget passes on to the edit, so tabbing
  // reaches only the text.
  FButton->setFocusPolicy(Qt::NoFocus);
  setFocusProxy(FEdit);
  connect(FButton, &QToolButton::clicked, this, [this] { Browse(); });
}

TFolderEdit::TFolderEdit(QWidget* aParent)
    : TBrowseEdit(aParent, QStyle::SP_DirOpenIcon, tr("Browse for a folder")) {}

QString TFolderEdit::Text() const {
  return FEdit->text();
}

void TFolderEdit::SetText(const QString& aText) {
  FEdit->setText(aText);
}

void TFolderEdit::Browse() {
  const QString lFolder = QFileDialog::getExistingDirectory(this, QString(), FEdit->text());
  // A cancelled chooser returns an empty name, which leaves the text as it was.
  if (!lFolder.isEmpty())
    FEdit->setText(lFolder);
}
