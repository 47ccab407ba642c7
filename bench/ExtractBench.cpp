// The headless extraction program against cp on the same files, both as whole processes on an
// embedded database in a temporary program folder. After one copy by cp that is not counted,
// each side runs several times, alternating, into an emptied destination after `sync`; every
// figure prints the minimum, median and maximum of its runs, a goal is checked on the median.
//   scale: documents of 4 KB, 10,000 in 1,000 folders, 100,000 in 100 and in 10,000 folders:
//          the time per document, its ratio to `cp -r` of the same tree and the peak resident
//          size per document above a run of 0 documents; then the time per document when
//          every copy first sets the earlier file aside. Goals: the time per document of
//          100,000 at most 1.25 times that of 10,000 (also with set-asides); 100,000 in 10,000
//          folders at most 2.5 times cp -r; at most 1 KB per document.
//   small: 20,000 documents of 10 KB in 100 folders against `cp -r` (goal: at most 2 times).
//   large: 20 documents of 50 MB against `cp` of the files (goal: at least 0.8 of cp's
//          throughput).
// Usage: bench_extract [--program FILE] [--perf FILE] [scale] [small] [large]
//   Without a section name all sections run. --program runs another build of the headless
//   program (one with debug information for perf, say); --perf records one more run of the
//   program on the largest set of each section with `perf record`, into FILE.<set>.
#include "BenchSupport.h"
#include "QelDocumentScenario.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int cScaleRuns = 3;
// Each such run doubles the files in the destination, so there are only two.
constexpr int cSetAsideRuns = 2;
constexpr int cRuns = 5;
constexpr qint64 cScaleSize = 4 * 1024;

// A set of documents: aCount files of aSize bytes spread over aFolders folders.
struct TSetPlan {
  QString Name;
  int Count;
  int Folders;
  qint64 Size;
  bool Tree; // cp copies the document folder with -r; else it copies the files one by one
};

struct TOptions {
  QString Program = QStringLiteral(QEL_EXTRACT_PROGRAM);
  QString PerfFile;
  QStringList Sections;
};

// The program folder the headless program runs in, and the options.
struct TContext {
  const TTestProgramFolder& Folder;
  QString Program; // the copy in the program folder
  TOptions Options;
};

class TBenchSet {
public:
  TBenchSet(const TTestProgramFolder& aFolder, const TSetPlan& aPlan) : FPlan(aPlan) {
    // Random content, so that nothing on the way can make it smaller.
    QByteArray lBlock(static_cast<int>(std::min<qint64>(aPlan.Size, 1024 * 1024)),
                      Qt::Uninitialized);
    QRandomGenerator lRandom(static_cast<quint32>(aPlan.Size));
    lRandom.fillRange(reinterpret_cast<quint32*>(lBlock.data()), lBlock.size() / 4);
    FDocuments.emplace(aFolder, aPlan.Name);
    FFiles = FDocuments->AddDocuments(TDokumentRows{.Count = aPlan.Count,
                                                    .Folders = aPlan.Folders,
                                                    .PathWithFileName = true,
                                                    .Descriptions = false},
                                      lBlock, aPlan.Size);
  }
  ~TBenchSet() {
    // The next set needs the disk space.
    QDir(FDocuments->Source()).removeRecursively();
    QDir(FDocuments->Destination()).removeRecursively();
  }
  TBenchSet(const TBenchSet&) = delete;
  TBenchSet& operator=(const TBenchSet&) = delete;

  bool Complete() const { return FFiles.size() == FPlan.Count; }
  const TSetPlan& Plan() const { return FPlan; }
  const TDocumentScenario& Documents() const { return *FDocuments; }
  QStringList CpArgs() const {
    return FPlan.Tree ? QStringList{QStringLiteral("-r"), FDocuments->Source()} : FFiles;
  }
  // With aSince after every document's date, the run copies nothing: its start and its end.
  QStringList OurArgs(const QString& aSince = QStringLiteral("2024-01-01")) const {
    return {QStringLiteral("--since"),  aSince,
            QStringLiteral("--source"), FDocuments->Source(),
            QStringLiteral("--dest"),   FDocuments->Destination()};
  }
  double Megabytes() const {
    return static_cast<double>(FPlan.Size) * FPlan.Count / (1024.0 * 1024.0);
  }

private:
  TSetPlan FPlan;
  std::optional<TDocumentScenario> FDocuments;
  QStringList FFiles;
};

// The runs of one set: the program's and cp's times and the program's peak resident sizes.
struct TSetRuns {
  std::vector<double> Ours, Cp, OursPeak;
  std::vector<double> SetAside; // runs into a destination that holds every copy already
};

// An empty destination with the written data of earlier runs on disk.
void FreshFolder(const QString& aFolder) {
  QDir(aFolder).removeRecursively();
  QDir().mkpath(aFolder);
  QProcess::execute(QStringLiteral("sync"), {});
}

// Lays out the set; null when that fails (reported).
std::unique_ptr<TBenchSet> LayOut(const TContext& aContext, const TSetPlan& aPlan) {
  std::printf("%s: laying out %d documents of %lld KB in %d folders\n", qPrintable(aPlan.Name),
              aPlan.Count, aPlan.Size / 1024, aPlan.Folders);
  std::fflush(stdout);
  try {
    auto lSet = std::make_unique<TBenchSet>(aContext.Folder, aPlan);
    if (lSet->Complete()) {
      lSet->Documents().WriteIni(QString(), lSet->Documents().DatabaseFile());
      // The first copy of a freshly laid-out set is slow for any program (cp of the 20 large
      // documents: 2.0 s, then 0.35 s on every further copy): one copy by cp, not counted, so
      // that no measured run pays for it.
      const QString lDst = lSet->Documents().Destination();
      FreshFolder(lDst);
      RunProcess(QStringLiteral("cp"), lSet->CpArgs() + QStringList{lDst});
      return lSet;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  }
  std::fprintf(stderr, "could not lay out the set %s\n", qPrintable(aPlan.Name));
  return nullptr;
}

// aRuns runs of the program, each followed by one of cp unless aWithCp is false. False when a
// run failed.
bool Measure(const TContext& aContext, const TBenchSet& aSet, int aRuns, bool aWithCp,
             TSetRuns& aRunsOut) {
  const QString lDst = aSet.Documents().Destination();
  for (int i = 0; i < aRuns; ++i) {
    FreshFolder(lDst);
    const TProcessRun lOurs = RunProcess(aContext.Program, aSet.OurArgs());
    if (!lOurs.Ok())
      return false;
    aRunsOut.Ours.push_back(lOurs.Seconds);
    aRunsOut.OursPeak.push_back(lOurs.PeakBytes);
    std::printf("  %s run %d: ours %.3f s (peak %.1f MB)", qPrintable(aSet.Plan().Name), i + 1,
                lOurs.Seconds, lOurs.PeakBytes / (1024 * 1024));
    if (aWithCp) {
      FreshFolder(lDst);
      const TProcessRun lCp = RunProcess(QStringLiteral("cp"), aSet.CpArgs() + QStringList{lDst});
      if (!lCp.Ok())
        return false;
      aRunsOut.Cp.push_back(lCp.Seconds);
      std::printf(", cp %.3f s", lCp.Seconds);
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  return true;
}

// Runs of the program into a destination that holds the copies of the run before, so that
// every copy first sets the earlier file aside. False when a run failed.
bool MeasureSetAside(const TContext& aContext, const TBenchSet& aSet, int aRuns,
                     TSetRuns& aRunsOut) {
  const QString lDst = aSet.Documents().Destination();
  FreshFolder(lDst);
  if (!RunProcess(aContext.Program, aSet.OurArgs()).Ok())
    return false;
  for (int i = 0; i < aRuns; ++i) {
    QProcess::execute(QStringLiteral("sync"), {});
    const TProcessRun lRun = RunProcess(aContext.Program, aSet.OurArgs());
    if (!lRun.Ok())
      return false;
    aRunsOut.SetAside.push_back(lRun.Seconds);
    std::printf("  %s set-aside run %d: ours %.3f s\n", qPrintable(aSet.Plan().Name), i + 1,
                lRun.Seconds);
    std::fflush(stdout);
  }
  return true;
}

// One more run of the program under perf, when asked for.
void Profile(const TContext& aContext, const TBenchSet& aSet) {
  if (aContext.Options.PerfFile.isEmpty())
    return;
  FreshFolder(aSet.Documents().Destination());
  const QString lData = aContext.Options.PerfFile + u'.' + aSet.Plan().Name;
  const TProcessRun lRun = RunProcess(
      QStringLiteral("perf"),
      QStringList{QStringLiteral("record"), QStringLiteral("-g"), QStringLiteral("--call-graph"),
                  QStringLiteral("dwarf"), QStringLiteral("-F"), QStringLiteral("999"),
                  QStringLiteral("-o"), lData, QStringLiteral("--"), aContext.Program} +
          aSet.OurArgs());
  std::printf("  profile of %s: %s\n", qPrintable(aSet.Plan().Name),
              lRun.Ok() ? qPrintable(lData) : "perf record failed");
}

std::vector<double> Scaled(const std::vector<double>& aValues, double aFactor, double aOffset = 0) {
  std::vector<double> lResult;
  for (const double lValue : aValues)
    lResult.push_back((lValue - aOffset) * aFactor);
  return lResult;
}

bool RunScale(const TContext& aContext) {
  const TSetPlan cEmpty{QStringLiteral("empty"), 0, 1, cScaleSize, true};
  const TSetPlan cSets[] = {
      {QStringLiteral("10k_in_1k"), 10000, 1000, cScaleSize, true},
      {QStringLiteral("100k_in_100"), 100000, 100, cScaleSize, true},
      {QStringLiteral("100k_in_10k"), 100000, 10000, cScaleSize, true},
  };
  TSetRuns lEmptyRuns;
  {
    const auto lEmpty = LayOut(aContext, cEmpty);
    if (!lEmpty || !Measure(aContext, *lEmpty, cScaleRuns, false, lEmptyRuns))
      return false;
  }
  const double lStartPeak = SpreadOf(lEmptyRuns.OursPeak).Median;
  std::vector<TSetRuns> lRuns;
  for (const TSetPlan& lPlan : cSets) {
    const auto lSet = LayOut(aContext, lPlan);
    lRuns.emplace_back();
    if (!lSet || !Measure(aContext, *lSet, cScaleRuns, true, lRuns.back()) ||
        !MeasureSetAside(aContext, *lSet, cSetAsideRuns, lRuns.back()))
      return false;
    if (&lPlan == &cSets[std::size(cSets) - 1])
      Profile(aContext, *lSet);
  }
  std::printf("scale: documents of %lld KB, %d runs each\n", cScaleSize / 1024, cScaleRuns);
  PrintSpread(QStringLiteral("peak of a run of 0 documents"),
              Scaled(lEmptyRuns.OursPeak, 1.0 / (1024 * 1024)), QStringLiteral("MB"), 1);
  for (size_t i = 0; i < std::size(cSets); ++i) {
    const TSetPlan& lPlan = cSets[i];
    const TSetRuns& lSet = lRuns[i];
    std::printf(" %d documents in %d folders:\n", lPlan.Count, lPlan.Folders);
    PrintSpread(QStringLiteral("time per document"), Scaled(lSet.Ours, 1e6 / lPlan.Count),
                QStringLiteral("us"), 1);
    PrintSpread(QStringLiteral("cp -r per document"), Scaled(lSet.Cp, 1e6 / lPlan.Count),
                QStringLiteral("us"), 1);
    PrintSpread(QStringLiteral("ratio ours/cp -r"), Ratios(lSet.Ours, lSet.Cp), QString(), 2,
                lPlan.Count == 100000 && lPlan.Folders == 10000
                    ? std::optional<TGoal>(TGoal{TGoal::gkAtMost, 2.5})
                    : std::nullopt);
    PrintSpread(QStringLiteral("time per document, every earlier copy set aside"),
                Scaled(lSet.SetAside, 1e6 / lPlan.Count), QStringLiteral("us"), 1);
    PrintSpread(QStringLiteral("peak memory per document above the start"),
                Scaled(lSet.OursPeak, 1.0 / lPlan.Count, lStartPeak), QStringLiteral("bytes"), 0,
                TGoal{TGoal::gkAtMost, 1024});
  }
  // The time per document of each large set against that of the small one, run by run.
  const std::vector<double> lSmallPerDoc = Scaled(lRuns[0].Ours, 1.0 / cSets[0].Count);
  const std::vector<double> lSmallSetAside = Scaled(lRuns[0].SetAside, 1.0 / cSets[0].Count);
  for (size_t i = 1; i < std::size(cSets); ++i) {
    const QString lSets = QStringLiteral("%1 in %2 folders / %3 in %4 folders")
                              .arg(cSets[i].Count)
                              .arg(cSets[i].Folders)
                              .arg(cSets[0].Count)
                              .arg(cSets[0].Folders);
    PrintSpread(QStringLiteral("time per document, ") + lSets,
                Ratios(Scaled(lRuns[i].Ours, 1.0 / cSets[i].Count), lSmallPerDoc), QString(), 2,
                TGoal{TGoal::gkAtMost, 1.25});
    PrintSpread(QStringLiteral("the same with every earlier copy set aside, ") + lSets,
                Ratios(Scaled(lRuns[i].SetAside, 1.0 / cSets[i].Count), lSmallSetAside), QString(),
                2, TGoal{TGoal::gkAtMost, 1.25});
  }
  return true;
}

bool RunSmall(const TContext& aContext) {
  const TSetPlan lPlan{QStringLiteral("small"), 20000, 100, 10 * 1024, true};
  const auto lSet = LayOut(aContext, lPlan);
  TSetRuns lRuns;
  if (!lSet || !Measure(aContext, *lSet, cRuns, true, lRuns))
    return false;
  Profile(aContext, *lSet);
  std::printf("extract: %d documents of %lld KB in %d folders\n", lPlan.Count, lPlan.Size / 1024,
              lPlan.Folders);
  PrintSpread(QStringLiteral("Qel_Lintrel_Extract"), lRuns.Ours, QStringLiteral("s"), 3);
  PrintSpread(QStringLiteral("cp -r"), lRuns.Cp, QStringLiteral("s"), 3);
  PrintSpread(QStringLiteral("ratio ours/cp -r"), Ratios(lRuns.Ours, lRuns.Cp), QString(), 2,
              TGoal{TGoal::gkAtMost, 2});
  return true;
}

bool RunLarge(const TContext& aContext) {
  const TSetPlan lPlan{QStringLiteral("large"), 20, 20, 50LL * 1024 * 1024, false};
  const auto lSet = LayOut(aContext, lPlan);
  TSetRuns lRuns;
  if (!lSet || !Measure(aContext, *lSet, cRuns, true, lRuns))
    return false;
  Profile(aContext, *lSet);
  const double lMB = lSet->Megabytes();
  std::printf("extract: %d documents of %lld MB\n", lPlan.Count, lPlan.Size / (1024 * 1024));
  std::vector<double> lOursRate, lCpRate;
  for (const double lSeconds : lRuns.Ours)
    lOursRate.push_back(lMB / lSeconds);
  for (const double lSeconds : lRuns.Cp)
    lCpRate.push_back(lMB / lSeconds);
  PrintSpread(QStringLiteral("Qel_Lintrel_Extract"), lOursRate, QStringLiteral("MB/s"), 0);
  PrintSpread(QStringLiteral("cp"), lCpRate, QStringLiteral("MB/s"), 0);
  PrintSpread(QStringLiteral("throughput ours/cp"), Ratios(lOursRate, lCpRate), QString(), 2,
              TGoal{TGoal::gkAtLeast, 0.8});
  // What every run spends before and after its copies (the database engine's start, with its
  // search for the ICU library, and the end): part of the figures above, shown on its own.
  std::vector<double> lStartAndEnd;
  for (int i = 0; i < cRuns; ++i) {
    const TProcessRun lRun =
        RunProcess(aContext.Program, lSet->OurArgs(QStringLiteral("2099-12-31")));
    if (!lRun.Ok())
      return false;
    lStartAndEnd.push_back(lRun.Seconds * 1000);
  }
  PrintSpread(QStringLiteral("a run that copies nothing"), lStartAndEnd, QStringLiteral("ms"), 1);
  return true;
}

bool ParseOptions(const QStringList& aArgs, TOptions& aOptions) {
  for (int i = 1; i < aArgs.size(); ++i) {
    const QString& lArg = aArgs[i];
    if ((lArg == QStringLiteral("--program") || lArg == QStringLiteral("--perf")) &&
        i + 1 < aArgs.size())
      (lArg == QStringLiteral("--program") ? aOptions.Program : aOptions.PerfFile) = aArgs[++i];
    else if (lArg == QStringLiteral("scale") || lArg == QStringLiteral("small") ||
             lArg == QStringLiteral("large"))
      aOptions.Sections << lArg;
    else
      return false;
  }
  if (aOptions.Sections.isEmpty())
    aOptions.Sections = {QStringLiteral("scale"), QStringLiteral("small"), QStringLiteral("large")};
  return true;
}

} // namespace

int main(int argc, char** argv) {
  const QCoreApplication lApp(argc, argv);
  TOptions lOptions;
  if (!ParseOptions(QCoreApplication::arguments(), lOptions)) {
    std::fprintf(stderr,
                 "usage: bench_extract [--program FILE] [--perf FILE] [scale] [small] [large]\n");
    return 2;
  }
  const TTestProgramFolder lFolder(QStringLiteral("Qel_Lintrel_Extract"));
  const TContext lContext{lFolder, lFolder.ProgramFile(), lOptions};
  if (!QFile::copy(lOptions.Program, lContext.Program)) {
    std::fprintf(stderr, "could not copy the headless program %s\n", qPrintable(lOptions.Program));
    return 1;
  }
  QFile::setPermissions(lContext.Program, QFile::permissions(lOptions.Program));
  for (const QString& lSection : lOptions.Sections) {
    const bool lDone = lSection == QStringLiteral("scale")   ? RunScale(lContext)
                       : lSection == QStringLiteral("small") ? RunSmall(lContext)
                                                             : RunLarge(lContext);
    if (!lDone) {
      std::fprintf(stderr, "the section %s failed\n", qPrintable(lSection));
      return 1;
    }
  }
  return 0;
}
