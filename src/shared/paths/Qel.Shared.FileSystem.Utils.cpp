/*
 * Finds folders and files by name mask, turns times into text usable in file names, and gives a
 * file's size as a number and as short text with a unit. File searches split a ";"-separated mask
 * into patterns and collect full paths through a recursive helper. Size text takes a fast path for
 * sizes below a terabyte and the general pattern formatting above that. Version reading maps each
 * outcome of the version resource to a result and logs only an unreadable file.
 */
#include "Qel.Shared.FileSystem.Utils.h"

#include "Qel.Os.VersionInfo.h"
#include "Qel.Rtl.DateFormat.h"
#include "Qel.Rtl.Exceptions.h"
#include "Qel.Rtl.FloatFormat.h"
#include "Qel.Rtl.FormatSettings.h"
#include "Qel.Rtl.SysUtils.h"
#include "Qel.Shared.Logging.h"

#include <QFileInfo>
#include <array>
#include <charconv>
#include <cmath>

namespace {

const char* const cSizeArr[] = {"B", "kB", "MB", "GB", "TB", "PB"};

// Appends the full path of each matching file, grouped by pattern in the patterns' order, then
// descends into each name of the second listing with the same patterns.
void AppendMatches(const QString& aPath, const QStringList& aPatterns, QStringList& aFiles,
                   bool aSubDirs) {
  const QString lPath = IncludeTrailingPathDelimiter(aPath);
  const QStringList lFiles = ListDirectory(lPath, true, false);
  for (const QString& lPattern : aPatterns)
    for (const QString& lName : lFiles)
      if (MatchesMask(lName, lPattern))
        aFiles << lPath + lName;
  if (aSubDirs)
    for (const QString& lDir : ListDirectory(lPath, false, true))
      AppendMatches(lPath + lDir, aPatterns, aFiles, true);
}

} // namespace

bool TFileSystemUtils::FindDirectories(const QString& aPath, const QString& aMask,
                                       QStringList& aDirectories) {
  aDirectories.clear();
  if (!DirectoryExists(aPath))
    return false;
  const QString lPath = IncludeTrailingPathDelimiter(aPath);
  for (const QString& lName : ListDirectory(lPath, false, true))
    if (MatchesMask(lName, aMask))
      aDirectories << lPath + lName;
  return true;
}

bool TFileSystemUtils::FindFiles(const QString& aPath, const QString& aMask, QStringList& aFiles,
                                 bool aSubDirs) {
  aFiles.clear();
  if (!DirectoryExists(aPath))
    return false;
  // Quotes let a pattern hold ";". Empty patterns are dropped, so an empty mask finds nothing yet
  // still returns true.
  QStringList lPatterns = FromDelimitedText(aMask, u';', u'"', false);
  lPatterns.removeAll(QString());
  AppendMatches(aPath, lPatterns, aFiles, aSubDirs);
  return true;
}

bool TFileSystemUtils::FindFiles(const QString& aPath, const QString& aMask, QStringList& aFiles) {
  return FindFiles(aPath, aMask, aFiles, false);
}

QString TFileSystemUtils::DateTimeToFileName(const QString& aFormat, TDateTime aDateTime) {
  QString lResult = FormatDateTime(aFormat, aDateTime);
  // Every dot, colon, comma, semicolon and space becomes "_", so the timestamp format below gives
  // the layout yyyy_mm_dd_hh_nn_ss_zzz.
  for (const QChar c : {u'.', u':', u',', u';', u' '})
    lResult.replace(c, u'_');
  return lResult;
}

QString TFileSystemUtils::TimestampToFileName(TDateTime aDateTime) {
  return DateTimeToFileName(QStringLiteral("yyyy.mm.dd hh:nn:ss.zzz"), aDateTime);
}

QString TFileSystemUtils::TimestampToFileName() {
  return TimestampToFileName(Now());
}

uint64_t TFileSystemUtils::FileSize(const QString& aFileName) {
  const int64_t lSize = RegularFileSize(aFileName);
  // Any size that is not positive is reported as 0.
  return lSize > 0 ? static_cast<uint64_t>(lSize) : 0;
}

namespace {

// FormatFloat("#.##") of a size in B, kB, MB or GB, the unit's count below 1024: a copy logs
// one such figure for every block, and the general pattern formatting costs more than the
// rest of the record. The count is a multiple of 1/2^30 at the finest, so rounding it to two
// decimals half away from zero gives what the pattern gives; the digits are the same.
// The text is put together in one buffer, with the unit, and becomes a string once.
QString TwoDecimals(double aValue, const char* aUnit) {
  // For example, 1.5 gives 150 hundredths, whole 1 and cents 50, written as "1", the separator,
  // "5", then the unit; a trailing zero of the cents is dropped.
  const long long lHundredths = std::llround(aValue * 100);
  const long long lWhole = lHundredths / 100;
  const int lCents = static_cast<int>(lHundredths % 100);
  std::array<char16_t, 40> lText{};
  size_t n = 0;
  // A value that rounds to zero writes no digits, only the unit.
  if (lWhole != 0) {
    std::array<char, 24> lDigits{};
    const auto lEnd = std::to_chars(lDigits.data(), lDigits.data() + lDigits.size(), lWhole).ptr;
    for (const char* c = lDigits.data(); c != lEnd; ++c)
      lText[n++] = static_cast<char16_t>(*c);
  }
  if (lCents != 0) {
    // A null separator stands for none, as in the general formatting.
    const QChar lSeparator = FormatSettings().DecimalSeparator;
    if (!lSeparator.isNull())
      lText[n++] = lSeparator.unicode();
    lText[n++] = static_cast<char16_t>(u'0' + lCents / 10);
    if (lCents % 10 != 0)
      lText[n++] = static_cast<char16_t>(u'0' + lCents % 10);
  }
  for (const char* c = aUnit; *c != '\0' && n < lText.size(); ++c)
    lText[n++] = static_cast<char16_t>(*c);
  return QString(reinterpret_cast<const QChar*>(lText.data()), static_cast<qsizetype>(n));
}

} // namespace

QString TFileSystemUtils::FileSizeToStr(uint64_t aSize) {
  double lValue = static_cast<double>(aSize);
  constexpr int lLast = static_cast<int>(std::size(cSizeArr)) - 1;
  int i = 0;
  // Divides by 1024 until the value is below 1024 or the unit is "PB". For example, 1536 stops at
  // i = 1 with 1.5, giving "1.5kB" with a dot separator.
  for (; lValue >= 1024 && i < lLast; ++i)
    lValue /= 1024;
  // Units up to GB take the fast path; TB and PB go through the general formatting.
  if (i <= 3 && aSize < (uint64_t(1) << 50))
    return TwoDecimals(lValue, cSizeArr[i]);
  return FormatFloat(QStringLiteral("#.##"), lValue) + QLatin1String(cSizeArr[i]);
}

bool TFileSystemUtils::GetFileVersion(const QString& aFileName, TVersion& aVersion) {
  aVersion = TVersion();
  try {
    std::array<uint16_t, 4> lNumbers{};
    QString lError;
    // The version is reset first, so a false result or a file without a resource leaves an empty
    // version. A missing file returns false without logging.
    switch (ReadVersionResource(aFileName, lNumbers, lError)) {
    case TVersionResourceResult::vrFileMissing:
      return false;
    // A file without a version resource counts as success, with FHasData left false.
    case TVersionResourceResult::vrNoResource:
      return true;
    case TVersionResourceResult::vrFound:
      aVersion = TVersion::Create(lNumbers[0], lNumbers[1], lNumbers[2], lNumbers[3]);
      aVersion.FHasData = true;
      return true;
    case TVersionResourceResult::vrUnreadable:
      // Thrown so that the catch below logs it with the file name before the version is cleared.
      throw Exception(lError);
    }
  } catch (const std::exception& e) {
    TLogging::Add(nullptr, QStringLiteral("GetFileVersion"),
                  QStringLiteral("Unable to get VersionInfo \"%1\"").arg(aFileName), e, false);
  }
  // Also reached for any result not handled in the switch above.
  aVersion = TVersion();
  return false;
}
