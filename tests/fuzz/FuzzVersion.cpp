// Version numbers from text (file names, INI values) and the version resources of program
// files (PE and ELF): the bytes are read as a version text and, written to a file, as a
// program file.
#include "Qel.Os.VersionInfo.h"
#include "Qel.Rtl.Exceptions.h"
#include "Qel.Shared.Version.h"
#include "QelFuzz.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

namespace {

std::unique_ptr<QTemporaryDir> gFolder;

void CheckText(const QString& aText) {
  TVersion lVersion;
  if (TVersion::ParseVersionFromString(aText, lVersion)) {
    // What was found reads back the same from its own text.
    QEL_FUZZ_EXPECT(TVersion::FromString(lVersion.GetAsString()) == lVersion);
  } else {
    QEL_FUZZ_EXPECT(lVersion == TVersion());
  }
  try {
    const TVersion lSet = TVersion::FromString(aText);
    QEL_FUZZ_EXPECT(TVersion::FromString(lSet.GetAsString()) == lSet);
  } catch (const ERangeError&) {
    // a part above 65535: the documented answer
  }
}

void CheckFile(const QByteArray& aBytes) {
  const QString lName = gFolder->filePath(QStringLiteral("program"));
  {
    QFile lFile(lName);
    QEL_FUZZ_EXPECT(lFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QEL_FUZZ_EXPECT(lFile.write(aBytes) == aBytes.size());
  }
  std::array<uint16_t, 4> lVersion{};
  QString lError;
  const TVersionResourceResult lResult = ReadVersionResource(lName, lVersion, lError);
  QEL_FUZZ_EXPECT(lResult == TVersionResourceResult::vrNoResource ||
                  lResult == TVersionResourceResult::vrFound ||
                  lResult == TVersionResourceResult::vrUnreadable);
  // A damaged resource is reported with its reason.
  QEL_FUZZ_EXPECT(lResult != TVersionResourceResult::vrUnreadable || !lError.isEmpty());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QelFuzzPinSettings();
  // In memory where the machine offers it: one file is written per input.
  const QString lBase =
      QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
  gFolder = std::make_unique<QTemporaryDir>(lBase + QStringLiteral("/qel-fuzz-XXXXXX"));
  QEL_FUZZ_EXPECT(gFolder->isValid());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  CheckText(QelFuzzText(aData, aSize));
  CheckText(
      QString::fromLatin1(reinterpret_cast<const char*>(aData), static_cast<qsizetype>(aSize)));
  CheckFile(QByteArray(reinterpret_cast<const char*>(aData), static_cast<qsizetype>(aSize)));
  return 0;
}
