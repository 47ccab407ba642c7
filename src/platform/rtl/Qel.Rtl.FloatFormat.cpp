#include "Qel.Rtl.FloatFormat.h"

#include <QStringList>
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <optional>
#include <string>

namespace {

// ----------------------------------------------------------------------------------------
// Decimal digits of a float.
//
// All number formatting works on the value's decimal digits. A double carries about 15 to
// 17 significant decimal digits; we take 15 and round those in decimal, so that a value
// written as 1.005 rounds to 1.01 as its author expects, not to 1.00 as its binary
// neighbour 1.00499999999999989... would.

constexpr int cSignificantDigits = 15;

struct TDecimal {
  bool Negative = false;
  std::string Digits; // significant digits, no leading or trailing zeros; empty for zero
  int Exponent = 0;   // the value is 0.Digits * 10^Exponent
  bool IsZero() const { return Digits.empty(); }
};

void StripTrailingZeros(TDecimal& aValue) {
  while (!aValue.Digits.empty() && aValue.Digits.back() == '0')
    aValue.Digits.pop_back();
  if (aValue.Digits.empty())
    aValue.Exponent = 0;
}

// aValue must be finite.
TDecimal ToDecimal(double aValue, int aSignificant = cSignificantDigits) {
  TDecimal lResult;
  lResult.Negative = std::signbit(aValue);
  if (aValue == 0)
    return lResult;
  char lBuffer[64];
  const auto lConverted = std::to_chars(lBuffer, lBuffer + sizeof(lBuffer), std::fabs(aValue),
                                        std::chars_format::scientific, aSignificant - 1);
  // "d.ddddde+XX" or "de+XX"
  const std::string_view lText(lBuffer, lConverted.ptr - lBuffer);
  const size_t lE = lText.find('e');
  for (size_t i = 0; i < lE; ++i)
    if (lText[i] != '.')
      lResult.Digits += lText[i];
  int lExponent = 0;
  const char* lExpBegin = lText.data() + lE + 1;
  if (*lExpBegin == '+')
    ++lExpBegin;
  std::from_chars(lExpBegin, lText.data() + lText.size(), lExponent);
  lResult.Exponent = lExponent + 1;
  StripTrailingZeros(lResult);
  return lResult;
}

// Keeps aCount significant digits, rounding half away from zero. A count of 0 keeps
// nothing but may round up to the next power of ten; a negative count gives zero.
void RoundDigits(TDecimal& aValue, int aCount) {
  if (aCount < 0) {
    aValue.Digits.clear();
    aValue.Exponent = 0;
    return;
  }
  if (static_cast<int>(aValue.Digits.size()) <= aCount)
    return;
  const bool lUp = aValue.Digits[aCount] >= '5';
  aValue.Digits.resize(aCount);
  if (lUp) {
    int i = aCount - 1;
    while (i >= 0 && aValue.Digits[i] == '9')
      aValue.Digits[i--] = '0';
    if (i < 0) {
      aValue.Digits.insert(aValue.Digits.begin(), '1');
      ++aValue.Exponent;
    } else
      ++aValue.Digits[i];
  }
  StripTrailingZeros(aValue);
}

// Rounds to aDecimals digits after the decimal point.
void RoundDecimals(TDecimal& aValue, int aDecimals) {
  if (!aValue.IsZero())
    RoundDigits(aValue, aValue.Exponent + aDecimals);
}

// The digit at aIndex (0 = first significant digit); zeros outside the stored digits.
char DigitAt(const TDecimal& aValue, int aIndex) {
  return aIndex >= 0 && aIndex < static_cast<int>(aValue.Digits.size()) ? aValue.Digits[aIndex]
                                                                        : '0';
}

// The digits of the integer part, empty when the value is below one.
std::string IntegerDigits(const TDecimal& aValue) {
  std::string lResult;
  for (int i = 0; i < aValue.Exponent; ++i)
    lResult += DigitAt(aValue, i);
  return lResult;
}

QString Grouped(const std::string& aDigits, QChar aSeparator) {
  QString lResult;
  const int lCount = static_cast<int>(aDigits.size());
  for (int i = 0; i < lCount; ++i) {
    lResult += QLatin1Char(aDigits[i]);
    const int lLeft = lCount - 1 - i;
    if (lLeft > 0 && lLeft % 3 == 0)
      AppendSeparator(lResult, aSeparator);
  }
  return lResult;
}

// "NAN", "INF" and "-INF" for the values that have no digits.
std::optional<QString> NonFiniteText(double aValue) {
  if (std::isnan(aValue))
    return QStringLiteral("NAN");
  if (std::isinf(aValue))
    return aValue < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
  return std::nullopt;
}

// A minus sign for negative values that did not round to zero: "-0.00" is never written.
QString Sign(const TDecimal& aValue) {
  return aValue.Negative && !aValue.IsZero() ? QStringLiteral("-") : QString();
}

// Fixed notation of a value already rounded to aDecimals.
QString FixedText(const TDecimal& aValue, int aDecimals, const TFormatSettings& aSettings,
                  bool aThousands) {
  const std::string lInteger = aValue.Exponent > 0 ? IntegerDigits(aValue) : std::string(1, '0');
  QString lResult = Sign(aValue);
  lResult += aThousands ? Grouped(lInteger, aSettings.ThousandSeparator)
                        : QString::fromLatin1(lInteger.data(), lInteger.size());
  if (aDecimals > 0) {
    AppendSeparator(lResult, aSettings.DecimalSeparator);
    for (int i = 0; i < aDecimals; ++i)
      lResult += QLatin1Char(DigitAt(aValue, aValue.Exponent + i));
  }
  return lResult;
}

QString ExponentDigits(int aExponent, int aMinDigits) {
  return QString::number(std::abs(aExponent)).rightJustified(std::max(aMinDigits, 1), u'0');
}

// ----------------------------------------------------------------------------------------
// Number patterns

// Splits a number pattern at the ";" outside quotes.
QStringList Sections(const QString& aFormat) {
  QStringList lResult;
  QString lCurrent;
  QChar lQuote;
  for (const QChar c : aFormat) {
    if (!lQuote.isNull()) {
      if (c == lQuote)
        lQuote = QChar();
    } else if (c == u'"' || c == u'\'')
      lQuote = c;
    else if (c == u';') {
      lResult << lCurrent;
      lCurrent.clear();
      continue;
    }
    lCurrent += c;
  }
  lResult << lCurrent;
  return lResult;
}

bool IsExponentAt(const QString& aSection, qsizetype aPos) {
  return (aSection[aPos] == u'E' || aSection[aPos] == u'e') && aPos + 1 < aSection.size() &&
         (aSection[aPos + 1] == u'+' || aSection[aPos + 1] == u'-');
}

struct TNumberPattern {
  int IntPlaces = 0;  // digit placeholders before the decimal point
  int FracPlaces = 0; // after it
  int ForcedInt = 0;  // integer digits always written: from the first "0" to the point
  int ForcedFrac = 0; // decimals always written: up to the last "0"
  bool Thousands = false;
  bool Scientific = false;
};

TNumberPattern ScanSection(const QString& aSection) {
  TNumberPattern lResult;
  int lCount = 0, lDecimal = -1, lFirstZero = INT_MAX, lLastZero = 0;
  for (qsizetype i = 0; i < aSection.size(); ++i) {
    const QChar c = aSection[i];
    if (c == u'#')
      ++lCount;
    else if (c == u'0') {
      lFirstZero = std::min(lFirstZero, lCount);
      lLastZero = ++lCount;
    } else if (c == u'.') {
      if (lDecimal < 0)
        lDecimal = lCount;
    } else if (c == u',')
      lResult.Thousands = true;
    else if (IsExponentAt(aSection, i)) {
      lResult.Scientific = true;
      i += 2;
      while (i < aSection.size() && aSection[i] == u'0')
        ++i;
      --i;
    } else if (c == u'"' || c == u'\'') {
      const qsizetype lEnd = aSection.indexOf(c, i + 1);
      i = lEnd < 0 ? aSection.size() : lEnd;
    }
  }
  if (lDecimal < 0)
    lDecimal = lCount;
  lResult.IntPlaces = lDecimal;
  lResult.FracPlaces = lCount - lDecimal;
  lResult.ForcedInt = std::max(0, lDecimal - lFirstZero);
  lResult.ForcedFrac = std::max(0, lLastZero - lDecimal);
  return lResult;
}

// Writes the digits into the section: the integer digits aInt (already padded to the
// forced count) and the decimals aFrac fill the placeholders from the decimal point
// outwards; integer digits without a placeholder of their own go to the first one.
QString ApplySection(const QString& aSection, const TNumberPattern& aPattern,
                     const std::string& aInt, const std::string& aFrac, int aExponent, bool aMinus,
                     const TFormatSettings& aSettings) {
  QString lResult = aMinus ? QStringLiteral("-") : QString();
  const int lIntCount = static_cast<int>(aInt.size());
  const QChar lThousands = aPattern.Thousands ? aSettings.ThousandSeparator : QChar();
  // The integer digit that has aPlace - 1 digits after it.
  const auto lPutInt = [&](int aPlace) {
    lResult += QLatin1Char(aInt[lIntCount - aPlace]);
    if (aPlace > 1 && (aPlace - 1) % 3 == 0)
      AppendSeparator(lResult, lThousands);
  };
  int lPlaceholder = 0;
  for (qsizetype i = 0; i < aSection.size(); ++i) {
    const QChar c = aSection[i];
    if (c == u'#' || c == u'0') {
      if (lPlaceholder == 0) {
        const int lFirstPlace = std::max(aPattern.IntPlaces, 0);
        for (int lPlace = lIntCount; lPlace > lFirstPlace; --lPlace)
          lPutInt(lPlace);
      }
      if (lPlaceholder < aPattern.IntPlaces) {
        const int lPlace = aPattern.IntPlaces - lPlaceholder;
        if (lPlace <= lIntCount)
          lPutInt(lPlace);
      } else {
        const int lIndex = lPlaceholder - aPattern.IntPlaces;
        if (lIndex < static_cast<int>(aFrac.size())) {
          if (lIndex == 0)
            AppendSeparator(lResult, aSettings.DecimalSeparator);
          lResult += QLatin1Char(aFrac[lIndex]);
        }
      }
      ++lPlaceholder;
    } else if (c == u'.' || c == u',') {
      // Placed by the digits: the decimal separator before the first decimal written,
      // thousand separators between the groups.
    } else if (aPattern.Scientific && IsExponentAt(aSection, i)) {
      const bool lAlwaysSign = aSection[i + 1] == u'+';
      i += 2;
      int lMinDigits = 0;
      while (i < aSection.size() && aSection[i] == u'0') {
        ++lMinDigits;
        ++i;
      }
      --i;
      lResult += c;
      if (aExponent < 0)
        lResult += u'-';
      else if (lAlwaysSign)
        lResult += u'+';
      lResult += ExponentDigits(aExponent, lMinDigits);
    } else if (c == u'"' || c == u'\'') {
      const qsizetype lEnd = aSection.indexOf(c, i + 1);
      const qsizetype lStop = lEnd < 0 ? aSection.size() : lEnd;
      lResult += QStringView(aSection).mid(i + 1, lStop - i - 1);
      i = lStop;
    } else
      lResult += c;
  }
  return lResult;
}

QString FormatFloatText(const QString& aFormat, double aValue, const TFormatSettings& aSettings) {
  if (const auto lNonFinite = NonFiniteText(aValue))
    return *lNonFinite;
  const QStringList lSections = Sections(aFormat);
  // An empty section stands for the first one.
  const auto lSection = [&](int aIndex) {
    return aIndex < lSections.size() && !lSections[aIndex].isEmpty() ? aIndex : 0;
  };
  int lIndex = lSection(aValue > 0 ? 0 : aValue < 0 ? 1 : 2);
  TNumberPattern lPattern = ScanSection(lSections[lIndex]);
  TDecimal lValue = ToDecimal(aValue);
  const auto lRound = [&] {
    if (lPattern.Scientific)
      RoundDigits(lValue, std::min(lPattern.IntPlaces + lPattern.FracPlaces, cSignificantDigits));
    else
      RoundDecimals(lValue, lPattern.FracPlaces);
  };
  lRound();
  // A value that rounds to zero is written as zero: with the zero section if there is one,
  // and never with a minus sign.
  if (lValue.IsZero() && lIndex != lSection(2)) {
    lIndex = lSection(2);
    lPattern = ScanSection(lSections[lIndex]);
  }
  const QString& lText = lSections[lIndex];
  if (lText.isEmpty())
    return FloatToStr(aValue, aSettings);
  const bool lMinus = lValue.Negative && !lValue.IsZero() && lIndex != 1;

  std::string lInt, lFrac;
  int lExponent = 0;
  if (lPattern.Scientific) {
    if (!lValue.IsZero()) {
      for (int i = 0; i < lPattern.IntPlaces; ++i)
        lInt += DigitAt(lValue, i);
      if (static_cast<int>(lValue.Digits.size()) > lPattern.IntPlaces)
        lFrac = lValue.Digits.substr(lPattern.IntPlaces);
      lExponent = lValue.Exponent - lPattern.IntPlaces;
    }
  } else {
    lInt = IntegerDigits(lValue);
    for (int i = 0; i < lPattern.FracPlaces; ++i)
      lFrac += DigitAt(lValue, lValue.Exponent + i);
    while (!lFrac.empty() && lFrac.back() == '0')
      lFrac.pop_back();
  }
  if (static_cast<int>(lInt.size()) < lPattern.ForcedInt)
    lInt.insert(0, lPattern.ForcedInt - lInt.size(), '0');
  if (static_cast<int>(lFrac.size()) < lPattern.ForcedFrac)
    lFrac.append(lPattern.ForcedFrac - lFrac.size(), '0');
  return ApplySection(lText, lPattern, lInt, lFrac, lExponent, lMinus, aSettings);
}

} // namespace

// ----------------------------------------------------------------------------------------
// The notations of Format's float conversions

namespace FloatText {

QString General(double aValue, int aPrecision, const TFormatSettings& aSettings) {
  if (const auto lNonFinite = NonFiniteText(aValue))
    return *lNonFinite;
  aPrecision = std::clamp(aPrecision, 1, 18);
  TDecimal lValue = ToDecimal(aValue, std::clamp(aPrecision, cSignificantDigits, 17));
  RoundDigits(lValue, aPrecision);
  if (lValue.IsZero())
    return QStringLiteral("0");
  const QString lDigits = QString::fromLatin1(lValue.Digits.data(), lValue.Digits.size());
  QString lResult = Sign(lValue);
  if (lValue.Exponent > aPrecision || lValue.Exponent < -3) {
    lResult += lDigits[0];
    if (lDigits.size() > 1) {
      AppendSeparator(lResult, aSettings.DecimalSeparator);
      lResult += lDigits.mid(1);
    }
    const int lExponent = lValue.Exponent - 1;
    lResult += u'E';
    if (lExponent < 0)
      lResult += u'-';
    lResult += QString::number(std::abs(lExponent));
  } else if (lValue.Exponent <= 0) {
    lResult += u'0';
    AppendSeparator(lResult, aSettings.DecimalSeparator);
    lResult += QString(-lValue.Exponent, u'0') + lDigits;
  } else {
    lResult += QString::fromStdString(IntegerDigits(lValue));
    if (lDigits.size() > lValue.Exponent) {
      AppendSeparator(lResult, aSettings.DecimalSeparator);
      lResult += lDigits.mid(lValue.Exponent);
    }
  }
  return lResult;
}

QString Exponent(double aValue, int aPrecision, const TFormatSettings& aSettings) {
  if (const auto lNonFinite = NonFiniteText(aValue))
    return *lNonFinite;
  aPrecision = std::clamp(aPrecision, 1, 18);
  TDecimal lValue = ToDecimal(aValue, std::clamp(aPrecision, cSignificantDigits, 17));
  RoundDigits(lValue, aPrecision);
  QString lResult = Sign(lValue);
  lResult += QLatin1Char(DigitAt(lValue, 0));
  if (aPrecision > 1) {
    AppendSeparator(lResult, aSettings.DecimalSeparator);
    for (int i = 1; i < aPrecision; ++i)
      lResult += QLatin1Char(DigitAt(lValue, i));
  }
  const int lExponent = lValue.IsZero() ? 0 : lValue.Exponent - 1;
  lResult += lExponent < 0 ? QStringLiteral("E-") : QStringLiteral("E+");
  lResult += ExponentDigits(lExponent, 3);
  return lResult;
}

QString FixedOrGeneral(double aValue, int aDecimals, const TFormatSettings& aSettings,
                       bool aThousands) {
  if (const auto lNonFinite = NonFiniteText(aValue))
    return *lNonFinite;
  TDecimal lValue = ToDecimal(aValue);
  if (lValue.Exponent > 18)
    return General(aValue, cSignificantDigits, aSettings);
  RoundDecimals(lValue, aDecimals);
  return FixedText(lValue, aDecimals, aSettings, aThousands);
}

} // namespace FloatText

QString FormatFloat(const QString& aFormat, double aValue) {
  return FormatFloat(aFormat, aValue, FormatSettings());
}

QString FormatFloat(const QString& aFormat, double aValue, const TFormatSettings& aSettings) {
  return FormatFloatText(aFormat, aValue, aSettings);
}

QString FloatToStr(double aValue) {
  return FloatToStr(aValue, FormatSettings());
}

QString FloatToStr(double aValue, const TFormatSettings& aSettings) {
  return FloatText::General(aValue, cSignificantDigits, aSettings);
}
