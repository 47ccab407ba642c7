#pragma once
// What the benchmarks share: repeated measurements printed as their minimum, median and
// maximum (the machine is shared, so the spread shows the noise), a goal checked on the
// median, and programs run as processes with their wall time and peak resident size.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct TSpread {
  double Min = 0;
  double Median = 0;
  double Max = 0;
};

// The spread of aValues; all zero when there are none.
TSpread SpreadOf(std::vector<double> aValues);

// aNumerators[i] / aDenominators[i] for the runs both have, e.g. the ratio of each run to the
// run of the other side that alternated with it.
std::vector<double> Ratios(const std::vector<double>& aNumerators,
                           const std::vector<double>& aDenominators);

// A goal on the median: at most or at least Limit.
struct TGoal {
  enum TKind { gkAtMost, gkAtLeast };
  TKind Kind;
  double Limit;
  bool MetBy(double aValue) const { return Kind == gkAtMost ? aValue <= Limit : aValue >= Limit; }
};

// One line: "  <label>: min <a>, median <b>, max <c> <unit> (<n> runs)", followed by
// "; goal: at most <limit>: met" (or "NOT met") when a goal is given.
void PrintSpread(const QString& aLabel, const std::vector<double>& aValues, const QString& aUnit,
                 int aDecimals, std::optional<TGoal> aGoal = std::nullopt);

// A program run to its end through the launcher (see Launcher.cpp), its standard output
// thrown away.
struct TProcessRun {
  bool Started = false; // the launcher ran and reported
  int ExitCode = -1;    // the program's exit status, 128 + signal when a signal ended it
  double Seconds = 0;   // wall time from its start to its end
  double PeakBytes = 0; // the program's peak resident size
  bool Ok() const { return Started && ExitCode == 0; }
};

TProcessRun RunProcess(const QString& aProgram, const QStringList& aArgs);
