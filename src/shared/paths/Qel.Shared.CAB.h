#pragma once
// Cabinet archives (".cab"): the cabinet component TCABFile with its list of entries, which
// reads, unpacks and writes cabinets and turns them into self-extracting programs, and
// TCAB.Decompress, which unpacks a whole cabinet next to itself.
//
// Unpacking never writes outside the target folder nor through a link, and a file is only
// ever replaced by a complete, checked new one. Writing builds the cabinet under a temporary
// name and puts it in place when it is complete.

#include "Qel.Rtl.Classes.h"
#include "Qel.Rtl.DateTime.h"
#include "Qel.Rtl.Exceptions.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TFileData;
class TCABFile;

enum TProcessMode : uint8_t { pmContents, pmExtractAll, pmExtractFile, pmExtractSelected };
enum TCompressionType : uint8_t { typNone, typMSZIP, typLZX };
// The LZX window, 2^15 to 2^21 bytes in this order.
enum TLZXMemory : uint8_t {
  lzxLowest,
  lzxLower,
  lzxLow,
  lzxMedium,
  lzxHigh,
  lzxHigher,
  lzxHighest
};

using TCompressProgressEvent = std::function<void(TObject* aSender, int64_t aPos, int64_t aTot)>;
using TDecompressProgressEvent =
    std::function<void(TObject* aSender, const QString& aFileName, int64_t aPos, int64_t aTot)>;
using TOverWriteFileEvent =
    std::function<void(TObject* aSender, const QString& aFileName, bool& aAllow)>;

// A failure of writing a cabinet, with the compressor's error number (0 to 8) and its text.
class ECABFileError : public Exception {
public:
  explicit ECABFileError(int aErrorCode, const QString& aDetail = QString());
  int ErrorCode() const { return FErrorCode; }
  // The text of an error number: "No error" to "Failure compressing data", else
  // "Unknown error".
  static QString ErrorText(int aErrorCode);

private:
  int FErrorCode;
};

// One entry of a cabinet (read), or one file to put into a cabinet (to write).
class TCABFileEntry : public TObject {
  QEL_CLASS("cabfiles", TCABFileEntry)

public:
  TCABFileEntry() = default;
  // The stored name in a cabinet read; the full source name of a file to write.
  const QString& Name() const { return FName; }
  void SetName(const QString& aName) { FName = aName; }
  int64_t Size() const { return FSize; }
  void SetSize(int64_t aSize) { FSize = aSize; }
  TDateTime Date() const { return FDate; }
  void SetDate(TDateTime aDate) { FDate = aDate; }
  bool Selected() const { return FSelected; }
  void SetSelected(bool aSelected) { FSelected = aSelected; }
  // The folder inside the cabinet of a file to write.
  const QString& RelPath() const { return FRelPath; }
  void SetRelPath(const QString& aRelPath) { FRelPath = aRelPath; }
  // False when the cabinet carried no date and the current time stands in.
  bool DateCorrect() const { return FDateCorrect; }
  void SetDateCorrect(bool aDateCorrect) { FDateCorrect = aDateCorrect; }
  void Assign(const TCABFileEntry& aSource);

private:
  QString FName;
  int64_t FSize = 0;
  TDateTime FDate;
  bool FSelected = false;
  QString FRelPath;
  bool FDateCorrect = true;
};

// The entries of one cabinet component.
class TCABFileContents {
public:
  explicit TCABFileContents(TCABFile* aOwner) : FOwner(aOwner) {}
  TCABFileContents(const TCABFileContents&) = delete;
  TCABFileContents& operator=(const TCABFileContents&) = delete;

  TCABFile* Owner() const { return FOwner; }
  // A new, empty entry at the end; it belongs to the list.
  TCABFileEntry* Add();
  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises ERangeError for an index outside 0 .. Count - 1.
  TCABFileEntry* GetItem(int aIndex) const;
  // Copies aValue's fields into the entry at aIndex.
  void SetItem(int aIndex, const TCABFileEntry* aValue);
  TCABFileEntry* Items(int aIndex) const { return GetItem(aIndex); }
  void Clear() { FItems.clear(); }

  // Whether an entry has this name (stored names: without regard to case, "\" and "/" alike).
  bool IsInList(const QString& aName) const;
  bool IsSelected(const QString& aName) const;
  void SelectAll();
  void SelectNone();

  // Entries for the files matching aFileSpec (a folder and a mask such as "/data/*.txt"; a
  // folder alone means all its files), in one folder only, at the top of the cabinet or
  // below aRelativePath.
  void AddFolder(const QString& aFileSpec);
  void AddRelFolder(const QString& aFileSpec, const QString& aRelativePath);
  // The same, with aSubDirectory also for the files of every sub-folder, each below the
  // relative path extended by the sub-folder's name.
  void AddFiles(const QString& aFileSpec, const QString& aRelativePath, bool aSubDirectory);

private:
  const TCABFileEntry* Find(const QString& aName) const;

  TCABFile* FOwner;
  std::vector<std::unique_ptr<TCABFileEntry>> FItems;
};

// The cabinet component. A pass (reading or writing) reports to this object only, so that
// two components may work at the same time.
class TCABFile : public TComponent {
  QEL_CLASS("cabfiles", TCABFile)

public:
  explicit TCABFile(TComponent* aOwner);
  ~TCABFile() override;

  TCABFileContents* CABFileContents() const { return FCABFileContents.get(); }
  const QString& CABFile() const { return FCABFile; }
  void SetCABFile(const QString& aCABFile) { FCABFile = aCABFile; }
  const QString& TargetPath() const { return FTargetPath; }
  void SetTargetPath(const QString& aTargetPath) { FTargetPath = aTargetPath; }
  int64_t OriginalSize() const { return FTotSizeFiles; }
  int64_t CompressedSize() const { return FTotSizeCompress; }
  TCompressionType CompressionType() const { return FCompressionType; }
  void SetCompressionType(TCompressionType aType) { FCompressionType = aType; }
  TLZXMemory LZXMemory() const { return FLZXMemory; }
  void SetLZXMemory(TLZXMemory aMemory) { FLZXMemory = aMemory; }
  bool ExtractRelative() const { return FExtractRelative; }
  void SetExtractRelative(bool aValue) { FExtractRelative = aValue; }
  TProcessMode ProcessMode() const { return FProcessMode; }
  void SetOnCompressProgress(TCompressProgressEvent aEvent) {
    FOnCompressProgress = std::move(aEvent);
  }
  void SetOnDecompressProgress(TDecompressProgressEvent aEvent) {
    FOnDeCompressProgress = std::move(aEvent);
  }
  void SetOnOverWriteFile(TOverWriteFileEvent aEvent) { FOnOverWriteFile = std::move(aEvent); }
  const TCompressProgressEvent& OnCompressProgress() const { return FOnCompressProgress; }
  const TDecompressProgressEvent& OnDecompressProgress() const { return FOnDeCompressProgress; }
  const TOverWriteFileEvent& OnOverWriteFile() const { return FOnOverWriteFile; }
  // The entry being unpacked: its name without folder, its size and the bytes written.
  const QString& CurFileNameDecompress() const { return FCurFileNameDecompress; }
  int64_t TotFileSizeDecompress() const { return FTotFileSizeDecompress; }
  int64_t CurFileSizeDecompress() const { return FCurFileSizeDecompress; }

  // 100 - CompressedSize / OriginalSize * 100; 0 when OriginalSize is 0.
  double GetCompressionRatio() const;
  double CompressionRatio() const { return GetCompressionRatio(); }
  // Always "1.5.5.1"; setting it does nothing.
  QString GetVersion() const;
  void SetVersion(const QString& aVersion);
  QString Version() const { return GetVersion(); }

  // Reading passes; each false on any failure, with the reason in the log.
  // The entries of the cabinet into CABFileContents (cleared first).
  bool GetContents();
  // Unpacks every entry, the one named aFileName, or the selected ones into TargetPath.
  bool ExtractAll();
  bool ExtractFile(const QString& aFileName);
  bool ExtractSelected();

  // Writes CABFileContents into a new cabinet CABFile (each file under RelPath + "\" + its
  // name). Raises ECABFileError on failure; a cabinet of that name is then left as it was.
  bool Compress();
  // Compress, then ConvertToSFX; true only when both succeeded.
  bool MakeSFX();
  // Writes the self-extracting program with the cabinet to the cabinet's name with ".EXE",
  // and deletes the cabinet once the program is complete on disk; on failure the cabinet
  // stays.
  bool ConvertToSFX();

  // The self-extracting program's file for a cabinet file.
  static QString SFXFileName(const QString& aCABFile);

  // How file-access warnings of the passes reach a user: a message box through this hook
  // while a UI runs (the hook returns false when it cannot show one now, e.g. on another
  // thread than the UI's); otherwise, and when the hook declines, the log.
  using TWarningBox = bool (*)(const QString& aCaption, const QString& aText);
  static void SetWarningBox(TWarningBox aHook);
  // The module's shutdown: no box is shown any more.
  static void Finalize();

private:
  bool RunPass(TProcessMode aMode, const QString& aMethod);
  bool SelectedForPass(const QString& aStoredName) const;
  bool AllowOverwrite(const QString& aTargetFile);
  void FileAccessWarning(const QString& aMethod, const QString& aText);

  std::unique_ptr<TCABFileContents> FCABFileContents;
  QString FCABFile;
  QString FExtractFile;
  QString FTargetPath;
  int64_t FTotSizeFiles = 0;
  int64_t FTotSizeCompress = 0;
  int64_t FTotSizeProgress = 0;
  int64_t FTotFileSizeDecompress = 0;
  int64_t FCurFileSizeDecompress = 0;
  QString FCurFileNameDecompress;
  TProcessMode FProcessMode = pmContents;
  TCompressionType FCompressionType = typMSZIP;
  TLZXMemory FLZXMemory = lzxHigh;
  TCompressProgressEvent FOnCompressProgress;
  TDecompressProgressEvent FOnDeCompressProgress;
  TOverWriteFileEvent FOnOverWriteFile;
  bool FExtractRelative = true;
};

// Unpacking a whole cabinet next to itself.
class TCAB : public TObject {
  QEL_CLASS("Qel.Shared.CAB", TCAB)

public:
  // Unpacks aInputFile into its own folder (only when it holds exactly one entry, with
  // aOnlyOneFile); aOutFiles: the files unpacked, registered as known files. An existing file
  // of an entry's name is set aside (renamed with a time stamp) once the new one is complete.
  static bool Decompress(const QString& aInputFile, std::vector<TFileData*>& aOutFiles,
                         bool aOnlyOneFile);
};
