#pragma once
// The catalogue of known files: every file the program touches is registered under its full
// name, with its folder in the folder catalogue; single files are copied, moved and deleted
// here, and every step is logged.

#include "Qel.Os.FileOps.h"
#include "Qel.Shared.Data.h"
#include "Qel.Shared.Paths.Data.h"
#include "Qel.Shared.Version.h"

#include <QFile>
#include <QHash>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class TFileDataList;
class TPendingFile;
class TPathsAndFiles;

// What a copy did: the caller reads it instead of looking at the files again.
enum TCopyOutcome : uint8_t {
  coCopied,         // copied; no file stood under the destination's name
  coCopiedSetAside, // copied after the former file was set aside under a time-stamped name
  coSourceMissing,  // there is no source file
  coRefused,        // not tried: no destination name, the source itself, or a destination
                    // that may not be replaced or could not be set aside
  coFailed,         // tried and failed; the reason says why
};

// What becomes of a file already standing under the copy's name, right before the finished
// copy takes that name.
enum TCopyReplace : uint8_t {
  crRefuse,   // it stays, and the copy is not made
  crReplace,  // it is deleted
  crSetAside, // it is set aside under a time-stamped name (never replaced)
};

// The source of a copy, opened: the open tells whether it exists and its size in one look.
// Read-only, so that a document the user may not change can still be copied; only a regular
// file, as a FIFO would wait for a writer and a device would copy as empty or never end.
struct TCopySource {
  explicit TCopySource(const QString& aFileName);
  TFileHandle File;
  uint64_t Size = 0;
  bool Missing = false; // no file of that name
  QString Error;        // why it could not be opened
};

struct TCopyResult {
  TCopyOutcome Outcome = coFailed;
  QString Reason; // why the copy was not made; empty for a copy made
  bool Copied() const { return Outcome == coCopied || Outcome == coCopiedSetAside; }
};

class TFileData : public TData {
  QEL_CLASS("Qel.Shared.Files.Data", TFileData)

public:
  // Fills the entry: aFileName is its full name and key, aPath its folder entry (may be none).
  void Build(TPathData* aPath, const QString& aFileName);

  const QString& FileName() const { return FID; }
  // The file name without folder and extension.
  const QString& Name() const { return FName; }
  TPathData* Path() const { return FPath; }
  // The extension with its dot, as written in the name; empty when there is none.
  const QString& Ext() const { return FExt; }
  bool IsLog() const { return FIsLog; }
  bool IsDatabase() const { return FIsDatabase; }
  bool IsText() const { return FIsText; }
  bool IsBinary() const { return FIsBinary; }
  bool VersionFromFilename() const { return FVersionFromFilename; }
  void SetVersionFromFilename(bool aValue) { Change(FVersionFromFilename, aValue); }
  bool Required() const { return FRequired; }
  void SetRequired(bool aValue) { FRequired = aValue; }

  QString GetNameWithExt() const { return FName + FExt; }
  // The file exists (following links).
  bool GetExists() const;
  // 0 for a missing file.
  uint64_t GetSizeByte() const;
  QString GetSize() const;
  // The creation time where the file system records one, else the last status change;
  // 0 for a missing file.
  TDateTime GetCreatedDateTime() const;
  TDateTime GetModifiedDateTime() const;
  // From the name with VersionFromFilename, else from the version resource; a version
  // without data when there is none.
  TVersion GetVersion() const;
  // The file exists and another holder has it locked.
  bool GetInUse() const;
  // The folder entry is the Backup folder.
  bool GetIsBackup() const;
  // The full name is the running program's file name.
  bool IsSelf() const;
  TColor ExistsColor() const;
  TColor InUseColor() const;

  // Created, modified, size, kind, folder, name, extension, in-use flag and version, one
  // "Label:value" element each; joined by line breaks for the null character, else by
  // aDelimiter. Empty for a missing file.
  QString AsText(QChar aDelimiter) const;

  // Copies this file onto aDst; without aOverwrite an existing destination makes it fail.
  bool FileCopy(TFileData* aDst, bool aOverwrite = false) {
    return CopyTo(aDst, aOverwrite ? crReplace : crRefuse).Copied();
  }
  // Copies this file onto aDst and tells what happened and why. The copy is written beside
  // aDst without a name (or under a hidden one) and takes aDst's name (never replacing) only
  // when complete; a file under aDst's name is dealt with as aReplace says right before that,
  // so a copy that fails or is cut short leaves it as it was.
  TCopyResult CopyTo(TFileData* aDst, TCopyReplace aReplace);
  // The same from aSource, this file opened already.
  TCopyResult CopyTo(TFileData* aDst, TCopyReplace aReplace, TCopySource& aSource);
  // Moves this file to aDst; without aOverwrite an existing destination makes it fail. An
  // existing destination is never replaced by the move itself, only deleted first with
  // aOverwrite.
  bool FileMove(TFileData* aDst, bool aOverwrite = false);
  // Deletes the file; a file that cannot be deleted is set aside under a time-stamped name.
  // When neither works the failure is logged, and with aRaiseException raised as well.
  bool FileDelete(bool aRaiseException = false);

  // aOther names this very file (by name, or through links to it).
  bool IsSameFile(const TFileData* aOther) const;

private:
  // Shared start of copy and move: source exists, destination named.
  bool CheckSourceAndDestination(const TFileData* aDst, const QString& aMethod) const;
  bool CheckDestination(const TFileData* aDst, const QString& aMethod) const;
  // The aSize bytes of the open source aSrc into aPart, created here in aDst's folder and left
  // open until it takes its name; false with the reason when they could not all be written,
  // and then nothing of it stays.
  bool CopyContent(TFileData* aDst, TFileHandle& aSrc, uint64_t aSize, TPendingFile& aPart,
                   QString& aReason);
  TCopyResult CopyIntoPlace(TFileData* aDst, TCopyReplace aReplace, TCopySource& aSource);
  // Deals with a file under aDst's name as aReplace says; a result with a reason when the
  // copy may not take the name (aSetAside tells whether a file was set aside).
  TCopyResult MakeRoom(TFileData* aDst, TCopyReplace aReplace, bool& aSetAside);
  // Removes, once per folder and process, what interrupted copies left in aFolder: files of
  // the copy-in-progress pattern that no one holds locked.
  void RemoveStaleCopies(TPathData* aFolder) const;

  friend class TFileDataList;
  TFileDataList* FList = nullptr; // the catalogue the entry belongs to, if any

  QString FName;
  TPathData* FPath = nullptr;
  bool FIsLog = false;
  bool FIsDatabase = false;
  bool FIsText = false;
  bool FIsBinary = false;
  QString FExt;
  bool FVersionFromFilename = false;
  bool FRequired = false;
};

// The two names of a copy or move as the log writes them: "src" to "dst".
QString QuotedPair(const QString& aSrc, const QString& aDst);

class TFileDataList : public TDataList<TFileData> {
  QEL_CLASS("Qel.Shared.Files.Data", TFileDataList)

public:
  // An empty catalogue bound to aPathLst and, with aOnlyThisPath, to one folder into which
  // every file added is placed by name; the catalogue of the paths-and-files service
  // aService, through which its entries set files aside (the process-wide service for a
  // catalogue of its own).
  // Registers the program file as ApplicationExe.
  TFileDataList(const QString& aApplicationFilename, TPathData* aOnlyThisPath,
                TPathDataList* aPathLst, TPathsAndFiles* aService = nullptr);
  ~TFileDataList() override;

  // Registers the program's own files, the shared libraries it needs and the family's
  // companion programs, finds the configuration file and checks the required files. Only the
  // main catalogue of a paths-and-files service is initialised.
  void Init();

  // The entry of aFileName: the registered one, else a new one when the file exists or
  // aForce is set (its folder is registered and created). None for a blank name or a
  // missing file without aForce. aRequired becomes the entry's required flag.
  TFileData* Add(const QString& aFileName, bool aForce, bool aRequired);
  // Add of the file aName (only its last element when it holds a folder) in aPath, or in
  // the folder of aName when aPath is empty; in the bound folder when the catalogue has one.
  TFileData* Add(const QString& aPath, const QString& aName, bool aForce, bool aRequired);
  TFileData* Add(const TPathData* aPath, const QString& aName, bool aForce, bool aRequired);
  // For one operation on a file that the catalogue need not keep (one copy of a long run):
  // the registered entry of aFileName, else an entry built as Add builds one (its folder is
  // registered and created) that aOwned holds and the catalogue does not list. None as Add.
  TFileData* Borrow(const QString& aFileName, bool aForce, std::unique_ptr<TFileData>& aOwned);
  // The registered entry of exactly this full name (the file system's rule), or none.
  TFileData* FindByFileName(const QString& aFileName) const;
  bool Remove(const TData* aData) override;
  void Clear() override;

  // The file aFileMask (a plain name) in the Bin, Data or Common folder, the first found.
  TFileData* FindInPaths(const QString& aName, const QString& aFileMask);
  // Every required file exists and every required shared library is loaded.
  bool CheckRequiredFiles();
  // A shared library the program needs, and the file the dynamic loader loaded it from (empty
  // when it is not loaded). Not catalogue entries: no file operation ever touches them.
  struct TRequiredLibrary {
    QString Name;
    QString FileName;
  };
  const std::vector<TRequiredLibrary>& RequiredLibraries() const { return FLibraries; }
  // Registers the files of aPath matching aMask (";"-separated, not recursive).
  bool FindFiles(const QString& aPath, const QString& aMask, std::vector<TFileData*>& aFiles);
  // A new, not yet existing file with a GUID name in the Tmp folder.
  TFileData* GetTempFileName(const QString& aFileExt);
  // A new, not yet existing trace file (0000000000.trc, ...) in today's trace folder.
  TFileData* GetApplicationLogTrace();
  TFileData* GetFileByNameExt(const QString& aName, const QString& aExt) const;
  TFileData* GetExeByName(const QString& aName) const;
  TFileData* GetDllByName(const QString& aName) const;

  TPathsAndFiles* Service() const { return FService; }
  TPathDataList* PathLst() const { return FPathLst; }
  TPathData* OnlyThisPath() const { return FOnlyThisPath; }
  TFileData* ApplicationExe() const { return FApplicationExe; }
  TFileData* ApplicationIni() const { return FApplicationIni; }
  TFileData* ApplicationLog() const { return FApplicationLog; }
  TFileData* NeededModifyConst() const { return FNeededModifyConst; }
  TFileData* Lng() const { return FLng; }
  TFileData* AppIni() const { return FAppIni; }
  TFileData* ApplicationLogHeapStatus() const { return FApplicationLogHeapStatus; }

protected:
  void AfterNewData(TFileData* aData) override;

private:
  // The full name under which aFileName is kept (in the bound folder, if any).
  QString PlacedName(const QString& aFileName) const;
  // Whether an entry may be built for aName: the file exists or aForce is set, and the name
  // has a file part.
  static bool MayBuild(const QString& aName, bool aForce);
  // The required shared libraries, looked up where the dynamic loader found them.
  void RegisterLibraries();
  // The family's companion programs in aBin; required when at least one of them is there.
  void RegisterCompanionPrograms(const TPathData* aBin);

  // Catalogue entries and folders are owned by their catalogues, not by this list.
  TPathsAndFiles* FService;
  TPathDataList* FPathLst;
  TPathData* FOnlyThisPath;
  TFileData* FApplicationExe = nullptr;
  TFileData* FApplicationIni = nullptr;
  TFileData* FApplicationLog = nullptr;
  TFileData* FNeededModifyConst = nullptr;
  TFileData* FLng = nullptr;
  TFileData* FAppIni = nullptr;
  // The entries by their full names (FileNameKey): a run registers thousands of files.
  QHash<QString, TFileData*> FIndex;
  TFileData* FApplicationLogHeapStatus = nullptr;
  std::vector<TRequiredLibrary> FLibraries;
};
