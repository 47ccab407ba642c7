/*
 * A modal dialog that edits the database section of a configuration file, built on
 * TfrmDataToolWindow. SetData in the base stores the TConfigData and calls Load, which fills the
 * fields and runs the connection test at once. OK goes through the base's btnOKClick to Save,
 * which copies the fields back and writes the file. Each tool-bar action goes through RunOnFields
 * and RunBusy: a temporary TConfigDatabaseData, filled from the fields, runs the operation while
 * the window is busy, and the outcome colours the state field. Log lines reach the list through
 * TLines, which stays registered with the logger from construction to destruction.
 */
#include "Qel.Shared.Config.Database.Dlg.h"

#include "Qel.Rtl.MessageHook.h"
#include "Qel.Shared.Config.Data.h"
#include "Qel.Shared.Config.Database.Data.h"
#include "Qel.Shared.Ctrls.Utils.h"
#include "Qel.Shared.Files.Data.h"
#include "Qel.Shared.Logging.h"
#include "Qel.Shared.PathsAndFiles.h"
#include "Qel.Ui.Colors.h"
#include "Qel.Ui.Dialogs.h"
#include "Qel.Ui.FileNameEdit.h"
#include "Qel.Ui.Forms.h"
#include "Qel.Ui.HtmlListBox.h"
#include "ui_Qel.Shared.Config.Database.Dlg.h"

#include <QCursor>
#include <QFileInfo>
#include <QMenu>
#include <QShowEvent>

namespace {

// Initial size of the whole window; the size grip lets the user change it.
constexpr int cClientWidth = 624;
constexpr int cClientHeight = 441;
// Text colour of the log list as a TColor value, the same value the logging viewer uses.
constexpr TColor cListFontColor = 4474440;

} // namespace

// The log list as the logger sees it: called on the writer thread under the logger lock, it
// only posts the batch to the window's thread. The dialog unregisters it before it goes, and
// Qt drops batches still posted to a list that is gone.
class TfrmConfigDatabaseDlg::TLines : public ILoggingLines {
public:
  explicit TLines(TfrmConfigDatabaseDlg* aDlg, QObject* aList) : FDlg(aDlg), FList(aList) {}
  void AddLoggingLines(const QStringList& aHtmlLines) override {
    TfrmConfigDatabaseDlg* lDlg = FDlg;
    // The batch is captured by value because the queued call runs later, after the logger's call
    // has returned; the list is the context object that ties the call to the list's lifetime.
    QMetaObject::invokeMethod(
        FList, [lDlg, aHtmlLines] { lDlg->AddLines(aHtmlLines); }, Qt::QueuedConnection);
  }

private:
  TfrmConfigDatabaseDlg* const FDlg;
  QObject* const FList;
};

TfrmConfigDatabaseDlg::TfrmConfigDatabaseDlg(QWidget* aOwner)
    : TfrmDataToolWindow(aOwner), FUi(std::make_unique<Ui::TfrmConfigDatabaseDlg>()) {
  // The base's form is already set up on the dialog itself, so this form gets its own widget
  // inside the client area.
  auto* lClient = new QWidget(ClientArea());
  FUi->setupUi(lClient);
  // Relies on the base's form giving the client area a layout; layout() is null otherwise.
  ClientArea()->layout()->addWidget(lClient);
  setObjectName(QStringLiteral("frmConfigDatabaseDlg"));
  // A tool window that the user may size.
  setWindowFlag(Qt::Tool, true);
  setSizeGripEnabled(true);
  resize(cClientWidth, cClientHeight);

  // Parented to the dialog so it is freed with it; SetBusy enables and disables it together with
  // the tool bar.
  FFunctions = new QMenu(this);
  FFunctions->setObjectName(QStringLiteral("pmFunctions"));
  QAction* lUserCount = FFunctions->addAction(QStringLiteral("Database User Count"));
  lUserCount->setObjectName(QStringLiteral("pmFunctionsDatabaseUserCount"));
  QAction* lUsers = FFunctions->addAction(QStringLiteral("Database Users"));
  lUsers->setObjectName(QStringLiteral("miFunctionsDatabaseUsers"));

  // The list is small and white, so that long lines fit.
  THTMListBox* lList = FUi->hlbLogging;
  QFont lFont = lList->font();
  lFont.setPixelSize(9);
  lList->setFont(lFont);
  lList->SetBackgroundColor(clWhite);
  lList->SetFontColor(cListFontColor);
  // The form carries a sample line for the designer.
  lList->ClearLines();

  // The password shows as asterisks.
  FUi->edtPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));

  // Captions come from cDatabaseLocation by position: rbLocal takes entry 0 and rbRemote entry 1,
  // so the order of that array decides which caption each button shows.
  QRadioButton* const lItems[] = {FUi->rbLocal, FUi->rbRemote};
  for (size_t i = 0; i < std::size(lItems); ++i)
    lItems[i]->setText(QString::fromLatin1(cDatabaseLocation[i]));

  connect(FUi->tbTest, &QToolButton::clicked, this, &TfrmConfigDatabaseDlg::tbTestClick);
  connect(FUi->tbBackup, &QToolButton::clicked, this, &TfrmConfigDatabaseDlg::tbBackupClick);
  connect(FUi->tbRestore, &QToolButton::clicked, this, &TfrmConfigDatabaseDlg::tbRestoreClick);
  connect(FUi->tbShutdown, &QToolButton::clicked, this, &TfrmConfigDatabaseDlg::tbShutdownClick);
  connect(FUi->tbStartup, &QToolButton::clicked, this, &TfrmConfigDatabaseDlg::tbStartupClick);
  connect(FUi->tbFunctions, &QToolButton::clicked, this, &TfrmConfigDatabaseDlg::tbFunctionsClick);
  connect(lUserCount, &QAction::triggered, this,
          &TfrmConfigDatabaseDlg::pmFunctionsDatabaseUserCountClick);
  connect(lUsers, &QAction::triggered, this, &TfrmConfigDatabaseDlg::miFunctionsDatabaseUsersClick);

  // Created after the list exists. FRegistered is set only when a logger was there, so the
  // destructor unregisters only what was registered.
  FLines = std::make_unique<TLines>(this, lList);
  if (TLogging* lLogger = TLogging::Instance()) {
    lLogger->RegisterStrings(FLines.get());
    FRegistered = true;
  }
}

TfrmConfigDatabaseDlg::~TfrmConfigDatabaseDlg() {
  // The logger instance is fetched again rather than kept, and nothing is done when it returns
  // null.
  if (FRegistered)
    if (TLogging* lLogger = TLogging::Instance())
      lLogger->UnRegisterStrings(FLines.get());
}

// --- class-level operations -----------------------------------------------------------------

bool TfrmConfigDatabaseDlg::execute(TConfigData* aConfig) {
  if (!aConfig)
    return false;
  // The dialog lives on the stack and is freed when execute returns. SetData runs Load, so the
  // fields are filled and the connection is tested before the modal loop shows the window.
  TfrmConfigDatabaseDlg lDlg(ApplicationMainForm());
  lDlg.SetData(aConfig);
  return lDlg.exec() == QDialog::Accepted;
}

bool TfrmConfigDatabaseDlg::execute() {
  QString lFileName;
  if (!SelectExistingFile(ApplicationMainForm(), QString(), QStringLiteral("*.*"), lFileName) ||
      !QFileInfo(lFileName).isFile())
    return false;
  // Exactly the chosen file: read from it alone, written only by OK.
  TFileData* lFile = TPathsAndFiles::AddFile(lFileName, true, false);
  if (!lFile)
    return false;
  // The configuration lives only as long as this call; lFile is not freed here.
  const std::unique_ptr<TConfigData> lConfig = TConfigData::CreateForFile(lFile);
  return execute(lConfig.get());
}

// --- the object -----------------------------------------------------------------------------

TConfigData* TfrmConfigDatabaseDlg::GetConfig() const {
  // Null when the edited object is not a TConfigData, so every caller checks the result.
  return dynamic_cast<TConfigData*>(Data());
}

TConfigDatabaseData* TfrmConfigDatabaseDlg::GetConfigDatabase() const {
  const TConfigData* lConfig = GetConfig();
  return lConfig ? lConfig->Database() : nullptr;
}

bool TfrmConfigDatabaseDlg::SetConfig(TConfigDatabaseData* aConfig) const {
  if (!aConfig)
    return false;
  aConfig->SetServer(FUi->edtServer->text());
  aConfig->SetDatabase(FUi->feDatabase->FileName());
  aConfig->SetUserName(FUi->edtUsername->text());
  aConfig->SetPassword(FUi->edtPassword->text());
  aConfig->SetShutdownSupported(FUi->chkShutdownSupported->isChecked());
  return true;
}

bool TfrmConfigDatabaseDlg::Load() {
  // The base sets the object's caption as the title; it is replaced by the file name below.
  if (!TfrmDataToolWindow::Load())
    return false;
  const TConfigData* lConfig = GetConfig();
  TConfigDatabaseData* lDatabase = GetConfigDatabase();
  if (!lConfig || !lDatabase)
    return false;
  setWindowTitle(lConfig->GetFileName());
  FUi->edtServer->setText(lDatabase->Server());
  FUi->feDatabase->SetFileName(lDatabase->Database());
  FUi->edtUsername->setText(lDatabase->GetUserName());
  FUi->edtPassword->setText(lDatabase->GetPassword());
  FUi->chkShutdownSupported->setChecked(lDatabase->ShutdownSupported());
  (lDatabase->Location() == dlLocal ? FUi->rbLocal : FUi->rbRemote)->setChecked(true);
  // The state field is right when the window appears.
  tbTestClick();
  return true;
}

bool TfrmConfigDatabaseDlg::Save() {
  if (!TfrmDataToolWindow::Save())
    return false;
  TConfigData* lConfig = GetConfig();
  TConfigDatabaseData* lDatabase = GetConfigDatabase();
  if (!lConfig || !lDatabase)
    return false;
  // lDatabase is already known to be non-null here, so the copy cannot fail.
  SetConfig(lDatabase);
  // A file that could not be written is no success: the window stays open and says so.
  return lConfig->Save();
}

// --- the tool bar ---------------------------------------------------------------------------

void TfrmConfigDatabaseDlg::tbTestClick() {
  // RunOnFields skips the call while busy, so a click during another operation leaves the state
  // field as it is.
  RunOnFields(QStringLiteral("TestConnection"),
              [](TConfigDatabaseData& aConfig) { return aConfig.Connected(); });
}

void TfrmConfigDatabaseDlg::tbBackupClick() {
  RunOnFields(QStringLiteral("Backup"),
              [](TConfigDatabaseData& aConfig) { return aConfig.Backup(); });
}

void TfrmConfigDatabaseDlg::tbRestoreClick() {
  RunOnFields(QStringLiteral("Restore"),
              [](TConfigDatabaseData& aConfig) { return aConfig.Restore(); });
}

void TfrmConfigDatabaseDlg::tbShutdownClick() {
  RunOnFields(QStringLiteral("Shutdown"),
              [](TConfigDatabaseData& aConfig) { return aConfig.Shutdown(); });
}

void TfrmConfigDatabaseDlg::tbStartupClick() {
  RunOnFields(QStringLiteral("BringDatabaseOnline"),
              [](TConfigDatabaseData& aConfig) { return aConfig.BringDatabaseOnline(); });
}

void TfrmConfigDatabaseDlg::tbFunctionsClick() {
  // No menu while an operation runs.
  if (!Busy())
    FFunctions->popup(QCursor::pos());
}

void TfrmConfigDatabaseDlg::pmFunctionsDatabaseUserCountClick() {
  TConfigDatabaseData* lDatabase = GetConfigDatabase();
  if (!lDatabase)
    return;
  int lCount = 0;
  // The work returns true, so RunBusy is false only when the window was busy or the call threw;
  // lCount is then never shown.
  if (!RunBusy(QStringLiteral("DatabaseUserCount"), [&] {
        lCount = lDatabase->DatabaseUserCount();
        return true;
      }))
    return;
  ShowMessage(QStringLiteral("DatabaseUserCount: ") + QString::number(lCount));
}

void TfrmConfigDatabaseDlg::miFunctionsDatabaseUsersClick() {
  TConfigDatabaseData* lDatabase = GetConfigDatabase();
  if (!lDatabase)
    return;
  // A heading line first, then one line per user from the saved section.
  QStringList lLines{QStringLiteral("DatabaseUsers:")};
  if (!RunBusy(QStringLiteral("DatabaseUsers"), [&] {
        lLines << lDatabase->DatabaseUsers();
        return true;
      }))
    return;
  ShowMessage(lLines.join(u'\n'));
}

bool TfrmConfigDatabaseDlg::RunOnFields(
    const QString& aMethod, const std::function<bool(TConfigDatabaseData&)>& aOperation) {
  // Checked here as well as in RunBusy so that a refused call returns before SetState and does not
  // turn the field red.
  if (Busy())
    return false;
  const bool lResult = RunBusy(aMethod, [&] {
    // No INI file and no role of its own: nothing here is ever saved.
    const std::unique_ptr<TConfigDatabaseData> lConfig =
        TIniData::Create<TConfigDatabaseData>(nullptr);
    // The && stops the operation from running when the fields could not be copied.
    return SetConfig(lConfig.get()) && aOperation(*lConfig);
  });
  // Green for true, red for false, through the base's state field.
  SetState(lResult);
  return lResult;
}

bool TfrmConfigDatabaseDlg::RunBusy(const QString& aMethod, const std::function<bool()>& aWork) {
  if (Busy())
    return false;
  // Busy is set before ProcessMessages so that clicks handled during it find the window busy and
  // are ignored.
  SetBusy(true);
  // The window shows that it works before the operation holds the thread.
  ProcessMessages();
  bool lResult = false;
  try {
    lResult = aWork();
  } catch (const std::exception& e) {
    TLogging::Add(nullptr, aMethod, e, false);
  } catch (...) {
    TLogging::Add(nullptr, aMethod, QStringLiteral("Unknown error"), ltError);
  }
  // Reached on every path because both catch clauses swallow the error, so the window never stays
  // busy.
  SetBusy(false);
  return lResult;
}

void TfrmConfigDatabaseDlg::SetBusy(bool aBusy) {
  // The base disables OK and Cancel and blocks closing; the tool bar, the menu and the cursor are
  // added here.
  TfrmDataToolWindow::SetBusy(aBusy);
  FUi->tbMain->setEnabled(!aBusy);
  FFunctions->setEnabled(!aBusy);
  if (aBusy)
    setCursor(Qt::WaitCursor);
  else
    unsetCursor();
}

void TfrmConfigDatabaseDlg::showEvent(QShowEvent* aEvent) {
  TfrmDataToolWindow::showEvent(aEvent);
  // Once the controls have their places.
  if (!FTabOrderSet) {
    FTabOrderSet = true;
    TCtrlsUtils::AutoTabOrder(this);
  }
}

void TfrmConfigDatabaseDlg::AddLines(const QStringList& aHtmlLines) {
  // Runs on the window's thread, posted there by TLines.
  FUi->hlbLogging->AddLines(aHtmlLines);
}
