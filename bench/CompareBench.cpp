// Side-by-side measurements against well-known tools, each several times, alternating, with
// the minimum, median and maximum of the runs: the logger until its records are on disk
// against spdlog's asynchronous file logger as configured by default, both writing the same
// number of records of the same length (goal: at least 0.5 of spdlog's rate), and CopyFile of
// 200 MB against cp (goal: at least 0.75 of cp's throughput).
#include "BenchSupport.h"
#include "Qel.Os.Folders.h"
#include "Qel.Os.Process.h"
#include "Qel.Rtl.FormatSettings.h"
#include "Qel.Shared.Files.Data.h"
#include "Qel.Shared.Logging.h"
#include "Qel.Shared.Modules.h"
#include "Qel.Shared.PathsAndFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <spdlog/async.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;
constexpr int cRuns = 5;

double Seconds(TClock::time_point aFrom, TClock::time_point aTo) {
  return std::chrono::duration<double>(aTo - aFrom).count();
}

class TBenchSender : public TObject {
  QEL_CLASS("Qel.Bench.Compare", TBenchSender)
};

struct TRun {
  double Calls; // seconds spent in the logging calls
  double Total; // seconds until every line is on disk
};

// aWritten: the bytes the records took in the log file.
TRun RunOurLogger(int aCount, qint64& aWritten) {
  TBenchSender lSender;
  const QString lMethod = QStringLiteral("CopyFile");
  TLogging* lLogger = TLogging::Instance();
  lLogger->ForceWrite();
  const qint64 lSizeBefore = QFileInfo(lLogger->File()->FileName()).size();
  const auto lStart = TClock::now();
  for (int i = 0; i < aCount; ++i)
    TLogging::Add(&lSender, lMethod, QStringLiteral("Copied 20kB of 200MB, block %1").arg(i));
  const auto lCalls = TClock::now();
  lLogger->ForceWrite();
  const auto lDone = TClock::now();
  aWritten = QFileInfo(lLogger->File()->FileName()).size() - lSizeBefore;
  return {Seconds(lStart, lCalls), Seconds(lStart, lDone)};
}

TRun RunSpdlog(int aCount, const QString& aFile, int aLineLength) {
  // The default queue and one thread, as spdlog::create_async would set them up.
  spdlog::init_thread_pool(spdlog::details::default_async_q_size, 1);
  auto lLogger = spdlog::basic_logger_mt<spdlog::async_factory>("bench", aFile.toStdString(), true);
  lLogger->set_pattern("%Y-%m-%dT%H:%M:%S.%eZ\t[PID:%P;TID:%t]\t[%l]\t%v");
  const std::string lPadding(static_cast<size_t>(std::max(0, aLineLength - 60)), 'x');
  const auto lStart = TClock::now();
  for (int i = 0; i < aCount; ++i)
    lLogger->info("{} block {}", lPadding, i);
  const auto lCalls = TClock::now();
  spdlog::shutdown(); // drains the queue and closes the file
  const auto lDone = TClock::now();
  return {Seconds(lStart, lCalls), Seconds(lStart, lDone)};
}

double RunCp(const QString& aSrc, const QString& aDst) {
  QFile::remove(aDst);
  const auto lStart = TClock::now();
  QProcess::execute(QStringLiteral("cp"), {aSrc, aDst});
  return Seconds(lStart, TClock::now());
}

double RunCopyFile(const QString& aSrc, const QString& aDst) {
  QFile::remove(aDst);
  TLogging::Instance()->ForceWrite();
  const auto lStart = TClock::now();
  TPathsAndFiles::CopyFile(aSrc, aDst);
  return Seconds(lStart, TClock::now());
}

} // namespace

int main() {
  SetFormatSettings(TFormatSettings::Invariant());
  QTemporaryDir lDir;
  const QString lRoot = lDir.path() + u'/';
  QDir().mkpath(lRoot + QStringLiteral("Prog/Bin"));
  SetApplicationFileNameOverride(lRoot + QStringLiteral("Prog/Bin/bench_compare"));
  SetCommonAppDataFolderOverride(lRoot + QStringLiteral("Common"));
  TModuleTable lModules(FrameworkModules());
  lModules.Initialize();

  constexpr int cRecords = 200000;
  std::vector<double> lOursCalls, lOursTotal, lSpdCalls, lSpdTotal;
  int lLineLength = 0;
  for (int i = 0; i < cRuns; ++i) {
    qint64 lWritten = 0;
    const TRun lOurs = RunOurLogger(cRecords, lWritten);
    lLineLength = static_cast<int>(lWritten / cRecords);
    const TRun lSpd =
        RunSpdlog(cRecords, lRoot + QStringLiteral("spdlog_%1.log").arg(i), lLineLength);
    lOursCalls.push_back(cRecords / lOurs.Calls);
    lOursTotal.push_back(cRecords / lOurs.Total);
    lSpdCalls.push_back(cRecords / lSpd.Calls);
    lSpdTotal.push_back(cRecords / lSpd.Total);
  }
  std::printf("logger: %d records of ~%d bytes\n", cRecords, lLineLength);
  PrintSpread(QStringLiteral("ours, in the calls"), lOursCalls, QStringLiteral("records/s"), 0);
  PrintSpread(QStringLiteral("ours, until on disk"), lOursTotal, QStringLiteral("records/s"), 0);
  PrintSpread(QStringLiteral("spdlog, in the calls"), lSpdCalls, QStringLiteral("records/s"), 0);
  PrintSpread(QStringLiteral("spdlog, until on disk"), lSpdTotal, QStringLiteral("records/s"), 0);
  PrintSpread(QStringLiteral("ratio ours/spdlog in the calls"), Ratios(lOursCalls, lSpdCalls),
              QString(), 2);
  PrintSpread(QStringLiteral("ratio ours/spdlog until on disk"), Ratios(lOursTotal, lSpdTotal),
              QString(), 2, TGoal{TGoal::gkAtLeast, 0.5});

  // A 200 MB source with varied content.
  const QString lSrc = lRoot + QStringLiteral("source.bin");
  {
    QFile lFile(lSrc);
    lFile.open(QIODevice::WriteOnly);
    QByteArray lBlock(1 << 20, '\0');
    for (int i = 0; i < lBlock.size(); ++i)
      lBlock[i] = static_cast<char>((i * 7919) >> 3);
    for (int i = 0; i < 200; ++i)
      lFile.write(lBlock);
  }
  RunCp(lSrc, lRoot + QStringLiteral("warm.bin")); // both read from the page cache
  std::vector<double> lCp, lOursCopy;
  for (int i = 0; i < cRuns; ++i) {
    lCp.push_back(200 / RunCp(lSrc, lRoot + QStringLiteral("cp.bin")));
    lOursCopy.push_back(200 / RunCopyFile(lSrc, lRoot + QStringLiteral("Out/ours.bin")));
  }
  std::printf("copy: 200 MB\n");
  PrintSpread(QStringLiteral("cp"), lCp, QStringLiteral("MB/s"), 0);
  PrintSpread(QStringLiteral("CopyFile"), lOursCopy, QStringLiteral("MB/s"), 0);
  PrintSpread(QStringLiteral("throughput CopyFile/cp"), Ratios(lOursCopy, lCp), QString(), 2,
              TGoal{TGoal::gkAtLeast, 0.75});
  lModules.Finalize();
  return 0;
}
