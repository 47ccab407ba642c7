#pragma once
// One extraction run: every document of table DOKUMENT created on or after a date the user
// gives is copied from the source folder into the destination folder under a name that
// carries its ID. The run asks and reports through a view, so that the window, the headless
// program and the tests share it.

#include "Qel.Rtl.Object.h"

#include <QString>
#include <cstdint>
#include <vector>

class TConfigDatabaseData;

// What a run asks of the one who started it, and what it shows.
class ILintrelRunView {
public:
  virtual ~ILintrelRunView() = default;
  // The date prompt; the default text when the user cancels.
  virtual QString AskDate(const QString& aCaption, const QString& aPrompt,
                          const QString& aDefault) = 0;
  // A message the user must see (a check that failed).
  virtual void ShowMessage(const QString& aText) = 0;
  // Progress: shown before anything else, its maximum once the rows are known, one step per
  // row, closed when the run ends in any way.
  virtual void BeginProgress(const QString& aMessage) = 0;
  virtual void SetProgressMax(int aMax) = 0;
  virtual void StepProgress(const QString& aMessage) = 0;
  virtual void EndProgress() = 0;
  // The live log: opened when the copying starts; at the end kept aSeconds, then closed.
  virtual void ShowLog() = 0;
  virtual void FinishLog(int aSeconds) = 0;
  // The database is open: the moment to take back the signal handlers its client replaced.
  virtual void DatabaseOpened() {}
  // Whether the run is asked to stop (a signal, the end of the session); looked at before
  // each row, so that a copy is either made whole or not begun.
  virtual bool StopRequested() { return false; }
};

// Why a run ended.
enum TLintrelStop : uint8_t {
  lsNotRun,        // the run has not got as far as its checks
  lsNoDate,        // the date prompt was not answered with a date
  lsNoDestination, // the destination folder does not exist (or the field is empty)
  lsNoDatabase,    // the database cannot be reached
  lsCompleted,     // the documents were selected and every row was gone through
  lsInterrupted,   // asked to stop while it went through the rows
};

// A row that did not end in a copy, and why.
struct TLintrelRowNotCopied {
  QString ID;
  QString Reason;
};

// A copy a dry run would make.
struct TLintrelPlannedCopy {
  QString ID;
  QString Source;
  QString Destination;
  bool SetAside = false; // a file stands under the destination's name and would be set aside
};

// What a run did, row by row; a dry run counts what it would do.
struct TLintrelSummary {
  TLintrelStop Stop = lsNotRun;
  int Rows = 0;           // documents selected
  int Copied = 0;         // copies made
  int MissingSources = 0; // documents whose file is not in the source folder
  int SetAside = 0;       // earlier files set aside under a time-stamped name
  int Refused = 0;        // rows without a usable name, or with one leading out
  int Failed = 0;         // copies that failed for another reason
  std::vector<TLintrelRowNotCopied> NotCopied; // every row not copied, in the query's order
  std::vector<TLintrelPlannedCopy> Planned;    // a dry run's copies, in the query's order
  // The checks passed and the documents were selected.
  bool Started() const { return Stop == lsCompleted || Stop == lsInterrupted; }
  // Every selected row ended in a copy.
  bool AllHandled() const { return Started() && Copied == Rows; }
};

class TLintrelRun : public TObject {
  QEL_CLASS("Qel.Lintrel.Run", TLintrelRun)

public:
  static constexpr int cFinishDelaySeconds = 5;

  TLintrelRun(TConfigDatabaseData* aDatabase, ILintrelRunView* aView);

  // A dry run selects the documents and finds out what each copy would do, but copies, sets
  // aside and creates nothing; only its log is written.
  void SetDryRun(bool aValue) { FDryRun = aValue; }
  bool DryRun() const { return FDryRun; }

  // One run from aSrcFolder into aDstFolder, the folder texts as the user left them. Errors
  // of the database query reach the caller once everything of the run is freed.
  TLintrelSummary Execute(const QString& aSrcFolder, const QString& aDstFolder);
  // Whether a run may write into aDstFolder: an existing folder. An empty field is none (it
  // would stand for the root of the file system).
  static bool DestinationExists(const QString& aDstFolder);
  // The folders a run starts from unless the user gives others: the document folder of the
  // application settings (KORRESPONDENZ/pfad) when the database is reachable, else the Tmp
  // folder; errors reading the settings reach the caller. The destination: the Tmp folder.
  static QString DefaultSourceFolder(TConfigDatabaseData* aDatabase);
  static QString DefaultDestinationFolder();

private:
  class TRows;
  void LogInterrupted(const TLintrelSummary& aSummary) const;
  void CopyRow(const QString& aSrcPath, const QString& aDstPath, const QString& aFileName,
               const QString& aPathName, const QString& aID, TLintrelSummary& aSummary);
  void PlanRow(const QString& aSrc, const QString& aDst, const QString& aID,
               TLintrelSummary& aSummary) const;

  TConfigDatabaseData* FDatabase;
  ILintrelRunView* FView;
  bool FDryRun = false;
};
