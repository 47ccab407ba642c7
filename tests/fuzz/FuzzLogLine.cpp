// The log record: the cleaning of sender labels and texts, the line built from a record and
// its HTML form for the viewers. A log line is one line with a fixed number of fields,
// whatever the text held.
#include "Qel.Shared.Logging.h"
#include "QelFuzz.h"

namespace {

// A sender whose class the label names.
class TFuzzSender : public TObject {
  QEL_CLASS("Qel.Fuzz", TFuzzSender)
};

// The cleaning rule written out plainly: line breaks to blanks, double quotes to apostrophes,
// and each pair of blanks (taken from the left, after that mapping) to one blank.
QString ReferenceClean(const QString& aText) {
  QString lMapped = aText;
  for (QChar& c : lMapped)
    c = c == u'\r' || c == u'\n' ? QChar(u' ') : c == u'"' ? QChar(u'\'') : c;
  QString lResult;
  for (qsizetype i = 0; i < lMapped.size();) {
    lResult += lMapped[i];
    i += lMapped[i] == u' ' && i + 1 < lMapped.size() && lMapped[i + 1] == u' ' ? 2 : 1;
  }
  return lResult;
}

// The tabs that separate fields: those outside double quotes.
int FieldTabs(const QString& aLine) {
  int lTabs = 0;
  bool lQuoted = false;
  for (const QChar c : aLine) {
    if (c == u'"')
      lQuoted = !lQuoted;
    else if (c == u'\t' && !lQuoted)
      ++lTabs;
  }
  QEL_FUZZ_EXPECT(!lQuoted);
  return lTabs;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QelFuzzPinSettings();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  const QString lInput = QelFuzzText(aData, aSize);
  // The first line is the method, the rest the text.
  const qsizetype lBreak = lInput.indexOf(u'\n');
  const QString lMethod = lBreak < 0 ? QString() : lInput.left(lBreak);
  const QString lText = lBreak < 0 ? lInput : lInput.mid(lBreak + 1);

  const QString lClean = TLoggingUtils::CleanText(lText);
  QEL_FUZZ_EXPECT(lClean == ReferenceClean(lText));

  static const int cTabs = FieldTabs(
      TLoggingDataList::Build(nullptr, QString(), QString(), QString(), ltNone).GetAsString());
  const TFuzzSender lSender;
  const TLogTyp lTyp = static_cast<TLogTyp>(aSize % cLogTypCount);
  for (const TObject* lFrom :
       {static_cast<const TObject*>(nullptr), static_cast<const TObject*>(&lSender)}) {
    TLoggingDataList lList;
    // A copy: the next Add may move the records.
    const TLoggingData lData = lList.Add(lFrom, lMethod, lText, lText, lTyp);
    const QString lLine = lData.GetAsString();
    QEL_FUZZ_EXPECT(!lLine.contains(u'\n') && !lLine.contains(u'\r'));
    QEL_FUZZ_EXPECT(FieldTabs(lLine) == cTabs);
    // The same record again is a repeat and is not written twice.
    QEL_FUZZ_EXPECT(lList.Add(lFrom, lMethod, lText, QString(), lTyp).GetAsString().isEmpty());
    const QString lHtml = TLogging::HtmlLine(lData, lLine);
    QEL_FUZZ_EXPECT(!lHtml.isEmpty());
  }
  const TLogTyp lRead = TLoggingUtils::LogTypFromText(lText);
  QEL_FUZZ_EXPECT(static_cast<int>(lRead) < cLogTypCount);
  return 0;
}
