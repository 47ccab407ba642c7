/*
 * Builds, lists and unpacks zip archives through libzip, and computes zlib CRC-32 checksums.
 * TZipWriter keeps a libzip handle and a temporary name in its private state: Create opens a new
 * archive under a unique hidden name, AddFile queues files, Write has libzip write them out, and
 * PlaceAs renames the result. Discard, which the destructor also runs, removes anything left
 * unplaced. Unpacking walks the entries with descriptor-relative calls, opening each folder from
 * the one before it with links refused and creating each file exclusively, so a taken name or a
 * link on the way refuses the entry instead of being followed.
 */
#include "Qel.Zip.h"

#include "Qel.Os.FileOps.h"
#include "Qel.Rtl.SysUtils.h"

#include <QFile>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zip.h>
#include <zlib.h>

namespace {

constexpr size_t cBufferSize = 256 * 1024;

QString ErrnoText(int aErrno) {
  char lBuffer[256];
  // The returned pointer is used rather than lBuffer, because the GNU form may return a static
  // text without filling the buffer.
  return QString::fromLocal8Bit(strerror_r(aErrno, lBuffer, sizeof lBuffer));
}

QString ZipErrorText(int aCode) {
  zip_error_t lError;
  zip_error_init_with_code(&lError, aCode);
  // The text is copied before zip_error_fini, which releases the storage the message lives in.
  const QString lText = QString::fromLocal8Bit(zip_error_strerror(&lError));
  zip_error_fini(&lError);
  return lText;
}

using TFd = TFileHandle;

// An archive opened for reading, closed on every way out.
class TZipReading {
public:
  bool Open(const QString& aZipFile, QString& aError) {
    QByteArray lName;
    if (!NativeFileName(aZipFile, lName)) {
      aError = QStringLiteral("Invalid archive name \"%1\"").arg(aZipFile);
      return false;
    }
    int lCode = 0;
    // On failure, lCode receives libzip's error code for the message.
    FZip = zip_open(lName.constData(), ZIP_RDONLY, &lCode);
    if (!FZip)
      aError = QStringLiteral("Unable to open \"%1\": %2").arg(aZipFile, ZipErrorText(lCode));
    return FZip != nullptr;
  }
  ~TZipReading() {
    if (FZip)
      zip_discard(FZip);
  }
  zip_t* Get() const { return FZip; }

private:
  zip_t* FZip = nullptr;
};

bool IsLinkEntry(zip_t* aZip, zip_uint64_t aIndex) {
  zip_uint8_t lSystem = 0;
  zip_uint32_t lAttributes = 0;
  if (zip_file_get_external_attributes(aZip, aIndex, 0, &lSystem, &lAttributes) != 0)
    return false;
  // For entries made on Unix, the upper 16 bits of the external attributes hold the file mode.
  // Entries from other systems, or without attributes, never count as links here.
  return lSystem == ZIP_OPSYS_UNIX && S_ISLNK(static_cast<mode_t>(lAttributes >> 16));
}

bool IsExecutableEntry(zip_t* aZip, zip_uint64_t aIndex) {
  zip_uint8_t lSystem = 0;
  zip_uint32_t lAttributes = 0;
  return zip_file_get_external_attributes(aZip, aIndex, 0, &lSystem, &lAttributes) == 0 &&
         lSystem == ZIP_OPSYS_UNIX && ((lAttributes >> 16) & 0111) != 0;
}

// The elements of an entry name, "/" and "\" both separating; empty and "." elements
// dropped. False with the reason for a name that would leave the target folder.
bool SplitEntryName(const QString& aName, QStringList& aElements, QString& aReason) {
  if (aName.isEmpty()) {
    aReason = QStringLiteral("empty name");
    return false;
  }
  // A letter followed by a colon, as in "C:x" or "c:\x", counts as a drive name even without a
  // separator after it.
  const bool lDrive = aName.size() >= 2 && aName[1] == u':' && aName[0].isLetter();
  if (aName.startsWith(u'/') || aName.startsWith(u'\\') || lDrive) {
    aReason = QStringLiteral("absolute name");
    return false;
  }
  aElements.clear();
  // Splitting at both separators catches "a\..\b" the same way as "a/../b", and "a//./b" yields a
  // and b.
  for (const QString& lElement : aName.split(QRegularExpression(QStringLiteral("[/\\\\]")))) {
    if (lElement.isEmpty() || lElement == QStringLiteral("."))
      continue;
    if (lElement == QStringLiteral("..")) {
      aReason = QStringLiteral("\"..\" in the name");
      return false;
    }
    aElements << lElement;
  }
  // A name made only of separators and dots, such as "./", leaves no element.
  if (aElements.isEmpty()) {
    aReason = QStringLiteral("empty name");
    return false;
  }
  return true;
}

// Opens (and with aCreate makes) the folder aName inside aParent, never through a link.
TFd OpenSubFolder(int aParent, const QByteArray& aName, bool aCreate) {
  // An existing name passes the mkdir step, and the open then decides: O_NOFOLLOW fails on a link
  // and O_DIRECTORY on a non-folder, so neither is ever entered.
  if (aCreate && ::mkdirat(aParent, aName.constData(), 0777) != 0 && errno != EEXIST)
    return TFd();
  return TFd(::openat(aParent, aName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool WriteAll(int aFd, const char* aData, size_t aSize) {
  while (aSize > 0) {
    // write may store fewer bytes than asked. The loop resumes after them, retries after a signal
    // interruption, and treats a zero count as failure so it cannot spin.
    const ssize_t lWritten = ::write(aFd, aData, aSize);
    if (lWritten < 0 && errno == EINTR)
      continue;
    if (lWritten <= 0)
      return false;
    aData += lWritten;
    aSize -= static_cast<size_t>(lWritten);
  }
  return true;
}

// Copies one entry into the new file aFd; false with aError (the CRC is checked by libzip at
// the end of the entry).
bool CopyEntry(zip_t* aZip, zip_uint64_t aIndex, int aFd, const QString& aName, QString& aError) {
  zip_file_t* lEntry = zip_fopen_index(aZip, aIndex, 0);
  if (!lEntry) {
    aError = QStringLiteral("Unable to read entry \"%1\": %2")
                 .arg(aName, QString::fromLocal8Bit(zip_strerror(aZip)));
    return false;
  }
  std::vector<char> lBuffer(cBufferSize);
  bool lOk = true;
  for (;;) {
    const zip_int64_t lRead = zip_fread(lEntry, lBuffer.data(), lBuffer.size());
    if (lRead < 0) {
      aError = QStringLiteral("Unable to read entry \"%1\": %2")
                   .arg(aName, QString::fromLocal8Bit(zip_file_strerror(lEntry)));
      lOk = false;
      break;
    }
    // zip_fread returns 0 only at the end of the entry's data.
    if (lRead == 0)
      break;
    if (!WriteAll(aFd, lBuffer.data(), static_cast<size_t>(lRead))) {
      aError = QStringLiteral("Unable to write \"%1\": %2").arg(aName, ErrnoText(errno));
      lOk = false;
      break;
    }
  }
  // The entry is closed on every way out of the loop, whether the copy succeeded or failed.
  zip_fclose(lEntry);
  return lOk;
}

enum TEntryOutcome { eoWritten, eoRefused, eoFailed };

// One entry: its folders made on the way (never through a link), its file created new.
TEntryOutcome ExtractEntry(zip_t* aZip, zip_uint64_t aIndex, int aTarget, QString& aMessage) {
  zip_stat_t lStat;
  zip_stat_init(&lStat);
  if (zip_stat_index(aZip, aIndex, ZIP_FL_ENC_GUESS, &lStat) != 0 || !lStat.name) {
    aMessage = QStringLiteral("Unable to read entry %1: %2")
                   .arg(aIndex)
                   .arg(QString::fromLocal8Bit(zip_strerror(aZip)));
    return eoFailed;
  }
  const QString lName = QString::fromUtf8(lStat.name);
  QStringList lElements;
  QString lReason;
  // The trailing separator is read from the raw name because SplitEntryName drops the empty last
  // element.
  const bool lIsFolder = lName.endsWith(u'/') || lName.endsWith(u'\\');
  if (!SplitEntryName(lName, lElements, lReason)) {
    aMessage = QStringLiteral("\"%1\": %2").arg(lName, lReason);
    return eoRefused;
  }
  if (IsLinkEntry(aZip, aIndex)) {
    aMessage = QStringLiteral("\"%1\": a link").arg(lName);
    return eoRefused;
  }
  if ((lStat.valid & ZIP_STAT_ENCRYPTION_METHOD) && lStat.encryption_method != ZIP_EM_NONE) {
    aMessage = QStringLiteral("\"%1\": encrypted").arg(lName);
    return eoRefused;
  }
  // For "a/b/c.txt", two folders are made and c.txt is created in b. For "a/b/", both elements are
  // folders and no file follows.
  const qsizetype lFolders = lIsFolder ? lElements.size() : lElements.size() - 1;
  TFd lFolder;
  // lFolder holds only the deepest folder opened so far, and lParent is its descriptor, so each
  // step opens relative to the folder just opened and never by path.
  int lParent = aTarget;
  for (qsizetype i = 0; i < lFolders; ++i) {
    lFolder = OpenSubFolder(lParent, lElements[i].toUtf8(), true);
    if (!lFolder.Valid()) {
      aMessage = QStringLiteral("\"%1\": the folder \"%2\" cannot be made (%3)")
                     .arg(lName, lElements[i], ErrnoText(errno));
      // These codes mean the name is taken by a link or a non-folder, so the entry is refused and
      // unpacking goes on. Any other error stops it.
      return errno == ELOOP || errno == ENOTDIR || errno == EEXIST ? eoRefused : eoFailed;
    }
    lParent = lFolder.Get();
  }
  if (lIsFolder)
    return eoWritten;
  const QByteArray lLast = lElements.last().toUtf8();
  // The creation mode is reduced by the process umask as usual.
  const mode_t lMode = IsExecutableEntry(aZip, aIndex) ? 0777 : 0666;
  // O_EXCL with O_NOFOLLOW fails for any existing name, including a dangling link, so nothing is
  // overwritten or written through a link.
  TFd lFile(::openat(lParent, lLast.constData(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, lMode));
  if (!lFile.Valid()) {
    const int lErrno = errno;
    aMessage = QStringLiteral("\"%1\": %2").arg(lName, ErrnoText(lErrno));
    return lErrno == EEXIST || lErrno == ELOOP ? eoRefused : eoFailed;
  }
  bool lOk = CopyEntry(aZip, aIndex, lFile.Get(), lName, aMessage);
  if (lOk && (lStat.valid & ZIP_STAT_MTIME)) {
    // Both the access and modification times take the entry's time, and a failure here is ignored.
    const timespec lTimes[2] = {{lStat.mtime, 0}, {lStat.mtime, 0}};
    ::futimens(lFile.Get(), lTimes);
  }
  // Close can report a deferred write error. When the copy already failed, its message is kept
  // instead.
  if (!lFile.Close() && lOk) {
    aMessage = QStringLiteral("Unable to write \"%1\": %2").arg(lName, ErrnoText(errno));
    lOk = false;
  }
  if (!lOk) {
    // Half a file is no file.
    ::unlinkat(lParent, lLast.constData(), 0);
    return eoFailed;
  }
  return eoWritten;
}

} // namespace

// --- writing ------------------------------------------------------------------------------

struct TZipWriter::TState {
  // The open libzip handle between Create and Write; null otherwise.
  zip_t* Zip = nullptr;
  QString TempName;
  // True once a file exists under TempName that PlaceAs has not yet moved.
  bool Written = false;
};

TZipWriter::TZipWriter() : FState(std::make_unique<TState>()) {}

TZipWriter::~TZipWriter() {
  Discard();
}

void TZipWriter::Discard() {
  if (FState->Zip) {
    zip_discard(FState->Zip);
    FState->Zip = nullptr;
  }
  // Before Write, libzip has put nothing on disk, so the temporary file is removed only when
  // Written says it exists.
  if (FState->Written && !FState->TempName.isEmpty())
    QFile::remove(FState->TempName);
  FState->Written = false;
  FState->TempName.clear();
}

bool TZipWriter::Create(const QString& aFolder, QString& aError) {
  // Create starts over: an archive in progress, or one written but not placed, is dropped first.
  Discard();
  // The name starts with a dot, so it is hidden on Unix, and carries a new GUID so that it does
  // not clash with another writer's archive in the same folder.
  const QString lTemp = IncludeTrailingPathDelimiter(aFolder) + QStringLiteral(".zip-") +
                        NewGuidHex() + QStringLiteral(".tmp");
  QByteArray lName;
  if (!NativeFileName(lTemp, lName)) {
    aError = QStringLiteral("Invalid folder \"%1\"").arg(aFolder);
    return false;
  }
  int lCode = 0;
  // ZIP_EXCL fails when the name already exists, so no file is replaced.
  FState->Zip = zip_open(lName.constData(), ZIP_CREATE | ZIP_EXCL, &lCode);
  if (!FState->Zip) {
    aError = QStringLiteral("Unable to create \"%1\": %2").arg(lTemp, ZipErrorText(lCode));
    return false;
  }
  FState->TempName = lTemp;
  return true;
}

bool TZipWriter::AddFile(const QString& aFileName, const QString& aEntryName, QString& aError) {
  QByteArray lName;
  if (!FState->Zip || !NativeFileName(aFileName, lName)) {
    aError = QStringLiteral("Unable to add \"%1\"").arg(aFileName);
    return false;
  }
  // The file is read only when zip_close writes the archive, not here.
  zip_source_t* lSource = zip_source_file(FState->Zip, lName.constData(), 0, 0);
  if (!lSource) {
    aError = QStringLiteral("Unable to add \"%1\": %2")
                 .arg(aFileName, QString::fromLocal8Bit(zip_strerror(FState->Zip)));
    return false;
  }
  const zip_int64_t lIndex =
      zip_file_add(FState->Zip, aEntryName.toUtf8().constData(), lSource, ZIP_FL_ENC_UTF_8);
  if (lIndex < 0) {
    // libzip takes ownership of the source only when the add succeeds, so here it is freed by
    // hand.
    zip_source_free(lSource);
    aError = QStringLiteral("Unable to add \"%1\" as \"%2\": %3")
                 .arg(aFileName, aEntryName, QString::fromLocal8Bit(zip_strerror(FState->Zip)));
    return false;
  }
  if (zip_set_file_compression(FState->Zip, static_cast<zip_uint64_t>(lIndex), ZIP_CM_DEFLATE, 6) !=
      0) {
    aError = QStringLiteral("Unable to compress \"%1\": %2")
                 .arg(aFileName, QString::fromLocal8Bit(zip_strerror(FState->Zip)));
    return false;
  }
  return true;
}

bool TZipWriter::Write(QString& aError) {
  if (!FState->Zip) {
    aError = QStringLiteral("No archive started");
    return false;
  }
  // zip_close reads every added file and writes the archive. On failure the handle stays open, so
  // its error text is read before zip_discard.
  if (zip_close(FState->Zip) != 0) {
    aError = QStringLiteral("Unable to write \"%1\": %2")
                 .arg(FState->TempName, QString::fromLocal8Bit(zip_strerror(FState->Zip)));
    zip_discard(FState->Zip);
    FState->Zip = nullptr;
    return false;
  }
  // A successful close has freed the handle.
  FState->Zip = nullptr;
  FState->Written = true;
  // An archive without entries is no file at all for libzip.
  if (!FileExists(FState->TempName)) {
    FState->Written = false;
    aError = QStringLiteral("The archive has no entries");
    return false;
  }
  return true;
}

bool TZipWriter::PlaceAs(const QString& aFileName, bool& aNameTaken, QString& aError) {
  aNameTaken = false;
  if (!FState->Written) {
    aError = QStringLiteral("No archive written");
    return false;
  }
  if (!RenameFileNoReplace(FState->TempName, aFileName, aError)) {
    // The existence check after a failed rename tells a taken name, whether file or folder, apart
    // from other failures.
    aNameTaken = FileExists(aFileName) || DirectoryExists(aFileName);
    return false;
  }
  // Clearing the state hands the file over, so the destructor's Discard leaves it in place.
  FState->Written = false;
  FState->TempName.clear();
  return true;
}

// --- reading ------------------------------------------------------------------------------

bool ReadZipEntries(const QString& aZipFile, std::vector<TZipEntryInfo>& aEntries,
                    QString& aError) {
  // The list is cleared first, and on a failure it keeps the entries read before it.
  aEntries.clear();
  TZipReading lZip;
  if (!lZip.Open(aZipFile, aError))
    return false;
  const zip_int64_t lCount = zip_get_num_entries(lZip.Get(), 0);
  for (zip_int64_t i = 0; i < lCount; ++i) {
    const auto lIndex = static_cast<zip_uint64_t>(i);
    zip_stat_t lStat;
    zip_stat_init(&lStat);
    if (zip_stat_index(lZip.Get(), lIndex, ZIP_FL_ENC_GUESS, &lStat) != 0 || !lStat.name) {
      aError = QStringLiteral("Unable to read entry %1 of \"%2\"").arg(i).arg(aZipFile);
      return false;
    }
    TZipEntryInfo lInfo;
    lInfo.Name = QString::fromUtf8(lStat.name);
    // Size and CRC are 0 when the archive does not record them.
    lInfo.Size = (lStat.valid & ZIP_STAT_SIZE) ? lStat.size : 0;
    lInfo.Crc = (lStat.valid & ZIP_STAT_CRC) ? lStat.crc : 0;
    // Only a trailing '/' marks a folder here.
    lInfo.IsDirectory = lInfo.Name.endsWith(u'/');
    lInfo.IsLink = IsLinkEntry(lZip.Get(), lIndex);
    aEntries.push_back(std::move(lInfo));
  }
  return true;
}

bool ExtractZip(const QString& aZipFile, const QString& aTargetFolder, QStringList& aRefused,
                QString& aError) {
  TZipReading lZip;
  if (!lZip.Open(aZipFile, aError))
    return false;
  QByteArray lFolderName;
  if (!NativeFileName(aTargetFolder, lFolderName)) {
    aError = QStringLiteral("Invalid folder \"%1\"").arg(aTargetFolder);
    return false;
  }
  // The target itself is opened by path, and everything below it is reached through this
  // descriptor.
  const TFd lTarget(::open(lFolderName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!lTarget.Valid()) {
    aError = QStringLiteral("Unable to open \"%1\": %2").arg(aTargetFolder, ErrnoText(errno));
    return false;
  }
  const zip_int64_t lCount = zip_get_num_entries(lZip.Get(), 0);
  for (zip_int64_t i = 0; i < lCount; ++i) {
    QString lMessage;
    switch (ExtractEntry(lZip.Get(), static_cast<zip_uint64_t>(i), lTarget.Get(), lMessage)) {
    case eoWritten:
      break;
    // A refused entry is recorded and the loop goes on. The first failure stops it, and files
    // already unpacked stay.
    case eoRefused:
      // aRefused is appended to, never cleared.
      aRefused << lMessage;
      break;
    case eoFailed:
      aError = lMessage;
      return false;
    }
  }
  return true;
}

bool FileCrc32(const QString& aFileName, uint64_t& aSize, uint32_t& aCrc, QString& aError) {
  QFile lFile;
  if (!OpenRegularFileForReading(aFileName, lFile, aError))
    return false;
  std::vector<char> lBuffer(cBufferSize);
  // crc32 with a null buffer returns the checksum's start value.
  uLong lCrc = crc32(0L, Z_NULL, 0);
  aSize = 0;
  for (;;) {
    const qint64 lRead = lFile.read(lBuffer.data(), static_cast<qint64>(lBuffer.size()));
    if (lRead < 0) {
      aError = QStringLiteral("Unable to read \"%1\": %2").arg(aFileName, lFile.errorString());
      return false;
    }
    if (lRead == 0)
      break;
    lCrc = crc32(lCrc, reinterpret_cast<const Bytef*>(lBuffer.data()), static_cast<uInt>(lRead));
    // aSize counts the bytes read, so on success it is the file's length as read.
    aSize += static_cast<uint64_t>(lRead);
  }
  aCrc = static_cast<uint32_t>(lCrc);
  return true;
}
