#pragma once
// printf-style message templates of the runtime. Dates and times as text are in
// Qel.Rtl.DateFormat.h, floats as text in Qel.Rtl.FloatFormat.h.

#include "Qel.Rtl.FormatSettings.h"
#include "Qel.Rtl.VarRec.h"

#include <QString>

// Fills a template: %[index:][-][width][.precision]type with the types d, u, x, e, f, g,
// n, m, p, s; "*" takes width or precision from the arguments; "%%" is one percent sign.
// An argument of the wrong kind or a missing argument raises EConvertError.
QString Format(const QString& aTemplate, const TVarRecs& aArgs);
QString Format(const QString& aTemplate, const TVarRecs& aArgs, const TFormatSettings& aSettings);
