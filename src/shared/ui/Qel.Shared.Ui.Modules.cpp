/*
 * Builds the module table of a program with windows: each entry names a module with an optional
 * start routine and an optional shutdown routine, and the three window entries follow the
 * framework's own. Only the cabinet entry starts anything: it routes the cabinet file warnings to
 * a message box until its shutdown unsets them.
 */
#include "Qel.Shared.Ui.Modules.h"

#include "Qel.Shared.CAB.h"
#include "Qel.Shared.Logging.Viewer.h"
#include "Qel.Shared.Wait.Dlg.h"
#include "Qel.Ui.Dialogs.h"

namespace {

// The cabinet component's file-access warnings become message boxes while windows run.
void InstallCABWarningBox() {
  TCABFile::SetWarningBox(&ShowWarningBox);
}

void RemoveCABWarningBox() {
  TCABFile::SetWarningBox(nullptr);
}

} // namespace

std::vector<TModuleEntry> WindowModules() {
  return {
      {"Qel.Shared.CAB.WarningBox", &InstallCABWarningBox, &RemoveCABWarningBox},
      {"Qel.Shared.Wait.Dlg", nullptr, &TFrmWaitList::Finalize},
      {"Qel.Shared.Logging.Viewer", nullptr, &TfrmLoggingViewer::Finalize},
  };
}

std::vector<TModuleEntry> FrameworkWindowModules() {
  std::vector<TModuleEntry> lModules = FrameworkModules();
  for (const TModuleEntry& lEntry : WindowModules())
    lModules.push_back(lEntry);
  return lModules;
}
