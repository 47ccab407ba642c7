#pragma once
// What every fuzz target shares: fixed format settings (as the unit tests pin them), the
// fuzzer's bytes as text, and a failed expectation reported as a crash the fuzzer keeps.

#include "Qel.Rtl.FormatSettings.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The bytes as text. The first byte chooses the reading: odd as UTF-16 (so that every
// character, unpaired surrogates and NUL included, can occur), even as UTF-8.
inline QString QelFuzzText(const uint8_t* aData, size_t aSize) {
  if (aSize == 0)
    return QString();
  const auto* lBytes = reinterpret_cast<const char*>(aData + 1);
  const auto lCount = static_cast<qsizetype>(aSize - 1);
  if (aData[0] & 1) {
    QString lText(lCount / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < lText.size(); ++i)
      lText[i] = QChar(static_cast<char16_t>(static_cast<uint8_t>(lBytes[2 * i]) |
                                             static_cast<uint8_t>(lBytes[2 * i + 1]) << 8));
    return lText;
  }
  return QString::fromUtf8(lBytes, lCount);
}

// An expectation of the code under test; a broken one ends the run with the input saved.
#define QEL_FUZZ_EXPECT(aCondition)                                                                \
  do {                                                                                             \
    if (!(aCondition)) {                                                                           \
      std::fprintf(stderr, "%s:%d: expectation failed: %s\n", __FILE__, __LINE__, #aCondition);    \
      std::abort();                                                                                \
    }                                                                                              \
  } while (false)

// Fixed settings, so that a finding reproduces on every machine.
inline void QelFuzzPinSettings(const TFormatSettings& aSettings = TFormatSettings::German()) {
  SetFormatSettings(aSettings);
}
