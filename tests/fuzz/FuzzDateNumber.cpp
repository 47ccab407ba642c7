// The runtime's scanners and patterns for dates, times and numbers: TryStrToDate,
// TryStrToTime, TryStrToDateTime, TryStrToInt and TryStrToInt64 on the text, FormatDateTime
// and FormatFloat with the text as their pattern. Under German and invariant settings.
#include "Qel.Rtl.DateFormat.h"
#include "Qel.Rtl.FloatFormat.h"
#include "Qel.Rtl.SysUtils.h"
#include "QelFuzz.h"

#include <array>
#include <cstring>

namespace {

void CheckDates(const QString& aText, const TFormatSettings& aSettings) {
  TDateTime lDate;
  if (TryStrToDate(aText, lDate, aSettings)) {
    QEL_FUZZ_EXPECT(lDate.MSecOfDay() == 0);
    // A date read writes in the short format and reads back as the same day.
    const QString lWritten = FormatDateTime(aSettings.ShortDateFormat, lDate, aSettings);
    TDateTime lBack;
    QEL_FUZZ_EXPECT(TryStrToDate(lWritten, lBack, aSettings));
    QEL_FUZZ_EXPECT(lBack == lDate);
  }
  TDateTime lTime;
  if (TryStrToTime(aText, lTime, aSettings))
    QEL_FUZZ_EXPECT(lTime.Day() == 0);
  TDateTime lDateTime;
  if (TryStrToDateTime(aText, lDateTime, aSettings)) {
    TDateTime lDay;
    QEL_FUZZ_EXPECT(TryStrToDate(FormatDateTime(aSettings.ShortDateFormat, lDateTime, aSettings),
                                 lDay, aSettings));
  }
}

void CheckIntegers(const QString& aText) {
  int64_t lValue64 = 0;
  const bool lIs64 = TryStrToInt64(aText, lValue64);
  QEL_FUZZ_EXPECT(IsInteger(aText) == lIs64);
  if (lIs64) {
    int64_t lBack = 0;
    QEL_FUZZ_EXPECT(TryStrToInt64(QString::number(lValue64), lBack) && lBack == lValue64);
  }
  int lValue = 0;
  if (TryStrToInt(aText, lValue))
    QEL_FUZZ_EXPECT(lIs64 && lValue64 == lValue);
}

// A value of the whole date range (years 1 to 9999) from the first bytes.
TDateTime DateValue(const uint8_t* aData, size_t aSize) {
  uint64_t lBits = 0;
  std::memcpy(&lBits, aData, std::min(aSize, sizeof lBits));
  constexpr int64_t cFirst = -693593LL * TDateTime::cMSecsPerDay; // 0001-01-01
  constexpr int64_t cSpan = 3652059LL * TDateTime::cMSecsPerDay;  // up to 9999-12-31
  return TDateTime::FromMSecs(cFirst + static_cast<int64_t>(lBits % cSpan));
}

double FloatValue(const uint8_t* aData, size_t aSize) {
  double lValue = 0;
  std::memcpy(&lValue, aData, std::min(aSize, sizeof lValue));
  return lValue;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QelFuzzPinSettings();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  static const std::array<TFormatSettings, 2> cSettings = {TFormatSettings::German(),
                                                           TFormatSettings::Invariant()};
  const QString lText = QelFuzzText(aData, aSize);
  for (const TFormatSettings& lSettings : cSettings) {
    CheckDates(lText, lSettings);
    FormatDateTime(lText, DateValue(aData, aSize), lSettings);
    FormatFloat(lText, FloatValue(aData, aSize), lSettings);
  }
  CheckIntegers(lText);
  return 0;
}
