#pragma once
// A text field for a folder name with a button that browses for the folder, and the field with
// a browse button that it shares with the file-name edit.

#include <QStyle>
#include <QWidget>

class QLineEdit;
class QToolButton;

// A line edit with a button at its right end that opens a chooser (Browse).
class TBrowseEdit : public QWidget {
public:
  QLineEdit* Edit() const { return FEdit; }
  QToolButton* Button() const { return FButton; }

protected:
  TBrowseEdit(QWidget* aParent, QStyle::StandardPixmap aIcon, const QString& aToolTip);
  virtual void Browse() = 0;

  QLineEdit* FEdit;
  QToolButton* FButton;
};

class TFolderEdit : public TBrowseEdit {
  Q_OBJECT

public:
  explicit TFolderEdit(QWidget* aParent = nullptr);

  // The folder name as the user left it.
  QString Text() const;
  void SetText(const QString& aText);

private:
  void Browse() override;
};
