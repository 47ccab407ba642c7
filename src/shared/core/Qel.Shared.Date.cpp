/*
 * Holds time-of-day and date ranges, filled from values or from two texts parsed in the user's
 * locale. For a time range it decides whether the current moment falls inside it and logs each
 * decision.
 */
#include "Qel.Shared.Date.h"

#include "Qel.Rtl.DateFormat.h"
// Up a floor, by design: the helpers report through the logger.
#include "Qel.Shared.Logging.h"

void TTimeRange::Init(bool aHasData, TTime aFrom, TTime aTo) {
  FHasData = aHasData;
  FFrom = aFrom;
  FTo = aTo;
}

// Both texts must parse. If either fails, the range is marked as having no data and gets default
// times.
void TTimeRange::Init(const QString& aFrom, const QString& aTo) {
  TDateTime lFrom, lTo;
  if (TryStrToTime(aFrom, lFrom) && TryStrToTime(aTo, lTo))
    Init(true, lFrom, lTo);
  else
    Init(false, TTime(), TTime());
}

bool TTimeRange::GetActive() const {
  const TDateTime lNow = Now();
  const TDateTime lToday = DateOf(lNow);
  const TDateTime lFromTime = TimeOf(FFrom);
  const TDateTime lToTime = TimeOf(FTo);
  TDateTime lFrom = lToday + lFromTime;
  TDateTime lTo = lToday + lToTime;
  bool lResult;
  // Equal ends always count as active. The shifts below only widen the logged window to one day
  // around now.
  if (lFrom == lTo) {
    lResult = true;
    if (lFrom > lNow)
      lFrom = IncDay(lFrom, -1);
    else
      lTo = IncDay(lTo, 1);
    TLogging::Add(nullptr, QString(),
                  QStringLiteral("Timer-Range is ident --> Time-Range is active!"), ltInformation);
  } else if (lFromTime < lToTime) {
    lResult = lNow >= lFrom && lNow <= lTo;
  } else {
    // Here the start is later than the end, so the range spans midnight. With 22:00-06:00 and now
    // 23:00, the window today 22:00 to tomorrow 06:00 matches. At 03:00 that window fails and the
    // window yesterday 22:00 to today 06:00 matches.
    lTo = IncDay(lToday, 1) + lToTime;
    lResult = lNow >= lFrom && lNow <= lTo;
    if (!lResult) {
      lFrom = IncDay(lToday, -1) + lFromTime;
      lTo = lToday + lToTime;
      lResult = lNow >= lFrom && lNow <= lTo;
    }
  }
  TLogging::SuccessError(lResult,
                         u'"' + TimeToStr(FFrom) + u'-' + TimeToStr(FTo) +
                             QStringLiteral("\" is in Time-Range: \"") + DateTimeToStr(lFrom) +
                             u'-' + DateTimeToStr(lTo) + u'"',
                         nullptr, QString());
  return lResult;
}

QString TTimeRange::GetCaption() const {
  if (FFrom == FTo)
    return TimeToStr(FFrom);
  const TTime lFirst = TimeOf(FFrom) < TimeOf(FTo) ? FFrom : FTo;
  const TTime lLast = lFirst == FFrom ? FTo : FFrom;
  return TimeToStr(lFirst) + u'-' + TimeToStr(lLast);
}

void TDateRange::Init(bool aHasData, TDate aFrom, TDate aTo) {
  FHasData = aHasData;
  FFrom = aFrom;
  FTo = aTo;
}

void TDateRange::Init(const QString& aFrom, const QString& aTo) {
  TDateTime lFrom, lTo;
  if (TryStrToDate(aFrom, lFrom) && TryStrToDate(aTo, lTo))
    Init(true, lFrom, lTo);
  else
    Init(false, TDate(), TDate());
}
