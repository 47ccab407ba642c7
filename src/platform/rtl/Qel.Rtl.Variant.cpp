/*
 * Converts a TVariant's held value to text, a 64-bit integer, a boolean or a double, and compares
 * two variants. Each conversion visits FValue with one generic lambda that picks a branch for each
 * held kind at compile time, and the empty and null kinds read as empty text, zero or false. Text
 * goes through the anonymous helpers: Latin1Number narrows it to the characters std::from_chars
 * accepts, and the two Parse functions require that all of it is consumed. Text that does not
 * convert throws EConvertError naming the text and the wanted kind.
 */
#include "Qel.Rtl.Variant.h"

#include "Qel.Rtl.DateFormat.h"
#include "Qel.Rtl.Exceptions.h"
#include "Qel.Rtl.FloatFormat.h"

#include <charconv>
#include <cmath>

namespace {

// The digits of a text with an optional sign, surrounding blanks allowed; nullopt when the
// text is anything else.
std::optional<QByteArray> Latin1Number(const QString& aText, QChar aDecimalSeparator) {
  // Blanks are trimmed only at the ends, so a blank between digits reaches the else branch and
  // rejects the text: "1 2" gives nullopt.
  const QString lText = aText.trimmed();
  QByteArray lResult;
  for (qsizetype i = 0; i < lText.size(); ++i) {
    const QChar c = lText[i];
    // With a null separator, as ParseInt64 passes, no character maps to '.', so "1.5" is rejected
    // as an integer text. With ',' as the separator, "1,5" becomes "1.5", and a '.' in the text is
    // rejected.
    if (!aDecimalSeparator.isNull() && c == aDecimalSeparator)
      lResult += '.';
    else if ((c >= u'0' && c <= u'9') || c == u'-' || c == u'+' || c == u'e' || c == u'E')
      lResult += static_cast<char>(c.unicode());
    else
      return std::nullopt;
  }
  // from_chars takes no plus sign.
  if (lResult.startsWith('+'))
    lResult.remove(0, 1);
  // A text of only blanks, or a lone "+", leaves nothing to parse.
  if (lResult.isEmpty())
    return std::nullopt;
  return lResult;
}

bool ParseInt64(const QString& aText, int64_t& aValue) {
  const auto lText = Latin1Number(aText, QChar());
  if (!lText)
    return false;
  const char* lEnd = lText->constData() + lText->size();
  const auto lParsed = std::from_chars(lText->constData(), lEnd, aValue);
  // Both checks are needed. from_chars stops at the first character it cannot use, so "1e3" yields
  // 1 and leaves "e3", which fails the end test. A value beyond int64 gives result_out_of_range.
  return lParsed.ec == std::errc() && lParsed.ptr == lEnd;
}

// A float in the user's notation (the settings' decimal separator, optional exponent).
bool ParseDouble(const QString& aText, double& aValue) {
  // The separator is read at each call, so a change to the format settings applies from the next
  // parse on.
  const auto lText = Latin1Number(aText, FormatSettings().DecimalSeparator);
  if (!lText)
    return false;
  const char* lEnd = lText->constData() + lText->size();
  const auto lParsed = std::from_chars(lText->constData(), lEnd, aValue);
  return lParsed.ec == std::errc() && lParsed.ptr == lEnd;
}

[[noreturn]] void ConversionError(const QString& aText, const char* aKind) {
  throw EConvertError(
      QStringLiteral("'%1' is not a valid %2 value").arg(aText, QLatin1String(aKind)));
}

} // namespace

// Booleans give the words True and False rather than digits, and the last branch formats the
// remaining held kind with DateTimeToStr.
QString TVariant::AsString() const {
  return std::visit(
      [](const auto& aValue) -> QString {
        using T = std::decay_t<decltype(aValue)>;
        if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, TNull>)
          return QString();
        else if constexpr (std::is_same_v<T, bool>)
          return aValue ? QStringLiteral("True") : QStringLiteral("False");
        else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t>)
          return QString::number(aValue);
        else if constexpr (std::is_same_v<T, double>)
          return FloatToStr(aValue);
        else if constexpr (std::is_same_v<T, QString>)
          return aValue;
        else
          return DateTimeToStr(aValue);
      },
      FValue);
}

int64_t TVariant::AsInt64() const {
  return std::visit(
      [](const auto& aValue) -> int64_t {
        using T = std::decay_t<decltype(aValue)>;
        if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, TNull>)
          return 0;
        else if constexpr (std::is_same_v<T, bool>)
          return aValue ? -1 : 0; // the runtime's True as an integer
        else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t>)
          return aValue;
        else if constexpr (std::is_same_v<T, double>) {
          // 2^63 is the first double beyond the range.
          if (!std::isfinite(aValue) || std::fabs(aValue) >= 9223372036854775807.0)
            ConversionError(FloatToStr(aValue), "integer");
          // llround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
          return std::llround(aValue);
        } else if constexpr (std::is_same_v<T, QString>) {
          int64_t lResult = 0;
          // Only whole-number text converts: "42" and " -7 " succeed, while "4.2" and "1e3" throw.
          if (!ParseInt64(aValue, lResult))
            ConversionError(aValue, "integer");
          return lResult;
        } else
          return aValue.Day();
      },
      FValue);
}

bool TVariant::AsBoolean() const {
  return std::visit(
      [](const auto& aValue) -> bool {
        using T = std::decay_t<decltype(aValue)>;
        if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, TNull>)
          return false;
        else if constexpr (std::is_same_v<T, bool>)
          return aValue;
        else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t> ||
                           std::is_same_v<T, double>)
          return aValue != 0;
        else if constexpr (std::is_same_v<T, QString>) {
          // After trimming, true and false are matched in any case. Any other text must read as a
          // float in the user's notation and is true when non-zero, so "0" gives false and "2,5"
          // with a comma separator gives true.
          const QString lText = aValue.trimmed();
          if (lText.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
          if (lText.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
          double lNumber = 0;
          if (!ParseDouble(lText, lNumber))
            ConversionError(aValue, "boolean");
          return lNumber != 0;
        } else
          return aValue.MSecs() != 0;
      },
      FValue);
}

double TVariant::AsDouble() const {
  return std::visit(
      [](const auto& aValue) -> double {
        using T = std::decay_t<decltype(aValue)>;
        if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, TNull>)
          return 0;
        else if constexpr (std::is_same_v<T, bool>)
          return aValue ? -1 : 0;
        else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t>)
          return static_cast<double>(aValue);
        else if constexpr (std::is_same_v<T, double>)
          return aValue;
        else if constexpr (std::is_same_v<T, QString>) {
          double lResult = 0;
          if (!ParseDouble(aValue, lResult))
            ConversionError(aValue, "floating point");
          return lResult;
        } else
          return aValue.AsDays();
      },
      FValue);
}

bool TVariant::operator==(const TVariant& aOther) const {
  // Two integers compare by value whatever their width, so int32 5 equals int64 5. Every other
  // pair goes to std::variant's equality, which is false when the held kinds differ, so int 1 and
  // double 1.0 are unequal.
  const auto lInteger = [](const TValue& aValue) -> std::optional<int64_t> {
    if (const auto* l32 = std::get_if<int32_t>(&aValue))
      return *l32;
    if (const auto* l64 = std::get_if<int64_t>(&aValue))
      return *l64;
    return std::nullopt;
  };
  const auto lLeft = lInteger(FValue);
  const auto lRight = lInteger(aOther.FValue);
  if (lLeft && lRight)
    return *lLeft == *lRight;
  return FValue == aOther.FValue;
}
