#include "Qel.Lintrel.Main.h"

#include "Qel.Os.Signals.h"

#include "Qel.Core.AppSettings.h"
#include "Qel.Shared.Config.Data.h"
#include "Qel.Shared.Config.Database.Data.h"
#include "Qel.Shared.Config.Database.Dlg.h"
#include "Qel.Shared.Logging.Viewer.h"
#include "Qel.Shared.Logging.h"
#include "Qel.Shared.Paths.Data.h"
#include "Qel.Shared.PathsAndFiles.h"
#include "Qel.Shared.Wait.Dlg.h"
#include "Qel.Ui.Dialogs.h"
#include "Qel.Ui.FolderEdit.h"
#include "ui_Qel.Lintrel.Main.h"

#include <QCloseEvent>
#include <exception>

TfrmMain::TfrmMain(QWidget* aOwner) : QWidget(aOwner), FUi(std::make_unique<Ui::TfrmMain>()) {
  FUi->setupUi(this);
  connect(FUi->btnExecute, &QPushButton::clicked, this, &TfrmMain::btnExecuteClick);
  TPathsAndFiles* lService = TPathsAndFiles::Instance();
  FConfig = lService->GetConfig();
  // Before the window is shown: the user sets up the connection and tests it.
  if (!FConfig->Database()->Connected())
    TfrmConfigDatabaseDlg::execute(FConfig);
  setWindowTitle(lService->GetApplicationCaption());
  FillFolders();
}

TfrmMain::~TfrmMain() = default;

TFolderEdit* TfrmMain::jdeSrc() const {
  return FUi->jdeSrc;
}

TFolderEdit* TfrmMain::jdeDst() const {
  return FUi->jdeDst;
}

void TfrmMain::FillFolders() {
  const QString lTmp = TLintrelRun::DefaultDestinationFolder();
  QString lSrc = lTmp;
  try {
    lSrc = TLintrelRun::DefaultSourceFolder(FConfig->Database());
  } catch (const std::exception& e) {
    // A database without its settings table (or one that fails on reading it) still opens
    // the window; the user picks the folder.
    TLogging::Add(nullptr, QStringLiteral("FillFolders"), QStringLiteral("KORRESPONDENZ/pfad"), e,
                  false);
  }
  FUi->jdeSrc->SetText(lSrc);
  FUi->jdeDst->SetText(lTmp);
}

void TfrmMain::btnExecuteClick() {
  // The run processes window messages while it works: a second press must not start a run
  // inside the running one.
  FUi->btnExecute->setEnabled(false);
  FRunning = true;
  try {
    TLintrelRun lRun(FConfig->Database(), this);
    FLastSummary = lRun.Execute(FUi->jdeSrc->Text(), FUi->jdeDst->Text());
  } catch (const std::exception& e) {
    // What the database raised, after the run has freed everything it had.
    ::ShowMessage(QString::fromUtf8(e.what()));
  }
  FRunning = false;
  WarnOfLogFailures();
  FUi->btnExecute->setEnabled(true);
  if (FCloseRequested)
    close();
}

void TfrmMain::closeEvent(QCloseEvent* aEvent) {
  // Closing while a run works would leave the run's windows behind with no main window and
  // the program running on invisibly: the window closes when the run has ended.
  if (FRunning) {
    FCloseRequested = true;
    aEvent->ignore();
    return;
  }
  QWidget::closeEvent(aEvent);
}

void TfrmMain::WarnOfLogFailures() {
  TLogging* lLogger = TLogging::Instance();
  if (FLogWarningShown || !lLogger)
    return;
  lLogger->ForceWrite();
  if (lLogger->WriteFailures() == 0)
    return;
  // Once: the log is what an administrator reads when a run went wrong.
  FLogWarningShown = true;
  ::ShowMessage(QStringLiteral("Die Protokolldatei \"%1\" konnte nicht geschrieben werden: %2")
                    .arg(lLogger->File() ? lLogger->File()->FileName() : QString(),
                         lLogger->LastWriteError()));
}

void TfrmMain::Terminate() {
  FTerminateRequested = true;
  close();
}

void TfrmMain::DatabaseOpened() {
  InstallStopSignalHandlers();
}

QString TfrmMain::AskDate(const QString& aCaption, const QString& aPrompt,
                          const QString& aDefault) {
  return InputBox(aCaption, aPrompt, aDefault);
}

void TfrmMain::ShowMessage(const QString& aText) {
  ::ShowMessage(aText);
}

void TfrmMain::BeginProgress(const QString& aMessage) {
  TFrmWait::Build(aMessage, 0, FWait);
}

void TfrmMain::SetProgressMax(int aMax) {
  if (FWait)
    FWait->SetMax(aMax);
}

void TfrmMain::StepProgress(const QString& aMessage) {
  if (FWait)
    FWait->Process(aMessage);
}

void TfrmMain::EndProgress() {
  FWait.reset();
}

void TfrmMain::ShowLog() {
  TfrmLoggingViewer::Execute();
}

void TfrmMain::FinishLog(int aSeconds) {
  TfrmLoggingViewer::Finish(aSeconds);
}
