/*
 * Holds the updater's schedule (a check interval in hours, a daily time range and a set of
 * weekdays) along with the fetch protocol. It keeps all but the protocol in the ini's fixed
 * "DEFAULT" section, whatever section the caller names. Setters go through the base Change, so a
 * differing value marks the item as updated. The time range and the protocol are compared through
 * a caption and an int32_t copy, because Change has no overload for their types.
 */
#include "Qel.Shared.Config.Updater.Data.h"

#include "Qel.Rtl.SysUtils.h"

namespace {
const QString cSection = QStringLiteral("DEFAULT");
const QString cEveryHours = QStringLiteral("UpdateCheckEveryHours");
const QString cStartTime = QStringLiteral("checkStartTime");
const QString cEndTime = QStringLiteral("checkEndTime");
const QString cWeekdays = QStringLiteral("weekdays_update");
} // namespace

TConfigUpdaterData::TConfigUpdaterData(TCreateKey, TFileData* aFile)
    : TIniData(aFile, QStringLiteral("Updater")) {}

void TConfigUpdaterData::SetTimeRange(const TTimeRange& aValue) {
  // The old caption goes into a local because Change assigns the new caption to its first
  // argument. Only the change count matters here, and the range itself is assigned afterwards.
  QString lCaption = FTimeRange.GetCaption();
  Change(lCaption, aValue.GetCaption());
  FTimeRange = aValue;
}

QString TConfigUpdaterData::GetWeekdaysCaption() const {
  QStringList lCaptions;
  // The loop walks the ordinals from Monday to Sunday, so the captions come out Monday first
  // whatever order the set was built in.
  for (int lDay = wdMonday; lDay <= wdSunday; ++lDay)
    if (FWeekdays.Contains(static_cast<TWeekDay>(lDay)))
      lCaptions << QString::fromLatin1(cWeekDayData[lDay].Caption);
  return ToCommaText(lCaptions);
}

bool TConfigUpdaterData::GetActive() const {
  // Both conditions must hold: a weekday outside the set gives false even inside the time range.
  return FWeekdays.Contains(TWeekdayUtils::GetWeekday(Now())) && FTimeRange.GetActive();
}

bool TConfigUpdaterData::LoadFromIni(const QString& aSection, TIniFile* aIni) {
  if (!TIniData::LoadFromIni(aSection, aIni))
    return false;
  // Defaults for missing keys are every 2 hours, from 18:00 to 06:00, a range that runs past
  // midnight.
  FUpdateCheckEveryHours = aIni->ReadInteger(cSection, cEveryHours, 2);
  // The range's has-data flag stays as it is.
  FTimeRange.FFrom = aIni->ReadTime(cSection, cStartTime, EncodeTime(18, 0, 0, 0));
  FTimeRange.FTo = aIni->ReadTime(cSection, cEndTime, EncodeTime(6, 0, 0, 0));
  FWeekdays = TWeekdayUtils::StringToWeekdays(aIni->ReadString(cSection, cWeekdays, QString()));
  return true;
}

bool TConfigUpdaterData::SaveToIni(const QString& aSection, TIniFile* aIni) {
  if (!TIniData::SaveToIni(aSection, aIni))
    return false;
  aIni->WriteInteger(cSection, cEveryHours, FUpdateCheckEveryHours);
  aIni->WriteTime(cSection, cStartTime, FTimeRange.FFrom);
  aIni->WriteTime(cSection, cEndTime, FTimeRange.FTo);
  aIni->WriteString(cSection, cWeekdays, TWeekdayUtils::WeeskdaysToString(FWeekdays));
  return true;
}

void TConfigUpdaterData::SetTcpProtocol(TConfigTCPProtocol aValue) {
  // This follows the same pattern as SetTimeRange: the enum goes to Change as an int32_t copy, and
  // the field is then assigned directly.
  int32_t lValue = FTcpProtocol;
  Change(lValue, static_cast<int32_t>(aValue));
  FTcpProtocol = aValue;
}
