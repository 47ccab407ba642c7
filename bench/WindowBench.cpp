// The window's side of the program, offscreen, each measurement several times:
//   - the start-up of the main window until it is shown (goal: under 500 ms);
//   - a run of 2,000 small documents through the window against its floor, the wait dialog's
//     pause of 5 ms per row (goal: at most 1.15 times the floor);
//   - a run that copies one document of 1 GB: the longest gap between two turns of the event
//     loop while the copy runs, seen by a timer of 0 ms (goal: under 100 ms), so that the wait
//     dialog and the live log stay alive.
#include "BenchSupport.h"
#include "Qel.Lintrel.Main.h"
#include "Qel.Rtl.FormatSettings.h"
#include "Qel.Rtl.MessageHook.h"
#include "Qel.Shared.Ui.Modules.h"
#include "Qel.Ui.FolderEdit.h"
#include "Qel.Ui.Forms.h"
#include "QelDocumentScenario.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QRandomGenerator>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;
constexpr int cDocuments = 2000;
constexpr double cPauseSeconds = 0.005;
constexpr int cRuns = 3;
constexpr qint64 cLargeSize = 1024LL * 1024 * 1024;
// The large document is created after the letters, so that only its run selects it.
const QString cLargeName = QStringLiteral("Gross.bin");
constexpr int cLargeId = 100001;
const QString cLargeCreated = QStringLiteral("2025-06-01 00:00:00");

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

// Adds the document of 1 GB (random content) and its row. False when it cannot be written.
bool AddLargeDocument(const TDocumentScenario& aScenario) {
  QFile lFile(aScenario.Source() + cLargeName);
  if (!lFile.open(QIODevice::WriteOnly))
    return false;
  QByteArray lBlock(1024 * 1024, Qt::Uninitialized);
  QRandomGenerator lRandom(1);
  lRandom.fillRange(reinterpret_cast<quint32*>(lBlock.data()), lBlock.size() / 4);
  for (qint64 lLeft = cLargeSize; lLeft > 0; lLeft -= lBlock.size())
    if (lFile.write(lBlock) != lBlock.size())
      return false;
  try {
    aScenario.AddRows({{cLargeId, cLargeName, cLargeName, cLargeCreated}});
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return false;
  }
  return true;
}

void EmptyFolder(const QString& aFolder) {
  QDir(aFolder).removeRecursively();
  QDir().mkpath(aFolder);
}

// Answers the date prompt of a run with aDate.
class TDateAnswer {
public:
  explicit TDateAnswer(const QString& aDate) {
    QObject::connect(&FTimer, &QTimer::timeout, [aDate] {
      if (auto* lInput = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
        lInput->setTextValue(aDate);
        lInput->accept();
      }
    });
    FTimer.start(1);
  }

private:
  QTimer FTimer;
};

// Records the gaps between two turns of the event loop: a timer of 0 ms fires on every turn.
// A gap counts for the copy when the destination file exists at its end and was not yet
// complete at its start.
class TGapRecorder {
public:
  explicit TGapRecorder(const QString& aCopy) : FCopy(aCopy), FLast(TClock::now()) {
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Turn(); });
    FTimer.start(0);
  }
  double LongestOverall() const { return FLongest; }
  double LongestInCopy() const { return FLongestInCopy; }
  int TurnsInCopy() const { return FTurnsInCopy; }

private:
  void Turn() {
    const auto lNow = TClock::now();
    const double lGap = Seconds(FLast, lNow);
    FLast = lNow;
    FLongest = std::max(FLongest, lGap);
    if (FCopyDone)
      return;
    const QFileInfo lCopy(FCopy);
    if (!lCopy.exists())
      return;
    FLongestInCopy = std::max(FLongestInCopy, lGap);
    ++FTurnsInCopy;
    FCopyDone = lCopy.size() >= cLargeSize;
  }

  QString FCopy;
  QTimer FTimer;
  TClock::time_point FLast;
  double FLongest = 0;
  double FLongestInCopy = 0;
  int FTurnsInCopy = 0;
  bool FCopyDone = false;
};

struct TWindowRuns {
  std::vector<double> StartUp, Ratio, Gap, GapOverall;
};

// One window from start-up to the end of a run answered with aDate; the run's time without
// the log viewer's closing wait.
double RunWindow(const TDocumentScenario& aScenario, const QString& aDate, double& aStartUp,
                 int& aCopied) {
  const auto lStart = TClock::now();
  TfrmMain lMain;
  lMain.show();
  QApplication::processEvents();
  aStartUp = Seconds(lStart, TClock::now());
  lMain.jdeDst()->SetText(aScenario.Destination());
  const TDateAnswer lAnswer(aDate);
  const auto lRunStart = TClock::now();
  lMain.btnExecuteClick();
  aCopied = lMain.LastSummary().Copied;
  // The log viewer's 5 s at the end are the program's own wait, not the run's work.
  return Seconds(lRunStart, TClock::now()) - 5.0;
}

bool RunLetters(const TDocumentScenario& aScenario, TWindowRuns& aRuns) {
  for (int i = 0; i < cRuns; ++i) {
    EmptyFolder(aScenario.Destination());
    double lStartUp = 0;
    int lCopied = 0;
    const double lRun = RunWindow(aScenario, QStringLiteral("2024-01-01"), lStartUp, lCopied);
    std::printf("  letters run %d: start-up %.0f ms, run %.2f s, copied %d\n", i + 1,
                lStartUp * 1000, lRun, lCopied);
    std::fflush(stdout);
    if (lCopied != cDocuments)
      return false;
    aRuns.StartUp.push_back(lStartUp * 1000);
    aRuns.Ratio.push_back(lRun / (cDocuments * cPauseSeconds));
  }
  return true;
}

bool RunLarge(const TDocumentScenario& aScenario, TWindowRuns& aRuns) {
  for (int i = 0; i < cRuns; ++i) {
    EmptyFolder(aScenario.Destination());
    const TGapRecorder lGaps(aScenario.Destination() + u'/' +
                             QStringLiteral("Gross_%1.bin").arg(cLargeId));
    double lStartUp = 0;
    int lCopied = 0;
    const double lRun = RunWindow(aScenario, cLargeCreated.left(10), lStartUp, lCopied);
    std::printf("  1 GB run %d: %.2f s, copied %d, %d turns during the copy, longest gap %.1f ms "
                "(%.1f ms in the whole run)\n",
                i + 1, lRun, lCopied, lGaps.TurnsInCopy(), lGaps.LongestInCopy() * 1000,
                lGaps.LongestOverall() * 1000);
    std::fflush(stdout);
    if (lCopied != 1)
      return false;
    aRuns.Gap.push_back(lGaps.LongestInCopy() * 1000);
    aRuns.GapOverall.push_back(lGaps.LongestOverall() * 1000);
  }
  return true;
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
  TWindowRuns lRuns;
  bool lDone = RunLetters(*lScenario, lRuns);
  if (lDone && !AddLargeDocument(*lScenario)) {
    std::fprintf(stderr, "the document of 1 GB could not be written\n");
    lDone = false;
  }
  lDone = lDone && RunLarge(*lScenario, lRuns);
  SetProcessMessagesHook(nullptr);
  lModules.Finalize();
  if (!lDone) {
    std::fprintf(stderr, "a run failed\n");
    return 1;
  }
  std::printf("window:\n");
  PrintSpread(QStringLiteral("start-up until shown"), lRuns.StartUp, QStringLiteral("ms"), 0,
              TGoal{TGoal::gkAtMost, 500});
  PrintSpread(QStringLiteral("run of %1 documents / its floor of %2 s")
                  .arg(cDocuments)
                  .arg(cDocuments * cPauseSeconds),
              lRuns.Ratio, QString(), 2, TGoal{TGoal::gkAtMost, 1.15});
  PrintSpread(QStringLiteral("copy of 1 GB: longest gap between two turns of the event loop"),
              lRuns.Gap, QStringLiteral("ms"), 1, TGoal{TGoal::gkAtMost, 100});
  PrintSpread(QStringLiteral("the same over the whole run (query, dialogs, closing)"),
              lRuns.GapOverall, QStringLiteral("ms"), 1);
  QDir(lScenario->Source()).removeRecursively();
  QDir(lScenario->Destination()).removeRecursively();
  return 0;
}
