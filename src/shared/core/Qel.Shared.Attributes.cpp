/*
 * Implements the name helpers and value conversions that the generated field accessors call.
 * Column and JSON names are derived from a field's declared name, and date-times are written to
 * JSON as ISO text. Variants are converted with checks to date-times and to bounded integers.
 * Conversion failures raise EConvertError or ERangeError, which TData::Assign rethrows with the
 * field's name attached.
 */
#include "Qel.Shared.Attributes.h"

#include "Qel.Rtl.DateFormat.h"
#include "Qel.Rtl.Exceptions.h"

#include <QRegularExpression>
#include <cmath>

QString TRTTIFieldHelper::GetFieldName(const TFieldInfo& aField) {
  if (aField.Attribute)
    return aField.Attribute->Name();
  // Without a marker, the first character is dropped unconditionally, whether or not it is an F.
  return aField.Name.mid(1);
}

QString TRTTIFieldHelper::GetJsonName(const TFieldInfo& aField) {
  // Only a leading capital F is stripped. A name of just "F" gives an empty name, which is
  // returned as it is.
  QString lName = aField.Name.startsWith(u'F') ? aField.Name.mid(1) : aField.Name;
  if (!lName.isEmpty())
    lName[0] = lName[0].toLower();
  return lName;
}

QString DateTimeToJsonText(TDateTime aValue) {
  int lYear = 0, lMonth = 0, lDay = 0, lHour = 0, lMin = 0, lSec = 0, lMSec = 0;
  DecodeDate(aValue, lYear, lMonth, lDay);
  DecodeTime(aValue, lHour, lMin, lSec, lMSec);
  // Every part has a fixed width and milliseconds always take three digits, so the text always has
  // the same length and ends in "Z".
  return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", lYear, lMonth, lDay, lHour, lMin,
                           lSec, lMSec);
}

bool JsonTextToDateTime(const QString& aText, TDateTime& aValue) {
  // The zone is accepted but not applied: the text carries the stored value as it is.
  static const QRegularExpression cIso(QStringLiteral(
      R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)?)"
      R"((?:Z|[+-]\d{2}(?::?\d{2})?)?$)"));
  const QRegularExpressionMatch lMatch = cIso.match(aText.trimmed());
  if (!lMatch.hasMatch())
    return false;
  // Absent optional groups capture empty text, which toInt turns into 0. A bare date therefore
  // gives midnight, and missing seconds give 0.
  const auto lNumber = [&](int aGroup) { return lMatch.captured(aGroup).toInt(); };
  // The fraction is padded with two zeros and cut to three digits: ".5" gives 500 ms, ".12" gives
  // 120, ".123456" gives 123, and no fraction gives 0.
  const int lMSec = (lMatch.captured(7) + QStringLiteral("00")).left(3).toInt();
  TDateTime lDate;
  TDateTime lTime;
  // The encoders reject parts the pattern's digit groups still let through, such as month 13, and
  // the whole parse then returns false with aValue untouched.
  if (!TryEncodeDate(lNumber(1), lNumber(2), lNumber(3), lDate) ||
      !TryEncodeTime(lNumber(4), lNumber(5), lNumber(6), lMSec, lTime))
    return false;
  aValue = lDate + lTime;
  return true;
}

TDateTime VariantToDateTime(const TVariant& aValue) {
  return std::visit(
      [&](const auto& aItem) -> TDateTime {
        using T = std::decay_t<decltype(aItem)>;
        if constexpr (std::is_same_v<T, TDateTime>)
          return aItem;
        else if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, TVariant::TNull>)
          return TDateTime();
        else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t> ||
                           std::is_same_v<T, double>) {
          TDateTime lResult;
          // Numbers are taken as a count of days; a count TryFromDays cannot represent raises
          // EConvertError with the variant's text.
          if (!TDateTime::TryFromDays(static_cast<double>(aItem), lResult))
            throw EConvertError(
                QStringLiteral("'%1' is not a valid date and time").arg(aValue.AsString()));
          return lResult;
        } else if constexpr (std::is_same_v<T, QString>) {
          TDateTime lResult;
          if (!TryStrToDateTime(aItem, lResult))
            throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(aItem));
          return lResult;
        } else
          throw EConvertError(
              QStringLiteral("'%1' is not a valid date and time").arg(aValue.AsString()));
      },
      aValue.Value());
}

int64_t VariantToRange(const TVariant& aValue, int64_t aMin, int64_t aMax) {
  // The bounds are inclusive at both ends: for an int8_t field, -128 and 127 pass and 128 raises.
  const int64_t lValue = aValue.AsInt64();
  if (lValue < aMin || lValue > aMax)
    throw ERangeError(QStringLiteral("%1 is not within %2 .. %3").arg(lValue).arg(aMin).arg(aMax));
  return lValue;
}
