// The window's side of the program, offscreen: the start-up of the main window until it is
// shown, and a run of 2,000 small documents through the window against its floor, the wait
// dialog's pause of 5 ms per row.
#include "Qel.Lintrel.Main.h"
#include "Qel.Rtl.FormatSettings.h"
#include "Qel.Rtl.MessageHook.h"
#include "Qel.Shared.Ui.Modules.h"
#include "Qel.Ui.FolderEdit.h"
#include "Qel.Ui.Forms.h"
#include "QelDocumentScenario.h"

#include <QApplication>
#include <QInputDialog>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>

namespace {

using TClock = std::chrono::steady_clock;
constexpr int cDocuments = 2000;
constexpr double cPauseSeconds = 0.005;

double Seconds(TClock::time_point aFrom, TClock::time_point aTo) {
  return std::chrono::duration<double>(aTo - aFrom).count();
}

// The demo-like scenario: the document folder named in the database's settings, 2,000
// letters of 2 KB in it, and app.ini pointing at the database. False when it cannot be laid
// out.
bool LayOut(std::optional<TDocumentScenario>& aScenario, const TTestProgramFolder& aFolder) {
  try {
    aScenario.emplace(aFolder);
    aScenario->AddSourceSetting(1);
    if (aScenario->AddDocuments(TDokumentRows::Letters(cDocuments), QByteArray(2048, 'x')).size() !=
        cDocuments)
      return false;
    aScenario->WriteIni(aScenario->DatabaseFile());
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return false;
  }
}

} // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication lApp(argc, argv);
  SetFormatSettings(TFormatSettings::Invariant());
  const TTestProgramFolder lFolder(QStringLiteral("Qel_Lintrel"));
  std::optional<TDocumentScenario> lScenario;
  if (!LayOut(lScenario, lFolder)) {
    std::fprintf(stderr, "the database could not be created\n");
    return 1;
  }

  TModuleTable lModules(FrameworkWindowModules());
  lModules.Initialize();
  InstallProcessMessagesHook();
  {
    const auto lStart = TClock::now();
    TfrmMain lMain;
    lMain.show();
    QApplication::processEvents();
    const double lStartUp = Seconds(lStart, TClock::now());
    std::printf("start-up of the window until shown: %.0f ms (goal: under 500 ms)\n",
                lStartUp * 1000);

    lMain.jdeDst()->SetText(lScenario->Destination());
    QTimer lAnswer;
    QObject::connect(&lAnswer, &QTimer::timeout, [] {
      if (auto* lInput = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
        lInput->setTextValue(QStringLiteral("2024-01-01"));
        lInput->accept();
      }
    });
    lAnswer.start(1);
    const auto lRunStart = TClock::now();
    lMain.btnExecuteClick();
    // The log viewer's 5 s at the end are the program's own wait, not the run's work.
    const double lRun = Seconds(lRunStart, TClock::now()) - 5.0;
    const double lFloor = cDocuments * cPauseSeconds;
    std::printf("run of %d documents through the window: %.2f s (copied %d), floor %.2f s, "
                "ratio %.2f (goal: at most 1.15)\n",
                cDocuments, lRun, lMain.LastSummary().Copied, lFloor, lRun / lFloor);
  }
  SetProcessMessagesHook(nullptr);
  lModules.Finalize();
  return 0;
}
