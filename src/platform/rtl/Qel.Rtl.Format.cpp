/*
 * Fills a printf-style template by walking it once in TFormatter: plain characters are copied,
 * "%%" becomes one percent sign, and every other "%" goes to Conversion. Conversion reads index,
 * left flag, width and precision, takes the next argument and pads the converted text. Convert
 * picks the notation by type letter and checks that the argument is of a fitting kind. FArgIndex
 * is a cursor shared by all conversions, so "index:" moves where later ones continue. Any
 * malformed template, missing argument or wrong kind throws EConvertError quoting the template.
 */
#include "Qel.Rtl.Format.h"

#include "Qel.Rtl.DateFormat.h"
#include "Qel.Rtl.Exceptions.h"
#include "Qel.Rtl.FloatFormat.h"

#include <algorithm>
#include <cstdint>

namespace {

[[noreturn]] void FormatError(const QString& aTemplate) {
  throw EConvertError(
      QStringLiteral("Format '%1' invalid or incompatible with argument").arg(aTemplate));
}

QString UnsignedText(uint64_t aValue, int aBase) {
  return QString::number(static_cast<qulonglong>(aValue), aBase).toUpper();
}

// Minimum digit count for integers: zeros between the sign and the digits.
QString PadDigits(QString aDigits, int aPrecision) {
  // Example: "42" with precision 5 becomes "00042"; a precision at or below the digit count
  // changes nothing.
  if (aPrecision > aDigits.size())
    aDigits = aDigits.rightJustified(aPrecision, u'0');
  return aDigits;
}

// A variant's text with the formatting settings of the call rather than the process-wide.
QString VariantText(const TVariant& aValue, const TFormatSettings& aSettings) {
  if (const auto* lDouble = std::get_if<double>(&aValue.Value()))
    return FloatToStr(*lDouble, aSettings);
  if (const auto* lDate = std::get_if<TDateTime>(&aValue.Value()))
    return FormatDateTime(QStringLiteral("c"), *lDate, aSettings);
  return aValue.AsString();
}

class TFormatter {
public:
  TFormatter(const QString& aTemplate, const TVarRecs& aArgs, const TFormatSettings& aSettings)
      : FTemplate(aTemplate), FArgs(aArgs), FSettings(aSettings) {}

  QString Run() {
    while (FPos < FTemplate.size()) {
      const QChar lChar = FTemplate[FPos++];
      if (lChar != u'%')
        FResult += lChar;
      else if (FPos < FTemplate.size() && FTemplate[FPos] == u'%') {
        FResult += u'%';
        ++FPos;
      } else
        Conversion();
    }
    return FResult;
  }

private:
  // Only references are kept, so a formatter may live only within Format's single expression,
  // where template, arguments and settings outlive it.
  const QString& FTemplate;
  const TVarRecs& FArgs;
  const TFormatSettings& FSettings;
  QString FResult;
  qsizetype FPos = 0;
  // Each conversion and each "*" advances this cursor by one; "index:" sets it directly.
  size_t FArgIndex = 0;

  [[noreturn]] void Fail() const { FormatError(FTemplate); }

  const TVarRec& NextArg() {
    if (FArgIndex >= FArgs.size())
      Fail();
    return FArgs[FArgIndex++];
  }

  // Digits or "*" (the next argument, which must be an integer); false when neither.
  // A number beyond cMaxNumber makes the template invalid rather than allocate gigabytes.
  bool ReadNumber(int& aValue) {
    static constexpr int cMaxNumber = 1 << 20;
    if (FPos < FTemplate.size() && FTemplate[FPos] == u'*') {
      ++FPos;
      const TVarRec& lArg = NextArg();
      if ((lArg.VType() != vtInteger && lArg.VType() != vtInt64) || lArg.AsInt64() > cMaxNumber)
        Fail();
      // A negative "*" argument is clamped to -1, which Conversion reads as no precision; as a
      // width it pads nothing.
      aValue = static_cast<int>(std::max<int64_t>(lArg.AsInt64(), -1));
      return true;
    }
    const qsizetype lStart = FPos;
    int lValue = 0;
    while (FPos < FTemplate.size() && FTemplate[FPos] >= u'0' && FTemplate[FPos] <= u'9') {
      lValue = lValue * 10 + (FTemplate[FPos].unicode() - u'0');
      // Checked after every digit, so the value stays far below int overflow before failing.
      if (lValue > cMaxNumber)
        Fail();
      ++FPos;
    }
    aValue = lValue;
    // True only when at least one digit was read, so "0" counts as a number.
    return FPos > lStart;
  }

  // %[index:][-][width][.precision]type
  void Conversion() {
    int lNumber = 0;
    bool lHasNumber = ReadNumber(lNumber);
    // A number followed by ":" is an argument index: "%1:s %s" takes argument 1, then argument 2.
    if (lHasNumber && FPos < FTemplate.size() && FTemplate[FPos] == u':') {
      ++FPos;
      if (lNumber < 0)
        Fail();
      FArgIndex = static_cast<size_t>(lNumber);
      lHasNumber = false;
    }
    bool lLeft = false;
    // "-" is accepted only before the width, so in "%5-d" the "-" is taken as the type letter and
    // fails.
    if (!lHasNumber && FPos < FTemplate.size() && FTemplate[FPos] == u'-') {
      lLeft = true;
      ++FPos;
    }
    if (!lHasNumber)
      lHasNumber = ReadNumber(lNumber);
    const int lWidth = lHasNumber ? lNumber : 0;
    int lPrecision = -1;
    if (FPos < FTemplate.size() && FTemplate[FPos] == u'.') {
      ++FPos;
      if (!ReadNumber(lPrecision))
        lPrecision = 0;
      if (lPrecision < 0)
        lPrecision = -1;
    }
    if (FPos >= FTemplate.size())
      Fail();
    // Upper-casing makes "%x" and "%X" the same; hexadecimal digits are always upper case.
    const char16_t lType = FTemplate[FPos++].toUpper().unicode();
    const QString lText = Convert(lType, NextArg(), lPrecision);
    // Width pads with spaces but never truncates a longer text.
    if (lWidth > lText.size())
      FResult += lLeft ? lText.leftJustified(lWidth) : lText.rightJustified(lWidth);
    else
      FResult += lText;
  }

  double FloatArg(const TVarRec& aArg) const {
    if (aArg.VType() == vtExtended || aArg.VType() == vtCurrency)
      return aArg.AsFloat();
    Fail();
  }

  QString Convert(char16_t aType, const TVarRec& aArg, int aPrecision) {
    const bool lInteger = aArg.VType() == vtInteger || aArg.VType() == vtInt64;
    switch (aType) {
    case u'D': {
      if (!lInteger)
        Fail();
      const int64_t lValue = aArg.AsInt64();
      const uint64_t lMagnitude =
          lValue < 0 ? 0 - static_cast<uint64_t>(lValue) : static_cast<uint64_t>(lValue);
      // Zeros go between sign and digits: -42 with precision 5 gives "-00042".
      return (lValue < 0 ? QStringLiteral("-") : QString()) +
             PadDigits(UnsignedText(lMagnitude, 10), aPrecision);
    }
    case u'U':
    case u'X': {
      if (!lInteger)
        Fail();
      // A 32-bit integer shows as the runtime's 32-bit cardinal: -1 is FFFFFFFF.
      const uint64_t lValue = aArg.VType() == vtInteger ? static_cast<uint32_t>(aArg.AsInt64())
                                                        : static_cast<uint64_t>(aArg.AsInt64());
      return PadDigits(UnsignedText(lValue, aType == u'U' ? 10 : 16), aPrecision);
    }
    case u'E':
      // Without a precision, "%e" and "%g" use 15 digits and "%f", "%n" and "%m" use 2 decimals.
      return FloatText::Exponent(FloatArg(aArg), aPrecision < 0 ? 15 : aPrecision, FSettings);
    case u'F':
      return FloatText::FixedOrGeneral(FloatArg(aArg), aPrecision < 0 ? 2 : aPrecision, FSettings,
                                       false);
    case u'G':
      return FloatText::General(FloatArg(aArg), aPrecision < 0 ? 15 : aPrecision, FSettings);
    case u'N':
      return FloatText::FixedOrGeneral(FloatArg(aArg), aPrecision < 0 ? 2 : aPrecision, FSettings,
                                       true);
    case u'M': {
      const QString lNumber = FloatText::FixedOrGeneral(
          FloatArg(aArg), aPrecision < 0 ? 2 : aPrecision, FSettings, true);
      // The currency string goes after the minus sign: -1234.5 with "$" gives "-$1,234.50" when
      // the thousand separator is ",".
      if (lNumber.startsWith(u'-'))
        return u'-' + FSettings.CurrencyString + lNumber.mid(1);
      return FSettings.CurrencyString + lNumber;
    }
    case u'P': {
      if (aArg.VType() != vtPointer)
        Fail();
      // Padded to two hex digits per pointer byte, 16 digits on a 64-bit build.
      return UnsignedText(reinterpret_cast<uintptr_t>(aArg.Pointer()), 16)
          .rightJustified(sizeof(void*) * 2, u'0');
    }
    case u'S': {
      QString lText;
      if (aArg.IsText())
        lText = aArg.Text();
      else if (aArg.VType() == vtVariant)
        lText = VariantText(aArg.Variant(), FSettings);
      else
        Fail();
      // A precision truncates text: "%.3s" of "abcdef" gives "abc".
      return aPrecision >= 0 ? lText.left(aPrecision) : lText;
    }
    default:
      Fail();
    }
  }
};

} // namespace

QString Format(const QString& aTemplate, const TVarRecs& aArgs) {
  // Uses the process-wide settings, read from the locale on first use unless pinned.
  return Format(aTemplate, aArgs, FormatSettings());
}

QString Format(const QString& aTemplate, const TVarRecs& aArgs, const TFormatSettings& aSettings) {
  return TFormatter(aTemplate, aArgs, aSettings).Run();
}
