#include "Qel.Shared.Config.Data.h"

#include "Qel.Shared.Files.Data.h"
#include "Qel.Shared.Logging.h"
#include "Qel.Shared.PathsAndFiles.h"
// Up a floor: the configuration names the hosts of the internet test.
#include "Qel.Shared.TCP.Utils.h"
#include "Qel.Shared.Windows.Utils.h"

#include <QFile>
#include <algorithm>

namespace {
constexpr int cLegacyCount = 10;
const QString cServices = QStringLiteral("Services");
const QString cApplications = QStringLiteral("Applications");
const QString cCount = QStringLiteral("Count");
const QString cIdent = QStringLiteral("Ident");
const QString cName = QStringLiteral("Name");
const QString cInternet = QStringLiteral("Internet");

QString ServiceSection(int aIx) {
  return QStringLiteral("Service_") + QString::number(aIx);
}

QString ApplicationSection(int aIx) {
  return QStringLiteral("Application_") + QString::number(aIx);
}
} // namespace

TConfigData::TConfigData(TCreateKey, TFileData* aFile, bool aFileOnly)
    : TIniData(aFile, QString()), FLanguageLst{QStringLiteral("german"), QStringLiteral("english"),
                                               QStringLiteral("french"), QStringLiteral("italian"),
                                               QStringLiteral("czech"),  QStringLiteral("-")},
      FDatabase(TIniData::Create<TConfigDatabaseData>(aFile)),
      FHTTPMain(TIniData::Create<TConfigHttpData>(aFile)),
      FUpdater(TIniData::Create<TConfigUpdaterData>(aFile)),
      FCustomer(TIniData::Create<TConfigCustomerData>(aFile)),
      FBenchmark(TIniData::Create<TConfigBenchmarkData>(aFileOnly ? nullptr : aFile)),
      FValidationRun(TIniData::Create<TConfigRun>(aFile)),
      FValidationService(TIniData::Create<TConfigService>(aFile)),
      FImportExport(TIniData::Create<TConfigImportExport>(aFile)),
      FTcpLst(std::make_unique<TConfigTCPDataList>(aFile)),
      FServiceLst(std::make_unique<TConfigServiceDataList>()), FFileOnly(aFileOnly) {}

std::unique_ptr<TConfigData> TConfigData::CreateForFile(TFileData* aFile) {
  auto lResult = std::make_unique<TConfigData>(TCreateKey(), aFile, true);
  lResult->AfterConstruction();
  return lResult;
}

TConfigData::~TConfigData() {
  if (!FFileOnly)
    Save();
  ReleaseUpdateConfigFile();
  // Freed in the order they were made.
  FLanguageLst.clear();
  FDatabase.reset();
  FHTTPMain.reset();
  FUpdater.reset();
  FCustomer.reset();
  FBenchmark.reset();
  FValidationRun.reset();
  FValidationService.reset();
  FImportExport.reset();
  FTcpLst.reset();
  FServiceLst.reset();
  FApplicationLst.clear();
}

bool TConfigData::Load(TFileData* aFile) {
  if (!FFileOnly && !TIniData::Load(TPathsAndFiles::Instance()->FileLst()->ApplicationIni()))
    return false;
  return TIniData::Load(aFile) && FValidationRun->Load(aFile) && FValidationService->Load(aFile);
}

bool TConfigData::LoadFromIni(const QString& aSection, TIniFile* aIni) {
  if (!TIniData::LoadFromIni(aSection, aIni))
    return false;
  FDatabase->LoadFromIni(QStringLiteral("Database"), aIni);
  FHTTPMain->LoadFromIni(QStringLiteral("HTTP"), aIni);
  FUpdateConfigFileName = aIni->ReadString(QStringLiteral("Update"), QStringLiteral("ConfigFile"),
                                           QStringLiteral("download/qel_update_config.dat"));
  FLanguage = aIni->ReadString(QStringLiteral("DEFAULT"), QStringLiteral("language"),
                               QStringLiteral("german"));
  LoadServices(aIni);
  LoadApplications(aIni);
  // The hosts of the internet test are the running program's, not those of a file it edits.
  if (!FFileOnly)
    LoadInternetTestHosts(aIni);
  return true;
}

void TConfigData::LoadInternetTestHosts(const TIniFile* aIni) {
  const QStringList lDefaults = TTCPUtils::DefaultInternetTestHosts();
  QStringList lHosts;
  for (int i = 0; i < 2; ++i)
    lHosts << aIni->ReadString(cInternet, QStringLiteral("TestHost%1").arg(i + 1),
                               lDefaults.value(i));
  lHosts.removeAll(QString());
  TTCPUtils::SetInternetTestHosts(lHosts);
}

namespace {

// The count of numbered sections under aSection/"Count". The file cannot hold more entries
// than it has sections, so a count beyond that (a damaged file) is cut there instead of
// reading some billion missing sections.
int NumberedCount(const TIniFile* aIni, const QString& aSection) {
  QStringList lSections;
  aIni->ReadSections(lSections);
  return std::clamp(aIni->ReadInteger(aSection, cCount, 0), 0, static_cast<int>(lSections.size()));
}

} // namespace

void TConfigData::LoadServices(TIniFile* aIni) {
  // The old numbering from 1, in files the program has not written a count into yet (once it
  // has, those sections hold entries of the new numbering, and an entry removed since would
  // come back from them): a missing section repeats the pair before it. A pair without a name
  // names no service and is skipped (it would be saved and read back as an empty entry).
  if (!aIni->ValueExists(cServices, cCount)) {
    QString lIdent;
    QString lName;
    for (int n = 1; n <= cLegacyCount; ++n) {
      lIdent = aIni->ReadString(ServiceSection(n), cIdent, lIdent);
      lName = aIni->ReadString(ServiceSection(n), cName, lName);
      if (!lName.isEmpty())
        FServiceLst->AddOrSet(lName, lIdent);
    }
  }
  const int lCount = NumberedCount(aIni, cServices);
  for (int n = 0; n < lCount; ++n) {
    const QString lNewName = aIni->ReadString(ServiceSection(n), cName, QString());
    if (!lNewName.isEmpty())
      FServiceLst->AddOrSet(lNewName, aIni->ReadString(ServiceSection(n), cIdent, QString()));
  }
}

void TConfigData::LoadApplications(TIniFile* aIni) {
  // The old "App" keys, as long as the program has not written a count (see LoadServices).
  if (!aIni->ValueExists(cApplications, cCount))
    for (int n = 1; n <= cLegacyCount; ++n)
      AddApplication(
          aIni->ReadString(cApplications, QStringLiteral("App") + QString::number(n), QString()));
  const int lCount = NumberedCount(aIni, cApplications);
  for (int n = 0; n < lCount; ++n)
    AddApplication(aIni->ReadString(ApplicationSection(n), cName, QString()));
}

void TConfigData::AddApplication(const QString& aFileName) {
  if (aFileName.trimmed().isEmpty())
    return;
  // Both files are read, often the same one twice: an entry is listed once, or the list
  // would grow with every start.
  TFileData* lFile = TPathsAndFiles::AddFile(aFileName, true, true);
  if (lFile &&
      std::find(FApplicationLst.begin(), FApplicationLst.end(), lFile) == FApplicationLst.end())
    FApplicationLst.push_back(lFile);
}

bool TConfigData::SaveToIni(const QString& aSection, TIniFile* aIni) {
  if (!TIniData::SaveToIni(aSection, aIni))
    return false;
  FDatabase->SaveToIni(QStringLiteral("Database"), aIni);
  aIni->WriteString(QStringLiteral("Update"), QStringLiteral("ConfigFile"), FUpdateConfigFileName);
  aIni->WriteString(QStringLiteral("DEFAULT"), QStringLiteral("language"), FLanguage);
  SaveServices(aIni);
  SaveApplications(aIni);
  return true;
}

// Sections numbered beyond the new count stay in the file; the count tells what is read.
void TConfigData::SaveServices(TIniFile* aIni) const {
  aIni->WriteInteger(cServices, cCount, static_cast<int32_t>(FServiceLst->Count()));
  for (qsizetype n = 0; n < FServiceLst->Count(); ++n) {
    const TConfigServiceData* lService = FServiceLst->Items(n);
    aIni->WriteString(ServiceSection(static_cast<int>(n)), cIdent, lService->Ident());
    aIni->WriteString(ServiceSection(static_cast<int>(n)), cName, lService->Name());
  }
}

void TConfigData::SaveApplications(TIniFile* aIni) const {
  aIni->WriteInteger(cApplications, cCount, static_cast<int32_t>(FApplicationLst.size()));
  for (size_t n = 0; n < FApplicationLst.size(); ++n)
    aIni->WriteString(ApplicationSection(static_cast<int>(n)), cName,
                      FApplicationLst[n]->FileName());
}

bool TConfigData::GetIsAdmin() const {
  return TWindowsUtils::IsAdmin();
}

// --- transfer endpoints ---------------------------------------------------------------------

void TConfigData::AttachTcpEvents(TConfigTCPData* aConfig) {
  aConfig->SetOnWork([this](TObject* aSender, TWorkMode aMode, int64_t aCount) {
    DoTcpWork(aSender, aMode, aCount);
  });
  aConfig->SetOnWorkBegin([this](TObject* aSender, TWorkMode aMode, int64_t aMax) {
    DoTcpWorkBegin(aSender, aMode, aMax);
  });
  aConfig->SetOnWorkEnd(
      [this](TObject* aSender, TWorkMode aMode) { DoTcpWorkEnd(aSender, aMode); });
}

void TConfigData::ReleaseUpdateConfigFile() {
  // Deleted outright: a backup or archive copy would keep the credentials it carries.
  if (FUpdateConfigFile)
    QFile::remove(FUpdateConfigFile->FileName());
  FUpdateConfigFile = nullptr;
}

bool TConfigData::LoadUpdateConfigFile() {
  ReleaseUpdateConfigFile();
  TFileData* lFile = nullptr;
  const bool lResult = FHTTPMain->Connect(false) &&
                       FHTTPMain->DownloadPrivate(FUpdateConfigFileName, lFile) && lFile &&
                       lFile->GetExists();
  if (lResult)
    FUpdateConfigFile = lFile;
  else if (lFile)
    QFile::remove(lFile->FileName());
  TLogging::SuccessError(lResult,
                         QStringLiteral("Loading \"") + FUpdateConfigFileName +
                             QStringLiteral("\" from \"") + FHTTPMain->Host() + u'"',
                         this, QStringLiteral("LoadUpdateConfigFile"));
  return lResult;
}

bool TConfigData::LoadUpdateConfigFileToTCPConfig(TConfigTCPData* aConfig) {
  if (!aConfig)
    return false;
  AttachTcpEvents(aConfig);
  if (!aConfig->ReconnectRequired())
    return true;
  const QString lMethod = TLoggingUtils::BuildMethodName(
      QStringLiteral("LoadUpdateConfigFileToTCPConfig"), QStringList{aConfig->ProtocolCaption()});
  const TLogRunTime lRunTime(this, lMethod);
  if (!LoadUpdateConfigFile())
    return false;
  bool lResult = false;
  {
    // Each endpoint takes the section of its own protocol: "FTP", "HTTP" or "FileSystem".
    TIniFile lIni(FUpdateConfigFile->FileName());
    lResult = aConfig->Disconnect() && aConfig->LoadFromIni(aConfig->ProtocolCaption(), &lIni);
  }
  // Read once, the file is of no more use; with it go the credentials it carries.
  ReleaseUpdateConfigFile();
  if (lResult && aConfig->Home().isEmpty()) {
    const QString lHome = QStringLiteral("qel_lumo");
    if (aConfig->GoToDir(lHome)) {
      aConfig->SetHome(lHome);
      TLogging::Add(
          this, lMethod,
          QStringLiteral("Home was empty but a dir \"qel_lumo\" exists. Home was setted!"),
          ltWarning);
    } else {
      aConfig->SetHome(QString());
    }
    aConfig->GoToRoot();
  }
  TLogging::SuccessError(lResult, QStringLiteral("Loading Config to ") + aConfig->ProtocolCaption(),
                         this, lMethod);
  return lResult;
}

TConfigTCPData* TConfigData::GetTcp(TConfigTCPProtocol aProtocol) {
  TConfigTCPData* lResult = FTcpLst->Get(aProtocol);
  if (!lResult) {
    TLogging::Add(this, QStringLiteral("GetTyp"),
                  QStringLiteral("Object for ") +
                      QString::fromLatin1(cConfigTCPProtocolData[aProtocol].Caption) +
                      QStringLiteral(" not found!"),
                  ltWarning);
    return nullptr;
  }
  LoadUpdateConfigFileToTCPConfig(lResult);
  return lResult;
}

bool TConfigData::FindActiveTcpConfig(TConfigTCPData*& aTcpConfig) {
  aTcpConfig = nullptr;
  for (const TConfigTCPProtocol lProtocol : {ctpNone, ctpFTP, ctpHTTP, ctpFileSystem}) {
    TConfigTCPData* lConfig = GetTcp(lProtocol);
    if (lConfig && lConfig->Connect(false)) {
      aTcpConfig = lConfig;
      break;
    }
  }
  if (aTcpConfig && !aTcpConfig->Connect(true))
    aTcpConfig = nullptr;
  const TConfigTCPProtocol lProtocol = aTcpConfig ? aTcpConfig->GetProtocol() : ctpNone;
  TLogging::SuccessError(aTcpConfig != nullptr,
                         QStringLiteral("Connected to ") +
                             QString::fromLatin1(cConfigTCPProtocolData[lProtocol].Caption),
                         this, QStringLiteral("FindActiveTcpConfig"));
  return aTcpConfig != nullptr;
}

void TConfigData::EnableTCP(const TConfigTCPProtocols& aTCPs) {
  for (const auto& [lProtocol, lConfig] : FTcpLst->Items())
    lConfig->SetEnabled(aTCPs.contains(lProtocol));
}

void TConfigData::EnableTCP() {
  EnableTCP(TConfigTCPProtocols{ctpNone, ctpFTP, ctpHTTP, ctpFileSystem});
}

void TConfigData::EnableTCP(bool aFTP, bool aHTTP, bool aFileSystem) {
  TConfigTCPProtocols lTCPs;
  if (aFTP)
    lTCPs.insert(ctpFTP);
  if (aHTTP)
    lTCPs.insert(ctpHTTP);
  if (aFileSystem)
    lTCPs.insert(ctpFileSystem);
  EnableTCP(lTCPs);
}
