#pragma once
// The database configuration dialog: where the database is and with which credentials to
// connect, a test of the connection, the administration functions (backup, restore, shutdown,
// bringing the database online, the attached users) and the program's log, live. The tool-bar
// actions work on what is typed in the window, saved or not; only OK writes the configuration.

#include "Qel.Shared.Data.ToolWindow.h"

#include <QString>
#include <functional>
#include <memory>

class QMenu;
class TConfigData;
class TConfigDatabaseData;
namespace Ui {
class TfrmConfigDatabaseDlg;
}

class TfrmConfigDatabaseDlg : public TfrmDataToolWindow {
  Q_OBJECT

public:
  // Empties the log list and registers it with the logger for the dialog's lifetime.
  explicit TfrmConfigDatabaseDlg(QWidget* aOwner = nullptr);
  // Unregisters the log list before the window goes.
  ~TfrmConfigDatabaseDlg() override;

  // The dialog over the application's main window on aConfig, modal; true when closed with
  // OK. False without a configuration.
  static bool execute(TConfigData* aConfig);
  // Asks for a configuration file and runs the dialog on exactly that file; false when no
  // existing file was chosen.
  static bool execute();

  // The edited object as the main configuration, and its database section.
  TConfigData* GetConfig() const;
  TConfigData* Config() const { return GetConfig(); }
  TConfigDatabaseData* GetConfigDatabase() const;
  TConfigDatabaseData* ConfigDatabase() const { return GetConfigDatabase(); }
  // Copies the fields of the window into aConfig; false without one.
  bool SetConfig(TConfigDatabaseData* aConfig) const;

  // Shows the configuration's values and tests the connection at once.
  bool Load() override;
  // Copies the fields into the database section and saves the configuration to its file;
  // false when there is no object or the file could not be written.
  bool Save() override;

  // The tool bar: each action works on a temporary configuration filled from the fields and
  // colours the state field with its outcome.
  void tbTestClick();
  void tbBackupClick();
  void tbRestoreClick();
  void tbShutdownClick();
  void tbStartupClick();
  // Opens the Functions menu at the mouse cursor.
  void tbFunctionsClick();
  // The Functions entries: reports on the saved configuration, not on the fields.
  void pmFunctionsDatabaseUserCountClick();
  void miFunctionsDatabaseUsersClick();

  QMenu* pmFunctions() const { return FFunctions; }

protected:
  // The tool bar goes with OK and Cancel.
  void SetBusy(bool aBusy) override;
  void showEvent(QShowEvent* aEvent) override;

private:
  class TLines;

  // Runs aOperation on a temporary configuration filled from the fields and shows the outcome
  // in the state field.
  bool RunOnFields(const QString& aMethod,
                   const std::function<bool(TConfigDatabaseData&)>& aOperation);
  // Runs aWork while the window is busy. An error that reaches here is logged and counts as
  // a failure: it never leaves a button handler.
  bool RunBusy(const QString& aMethod, const std::function<bool()>& aWork);
  void AddLines(const QStringList& aHtmlLines);

  std::unique_ptr<Ui::TfrmConfigDatabaseDlg> FUi;
  std::unique_ptr<TLines> FLines;
  QMenu* FFunctions = nullptr; // a child of the window
  bool FRegistered = false;
  bool FTabOrderSet = false;
};
