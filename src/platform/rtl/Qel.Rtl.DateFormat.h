#pragma once
// Dates and times as text in the runtime's patterns, and read back from text.

#include "Qel.Rtl.DateTime.h"
#include "Qel.Rtl.FormatSettings.h"

#include <QString>

// Date and time patterns: yyyy yy m mm mmm mmmm d dd ddd dddd ddddd dddddd h hh n nn s ss
// z zzz c t tt am/pm a/p ampm, "/" and ":" as the settings' separators, text in quotes
// literal. An "m" right after an "h" means minutes.
QString FormatDateTime(const QString& aFormat, TDateTime aValue);
QString FormatDateTime(const QString& aFormat, TDateTime aValue, const TFormatSettings& aSettings);
QString DateToStr(TDateTime aValue);     // ShortDateFormat
QString TimeToStr(TDateTime aValue);     // LongTimeFormat
QString DateTimeToStr(TDateTime aValue); // "c"

// Parses a date in the order of ShortDateFormat with DateSeparator (two or three numbers;
// a missing year is the current one, two-digit years use the century window).
bool TryStrToDate(const QString& aText, TDateTime& aValue);
bool TryStrToDate(const QString& aText, TDateTime& aValue, const TFormatSettings& aSettings);
// Parses a time h[:n[:s[.z]]] with TimeSeparator and an optional AM/PM marker.
bool TryStrToTime(const QString& aText, TDateTime& aValue);
bool TryStrToTime(const QString& aText, TDateTime& aValue, const TFormatSettings& aSettings);
// A date, optionally followed by a blank and a time.
bool TryStrToDateTime(const QString& aText, TDateTime& aValue);
bool TryStrToDateTime(const QString& aText, TDateTime& aValue, const TFormatSettings& aSettings);
