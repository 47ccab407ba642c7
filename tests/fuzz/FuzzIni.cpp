// The INI reader: the bytes are an INI file's content (any encoding, BOM, binary, overlong
// lines). Every section and key is read. For a text in UTF-8 without NUL bytes, each key listed
// is found under its name, and after one value is written and the file read again, the written
// value reads back and no other value is lost or changed. (Names in other encodings do not
// survive the decoding to text, and NUL bytes become blanks when the file is rewritten.)
#include "Qel.Rtl.IniFiles.h"
#include "QelFuzz.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <map>
#include <memory>

namespace {

std::unique_ptr<QTemporaryDir> gFolder;

using TContent = std::map<QString, QStringList>;

// A name for messages: printable ASCII as it is, everything else as \uXXXX.
QByteArray Escaped(const QString& aText) {
  QByteArray lText;
  for (const QChar c : aText)
    lText += c.unicode() >= 0x20 && c.unicode() < 0x7F
                 ? QByteArray(1, static_cast<char>(c.unicode()))
                 : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0')).toLatin1();
  return lText;
}

// Names are trimmed of blanks and tabs, so a name the reader lists with them around it (the
// section before the first header has none; a key written on a header's line, "[S]  k=v",
// keeps its blanks) cannot be asked for.
bool Nameable(const QString& aName) {
  const auto lBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
  return !aName.isEmpty() && !lBlank(aName.front()) && !lBlank(aName.back());
}

// Every section's key=value lines as the reader sees them.
TContent ReadAll(const TIniFile& aIni, bool aCheck) {
  TContent lContent;
  QStringList lSections;
  aIni.ReadSections(lSections);
  for (const QString& lSection : lSections) {
    // Keys before the first header are in a section without name, which no call can name.
    const bool lNamed = aCheck && Nameable(lSection);
    QStringList lKeys;
    aIni.ReadSection(lSection, lKeys);
    QStringList lValues;
    aIni.ReadSectionValues(lSection, lValues);
    for (const QString& lKey : lKeys) {
      if (lNamed && Nameable(lKey) && !aIni.ValueExists(lSection, lKey)) {
        std::fprintf(stderr, "key not found: [%s] %s\n", Escaped(lSection).constData(),
                     Escaped(lKey).constData());
        QEL_FUZZ_EXPECT(aIni.ValueExists(lSection, lKey));
      }
      aIni.ReadString(lSection, lKey, QString());
      aIni.ReadInteger(lSection, lKey, 0);
      aIni.ReadInt64(lSection, lKey, 0);
      aIni.ReadBool(lSection, lKey, false);
      aIni.ReadFloat(lSection, lKey, 0.0);
      aIni.ReadDateTime(lSection, lKey, TDateTime());
      aIni.ReadDate(lSection, lKey, TDateTime());
      aIni.ReadTime(lSection, lKey, TDateTime());
    }
    if (lNamed && !lKeys.isEmpty())
      QEL_FUZZ_EXPECT(aIni.SectionExists(lSection));
    lContent[lSection.toLower()] += lValues;
  }
  return lContent;
}

QByteArray Dump(const TContent& aContent) {
  QByteArray lText;
  for (const auto& [lSection, lValues] : aContent)
    lText += "[" + lSection.toUtf8() + "] " + lValues.join(u'|').toUtf8() + "\n";
  return lText;
}

QByteArray ReadBack(const QString& aName) {
  QFile lFile(aName);
  return lFile.open(QIODevice::ReadOnly) ? lFile.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QelFuzzPinSettings();
  // In memory where the machine offers it: the file is written twice per input.
  const QString lBase =
      QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
  gFolder = std::make_unique<QTemporaryDir>(lBase + QStringLiteral("/qel-fuzz-XXXXXX"));
  QEL_FUZZ_EXPECT(gFolder->isValid());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  const QByteArray lBytes(reinterpret_cast<const char*>(aData), static_cast<qsizetype>(aSize));
  const QString lName = gFolder->filePath(QStringLiteral("fuzz.ini"));
  {
    QFile lFile(lName);
    QEL_FUZZ_EXPECT(lFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QEL_FUZZ_EXPECT(lFile.write(lBytes) == lBytes.size());
  }
  const bool lCheck = !lBytes.contains('\0') && lBytes.isValidUtf8();
  TIniFile lIni(lName);
  const TContent lBefore = ReadAll(lIni, lCheck);

  // A key of its own in a section of its own: everything else stays as it was.
  const QString lSection = QStringLiteral("QelFuzzSection");
  const QString lValue = QStringLiteral("  value with blanks and \"quotes\"  ");
  if (!lCheck || lBefore.count(lSection.toLower()) != 0)
    return 0;
  QEL_FUZZ_EXPECT(lIni.WriteString(lSection, QStringLiteral("Key"), lValue));
  TIniFile lAgain(lName);
  QEL_FUZZ_EXPECT(lAgain.ReadString(lSection, QStringLiteral("Key"), QString()) == lValue);
  TContent lAfter = ReadAll(lAgain, true);
  lAfter.erase(lSection.toLower());
  if (lAfter != lBefore) {
    std::fprintf(stderr, "before:\n%s\nafter:\n%s\nfile now:\n%s\n", Dump(lBefore).constData(),
                 Dump(lAfter).constData(), ReadBack(lName).constData());
    QEL_FUZZ_EXPECT(lAfter == lBefore);
  }
  return 0;
}
