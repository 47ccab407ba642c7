#pragma once
// Zip archives over libzip: a new archive of deflated files that appears under its name only
// when complete and never in place of another file; the entries of an archive with their
// sizes and checksums; unpacking into a folder without ever writing outside it.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

// One entry as the archive records it.
struct TZipEntryInfo {
  QString Name;
  uint64_t Size = 0;
  uint32_t Crc = 0;
  bool IsDirectory = false;
  bool IsLink = false;
};

// Writes a new archive. The archive is built under a temporary name beside the final one and
// put in place by PlaceAs, which never replaces an existing file. Whatever is not placed is
// removed when the writer ends.
class TZipWriter {
public:
  TZipWriter();
  ~TZipWriter();
  TZipWriter(const TZipWriter&) = delete;
  TZipWriter& operator=(const TZipWriter&) = delete;

  // Starts an archive in the folder aFolder.
  bool Create(const QString& aFolder, QString& aError);
  // Adds the file aFileName under aEntryName (deflated, with its modification time). The file
  // is read when the archive is written.
  bool AddFile(const QString& aFileName, const QString& aEntryName, QString& aError);
  // Writes the archive under its temporary name; false when any file could not be read
  // whole (the file changed or vanished meanwhile) or the archive could not be written.
  bool Write(QString& aError);
  // Renames the written archive to aFileName; false when a file of that name exists
  // (aNameTaken) or the rename failed.
  bool PlaceAs(const QString& aFileName, bool& aNameTaken, QString& aError);

private:
  void Discard();

  struct TState;
  std::unique_ptr<TState> FState;
};

// The entries of an archive, in archive order. False with aError for a file that is no
// readable zip archive.
bool ReadZipEntries(const QString& aZipFile, std::vector<TZipEntryInfo>& aEntries, QString& aError);

// Unpacks aZipFile into the existing folder aTargetFolder with the folder structure the
// entries carry. Entries that would leave the folder (absolute names, ".." elements, also
// written with "\"), links, encrypted entries and entries whose name is taken (by a file, or a
// link anywhere on the way) are not unpacked; each is named with its reason in aRefused. A
// file is only ever created new, never written through a link. False with aError when the
// archive cannot be read or an entry cannot be written whole (that entry's file is removed).
bool ExtractZip(const QString& aZipFile, const QString& aTargetFolder, QStringList& aRefused,
                QString& aError);

// The size and the zip checksum (CRC-32) of a file's content.
bool FileCrc32(const QString& aFileName, uint64_t& aSize, uint32_t& aCrc, QString& aError);
