// Log records: cleaning, repeats, continuation records and the line format.
#include "Qel.Os.Process.h"
#include "Qel.Rtl.Exceptions.h"
#include "Qel.Shared.Logging.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Stub whose QEL_CLASS arguments, joined by a dot, form the "Qel.Shared.Files.Data.TFileDataList"
// part of the expected sender labels.
class TFileDataListStub : public TObject {
  QEL_CLASS("Qel.Shared.Files.Data", TFileDataList)
};

// Line breaks become blanks and double quotes become single quotes, while tabs stay. Runs of
// blanks shrink: five to three, four and three to two. For example, "x\r\n\r\ny" keeps two blanks,
// and a lone trailing CR turns into a blank.
TEST(LoggingRecord, CleaningOfTexts) {
  const struct {
    const char* Text;
    const char* Clean;
  } cCases[] = {
      {"a\r\nb", "a b"},
      {"a     b", "a   b"},
      {"a    b", "a  b"},
      {"a   b", "a  b"},
      {"say \"hi\"", "say 'hi'"},
      {"tab\there", "tab\there"},
      {"line1\nline2", "line1 line2"},
      {"a \nb", "a b"},
      {"x\r\n\r\ny", "x  y"},
      {"end \"\r", "end ' "},
      {"plain text", "plain text"},
  };
  for (const auto& c : cCases) {
    // A new list per case, so no case is checked as a repeat of the case before it.
    TLoggingDataList lList;
    const TLoggingData& lData =
        lList.Add(nullptr, QString(), QString::fromUtf8(c.Text), QString(), ltInformation);
    EXPECT_EQ(lData.FText, QString::fromUtf8(c.Clean)) << c.Text;
  }
}

// The label is "[unit.class.method] " with a trailing blank. Without a sender it is the trimmed
// method alone, and with neither sender nor method it is empty. Double quotes inside become single
// quotes.
TEST(LoggingRecord, SenderLabel) {
  const TFileDataListStub lSender;
  EXPECT_EQ(TLoggingUtils::SenderMethodToStr(&lSender, QStringLiteral("GetTempFileName")),
            QStringLiteral("[Qel.Shared.Files.Data.TFileDataList.GetTempFileName] "));
  EXPECT_EQ(TLoggingUtils::SenderMethodToStr(&lSender, QString()),
            QStringLiteral("[Qel.Shared.Files.Data.TFileDataList] "));
  EXPECT_EQ(TLoggingUtils::SenderMethodToStr(nullptr, QStringLiteral(" Run ")),
            QStringLiteral("[Run] "));
  EXPECT_EQ(TLoggingUtils::SenderMethodToStr(nullptr, QString()), QString());
  EXPECT_EQ(TLoggingUtils::SenderMethodToStr(nullptr, QStringLiteral("Open(\"x\")")),
            QStringLiteral("[Open('x')] "));
  // Labels are kept per thread for a few places: taken in turn from more places than are
  // kept, each call still gets its own label.
  for (int lRound = 0; lRound < 3; ++lRound)
    for (int i = 0; i < 11; ++i) {
      const QString lMethod = QStringLiteral("M%1").arg(i);
      // Odd values of i pass the stub sender, even values pass none. Each label must match its own
      // call even after eleven different places.
      EXPECT_EQ(TLoggingUtils::SenderMethodToStr(i % 2 ? &lSender : nullptr, lMethod),
                i % 2 ? QStringLiteral("[Qel.Shared.Files.Data.TFileDataList.%1] ").arg(lMethod)
                      : QStringLiteral("[%1] ").arg(lMethod));
    }

  // A record cleans the label once more: runs of blanks shrink twice.
  EXPECT_EQ(TLoggingUtils::SenderMethodToStr(nullptr, QStringLiteral("a   b")),
            QStringLiteral("[a  b] "));
  // Add cleans the label again, so three blanks become two in the label and then one in the
  // record: "[a b] ".
  TLoggingDataList lList;
  EXPECT_EQ(
      lList.Add(nullptr, QStringLiteral("a   b"), QStringLiteral("t"), QString(), ltNone).FSender,
      QStringLiteral("[a b] "));
}

TEST(LoggingRecord, RecordCarriesCallerAndMoment) {
  const TDateTime lMoment = EncodeDateTime(2026, 1, 5, 14, 3, 7, 123);
  // Fixes the clock so that the record's moment can be compared exactly. It is reset right after
  // Add so the tests that follow see the real clock.
  SetNowOverride(lMoment);
  TLoggingDataList lList;
  const TLoggingData lData = lList.Add(nullptr, QStringLiteral("M"), QStringLiteral("text"),
                                       QStringLiteral(" trace\r\n  "), ltWarning);
  SetNowOverride(std::nullopt);
  EXPECT_EQ(lData.FDateTime, lMoment);
  EXPECT_EQ(lData.FProcessID, GetCurrentProcessId());
  EXPECT_EQ(lData.FThreadID, GetCurrentThreadId());
  EXPECT_EQ(lData.FTyp, ltWarning);
  EXPECT_EQ(lData.FTrace, QStringLiteral(" trace\r\n  ")); // the trace is kept as given
  EXPECT_TRUE(lData.FTraceFile.isEmpty());
  EXPECT_GT(lData.FSpaceUsed, 0u);
  EXPECT_FALSE(lData.FIsPrevious);
}

// A record counts as a repeat of the record before it only when it has the same thread, sender and
// type, and the same text ignoring case. If it carries a trace, the trace must also match ignoring
// case.
TEST(LoggingRecord, RepeatRule) {
  TLoggingDataList lList;
  const auto lAdd = [&](const char* aText, TLogTyp aTyp = ltInformation, const char* aTrace = "",
                        const char* aMethod = "M") {
    return lList
        .Add(nullptr, QString::fromUtf8(aMethod), QString::fromUtf8(aText),
             QString::fromUtf8(aTrace), aTyp)
        .FIsPrevious;
  };
  EXPECT_FALSE(lAdd("Copy done"));
  EXPECT_TRUE(lAdd("COPY DONE"));                      // letter case does not count
  EXPECT_FALSE(lAdd("Copy done", ltSuccess));          // another type
  EXPECT_FALSE(lAdd("Copy done", ltSuccess, "", "N")); // another sender
  EXPECT_TRUE(lAdd("Copy done", ltSuccess, "", "N"));
  EXPECT_TRUE(lAdd("Copy done", ltSuccess, "", "N"));         // repeats of repeats too
  EXPECT_FALSE(lAdd("Copy done", ltSuccess, "trace A", "N")); // a trace must match when given
  EXPECT_TRUE(lAdd("Copy done", ltSuccess, "TRACE a", "N"));
  EXPECT_TRUE(lAdd("Copy done", ltSuccess, "", "N")); // no trace: not compared

  // The same text from another thread is no repeat.
  bool lOtherThread = true;
  // Joined before lOtherThread is read, so the write from the thread is visible.
  std::thread([&] { lOtherThread = lAdd("Copy done", ltSuccess, "", "N"); }).join();
  EXPECT_FALSE(lOtherThread);
}

TEST(LoggingRecord, ContinuationRecord) {
  TLoggingDataList lList;
  // On an empty list there is nothing to continue, so no record is added.
  lList.AddContinuing();
  EXPECT_EQ(lList.Count(), 0);

  lList.Add(nullptr, QStringLiteral("Loop"), QStringLiteral("working"), QStringLiteral("details"),
            ltWarning);
  SetNowOverride(EncodeDate(2030, 1, 1));
  // The continuation copies sender, type and repeat flag from the last record. It takes the
  // current moment, an empty trace and the text "continuing...".
  lList.AddContinuing();
  SetNowOverride(std::nullopt);
  ASSERT_EQ(lList.Count(), 2);
  const TLoggingData& lLast = lList.Last();
  EXPECT_EQ(lLast.FText, QStringLiteral("continuing..."));
  EXPECT_TRUE(lLast.FTrace.isEmpty());
  EXPECT_EQ(lLast.FDateTime, EncodeDate(2030, 1, 1));
  EXPECT_EQ(lLast.FSender, lList[0].FSender);
  EXPECT_EQ(lLast.FTyp, ltWarning);
  EXPECT_EQ(lLast.FIsPrevious, lList[0].FIsPrevious);
}

// A line has seven tab-separated fields: UTC time with milliseconds and Z, process and thread ids,
// type caption, sender, text, used memory and trace file. 13107200 bytes / 1048576 = 12.5, giving
// "12.5MB".
TEST(LoggingRecord, LineFormat) {
  TLoggingData lData;
  lData.FDateTime = EncodeDateTime(2026, 1, 5, 14, 3, 7, 123);
  lData.FProcessID = 4711;
  lData.FThreadID = 4712;
  lData.FTyp = ltInformation;
  lData.FSender = QStringLiteral("[Qel.Shared.Files.Data.TFileDataList.GetTempFileName] ");
  lData.FText = QStringLiteral("the message");
  lData.FSpaceUsed = 13107200;
  EXPECT_EQ(lData.GetAsString(),
            QStringLiteral("2026-01-05T14:03:07.123Z\t[PID:4711;TID:4712]\t[Inf]\t"
                           "[Qel.Shared.Files.Data.TFileDataList.GetTempFileName] \tthe "
                           "message\tUsedMemory:12.5MB\t"));
  const QStringList lFields = lData.GetAsString().split(u'\t');
  EXPECT_EQ(lFields.size(), 7);

  lData.FTyp = ltNone;
  lData.FSender.clear();
  lData.FTraceFile = QStringLiteral("/p/Log/2026/01/05/0000000000.trc");
  EXPECT_EQ(lData.GetAsString(),
            QStringLiteral("2026-01-05T14:03:07.123Z\t[PID:4711;TID:4712]\t\t\tthe message\t"
                           "UsedMemory:12.5MB\t/p/Log/2026/01/05/0000000000.trc"));

  lData.FText = QStringLiteral("a\tb");
  // A text that contains a tab is quoted, so the field count stays intact.
  EXPECT_TRUE(lData.GetAsString().contains(QStringLiteral("\t\"a\tb\"\t")));

  lData.FIsPrevious = true;
  // A repeat formats to an empty string, which matches the single written line for repeats in one
  // pass.
  EXPECT_EQ(lData.GetAsString(), QString());
}

TEST(LoggingRecord, LineOfARecordBeforeYear1000IsPadded) {
  TLoggingData lData;
  lData.FDateTime = EncodeDateTime(999, 2, 3, 4, 5, 6, 7);
  lData.FText = QStringLiteral("x");
  // Years below 1000 are padded to four digits.
  EXPECT_TRUE(lData.GetAsString().startsWith(QStringLiteral("0999-02-03T04:05:06.007Z\t")));
}

TEST(LoggingUtils, LogTypTexts) {
  const struct {
    TLogTyp Typ;
    const char* Text;
  } cCases[] = {{ltNone, ""},          {ltRunTime, "[Run]"},  {ltInformation, "[Inf]"},
                {ltSuccess, "[Succ]"}, {ltWarning, "[Warn]"}, {ltError, "[Err]"},
                {ltExcept, "[Expt]"}};
  for (const auto& c : cCases) {
    EXPECT_EQ(TLoggingUtils::LogTypToText(c.Typ), QString::fromUtf8(c.Text));
    if (c.Typ != ltNone) {
      // The caption is found anywhere in the text and ignoring case, so "x [warn]" gives
      // ltWarning.
      EXPECT_EQ(
          TLoggingUtils::LogTypFromText(QStringLiteral("x ") + QString::fromUtf8(c.Text).toLower()),
          c.Typ);
    }
  }
  EXPECT_EQ(TLoggingUtils::LogTypFromText(QStringLiteral("a line [warn] here")), ltWarning);
  EXPECT_EQ(TLoggingUtils::LogTypFromText(QStringLiteral("no caption")), ltNone);
  EXPECT_EQ(TLoggingUtils::LogTypFromText(QString()), ltNone);
  // The first type in order wins.
  EXPECT_EQ(TLoggingUtils::LogTypFromText(QStringLiteral("[Err] then [Inf]")), ltInformation);

  TLoggingData lData;
  lData.FTyp = ltError;
  lData.FText = QStringLiteral("x");
  // A formatted line reads back as its own type, so the caption field can be parsed again.
  EXPECT_EQ(TLoggingUtils::LogTypFromText(lData.GetAsString()), ltError);
}

TEST(LoggingUtils, BuildMethodNameWithTexts) {
  EXPECT_EQ(TLoggingUtils::BuildMethodName(QStringLiteral("Connect")), QStringLiteral("Connect"));
  EXPECT_EQ(TLoggingUtils::BuildMethodName(QStringLiteral("Connect"), QStringList{}),
            QStringLiteral("Connect"));
  // An empty or missing list gives the bare name. Otherwise the parameters are joined by commas in
  // parentheses: "my host" and "a,b" are quoted, "21" stays bare and an empty text leaves an empty
  // slot.
  EXPECT_EQ(TLoggingUtils::BuildMethodName(QStringLiteral("Connect"), QStringList{"my host", "21"}),
            QStringLiteral("Connect('my host',21)"));
  // A double quote inside a text appears as two single quotes.
  EXPECT_EQ(
      TLoggingUtils::BuildMethodName(QStringLiteral("Copy"), QStringList{"a,b", "say \"x\"", ""}),
      QStringLiteral("Copy('a,b','say ''x''',)"));
}

TEST(LoggingUtils, BuildMethodNameWithTaggedValues) {
  const TFileDataListStub lObject;
  const TVarRecs lParams = {
      42,
      true,
      'c',
      1.5,
      "pchar",
      &lObject,
      TFileDataListStub::ClassRef(),
      QChar(u'w'),
      u"pwide",
      std::string("ansi"),
      int64_t(1) << 40,
      QStringLiteral("unicode"),
      TVarRec::OfKind(vtInterface),
      TVarRec::OfKind(vtString, QStringLiteral("short")),
      TVarRec::OfKind(vtWideString, QStringLiteral("wide")),
      static_cast<const void*>(&lObject),
      TVarRec::OfKind(vtCurrency),
      TVariant(1),
      TVarRec::OfKind(static_cast<TVarType>(99)),
      static_cast<const TObject*>(nullptr),
  };
  // Booleans become True, objects Object(class) and class references Class(class). 1 << 40 prints
  // as 1099511627776 and a null object as Object(nil). Kinds the function does not render give a
  // quoted "Unsupported VType: n" entry carrying the kind's number.
  EXPECT_EQ(
      TLoggingUtils::BuildMethodName(QStringLiteral("M"), lParams),
      QStringLiteral("M(42,True,c,1.5,pchar,Object(TFileDataList),Class(TFileDataList),w,pwide,"
                     "ansi,1099511627776,"
                     "unicode,Interface,short,wide,'Unsupported VType: 5','Unsupported VType: 12',"
                     "'Unsupported VType: 13','Unsupported VType: 99',Object(nil))"));
}

TEST(LoggingUtils, RunTimeToStr) {
  const QString lText = TLoggingUtils::RunTimeToStr(0, 5);
  // A first argument of UINT64_MAX makes RunTimeToStr throw EOverflow instead of printing a value.
  EXPECT_TRUE(lText.endsWith(QStringLiteral("ms; Count: 5"))) << lText.toStdString();
  EXPECT_THROW(TLoggingUtils::RunTimeToStr(UINT64_MAX, 1), EOverflow);
}

} // namespace
