#pragma once
// A text field for a file name with a button that opens the system's file chooser, and the
// file chooser on its own.

#include "Qel.Ui.FolderEdit.h"

#include <QString>

// Asks for an existing file with the system's file chooser (aFilter as "*.*" or
// "Texts (*.txt)"), starting at aFileName. True with the chosen file in aFileName; false, and
// aFileName unchanged, when the user cancels.
bool SelectExistingFile(QWidget* aParent, const QString& aCaption, const QString& aFilter,
                        QString& aFileName);

class TFileNameEdit : public TBrowseEdit {
  Q_OBJECT

public:
  explicit TFileNameEdit(QWidget* aParent = nullptr);

  // The file name as the user left it.
  QString FileName() const;
  void SetFileName(const QString& aFileName);
  // The chooser's filter; "*.*" (every file) unless set.
  const QString& Filter() const { return FFilter; }
  void SetFilter(const QString& aFilter) { FFilter = aFilter; }

private:
  void Browse() override;

  QString FFilter = QStringLiteral("*.*");
};
