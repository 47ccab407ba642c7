// The headless extraction program for scheduled runs: the window program's extraction run
// with the same INI file, database, log and copy service, driven by the command line. The
// date comes from --since, the folders default as the window's fields do; a summary goes to
// the standard output, messages and a progress bar (on a terminal) to the error output.
#include "Qel.Lintrel.Console.h"
#include "Qel.Lintrel.Run.h"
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

QString IniFileName() {
  const TFileData* lIni = TPathsAndFiles::Instance()->FileLst()->AppIni();
  return lIni ? lIni->FileName() : QString();
}

// The exit status and message of a run that stopped at one of its checks.
int StoppedExit(const TLintrelSummary& aSummary, TConfigDatabaseData* aDatabase,
                const QString& aDst) {
  switch (aSummary.Stop) {
  case lsNoDestination:
    PrintError(QStringLiteral("the destination folder \"%1\" does not exist").arg(aDst));
    return eeMissingDestination;
  case lsNoDatabase:
    // The server's reason, so that the user can act on it (another program has the file
    // open, it is no database, it is cut short).
    PrintError(QStringLiteral("the database \"%1\" cannot be reached (configured in \"%2\")%3")
                   .arg(aDatabase->GetCaption(), IniFileName(),
                        aDatabase->LastConnectError().isEmpty()
                            ? QString()
                            : QStringLiteral(": ") + aDatabase->LastConnectError()));
    return eeNoDatabase;
  case lsNoDate: // the date was read before the run and answers the prompt
    PrintError(QStringLiteral("the run did not accept the date"));
    return eeBadArguments;
  case lsNotRun:
  case lsCompleted:
  case lsInterrupted:
    break;
  }
  return eeFailure;
}

int Extract(const TExtractOptions& aOptions) {
  QString lAnswer;
  if (!TLintrelConsole::DateAnswer(aOptions.Date, lAnswer)) {
    PrintError(QStringLiteral("the date \"%1\" cannot be written in the short date format %2")
                   .arg(aOptions.Since, TLintrelConsole::ShortDatePattern()));
    return eeBadArguments;
  }
  TConfigDatabaseData* lDatabase = TPathsAndFiles::Instance()->GetConfig()->Database();
  const QString lDst = aOptions.HasDest ? aOptions.Dest : TLintrelRun::DefaultDestinationFolder();
  QString lSrc = aOptions.Source;
  try {
    if (!aOptions.HasSource)
      lSrc = TLintrelRun::DefaultSourceFolder(lDatabase);
  } catch (const std::exception& e) {
    PrintError(QStringLiteral("reading the document folder from the settings failed: ") +
               ExceptionMessages(e).join(QStringLiteral(" | ")));
    return eeQueryError;
  }

  QFile lErr;
  if (!lErr.open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered))
    return eeFailure;
  const bool lTerminal = isatty(STDERR_FILENO) == 1;
  TConsoleRunView lView(lAnswer, &lErr, lTerminal, lTerminal ? TerminalWidth() : 80);
  TLintrelRun lRun(lDatabase, &lView);
  TLintrelSummary lSummary;
  try {
    lSummary = lRun.Execute(lSrc, lDst);
  } catch (const std::exception& e) {
    PrintError(QStringLiteral("the document query failed: ") +
               ExceptionMessages(e).join(QStringLiteral(" | ")));
    return eeQueryError;
  }
  if (!lSummary.Started())
    return StoppedExit(lSummary, lDatabase, lDst);

  Print(stdout, QStringLiteral("Source:          %1\nDestination:     %2\n").arg(lSrc, lDst) +
                    TLintrelConsole::SummaryText(lSummary));
  // Named only when it is there: a log folder that cannot be written leaves none.
  if (const TLogging* lLogger = TLogging::Instance();
      lLogger && lLogger->File() && lLogger->File()->GetExists())
    Print(stdout, QStringLiteral("Log file:        %1\n").arg(lLogger->File()->FileName()));
  Print(stdout, TLintrelConsole::NotCopiedText(lSummary));
  if (lSummary.Stop == lsInterrupted) {
    PrintError(
        QStringLiteral("interrupted: %1 of %2 rows were gone through (see the summary)")
            .arg(lSummary.Copied + lSummary.MissingSources + lSummary.Refused + lSummary.Failed)
            .arg(lSummary.Rows));
    return ExitStatusOfSignal(StopSignal());
  }
  if (lSummary.AllHandled())
    return eeAllHandled;
  PrintError(QStringLiteral("%1 of %2 rows were not copied (see the summary)")
                 .arg(lSummary.Rows - lSummary.Copied)
                 .arg(lSummary.Rows));
  return eeNotAllHandled;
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
    PrintError(QStringLiteral("unexpected error: ") + QString::fromUtf8(e.what()));
  }
  ReportLogFailures();
  lModules.Finalize();
  return lExit;
}
