// The headless program's command line: the bytes split at NUL into arguments after the
// program's name. Every list gets an answer: the run's options, the help or a reason.
#include "Qel.Lintrel.Console.h"
#include "QelFuzz.h"

#include <QStringList>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QelFuzzPinSettings();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  QStringList lArguments{QStringLiteral("/opt/qel/Qel_Lintrel_Extract")};
  const QByteArray lBytes(reinterpret_cast<const char*>(aData), static_cast<qsizetype>(aSize));
  if (!lBytes.isEmpty())
    for (const QByteArray& lPart : lBytes.split('\0'))
      lArguments += QString::fromUtf8(lPart);
  TExtractOptions lOptions;
  QString lText;
  switch (TLintrelConsole::ParseArguments(lArguments, lOptions, lText)) {
  case epRun: {
    // A run always has its date, read from what --since gave.
    QEL_FUZZ_EXPECT(!lOptions.Since.isEmpty());
    TDateTime lDate;
    QEL_FUZZ_EXPECT(TLintrelConsole::ReadDate(lOptions.Since, lDate) && lDate == lOptions.Date);
    QEL_FUZZ_EXPECT(lOptions.HasSource || lOptions.Source.isEmpty());
    QEL_FUZZ_EXPECT(lOptions.HasDest || lOptions.Dest.isEmpty());
    break;
  }
  case epHelp:
  case epError:
    QEL_FUZZ_EXPECT(!lText.isEmpty());
    break;
  }
  return 0;
}
