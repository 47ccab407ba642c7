#pragma once
// Floats as text: the runtime's number patterns, its general float notation, and the
// notations behind Format's float conversions.

#include "Qel.Rtl.FormatSettings.h"

#include <QString>

// Number patterns: "0" digit, "#" optional digit, "." decimal separator, "," thousands,
// "E+"/"E-" exponent, quoted literals, up to three sections "positive;negative;zero".
QString FormatFloat(const QString& aFormat, double aValue);
QString FormatFloat(const QString& aFormat, double aValue, const TFormatSettings& aSettings);
// General format: up to 15 significant digits, no trailing zeros, exponent form when the
// exponent is below -4 or at least 15.
QString FloatToStr(double aValue);
QString FloatToStr(double aValue, const TFormatSettings& aSettings);

// The notations of Format's float conversions, kept here so that they share the decimal
// rounding of the number patterns. All of them write "NAN", "INF" and "-INF" for values
// without digits, and never a minus sign for a value that rounded to zero.
namespace FloatText {
// "%g": up to aPrecision (1 to 18) significant digits without trailing zeros; the exponent
// form "1.5E20" / "1E-5" when the value has more integer digits than aPrecision or is
// below 0.0001.
QString General(double aValue, int aPrecision, const TFormatSettings& aSettings);
// "%e": scientific notation "-d.dddE+ddd" with aPrecision (1 to 18) significant digits in
// all.
QString Exponent(double aValue, int aPrecision, const TFormatSettings& aSettings);
// "%f", "%n" and "%m": fixed notation with aDecimals decimals, grouped by the thousand
// separator when aThousands is set. A value with more than 18 integer digits falls back
// to the general notation with 15 digits, as the original runtime does.
QString FixedOrGeneral(double aValue, int aDecimals, const TFormatSettings& aSettings,
                       bool aThousands);
} // namespace FloatText
