/*
 * A base dialog that edits one data object that it does not own. SetData stores the object and
 * calls the virtual Load; btnOKClick calls the virtual Save and closes only on success. SetBusy
 * sets FBusy and disables OK and Cancel, and reject and closeEvent refuse to close while it is
 * set. The state panel's background colour shows a result that SetState or SetStateColor sets.
 */
#include "Qel.Shared.Data.ToolWindow.h"

#include "Qel.Shared.Data.h"
#include "Qel.Ui.Colors.h"
#include "Qel.Ui.Dialogs.h"
#include "ui_Qel.Shared.Data.ToolWindow.h"

#include <QCloseEvent>

TfrmDataToolWindow::TfrmDataToolWindow(QWidget* aOwner)
    : QDialog(aOwner), FUi(std::make_unique<Ui::TfrmDataToolWindow>()) {
  FUi->setupUi(this);
  // No help button in the title bar.
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  QFont lFont = font();
  // Segoe UI when it is installed, otherwise the current family.
  lFont.setFamilies({QStringLiteral("Segoe UI"), lFont.family()});
  lFont.setPointSize(9);
  setFont(lFont);
  SetStateColor(clNone);
  connect(FUi->btnOK, &QPushButton::clicked, this, &TfrmDataToolWindow::btnOKClick);
  // Cancel goes through the overridden reject, so it is refused while busy.
  connect(FUi->btnCancel, &QPushButton::clicked, this, &TfrmDataToolWindow::reject);
}

TfrmDataToolWindow::~TfrmDataToolWindow() = default;

bool TfrmDataToolWindow::Execute(TfrmDataToolWindowClass aClass, TData* aData) {
  if (!aClass || !aData)
    return false;
  // No owner; the unique_ptr frees the window when Execute returns.
  const std::unique_ptr<TfrmDataToolWindow> lWindow = aClass(nullptr);
  if (!lWindow)
    return false;
  lWindow->SetData(aData);
  return lWindow->exec() == QDialog::Accepted;
}

void TfrmDataToolWindow::SetData(TData* aValue) {
  FData = aValue;
  // Load is virtual and the window is fully constructed here, so a descendant's Load runs.
  Load();
}

bool TfrmDataToolWindow::Load() {
  if (!FData)
    return false;
  setWindowTitle(FData->GetCaption());
  return true;
}

bool TfrmDataToolWindow::Save() {
  return FData != nullptr;
}

void TfrmDataToolWindow::btnOKClick() {
  // OK is disabled while busy anyway; this also covers a call that does not come from the button.
  if (FBusy)
    return;
  if (Save())
    accept();
  else
    ShowMessage(QStringLiteral("Unable to save Data!"));
}

void TfrmDataToolWindow::SetState(bool aOK) {
  SetStateColor(aOK ? clGreen : clRed);
}

void TfrmDataToolWindow::SetStateColor(TColor aColor) {
  QPalette lPalette = FUi->pnlState->palette();
  // No colour of its own: the neutral button-shadow colour it starts with.
  lPalette.setColor(QPalette::Window,
                    aColor == clNone ? palette().color(QPalette::Dark) : ToQColor(aColor));
  FUi->pnlState->setPalette(lPalette);
  FUi->pnlState->update();
}

QColor TfrmDataToolWindow::StateColor() const {
  return FUi->pnlState->palette().color(QPalette::Window);
}

QFrame* TfrmDataToolWindow::pnlBtns() const {
  return FUi->pnlBtns;
}

QFrame* TfrmDataToolWindow::pnlState() const {
  return FUi->pnlState;
}

QPushButton* TfrmDataToolWindow::btnOK() const {
  return FUi->btnOK;
}

QPushButton* TfrmDataToolWindow::btnCancel() const {
  return FUi->btnCancel;
}

QWidget* TfrmDataToolWindow::ClientArea() const {
  return FUi->pnlClient;
}

void TfrmDataToolWindow::SetBusy(bool aBusy) {
  // Read by Busy, reject, closeEvent and btnOKClick.
  FBusy = aBusy;
  FUi->btnOK->setEnabled(!aBusy);
  FUi->btnCancel->setEnabled(!aBusy);
}

void TfrmDataToolWindow::reject() {
  // Escape or the window's close button in the middle of an operation.
  if (!FBusy)
    QDialog::reject();
}

void TfrmDataToolWindow::closeEvent(QCloseEvent* aEvent) {
  if (FBusy) {
    // Ignoring the event keeps the window open while an operation runs.
    aEvent->ignore();
    return;
  }
  QDialog::closeEvent(aEvent);
}
