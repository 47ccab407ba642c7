// The comma-text and delimited-text splitters and the line splitting of string lists. What a
// splitter reads is written back by its joiner so that it reads the same again.
#include "Qel.Rtl.Classes.h"
#include "Qel.Rtl.SysUtils.h"
#include "QelFuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QelFuzzPinSettings();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  if (aSize < 3)
    return 0;
  // Delimiter, quote and strictness from the first bytes, the text from the rest.
  const QChar lDelimiter = QChar(aData[0] & 0x7F);
  const QChar lQuote = QChar(aData[1] & 0x7F);
  const bool lStrict = (aData[1] & 0x80) != 0;
  const QString lText = QelFuzzText(aData + 2, aSize - 2);

  const QStringList lItems = FromCommaText(lText);
  QEL_FUZZ_EXPECT(FromCommaText(ToCommaText(lItems)) == lItems);

  const QStringList lDelimited = FromDelimitedText(lText, lDelimiter, lQuote, lStrict);
  // (A blank or control character as the quote cannot work where blanks separate items.)
  if (lDelimiter != lQuote && (lStrict || lQuote > u' ')) {
    const QString lJoined = ToDelimitedText(lDelimited, lDelimiter, lQuote);
    QEL_FUZZ_EXPECT(FromDelimitedText(lJoined, lDelimiter, lQuote, lStrict) == lDelimited);
  }

  TStringList lList;
  lList.SetText(lText);
  const QStringList lLines = lList.Lines();
  TStringList lAgain;
  lAgain.SetText(lList.Text());
  QEL_FUZZ_EXPECT(lAgain.Lines() == lLines);
  for (const QString& lLine : lLines) {
    const qsizetype lEqual = lLine.indexOf(u'=');
    if (lEqual > 0)
      lList.Values(lLine.left(lEqual));
  }
  if (!lLines.isEmpty())
    lList.SetValues(QStringLiteral("QelFuzz"), lLines.first());
  return 0;
}
