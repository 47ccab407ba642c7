#include "Qel.Rtl.IniFiles.h"

#include "Qel.Rtl.SysUtils.h"

#include "Qel.Rtl.DateFormat.h"
#include "Qel.Rtl.Exceptions.h"
#include "Qel.Rtl.FloatFormat.h"
#include "Qel.Rtl.Variant.h"

#include <QChar>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

// Plain 8-bit storage: the text stays in the locale's codeset, SimpleIni converts nothing.
// The template's bodies are compiled here, for the case-insensitive order of our own.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// The next code point of a UTF-8 text, folded for case-insensitive matching. A byte that
// starts no valid sequence stands for itself, above the range of code points, so that
// names that are no valid UTF-8 still compare consistently.
char32_t NextFolded(const unsigned char*& p) {
  const unsigned char c = *p;
  int lLength = 0;
  char32_t lCode = 0;
  if (c < 0x80) {
    ++p;
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
  } else if ((c & 0xE0) == 0xC0) {
    lLength = 2;
    lCode = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    lLength = 3;
    lCode = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    lLength = 4;
    lCode = c & 0x07;
  }
  for (int i = 1; i < lLength; ++i) {
    if ((p[i] & 0xC0) != 0x80) {
      lLength = 0;
      break;
    }
    lCode = (lCode << 6) | (p[i] & 0x3F);
  }
  if (lLength == 0 || lCode > 0x10FFFF) {
    ++p;
    return 0x110000 + c;
  }
  p += lLength;
  return QChar::toCaseFolded(lCode);
}

// Orders names without regard to letter case, also beyond ASCII (the private-profile
// functions ignore case for every letter).
struct TNoCaseLess {
  bool operator()(const char* aLeft, const char* aRight) const {
    auto l = reinterpret_cast<const unsigned char*>(aLeft);
    auto r = reinterpret_cast<const unsigned char*>(aRight);
    while (*l && *r) {
      const char32_t lc = NextFolded(l);
      const char32_t rc = NextFolded(r);
      if (lc != rc)
        return lc < rc;
    }
    return !*l && *r;
  }
};

using TSimpleIni = CSimpleIniTempl<char, TNoCaseLess, SI_ConvertA<char>>;

// Collects the saved text; SimpleIni puts two blank lines between sections, one is enough.
class TTextWriter : public TSimpleIni::OutputWriter {
public:
  explicit TTextWriter(std::string& aText) : FText(aText) {}
  void Write(const char* aText) override {
    if (std::strcmp(aText, "\n") == 0 && FText.ends_with("\n\n"))
      return;
    FText.append(aText);
  }

private:
  std::string& FText;
};

// What identifies the state of the file on disk; a rename over it changes the inode.
struct TFileStamp {
  bool Exists = false;
  dev_t Device = 0;
  ino_t Inode = 0;
  off_t Size = 0;
  int64_t MTime = 0;
  int64_t CTime = 0;
  bool operator==(const TFileStamp&) const = default;
};

int64_t Nanoseconds(const timespec& aTime) {
  return static_cast<int64_t>(aTime.tv_sec) * 1000000000 + aTime.tv_nsec;
}

TFileStamp StampOf(const QByteArray& aNativeName) {
  struct stat lStat {};
  TFileStamp lResult;
  if (::stat(aNativeName.constData(), &lStat) != 0 || !S_ISREG(lStat.st_mode))
    return lResult;
  lResult.Exists = true;
  lResult.Device = lStat.st_dev;
  lResult.Inode = lStat.st_ino;
  lResult.Size = lStat.st_size;
  lResult.MTime = Nanoseconds(lStat.st_mtim);
  lResult.CTime = Nanoseconds(lStat.st_ctim);
  return lResult;
}

// Prepares raw file text for the parser: NUL bytes (which would end the text early) become
// blanks, and a line that opens a section header without closing it is blanked out, so
// that it neither starts a section nor swallows the lines after it (also on the first line
// behind a byte-order mark, which the parser skips).
void Sanitize(QByteArray& aData) {
  char* p = aData.data();
  char* const lEnd = p + aData.size();
  for (char* q = p; q < lEnd; ++q)
    if (*q == '\0')
      *q = ' ';
  if (aData.startsWith("\xEF\xBB\xBF"))
    p += 3;
  while (p < lEnd) {
    char* lLineEnd = p;
    while (lLineEnd < lEnd && *lLineEnd != '\n' && *lLineEnd != '\r')
      ++lLineEnd;
    char* q = p;
    while (q < lLineEnd && (*q == ' ' || *q == '\t'))
      ++q;
    if (q < lLineEnd && *q == '[' && std::find(q, lLineEnd, ']') == lLineEnd)
      std::fill(q, lLineEnd, ' ');
    p = lLineEnd + 1;
  }
}

// A section or key name as stored: without line breaks, trimmed of blanks and tabs only, as
// the parser trims the names it reads (a name beginning with a vertical tab or a no-break
// space is found under the name the file lists); empty means invalid.
QByteArray NameBytes(const QString& aName) {
  QString lName = aName;
  for (QChar& c : lName)
    if (c == u'\0' || c == u'\r' || c == u'\n')
      c = u' ';
  const auto lBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
  qsizetype lFirst = 0;
  qsizetype lEnd = lName.size();
  while (lFirst < lEnd && lBlank(lName[lFirst]))
    ++lFirst;
  while (lEnd > lFirst && lBlank(lName[lEnd - 1]))
    --lEnd;
  return QStringView(lName).sliced(lFirst, lEnd - lFirst).toLocal8Bit();
}

// Text of a name or value in the locale's codeset. A byte-order mark at its start is a
// character of it: the decoder's default would drop it, and the name would no longer find its
// key. (The file's own mark at its start never reaches here.)
QString TextOf(const char* aBytes) {
  QStringDecoder lDecoder(QStringConverter::System, QStringConverter::Flag::ConvertInitialBom);
  return lDecoder.decode(QByteArrayView(aBytes));
}

// A value as stored: a line break or NUL would split or cut the line, so they become blanks.
QByteArray ValueBytes(const QString& aValue) {
  QString lValue = aValue;
  for (QChar& c : lValue)
    if (c == u'\0' || c == u'\r' || c == u'\n')
      c = u' ';
  return lValue.toLocal8Bit();
}

// Decimal, or hexadecimal after "0x" or "$", with an optional sign.
std::optional<int64_t> ParseInteger(const QString& aText) {
  QByteArray lText = aText.trimmed().toLatin1();
  bool lNegative = false;
  if (lText.startsWith('-') || lText.startsWith('+')) {
    lNegative = lText.startsWith('-');
    lText.remove(0, 1);
  }
  int lBase = 10;
  if (lText.startsWith("0x") || lText.startsWith("0X")) {
    lBase = 16;
    lText.remove(0, 2);
  } else if (lText.startsWith('$')) {
    lBase = 16;
    lText.remove(0, 1);
  }
  if (lText.isEmpty())
    return std::nullopt;
  uint64_t lValue = 0;
  const char* lEnd = lText.constData() + lText.size();
  const auto lParsed = std::from_chars(lText.constData(), lEnd, lValue, lBase);
  if (lParsed.ec != std::errc() || lParsed.ptr != lEnd)
    return std::nullopt;
  if (lBase == 10 && lValue > (lNegative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX)))
    return std::nullopt;
  // Hexadecimal digits are a bit pattern: $FFFFFFFFFFFFFFFF is -1.
  const auto lSigned = static_cast<int64_t>(lValue);
  return lNegative ? static_cast<int64_t>(0 - static_cast<uint64_t>(lSigned)) : lSigned;
}

// The encodings an INI file is kept in: the locale's 8-bit text (UTF-8 here), or UTF-16 as a
// Windows editor saves it (with its byte-order mark). A file is written back in its own.
enum TIniEncoding { ieUtf8, ieUtf16LE, ieUtf16BE };

// Turns the file's bytes into UTF-8 text for the parser; returns the encoding they were in.
TIniEncoding DecodeToUtf8(QByteArray& aData) {
  const auto lFrom = [&](QStringConverter::Encoding aEncoding) {
    QStringDecoder lDecoder(aEncoding);
    aData = QString(lDecoder(aData.mid(2))).toUtf8();
  };
  if (aData.startsWith("\xFF\xFE")) {
    lFrom(QStringConverter::Utf16LE);
    return ieUtf16LE;
  }
  if (aData.startsWith("\xFE\xFF")) {
    lFrom(QStringConverter::Utf16BE);
    return ieUtf16BE;
  }
  return ieUtf8;
}

QByteArray EncodeFromUtf8(const QByteArray& aData, TIniEncoding aEncoding) {
  if (aEncoding == ieUtf8)
    return aData;
  const bool lLittle = aEncoding == ieUtf16LE;
  QStringEncoder lEncoder(lLittle ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
  return QByteArray(lLittle ? "\xFF\xFE" : "\xFE\xFF", 2) +
         QByteArray(lEncoder(QString::fromUtf8(aData)));
}

// Whether the text holds lines that a rewrite drops: neither blank, a comment, a section
// header nor a key=value pair. The placeholder line of a new, empty file does not count.
bool HasForeignLines(const QByteArray& aData) {
  for (QByteArray lLine : aData.split('\n')) {
    lLine = lLine.trimmed();
    if (lLine.startsWith("\xEF\xBB\xBF"))
      lLine.remove(0, 3);
    if (lLine.isEmpty() || lLine.startsWith(';') || lLine.startsWith('#') || lLine == "<empty>")
      continue;
    if (lLine.startsWith('[') ? !lLine.contains(']') : !lLine.contains('='))
      return true;
  }
  return false;
}

} // namespace

// The parsed file and what it looked like on disk when it was read.
class TIniFileCache {
public:
  explicit TIniFileCache(const QString& aFileName)
      : FFileName(aFileName), FNativeName(QFile::encodeName(aFileName)) {}

  // The current content: read again when the file changed since it was last read.
  TSimpleIni& Ini() {
    const TFileStamp lStamp = StampOf(FNativeName);
    if (!FIni || !FStamp || *FStamp != lStamp) {
      QByteArray lData;
      FUnreadable = false;
      if (lStamp.Exists) {
        QFile lFile(FFileName);
        if (lFile.open(QIODevice::ReadOnly))
          lData = lFile.readAll();
        else
          FUnreadable = true;
      }
      FEncoding = DecodeToUtf8(lData);
      const qsizetype lFirstLF = lData.indexOf('\n');
      FCrLf = lFirstLF > 0 && lData.at(lFirstLF - 1) == '\r';
      FBom = FEncoding == ieUtf8 && lData.startsWith("\xEF\xBB\xBF");
      FForeignLines = HasForeignLines(lData);
      Parse(lData);
      FStamp = lStamp;
    }
    return *FIni;
  }

  // Writes the content atomically. Afterwards the cache holds what the file now says (the
  // text is parsed again, so the cache reads exactly as any other reader of the file);
  // after a failure it is dropped, so the next call reads the unchanged file.
  bool Commit() {
    std::string lText;
    TTextWriter lWriter(lText);
    // A file that exists but could not be read would be written as if it were empty: every
    // key it holds would be lost.
    if (!FIni || FUnreadable || FIni->Save(lWriter, FBom) < 0) {
      Invalidate();
      ++FFailedWrites;
      return false;
    }
    QByteArray lData = QByteArray::fromStdString(lText);
    if (FCrLf)
      lData.replace("\n", "\r\n");
    QString lError;
    if (!SaveFileAtomically(FFileName, EncodeFromUtf8(lData, FEncoding), lError)) {
      Invalidate();
      ++FFailedWrites;
      return false;
    }
    Parse(lData);
    FForeignLines = false;
    FStamp = StampOf(FNativeName);
    return true;
  }

  bool ForeignLines() {
    Ini();
    return FForeignLines;
  }

  void Invalidate() { FStamp.reset(); }
  int FailedWrites() const { return FFailedWrites; }

private:
  void Parse(QByteArray aData) {
    Sanitize(aData);
    auto lIni = std::make_unique<TSimpleIni>(false, true, false);
    lIni->SetSpaces(false);
    lIni->SetQuotes(true);
    if (lIni->LoadData(aData.constData(), static_cast<size_t>(aData.size())) < 0)
      lIni->Reset();
    FIni = std::move(lIni);
  }

  QString FFileName;
  QByteArray FNativeName;
  std::unique_ptr<TSimpleIni> FIni;
  std::optional<TFileStamp> FStamp;
  int FFailedWrites = 0;
  bool FCrLf = false;
  bool FBom = false;
  bool FUnreadable = false;
  bool FForeignLines = false;
  TIniEncoding FEncoding = ieUtf8;
};

TIniFile::TIniFile(const QString& aFileName)
    : FFileName(aFileName), FCache(std::make_unique<TIniFileCache>(aFileName)) {}

TIniFile::~TIniFile() = default;

bool TIniFile::HasForeignLines() const {
  return FCache->ForeignLines();
}

QString TIniFile::ReadString(const QString& aSection, const QString& aIdent,
                             const QString& aDefault) const {
  const QByteArray lSection = NameBytes(aSection);
  const QByteArray lIdent = NameBytes(aIdent);
  if (lSection.isEmpty() || lIdent.isEmpty())
    return aDefault;
  const char* lValue = FCache->Ini().GetValue(lSection.constData(), lIdent.constData(), nullptr);
  return lValue ? TextOf(lValue) : aDefault;
}

bool TIniFile::WriteString(const QString& aSection, const QString& aIdent, const QString& aValue) {
  const QByteArray lSection = NameBytes(aSection);
  QByteArray lIdent = NameBytes(aIdent);
  if (lSection.isEmpty() || lIdent.isEmpty())
    return false;
  const QByteArray lValue = ValueBytes(aValue);
  TSimpleIni& lIni = FCache->Ini();
  const char* lOld = lIni.GetValue(lSection.constData(), lIdent.constData(), nullptr);
  if (lOld && lValue == lOld)
    return true;
  // An existing key keeps its spelling in the file.
  if (const TSimpleIni::TKeyVal* lKeys = lIni.GetSection(lSection.constData())) {
    const auto lKey = lKeys->find(TSimpleIni::Entry(lIdent.constData()));
    if (lKey != lKeys->end())
      lIdent = QByteArray(lKey->first.pItem);
  }
  // Replacing removes duplicates of the key; the value takes the place of the first one.
  if (lIni.SetValue(lSection.constData(), lIdent.constData(), lValue.constData(), nullptr, true) <
      0) {
    FCache->Invalidate();
    return false;
  }
  return FCache->Commit();
}

int64_t TIniFile::ReadInt64(const QString& aSection, const QString& aIdent,
                            int64_t aDefault) const {
  return ParseInteger(ReadString(aSection, aIdent, QString())).value_or(aDefault);
}

bool TIniFile::WriteInt64(const QString& aSection, const QString& aIdent, int64_t aValue) {
  return WriteString(aSection, aIdent, QString::number(aValue));
}

int32_t TIniFile::ReadInteger(const QString& aSection, const QString& aIdent,
                              int32_t aDefault) const {
  const QString lText = ReadString(aSection, aIdent, QString());
  const std::optional<int64_t> lValue = ParseInteger(lText);
  if (!lValue)
    return aDefault;
  // Hexadecimal texts up to eight digits are 32-bit patterns ($FFFFFFFF is -1).
  const bool lHex = lText.contains(u'$') || lText.contains(u'x', Qt::CaseInsensitive);
  if (lHex && *lValue >= 0 && *lValue <= int64_t(UINT32_MAX))
    return static_cast<int32_t>(static_cast<uint32_t>(*lValue));
  if (*lValue < INT32_MIN || *lValue > INT32_MAX)
    return aDefault;
  return static_cast<int32_t>(*lValue);
}

bool TIniFile::WriteInteger(const QString& aSection, const QString& aIdent, int32_t aValue) {
  return WriteString(aSection, aIdent, QString::number(aValue));
}

bool TIniFile::ReadBool(const QString& aSection, const QString& aIdent, bool aDefault) const {
  return ReadInteger(aSection, aIdent, aDefault ? 1 : 0) != 0;
}

bool TIniFile::WriteBool(const QString& aSection, const QString& aIdent, bool aValue) {
  return WriteString(aSection, aIdent, aValue ? QStringLiteral("1") : QStringLiteral("0"));
}

double TIniFile::ReadFloat(const QString& aSection, const QString& aIdent, double aDefault) const {
  const QString lText = ReadString(aSection, aIdent, QString());
  if (lText.trimmed().isEmpty())
    return aDefault;
  try {
    return TVariant(lText).AsDouble();
  } catch (const EConvertError&) {
    return aDefault;
  }
}

bool TIniFile::WriteFloat(const QString& aSection, const QString& aIdent, double aValue) {
  return WriteString(aSection, aIdent, FloatToStr(aValue));
}

const TIniFile::TDateTimeKind TIniFile::cDateTimeKind{DateTimeToStr, TryStrToDateTime};
const TIniFile::TDateTimeKind TIniFile::cDateKind{DateToStr, TryStrToDate};
const TIniFile::TDateTimeKind TIniFile::cTimeKind{TimeToStr, TryStrToTime};

TDateTime TIniFile::ReadDateTimeKind(const QString& aSection, const QString& aIdent,
                                     TDateTime aDefault, const TDateTimeKind& aKind) const {
  TDateTime lValue;
  return aKind.FTryParse(ReadString(aSection, aIdent, QString()), lValue) ? lValue : aDefault;
}

bool TIniFile::WriteDateTimeKind(const QString& aSection, const QString& aIdent, TDateTime aValue,
                                 const TDateTimeKind& aKind) {
  return WriteString(aSection, aIdent, aKind.FToStr(aValue));
}

TDateTime TIniFile::ReadDateTime(const QString& aSection, const QString& aIdent,
                                 TDateTime aDefault) const {
  return ReadDateTimeKind(aSection, aIdent, aDefault, cDateTimeKind);
}

bool TIniFile::WriteDateTime(const QString& aSection, const QString& aIdent, TDateTime aValue) {
  return WriteDateTimeKind(aSection, aIdent, aValue, cDateTimeKind);
}

TDateTime TIniFile::ReadDate(const QString& aSection, const QString& aIdent,
                             TDateTime aDefault) const {
  return ReadDateTimeKind(aSection, aIdent, aDefault, cDateKind);
}

bool TIniFile::WriteDate(const QString& aSection, const QString& aIdent, TDateTime aValue) {
  return WriteDateTimeKind(aSection, aIdent, aValue, cDateKind);
}

TDateTime TIniFile::ReadTime(const QString& aSection, const QString& aIdent,
                             TDateTime aDefault) const {
  return ReadDateTimeKind(aSection, aIdent, aDefault, cTimeKind);
}

bool TIniFile::WriteTime(const QString& aSection, const QString& aIdent, TDateTime aValue) {
  return WriteDateTimeKind(aSection, aIdent, aValue, cTimeKind);
}

bool TIniFile::SectionExists(const QString& aSection) const {
  const QByteArray lSection = NameBytes(aSection);
  if (lSection.isEmpty())
    return false;
  const TSimpleIni::TKeyVal* lKeys = FCache->Ini().GetSection(lSection.constData());
  return lKeys && !lKeys->empty();
}

bool TIniFile::ValueExists(const QString& aSection, const QString& aIdent) const {
  const QByteArray lSection = NameBytes(aSection);
  const QByteArray lIdent = NameBytes(aIdent);
  if (lSection.isEmpty() || lIdent.isEmpty())
    return false;
  return FCache->Ini().GetValue(lSection.constData(), lIdent.constData(), nullptr) != nullptr;
}

void TIniFile::ReadSection(const QString& aSection, QStringList& aStrings) const {
  aStrings.clear();
  const QByteArray lSection = NameBytes(aSection);
  if (lSection.isEmpty())
    return;
  TSimpleIni::TNamesDepend lKeys;
  FCache->Ini().GetAllKeys(lSection.constData(), lKeys);
  lKeys.sort(TSimpleIni::Entry::LoadOrder());
  for (const TSimpleIni::Entry& lKey : lKeys)
    aStrings << TextOf(lKey.pItem);
}

void TIniFile::ReadSections(QStringList& aStrings) const {
  aStrings.clear();
  TSimpleIni::TNamesDepend lSections;
  FCache->Ini().GetAllSections(lSections);
  lSections.sort(TSimpleIni::Entry::LoadOrder());
  // Lines before the first header belong to no section a caller could name.
  for (const TSimpleIni::Entry& lSection : lSections)
    if (*lSection.pItem)
      aStrings << TextOf(lSection.pItem);
}

void TIniFile::ReadSectionValues(const QString& aSection, QStringList& aStrings) const {
  aStrings.clear();
  const QByteArray lSection = NameBytes(aSection);
  if (lSection.isEmpty())
    return;
  TSimpleIni& lIni = FCache->Ini();
  TSimpleIni::TNamesDepend lKeys;
  lIni.GetAllKeys(lSection.constData(), lKeys);
  lKeys.sort(TSimpleIni::Entry::LoadOrder());
  for (const TSimpleIni::Entry& lKey : lKeys)
    aStrings << TextOf(lKey.pItem) + u'=' +
                    TextOf(lIni.GetValue(lSection.constData(), lKey.pItem, ""));
}

bool TIniFile::EraseSection(const QString& aSection) {
  const QByteArray lSection = NameBytes(aSection);
  if (lSection.isEmpty())
    return false;
  TSimpleIni& lIni = FCache->Ini();
  if (!lIni.GetSection(lSection.constData()))
    return true;
  lIni.Delete(lSection.constData(), nullptr);
  return FCache->Commit();
}

bool TIniFile::DeleteKey(const QString& aSection, const QString& aIdent) {
  const QByteArray lSection = NameBytes(aSection);
  const QByteArray lIdent = NameBytes(aIdent);
  if (lSection.isEmpty() || lIdent.isEmpty())
    return false;
  TSimpleIni& lIni = FCache->Ini();
  if (!lIni.GetValue(lSection.constData(), lIdent.constData(), nullptr))
    return true;
  lIni.Delete(lSection.constData(), lIdent.constData(), false);
  return FCache->Commit();
}

void TIniFile::UpdateFile() {
  FCache->Invalidate();
}

int TIniFile::FailedWrites() const {
  return FCache->FailedWrites();
}
