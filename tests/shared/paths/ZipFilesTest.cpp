// Zip archives of the paths-and-files service: packing into the ZIP folder, reading back with
// libzip and with Python's zipfile, unpacking in three forms, and hostile archives that try to
// write outside the unzip folder.
#include "Qel.Rtl.SysUtils.h"
#include "Qel.Shared.PathsAndFiles.h"
#include "Qel.Zip.h"
#include "QelLogCapture.h"
#include "QelTestFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <map>

namespace {

// An unreadable file yields "<missing>", so comparing it against expected content fails visibly
// instead of matching an empty array.
QByteArray ReadAll(const QString& aFileName) {
  QFile lFile(aFileName);
  return lFile.open(QIODevice::ReadOnly) ? lFile.readAll() : QByteArray("<missing>");
}

// The log is checked with double quotes turned into single ones, e.g. File "x" becomes File 'x';
// the "0 files to ''" check below relies on the same form.
QString Logged(const QString& aText) {
  return QString(aText).replace(u'"', u'\'');
}

// Bytes that deflate well and some that do not, so that both kinds of block are written.
QByteArray Content(const QString& aSeed, int aLines) {
  // First the text lines, which deflate well, then 300 bytes from (i * 131 + seed length) & 0xFF.
  // For seed "a" (length 1) these start 1, 132, 7 (263 & 0xFF).
  QByteArray lData;
  for (int i = 0; i < aLines; ++i)
    lData += aSeed.toUtf8() + " line " + QByteArray::number(i) + "\r\n";
  for (int i = 0; i < 300; ++i)
    lData += static_cast<char>((i * 131 + aSeed.size()) & 0xFF);
  return lData;
}

// Runs a Python script with arguments; its standard output, or a null array when Python is
// not there or the script failed.
QByteArray RunPython(const QString& aScript, const QStringList& aArguments) {
  // Without python3 a null array comes back, and callers take an empty result to mean "skip the
  // cross-check".
  const QString lPython = QStandardPaths::findExecutable(QStringLiteral("python3"));
  if (lPython.isEmpty())
    return QByteArray();
  QProcess lProcess;
  lProcess.start(lPython, QStringList{QStringLiteral("-c"), aScript} + aArguments);
  // On timeout after 60 s or a non-zero exit, stderr is reported as a non-fatal failure and a null
  // array is returned.
  if (!lProcess.waitForFinished(60000) || lProcess.exitCode() != 0) {
    ADD_FAILURE() << lProcess.readAllStandardError().toStdString();
    return QByteArray();
  }
  return lProcess.readAllStandardOutput();
}

// Every entry's content as Python's zipfile reads it, after its own checksum test.
std::map<QString, QByteArray> ReadWithPython(const QString& aZipFile) {
  // testzip checks each entry's CRC and the script exits non-zero naming the first bad one.
  // Otherwise it prints one JSON object mapping each entry name to its base64 content.
  const QByteArray lOut = RunPython(QStringLiteral(R"(
import base64, json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    bad = z.testzip()
    if bad is not None:
        sys.exit('bad entry ' + bad)
    print(json.dumps({i.filename: base64.b64encode(z.read(i)).decode()
                      for i in z.infolist()}))
)"),
                                    QStringList{aZipFile});
  std::map<QString, QByteArray> lResult;
  // A null output parses to a null document whose object() is empty, so the map stays empty when
  // Python did not run.
  const QJsonObject lObject = QJsonDocument::fromJson(lOut).object();
  for (auto it = lObject.begin(); it != lObject.end(); ++it)
    lResult[it.key()] = QByteArray::fromBase64(it.value().toString().toLatin1());
  return lResult;
}

class ZipFiles : public ::testing::Test {
protected:
  // Drops any instance left over, then fixes the clock to 2026-01-05 14:03:59.120 before building
  // a new service over this test's folder. That moment appears as "_2026_01_05_14_03_59_120" in
  // every archive name below.
  void SetUp() override {
    TPathsAndFiles::FinalizeInstance();
    SetNowOverride(EncodeDateTime(2026, 1, 5, 14, 3, 59, 120));
    TPathsAndFiles::Instance(); // lays out the standard folders
  }
  // Finalising here means no service instance outlives FFolder, which is destroyed after TearDown.
  void TearDown() override { TPathsAndFiles::FinalizeInstance(); }

  QString Write(const QString& aRelative, const QByteArray& aContent) const {
    return FFolder.WriteFile(aRelative, aContent);
  }
  QString Main(const QString& aRelative) const { return FFolder.Main() + aRelative; }
  QString ZipFolder() const { return Main(QStringLiteral("ZIP/")); }
  // Everything in the ZIP folder, hidden files (a left-over temporary archive) included.
  QStringList ZipFolderFiles() const {
    return QDir(ZipFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
  }
  // Unpacks into a cleared Root()/check/ with ExtractZip and expects no entry to be refused. The
  // map keys are paths relative to that folder, e.g. ".../check/sub/x.txt" becomes "sub/x.txt".
  std::map<QString, QByteArray> Unpacked(const QString& aZipFile) const {
    const QString lTarget = FFolder.Root() + QStringLiteral("check/");
    QDir(lTarget).removeRecursively();
    QDir().mkpath(lTarget);
    QStringList lRefused;
    QString lError;
    EXPECT_TRUE(ExtractZip(aZipFile, lTarget, lRefused, lError)) << lError.toStdString();
    EXPECT_TRUE(lRefused.isEmpty());
    std::map<QString, QByteArray> lResult;
    QStringList lFiles;
    ListFilesBelow(lTarget, lFiles);
    for (const QString& lFile : lFiles)
      lResult[lFile.mid(lTarget.size())] = ReadAll(lFile);
    return lResult;
  }
  // Walks the tree recursively, collecting only files; folders contribute just what lies below
  // them.
  static void ListFilesBelow(const QString& aFolder, QStringList& aFiles) {
    for (const QFileInfo& lInfo :
         QDir(aFolder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
      if (lInfo.isDir())
        ListFilesBelow(lInfo.filePath() + u'/', aFiles);
      else
        aFiles << lInfo.filePath();
  }

  TTestProgramFolder FFolder;
  TLogCapture FLog;
};

// --- packing ------------------------------------------------------------------------------

TEST_F(ZipFiles, MissingFileIsLeftOutWithAWarningAndTheRestIsPacked) {
  // a.txt is mostly text and compresses well; b.bin is mostly the hard-to-compress tail.
  const QString lA = Write(QStringLiteral("Prog/Data/a.txt"), Content(QStringLiteral("a"), 500));
  const QString lB = Write(QStringLiteral("Prog/Data/b.bin"), Content(QStringLiteral("bb"), 3));
  const QString lMissing = Main(QStringLiteral("Data/missing.txt"));
  TFileData* lZip = nullptr;
  // The missing file sits between the two real ones. The base name "Data.ini" loses its extension
  // and gains the time stamp and ".zip", giving "Data_2026_01_05_14_03_59_120.zip".
  ASSERT_TRUE(
      TPathsAndFiles::ZipFiles(QStringList{lA, lMissing, lB}, QStringLiteral("Data.ini"), lZip));
  ASSERT_NE(lZip, nullptr);
  EXPECT_EQ(lZip->FileName(), ZipFolder() + QStringLiteral("Data_2026_01_05_14_03_59_120.zip"));
  EXPECT_TRUE(FLog.Contains(ltWarning,
                            Logged(QStringLiteral("File \"%1\" does NOT exist!").arg(lMissing))));
  EXPECT_TRUE(
      FLog.Contains(ltSuccess, Logged(QStringLiteral("2 files to \"%1\"").arg(lZip->FileName()))));

  std::vector<TZipEntryInfo> lEntries;
  QString lError;
  // Entries keep the order given, and since both files share one folder their names carry no
  // folder part.
  ASSERT_TRUE(ReadZipEntries(lZip->FileName(), lEntries, lError)) << lError.toStdString();
  ASSERT_EQ(lEntries.size(), 2u);
  EXPECT_EQ(lEntries[0].Name, QStringLiteral("a.txt"));
  EXPECT_EQ(lEntries[1].Name, QStringLiteral("b.bin"));
  const std::map<QString, QByteArray> lExpected{{QStringLiteral("a.txt"), ReadAll(lA)},
                                                {QStringLiteral("b.bin"), ReadAll(lB)}};
  EXPECT_EQ(Unpacked(lZip->FileName()), lExpected);
  // The Python cross-check runs only when Python produced output.
  const auto lPython = ReadWithPython(lZip->FileName());
  if (!lPython.empty()) {
    EXPECT_EQ(lPython, lExpected);
  }
  // Deflated: the text is much smaller in the archive.
  EXPECT_LT(QFileInfo(lZip->FileName()).size(), QFileInfo(lA).size() / 3);
  // Only the archive is left in the ZIP folder, no temporary file.
  EXPECT_EQ(ZipFolderFiles(), QStringList{lZip->GetNameWithExt()});
}

// Three inputs that contain no existing file: an empty list, only missing files, and only a
// folder.
TEST_F(ZipFiles, NoExistingFileGivesNoArchive) {
  const struct {
    const char* Case;
    QStringList Names;
  } cCases[] = {
      {"nothing named", {}},
      {"none exists",
       {Main(QStringLiteral("Data/gone.txt")), Main(QStringLiteral("Data/also_gone.txt"))}},
      {"a folder only", {Main(QStringLiteral("Data"))}},
  };
  for (const auto& lCase : cCases) {
    // A non-null sentinel that is only compared, never dereferenced, to prove that the call resets
    // the out-parameter to nullptr.
    TFileData* lZip = reinterpret_cast<TFileData*>(1);
    EXPECT_FALSE(TPathsAndFiles::ZipFiles(lCase.Names, QStringLiteral("X"), lZip)) << lCase.Case;
    EXPECT_EQ(lZip, nullptr) << lCase.Case;
    // The ZIP folder must still be empty after each case, so no partial or temporary archive is
    // left behind.
    EXPECT_TRUE(ZipFolderFiles().isEmpty())
        << lCase.Case << ": " << ZipFolderFiles().join(u' ').toStdString();
  }
  // The archive name in the error message is empty, shown as '' after quote conversion.
  EXPECT_TRUE(FLog.Contains(ltError, QStringLiteral("0 files to ''")));
}

TEST_F(ZipFiles, FilesOfOneNameInDifferentFoldersStayTwoEntries) {
  const QString lFirst = Write(QStringLiteral("Prog/Log/2026/01/02/0000000000.trc"),
                               Content(QStringLiteral("one"), 9));
  const QString lSecond = Write(QStringLiteral("Prog/Log/2026/01/03/0000000000.trc"),
                                Content(QStringLiteral("two"), 7));
  const QString lTop = Write(QStringLiteral("Prog/Log/app.log"), Content(QStringLiteral("l"), 40));
  // lFirst is named twice on purpose.
  const QStringList lNames{lFirst, lSecond, lTop, lFirst};
  // Entry names are relative to the common folder Prog/Log, so the two same-named .trc files keep
  // their dated sub-paths. ZipEntryNames keeps the duplicate; ZipFiles packs it only once.
  EXPECT_EQ(TPathsAndFiles::ZipEntryNames(lNames),
            (QStringList{QStringLiteral("2026/01/02/0000000000.trc"),
                         QStringLiteral("2026/01/03/0000000000.trc"), QStringLiteral("app.log"),
                         QStringLiteral("2026/01/02/0000000000.trc")}));
  TFileData* lZip = nullptr;
  ASSERT_TRUE(TPathsAndFiles::ZipFiles(lNames, QStringLiteral("LOG"), lZip));
  // The file named twice went in once.
  EXPECT_TRUE(FLog.Contains(ltSuccess, QStringLiteral("3 files to")));
  const std::map<QString, QByteArray> lExpected{
      {QStringLiteral("2026/01/02/0000000000.trc"), ReadAll(lFirst)},
      {QStringLiteral("2026/01/03/0000000000.trc"), ReadAll(lSecond)},
      {QStringLiteral("app.log"), ReadAll(lTop)}};
  EXPECT_EQ(Unpacked(lZip->FileName()), lExpected);
  const auto lPython = ReadWithPython(lZip->FileName());
  if (!lPython.empty()) {
    EXPECT_EQ(lPython, lExpected);
  }

  // Read back against the files as they are now: a changed file is no longer held whole.
  QStringList lWhole;
  QString lError;
  // At first all three files match their entries.
  ASSERT_TRUE(TPathsAndFiles::FilesWholeInZip(lZip->FileName(), QStringList{lFirst, lSecond, lTop},
                                              lWhole, lError));
  EXPECT_EQ(lWhole, (QStringList{lFirst, lSecond, lTop}));
  {
    // lSecond grows, so its size no longer matches.
    QFile lFile(lSecond);
    ASSERT_TRUE(lFile.open(QIODevice::Append));
    lFile.write("grown");
  }
  QByteArray lSame = ReadAll(lTop);
  // Flips the first byte to a different value, keeping the size the same, so the check must
  // compare content and not only sizes.
  lSame[0] = lSame[0] == 'x' ? 'y' : 'x'; // same size, other content
  Write(QStringLiteral("Prog/Log/app.log"), lSame);
  ASSERT_TRUE(TPathsAndFiles::FilesWholeInZip(lZip->FileName(), QStringList{lFirst, lSecond, lTop},
                                              lWhole, lError));
  // Only the untouched file is still reported whole.
  EXPECT_EQ(lWhole, QStringList{lFirst});
}

TEST_F(ZipFiles, AnArchiveOfTheSameNameIsNeitherWrittenToNorDeleted) {
  const QString lFile = Write(QStringLiteral("Prog/Data/report.txt"), "report");
  // A file of another origin already holds the time-stamped name the archive would take.
  const QString lForeign =
      Write(QStringLiteral("Prog/ZIP/report_2026_01_05_14_03_59_120.zip"), "not ours");
  TFileData* lZip = nullptr;
  ASSERT_TRUE(TPathsAndFiles::ZipFile(lFile, lZip));
  // The archive takes the "_1" suffix instead, and the existing file is neither overwritten nor
  // removed.
  EXPECT_EQ(lZip->FileName(), ZipFolder() + QStringLiteral("report_2026_01_05_14_03_59_120_1.zip"));
  EXPECT_EQ(ReadAll(lForeign), QByteArray("not ours"));
  EXPECT_EQ(Unpacked(lZip->FileName()),
            (std::map<QString, QByteArray>{{QStringLiteral("report.txt"), "report"}}));

  // The clock stands still: a second archive of the same name takes the next number.
  TFileData* lSecond = nullptr;
  // With the clock fixed the name collides again, so the next free number "_2" is used; the folder
  // then holds the foreign file and two archives.
  ASSERT_TRUE(TPathsAndFiles::ZipFile(lFile, lSecond));
  EXPECT_EQ(lSecond->FileName(),
            ZipFolder() + QStringLiteral("report_2026_01_05_14_03_59_120_2.zip"));
  EXPECT_EQ(ReadAll(lForeign), QByteArray("not ours"));
  EXPECT_EQ(ZipFolderFiles().size(), 3);
}

TEST_F(ZipFiles, ZipAllPacksTheKnownFiles) {
  const QString lA = Write(QStringLiteral("Prog/Data/a.txt"), "a");
  // Registers the file with the service, so that ZipAll includes it.
  TPathsAndFiles::AddFile(lA, false, false);
  TFileData* lZip = nullptr;
  const int lCount = TPathsAndFiles::ZipAll(lZip);
  ASSERT_GT(lCount, 0);
  ASSERT_NE(lZip, nullptr);
  EXPECT_TRUE(
      lZip->GetNameWithExt().startsWith(QStringLiteral("AllFiles_2026_01_05_14_03_59_120")));
  std::vector<TZipEntryInfo> lEntries;
  QString lError;
  ASSERT_TRUE(ReadZipEntries(lZip->FileName(), lEntries, lError));
  bool lFound = false;
  // Only the name's ending is checked: the entry keeps at least its "Data/" folder part.
  for (const TZipEntryInfo& lEntry : lEntries)
    lFound = lFound || lEntry.Name.endsWith(QStringLiteral("Data/a.txt"));
  EXPECT_TRUE(lFound);
}

// --- unpacking ----------------------------------------------------------------------------

class UnZipFiles : public ZipFiles {
protected:
  // An archive of top.txt, sub/inner.txt and sub/deeper/deep.txt.
  QString NestedArchive() {
    // The sources lie under Src/, outside the main folder; entry names are taken relative to it.
    const QStringList lNames{
        Write(QStringLiteral("Src/top.txt"), "top"),
        Write(QStringLiteral("Src/sub/inner.txt"), "inner"),
        Write(QStringLiteral("Src/sub/deeper/deep.txt"), "deep"),
    };
    TFileData* lZip = nullptr;
    EXPECT_TRUE(TPathsAndFiles::ZipFiles(lNames, QStringLiteral("nested"), lZip));
    return lZip ? lZip->FileName() : QString();
  }
  // The unzip folder is the archive's base name, which already holds a time stamp, plus a second
  // stamp of the current time; with the clock fixed both are equal. aSuffix selects the "_1" or
  // "_2" folder made when earlier ones exist.
  QString UnzipFolder(const QString& aSuffix = QString()) const {
    return ZipFolder() + QStringLiteral("nested_2026_01_05_14_03_59_120_2026_01_05_14_03_59_120") +
           aSuffix + u'/';
  }
};

TEST_F(UnZipFiles, NestedEntriesAreAllUnpackedAndTheTopLevelFilesReturned) {
  const QString lZip = NestedArchive();
  std::vector<QString> lNames;
  // This form returns only the top-level files; nested entries are unpacked but not listed, so the
  // log counts 1 file.
  ASSERT_TRUE(TPathsAndFiles::UnZipFiles(lZip, lNames));
  EXPECT_EQ(lNames, std::vector<QString>{UnzipFolder() + QStringLiteral("top.txt")});
  EXPECT_EQ(ReadAll(UnzipFolder() + QStringLiteral("sub/inner.txt")), QByteArray("inner"));
  EXPECT_EQ(ReadAll(UnzipFolder() + QStringLiteral("sub/deeper/deep.txt")), QByteArray("deep"));
  EXPECT_TRUE(FLog.Contains(ltSuccess, Logged(QStringLiteral("1 files from \"%1\"").arg(lZip))));

  // The form with entries: a fresh folder, since the first one exists.
  std::vector<TFileData*> lEntries;
  // The first unzip folder already exists, so this call unpacks into the "_1" folder.
  ASSERT_TRUE(TPathsAndFiles::UnZipFiles(lZip, lEntries));
  ASSERT_EQ(lEntries.size(), 1u);
  EXPECT_EQ(lEntries[0]->FileName(), UnzipFolder(QStringLiteral("_1")) + QStringLiteral("top.txt"));
  EXPECT_EQ(ReadAll(UnzipFolder(QStringLiteral("_1")) + QStringLiteral("sub/deeper/deep.txt")),
            QByteArray("deep"));

  // The form with a target folder: the top-level file moves there, replacing an older one.
  const QString lTarget = FFolder.Root() + QStringLiteral("Target/");
  // An older top.txt in the target must be replaced.
  Write(QStringLiteral("Target/top.txt"), "older");
  std::vector<TFileData*> lMoved;
  // The third call unpacks into "_2" and moves the top-level file from there into the target,
  // which is why it is gone from "_2" afterwards.
  ASSERT_TRUE(TPathsAndFiles::UnZipFiles(lZip, lTarget, lMoved));
  ASSERT_EQ(lMoved.size(), 1u);
  EXPECT_EQ(lMoved[0]->FileName(), lTarget + QStringLiteral("top.txt"));
  EXPECT_EQ(ReadAll(lTarget + QStringLiteral("top.txt")), QByteArray("top"));
  EXPECT_FALSE(QFileInfo::exists(UnzipFolder(QStringLiteral("_2")) + QStringLiteral("top.txt")));

  // A missing target folder or archive: false, nothing unpacked.
  EXPECT_FALSE(TPathsAndFiles::UnZipFiles(lZip, FFolder.Root() + QStringLiteral("none/"), lMoved));
  EXPECT_TRUE(lMoved.empty());
  EXPECT_FALSE(TPathsAndFiles::UnZipFiles(ZipFolder() + QStringLiteral("none.zip"), lNames));
  EXPECT_TRUE(lNames.empty());
}

TEST_F(UnZipFiles, HostileEntriesAreRefusedAndNothingIsWrittenOutside) {
  const QString lAbsolute = FFolder.Root() + QStringLiteral("absolute.txt");
  const QString lOutside = Write(QStringLiteral("outside.txt"), "outside");
  const QString lZip = ZipFolder() + QStringLiteral("hostile.zip");
  // Builds the archive in Python. Mode 0o120777 with create_system 3 marks link.txt as a Unix
  // symbolic link whose content is the target path. The other entries climb out with "..", use
  // backslashes, are absolute, write below the link's name, or repeat ok.txt.
  const QByteArray lMade = RunPython(QStringLiteral(R"(
import sys, zipfile
def entry(name, data, mode=None):
    info = zipfile.ZipInfo(name)
    if mode is not None:
        info.create_system = 3
        info.external_attr = mode << 16
    z.writestr(info, data)
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    entry('../x.txt', 'up')
    entry('sub/../../y.txt', 'up twice')
    entry('..\\z.txt', 'up with a backslash')
    entry(sys.argv[2], 'absolute')
    entry('\\abs_backslash.txt', 'absolute with a backslash')
    entry('link.txt', sys.argv[3], 0o120777)
    entry('link.txt/through.txt', 'through the link')
    entry('ok.txt', 'fine')
    entry('ok.txt', 'second of the same name')
    entry('dir/fine.txt', 'fine too')
print('made')
)"),
                                     QStringList{lZip, lAbsolute, lOutside});
  // Without Python there is no way to build such an archive here.
  if (lMade.isEmpty())
    GTEST_SKIP() << "python3 is needed to make the hostile archive";

  std::vector<QString> lNames;
  // Unpacking succeeds in spite of the refused entries. Only ok.txt is top-level, and it holds the
  // first of the two contents.
  ASSERT_TRUE(TPathsAndFiles::UnZipFiles(lZip, lNames));
  const QString lFolder = ZipFolder() + QStringLiteral("hostile_2026_01_05_14_03_59_120/");
  EXPECT_EQ(lNames, std::vector<QString>{lFolder + QStringLiteral("ok.txt")});
  EXPECT_EQ(ReadAll(lFolder + QStringLiteral("ok.txt")), QByteArray("fine"));
  EXPECT_EQ(ReadAll(lFolder + QStringLiteral("dir/fine.txt")), QByteArray("fine too"));
  // Nothing outside the unzip folder, no link inside it.
  for (const QString& lName :
       {ZipFolder() + QStringLiteral("x.txt"), ZipFolder() + QStringLiteral("y.txt"),
        ZipFolder() + QStringLiteral("z.txt"), Main(QStringLiteral("y.txt")), lAbsolute,
        QStringLiteral("/abs_backslash.txt")})
    EXPECT_FALSE(QFileInfo::exists(lName) || QFileInfo(lName).isSymLink()) << lName.toStdString();
  // The link entry was refused; the entry below its name made a plain folder.
  EXPECT_FALSE(QFileInfo(lFolder + QStringLiteral("link.txt")).isSymLink());
  EXPECT_EQ(ReadAll(lFolder + QStringLiteral("link.txt/through.txt")),
            QByteArray("through the link"));
  EXPECT_EQ(ReadAll(lOutside), QByteArray("outside"));
  for (const char* lEntry :
       {"../x.txt", "sub/../../y.txt", "..\\z.txt", "\\abs_backslash.txt", "link.txt", "ok.txt"})
    EXPECT_TRUE(FLog.Contains(ltWarning, QString::fromLatin1(lEntry))) << lEntry;
  // Seven refusals: the three climbing entries, both absolute ones, the link, and the second
  // ok.txt.
  EXPECT_EQ(FLog.Count(ltWarning, QStringLiteral("not unpacked")), 7);
}

TEST_F(UnZipFiles, ALinkInTheTargetFolderIsReplacedNeverWrittenThrough) {
  const QString lZip = NestedArchive();
  const QString lOutside = Write(QStringLiteral("outside.txt"), "outside");
  const QString lTarget = FFolder.Root() + QStringLiteral("Target/");
  QDir().mkpath(lTarget);
  // The target already holds a link named like the top-level file.
  ASSERT_TRUE(QFile::link(lOutside, lTarget + QStringLiteral("top.txt")));
  // An unzip folder of the expected name laid out beforehand with a link is not used.
  QDir().mkpath(UnzipFolder());
  // A folder with the expected unzip name is laid out beforehand with a link inside it.
  ASSERT_TRUE(QFile::link(lOutside, UnzipFolder() + QStringLiteral("top.txt")));

  std::vector<TFileData*> lMoved;
  // The pre-made folder is skipped in favour of "_1". The link in the target is replaced by a
  // plain file, so outside.txt is untouched, and the pre-made link is left as it was.
  ASSERT_TRUE(TPathsAndFiles::UnZipFiles(lZip, lTarget, lMoved));
  EXPECT_EQ(ReadAll(lOutside), QByteArray("outside"));
  EXPECT_FALSE(QFileInfo(lTarget + QStringLiteral("top.txt")).isSymLink());
  EXPECT_EQ(ReadAll(lTarget + QStringLiteral("top.txt")), QByteArray("top"));
  EXPECT_TRUE(QFileInfo(UnzipFolder() + QStringLiteral("top.txt")).isSymLink());
  EXPECT_EQ(ReadAll(UnzipFolder(QStringLiteral("_1")) + QStringLiteral("sub/inner.txt")),
            QByteArray("inner"));
}

TEST_F(UnZipFiles, ADamagedArchiveLeavesNothingHalfUnpacked) {
  const QString lZip = NestedArchive();
  QByteArray lBytes = ReadAll(lZip);
  // Cut into the middle of the data: the central directory is gone.
  const QString lCut = Write(QStringLiteral("Prog/ZIP/cut.zip"), lBytes.left(lBytes.size() / 2));
  std::vector<QString> lNames;
  // Fails with no names, and no unzip folder is left behind; the error log counts 0 files.
  EXPECT_FALSE(TPathsAndFiles::UnZipFiles(lCut, lNames));
  EXPECT_TRUE(lNames.empty());
  EXPECT_FALSE(QFileInfo::exists(ZipFolder() + QStringLiteral("cut_2026_01_05_14_03_59_120")));
  EXPECT_TRUE(FLog.Contains(ltError, QStringLiteral("0 files from")));
}

} // namespace
