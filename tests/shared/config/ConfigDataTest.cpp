// The INI-bound data object and the main configuration: first start, the two INI files,
// legacy and numbered services and applications, garbage files and interrupted saves.
#include "Qel.Rtl.IniFiles.h"
#include "Qel.Shared.Config.Data.h"
#include "Qel.Shared.PathsAndFiles.h"
#include "QelLogCapture.h"
#include "QelServiceTest.h"
#include "QelTestChild.h"
#include "QelTestFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Gives "<missing>" when the file cannot be opened, so a missing file never compares equal to an
// existing empty one.
QByteArray ReadAll(const QString& aFileName) {
  QFile lFile(aFileName);
  return lFile.open(QIODevice::ReadOnly) ? lFile.readAll() : QByteArray("<missing>");
}

// A section object with one text key, to watch the bare INI binding.
class TSampleIni : public TIniData {
  QEL_CLASS("Test.Config", TSampleIni)
public:
  // Binds the object to the INI section "Sample".
  TSampleIni(TCreateKey, TFileData* aFile) : TIniData(aFile, QStringLiteral("Sample")) {}
  // The base load runs first. If it fails, for example without a file, nothing is read and FLoads
  // stays unchanged.
  bool LoadFromIni(const QString& aSection, TIniFile* aIni) override {
    if (!TIniData::LoadFromIni(aSection, aIni))
      return false;
    // "default" is the result whenever the key is absent.
    FValue = aIni->ReadString(aSection, QStringLiteral("Value"), QStringLiteral("default"));
    // Counts successful loads, so the test can check that creating the object loads it exactly
    // once.
    ++FLoads;
    return true;
  }
  bool SaveToIni(const QString& aSection, TIniFile* aIni) override {
    if (!TIniData::SaveToIni(aSection, aIni))
      return false;
    // The result of the key write is the result of the whole save.
    return aIni->WriteString(aSection, QStringLiteral("Value"), FValue);
  }
  QString FValue;
  int FLoads = 0;
};

class ConfigData : public TServiceTest {
protected:
  // Path of the program's own INI file in its Data folder.
  QString OwnIni() const { return FFolder->Main() + QStringLiteral("Data/Qel_Test.ini"); }
  // Path of app.ini in the Bin folder. When present, it becomes the configuration file instead of
  // the own file.
  QString BinAppIni() const { return FFolder->Main() + QStringLiteral("Bin/app.ini"); }
  // WriteFile takes a path relative to the test root, so the root prefix is cut off. aFileName
  // must therefore lie below Root(). Returns the full path written.
  QString Write(const QString& aFileName, const QByteArray& aContent) const {
    return FFolder->WriteFile(aFileName.mid(FFolder->Root().size()), aContent);
  }
  // The configuration belongs to the TPathsAndFiles singleton and is created on first access.
  TConfigData* Config() const { return TPathsAndFiles::Instance()->GetConfig(); }
  // Ends the service, which writes the configuration back.
  void Shutdown() const { TPathsAndFiles::FinalizeInstance(); }
  static QString Read(const QString& aFileName, const QString& aSection, const QString& aKey) {
    return TIniFile(aFileName).ReadString(aSection, aKey, QStringLiteral("<none>"));
  }
  // Lists each service as "Name=Ident" in list order.
  static QStringList ServiceNames(const TConfigData* aConfig) {
    QStringList lResult;
    for (qsizetype i = 0; i < aConfig->ServiceLst()->Count(); ++i)
      lResult << aConfig->ServiceLst()->Items(i)->Name() + u'=' +
                     aConfig->ServiceLst()->Items(i)->Ident();
    return lResult;
  }

  // Captures the log records written while a test runs.
  TLogCapture FLog;
};

TEST_F(ConfigData, IniDataCreatesAMissingFileAndSavesOnlyOnRequest) {
  const QString lName = FFolder->Root() + QStringLiteral("Conf/sample.ini");
  TFileData* lFile = TPathsAndFiles::AddFile(lName, true, false);
  {
    auto lData = TIniData::Create<TSampleIni>(lFile);
    // Creating the object created the missing file with only this text and loaded it once, so the
    // value is the default.
    EXPECT_EQ(ReadAll(lName), QByteArray("<empty>\n"));
    EXPECT_EQ(lData->FLoads, 1);
    EXPECT_EQ(lData->FValue, QStringLiteral("default"));
    EXPECT_EQ(lData->GetFileName(), lName);
    lData->FValue = QStringLiteral("changed");
  }
  // The destructor does not save.
  EXPECT_EQ(ReadAll(lName), QByteArray("<empty>\n"));

  // A second object on the same, still unsaved file starts from the default again. Only the
  // explicit Save writes Value=saved.
  auto lData = TIniData::Create<TSampleIni>(lFile);
  lData->FValue = QStringLiteral("saved");
  EXPECT_TRUE(lData->Save());
  EXPECT_EQ(Read(lName, QStringLiteral("Sample"), QStringLiteral("Value")),
            QStringLiteral("saved"));

  // Without a file nothing is read and nothing is open.
  EXPECT_FALSE(lData->Load(nullptr));
  EXPECT_TRUE(lData->GetFileName().isEmpty());
  EXPECT_FALSE(lData->Save());
  // Without a file the base load fails, so the sample's load body never runs.
  auto lNone = TIniData::Create<TSampleIni>(nullptr);
  EXPECT_EQ(lNone->FLoads, 0);
}

TEST_F(ConfigData, IniDataWhereTheFileCannotBeCreatedReadsDefaults) {
  // A folder stands where the file should be.
  const QString lName = FFolder->Root() + QStringLiteral("Conf/blocked.ini");
  // mkpath makes a folder at the very path of the INI, so the file cannot be created.
  ASSERT_TRUE(QDir().mkpath(lName));
  TFileData* lFile = TPathsAndFiles::AddFile(lName, true, false);
  auto lData = TIniData::Create<TSampleIni>(lFile);
  EXPECT_EQ(lData->FValue, QStringLiteral("default"));
  EXPECT_TRUE(FLog.Contains(ltError, QStringLiteral("Unable to create")));
  EXPECT_FALSE(lData->Save());
}

TEST_F(ConfigData, FirstStartWithoutAnyIniFile) {
  // The test relies on a fresh program folder with no INI yet.
  ASSERT_FALSE(QFileInfo::exists(OwnIni()));
  const TConfigData* lConfig = Config();
  EXPECT_EQ(Config(), lConfig);
  // The first access created the program's own file and made it the configuration file.
  EXPECT_TRUE(QFileInfo::exists(OwnIni()));
  EXPECT_EQ(lConfig->GetFileName(), OwnIni());
  EXPECT_EQ(lConfig->Language(), QStringLiteral("german"));
  EXPECT_EQ(lConfig->LanguageLst(),
            QStringList({"german", "english", "french", "italian", "czech", "-"}));
  EXPECT_EQ(lConfig->UpdateConfigFileName(), QStringLiteral("download/qel_update_config.dat"));
  EXPECT_EQ(lConfig->ServiceLst()->Count(), 0);
  EXPECT_TRUE(lConfig->ApplicationLst().empty());
  // Defaults on first start: five validation threads and an update check every two hours.
  EXPECT_EQ(lConfig->ValidationRun()->ThreadCount(), 5);
  EXPECT_EQ(lConfig->Updater()->UpdateCheckEveryHours(), 2);

  // Shutdown writes the configuration back, so the keys below are read from disk.
  Shutdown();
  EXPECT_EQ(Read(OwnIni(), QStringLiteral("Update"), QStringLiteral("ConfigFile")),
            QStringLiteral("download/qel_update_config.dat"));
  EXPECT_EQ(Read(OwnIni(), QStringLiteral("DEFAULT"), QStringLiteral("language")),
            QStringLiteral("german"));
  EXPECT_EQ(Read(OwnIni(), QStringLiteral("Services"), QStringLiteral("Count")),
            QStringLiteral("0"));
  EXPECT_EQ(Read(OwnIni(), QStringLiteral("Applications"), QStringLiteral("Count")),
            QStringLiteral("0"));
  // Sections that write on request only were not written.
  EXPECT_EQ(Read(OwnIni(), QStringLiteral("POP"), QStringLiteral("popserver")),
            QStringLiteral("<none>"));
}

TEST_F(ConfigData, AppIniInBinOverridesTheProgramsOwnFile) {
  Write(OwnIni(), "[DEFAULT]\nlanguage=english\n[Service_1]\nName=Own\nIdent=own\n"
                  "[HTTP]\nhost=own.example\n");
  const QByteArray lOwn = ReadAll(OwnIni());
  Write(BinAppIni(), "[DEFAULT]\nlanguage=french\n[Service_1]\nName=Bin\nIdent=bin\n"
                     "[FTP]\nhost=ftp.example\n[Update]\nConfigFile=x/y.dat\n");
  // app.ini is the configuration file and its values win. Services from both files are merged, the
  // own file's first, although both come from a section named Service_1.
  TConfigData* lConfig = Config();
  EXPECT_EQ(lConfig->GetFileName(), BinAppIni());
  EXPECT_EQ(lConfig->Language(), QStringLiteral("french"));
  EXPECT_EQ(lConfig->UpdateConfigFileName(), QStringLiteral("x/y.dat"));
  EXPECT_EQ(ServiceNames(lConfig), QStringList({"Own=own", "Bin=bin"}));

  lConfig->SetLanguage(QStringLiteral("czech"));
  Shutdown();
  // The own file is byte for byte as before: only the configuration file is written back.
  EXPECT_EQ(ReadAll(OwnIni()), lOwn);
  EXPECT_EQ(Read(BinAppIni(), QStringLiteral("DEFAULT"), QStringLiteral("language")),
            QStringLiteral("czech"));
  // The merged list of two services is what gets written.
  EXPECT_EQ(Read(BinAppIni(), QStringLiteral("Services"), QStringLiteral("Count")),
            QStringLiteral("2"));
  // Keys of sections the configuration does not own stay untouched.
  EXPECT_EQ(Read(BinAppIni(), QStringLiteral("FTP"), QStringLiteral("host")),
            QStringLiteral("ftp.example"));
}

TEST_F(ConfigData, AConfigurationOfOneFileReadsOnlyItAndWritesItOnlyOnSave) {
  Write(OwnIni(), "[DEFAULT]\nlanguage=english\n[Service_1]\nName=Own\nIdent=own\n");
  // Without a benchmark time, which loading the main configuration writes into its file.
  const QString lDatabase = FFolder->Root() + QStringLiteral("Daten/kunde.fdb");
  const QString lChosen = Write(FFolder->Root() + QStringLiteral("Elsewhere/kunde.ini"),
                                "; another installation\n[DEFAULT]\nlanguage=french\n"
                                "[Database]\nDatabase=" +
                                    lDatabase.toUtf8() + "\n[Internet]\nTestHost1=127.0.0.1:9\n");
  const QByteArray lText = ReadAll(lChosen);
  // A snapshot of every file in the program folder, to prove CreateForFile creates nothing there.
  const QStringList lProgramFiles = FilesBelow(FFolder->Main());
  {
    // Only the chosen file is read: its language wins, and the own file's service does not appear.
    const auto lConfig = TConfigData::CreateForFile(TPathsAndFiles::AddFile(lChosen, true, false));
    EXPECT_EQ(lConfig->GetFileName(), lChosen);
    EXPECT_EQ(lConfig->Language(), QStringLiteral("french"));
    EXPECT_TRUE(ServiceNames(lConfig.get()).isEmpty());
    EXPECT_EQ(lConfig->Database()->Database(), lDatabase);
    lConfig->SetLanguage(QStringLiteral("czech"));
  }
  // Freed without Save: the file as it was, nothing created beside it or in the program.
  EXPECT_EQ(ReadAll(lChosen), lText);
  EXPECT_EQ(FilesBelow(FFolder->Root() + QStringLiteral("Elsewhere")),
            QStringList{QStringLiteral("kunde.ini")});
  EXPECT_EQ(FilesBelow(FFolder->Main()), lProgramFiles);
  {
    // The same object type with an explicit Save does write the chosen file, including the service
    // count, and leaves the own file alone.
    const auto lConfig = TConfigData::CreateForFile(TPathsAndFiles::AddFile(lChosen, true, false));
    lConfig->SetLanguage(QStringLiteral("czech"));
    EXPECT_TRUE(lConfig->Save());
  }
  EXPECT_EQ(Read(lChosen, QStringLiteral("DEFAULT"), QStringLiteral("language")),
            QStringLiteral("czech"));
  EXPECT_EQ(Read(lChosen, QStringLiteral("Services"), QStringLiteral("Count")),
            QStringLiteral("0"));
  EXPECT_EQ(Read(OwnIni(), QStringLiteral("DEFAULT"), QStringLiteral("language")),
            QStringLiteral("english"));
}

TEST_F(ConfigData, LegacyServicesAndApplicationsWithAGap) {
  // The tool file exists on disk; "other" is only named and never created.
  const QString lTool = Write(FFolder->Main() + QStringLiteral("Bin/tool"), "x");
  const QString lOther = FFolder->Main() + QStringLiteral("Bin/other");
  // Legacy layout: numbered Service_N sections with no Services count, and App1/App3 keys in
  // Applications, with App2 missing.
  Write(OwnIni(), "[Service_1]\nName=Backup\nIdent=srv_backup\n"
                  "[Service_3]\nName=Import\nIdent=srv_import\n"
                  "[Applications]\nApp1=" +
                      lTool.toUtf8() + "\nApp3=" + lOther.toUtf8() + "\n");
  const TConfigData* lConfig = Config();
  // Section 2 repeats the pair of section 1; 4 to 10 repeat that of 3: no further entries.
  EXPECT_EQ(ServiceNames(lConfig), QStringList({"Backup=srv_backup", "Import=srv_import"}));
  // The program's file is both the program's own and the configuration file, so it is read
  // twice; each application is listed once all the same.
  ASSERT_EQ(lConfig->ApplicationLst().size(), 2u);
  EXPECT_EQ(lConfig->ApplicationLst()[0]->FileName(), lTool);
  EXPECT_EQ(lConfig->ApplicationLst()[1]->FileName(), lOther);
  // The second application, whose file does not exist, comes back marked Required.
  EXPECT_TRUE(lConfig->ApplicationLst()[1]->Required());

  // Shutdown rewrites the file in the numbered layout: Count=2 and zero-based sections.
  // Application_1 is therefore the second application, and Service_0 the first service.
  Shutdown();
  EXPECT_EQ(Read(OwnIni(), QStringLiteral("Applications"), QStringLiteral("Count")),
            QStringLiteral("2"));
  EXPECT_EQ(Read(OwnIni(), QStringLiteral("Application_1"), QStringLiteral("Name")), lOther);
  EXPECT_EQ(Read(OwnIni(), QStringLiteral("Service_0"), QStringLiteral("Name")),
            QStringLiteral("Backup"));
  // Loading the rewritten file gives the same services as the legacy one did.
  EXPECT_EQ(ServiceNames(Config()), QStringList({"Backup=srv_backup", "Import=srv_import"}));
}

TEST_F(ConfigData, ShrinkingServiceCountKeepsTheSectionButNotTheService) {
  Write(OwnIni(), "[Services]\nCount=2\n[Service_0]\nName=Proxy\nIdent=p\n"
                  "[Service_1]\nName=Gateway\nIdent=g\n");
  TConfigData* lConfig = Config();
  ASSERT_EQ(ServiceNames(lConfig), QStringList({"Proxy=p", "Gateway=g"}));
  // Names match without regard to case: the ident is updated, no entry added.
  lConfig->ServiceLst()->AddOrSet(QStringLiteral("PROXY"), QStringLiteral("p2"));
  EXPECT_EQ(lConfig->ServiceLst()->Count(), 2);
  // Find also matches "gateway" against "Gateway" without regard to case.
  EXPECT_TRUE(
      lConfig->ServiceLst()->Remove(lConfig->ServiceLst()->Find(QStringLiteral("gateway"))));
  EXPECT_TRUE(lConfig->Save());
  EXPECT_EQ(Read(OwnIni(), QStringLiteral("Services"), QStringLiteral("Count")),
            QStringLiteral("1"));
  // Save writes Count=1 but leaves the stale Service_1 section in the file.
  EXPECT_EQ(Read(OwnIni(), QStringLiteral("Service_1"), QStringLiteral("Name")),
            QStringLiteral("Gateway"));

  Shutdown();
  // After a reload only one service appears, because the count limits how many sections are read.
  // The renamed entry keeps the name PROXY and the ident p2.
  EXPECT_EQ(ServiceNames(Config()), QStringList({"PROXY=p2"}));
}

struct TGarbageCase {
  const char* Name;
  QByteArray Content;
  const char* Language;
  bool KeptAsBackup; // it holds lines that a rewrite drops
};

// Runs the same test once for each TGarbageCase listed further down.
class ConfigDataGarbage : public ConfigData, public ::testing::WithParamInterface<TGarbageCase> {};

// Whatever the garbage, the configuration loads, keeps defaults where a value is unreadable, and
// writes and reads back a new language.
TEST_P(ConfigDataGarbage, LoadsWithDefaultsAndSavesAgain) {
  Write(OwnIni(), GetParam().Content);
  TConfigData* lConfig = Config();
  EXPECT_EQ(lConfig->Language(), QString::fromLatin1(GetParam().Language));
  EXPECT_EQ(lConfig->ValidationRun()->ThreadCount(), 5);
  lConfig->SetLanguage(QStringLiteral("italian"));
  Shutdown();
  EXPECT_EQ(Config()->Language(), QStringLiteral("italian"));
  // What the rewrite dropped is not lost: the file as it was lies in the Backup folder.
  QFile lBackup(FFolder->Main() + QStringLiteral("Backup/Qel_Test.ini"));
  // A backup appears exactly when the case says the rewrite drops lines, and it then holds the
  // original bytes unchanged.
  EXPECT_EQ(lBackup.exists(), GetParam().KeptAsBackup);
  if (GetParam().KeptAsBackup && lBackup.open(QIODevice::ReadOnly)) {
    EXPECT_TRUE(lBackup.readAll() == GetParam().Content);
  }
}

TEST_F(ConfigData, AUtf16FileIsReadAndWrittenBackInUtf16) {
  // FF FE is the UTF-16 little-endian byte order mark. Appending a zero byte after each ASCII byte
  // yields that text's UTF-16LE form.
  QByteArray lContent("\xFF\xFE", 2);
  for (const char c : QByteArray("[DEFAULT]\r\nlanguage=czech\r\n"))
    lContent.append(c).append('\0');
  Write(OwnIni(), lContent);
  EXPECT_EQ(Config()->Language(), QStringLiteral("czech"));
  Config()->SetLanguage(QStringLiteral("italian"));
  Shutdown();
  QFile lFile(OwnIni());
  ASSERT_TRUE(lFile.open(QIODevice::ReadOnly));
  const QByteArray lSaved = lFile.readAll();
  EXPECT_TRUE(lSaved.startsWith(QByteArray("\xFF\xFE", 2)));
  // The saved text is decoded from byte 2 on, in two-byte units: (size - 2) / 2 characters.
  EXPECT_TRUE(QString::fromUtf16(reinterpret_cast<const char16_t*>(lSaved.constData() + 2),
                                 (lSaved.size() - 2) / 2)
                  .contains(QStringLiteral("language=italian")));
  EXPECT_EQ(Config()->Language(), QStringLiteral("italian"));
  // Nothing was lost in the rewrite, so no backup is made.
  EXPECT_FALSE(QFile::exists(FFolder->Main() + QStringLiteral("Backup/Qel_Test.ini")));
}

// Builds 4096 bytes of a fixed non-text pattern followed by a valid DEFAULT section, so the
// readable tail must still be found.
QByteArray Binary() {
  QByteArray lResult;
  for (int i = 0; i < 4096; ++i)
    lResult.append(static_cast<char>((i * 7919) & 0xFF));
  return lResult + "\n[DEFAULT]\nlanguage=czech\n";
}

// In HeaderWithoutBracket the language key ends up outside any DEFAULT section, so the default
// german applies. In DuplicateKeys the first language wins, giving czech, and non-numeric values
// fall back to their defaults. The last argument names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Files, ConfigDataGarbage,
    ::testing::Values(
        TGarbageCase{"BinaryBytes", Binary(), "czech", true},
        TGarbageCase{"TenMegabyteLine",
                     QByteArray(10 * 1024 * 1024, 'x') + "\n[DEFAULT]\nlanguage=czech\n", "czech",
                     true},
        TGarbageCase{"HeaderWithoutBracket", "[DEFAULT\nlanguage=english\n", "german", true},
        TGarbageCase{"DuplicateKeys",
                     "[DEFAULT]\nlanguage=czech\nlanguage=english\n[Services]\nCount=x\n"
                     "[Validation.Run]\nThreadCount=five\nLastRun=yesterday\n",
                     "czech", false},
        // Counts far beyond the sections the file holds are cut, not read a billion times.
        TGarbageCase{"HugeCounts",
                     "[DEFAULT]\nlanguage=czech\n[Services]\nCount=2147483647\n"
                     "[Applications]\nCount=2147483647\n",
                     "czech", false}),
    [](const ::testing::TestParamInfo<TGarbageCase>& aInfo) { return aInfo.param.Name; });

TEST_F(ConfigData, AnInterruptedSaveLeavesTheOldFile) {
  // 2000 filler keys push the file beyond 40000 bytes, twice the child's limit of 20000, so a
  // rewrite must fail partway.
  QByteArray lContent = "[DEFAULT]\nlanguage=english\n[Filler]\n";
  for (int i = 0; i < 2000; ++i)
    lContent += "Key" + QByteArray::number(i) + "=some value to make the file large\n";
  Write(OwnIni(), lContent);
  // Loading in the parent first, since loading writes into the file; lBefore is the state after
  // that write.
  Config();
  const QByteArray lBefore = ReadAll(OwnIni());
  ASSERT_GT(lBefore.size(), 40000);
  // The child's result codes: 98 means the limit could not be set, 1 means the failed save claimed
  // success, 2 means no error was logged, and 0 is the expected outcome.
  const int lCode = RunInChild([&] {
    if (!LimitFileSize(20000))
      return 98;
    TConfigData* lConfig = TPathsAndFiles::Instance()->GetConfig();
    lConfig->SetLanguage(QStringLiteral("french"));
    TLogCapture lLog;
    if (lConfig->Save())
      return 1;
    return lLog.Contains(ltError, QStringLiteral("Unable to write")) ? 0 : 2;
  });
  EXPECT_EQ(lCode, 0) << "1: the failed save reported success, 2: nothing logged";
  // The old content is intact after the failed save, so the save must not cut the original file
  // short in place.
  EXPECT_EQ(ReadAll(OwnIni()), lBefore);
}

} // namespace
