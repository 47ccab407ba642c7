// The scoped run-time entry: written when the scope is left, whichever way, with the count
// and method text the method gave it; nothing for a short run.
#include "Qel.Rtl.Exceptions.h"
#include "Qel.Shared.Logging.h"
#include "QelLogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

class TTimedSender : public TObject {
  QEL_CLASS("Qel.Test", TTimedSender)
};

// Clearly above the 16 ms below which no entry is written.
void RunLong() {
  // Forty milliseconds is well above the threshold, so a slow scheduler cannot pull the run below
  // it. The later check that the entry reports at least 40 ms relies on this same sleep.
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
}

enum class TWayOut { EndOfScope, EarlyReturn, Exception };

// A method that times itself and leaves the way asked for, after running long enough.
bool TimedMethod(const TObject* aSender, TWayOut aWayOut) {
  // The count starts at 0. Only the normal path reaches SetCount(5), so an early return or an
  // exception leaves an entry that says "Count: 0".
  TLogRunTime lRunTime(aSender, QStringLiteral("Timed"), 0);
  RunLong();
  if (aWayOut == TWayOut::EarlyReturn)
    return false;
  if (aWayOut == TWayOut::Exception)
    throw Exception(QStringLiteral("failed midway"));
  lRunTime.SetCount(5);
  return true;
}

class LoggingRunTime : public ::testing::Test {
protected:
  TLogCapture FLog;
};

// Every case clears the capture first, so each way out must produce exactly one run-time record on
// its own.
TEST_F(LoggingRunTime, EveryWayOutWritesOneEntry) {
  struct TCase {
    TWayOut FWayOut;
    const char* FCountText;
  };
  // Only EndOfScope is expected to report 5. The other two leave before SetCount and keep the 0
  // given at construction.
  const TCase lCases[] = {{TWayOut::EndOfScope, "ms; Count: 5"},
                          {TWayOut::EarlyReturn, "ms; Count: 0"},
                          {TWayOut::Exception, "ms; Count: 0"}};
  const TTimedSender lSender;
  for (const TCase& lCase : lCases) {
    // Failures are tagged with the case's ordinal, 0, 1 or 2, so a failing way out can be told
    // apart.
    SCOPED_TRACE(static_cast<int>(lCase.FWayOut));
    FLog.Clear();
    try {
      TimedMethod(&lSender, lCase.FWayOut);
      // This is reached only when nothing was thrown. It fails if the Exception case ever returned
      // normally.
      EXPECT_NE(lCase.FWayOut, TWayOut::Exception);
    } catch (const Exception& e) {
      EXPECT_EQ(lCase.FWayOut, TWayOut::Exception);
      EXPECT_EQ(e.Message(), QStringLiteral("failed midway"));
    }
    const auto lRecords = FLog.Records();
    ASSERT_EQ(lRecords.size(), 1u);
    EXPECT_EQ(lRecords[0].FTyp, ltRunTime);
    EXPECT_EQ(lRecords[0].FSender, QStringLiteral("[Qel.Test.TTimedSender.Timed] "));
    EXPECT_TRUE(lRecords[0].FText.endsWith(QString::fromLatin1(lCase.FCountText)))
        << lRecords[0].FText.toStdString();
  }
}

TEST_F(LoggingRunTime, ReportsTheCountTextAndTraceItWasGiven) {
  {
    // With no count argument the entry reports "Count: 1" and an empty trace, as the checks below
    // expect.
    const TLogRunTime lRunTime(nullptr, QStringLiteral("Default"));
    RunLong();
  }
  {
    TLogRunTime lRunTime(nullptr, QStringLiteral("Open"), 0, QStringLiteral("SELECT 1"));
    RunLong();
    lRunTime.SetCount(12345);
    // The method text is replaced after construction. The entry then shows the late text as its
    // sender, not "Open".
    lRunTime.SetMethod(QStringLiteral("Open(known at the end)"));
  }
  const auto lRecords = FLog.Records();
  ASSERT_EQ(lRecords.size(), 2u);
  EXPECT_EQ(lRecords[0].FSender, QStringLiteral("[Default] "));
  EXPECT_TRUE(lRecords[0].FText.endsWith(QStringLiteral("ms; Count: 1")))
      << lRecords[0].FText.toStdString();
  EXPECT_TRUE(lRecords[0].FTrace.isEmpty());
  EXPECT_EQ(lRecords[1].FSender, QStringLiteral("[Open(known at the end)] "));
  EXPECT_TRUE(lRecords[1].FText.endsWith(QStringLiteral("ms; Count: 12345")))
      << lRecords[1].FText.toStdString();
  EXPECT_EQ(lRecords[1].FTrace, QStringLiteral("SELECT 1"));
  // The entry measures from construction: at least the time slept.
  bool lOk = false;
  // The code parses the text before the first 'm', so it relies on the text opening with the
  // number. For "43 ms; Count: 12345" it gets "43 " and then 43.
  const int lMs = lRecords[1].FText.section(u'm', 0, 0).trimmed().toInt(&lOk);
  EXPECT_TRUE(lOk) << lRecords[1].FText.toStdString();
  EXPECT_GE(lMs, 40);
}

TEST_F(LoggingRunTime, AShortRunWritesNothing) {
  // Neither pass sleeps, so both stay below the threshold. The thrown case shows that leaving
  // through an exception does not force an entry either.
  for (const TWayOut lWayOut : {TWayOut::EndOfScope, TWayOut::Exception}) {
    try {
      const TLogRunTime lRunTime(nullptr, QStringLiteral("Quick"));
      if (lWayOut == TWayOut::Exception)
        throw std::runtime_error("quick failure");
    } catch (const std::runtime_error&) {
    }
  }
  EXPECT_TRUE(FLog.Records().empty());
}

} // namespace
