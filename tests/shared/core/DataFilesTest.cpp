// Data lists stored as one JSON file per item.
#include "Qel.Shared.Data.h"
#include "QelLogCapture.h"
#include "QelTestChild.h"
#include "QelTestFolder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

class TNote : public TData {
  // FText, FCount and FStamp are the registered fields that the JSON file stores.
  QEL_CLASS("Test.DataFiles", TNote)
  QEL_FIELDS(TNote, TData, QEL_FIELD(FText), QEL_FIELD(FCount), QEL_FIELD(FStamp))

public:
  QString GetCaption() const override { return FText; }
  // Text and count go through Change; the stamp is assigned directly.
  void Set(const QString& aText, int32_t aCount, TDateTime aStamp) {
    Change(FText, aText);
    Change(FCount, aCount);
    FStamp = aStamp;
  }
  QString FText;
  int32_t FCount = 0;
  TDateTime FStamp;
};

using TNoteList = TDataList<TNote>;

class DataFiles : public ::testing::Test {
protected:
  // Creates the Notes folder before each test, since the tests save into it.
  void SetUp() override { QDir().mkpath(Folder()); }
  QString Folder() const { return FFolder.Root() + QStringLiteral("Notes/"); }
  QByteArray Read(const QString& aFile) const {
    QFile lFile(aFile);
    return lFile.open(QIODevice::ReadOnly) ? lFile.readAll() : QByteArray();
  }
  // Three notes cover a time with milliseconds, non-ASCII text with a date only, and an empty
  // TDateTime, so each kind of stamp and text must survive the round trip.
  void Fill(TNoteList& aList) {
    aList.New()->Set(QStringLiteral("first"), 1, EncodeDateTime(2026, 1, 5, 14, 3, 7, 123));
    aList.New()->Set(QStringLiteral("zweite Größe"), 2, EncodeDate(2025, 12, 31));
    aList.New()->Set(QStringLiteral("third"), 3, TDateTime());
  }
  TTestProgramFolder FFolder;
  TLogCapture FLog;
};

TEST_F(DataFiles, SaveWritesOneFilePerItemAndLoadReadsThemBack) {
  TNoteList lList;
  Fill(lList);
  QString lLast;
  ASSERT_TRUE(lList.Save(Folder(), lLast));
  // Save reports the file written last. Each item is stored as <ID>.dat, a JSON object ending in
  // CRLF, and its action is reset to daNone.
  EXPECT_EQ(lLast, Folder() + lList.Last()->ID() + QStringLiteral(".dat"));
  for (const TNote* lNote : lList) {
    EXPECT_EQ(lNote->Action(), daNone);
    const QByteArray lBytes = Read(Folder() + lNote->ID() + QStringLiteral(".dat"));
    EXPECT_TRUE(lBytes.startsWith("{"));
    EXPECT_TRUE(lBytes.endsWith("}\r\n"));
  }

  TNoteList lLoaded;
  ASSERT_TRUE(lLoaded.Load(Folder()));
  ASSERT_EQ(lLoaded.Count(), 3);
  for (const TNote* lNote : lList) {
    // The loaded list is matched by identifier, since the order of files on disk is not fixed.
    const TNote* lCopy = lLoaded.FindItemByID(lNote->ID());
    ASSERT_NE(lCopy, nullptr);
    EXPECT_EQ(lCopy->FText, lNote->FText);
    EXPECT_EQ(lCopy->FCount, lNote->FCount);
    EXPECT_EQ(lCopy->FStamp, lNote->FStamp);
    EXPECT_EQ(lCopy->Action(), daNone);
  }
  // Path keeps the folder the list was loaded from.
  EXPECT_EQ(lLoaded.Path(), Folder());
}

TEST_F(DataFiles, ItemsMarkedForDeleteLoseTheirFileButStayInTheList) {
  TNoteList lList;
  Fill(lList);
  QString lLast;
  ASSERT_TRUE(lList.Save(Folder(), lLast));
  TNote* lGone = lList.Items(1);
  const QString lGoneFile = Folder() + lGone->ID() + QStringLiteral(".dat");
  ASSERT_TRUE(QFile::exists(lGoneFile));
  lGone->MarkForDelete();
  ASSERT_TRUE(lList.Save(Folder(), lLast));
  // The deleted item loses its file but stays in the list, with its action reset like any saved
  // item.
  EXPECT_FALSE(QFile::exists(lGoneFile));
  EXPECT_EQ(lList.Count(), 3);
  EXPECT_EQ(lGone->Action(), daNone);
}

TEST_F(DataFiles, ReloadAfterClearFindsTheStoredItemsAgain) {
  TNoteList lList;
  Fill(lList);
  QString lLast;
  ASSERT_TRUE(lList.Save(Folder(), lLast));
  ASSERT_TRUE(lList.Load(Folder()));
  ASSERT_TRUE(lList.Load(Folder())); // clears first, then reads the same files
  EXPECT_EQ(lList.Count(), 3);
}

TEST_F(DataFiles, LoadByIdentifierAndFromSubFolders) {
  TNoteList lList;
  Fill(lList);
  QString lLast;
  ASSERT_TRUE(lList.Save(Folder(), lLast));
  QDir().mkpath(Folder() + QStringLiteral("Old"));
  // Moving the last file into the subfolder Old shows that loading the folder also reads its
  // subfolders: all three items are found.
  ASSERT_TRUE(QFile::rename(lLast, Folder() + QStringLiteral("Old/") + lList.Last()->ID() +
                                       QStringLiteral(".dat")));

  TNoteList lAll;
  ASSERT_TRUE(lAll.Load(Folder()));
  EXPECT_EQ(lAll.Count(), 3);

  TNoteList lOne;
  // Loading by identifier, with true as the third argument, brings in just the matching item.
  ASSERT_TRUE(lOne.Load(Folder(), QUuid::fromString(lList.First()->ID()), true));
  ASSERT_EQ(lOne.Count(), 1);
  EXPECT_EQ(lOne.First()->ID(), lList.First()->ID());
}

TEST_F(DataFiles, FileThatIsNoItemIsLoggedAndSkipped) {
  TNoteList lList;
  Fill(lList);
  QString lLast;
  ASSERT_TRUE(lList.Save(Folder(), lLast));
  FFolder.WriteFile(QStringLiteral("Notes/{BROKEN}.dat"), "not json at all");
  // Repeated neighbouring lines (an appended copy of the last line) are read as one.
  QFile lFile(lLast);
  ASSERT_TRUE(lFile.open(QIODevice::Append));
  lFile.write("\r\n\r\n\r\n");
  lFile.close();

  TNoteList lLoaded;
  ASSERT_TRUE(lLoaded.Load(Folder()));
  // The broken file is skipped and the other three load. The loop keeps the check from the last
  // matching error record.
  EXPECT_EQ(lLoaded.Count(), 3);
  bool lLoggedWithText = false;
  for (const TLoggingData& lRecord : FLog.Records())
    if (lRecord.FTyp == ltError && lRecord.FText.contains(QStringLiteral("{BROKEN}.dat")))
      lLoggedWithText = lRecord.FTrace == QStringLiteral("not json at all");
  EXPECT_TRUE(lLoggedWithText);
}

TEST_F(DataFiles, AFileThatCannotBeWrittenKeepsItsFormerTextAndItsChange) {
  TNoteList lList;
  TNote* lNote = lList.New();
  lNote->Set(QStringLiteral("short"), 1, TDateTime());
  QString lLast;
  ASSERT_TRUE(lList.Save(Folder(), lLast));
  const QByteArray lFormer = Read(lLast);
  // 5000 characters of text cannot fit in a file limited to 100 bytes.
  lNote->Set(QString(5000, u'x'), 2, TDateTime());
  // In a child whose files may not grow beyond 100 bytes, as on a full disk.
  const int lCode = RunInChild([&] {
    if (!LimitFileSize(100))
      return 98;
    QString lName;
    if (lList.Save(Folder(), lName))
      return 1;
    // 0 means the save failed and the item still carries its change. A reset action would mean the
    // change was dropped.
    return lNote->Action() == daNone ? 2 : 0;
  });
  EXPECT_EQ(lCode, 0) << "1: reported as saved, 2: the change was dropped";
  // The former file survives unchanged, and a reload gives the old text.
  EXPECT_EQ(Read(lLast), lFormer);
  TNoteList lLoaded;
  ASSERT_TRUE(lLoaded.Load(Folder()));
  ASSERT_EQ(lLoaded.Count(), 1);
  EXPECT_EQ(lLoaded.Items(0)->FText, QStringLiteral("short"));
}

TEST_F(DataFiles, MissingFolderLoadsNothing) {
  TNoteList lList;
  // A missing folder makes LoadFiles fail and leaves the list empty.
  EXPECT_FALSE(lList.LoadFiles(Folder() + QStringLiteral("missing"), QStringLiteral("*"), true));
  EXPECT_EQ(lList.Count(), 0);
  EXPECT_TRUE(lList.SetPath(QString())); // the data folder of the running program
  EXPECT_TRUE(lList.Path().endsWith(QStringLiteral("/Data/"))) << lList.Path().toStdString();
}

TEST_F(DataFiles, ListAsJsonIsTheTextOfTheLastItemFile) {
  TNoteList lList;
  Fill(lList);
  const QString lJson = lList.GetAsJson();
  // The field is written under the lowercase key "text". An empty list gives an empty text.
  EXPECT_TRUE(lJson.contains(QStringLiteral("\"text\": \"third\"")));
  EXPECT_TRUE(lJson.contains(lList.Last()->ID()));
  TNoteList lEmpty;
  EXPECT_TRUE(lEmpty.GetAsJson().isEmpty());
}

} // namespace
