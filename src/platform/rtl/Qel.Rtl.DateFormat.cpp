#include "Qel.Rtl.DateFormat.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

// ----------------------------------------------------------------------------------------
// Writing dates and times

char16_t UpperAscii(QChar aChar) {
  const char16_t lChar = aChar.unicode();
  return lChar >= u'a' && lChar <= u'z' ? lChar - (u'a' - u'A') : lChar;
}

bool StartsWithAt(const QString& aText, qsizetype aPos, QLatin1String aWhat) {
  return QStringView(aText).mid(aPos).startsWith(aWhat, Qt::CaseInsensitive);
}

class TDateFormatter {
public:
  TDateFormatter(TDateTime aValue, const TFormatSettings& aSettings) : FSettings(aSettings) {
    DecodeDate(aValue, FYear, FMonth, FDay);
    DecodeTime(aValue, FHour, FMin, FSec, FMSec);
    FDayOfWeek = DayOfWeek(aValue);
  }

  // Patterns nest one level deep (the "c" or "ddddd" of a pattern expands the settings'
  // patterns, whose own "c" or "ddddd" no longer expand), which also stops settings that
  // name themselves from looping.
  void Append(const QString& aFormat, int aLevel = 0) {
    if (aLevel >= 2)
      return;
    char16_t lLastToken = u' ';
    bool lUse12Hour = false;
    const qsizetype lSize = aFormat.size();
    qsizetype i = 0;
    while (i < lSize) {
      const QChar lStarter = aFormat[i++];
      char16_t lToken = UpperAscii(lStarter);
      if (lToken >= u'A' && lToken <= u'Z') {
        // An "m" right after an hour is the minute, whatever lies between them.
        if (lToken == u'M' && lLastToken == u'H')
          lToken = u'N';
        lLastToken = lToken;
      }
      // The length of the run of the same character (case-sensitive, as in the original).
      const auto lCount = [&] {
        int lResult = 1;
        while (i < lSize && aFormat[i] == lStarter) {
          ++lResult;
          ++i;
        }
        return lResult;
      };
      switch (lToken) {
      case u'Y':
        if (lCount() <= 2)
          Number(FYear % 100, 2);
        else
          Number(FYear, 4);
        break;
      case u'M': {
        const int lRun = lCount();
        if (lRun <= 2)
          Number(FMonth, lRun);
        else if (lRun == 3)
          FResult += FSettings.ShortMonthNames[FMonth - 1];
        else
          FResult += FSettings.LongMonthNames[FMonth - 1];
        break;
      }
      case u'D': {
        const int lRun = lCount();
        if (lRun <= 2)
          Number(FDay, lRun);
        else if (lRun == 3)
          FResult += FSettings.ShortDayNames[FDayOfWeek - 1];
        else if (lRun == 4)
          FResult += FSettings.LongDayNames[FDayOfWeek - 1];
        else if (lRun == 5)
          Append(FSettings.ShortDateFormat, aLevel + 1);
        else
          Append(FSettings.LongDateFormat, aLevel + 1);
        break;
      }
      case u'H': {
        const int lRun = lCount();
        if (!lUse12Hour)
          lUse12Hour = AmPmFollows(aFormat, i);
        int lHour = FHour;
        if (lUse12Hour)
          lHour = lHour == 0 ? 12 : lHour > 12 ? lHour - 12 : lHour;
        Number(lHour, std::min(lRun, 2));
        break;
      }
      case u'N':
        Number(FMin, std::min(lCount(), 2));
        break;
      case u'S':
        Number(FSec, std::min(lCount(), 2));
        break;
      case u'Z':
        Number(FMSec, std::min(lCount(), 3));
        break;
      case u'T':
        Append(lCount() == 1 ? FSettings.ShortTimeFormat : FSettings.LongTimeFormat, aLevel + 1);
        break;
      case u'C':
        lCount();
        Append(FSettings.ShortDateFormat, aLevel + 1);
        if (FHour != 0 || FMin != 0 || FSec != 0) {
          FResult += u' ';
          Append(FSettings.LongTimeFormat, aLevel + 1);
        }
        break;
      case u'A':
        i = AmPm(aFormat, i - 1, lUse12Hour);
        break;
      case u'/':
        AppendSeparator(FResult, FSettings.DateSeparator);
        break;
      case u':':
        AppendSeparator(FResult, FSettings.TimeSeparator);
        break;
      case u'\'':
      case u'"': {
        const qsizetype lEnd = aFormat.indexOf(lStarter, i);
        const qsizetype lStop = lEnd < 0 ? lSize : lEnd;
        FResult += QStringView(aFormat).mid(i, lStop - i);
        i = lStop < lSize ? lStop + 1 : lSize;
        break;
      }
      default:
        FResult += lStarter;
      }
    }
  }

  const QString& Result() const { return FResult; }

private:
  const TFormatSettings& FSettings;
  QString FResult;
  int FYear = 0, FMonth = 0, FDay = 0, FHour = 0, FMin = 0, FSec = 0, FMSec = 0;
  int FDayOfWeek = 1;

  void Number(int aValue, int aDigits) {
    FResult += QString::number(aValue).rightJustified(aDigits, u'0');
  }

  // Whether the next "a" after an hour (outside quotes, before another hour) starts an
  // am/pm marker, which switches the hour to the 12-hour clock.
  static bool AmPmFollows(const QString& aFormat, qsizetype aPos) {
    bool lQuoted = false;
    for (qsizetype p = aPos; p < aFormat.size(); ++p) {
      const QChar c = aFormat[p];
      if ((c == u'a' || c == u'A') && !lQuoted)
        return StartsWithAt(aFormat, p, QLatin1String("am/pm")) ||
               StartsWithAt(aFormat, p, QLatin1String("a/p")) ||
               StartsWithAt(aFormat, p, QLatin1String("ampm"));
      if (c == u'h' || c == u'H')
        return false;
      if (c == u'\'' || c == u'"')
        lQuoted = !lQuoted;
    }
    return false;
  }

  // The markers starting with "a" at aPos; returns the position after the marker.
  qsizetype AmPm(const QString& aFormat, qsizetype aPos, bool& aUse12Hour) {
    const bool lPm = FHour >= 12;
    if (StartsWithAt(aFormat, aPos, QLatin1String("am/pm"))) {
      // The marker keeps the pattern's own letter case: "am/pm" gives "pm", "AM/PM" "PM".
      FResult += aFormat.mid(lPm ? aPos + 3 : aPos, 2);
      aUse12Hour = true;
      return aPos + 5;
    }
    if (StartsWithAt(aFormat, aPos, QLatin1String("a/p"))) {
      FResult += aFormat[lPm ? aPos + 2 : aPos];
      aUse12Hour = true;
      return aPos + 3;
    }
    if (StartsWithAt(aFormat, aPos, QLatin1String("ampm"))) {
      FResult += lPm ? FSettings.TimePMString : FSettings.TimeAMString;
      aUse12Hour = true;
      return aPos + 4;
    }
    if (StartsWithAt(aFormat, aPos, QLatin1String("aaaa"))) {
      FResult += FSettings.LongDayNames[FDayOfWeek - 1];
      return aPos + 4;
    }
    if (StartsWithAt(aFormat, aPos, QLatin1String("aaa"))) {
      FResult += FSettings.ShortDayNames[FDayOfWeek - 1];
      return aPos + 3;
    }
    FResult += aFormat[aPos];
    return aPos + 1;
  }
};

// ----------------------------------------------------------------------------------------
// Parsing dates and times

class TScanner {
public:
  explicit TScanner(const QString& aText) : FText(aText) {}

  qsizetype Pos() const { return FPos; }
  bool AtEnd() const { return FPos >= FText.size(); }
  bool BlankBefore() const { return FPos > 0 && FText[FPos - 1] == u' '; }

  void Blanks() {
    while (FPos < FText.size() && FText[FPos] == u' ')
      ++FPos;
  }

  // A decimal number after optional blanks, at most four significant digits as the
  // original reads them; aDigits is the count of characters read.
  bool Number(int& aValue, int& aDigits) {
    Blanks();
    const qsizetype lStart = FPos;
    int lValue = 0;
    while (FPos < FText.size() && IsDigit(FText[FPos]) && lValue < 1000) {
      lValue = lValue * 10 + (FText[FPos].unicode() - u'0');
      ++FPos;
    }
    aDigits = static_cast<int>(FPos - lStart);
    aValue = lValue;
    return aDigits > 0;
  }

  bool Number(int& aValue) {
    int lDigits = 0;
    return Number(aValue, lDigits);
  }

  // Digits right here, read as a decimal fraction scaled to milliseconds (".5" is 500).
  bool Milliseconds(int& aValue) {
    const qsizetype lStart = FPos;
    int lValue = 0;
    while (FPos < FText.size() && IsDigit(FText[FPos])) {
      if (FPos - lStart < 3)
        lValue = lValue * 10 + (FText[FPos].unicode() - u'0');
      ++FPos;
    }
    const qsizetype lCount = FPos - lStart;
    for (qsizetype i = lCount; i < 3; ++i)
      lValue *= 10;
    aValue = lValue;
    return lCount > 0;
  }

  bool Char(QChar aChar) {
    Blanks();
    if (aChar.isNull() || FPos >= FText.size() || FText[FPos] != aChar)
      return false;
    ++FPos;
    return true;
  }

  bool Text(const QString& aWhat) {
    Blanks();
    if (aWhat.isEmpty() || !QStringView(FText).mid(FPos).startsWith(aWhat, Qt::CaseInsensitive))
      return false;
    FPos += aWhat.size();
    return true;
  }

private:
  const QString& FText;
  qsizetype FPos = 0;

  static bool IsDigit(QChar aChar) { return aChar >= u'0' && aChar <= u'9'; }
};

// The order of day, month and year in a date pattern: the first "d", "m" and "y" outside
// quotes. Letters the pattern lacks keep the order month, day, year.
struct TDateOrder {
  int Day = 1, Month = 0, Year = 2; // positions 0..2
};

TDateOrder DateOrder(const QString& aPattern) {
  qsizetype lDay = -1, lMonth = -1, lYear = -1;
  QChar lQuote;
  for (qsizetype i = 0; i < aPattern.size(); ++i) {
    const QChar c = aPattern[i];
    if (!lQuote.isNull()) {
      if (c == lQuote)
        lQuote = QChar();
      continue;
    }
    const char16_t lUpper = UpperAscii(c);
    if (c == u'"' || c == u'\'')
      lQuote = c;
    else if (lUpper == u'D' && lDay < 0)
      lDay = i;
    else if (lUpper == u'M' && lMonth < 0)
      lMonth = i;
    else if (lUpper == u'Y' && lYear < 0)
      lYear = i;
  }
  // Missing letters sort after the present ones, in the default order month, day, year.
  const auto lKey = [](qsizetype aPos, int aDefault) {
    return aPos < 0 ? INT_MAX - 2 + aDefault : static_cast<int64_t>(aPos);
  };
  const int64_t lKeys[3] = {lKey(lDay, 1), lKey(lMonth, 0), lKey(lYear, 2)};
  TDateOrder lResult;
  int* lFields[3] = {&lResult.Day, &lResult.Month, &lResult.Year};
  for (int i = 0; i < 3; ++i) {
    *lFields[i] = 0;
    for (int j = 0; j < 3; ++j)
      if (lKeys[j] < lKeys[i])
        ++*lFields[i];
  }
  return lResult;
}

bool ScanDate(TScanner& aScanner, const TFormatSettings& aSettings, TDateTime& aValue) {
  const QChar lSeparator = aSettings.DateSeparator;
  int lNumbers[3] = {};
  int lDigits[3] = {};
  if (!aScanner.Number(lNumbers[0], lDigits[0]) || !aScanner.Char(lSeparator) ||
      !aScanner.Number(lNumbers[1], lDigits[1]))
    return false;
  const TDateOrder lOrder = DateOrder(aSettings.ShortDateFormat);
  int lYear, lMonth, lDay;
  int lCurrentYear, lCurrentMonth, lCurrentDay;
  DecodeDate(Date(), lCurrentYear, lCurrentMonth, lCurrentDay);
  // A separator after the second number may also close a date without year ("24.12.").
  const bool lFullDate = aScanner.Char(lSeparator) && aScanner.Number(lNumbers[2], lDigits[2]);
  if (lFullDate) {
    lYear = lNumbers[lOrder.Year];
    lMonth = lNumbers[lOrder.Month];
    lDay = lNumbers[lOrder.Day];
    if (lDigits[lOrder.Year] <= 2) {
      // Two-digit years fall into the window that starts TwoDigitYearCenturyWindow years
      // before the current year.
      const int lWindow = aSettings.TwoDigitYearCenturyWindow;
      const int lCenturyBase = lCurrentYear - lWindow;
      lYear += lCenturyBase / 100 * 100;
      if (lWindow > 0 && lYear < lCenturyBase)
        lYear += 100;
    }
  } else {
    // Day and month of the current year, in the pattern's order of the two.
    lYear = lCurrentYear;
    const bool lDayFirst = lOrder.Day < lOrder.Month;
    lDay = lNumbers[lDayFirst ? 0 : 1];
    lMonth = lNumbers[lDayFirst ? 1 : 0];
  }
  // A closing separator is allowed after a full date as well ("24.12.2026.").
  if (lFullDate)
    aScanner.Char(lSeparator);
  aScanner.Blanks();
  return TryEncodeDate(lYear, lMonth, lDay, aValue);
}

bool ScanAmPm(TScanner& aScanner, const QString& aSetting, const char* aDefault) {
  return aScanner.Text(aSetting) || aScanner.Text(QString::fromLatin1(aDefault));
}

bool ScanTime(TScanner& aScanner, const TFormatSettings& aSettings, TDateTime& aValue) {
  int lBaseHour = -1;
  const auto lScanMarker = [&] {
    if (ScanAmPm(aScanner, aSettings.TimeAMString, "AM"))
      lBaseHour = 0;
    else if (ScanAmPm(aScanner, aSettings.TimePMString, "PM"))
      lBaseHour = 12;
  };
  lScanMarker();
  int lHour = 0, lMin = 0, lSec = 0, lMSec = 0;
  if (!aScanner.Number(lHour))
    return false;
  if (aScanner.Char(aSettings.TimeSeparator)) {
    if (!aScanner.Number(lMin))
      return false;
    if (aScanner.Char(aSettings.TimeSeparator)) {
      if (!aScanner.Number(lSec))
        return false;
      if (aScanner.Char(aSettings.DecimalSeparator) || aScanner.Char(u'.'))
        if (!aScanner.Milliseconds(lMSec))
          return false;
    }
  }
  if (lBaseHour < 0)
    lScanMarker();
  if (lBaseHour >= 0) {
    if (lHour == 0 || lHour > 12)
      return false;
    lHour = lHour % 12 + lBaseHour;
  }
  aScanner.Blanks();
  return TryEncodeTime(lHour, lMin, lSec, lMSec, aValue);
}

} // namespace

QString FormatDateTime(const QString& aFormat, TDateTime aValue) {
  return FormatDateTime(aFormat, aValue, FormatSettings());
}

QString FormatDateTime(const QString& aFormat, TDateTime aValue, const TFormatSettings& aSettings) {
  TDateFormatter lFormatter(aValue, aSettings);
  // An empty pattern writes the date and time as "c" does.
  lFormatter.Append(aFormat.isEmpty() ? QStringLiteral("c") : aFormat);
  return lFormatter.Result();
}

QString DateToStr(TDateTime aValue) {
  return FormatDateTime(FormatSettings().ShortDateFormat, aValue);
}

QString TimeToStr(TDateTime aValue) {
  return FormatDateTime(FormatSettings().LongTimeFormat, aValue);
}

QString DateTimeToStr(TDateTime aValue) {
  return FormatDateTime(QStringLiteral("c"), aValue);
}

bool TryStrToDate(const QString& aText, TDateTime& aValue) {
  return TryStrToDate(aText, aValue, FormatSettings());
}

bool TryStrToDate(const QString& aText, TDateTime& aValue, const TFormatSettings& aSettings) {
  TScanner lScanner(aText);
  TDateTime lDate;
  if (!ScanDate(lScanner, aSettings, lDate) || !lScanner.AtEnd())
    return false;
  aValue = lDate;
  return true;
}

bool TryStrToTime(const QString& aText, TDateTime& aValue) {
  return TryStrToTime(aText, aValue, FormatSettings());
}

bool TryStrToTime(const QString& aText, TDateTime& aValue, const TFormatSettings& aSettings) {
  TScanner lScanner(aText);
  TDateTime lTime;
  if (!ScanTime(lScanner, aSettings, lTime) || !lScanner.AtEnd())
    return false;
  aValue = lTime;
  return true;
}

bool TryStrToDateTime(const QString& aText, TDateTime& aValue) {
  return TryStrToDateTime(aText, aValue, FormatSettings());
}

bool TryStrToDateTime(const QString& aText, TDateTime& aValue, const TFormatSettings& aSettings) {
  TScanner lScanner(aText);
  TDateTime lDate;
  if (!ScanDate(lScanner, aSettings, lDate))
    return false;
  TDateTime lTime;
  if (!lScanner.AtEnd()) {
    // The time must be apart from the date by at least one blank.
    if (!lScanner.BlankBefore() || !ScanTime(lScanner, aSettings, lTime) || !lScanner.AtEnd())
      return false;
  }
  aValue = lDate + lTime;
  return true;
}
