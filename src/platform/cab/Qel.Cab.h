#pragma once
// Cabinet archives (".cab") over libgcab: the entries of a cabinet, unpacking selected entries
// into a folder without ever writing outside it or losing a file on the way, writing a new
// cabinet that appears under its name only when complete, and the self-extracting program:
// a stub program with the cabinet appended behind a trailer that carries its place and
// checksum.
//
// Reading handles the compressions libgcab reads (none, MSZIP, LZX); writing handles none and
// MSZIP. Stored names are Windows names: "\" and "/" both separate folders.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

enum TCabCompression : uint8_t { ccNone, ccMSZIP, ccLZX };

// The error numbers of cabinet writing; CabErrorText gives their texts.
enum TCabWriteError : int {
  cweNone = 0,
  cweOpenFile = 1,
  cweReadFile = 2,
  cweAllocFail = 3,
  cweTempFile = 4,
  cweBadCompressionType = 5,
  cweCabFile = 6,
  cweUserAbort = 7,
  cweMciFail = 8,
};
QString CabErrorText(int aCode);

// One entry as the cabinet stores it.
struct TCabEntryInfo {
  QString Name; // the stored name, as it is (with its "\" delimiters)
  int64_t Size = 0;
  // The stored date and time, taken as local time; false when both are 0 (no date stored).
  bool HasDate = false;
  QDateTime Date;
};

// The entries of a cabinet, in cabinet order. False with aError for a file that is no
// readable cabinet.
bool ReadCabEntries(const QString& aCabFile, std::vector<TCabEntryInfo>& aEntries, QString& aError);

// The folder elements and file name of a stored name, "\" and "/" both separating, empty and
// "." elements dropped. False with the reason for names that would leave the target folder:
// absolute names, drive parts ("C:"), ".." elements, and empty names.
bool SplitCabEntryName(const QString& aName, QStringList& aElements, QString& aReason);

// What an unpacking pass asks its caller.
struct TCabExtractHooks {
  // Whether to unpack the entry; all entries when not set.
  std::function<bool(const TCabEntryInfo& aEntry)> Select;
  // Keep the folder part of the stored name below the target (else the file name alone).
  bool KeepFolders = true;
  // Asked when the target file exists, with its full name, once the new content is complete
  // and checked; false keeps the existing file (the entry is not unpacked). The callee may
  // move the existing file aside. When not set, existing files are replaced.
  std::function<bool(const QString& aTargetFile)> AllowOverwrite;
  // Progress of the entry being unpacked: its target's file name, bytes written, its size.
  std::function<void(const QString& aFileName, int64_t aPos, int64_t aTotal)> Progress;
};

// What an unpacking pass did.
struct TCabExtractResult {
  // Full names of the files written, in cabinet order.
  QStringList Written;
  // Entries not unpacked for their own sake ("name: reason"): hostile names, a link or a
  // folder in the way.
  QStringList Refused;
  // Full names of existing files kept because AllowOverwrite said no.
  QStringList Kept;
  // The pass failed on a file it wrote (not on the cabinet): a full disk, a folder that
  // cannot be made, a file that cannot be put in place.
  bool FileAccessFailed = false;
};

// Unpacks the selected entries of aCabFile into the existing folder aTargetFolder. Each entry
// is unpacked into a private folder of its own inside the target first; only when the whole
// cabinet was read with matching checksums and the file has its stored size does it move into
// place, with its stored time. Folders are made on the way, never through a link; a link is
// never written through. False with aError when the cabinet cannot be read or a file cannot be
// written. A cabinet that does not read whole (damaged, a checksum that does not match) places
// no file at all, so every existing file stays as it was.
bool ExtractCab(const QString& aCabFile, const QString& aTargetFolder,
                const TCabExtractHooks& aHooks, TCabExtractResult& aResult, QString& aError);
// The same for a cabinet held in memory.
bool ExtractCabData(const QByteArray& aCabinet, const QString& aTargetFolder,
                    const TCabExtractHooks& aHooks, TCabExtractResult& aResult, QString& aError);

// One file for a new cabinet: its source and the name it is stored under.
struct TCabSourceFile {
  QString FileName;
  QString StoredName;
};

// What writing reports: the uncompressed bytes handed over so far and in all, and the
// compressed size of the cabinet when it is done.
struct TCabWriteProgress {
  std::function<void(int64_t aPos, int64_t aTotal)> Progress;
  int64_t TotalSize = 0;
  int64_t CompressedSize = 0;
};

// Writes a new cabinet of aFiles, in one cabinet folder of the given compression, to
// aCabFile. The cabinet is written under a temporary name beside aCabFile, flushed to disk,
// and only then put in place; an existing cabinet of that name is replaced at that moment (a
// link or a folder of that name is not). Each entry carries its source file's modification
// time, as local time. False with the error number (TCabWriteError) and aError; then no file
// of that name was written or changed.
bool WriteCab(const QString& aCabFile, const std::vector<TCabSourceFile>& aFiles,
              TCabCompression aCompression, TCabWriteProgress& aProgress, int& aErrorCode,
              QString& aError);

// --- the self-extracting program -----------------------------------------------------------

// The trailer behind the cabinet: magic, the cabinet's offset and length in the program file
// and the SHA-256 of the cabinet, all little-endian.
inline constexpr char cSfxMagic[8] = {'Q', 'E', 'L', 'S', 'F', 'X', '0', '1'};
inline constexpr int cSfxTrailerSize = 8 + 8 + 8 + 32;

// What reading the carried cabinet found.
enum TSfxPayload : uint8_t { spOk, spUnreadable, spNoPayload, spOutside, spBadChecksum };

// The cabinet carried by a self-extracting program file: the trailer at its end must be
// whole, its offset and length must lie inside the file before the trailer, and the SHA-256
// of those bytes must match. Anything but spOk comes with aError.
TSfxPayload ReadSfxPayload(const QByteArray& aProgram, QByteArray& aCabinet, QString& aError);
TSfxPayload ReadSfxPayloadFile(const QString& aProgramFile, QByteArray& aCabinet, QString& aError);

// Writes aStub, the cabinet file aCabFile and the trailer to aExeFile: under a temporary name
// beside it, made executable, flushed to disk, checked by reading it back, then put in place
// (replacing an existing regular file of that name). False with aError; then aExeFile is
// untouched.
bool WriteSfxProgram(const QByteArray& aStub, const QString& aCabFile, const QString& aExeFile,
                     QString& aError);
