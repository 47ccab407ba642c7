// The headless extraction program for scheduled runs: the window program's extraction run
// with the same INI file, database, log and copy service, driven by the command line. The
// date comes from --since, the folders default as the window's fields do; a summary (or with
// --json one JSON object) goes to the standard output, messages and a progress bar (on a
// terminal) to the error output. --dry-run lists the copies a run would make.
#include "Qel.Lintrel.Console.h"
#include "Qel.Lintrel.Run.h"
#include "Qel.Os.Process.h"
#include "Qel.Os.Signals.h"
#include "Qel.Rtl.Exceptions.h"
#include "Qel.Rtl.SysUtils.h"
#include "Qel.Shared.Config.Data.h"
#include "Qel.Shared.Config.Database.Data.h"
#include "Qel.Shared.Logging.h"
#include "Qel.Shared.Modules.h"
#include "Qel.Shared.PathsAndFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

const QString cProgram = QStringLiteral("Qel_Lintrel_Extract");

void Print(FILE* aStream, const QString& aText) {
  std::fputs(aText.toUtf8().constData(), aStream);
  std::fflush(aStream);
}

void PrintError(const QString& aText) {
  Print(stderr, cProgram + QStringLiteral(": ") + aText + u'\n');
}

// The width of the terminal behind the error output; 80 when it cannot be told.
int TerminalWidth() {
  winsize lSize{};
  return ioctl(STDERR_FILENO, TIOCGWINSZ, &lSize) == 0 && lSize.ws_col > 0 ? lSize.ws_col : 80;
}

// With --json the standard output carries one JSON object and nothing else.
void PrintJson(const QJsonObject& aObject) {
  Print(stdout, QString::fromUtf8(QJsonDocument(aObject).toJson(QJsonDocument::Compact)) + u'\n');
}

// A run that ended before its summary, for scripts: the exit status and the reason.
int JsonStop(const TExtractOptions& aOptions, int aExit, const QString& aMessage) {
  if (aOptions.Json)
    PrintJson(
        QJsonObject{{QStringLiteral("exitStatus"), aExit}, {QStringLiteral("error"), aMessage}});
  return aExit;
}

QString LogFileName() {
  // Named only when it is there: a log folder that cannot be written leaves none.
  if (const TLogging* lLogger = TLogging::Instance();
      lLogger && lLogger->File() && lLogger->File()->GetExists())
    return lLogger->File()->FileName();
  return QString();
}

QString IniFileName() {
  const TFileData* lIni = TPathsAndFiles::Instance()->FileLst()->AppIni();
  return lIni ? lIni->FileName() : QString();
}

// The exit status of a run that stopped at one of its checks, and its message.
int StoppedExit(const TLintrelSummary& aSummary, TConfigDatabaseData* aDatabase,
                const QString& aDst, QString& aMessage) {
  switch (aSummary.Stop) {
  case lsNoDestination:
    aMessage = QStringLiteral("the destination folder \"%1\" does not exist").arg(aDst);
    return eeMissingDestination;
  case lsNoDatabase:
    // The server's reason, so that the user can act on it (another program has the file
    // open, it is no database, it is cut short).
    aMessage = QStringLiteral("the database \"%1\" cannot be reached (configured in \"%2\")%3")
                   .arg(aDatabase->GetCaption(), IniFileName(),
                        aDatabase->LastConnectError().isEmpty()
                            ? QString()
                            : QStringLiteral(": ") + aDatabase->LastConnectError());
    return eeNoDatabase;
  case lsNoDate: // the date was read before the run and answers the prompt
    aMessage = QStringLiteral("the run did not accept the date");
    return eeBadArguments;
  case lsNotRun:
  case lsCompleted:
  case lsInterrupted:
    break;
  }
  aMessage = QStringLiteral("the run ended before its checks");
  return eeFailure;
}

// The text summary: folders, counts, the log file, a dry run's copies, the rows not copied.
void PrintSummary(const TExtractOptions& aOptions, const TLintrelSummary& aSummary,
                  const QString& aSrc, const QString& aDst) {
  const QString lLogFile = LogFileName();
  Print(stdout, (aOptions.DryRun ? QStringLiteral("Dry run: nothing was copied, set aside or "
                                                  "created.\n")
                                 : QString()) +
                    QStringLiteral("Source:          %1\nDestination:     %2\n").arg(aSrc, aDst) +
                    TLintrelConsole::SummaryText(aSummary, aOptions.DryRun));
  if (!lLogFile.isEmpty())
    Print(stdout, QStringLiteral("Log file:        %1\n").arg(lLogFile));
  Print(stdout, TLintrelConsole::PlannedText(aSummary));
  Print(stdout, TLintrelConsole::NotCopiedText(aSummary));
}

int Extract(const TExtractOptions& aOptions) {
  QString lAnswer;
  if (!TLintrelConsole::DateAnswer(aOptions.Date, lAnswer)) {
    const QString lMessage =
        QStringLiteral("the date \"%1\" cannot be written in the short date format %2")
            .arg(aOptions.Since, TLintrelConsole::ShortDatePattern());
    PrintError(lMessage);
    return JsonStop(aOptions, eeBadArguments, lMessage);
  }
  TConfigDatabaseData* lDatabase = TPathsAndFiles::Instance()->GetConfig()->Database();
  const QString lDst = aOptions.HasDest ? aOptions.Dest : TLintrelRun::DefaultDestinationFolder();
  QString lSrc = aOptions.Source;
  try {
    if (!aOptions.HasSource)
      lSrc = TLintrelRun::DefaultSourceFolder(lDatabase);
  } catch (const std::exception& e) {
    const QString lMessage = QStringLiteral("reading the document folder from the settings "
                                            "failed: ") +
                             ExceptionMessages(e).join(QStringLiteral(" | "));
    PrintError(lMessage);
    return JsonStop(aOptions, eeQueryError, lMessage);
  }

  QFile lErr;
  if (!lErr.open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered))
    return eeFailure;
  const bool lTerminal = isatty(STDERR_FILENO) == 1;
  TConsoleRunView lView(lAnswer, &lErr, lTerminal, lTerminal ? TerminalWidth() : 80);
  TLintrelRun lRun(lDatabase, &lView);
  lRun.SetDryRun(aOptions.DryRun);
  TLintrelSummary lSummary;
  try {
    lSummary = lRun.Execute(lSrc, lDst);
  } catch (const std::exception& e) {
    const QString lMessage = QStringLiteral("the document query failed: ") +
                             ExceptionMessages(e).join(QStringLiteral(" | "));
    PrintError(lMessage);
    return JsonStop(aOptions, eeQueryError, lMessage);
  }
  if (!lSummary.Started()) {
    QString lMessage;
    const int lExit = StoppedExit(lSummary, lDatabase, lDst, lMessage);
    PrintError(lMessage);
    return JsonStop(aOptions, lExit, lMessage);
  }

  int lExit = eeAllHandled;
  QString lMessage;
  if (lSummary.Stop == lsInterrupted) {
    lMessage =
        QStringLiteral("interrupted: %1 of %2 rows were gone through (see the summary)")
            .arg(lSummary.Copied + lSummary.MissingSources + lSummary.Refused + lSummary.Failed)
            .arg(lSummary.Rows);
    lExit = ExitStatusOfSignal(StopSignal());
  } else if (!lSummary.AllHandled()) {
    lMessage =
        QStringLiteral("%1 of %2 rows were not %3 (see the summary)")
            .arg(lSummary.Rows - lSummary.Copied)
            .arg(lSummary.Rows)
            .arg(aOptions.DryRun ? QStringLiteral("to be copied") : QStringLiteral("copied"));
    lExit = eeNotAllHandled;
  }
  if (aOptions.Json) {
    QJsonObject lObject =
        TLintrelConsole::SummaryJson(lSummary, lSrc, lDst, LogFileName(), aOptions.DryRun);
    lObject.insert(QStringLiteral("exitStatus"), lExit);
    PrintJson(lObject);
  } else
    PrintSummary(aOptions, lSummary, lSrc, lDst);
  if (!lMessage.isEmpty())
    PrintError(lMessage);
  return lExit;
}

// The log is what an administrator reads afterwards: when it could not be written, the user is
// told here.
void ReportLogFailures() {
  TLogging* lLogger = TLogging::Instance();
  if (!lLogger)
    return;
  lLogger->ForceWrite();
  if (lLogger->WriteFailures() == 0)
    return;
  PrintError(QStringLiteral("the log file \"%1\" could not be written (%2 times): %3")
                 .arg(lLogger->File() ? lLogger->File()->FileName() : QString())
                 .arg(lLogger->WriteFailures())
                 .arg(lLogger->LastWriteError()));
}

} // namespace

int main(int argc, char** argv) {
  const QCoreApplication lApp(argc, argv);
  TExtractOptions lOptions;
  QString lText;
  switch (TLintrelConsole::ParseArguments(QCoreApplication::arguments(), lOptions, lText)) {
  case epHelp:
    Print(stdout, lText);
    return eeAllHandled;
  case epVersion:
    // Read from the program file's version note: no modules, so no folders and no log.
    if (!TLintrelConsole::VersionText(ApplicationFileName(), lText)) {
      PrintError(lText);
      return eeFailure;
    }
    Print(stdout, lText + u'\n');
    return eeAllHandled;
  case epError:
    PrintError(lText + QStringLiteral(" (see --help)"));
    return eeBadArguments;
  case epRun:
    break;
  }
  // A stop signal ends the run between two rows, with its summary.
  InstallStopSignalHandlers();
  // Modules start only for a real run, so that --help and bad arguments leave no traces.
  TModuleTable lModules(FrameworkModules());
  lModules.Initialize();
  int lExit = eeFailure;
  try {
    lExit = Extract(lOptions);
  } catch (const std::exception& e) {
    const QString lMessage = QStringLiteral("unexpected error: ") + QString::fromUtf8(e.what());
    PrintError(lMessage);
    lExit = JsonStop(lOptions, eeFailure, lMessage);
  }
  ReportLogFailures();
  lModules.Finalize();
  return lExit;
}
