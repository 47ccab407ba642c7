// Cabinet archives: a cabinet made by the gcab tool read, listed and unpacked; our cabinets
// read back by gcab and cabextract; damaged and hostile cabinets; unpacking next to the
// cabinet with the old file set aside; and the self-extracting program run as a process.
#include "Qel.Cab.h"
#include "Qel.Rtl.DateTime.h"
#include "Qel.Rtl.SysUtils.h"
#include "Qel.Shared.CAB.h"
#include "Qel.Shared.PathsAndFiles.h"
#include "QelLogCapture.h"
#include "QelTestChild.h"
#include "QelTestFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <map>

namespace {

QByteArray ReadAll(const QString& aFileName) {
  QFile lFile(aFileName);
  // Unreadable or absent files yield "<missing>", so they never equal expected content, not even
  // empty content.
  return lFile.open(QIODevice::ReadOnly) ? lFile.readAll() : QByteArray("<missing>");
}

bool WriteAll(const QString& aFileName, const QByteArray& aData) {
  // Parent folders are created first. The result is true only if the file opened and every byte
  // was written.
  QDir().mkpath(QFileInfo(aFileName).absolutePath());
  QFile lFile(aFileName);
  return lFile.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
         lFile.write(aData) == aData.size();
}

QString Logged(const QString& aText) {
  return QString(aText).replace(u'"', u'\'');
}

// Text that compresses well, followed by bytes that do not.
QByteArray Content(const QString& aSeed, int aLines) {
  QByteArray lData;
  for (int i = 0; i < aLines; ++i)
    lData += aSeed.toUtf8() + " line " + QByteArray::number(i) + "\r\n";
  // The tail is seeded only from the seed's length. Seeds of equal length, such as "bin" and
  // "one", therefore share the same 5000-byte tail.
  uint32_t lState = static_cast<uint32_t>(aSeed.size() * 2654435761u);
  for (int i = 0; i < 5000; ++i) {
    // Each step advances a linear congruential state, and only the state's top byte is appended.
    lState = lState * 1664525u + 1013904223u;
    lData += static_cast<char>(lState >> 24);
  }
  return lData;
}

struct TToolRun {
  // Stays -1 when the process does not finish within the time limit or does not exit normally.
  int ExitCode = -1;
  QByteArray Output;
};

TToolRun RunTool(const QString& aProgram, const QStringList& aArguments,
                 const QString& aWorkingDirectory = QString()) {
  QProcess lProcess;
  // Standard error is merged into Output. The self-extracting tests count the lines of this
  // combined output.
  lProcess.setProcessChannelMode(QProcess::MergedChannels);
  if (!aWorkingDirectory.isEmpty())
    lProcess.setWorkingDirectory(aWorkingDirectory);
  lProcess.start(aProgram, aArguments);
  TToolRun lRun;
  if (lProcess.waitForFinished(60000) && lProcess.exitStatus() == QProcess::NormalExit)
    lRun.ExitCode = lProcess.exitCode();
  // Output is read even after a timeout or crash, so a failure message can show whatever the tool
  // printed.
  lRun.Output = lProcess.readAll();
  return lRun;
}

// The checksum of a cabinet's data block: the words of the data XORed, the bytes left over
// taken as one number, then the same over the block's two size fields.
uint32_t CabChecksum(const QByteArray& aData, uint32_t aSeed) {
  uint32_t lSum = aSeed;
  const auto* lBytes = reinterpret_cast<const uint8_t*>(aData.constData());
  // Words are read little-endian: bytes 01 02 03 04 give 0x04030201.
  const qsizetype lWords = aData.size() / 4;
  for (qsizetype i = 0; i < lWords; ++i, lBytes += 4)
    lSum ^= static_cast<uint32_t>(lBytes[0]) | static_cast<uint32_t>(lBytes[1]) << 8 |
            static_cast<uint32_t>(lBytes[2]) << 16 | static_cast<uint32_t>(lBytes[3]) << 24;
  uint32_t lRest = 0;
  // The leftover bytes are taken high byte first, unlike the words. For six bytes, one word is
  // XORed in and the rest is b4<<8 | b5.
  switch (aData.size() & 3) {
  case 3:
    lRest |= static_cast<uint32_t>(*lBytes++) << 16;
    [[fallthrough]];
  case 2:
    lRest |= static_cast<uint32_t>(*lBytes++) << 8;
    [[fallthrough]];
  case 1:
    lRest |= *lBytes;
  }
  return lSum ^ lRest;
}

// A cabinet written byte by byte, so that a test can store any name: one folder without
// compression.
QByteArray HandmadeCabinet(const std::vector<std::pair<QByteArray, QByteArray>>& aFiles) {
  auto lPut16 = [](QByteArray& aData, uint16_t aValue) {
    aData += static_cast<char>(aValue & 0xFF);
    aData += static_cast<char>(aValue >> 8);
  };
  auto lPut32 = [&](QByteArray& aData, uint32_t aValue) {
    lPut16(aData, static_cast<uint16_t>(aValue & 0xFFFF));
    lPut16(aData, static_cast<uint16_t>(aValue >> 16));
  };
  QByteArray lStream;
  QByteArray lFiles;
  for (const auto& [lName, lData] : aFiles) {
    // A file entry holds its size, its offset in the uncompressed stream of all files, folder 0, a
    // date, a time, attributes, and the name stored byte for byte with a NUL at the end. Any name
    // can therefore be stored, ".." included.
    lPut32(lFiles, static_cast<uint32_t>(lData.size()));
    lPut32(lFiles, static_cast<uint32_t>(lStream.size()));
    lPut16(lFiles, 0);                                               // folder
    // The date packs (year − 1980) << 9 | month << 5 | day. Here 45 gives 2025.
    lPut16(lFiles, static_cast<uint16_t>((45 << 9) | (3 << 5) | 4)); // 2025-03-04
    // The time packs hour << 11 | minute << 5 | seconds / 2, so the 4 stands for 8 seconds.
    lPut16(lFiles, static_cast<uint16_t>((5 << 11) | (6 << 5) | 4)); // 05:06:08
    lPut16(lFiles, 0x20);
    lFiles += lName + '\0';
    lStream += lData;
  }
  QByteArray lBlocks;
  uint16_t lBlockCount = 0;
  // Blocks are at most 32768 bytes, so 70000 bytes become 32768, 32768 and 4464. The condition on
  // lBlockCount forces one empty block when there is no data at all.
  for (qsizetype lPos = 0; lPos < lStream.size() || lBlockCount == 0; lPos += 32768) {
    const QByteArray lBlock = lStream.mid(lPos, 32768);
    QByteArray lSizes;
    lPut16(lSizes, static_cast<uint16_t>(lBlock.size()));
    // Without compression a block's stored size equals its uncompressed size, so both fields hold
    // the same value.
    lPut16(lSizes, static_cast<uint16_t>(lBlock.size()));
    // The block's own checksum seeds the checksum of its two size fields, which gives the value
    // stored in front of each block.
    lPut32(lBlocks, CabChecksum(lSizes, CabChecksum(lBlock, 0)));
    lBlocks += lSizes + lBlock;
    ++lBlockCount;
  }
  const uint32_t lHeaderSize = 36;
  // The 36-byte header is followed by the single 8-byte folder entry, so the file list starts at
  // 44 and the data follows right after the list.
  const uint32_t lFilesOffset = lHeaderSize + 8;
  const uint32_t lDataOffset = lFilesOffset + static_cast<uint32_t>(lFiles.size());
  QByteArray lCab("MSCF");
  lPut32(lCab, 0);
  // The cabinet's total size is the data offset plus the length of all blocks.
  lPut32(lCab, lDataOffset + static_cast<uint32_t>(lBlocks.size()));
  lPut32(lCab, 0);
  lPut32(lCab, lFilesOffset);
  lPut32(lCab, 0);
  lCab += '\3';
  lCab += '\1';
  // One folder holds every file; the file count is stored in 16 bits.
  lPut16(lCab, 1);
  lPut16(lCab, static_cast<uint16_t>(aFiles.size()));
  lPut16(lCab, 0);
  lPut16(lCab, 0);
  lPut16(lCab, 0);
  // The folder entry holds the offset of its first block, its block count and its compression
  // type.
  lPut32(lCab, lDataOffset);
  lPut16(lCab, lBlockCount);
  lPut16(lCab, 0); // no compression
  return lCab + lFiles + lBlocks;
}

class CabFiles : public ::testing::Test {
protected:
  void SetUp() override {
    // The shared instance is finalized and created again, so every test starts from a fresh
    // TPathsAndFiles. The tool paths are empty when a tool is not installed.
    TPathsAndFiles::FinalizeInstance();
    TPathsAndFiles::Instance();
    FGcab = QStandardPaths::findExecutable(QStringLiteral("gcab"));
    FCabextract = QStandardPaths::findExecutable(QStringLiteral("cabextract"));
  }
  void TearDown() override {
    // The captured log is printed only for a failed test, to help explain the failure.
    if (HasFailure())
      for (const TLoggingData& lRecord : FLog.Records())
        std::fprintf(stderr, "log: %d %s\n", static_cast<int>(lRecord.FTyp),
                     qUtf8Printable(lRecord.FText));
    // The warning box is reset, so a box set by one test cannot be reached by the next.
    TCABFile::SetWarningBox(nullptr);
    TPathsAndFiles::FinalizeInstance();
  }

  QString Root(const QString& aRelative = QString()) const { return FFolder.Root() + aRelative; }
  QString Write(const QString& aRelative, const QByteArray& aContent) const {
    return FFolder.WriteFile(aRelative, aContent);
  }

  // Two files made into a cabinet by the gcab tool: "a.txt" and "sub\b.bin", MSZIP.
  QString GcabCabinet() {
    // Returns an empty path without gcab. The tests that use this helper skip before calling it in
    // that case.
    if (FGcab.isEmpty())
      return QString();
    FA = Content(QStringLiteral("a"), 400);
    FB = Content(QStringLiteral("bbbbbb"), 3);
    const QString lA = Write(QStringLiteral("src/a.txt"), FA);
    const QString lB = Write(QStringLiteral("src/sub/b.bin"), FB);
    // Both times have even seconds. The cabinet keeps seconds in two-second steps, so they come
    // back exact.
    FATime = QDateTime(QDate(2025, 3, 4), QTime(5, 6, 8), Qt::UTC);
    FBTime = QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58), Qt::UTC);
    SetModified(lA, FATime);
    SetModified(lB, FBTime);
    const QString lCab = Root(QStringLiteral("two.cab"));
    // The tool runs inside src, so the stored names are relative, "a.txt" and "sub/b.bin". The -z
    // option asks gcab to compress.
    const TToolRun lRun = RunTool(FGcab,
                                  {QStringLiteral("-c"), QStringLiteral("-z"), lCab,
                                   QStringLiteral("a.txt"), QStringLiteral("sub/b.bin")},
                                  Root(QStringLiteral("src")));
    // EXPECT rather than ASSERT, because this helper returns a value.
    EXPECT_EQ(lRun.ExitCode, 0) << lRun.Output.toStdString();
    return lCab;
  }
  static void SetModified(const QString& aFileName, const QDateTime& aTime) {
    QFile lFile(aFileName);
    // These ASSERTs return only from this helper, not from the test that called it.
    ASSERT_TRUE(lFile.open(QIODevice::ReadWrite));
    ASSERT_TRUE(lFile.setFileTime(aTime, QFileDevice::FileModificationTime));
  }
  // gcab stores the time of a file in UTC; Windows, and this component, read the stored
  // fields as local time.
  static QDateTime AsStored(const QDateTime& aTime) {
    // For example, 05:06:08 UTC comes back as 05:06:08 local time, which is a different moment in
    // any time zone that is not UTC.
    const QDateTime lUtc = aTime.toUTC();
    return QDateTime(lUtc.date(), lUtc.time(), Qt::LocalTime);
  }

  TTestProgramFolder FFolder;
  TLogCapture FLog;
  QString FGcab;
  QString FCabextract;
  QByteArray FA;
  QByteArray FB;
  QDateTime FATime;
  QDateTime FBTime;
};

// GTEST_SKIP returns from the test body. The macro is an unbraced if, so it must stand alone as a
// statement.
#define REQUIRE_GCAB()                                                                             \
  if (FGcab.isEmpty())                                                                             \
  GTEST_SKIP() << "the gcab tool is not installed"

// --- reading a cabinet made by gcab -------------------------------------------------------

TEST_F(CabFiles, ContentsOfACabinetMadeByGcab) {
  REQUIRE_GCAB();
  TCABFile lCab(nullptr);
  lCab.SetCABFile(GcabCabinet());
  ASSERT_TRUE(lCab.GetContents());
  TCABFileContents* lContents = lCab.CABFileContents();
  ASSERT_EQ(lContents->Count(), 2);
  EXPECT_EQ(lContents->GetItem(0)->Name(), QStringLiteral("a.txt"));
  EXPECT_EQ(lContents->GetItem(0)->Size(), FA.size());
  // The stored fields are read as local time, so the expected value is AsStored and not the
  // original UTC time.
  EXPECT_EQ(ToQDateTime(lContents->GetItem(0)->Date()), AsStored(FATime));
  EXPECT_TRUE(lContents->GetItem(0)->DateCorrect());
  EXPECT_EQ(lContents->GetItem(1)->Name(), QStringLiteral("sub\\b.bin"));
  EXPECT_EQ(lContents->GetItem(1)->Size(), FB.size());
  EXPECT_EQ(ToQDateTime(lContents->GetItem(1)->Date()), AsStored(FBTime));
  // The lookup ignores case and treats '/' and '\' alike, but it matches the whole stored path, so
  // "b.bin" on its own is not found.
  EXPECT_TRUE(lContents->IsInList(QStringLiteral("SUB/B.BIN")));
  EXPECT_FALSE(lContents->IsInList(QStringLiteral("b.bin")));
  EXPECT_EQ(lCab.Version(), QStringLiteral("1.5.5.1"));
  lCab.SetVersion(QStringLiteral("9"));
  EXPECT_EQ(lCab.Version(), QStringLiteral("1.5.5.1"));
  // Reading again starts from an empty list.
  ASSERT_TRUE(lCab.GetContents());
  EXPECT_EQ(lContents->Count(), 2);
}

TEST_F(CabFiles, ExtractAllFileAndSelectedByteForByteWithTheirStoredTimes) {
  REQUIRE_GCAB();
  const QString lCabFile = GcabCabinet();
  // Each case holds an extraction, whether sub-folders are kept, and the files expected below the
  // target, keyed by their path relative to it.
  const struct {
    const char* Case;
    std::function<bool(TCABFile&)> Run;
    bool Relative;
    std::map<QString, QByteArray> Expected;
  } cCases[] = {
      {"all",
       [](TCABFile& aCab) { return aCab.ExtractAll(); },
       true,
       {{QStringLiteral("a.txt"), FA}, {QStringLiteral("sub/b.bin"), FB}}},
      {"one file, named in another case",
       [](TCABFile& aCab) { return aCab.ExtractFile(QStringLiteral("SUB\\B.bin")); },
       true,
       {{QStringLiteral("sub/b.bin"), FB}}},
      {"one file without its folder",
       [](TCABFile& aCab) { return aCab.ExtractFile(QStringLiteral("sub\\b.bin")); },
       false,
       {{QStringLiteral("b.bin"), FB}}},
      {"selected",
       [](TCABFile& aCab) {
         aCab.GetContents();
         aCab.CABFileContents()->SelectAll();
         aCab.CABFileContents()->GetItem(1)->SetSelected(false);
         return aCab.CABFileContents()->IsSelected(QStringLiteral("a.txt")) &&
                !aCab.CABFileContents()->IsSelected(QStringLiteral("sub\\b.bin")) &&
                aCab.ExtractSelected();
       },
       true,
       {{QStringLiteral("a.txt"), FA}}},
  };
  int lIndex = 0;
  for (const auto& lCase : cCases) {
    // Every case gets its own folder (out1/ to out4/), so files left by one case are not counted
    // in the next.
    const QString lTarget = Root(QStringLiteral("out%1/").arg(++lIndex));
    TCABFile lCab(nullptr);
    lCab.SetCABFile(lCabFile);
    lCab.SetTargetPath(lTarget);
    lCab.SetExtractRelative(lCase.Relative);
    std::vector<QString> lProgress;
    // The callback records a name only when its position reaches its total, once per finished
    // file. The number of names must equal the number of files expected.
    lCab.SetOnDecompressProgress(
        [&](TObject* aSender, const QString& aName, int64_t aPos, int64_t aTot) {
          EXPECT_EQ(aSender, &lCab);
          if (aPos == aTot)
            lProgress.push_back(aName);
        });
    // The cases are an extraction of all files, one file named in another case, one file with its
    // folder dropped, and a selection. In the selection case the chained && lets ExtractSelected
    // run only if the selection reads back as set.
    ASSERT_TRUE(lCase.Run(lCab)) << lCase.Case;
    std::map<QString, QByteArray> lFound;
    for (const QString& lFile : FilesBelow(lTarget))
      lFound[lFile] = ReadAll(lTarget + lFile);
    EXPECT_EQ(lFound, lCase.Expected) << lCase.Case;
    EXPECT_EQ(lProgress.size(), lCase.Expected.size()) << lCase.Case;
    for (const auto& [lName, lData] : lCase.Expected) {
      // Each extracted file must carry its stored time, read as local time; the time is picked by
      // file name.
      const QDateTime lStored = AsStored(lName.endsWith(QStringLiteral("a.txt")) ? FATime : FBTime);
      EXPECT_EQ(QFileInfo(lTarget + lName).lastModified(), lStored)
          << lCase.Case << " " << lName.toStdString();
    }
  }
}

TEST_F(CabFiles, OverwriteEventRefusingKeepsTheExistingFileUnwritten) {
  REQUIRE_GCAB();
  const QString lCabFile = GcabCabinet();
  const QString lTarget = Root(QStringLiteral("out/"));
  const QString lOld = Write(QStringLiteral("out/a.txt"), "old content");
  SetModified(lOld, QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC));
  TCABFile lCab(nullptr);
  lCab.SetCABFile(lCabFile);
  lCab.SetTargetPath(lTarget);
  QStringList lAsked;
  // The callback receives the full target path. Refusing leaves the old a.txt's content and time
  // as they were, while b.bin is still written and ExtractAll reports success.
  lCab.SetOnOverWriteFile([&](TObject*, const QString& aFileName, bool& aAllow) {
    lAsked << aFileName;
    aAllow = false;
  });
  EXPECT_TRUE(lCab.ExtractAll());
  EXPECT_EQ(lAsked, QStringList{lTarget + QStringLiteral("a.txt")});
  EXPECT_EQ(ReadAll(lOld), QByteArray("old content"));
  EXPECT_EQ(QFileInfo(lOld).lastModified(), QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC));
  EXPECT_EQ(ReadAll(lTarget + QStringLiteral("sub/b.bin")), FB);
  // Asked for that one file, the refusal is no success.
  EXPECT_FALSE(lCab.ExtractFile(QStringLiteral("a.txt")));
  EXPECT_EQ(ReadAll(lOld), QByteArray("old content"));
  // Allowed, the complete new file takes its place.
  lCab.SetOnOverWriteFile([](TObject*, const QString&, bool& aAllow) { aAllow = true; });
  EXPECT_TRUE(lCab.ExtractFile(QStringLiteral("a.txt")));
  EXPECT_EQ(ReadAll(lOld), FA);
  // Exactly two files remain, so replacing a.txt left no temporary file beside it.
  EXPECT_EQ(FilesBelow(lTarget),
            (QStringList{QStringLiteral("a.txt"), QStringLiteral("sub/b.bin")}));
}

// --- TCAB.Decompress and UnCabFiles -------------------------------------------------------

TEST_F(CabFiles, DecompressOnlyOneFileRefusesACabinetOfTwo) {
  REQUIRE_GCAB();
  const QString lCabFile = GcabCabinet();
  const QStringList lBefore = FilesBelow(Root());
  std::vector<TFileData*> lFiles;
  // Passing true allows only a cabinet of one file. This cabinet holds two, so it is refused with
  // a warning and an error, the vector stays empty and no file is written.
  EXPECT_FALSE(TCAB::Decompress(lCabFile, lFiles, true));
  EXPECT_TRUE(lFiles.empty());
  EXPECT_TRUE(FLog.Contains(ltWarning, QStringLiteral("More than one File in CAB-File!")));
  EXPECT_TRUE(FLog.Contains(ltError, QStringLiteral("Decompress CAB")));
  EXPECT_EQ(FilesBelow(Root()), lBefore);
}

TEST_F(CabFiles, DecompressNextToTheCabinetSetsTheExistingFileAside) {
  REQUIRE_GCAB();
  const QString lCabFile = GcabCabinet();
  const QString lOld = Write(QStringLiteral("a.txt"), "old content");
  std::vector<TFileData*> lFiles;
  // Passing false unpacks next to the cabinet. The entries come back in cabinet order with their
  // sub-folder kept.
  ASSERT_TRUE(TCAB::Decompress(lCabFile, lFiles, false));
  ASSERT_EQ(lFiles.size(), 2u);
  EXPECT_EQ(lFiles[0]->FileName(), Root(QStringLiteral("a.txt")));
  EXPECT_EQ(lFiles[1]->FileName(), Root(QStringLiteral("sub/b.bin")));
  EXPECT_EQ(ReadAll(lOld), FA);
  EXPECT_EQ(ReadAll(Root(QStringLiteral("sub/b.bin"))), FB);
  EXPECT_TRUE(FLog.Contains(ltSuccess, QStringLiteral("Decompress CAB")));
  // The old file is still there, under its set-aside name.
  QStringList lAside = QDir(Root()).entryList({QStringLiteral("a*.txt")}, QDir::Files);
  lAside.removeAll(QStringLiteral("a.txt"));
  ASSERT_EQ(lAside.size(), 1) << lAside.join(u' ').toStdString();
  EXPECT_EQ(ReadAll(Root(lAside[0])), QByteArray("old content"));
}

TEST_F(CabFiles, UnCabFilesInItsThreeForms) {
  REQUIRE_GCAB();
  const QString lCabFile = GcabCabinet();
  std::vector<QString> lNames;
  // In this form the caller gets full path names, and a success entry reports the number of files
  // unpacked.
  ASSERT_TRUE(TPathsAndFiles::UnCabFiles(lCabFile, lNames));
  EXPECT_EQ(lNames, (std::vector<QString>{Root(QStringLiteral("a.txt")),
                                          Root(QStringLiteral("sub/b.bin"))}));
  EXPECT_TRUE(
      FLog.Contains(ltSuccess, Logged(QStringLiteral("2 files from \"%1\"").arg(lCabFile))));

  std::vector<TFileData*> lEntries;
  ASSERT_TRUE(TPathsAndFiles::UnCabFiles(lCabFile, lEntries));
  ASSERT_EQ(lEntries.size(), 2u);
  EXPECT_EQ(lEntries[1]->FileName(), Root(QStringLiteral("sub/b.bin")));

  // Into a folder: moved without replacing; a file already there makes its move fail.
  const QString lTo = Root(QStringLiteral("to/"));
  Write(QStringLiteral("to/b.bin"), "keep me");
  // Files are moved into the folder without their sub-folder, so b.bin collides with the file
  // already there. Its move fails and the whole call reports false. Only a.txt is returned, and
  // the existing b.bin keeps "keep me".
  EXPECT_FALSE(TPathsAndFiles::UnCabFiles(lCabFile, lTo, lEntries));
  ASSERT_EQ(lEntries.size(), 1u);
  EXPECT_EQ(lEntries[0]->FileName(), lTo + QStringLiteral("a.txt"));
  EXPECT_EQ(ReadAll(lTo + QStringLiteral("a.txt")), FA);
  EXPECT_EQ(ReadAll(lTo + QStringLiteral("b.bin")), QByteArray("keep me"));

  // The folder "nowhere/" was never created. The call fails and the entries list comes back empty.
  EXPECT_FALSE(TPathsAndFiles::UnCabFiles(lCabFile, Root(QStringLiteral("nowhere/")), lEntries));
  EXPECT_TRUE(lEntries.empty());
  // A missing cabinet also clears the names list.
  EXPECT_FALSE(TPathsAndFiles::UnCabFiles(Root(QStringLiteral("missing.cab")), lNames));
  EXPECT_TRUE(lNames.empty());
}

// --- damaged and hostile cabinets ---------------------------------------------------------

TEST_F(CabFiles, DamagedCabinetKeepsTheExistingFile) {
  REQUIRE_GCAB();
  const QString lCabFile = GcabCabinet();
  QByteArray lCab = ReadAll(lCabFile);
  // XOR with 0x5A flips bits in the middle byte of the cabinet and leaves its length unchanged.
  lCab[lCab.size() / 2] = static_cast<char>(lCab[lCab.size() / 2] ^ 0x5A);
  const QString lDamaged = Root(QStringLiteral("damaged/two.cab"));
  ASSERT_TRUE(WriteAll(lDamaged, lCab));
  const QString lOldA = Write(QStringLiteral("damaged/a.txt"), "old a");
  const QString lOldB = Write(QStringLiteral("damaged/sub/b.bin"), "old b");

  TCABFile lCab1(nullptr);
  lCab1.SetCABFile(lDamaged);
  lCab1.SetTargetPath(Root(QStringLiteral("damaged/")));
  // The damaged extraction fails and neither old file is overwritten.
  EXPECT_FALSE(lCab1.ExtractAll());
  EXPECT_EQ(ReadAll(lOldA), QByteArray("old a"));
  EXPECT_EQ(ReadAll(lOldB), QByteArray("old b"));

  std::vector<TFileData*> lFiles;
  EXPECT_FALSE(TCAB::Decompress(lDamaged, lFiles, false));
  EXPECT_EQ(ReadAll(lOldA), QByteArray("old a"));
  EXPECT_EQ(ReadAll(lOldB), QByteArray("old b"));
  // Nothing set aside, nothing half written, no private folder left behind.
  EXPECT_EQ(FilesBelow(Root(QStringLiteral("damaged/"))),
            (QStringList{QStringLiteral("a.txt"), QStringLiteral("sub/b.bin"),
                         QStringLiteral("two.cab")}));
}

TEST_F(CabFiles, HostileStoredNamesWriteNothingOutsideTheTarget) {
  const QString lTarget = Root(QStringLiteral("box/in/"));
  QDir().mkpath(lTarget);
  const QString lOutside = Root(QStringLiteral("box/outside/"));
  const QString lVictim = Write(QStringLiteral("box/outside/victim.txt"), "untouched");
  // Links in the target that lead out of it.
  ASSERT_TRUE(QFile::link(lOutside, lTarget + QStringLiteral("dirlink")));
  ASSERT_TRUE(QFile::link(lVictim, lTarget + QStringLiteral("filelink")));
  // There are eleven entries. Nine try to escape the target through a parent step, an absolute or
  // drive path, or a link. Only "ok\fine.txt" and ".\plain.txt" are sound.
  const std::vector<std::pair<QByteArray, QByteArray>> cEntries{
      {"..\\..\\evil1.txt", "x"}, {"../evil2.txt", "x"},        {"sub\\..\\..\\evil3.txt", "x"},
      {"\\evil4.txt", "x"},       {"/tmp/evil5.txt", "x"},      {"C:\\evil6.txt", "x"},
      {"C:evil7.txt", "x"},       {"dirlink\\victim.txt", "x"}, {"filelink", "x"},
      {"ok\\fine.txt", "fine"},   {".\\plain.txt", "plain"},
  };
  const QString lCabFile = Root(QStringLiteral("box/hostile.cab"));
  ASSERT_TRUE(WriteAll(lCabFile, HandmadeCabinet(cEntries)));

  TCABFile lCab(nullptr);
  lCab.SetCABFile(lCabFile);
  ASSERT_TRUE(lCab.GetContents());
  // Listing does not refuse names: all eleven entries are read, and refusal happens only during
  // extraction.
  ASSERT_EQ(lCab.CABFileContents()->Count(), static_cast<int>(cEntries.size()));
  lCab.SetTargetPath(lTarget);
  // Refused entries make the pass fail; the sound ones are unpacked.
  EXPECT_FALSE(lCab.ExtractAll());
  EXPECT_EQ(FilesBelow(Root(QStringLiteral("box/"))),
            (QStringList{QStringLiteral("hostile.cab"), QStringLiteral("in/filelink"),
                         QStringLiteral("in/ok/fine.txt"), QStringLiteral("in/plain.txt"),
                         QStringLiteral("outside/victim.txt")}));
  EXPECT_EQ(ReadAll(lVictim), QByteArray("untouched"));
  // The link at "filelink" is still a link; it was neither followed nor replaced.
  EXPECT_TRUE(QFileInfo(lTarget + QStringLiteral("filelink")).isSymLink());
  EXPECT_EQ(ReadAll(lTarget + QStringLiteral("ok/fine.txt")), QByteArray("fine"));
  // Nine warnings: the eleven entries less the two sound ones.
  EXPECT_EQ(FLog.Count(ltWarning, QStringLiteral("not unpacked")), 9);
  EXPECT_FALSE(QFileInfo::exists(Root(QStringLiteral("evil1.txt"))));
  EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/evil5.txt")));
}

TEST(CabEntryNames, SplitOrRefused) {
  // A UTF-16 surrogate unit standing alone, which makes the text invalid.
  const QChar cLoneSurrogate(static_cast<char16_t>(0xDD5B));
  const struct {
    QString Name;
    QStringList Elements; // empty: refused
  } cCases[] = {
      {QStringLiteral("a.txt"), {QStringLiteral("a.txt")}},
      {QStringLiteral("sub\\deeper/b.bin"),
       {QStringLiteral("sub"), QStringLiteral("deeper"), QStringLiteral("b.bin")}},
      {QStringLiteral(".\\x\\\\y"), {QStringLiteral("x"), QStringLiteral("y")}},
      {QStringLiteral("x\\..\\y"), {}},
      {QStringLiteral("\\\\server\\share\\z"), {}},
      {QStringLiteral("D:z"), {}},
      {QStringLiteral("x\\file.txt:stream"), {}},
      {QStringLiteral("."), {}},
      {QString(), {}},
      // Text that is no valid UTF-16 still splits at its delimiters.
      {QString(cLoneSurrogate) + QStringLiteral("\\..\\..\\up"), {}},
      {QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"), {}},
  };
  // A name splits at both '\' and '/', and empty and "." elements are dropped. The checks below
  // require a refused name to return false with no elements and a reason, and an accepted name to
  // return true with an empty reason.
  for (const auto& lCase : cCases) {
    QStringList lElements;
    QString lReason;
    const bool lOk = SplitCabEntryName(lCase.Name, lElements, lReason);
    EXPECT_EQ(lOk, !lCase.Elements.isEmpty()) << lCase.Name.toStdString();
    EXPECT_EQ(lElements, lOk ? lCase.Elements : QStringList()) << lCase.Name.toStdString();
    EXPECT_EQ(lReason.isEmpty(), lOk) << lCase.Name.toStdString();
  }
}

// --- writing ------------------------------------------------------------------------------

TEST_F(CabFiles, OurCabinetsReadBackByGcabAndCabextract) {
  REQUIRE_GCAB();
  // Three thousand repeated lines compress well, which the ratio check below depends on.
  const QByteArray lText = Content(QStringLiteral("text"), 3000);
  const QByteArray lBin = Content(QStringLiteral("bin"), 1);
  const QString lTextFile = Write(QStringLiteral("src/report.txt"), lText);
  const QString lBinFile = Write(QStringLiteral("src/data.bin"), lBin);
  const struct {
    const char* Case;
    TCompressionType Type;
  } cCases[] = {{"MSZIP", typMSZIP}, {"none", typNone}};
  for (const auto& lCase : cCases) {
    const QString lCabFile = Root(QStringLiteral("%1.cab").arg(QLatin1String(lCase.Case)));
    TCABFile lCab(nullptr);
    lCab.SetCABFile(lCabFile);
    // A new component uses MSZIP until another type is set.
    EXPECT_EQ(lCab.CompressionType(), typMSZIP);
    lCab.SetCompressionType(lCase.Type);
    TCABFileEntry* lEntry = lCab.CABFileContents()->Add();
    lEntry->SetName(lTextFile);
    lEntry = lCab.CABFileContents()->Add();
    lEntry->SetName(lBinFile);
    // The relative path is stored in front of the name. The tools therefore unpack
    // deep/er/data.bin, while the text file with no relative path lands as report.txt.
    lEntry->SetRelPath(QStringLiteral("deep\\er"));
    int64_t lLastPos = -1;
    int64_t lLastTot = -1;
    // Positions must never go backwards. After Compress, the last call must report position and
    // total both equal to the input size.
    lCab.SetOnCompressProgress([&](TObject*, int64_t aPos, int64_t aTot) {
      EXPECT_GE(aPos, lLastPos);
      lLastPos = aPos;
      lLastTot = aTot;
    });
    ASSERT_TRUE(lCab.Compress()) << lCase.Case;
    EXPECT_EQ(lLastPos, lText.size() + lBin.size());
    EXPECT_EQ(lLastTot, lText.size() + lBin.size());
    EXPECT_EQ(lCab.OriginalSize(), lText.size() + lBin.size());
    // The reported compressed size is the size of the cabinet on disk.
    EXPECT_EQ(lCab.CompressedSize(), QFileInfo(lCabFile).size());
    if (lCase.Type == typMSZIP)
      EXPECT_GT(lCab.CompressionRatio(), 20.0);
    else
      EXPECT_LT(lCab.CompressionRatio(), 0.0);

    const std::map<QString, QByteArray> lExpected{{QStringLiteral("report.txt"), lText},
                                                  {QStringLiteral("deep/er/data.bin"), lBin}};
    const QString lByGcab = Root(QStringLiteral("gcab_%1/").arg(QLatin1String(lCase.Case)));
    QDir().mkpath(lByGcab);
    // -x extracts and -C names the folder to extract into.
    const TToolRun lRun =
        RunTool(FGcab, {QStringLiteral("-x"), QStringLiteral("-C"), lByGcab, lCabFile});
    ASSERT_EQ(lRun.ExitCode, 0) << lRun.Output.toStdString();
    std::map<QString, QByteArray> lFound;
    for (const QString& lFile : FilesBelow(lByGcab))
      lFound[lFile] = ReadAll(lByGcab + lFile);
    EXPECT_EQ(lFound, lExpected) << lCase.Case;

    // cabextract is optional. When it is absent this check is skipped, but gcab's check above
    // still ran.
    if (!FCabextract.isEmpty()) {
      const QString lByCabextract =
          Root(QStringLiteral("cabextract_%1/").arg(QLatin1String(lCase.Case)));
      const TToolRun lCheck = RunTool(
          FCabextract, {QStringLiteral("-q"), QStringLiteral("-d"), lByCabextract, lCabFile});
      ASSERT_EQ(lCheck.ExitCode, 0) << lCheck.Output.toStdString();
      lFound.clear();
      for (const QString& lFile : FilesBelow(lByCabextract))
        lFound[lFile] = ReadAll(lByCabextract + lFile);
      EXPECT_EQ(lFound, lExpected) << lCase.Case;
    }
    // And by ourselves, with the source's time.
    TCABFile lBack(nullptr);
    lBack.SetCABFile(lCabFile);
    ASSERT_TRUE(lBack.GetContents());
    ASSERT_EQ(lBack.CABFileContents()->Count(), 2);
    EXPECT_EQ(lBack.CABFileContents()->GetItem(1)->Name(), QStringLiteral("deep\\er\\data.bin"));
    // Times are compared in two-second steps because the cabinet keeps even seconds only. For
    // example, 11 and 10 both divide to 5.
    EXPECT_EQ(ToQDateTime(lBack.CABFileContents()->GetItem(0)->Date()).toSecsSinceEpoch() / 2,
              QFileInfo(lTextFile).lastModified().toSecsSinceEpoch() / 2);
  }
}

TEST_F(CabFiles, LZXRaisesError5AndWritesNothing) {
  const QString lFile = Write(QStringLiteral("src/a.txt"), "abc");
  TCABFile lCab(nullptr);
  lCab.SetCABFile(Root(QStringLiteral("lzx.cab")));
  lCab.SetCompressionType(typLZX);
  lCab.SetLZXMemory(lzxHighest);
  lCab.CABFileContents()->Add()->SetName(lFile);
  try {
    lCab.Compress();
    // FAIL returns from the test, so the checks after the catch run only after an error was
    // thrown.
    FAIL() << "no error raised";
  } catch (const ECABFileError& e) {
    EXPECT_EQ(e.ErrorCode(), 5);
    EXPECT_EQ(e.Message(), QStringLiteral("Unknown compression type"));
  }
  // Neither the cabinet nor any temporary file is left; only the source remains.
  EXPECT_FALSE(QFileInfo::exists(Root(QStringLiteral("lzx.cab"))));
  EXPECT_EQ(FilesBelow(Root()), QStringList{QStringLiteral("src/a.txt")});
}

TEST_F(CabFiles, ErrorTexts) {
  const char* const cTexts[] = {"No error",
                                "Failure opening file to be stored in cabinet",
                                "Failure reading file to be stored in cabinet",
                                "Insufficient memory in FCI",
                                "Could not create a temporary file",
                                "Unknown compression type",
                                "Could not create cabinet file",
                                "Client requested abort",
                                "Failure compressing data"};
  // Codes 0 to 8 have their own texts, and every other code, negative ones included, gives
  // "Unknown error".
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(ECABFileError::ErrorText(i), QLatin1String(cTexts[i])) << i;
  EXPECT_EQ(ECABFileError::ErrorText(9), QStringLiteral("Unknown error"));
  EXPECT_EQ(ECABFileError::ErrorText(-1), QStringLiteral("Unknown error"));
}

TEST_F(CabFiles, FailedCompressLeavesTheOldCabinetAndNoHalfFile) {
  const QString lGood = Write(QStringLiteral("src/good.txt"), Content(QStringLiteral("g"), 50));
  const QString lCabFile = Write(QStringLiteral("out/old.cab"), "the old cabinet");
  const struct {
    const char* Case;
    QString Source;
    int Code;
  } cCases[] = {
      {"a missing source", Root(QStringLiteral("src/missing.txt")), 1},
      {"a folder as source", Root(QStringLiteral("src")), 1},
  };
  for (const auto& lCase : cCases) {
    TCABFile lCab(nullptr);
    lCab.SetCABFile(lCabFile);
    lCab.CABFileContents()->Add()->SetName(lGood);
    lCab.CABFileContents()->Add()->SetName(lCase.Source);
    try {
      lCab.Compress();
      // ADD_FAILURE does not return, so the old cabinet is still checked after a missing error.
      ADD_FAILURE() << lCase.Case << ": no error raised";
    } catch (const ECABFileError& e) {
      EXPECT_EQ(e.ErrorCode(), lCase.Code) << lCase.Case;
    }
    // The old cabinet keeps its bytes and nothing else appears next to it, so no partly written
    // cabinet was left.
    EXPECT_EQ(ReadAll(lCabFile), QByteArray("the old cabinet")) << lCase.Case;
    EXPECT_EQ(FilesBelow(Root(QStringLiteral("out/"))), QStringList{QStringLiteral("old.cab")});
    // Without a UI the warning goes to the log.
    EXPECT_TRUE(FLog.Contains(ltWarning, QStringLiteral("Failure opening file"))) << lCase.Case;
  }
  // The cabinet cannot be put in place (a folder of its name): error 6, nothing left over.
  const QString lBlocked = Root(QStringLiteral("out/blocked.cab"));
  // A folder stands at the cabinet's path, so the finished cabinet cannot be put in place. The
  // error is 6, and the checks below confirm no temporary file is left in out/.
  QDir().mkpath(lBlocked);
  TCABFile lCab(nullptr);
  lCab.SetCABFile(lBlocked);
  lCab.CABFileContents()->Add()->SetName(lGood);
  try {
    lCab.Compress();
    ADD_FAILURE() << "no error raised";
  } catch (const ECABFileError& e) {
    EXPECT_EQ(e.ErrorCode(), 6);
  }
  EXPECT_EQ(FilesBelow(Root(QStringLiteral("out/"))), QStringList{QStringLiteral("old.cab")});
  // A complete new cabinet replaces the old one.
  TCABFile lNew(nullptr);
  lNew.SetCABFile(lCabFile);
  lNew.CABFileContents()->Add()->SetName(lGood);
  ASSERT_TRUE(lNew.Compress());
  // The new cabinet replaced the old file and reads back with its single entry.
  ASSERT_TRUE(lNew.GetContents());
  EXPECT_EQ(lNew.CABFileContents()->Count(), 1);
}

TEST_F(CabFiles, CabinetThatCannotBeWrittenWholeLeavesTheOldOne) {
  // A full disk half way through the cabinet: in a child process with a file size limit.
  const QString lBig =
      Write(QStringLiteral("src/big.bin"), Content(QStringLiteral("b"), 1).repeated(40));
  const QString lCabFile = Write(QStringLiteral("out/old.cab"), "the old cabinet");
  // The lambda's result becomes the child's exit code. 90 means the limit could not be set, 0
  // means no error was raised, and any other value is the component's error code.
  const int lCode = RunInChild([&] {
    if (!LimitFileSize(64 * 1024))
      return 90;
    TCABFile lCab(nullptr);
    lCab.SetCABFile(lCabFile);
    lCab.SetCompressionType(typNone);
    lCab.CABFileContents()->Add()->SetName(lBig);
    try {
      lCab.Compress();
    } catch (const ECABFileError& e) {
      return e.ErrorCode();
    }
    return 0;
  });
  EXPECT_EQ(lCode, 6);
  // The parent checks the files after the child has ended: the old cabinet is intact and no
  // partial file is left beside it.
  EXPECT_EQ(ReadAll(lCabFile), QByteArray("the old cabinet"));
  EXPECT_EQ(FilesBelow(Root(QStringLiteral("out/"))), QStringList{QStringLiteral("old.cab")});
}

TEST_F(CabFiles, FileAccessWarningsGoToTheBoxOnlyWhenOneCanBeShown) {
  // Static, so the callback, which has no captures, can still reach them.
  static QStringList sShown;
  static bool sCanShow = true;
  sShown.clear();
  // The callback returns whether it showed the warning. When it returns false, the warning goes to
  // the log instead.
  TCABFile::SetWarningBox([](const QString& aCaption, const QString& aText) {
    if (sCanShow)
      sShown << aCaption + u'|' + aText;
    return sCanShow;
  });
  const QString lCabFile = Write(QStringLiteral("c.cab"), HandmadeCabinet({{"a.txt", "a"}}));
  // The target is a file: its folder cannot be made.
  const QString lTarget = Write(QStringLiteral("blocked"), "a file");
  for (const bool lCanShow : {true, false}) {
    sCanShow = lCanShow;
    sShown.clear();
    FLog.Clear();
    TCABFile lCab(nullptr);
    lCab.SetCABFile(lCabFile);
    lCab.SetTargetPath(lTarget + QStringLiteral("/sub"));
    EXPECT_FALSE(lCab.ExtractAll());
    // The warning appears once in the box when one can be shown, and otherwise once in the log.
    EXPECT_EQ(sShown.size(), lCanShow ? 1 : 0);
    if (lCanShow) {
      EXPECT_TRUE(sShown[0].startsWith(QStringLiteral("Error|Unable to make the target folder")));
    }
    EXPECT_EQ(FLog.Count(ltWarning, QStringLiteral("Unable to make the target folder")),
              lCanShow ? 0 : 1);
  }
  // After Finalize the registered box is no longer called, so nothing is added to sShown.
  TCABFile::Finalize();
  sShown.clear();
  TCABFile lCab(nullptr);
  lCab.SetCABFile(lCabFile);
  lCab.SetTargetPath(lTarget + QStringLiteral("/sub"));
  EXPECT_FALSE(lCab.ExtractAll());
  EXPECT_TRUE(sShown.isEmpty());
}

TEST_F(CabFiles, TwoComponentsWorkAtTheSameTime) {
  const QString lFirst =
      Write(QStringLiteral("one.cab"),
            HandmadeCabinet({{"x1.txt", Content(QStringLiteral("1"), 9000)}, {"x2.txt", "two"}}));
  const QString lSecond = Write(QStringLiteral("two.cab"), HandmadeCabinet({{"y.txt", "why"}}));
  TCABFile lOuter(nullptr);
  TCABFile lInner(nullptr);
  lOuter.SetCABFile(lFirst);
  lOuter.SetTargetPath(Root(QStringLiteral("outer/")));
  lInner.SetCABFile(lSecond);
  lInner.SetTargetPath(Root(QStringLiteral("inner/")));
  bool lInnerRan = false;
  // The inner pass runs inside the outer pass's first progress callback. The outer current file
  // name must still match afterwards, so each component keeps its own decompression state.
  lOuter.SetOnDecompressProgress([&](TObject* aSender, const QString& aName, int64_t, int64_t) {
    EXPECT_EQ(aSender, &lOuter);
    if (!lInnerRan) {
      lInnerRan = true;
      // A pass of another component in the middle of this one.
      EXPECT_TRUE(lInner.ExtractAll());
      EXPECT_EQ(lInner.CurFileNameDecompress(), QStringLiteral("y.txt"));
    }
    EXPECT_EQ(lOuter.CurFileNameDecompress(), aName);
  });
  // The outer pass still finishes with both of its files after the nested pass.
  ASSERT_TRUE(lOuter.ExtractAll());
  EXPECT_TRUE(lInnerRan);
  EXPECT_EQ(FilesBelow(Root(QStringLiteral("outer/"))),
            (QStringList{QStringLiteral("x1.txt"), QStringLiteral("x2.txt")}));
  EXPECT_EQ(ReadAll(Root(QStringLiteral("inner/y.txt"))), QByteArray("why"));
}

TEST_F(CabFiles, AddFilesWithSubFolders) {
  Write(QStringLiteral("tree/a.txt"), "a");
  Write(QStringLiteral("tree/b.log"), "b");
  Write(QStringLiteral("tree/sub/c.txt"), "c");
  Write(QStringLiteral("tree/sub/deeper/d.txt"), "d");
  TCABFile lCab(nullptr);
  // The pattern and recursion pick up a.txt, sub/c.txt and sub/deeper/d.txt but not b.log. Each
  // relative path is "top" plus the sub-folder, joined with '\'.
  lCab.CABFileContents()->AddFiles(Root(QStringLiteral("tree/*.txt")), QStringLiteral("top"), true);
  ASSERT_EQ(lCab.CABFileContents()->Count(), 3);
  EXPECT_EQ(lCab.CABFileContents()->GetItem(0)->Name(), Root(QStringLiteral("tree/a.txt")));
  EXPECT_EQ(lCab.CABFileContents()->GetItem(0)->RelPath(), QStringLiteral("top"));
  EXPECT_EQ(lCab.CABFileContents()->GetItem(1)->RelPath(), QStringLiteral("top\\sub"));
  EXPECT_EQ(lCab.CABFileContents()->GetItem(2)->RelPath(), QStringLiteral("top\\sub\\deeper"));
  lCab.CABFileContents()->Clear();
  // Only the folder's top level is added, a.txt and b.log, which gives two entries.
  lCab.CABFileContents()->AddFolder(Root(QStringLiteral("tree")));
  EXPECT_EQ(lCab.CABFileContents()->Count(), 2);
  // c.txt is added with "s" as its relative path, the given path and no sub-folder part.
  lCab.CABFileContents()->AddRelFolder(Root(QStringLiteral("tree/sub/*.txt")), QStringLiteral("s"));
  ASSERT_EQ(lCab.CABFileContents()->Count(), 3);
  EXPECT_EQ(lCab.CABFileContents()->GetItem(2)->RelPath(), QStringLiteral("s"));
  // Index 3 is past the last of three items and throws.
  EXPECT_THROW(lCab.CABFileContents()->GetItem(3), ERangeError);
}

// --- the self-extracting program ----------------------------------------------------------

class CabSfx : public CabFiles {
protected:
  // A cabinet of three files, one in a sub-folder, made into a program by MakeSFX.
  QString MakeProgram() {
    // The keys are paths relative to pack/ and also the paths expected below the unpack folder.
    FFiles = {{QStringLiteral("one.txt"), Content(QStringLiteral("one"), 700)},
              {QStringLiteral("two.bin"), Content(QStringLiteral("tw"), 2)},
              {QStringLiteral("sub/three.txt"), Content(QStringLiteral("three"), 90)}};
    for (const auto& [lName, lData] : FFiles)
      Write(QStringLiteral("pack/") + lName, lData);
    TCABFile lCab(nullptr);
    const QString lCabFile = Root(QStringLiteral("setup/Setup.cab"));
    QDir().mkpath(Root(QStringLiteral("setup")));
    lCab.SetCABFile(lCabFile);
    // Recursive with no relative path, so sub/three.txt keeps its "sub" folder in the cabinet.
    lCab.CABFileContents()->AddFiles(Root(QStringLiteral("pack/*")), QString(), true);
    EXPECT_TRUE(lCab.MakeSFX());
    // After MakeSFX the cabinet itself no longer exists; only the program built from it does.
    EXPECT_FALSE(QFileInfo::exists(lCabFile));
    return TCABFile::SFXFileName(lCabFile);
  }
  std::map<QString, QByteArray> FFiles;
};

TEST_F(CabSfx, UnpacksThreeFilesByteForByte) {
  const QString lProgram = MakeProgram();
  EXPECT_EQ(lProgram, Root(QStringLiteral("setup/Setup.EXE")));
  ASSERT_TRUE(QFileInfo(lProgram).isExecutable());
  EXPECT_TRUE(FLog.Contains(ltSuccess, Logged(QStringLiteral("\"%1\" written").arg(lProgram))));

  const QString lTarget = Root(QStringLiteral("unpacked/here/"));
  // The only argument is the folder to unpack into. It does not exist yet, and all three files
  // must land below it with their bytes unchanged.
  const TToolRun lRun = RunTool(lProgram, {lTarget});
  ASSERT_EQ(lRun.ExitCode, 0) << lRun.Output.toStdString();
  std::map<QString, QByteArray> lFound;
  for (const QString& lFile : FilesBelow(lTarget))
    lFound[lFile] = ReadAll(lTarget + lFile);
  EXPECT_EQ(lFound, FFiles);

  // Without a folder: into its own folder.
  const TToolRun lOwn = RunTool(lProgram, {});
  ASSERT_EQ(lOwn.ExitCode, 0) << lOwn.Output.toStdString();
  EXPECT_EQ(ReadAll(Root(QStringLiteral("setup/sub/three.txt"))),
            FFiles[QStringLiteral("sub/three.txt")]);
}

TEST_F(CabSfx, RefusesADamagedOrMissingPayload) {
  const QString lProgram = MakeProgram();
  const QByteArray lWhole = ReadAll(lProgram);
  const QByteArray lTrailer = lWhole.right(cSfxTrailerSize);
  const struct {
    const char* Case;
    QByteArray Program;
    int ExitCode;
    const char* Message;
  } cCases[] = {
      {"a byte of the cabinet changed",
       QByteArray(lWhole).replace(lWhole.size() - cSfxTrailerSize - 100, 1, "\x01"), 4, "checksum"},
      {"the checksum changed",
       QByteArray(lWhole).replace(lWhole.size() - 1, 1, lWhole.right(1) == "A" ? "B" : "A"), 4,
       "checksum"},
      {"the trailer cut off", lWhole.left(lWhole.size() - cSfxTrailerSize), 3, "no cabinet"},
      {"the cabinet cut short", lWhole.left(lWhole.size() - cSfxTrailerSize - 10) + lTrailer, 3,
       "outside"},
  };
  int lIndex = 0;
  for (const auto& lCase : cCases) {
    const QString lCopy = Root(QStringLiteral("bad%1/Setup.EXE").arg(++lIndex));
    ASSERT_TRUE(WriteAll(lCopy, lCase.Program));
    // The copy gets the program's permissions so it can be run.
    ASSERT_TRUE(QFile::setPermissions(lCopy, QFile::permissions(lProgram)));
    const QString lTarget = Root(QStringLiteral("bad%1/out/").arg(lIndex));
    const TToolRun lRun = RunTool(lCopy, {lTarget});
    EXPECT_EQ(lRun.ExitCode, lCase.ExitCode) << lCase.Case << ": " << lRun.Output.toStdString();
    EXPECT_TRUE(lRun.Output.contains(lCase.Message))
        << lCase.Case << ": " << lRun.Output.toStdString();
    // Each refusal prints exactly one line and unpacks nothing.
    EXPECT_EQ(lRun.Output.count('\n'), 1) << lCase.Case;
    EXPECT_TRUE(FilesBelow(lTarget).isEmpty()) << lCase.Case;
  }
}

TEST_F(CabSfx, ConvertToSFXKeepsTheCabinetWhenTheProgramCannotBeWritten) {
  REQUIRE_GCAB();
  const QString lCabFile = GcabCabinet();
  const QByteArray lCab = ReadAll(lCabFile);
  // A folder of the program's name: the program cannot be put in place.
  QDir().mkpath(TCABFile::SFXFileName(lCabFile));
  TCABFile lConvert(nullptr);
  lConvert.SetCABFile(lCabFile);
  EXPECT_FALSE(lConvert.ConvertToSFX());
  EXPECT_EQ(ReadAll(lCabFile), lCab);
  EXPECT_TRUE(QFileInfo(TCABFile::SFXFileName(lCabFile)).isDir());
  // No temporary program left beside it.
  EXPECT_EQ(QDir(Root()).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("two.cab")});

  QDir(Root()).rmdir(QStringLiteral("two.EXE"));
  // Once the folder is gone the conversion succeeds and removes the cabinet. The payload read back
  // from the program equals the original cabinet byte for byte.
  ASSERT_TRUE(lConvert.ConvertToSFX());
  EXPECT_FALSE(QFileInfo::exists(lCabFile));
  QByteArray lCarried;
  QString lError;
  ASSERT_EQ(ReadSfxPayloadFile(TCABFile::SFXFileName(lCabFile), lCarried, lError), spOk)
      << lError.toStdString();
  EXPECT_EQ(lCarried, lCab);
}

} // namespace
