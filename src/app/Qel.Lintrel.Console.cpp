#include "Qel.Lintrel.Console.h"

#include "Qel.Os.Signals.h"
#include "Qel.Os.VersionInfo.h"
#include "Qel.Rtl.DateFormat.h"
#include "Qel.Rtl.FormatSettings.h"
#include "Qel.Shared.Version.h"

#include <QCommandLineParser>
#include <QDate>
#include <QFileInfo>
#include <QIODevice>
#include <QJsonArray>
#include <QRegularExpression>
#include <algorithm>

namespace {

const QString cSince = QStringLiteral("since");
const QString cSource = QStringLiteral("source");
const QString cDest = QStringLiteral("dest");
const QString cDryRun = QStringLiteral("dry-run");
const QString cJson = QStringLiteral("json");
const QString cVersion = QStringLiteral("version");

// The bar redraws at most this often unless its percentage changes.
constexpr qint64 cRedrawMSecs = 100;
constexpr int cBarCells = 30;

QString HelpText(const QString& aProgram) {
  return QStringLiteral(
             "Usage: %1 --since DATE [--source FOLDER] [--dest FOLDER] [--dry-run] [--json]\n"
             "\n"
             "Copies every document of table DOKUMENT created on or after DATE from the source\n"
             "folder into the destination folder, under its name with \"_\" and its ID before\n"
             "the extension. Database, log and copies as in the window program; the database\n"
             "comes from the INI file (app.ini in Bin, Data or Common, else the program's own).\n"
             "\n"
             "Options:\n"
             "  --since DATE     the earliest creation date: %2;\n"
             "                   or today, yesterday, -N (N days back: -7 is a week ago)\n"
             "  --source FOLDER  the document folder (default: the setting KORRESPONDENZ/pfad\n"
             "                   of the database, else the program's Tmp folder)\n"
             "  --dest FOLDER    the destination folder (default: the program's Tmp folder)\n"
             "  --dry-run        list what would be copied (ID, source, destination, whether an\n"
             "                   existing file would be set aside); copies, sets aside and\n"
             "                   creates nothing, only the log is written\n"
             "  --json           print the summary and the rows not copied as one JSON object\n"
             "                   on the standard output instead of the text summary\n"
             "  --version        the program's version\n"
             "  -h, --help       this text\n"
             "\n"
             "Exit status: 0 every row copied; 1 unexpected error; 2 bad arguments or date;\n"
             "3 destination folder missing; 4 database unreachable; 5 rows not all copied;\n"
             "6 the document query failed. A dry run ends as the run would: 5 when rows\n"
             "would not all be copied.\n")
      .arg(aProgram, TLintrelConsole::DateForms());
}

} // namespace

TExtractParse TLintrelConsole::ParseArguments(const QStringList& aArguments,
                                              TExtractOptions& aOptions, QString& aText) {
  QCommandLineParser lParser;
  lParser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption lSince(cSince, QString(), QStringLiteral("DATE"));
  const QCommandLineOption lSource(cSource, QString(), QStringLiteral("FOLDER"));
  const QCommandLineOption lDest(cDest, QString(), QStringLiteral("FOLDER"));
  const QCommandLineOption lDryRun(cDryRun);
  const QCommandLineOption lJson(cJson);
  const QCommandLineOption lVersion(cVersion);
  const QCommandLineOption lHelp(QStringList{QStringLiteral("h"), QStringLiteral("help")});
  lParser.addOptions({lSince, lSource, lDest, lDryRun, lJson, lVersion, lHelp});
  const QString lProgram =
      aArguments.isEmpty() ? QStringLiteral("Qel_Lintrel_Extract") : aArguments.first();
  if (!lParser.parse(aArguments)) {
    aText = lParser.errorText();
    return epError;
  }
  // "--since --source X" gives --since the value "--source": the date is missing, and X is
  // not the unexpected argument the user would otherwise be told about.
  for (const QString& lOption : {cSince, cSource, cDest}) {
    const QString lValue = lParser.value(lOption);
    const QString lBare = QString(lValue).remove(QRegularExpression(QStringLiteral("^--?")));
    if (lParser.isSet(lOption) && lValue.startsWith(u'-') &&
        QStringList({cSince, cSource, cDest, cDryRun, cJson, cVersion, QStringLiteral("h"),
                     QStringLiteral("help")})
            .contains(lBare.section(u'=', 0, 0))) {
      aText = QStringLiteral("Missing value after '--%1'.").arg(lOption);
      return epError;
    }
  }
  if (lParser.isSet(lHelp)) {
    aText = HelpText(lProgram.section(u'/', -1));
    return epHelp;
  }
  if (lParser.isSet(lVersion))
    return epVersion;
  if (!lParser.positionalArguments().isEmpty()) {
    aText = QStringLiteral("Unexpected argument: %1").arg(lParser.positionalArguments().first());
    return epError;
  }
  if (!lParser.isSet(lSince)) {
    aText = QStringLiteral("Missing option: --since DATE (%1)").arg(DateForms());
    return epError;
  }
  aOptions.Since = lParser.value(lSince);
  if (!ReadSince(aOptions.Since, QDate::currentDate(), aOptions.Date, aText))
    return epError;
  aOptions.DryRun = lParser.isSet(lDryRun);
  aOptions.Json = lParser.isSet(lJson);
  aOptions.HasSource = lParser.isSet(lSource);
  aOptions.Source = lParser.value(lSource);
  aOptions.HasDest = lParser.isSet(lDest);
  aOptions.Dest = lParser.value(lDest);
  return epRun;
}

bool TLintrelConsole::ReadDate(const QString& aText, TDateTime& aDate) {
  // A four-digit year first can only be the ISO form, whatever the user's format.
  static const QRegularExpression cIso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
  const QString lText = aText.trimmed();
  if (cIso.match(lText).hasMatch()) {
    const QDate lDate = QDate::fromString(lText, Qt::ISODate);
    return lDate.isValid() && TryEncodeDate(lDate.year(), lDate.month(), lDate.day(), aDate);
  }
  return !lText.isEmpty() && TryStrToDate(lText, aDate);
}

bool TLintrelConsole::ReadSince(const QString& aText, const QDate& aToday, TDateTime& aDate,
                                QString& aError) {
  const QString lText = aText.trimmed();
  int lDaysBack = -1;
  if (lText.compare(QStringLiteral("today"), Qt::CaseInsensitive) == 0)
    lDaysBack = 0;
  else if (lText.compare(QStringLiteral("yesterday"), Qt::CaseInsensitive) == 0)
    lDaysBack = 1;
  else if (lText.startsWith(u'-') || lText.startsWith(u'+')) {
    // Only a minus and digits: "-0", "+3", "-1.5" or "-7d" are refused, never guessed at.
    static const QRegularExpression cDaysBack(QStringLiteral("^-(\\d{1,9})$"));
    const QRegularExpressionMatch lMatch = cDaysBack.match(lText);
    const int lDays = lMatch.hasMatch() ? lMatch.captured(1).toInt() : 0;
    const QDate lDate = aToday.addDays(-qint64(lDays));
    if (lDays < 1 || !lDate.isValid() || lDate.year() < 1) {
      aError = QStringLiteral("Not a valid number of days back: \"%1\" (give -N with N a whole "
                              "number from 1 on, -7 for a week ago)")
                   .arg(aText);
      return false;
    }
    lDaysBack = lDays;
  }
  if (lDaysBack >= 0) {
    const QDate lDate = aToday.addDays(-qint64(lDaysBack));
    if (TryEncodeDate(lDate.year(), lDate.month(), lDate.day(), aDate))
      return true;
  } else if (ReadDate(lText, aDate))
    return true;
  aError = QStringLiteral("Not a valid date: \"%1\" (give %2)").arg(aText, DateForms());
  return false;
}

bool TLintrelConsole::VersionText(const QString& aProgramFile, QString& aText) {
  std::array<uint16_t, 4> lNumbers{};
  QString lError;
  const TVersionResourceResult lResult = ReadVersionResource(aProgramFile, lNumbers, lError);
  if (lResult != TVersionResourceResult::vrFound) {
    aText = lResult == TVersionResourceResult::vrUnreadable
                ? QStringLiteral("the version note of \"%1\" cannot be read: %2")
                      .arg(aProgramFile, lError)
                : QStringLiteral("\"%1\" carries no version note").arg(aProgramFile);
    return false;
  }
  TVersion lVersion = TVersion::Create(lNumbers[0], lNumbers[1], lNumbers[2], lNumbers[3]);
  lVersion.FHasData = true;
  aText = QFileInfo(aProgramFile).fileName() + u' ' + lVersion.GetAsString();
  return true;
}

QString TLintrelConsole::ShortDatePattern() {
  const TFormatSettings& lSettings = FormatSettings();
  QString lPattern = lSettings.ShortDateFormat;
  return lPattern.replace(u'/', lSettings.DateSeparator);
}

QString TLintrelConsole::DateForms() {
  const QString cIso = QStringLiteral("yyyy-mm-dd");
  const QString lShort = ShortDatePattern();
  return lShort == cIso ? cIso : cIso + QStringLiteral(" or ") + lShort;
}

bool TLintrelConsole::DateAnswer(TDateTime aDate, QString& aAnswer) {
  aAnswer = DateToStr(aDate);
  TDateTime lBack;
  return TryStrToDate(aAnswer, lBack) && lBack == aDate;
}

QString TLintrelConsole::SummaryText(const TLintrelSummary& aSummary, bool aDryRun) {
  const auto lLine = [](const char* aLabel, int aValue) {
    return QStringLiteral("%1 %2\n").arg(QString::fromLatin1(aLabel), -16).arg(aValue);
  };
  return lLine("Rows:", aSummary.Rows) + lLine(aDryRun ? "To copy:" : "Copied:", aSummary.Copied) +
         lLine("Missing sources:", aSummary.MissingSources) +
         lLine(aDryRun ? "To set aside:" : "Set aside:", aSummary.SetAside) +
         lLine("Refused:", aSummary.Refused) + lLine("Failed:", aSummary.Failed);
}

QString TLintrelConsole::PlannedText(const TLintrelSummary& aSummary) {
  if (aSummary.Planned.empty())
    return QString();
  QString lText = QStringLiteral("Would copy:\n");
  for (const TLintrelPlannedCopy& lCopy : aSummary.Planned)
    lText +=
        QStringLiteral("  ID %1: \"%2\" to \"%3\"%4\n")
            .arg(lCopy.ID, lCopy.Source, lCopy.Destination,
                 lCopy.SetAside ? QStringLiteral(" (the existing file is set aside)") : QString());
  return lText;
}

QJsonObject TLintrelConsole::SummaryJson(const TLintrelSummary& aSummary, const QString& aSrc,
                                         const QString& aDst, const QString& aLogFile,
                                         bool aDryRun) {
  QJsonArray lNotCopied;
  for (const TLintrelRowNotCopied& lRow : aSummary.NotCopied)
    lNotCopied.append(
        QJsonObject{{QStringLiteral("id"), lRow.ID}, {QStringLiteral("reason"), lRow.Reason}});
  QJsonObject lResult{
      {QStringLiteral("source"), aSrc},
      {QStringLiteral("destination"), aDst},
      {QStringLiteral("dryRun"), aDryRun},
      {QStringLiteral("interrupted"), aSummary.Stop == lsInterrupted},
      {QStringLiteral("rows"), aSummary.Rows},
      {QStringLiteral("copied"), aSummary.Copied},
      {QStringLiteral("missingSources"), aSummary.MissingSources},
      {QStringLiteral("setAside"), aSummary.SetAside},
      {QStringLiteral("refused"), aSummary.Refused},
      {QStringLiteral("failed"), aSummary.Failed},
      {QStringLiteral("notCopied"), lNotCopied},
  };
  if (!aLogFile.isEmpty())
    lResult.insert(QStringLiteral("logFile"), aLogFile);
  if (aDryRun) {
    QJsonArray lPlanned;
    for (const TLintrelPlannedCopy& lCopy : aSummary.Planned)
      lPlanned.append(QJsonObject{{QStringLiteral("id"), lCopy.ID},
                                  {QStringLiteral("source"), lCopy.Source},
                                  {QStringLiteral("destination"), lCopy.Destination},
                                  {QStringLiteral("setAside"), lCopy.SetAside}});
    lResult.insert(QStringLiteral("planned"), lPlanned);
  }
  return lResult;
}

QString TLintrelConsole::NotCopiedText(const TLintrelSummary& aSummary, int aMax) {
  if (aSummary.NotCopied.empty())
    return QString();
  QString lText = QStringLiteral("Not copied:\n");
  const int lCount = static_cast<int>(aSummary.NotCopied.size());
  for (int i = 0; i < std::min(lCount, aMax); ++i)
    lText +=
        QStringLiteral("  ID %1: %2\n").arg(aSummary.NotCopied[i].ID, aSummary.NotCopied[i].Reason);
  if (lCount > aMax)
    lText += QStringLiteral("  ... and %1 more (see the log file)\n").arg(lCount - aMax);
  return lText;
}

// --- TConsoleRunView ----------------------------------------------------------------------

TConsoleRunView::TConsoleRunView(QString aAnswer, QIODevice* aErr, bool aProgressBar, int aWidth)
    : FAnswer(std::move(aAnswer)), FErr(aErr), FProgressBar(aProgressBar),
      FWidth(qMax(aWidth, 40)) {}

QString TConsoleRunView::AskDate(const QString& /*aCaption*/, const QString& /*aPrompt*/,
                                 const QString& /*aDefault*/) {
  return FAnswer;
}

void TConsoleRunView::ShowMessage(const QString& aText) {
  FMessages << aText;
  // A message in the middle of a bar starts on a line of its own.
  Write((FBarShown ? QStringLiteral("\n") : QString()) + aText + u'\n');
  FBarShown = false;
}

void TConsoleRunView::BeginProgress(const QString& aMessage) {
  FMax = 0;
  FPosition = 0;
  FDrawnPercent = -1;
  if (FProgressBar)
    Write(aMessage + u'\n');
}

void TConsoleRunView::SetProgressMax(int aMax) {
  FMax = qMax(aMax, 0);
}

void TConsoleRunView::StepProgress(const QString& aMessage) {
  ++FPosition;
  if (FProgressBar)
    DrawBar(aMessage);
}

void TConsoleRunView::EndProgress() {
  if (FBarShown)
    Write(QStringLiteral("\n"));
  FBarShown = false;
}

QString TConsoleRunView::BarLine(const QString& aMessage) const {
  const int lPosition = FMax > 0 ? qMin(FPosition, FMax) : 0;
  const int lPercent = FMax > 0 ? lPosition * 100 / FMax : 0;
  const int lFilled = FMax > 0 ? lPosition * cBarCells / FMax : 0;
  QString lLine = QStringLiteral("[%1%2] %3% %4/%5 ")
                      .arg(QString(lFilled, u'#'), QString(cBarCells - lFilled, u'-'))
                      .arg(lPercent, 3)
                      .arg(FPosition)
                      .arg(FMax);
  // The name fills what is left of the line, cut at its start so that its end stays visible.
  const int lRoom = FWidth - 1 - static_cast<int>(lLine.size());
  if (lRoom > 3)
    lLine +=
        aMessage.size() <= lRoom ? aMessage : QStringLiteral("...") + aMessage.right(lRoom - 3);
  return lLine;
}

void TConsoleRunView::DrawBar(const QString& aMessage) {
  const int lPercent = FMax > 0 ? qMin(FPosition, FMax) * 100 / FMax : 0;
  const bool lLast = FPosition >= FMax;
  if (FBarShown && lPercent == FDrawnPercent && !lLast && FSinceDraw.isValid() &&
      FSinceDraw.elapsed() < cRedrawMSecs)
    return;
  // Back to the line's start, the bar, and the rest of the old line cleared.
  Write(u'\r' + BarLine(aMessage) + QStringLiteral("\x1b[K"));
  FBarShown = true;
  FDrawnPercent = lPercent;
  FSinceDraw.start();
}

void TConsoleRunView::DatabaseOpened() {
  InstallStopSignalHandlers();
}

bool TConsoleRunView::StopRequested() {
  return StopSignal() != 0;
}

void TConsoleRunView::Write(const QString& aText) {
  if (FErr)
    FErr->write(aText.toUtf8());
}
