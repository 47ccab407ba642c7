/*
 * Runs one extraction. Execute checks the date answer, the destination and the database in that
 * order, then selects the rows of DOKUMENT from that date on. Each row goes to CopyRow, which
 * builds both names through TLintrelNames and then either copies the file or, in a dry run, hands
 * it to PlanRow. Every outcome is counted in one TLintrelSummary that Execute returns, and a
 * failed check returns it with its stop reason after a message. The view is asked before each row
 * whether to stop, and TRunEnd closes the progress and the log however Execute is left.
 */
#include "Qel.Lintrel.Run.h"

#include "Qel.Lintrel.Names.h"
#include "Qel.Rtl.DateFormat.h"
#include "Qel.Rtl.DateTime.h"
#include "Qel.Rtl.SysUtils.h"
#include "Qel.Shared.Config.Database.Data.h"
#include "Qel.Shared.IBC.h"
#include "Qel.Shared.Logging.h"
#include "Qel.Shared.PathsAndFiles.h"

#include <memory>

namespace {

// The method name that every log entry of this file carries, whichever function writes it.
const QString cMethod = QStringLiteral("Execute");

// Closes the progress and finishes the log on every way out of a run, after the query and
// the connection are freed.
class TRunEnd {
public:
  explicit TRunEnd(ILintrelRunView* aView) : FView(aView) {}
  // lEnd is declared in Execute before the connection and the query, so C++ destroys it after both
  // of them; the view is told only once they are gone, also when the query throws.
  ~TRunEnd() {
    FView->EndProgress();
    FView->FinishLog(TLintrelRun::cFinishDelaySeconds);
  }
  TRunEnd(const TRunEnd&) = delete;
  TRunEnd& operator=(const TRunEnd&) = delete;

private:
  ILintrelRunView* FView;
};

} // namespace

TLintrelRun::TLintrelRun(TConfigDatabaseData* aDatabase, ILintrelRunView* aView)
    : FDatabase(aDatabase), FView(aView) {}

TLintrelSummary TLintrelRun::Execute(const QString& aSrcFolder, const QString& aDstFolder) {
  TLintrelSummary lSummary;
  // Both paths get a trailing delimiter here so that CopyRow can join them with relative names by
  // plain concatenation.
  const QString lSrcPath = IncludeTrailingPathDelimiter(aSrcFolder);
  const QString lDstPath = IncludeTrailingPathDelimiter(aDstFolder);
  FView->BeginProgress(QStringLiteral("Dokumente extrahieren..."));
  // From here on every return, the failed checks below included, ends the progress and the log.
  const TRunEnd lEnd(FView);
  // Freed in the reverse order: the query (which leaves its owner), then the connection.
  const auto lCon = std::make_unique<TQelIBCConnection>(nullptr);
  const auto lQry = std::make_unique<TQelIBCQuery>(lCon.get());

  // By the view's contract a cancelled prompt gives back the default, today's date as text, so
  // cancelling still runs from today.
  const QString lAnswer = FView->AskDate(QStringLiteral("Daten extrahieren ab ... "),
                                         QStringLiteral("Datum"), DateToStr(Date()));
  TDateTime lDate;
  // Shows the message, records why the run ended and returns a copy of the summary so far; it is
  // used only before any row is read, so all counts are still zero.
  const auto lStop = [&](TLintrelStop aStop, const QString& aMessage) {
    FView->ShowMessage(aMessage);
    lSummary.Stop = aStop;
    return lSummary;
  };
  // The first failing check decides Stop: a valid date with an empty destination field gives
  // lsNoDestination without the database being touched.
  if (!TryStrToDate(lAnswer, lDate))
    return lStop(lsNoDate, QStringLiteral("Kein gültiges Datum angegeben!"));
  if (!DestinationExists(aDstFolder))
    return lStop(
        lsNoDestination,
        QStringLiteral("Das Verzeichnis \"%1\" scheint nicht zu existieren!").arg(aDstFolder));
  // A null database is handled like a connection that failed.
  if (!FDatabase || !FDatabase->Connect(lCon.get()))
    return lStop(lsNoDatabase,
                 QStringLiteral("Datenbankverbindung konnte nicht hergestellt werden!"));
  FView->DatabaseOpened();
  FView->ShowLog();
  if (FDryRun)
    TLogging::Add(this, cMethod,
                  QStringLiteral("Dry run from \"%1\" to \"%2\": nothing is copied, set aside "
                                 "or created")
                      .arg(lSrcPath, lDstPath));

  // Every column is selected, so the fields looked up by name in the loop are present; the date is
  // bound as a parameter, not written into the text.
  lQry->SQL().BeginUpdate();
  lQry->SQL().Clear();
  lQry->SQL().Add(QStringLiteral("SELECT *"));
  lQry->SQL().Add(QStringLiteral("FROM DOKUMENT d"));
  lQry->SQL().Add(QStringLiteral("WHERE d.CRE_DAT >= :adate"));
  lQry->SQL().EndUpdate();
  lQry->ParamByName(QStringLiteral("aDate"))->SetAsDateTime(lDate);
  // With all rows fetched, RecordCount gives the full count for the progress maximum before the
  // loop starts.
  lQry->SetFetchAll(true);
  lQry->Open();
  // Only a stop request changes Stop after this line, so a run in which every row fails still
  // counts as completed.
  lSummary.Stop = lsCompleted;
  lSummary.Rows = lQry->RecordCount();
  FView->SetProgressMax(lSummary.Rows);
  // The stop request is checked before a row, never inside CopyRow, so the counts of an
  // interrupted run cover whole rows only.
  while (!lQry->Eof()) {
    if (FView->StopRequested()) {
      lSummary.Stop = lsInterrupted;
      LogInterrupted(lSummary);
      break;
    }
    CopyRow(lSrcPath, lDstPath, lQry->FieldByName(QStringLiteral("dateiname"))->AsString(),
            lQry->FieldByName(QStringLiteral("pfadname"))->AsString(),
            lQry->FieldByName(QStringLiteral("ID"))->AsString(), lSummary);
    lQry->Next();
  }
  return lSummary;
}

void TLintrelRun::LogInterrupted(const TLintrelSummary& aSummary) const {
  // Each row gone through raises exactly one of these four counts (SetAside only comes with
  // Copied), so their sum is the number of rows handled; 3 copied, 1 missing and 1 failed out of
  // 10 selected logs "5 of 10".
  const int lDone = aSummary.Copied + aSummary.MissingSources + aSummary.Refused + aSummary.Failed;
  TLogging::Add(this, cMethod,
                QStringLiteral("Run interrupted after %1 of %2 rows: %3 copied, %4 missing "
                               "sources, %5 refused, %6 failed")
                    .arg(lDone)
                    .arg(aSummary.Rows)
                    .arg(aSummary.Copied)
                    .arg(aSummary.MissingSources)
                    .arg(aSummary.Refused)
                    .arg(aSummary.Failed),
                ltWarning);
}

bool TLintrelRun::DestinationExists(const QString& aDstFolder) {
  // Text of only blanks counts as empty too.
  return !aDstFolder.trimmed().isEmpty() &&
         DirectoryExists(IncludeTrailingPathDelimiter(aDstFolder));
}

QString TLintrelRun::DefaultSourceFolder(TConfigDatabaseData* aDatabase) {
  // Without a connected database the source falls back to the Tmp folder, the same folder as the
  // destination default; a missing settings entry gives an empty text.
  if (!aDatabase || !aDatabase->Connected())
    return DefaultDestinationFolder();
  return aDatabase->GetAppSettings()->ReadString(QStringLiteral("KORRESPONDENZ"),
                                                 QStringLiteral("pfad"), QString());
}

QString TLintrelRun::DefaultDestinationFolder() {
  return TPathsAndFiles::Instance()->PathLst()->GetPath(ptTmp)->Path();
}

void TLintrelRun::CopyRow(const QString& aSrcPath, const QString& aDstPath,
                          const QString& aFileName, const QString& aPathName, const QString& aID,
                          TLintrelSummary& aSummary) {
  // TargetName is checked first and the || stops at the first failure, so lError holds the reason
  // of whichever name was rejected.
  QString lName, lSrc, lError;
  // A row that names no file, or a file outside the destination, is not copied.
  if (!TLintrelNames::TargetName(aFileName, aID, lName, lError) ||
      !TLintrelNames::SourceName(aSrcPath, aPathName, lSrc, lError)) {
    // A refused row still steps the progress, under its stored name, so the bar reaches its
    // maximum.
    FView->StepProgress(aFileName + QStringLiteral(" ..."));
    TLogging::Add(this, cMethod, QStringLiteral("Document %1 skipped: %2").arg(aID, lError),
                  ltError);
    ++aSummary.Refused;
    aSummary.NotCopied.push_back({aID, lError});
    return;
  }
  // lName is relative and checked to stay below the destination; destination /tmp/ with Brief.docx
  // and ID 17 gives /tmp/Brief_17.docx.
  const QString lDst = aDstPath + lName;
  FView->StepProgress(lName + QStringLiteral(" ..."));
  // A dry run ends the row here: PlanRow counts what TryCopyFile would do without calling it.
  if (FDryRun) {
    PlanRow(lSrc, lDst, aID, aSummary);
    return;
  }
  const TCopyResult lResult = TPathsAndFiles::TryCopyFile(lSrc, lDst);
  switch (lResult.Outcome) {
  // A copy that set an older file aside counts as set aside and also as copied, so SetAside is a
  // part of Copied.
  case coCopiedSetAside:
    ++aSummary.SetAside;
    [[fallthrough]];
  case coCopied:
    ++aSummary.Copied;
    // Only a copy that succeeded returns without a log entry; every other outcome falls through to
    // the logging below.
    return;
  case coSourceMissing:
    ++aSummary.MissingSources;
    break;
  // A refusal by the copy counts as Failed. Refused is kept for rows whose names were rejected
  // before any copy was tried.
  case coRefused:
  case coFailed:
    ++aSummary.Failed;
    break;
  }
  // The framework reports its own failures; the row's entry names the document.
  TLogging::Add(this, cMethod,
                QStringLiteral("Document %1 not copied from \"%2\" to \"%3\": %4")
                    .arg(aID, lSrc, lDst, lResult.Reason),
                ltError);
  aSummary.NotCopied.push_back({aID, lResult.Reason});
}

void TLintrelRun::PlanRow(const QString& aSrc, const QString& aDst, const QString& aID,
                          TLintrelSummary& aSummary) const {
  // Opened read-only as the copy would open it, so that the plan tells a missing source from
  // one the copy could not read; never registered, as registering a file creates its folder.
  const TCopySource lSource(aSrc);
  if (!lSource.File.Valid()) {
    const QString lReason =
        lSource.Missing ? QStringLiteral("File \"%1\" does NOT exist!").arg(aSrc) : lSource.Error;
    // The counter is chosen by the same test as the reason: a missing file counts in
    // MissingSources, and any other open failure counts in Failed.
    ++(lSource.Missing ? aSummary.MissingSources : aSummary.Failed);
    aSummary.NotCopied.push_back({aID, lReason});
    TLogging::Add(this, cMethod,
                  QStringLiteral("Dry run: document %1 would not be copied: %2").arg(aID, lReason),
                  ltWarning);
    return;
  }
  // The copy sets a file under its name aside, except in the Backup folder, where it is
  // replaced.
  const bool lSetAside = FileExists(aDst) && !TPathsAndFiles::IsBackupPath(aDst);
  ++aSummary.Copied;
  if (lSetAside)
    ++aSummary.SetAside;
  aSummary.Planned.push_back({aID, aSrc, aDst, lSetAside});
  TLogging::Add(
      this, cMethod,
      QStringLiteral("Dry run: document %1 would be copied from \"%2\" to \"%3\"%4")
          .arg(aID, aSrc, aDst,
               lSetAside ? QStringLiteral(", setting the existing file aside") : QString()));
}
