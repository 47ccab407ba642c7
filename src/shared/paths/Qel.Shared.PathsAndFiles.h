#pragma once
// The paths-and-files service: the one object through which the framework reaches the file
// system. It owns the folder catalogue, the known-files catalogue and the backup catalogue,
// and keeps the temporary files to delete at the end and the files set aside instead of
// deleted. Its class-level operations act on the process-wide instance, log every step and
// return a success flag.

#include "Qel.Rtl.Object.h"
#include "Qel.Shared.Files.Data.h"
#include "Qel.Shared.Paths.Data.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <vector>

class TConfigData;
class TServiceApplicationDataList;
class TZipWriter;

// A plain list of full file names.
using TSimpleFileList = QStringList;

class TPathsAndFiles : public TObject {
  QEL_CLASS("Qel.Shared.PathsAndFiles", TPathsAndFiles)

public:
  // A service for the program file aFileName. Besides the process-wide instance, objects may
  // keep private services of their own (the logger does); class-level operations never use
  // those.
  explicit TPathsAndFiles(const QString& aFileName);
  // Saves the list of set-aside files and deletes the registered temporary files.
  ~TPathsAndFiles() override;
  TPathsAndFiles(const TPathsAndFiles&) = delete;
  TPathsAndFiles& operator=(const TPathsAndFiles&) = delete;

  // --- process-wide instance --------------------------------------------------------------
  // Created on first use for the running program's file.
  static TPathsAndFiles* Instance();
  // The module's shutdown: frees the process-wide instance (a later Instance builds anew).
  static void FinalizeInstance();

  // --- the instance -----------------------------------------------------------------------
  TPathDataList* PathLst() const { return FPathLst.get(); }
  TFileDataList* FileLst() const { return FFileLst.get(); }
  TFileDataList* BackupLst() const { return FBackupLst.get(); }
  const TSimpleFileList& PseudoDeletedLst() const { return *FPseudoDeletedLst; }
  const TSimpleFileList& TmpLst() const { return *FTmpLst; }
  TFileData* PseudoDeleteFileName() const { return FPseudoDeleteFileName; }

  // The main configuration, created on first use from the configuration file
  // FileLst()->AppIni(); the same object on every call. It is freed, and thereby written back,
  // when the service ends.
  TConfigData* GetConfig();
  TConfigData* Config() { return GetConfig(); }
  // The controlled services and applications, built on first use: the entries saved in the
  // "AppService" sections of the configuration file and the built-in services, then every
  // service and every application file the configuration names (applications by their full
  // file name). The same list on every call; freed when the service ends.
  TServiceApplicationDataList* GetServiceAndApplicationLst();
  TServiceApplicationDataList* ServiceAndApplicationLst() { return GetServiceAndApplicationLst(); }
  // Whether both the configuration and the service list have been built; nothing else.
  bool ServiceAndApplicationLstToConfig() const;
  // The main window's caption: "program (version) | database (application version)] |
  // customer". The bracket after the application version has always been there.
  QString GetApplicationCaption();

  // The entry of a registered or existing file, or none.
  TFileData* GetFileName(const QString& aFileName);
  // The backup entry of a registered or existing file: the Backup folder + its name.
  TFileData* GetBackupFile(const QString& aFileName);
  void CleanupTmp();
  void CleanupPseudoDeleted();
  void CleanupBackups();
  void SaveLazyCopyLst();

  // --- class-level operations on the process-wide instance --------------------------------
  static TFileData* AddFile(const QString& aFileName, bool aForce, bool aRequired);
  static TFileData* AddFile(const QString& aPath, const QString& aName, bool aForce,
                            bool aRequired);
  // The entries of a file in the known-files and in the backup catalogue, neither forced.
  static void GetFileData(const QString& aFileName, TFileData*& aFileData, TFileData*& aBckData);
  // A fresh temporary file name in the Tmp folder, deleted when the service ends. The file
  // itself is not created.
  static TFileData* GetTempFile(const QString& aFileExt);

  // Copies aSrc onto aDst; an existing destination outside the Backup folder is set aside
  // under a time-stamped name first, one inside it is replaced.
  static bool CopyFile(const QString& aSrc, const QString& aDst) {
    return TryCopyFile(aSrc, aDst).Copied();
  }
  // CopyFile that tells what happened and why, so that a caller need not look again.
  static TCopyResult TryCopyFile(const QString& aSrc, const QString& aDst);
  // Moves aSrc to aDst; never replaces an existing destination.
  static bool MoveFile(const QString& aSrc, const QString& aDst);
  // Backs the file up, then deletes it.
  static bool DeleteFile(const QString& aFileName);
  // Sets an existing file outside the Backup folder aside: renamed in place with the current
  // time before its extension. Fails when a file of the new name exists.
  static bool PseudoDeleteFile(TFileData* aFile) { return Instance()->SetAside(aFile); }
  // The folder part of the name is the Backup folder.
  static bool IsBackupPath(const QString& aFileNameOrDirectory) {
    return Instance()->InBackupFolder(aFileNameOrDirectory);
  }

  // PseudoDeleteFile and IsBackupPath of this service, which may be a private one: the
  // entries of its catalogues act through it.
  bool SetAside(TFileData* aFile);
  bool InBackupFolder(const QString& aFileNameOrDirectory) const;
  // Opens the file with its associated program.
  static bool OpenFile(const QString& aFileName);

  // Files of aPath matching aMask (";"-separated): into a string list (cleared and filled
  // only when the folder exists), into an array of full names, into an array of entries.
  static bool FindFiles(const QString& aPath, const QString& aMask, QStringList* aFiles);
  static bool FindFiles(const QString& aPath, const QString& aMask, std::vector<QString>& aFiles);
  static bool FindFiles(const QString& aPath, const QString& aMask,
                        std::vector<TFileData*>& aFiles);
  static bool FindDirectories(const QString& aPath, const QString& aMask,
                              QStringList* aDirectories);
  static bool FindDirectories(const QString& aPath, const QString& aMask,
                              std::vector<QString>& aDirectories);

  // Backup: one copy per file in the Backup folder under the file's own name; an older
  // backup is archived before it is replaced.
  static bool BackupFile(const TFileData* aFile);
  static bool BackupFile(const QString& aFileName);
  static bool BackupFile(const QString& aSrc, const QString& aDst);
  static int BackupAll();
  // Restore: the backup is copied back; the current file is set aside first.
  static bool RestoreFile(const TFileData* aFile);
  static bool RestoreFile(const QString& aFileName);
  static bool RestoreFile(const QString& aSrc, const QString& aDst);
  static int RestoreAll();
  // Archive: the file is moved into today's archive folder under the name
  // stem_CREATEDT_<creation time>[_VERS_<version>]_IX<index>ext; an archived file of that name
  // and a different size moves the index on, one of the same size means "already archived".
  static bool ArchiveFile(const QString& aFileName);
  static bool ArchiveFile(const QString& aFileName, TFileData*& aArchiveFile, int aIndex);
  static int ArchiveAll();
  // Deletes the backup of a file, with aArchive only after it was archived.
  static bool DeleteBackup(const QString& aFileName, bool aArchive);

  // Zip archives, made in and unpacked below the ZIP folder.
  // Packs the existing files of aFileNames, deflated, into a new archive in the ZIP folder:
  // [aName's name without extension + "_"] + time stamp + ".zip", with "_1", "_2", ... added
  // when that name is taken (an archive that exists is never written to nor deleted). Each
  // entry carries the file's path relative to the folder all the names share
  // (ZipEntryNames), so that files of one name in different folders stay two entries. Missing
  // files are left out with a warning; false when none could be packed, and then no archive
  // remains. aZipFile: the archive's entry, or none.
  static bool ZipFiles(const QStringList& aFileNames, const QString& aName, TFileData*& aZipFile);
  static bool ZipFiles(const std::vector<QString>& aFileNames, const QString& aName,
                       TFileData*& aZipFile);
  // ZipFiles of one file, named after it.
  static bool ZipFile(const QString& aFileName, TFileData*& aZipFile);
  // ZipFiles of every known file under the name "AllFiles"; the number of names handed over,
  // 0 on failure.
  static int ZipAll(TFileData*& aZipFile);
  // Unpacks the archive into a new folder ZIP folder + archive name + "_" + time stamp, with
  // the folders its entries carry. Entries that would land outside that folder (absolute
  // names, ".." elements, also written with ""), links and encrypted entries are refused
  // with a warning. aFiles: the files directly in the new folder (not those below it).
  static bool UnZipFiles(const QString& aZipFile, std::vector<QString>& aFiles);
  // The same, the files registered as known files.
  static bool UnZipFiles(const QString& aZipFile, std::vector<TFileData*>& aFiles);
  // The same, then each file moved into the existing folder aToPath, replacing a file of its
  // name there (a link of that name is replaced, never written through); aFiles: the files
  // moved.
  static bool UnZipFiles(const QString& aZipFile, const QString& aToPath,
                         std::vector<TFileData*>& aFiles);
  // Cabinet archives, unpacked next to themselves (TCAB.Decompress): an existing file of an
  // entry's name is set aside, not lost. aFiles: the full names of the files unpacked.
  static bool UnCabFiles(const QString& aCabFile, std::vector<QString>& aFiles);
  // The same, the files registered as known files.
  static bool UnCabFiles(const QString& aCabFile, std::vector<TFileData*>& aFiles);
  // The same, then each file moved into the existing folder aToPath, never replacing a file
  // there (that move fails); aFiles: the files moved.
  static bool UnCabFiles(const QString& aCabFile, const QString& aToPath,
                         std::vector<TFileData*>& aFiles);
  // The entry names ZipFiles gives the files: each full name relative to the deepest folder
  // that holds all of them.
  static QStringList ZipEntryNames(const QStringList& aFileNames);
  // The files of aFileNames that the archive aZipFile holds as they are now: an entry of the
  // name ZipFiles gives them, of the same size and checksum. False with aError when the archive
  // cannot be read.
  static bool FilesWholeInZip(const QString& aZipFile, const QStringList& aFileNames,
                              QStringList& aWhole, QString& aError);

  // ZipFiles, UnZipFiles and ArchiveFile of this service, which may be a private one: the
  // logger's thread packs and archives its files through its own service, never through the
  // process-wide one.
  bool Zip(const QStringList& aFileNames, const QString& aName, TFileData*& aZipFile);
  bool UnZip(const QString& aZipFile, std::vector<QString>& aFiles);
  bool Archive(const QString& aFileName, TFileData*& aArchiveFile, int aIndex);

private:
  enum TArchiveResult { arArchived, arAlreadyArchived, arFailed };

  // One lock serialises the class-level operations: the logger's thread archives its files
  // while the user-interface thread copies. A single recursive mutex is the simple choice, as
  // the operations call one another. Private services are used by one thread and take none.
  static std::recursive_mutex& Lock();
  // The lock for an operation of this service: taken for the process-wide instance only.
  std::unique_lock<std::recursive_mutex> LockIfShared() const;

  // What the destructor runs before the members go; done once.
  void BeforeDestruction();
  TArchiveResult ArchiveFileInternal(const QString& aFileName, TFileData*& aArchiveFile,
                                     int aIndex);
  // Copies, restores or archives every known file, including those added meanwhile.
  template <typename TOp> static int ForAllFiles(const QString& aMethod, TOp aOperation);
  // The second and third forms of UnZipFiles and UnCabFiles: aUnpack unpacks beside the
  // archive and names the files; they are registered, or moved into aToPath (an existing file
  // there replaced with aReplace, else that file counts as failed) and registered there.
  template <typename TUnpack>
  static bool RegisterUnpacked(TUnpack aUnpack, std::vector<TFileData*>& aFiles);
  template <typename TUnpack>
  static bool MoveUnpacked(const QString& aMethod, const QString& aToPath, TUnpack aUnpack,
                           bool aReplace, std::vector<TFileData*>& aFiles);
  // Puts a written archive in place under the first free name of aName's series.
  bool PlaceZip(TZipWriter& aWriter, const QString& aName, TFileData*& aZipFile, QString& aError);
  // A new, empty folder below the ZIP folder for unpacking aZipFile.
  QString NewUnzipFolder(const QString& aZipFile);

  std::unique_ptr<TSimpleFileList> FPseudoDeletedLst;
  // The list as read at start: it is written back only when it changed here, so that names
  // another program added or cleaned meanwhile are not undone.
  TSimpleFileList FPseudoDeletedAsRead;
  std::unique_ptr<TSimpleFileList> FTmpLst;
  TFileData* FPseudoDeleteFileName = nullptr; // an entry of FFileLst
  std::unique_ptr<TPathDataList> FPathLst;
  std::unique_ptr<TFileDataList> FFileLst;
  std::unique_ptr<TFileDataList> FBackupLst;
  std::unique_ptr<TConfigData> FConfig;
  std::unique_ptr<TServiceApplicationDataList> FServiceAndApplicationLst;
  bool FDestroying = false;
  // This is the process-wide instance (set once, under the lock, before anyone else sees it).
  bool FShared = false;

  // The holder of the process-wide instance (the class-level FInstance). The holder itself lives to
  // the very end of the process; the instance is freed by FinalizeInstance only, never by static
  // destruction, when the logger it reports to may be gone already.
  static std::unique_ptr<TPathsAndFiles>& InstanceHolder();
};
