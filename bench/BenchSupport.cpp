/*
 * Runs and summarizes benchmark measurements. SpreadOf reduces a set of runs to minimum, median
 * and maximum, and Ratios pairs two sides run by run. PrintSpread formats one such spread per line
 * and checks an optional goal against the median. RunProcess starts a program through the launcher
 * and reads back the wall time, peak size and exit code that the launcher wrote to a file.
 */
#include "BenchSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

// aValues is taken by value, so sorting does not reorder the caller's vector. For {3, 1, 2, 4} the
// sorted values are 1, 2, 3, 4, lMiddle is 2 and the median is (2 + 3) / 2 = 2.5; for three values
// it is the middle one.
TSpread SpreadOf(std::vector<double> aValues) {
  if (aValues.empty())
    return {};
  std::sort(aValues.begin(), aValues.end());
  const size_t lMiddle = aValues.size() / 2;
  const double lMedian =
      aValues.size() % 2 == 1 ? aValues[lMiddle] : (aValues[lMiddle - 1] + aValues[lMiddle]) / 2;
  return {aValues.front(), lMedian, aValues.back()};
}

std::vector<double> Ratios(const std::vector<double>& aNumerators,
                           const std::vector<double>& aDenominators) {
  std::vector<double> lRatios;
  // Values beyond the shorter vector are dropped: 5 numerators and 3 denominators give 3 ratios.
  for (size_t i = 0; i < std::min(aNumerators.size(), aDenominators.size()); ++i)
    lRatios.push_back(aNumerators[i] / aDenominators[i]);
  return lRatios;
}

void PrintSpread(const QString& aLabel, const std::vector<double>& aValues, const QString& aUnit,
                 int aDecimals, std::optional<TGoal> aGoal) {
  const TSpread lSpread = SpreadOf(aValues);
  QString lLine = QStringLiteral("  %1: min %2, median %3, max %4%5 (%6 runs)")
                      .arg(aLabel)
                      .arg(lSpread.Min, 0, 'f', aDecimals)
                      .arg(lSpread.Median, 0, 'f', aDecimals)
                      .arg(lSpread.Max, 0, 'f', aDecimals)
                      .arg(aUnit.isEmpty() ? QString() : u' ' + aUnit)
                      .arg(aValues.size());
  if (aGoal)
    lLine += QStringLiteral("; goal: %1 %2: %3")
                 .arg(aGoal->Kind == TGoal::gkAtMost ? QStringLiteral("at most")
                                                     : QStringLiteral("at least"))
                 .arg(aGoal->Limit)
                 .arg(aValues.empty()                ? QStringLiteral("no runs")
                      : aGoal->MetBy(lSpread.Median) ? QStringLiteral("met")
                                                     : QStringLiteral("NOT met"));
  std::printf("%s\n", qPrintable(lLine));
  // Flushed so each line appears while later runs are still going, even when stdout is piped.
  std::fflush(stdout);
}

// Any failure before a readable, three-field result leaves Started false and ExitCode -1, so Ok()
// is false. lDir and both files are removed when the function returns.
TProcessRun RunProcess(const QString& aProgram, const QStringList& aArgs) {
  TProcessRun lRun;
  const QTemporaryDir lDir;
  const QString lResultFile = lDir.filePath(QStringLiteral("result"));
  const QString lErrorFile = lDir.filePath(QStringLiteral("errors"));
  QProcess lLauncher;
  lLauncher.setProcessChannelMode(QProcess::ForwardedChannels);
  lLauncher.start(QStringLiteral(QEL_BENCH_LAUNCHER),
                  QStringList{lResultFile, lErrorFile, aProgram} + aArgs);
  if (!lLauncher.waitForFinished(-1) || lLauncher.exitStatus() != QProcess::NormalExit ||
      lLauncher.exitCode() != 0)
    return lRun;
  QFile lResult(lResultFile);
  if (!lResult.open(QIODevice::ReadOnly))
    return lRun;
  // The launcher writes "seconds peak-KB exit-code", e.g. "1.250 20480 0": Seconds 1.25, PeakBytes
  // 20 971 520, ExitCode 0.
  const QList<QByteArray> lFields = lResult.readAll().trimmed().split(' ');
  if (lFields.size() != 3)
    return lRun;
  lRun.Started = true;
  lRun.Seconds = lFields[0].toDouble();
  lRun.PeakBytes = lFields[1].toDouble() * 1024; // ru_maxrss counts KB
  lRun.ExitCode = lFields[2].toInt();
  if (lRun.ExitCode != 0) {
    QFile lErrors(lErrorFile);
    // The error file may be missing, in which case an empty text is printed.
    const QByteArray lText = lErrors.open(QIODevice::ReadOnly) ? lErrors.readAll() : QByteArray();
    std::fprintf(stderr, "%s ended with %d: %s\n", qPrintable(aProgram), lRun.ExitCode,
                 lText.constData());
  }
  return lRun;
}
