// Cabinets and self-extracting programs from untrusted bytes: the trailer of a program file,
// the stored names, and whole cabinets unpacked into a fresh folder, which must hold
// everything written and nothing else when the pass ends.
#include "Qel.Cab.h"
#include "QelFuzz.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>

namespace {

std::unique_ptr<QTemporaryDir> gFolder;

void CheckPayload(const QByteArray& aBytes) {
  QByteArray lCabinet;
  QString lError;
  const TSfxPayload lResult = ReadSfxPayload(aBytes, lCabinet, lError);
  if (lResult == spOk) {
    QEL_FUZZ_EXPECT(!lCabinet.isEmpty());
    QEL_FUZZ_EXPECT(lCabinet.size() <= aBytes.size() - cSfxTrailerSize);
    QEL_FUZZ_EXPECT(aBytes.contains(lCabinet));
  } else {
    QEL_FUZZ_EXPECT(lCabinet.isEmpty() && !lError.isEmpty());
  }
}

void CheckName(const QString& aName) {
  QStringList lElements;
  QString lReason;
  if (!SplitCabEntryName(aName, lElements, lReason)) {
    QEL_FUZZ_EXPECT(!lReason.isEmpty());
    return;
  }
  QEL_FUZZ_EXPECT(!lElements.isEmpty());
  for (const QString& lElement : lElements) {
    QEL_FUZZ_EXPECT(!lElement.isEmpty() && lElement != QStringLiteral(".") &&
                    lElement != QStringLiteral(".."));
    QEL_FUZZ_EXPECT(!lElement.contains(u'/') && !lElement.contains(u'\\') &&
                    !lElement.contains(u':') && !lElement.contains(QChar(u'\0')));
  }
}

void CheckUnpack(const QByteArray& aBytes) {
  const QString lTarget = gFolder->filePath(QStringLiteral("target/"));
  QDir(lTarget).removeRecursively();
  QEL_FUZZ_EXPECT(QDir().mkpath(lTarget));
  TCabExtractResult lResult;
  QString lError;
  const bool lOk = ExtractCabData(aBytes, lTarget, TCabExtractHooks(), lResult, lError);
  QEL_FUZZ_EXPECT(lOk || !lError.isEmpty());
  // Only the target folder beside nothing; below it exactly the files reported written.
  QEL_FUZZ_EXPECT(QDir(gFolder->path())
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                 QDir::NoDotAndDotDot) == QStringList{QStringLiteral("target")});
  QStringList lFound;
  QDirIterator lIt(lTarget, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                   QDirIterator::Subdirectories);
  while (lIt.hasNext()) {
    const QFileInfo lInfo(lIt.next());
    QEL_FUZZ_EXPECT(!lInfo.isSymLink());
    if (!lInfo.isDir())
      lFound << lInfo.filePath();
  }
  // (An entry stored twice is written twice, the second time in place of the first.)
  QStringList lWritten = lResult.Written;
  lWritten.removeDuplicates();
  QEL_FUZZ_EXPECT(lOk ? lFound.size() == lWritten.size() : lFound.isEmpty());
  for (const QString& lWritten : lResult.Written)
    QEL_FUZZ_EXPECT(lWritten.startsWith(lTarget) && QFileInfo(lWritten).isFile());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QelFuzzPinSettings();
  const QString lBase =
      QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
  gFolder = std::make_unique<QTemporaryDir>(lBase + QStringLiteral("/qel-fuzz-XXXXXX"));
  QEL_FUZZ_EXPECT(gFolder->isValid());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  const QByteArray lBytes(reinterpret_cast<const char*>(aData), static_cast<qsizetype>(aSize));
  CheckPayload(lBytes);
  CheckName(QelFuzzText(aData, aSize));
  CheckUnpack(lBytes);
  return 0;
}
