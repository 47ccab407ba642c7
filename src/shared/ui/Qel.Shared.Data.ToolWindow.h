#pragma once
// A small tool window that edits one data object: the descendant loads the object into its
// controls and saves it back; OK saves and closes, Cancel closes without saving. A state
// field at the bottom left shows the outcome of the last check in colour.

#include "Qel.Rtl.Color.h"

#include <QColor>
#include <QDialog>
#include <memory>

class QFrame;
class QPushButton;
class TData;
class TfrmDataToolWindow;
namespace Ui {
class TfrmDataToolWindow;
}

// The class of a tool window as Execute takes it: makes a window of that class.
using TfrmDataToolWindowClass = std::unique_ptr<TfrmDataToolWindow> (*)(QWidget* aOwner);

class TfrmDataToolWindow : public QDialog {
  Q_OBJECT

public:
  explicit TfrmDataToolWindow(QWidget* aOwner = nullptr);
  ~TfrmDataToolWindow() override;

  // The class of T for Execute.
  template <class T> static TfrmDataToolWindowClass ClassOf() {
    return [](QWidget* aOwner) -> std::unique_ptr<TfrmDataToolWindow> {
      return std::make_unique<T>(aOwner);
    };
  }
  // Without a class or an object false; otherwise a window of aClass without owner edits
  // aData modally and is freed; true when it was closed with OK.
  static bool Execute(TfrmDataToolWindowClass aClass, TData* aData);

  // The edited object; it belongs to the caller.
  TData* Data() const { return FData; }
  // Stores the object and loads it into the window.
  void SetData(TData* aValue);
  // With an object the caption becomes the object's caption; false without one.
  virtual bool Load();
  // True when there is an object.
  virtual bool Save();
  // Closes with OK when Save succeeds; otherwise tells the user and stays open.
  void btnOKClick();

  // The state field: green for true, red for false; it starts in the button-shadow colour.
  void SetState(bool aOK);
  void SetStateColor(TColor aColor);
  QColor StateColor() const;

  QFrame* pnlBtns() const;
  QFrame* pnlState() const;
  QPushButton* btnOK() const;
  QPushButton* btnCancel() const;

  // While an operation of the window runs: OK and Cancel are disabled and the window does
  // not close, so that nothing is pressed in the middle of it.
  bool Busy() const { return FBusy; }
  // Cancel (also Escape and the window's close button): refused while an operation runs.
  void reject() override;

protected:
  // The area above the button panel where a descendant puts its controls.
  QWidget* ClientArea() const;
  virtual void SetBusy(bool aBusy);
  void closeEvent(QCloseEvent* aEvent) override;

private:
  std::unique_ptr<Ui::TfrmDataToolWindow> FUi;
  TData* FData = nullptr; // not owned
  bool FBusy = false;
};
