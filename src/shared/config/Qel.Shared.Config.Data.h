#pragma once
// The main configuration: one object per section of the configuration INI file, the transfer
// endpoints with the listeners of their progress, the controlled services, the application
// files and the user-interface language. It reads the program's own INI file and then the
// configuration file, and writes itself back into the configuration file when it is freed.

#include "Qel.Shared.Config.Benchmark.Data.h"
#include "Qel.Shared.Config.Customer.Data.h"
// Up a floor, by design: the main configuration owns its sections.
#include "Qel.Shared.Config.Database.Data.h"
// Up a floor, by design: the main configuration owns the main HTTP endpoint.
#include "Qel.Shared.Config.HTTP.Data.h"
#include "Qel.Shared.Config.ImportExport.Data.h"
#include "Qel.Shared.Config.Ini.Data.h"
#include "Qel.Shared.Config.Service.Data.h"
// Up a floor, by design: the main configuration owns the transfer endpoints.
#include "Qel.Shared.Config.TCP.Data.h"
#include "Qel.Shared.Config.Updater.Data.h"
#include "Qel.Shared.Config.Validation.Data.h"

#include <QStringList>
#include <cstring>
#include <memory>
#include <vector>

class TFileData;

// The listeners of one kind of transfer event: method callbacks of objects, called in the
// order they were registered. A listener is known by its object and its method, so it can be
// removed again.
template <typename TEvent> class TTcpHandlerList {
public:
  template <typename TObj, typename TMethod> void Register(TObj* aObject, TMethod aMethod) {
    FItems.push_back({aObject, KeyOf(aMethod),
                      [aObject, aMethod](auto... aArgs) { (aObject->*aMethod)(aArgs...); }});
  }
  template <typename TObj, typename TMethod> void UnRegister(TObj* aObject, TMethod aMethod) {
    const QByteArray lKey = KeyOf(aMethod);
    std::erase_if(FItems, [&](const TItem& aItem) {
      return aItem.Object == static_cast<const void*>(aObject) && aItem.Key == lKey;
    });
  }
  // Calls every listener; one that raises does not keep the others from their call.
  template <typename... TArgs> void Call(TArgs... aArgs) const {
    const std::vector<TItem> lItems = FItems;
    for (const TItem& lItem : lItems) {
      try {
        lItem.Event(aArgs...);
      } catch (...) { // NOLINT(bugprone-empty-catch): a listener's failure is its own
      }
    }
  }
  size_t Count() const { return FItems.size(); }

private:
  struct TItem {
    const void* Object;
    QByteArray Key;
    TEvent Event;
  };
  template <typename TMethod> static QByteArray KeyOf(TMethod aMethod) {
    return QByteArray(reinterpret_cast<const char*>(&aMethod), sizeof(aMethod));
  }
  std::vector<TItem> FItems;
};

class TConfigData final : public TIniData {
  QEL_CLASS("Qel.Shared.Config.Data", TConfigData)
  QEL_FIELDS(TConfigData, TIniData, QEL_FIELD(FLanguage), QEL_FIELD(FUpdateConfigFileName))

public:
  // Builds every section object, each loaded from aFile at once; Create then loads the whole
  // configuration (see Load).
  TConfigData(TCreateKey, TFileData* aFile) : TConfigData(TCreateKey(), aFile, false) {}
  // aFileOnly: see CreateForFile.
  TConfigData(TCreateKey, TFileData* aFile, bool aFileOnly);
  // The configuration of exactly aFile, for editing that file alone: the program's own INI
  // file is not read, nothing process-wide is set from it, loading it writes nothing (its
  // benchmark section, which writes a fresh export time into a file without one, is not bound
  // to the file) and freeing it does not save: only an explicit Save writes the file.
  static std::unique_ptr<TConfigData> CreateForFile(TFileData* aFile);
  // Saves into the configuration file (not one made by CreateForFile), then frees the sections.
  ~TConfigData() override;

  // The program's own INI file first, then aFile, which stays open for saving; then the
  // validation sections again from aFile. Values of aFile replace those of the first file,
  // services accumulate by name, application files are added.
  bool Load(TFileData* aFile) override;
  using TIniData::Load;

  // The named sections; aSection is not used (the main configuration has none of its own).
  bool LoadFromIni(const QString& aSection, TIniFile* aIni) override;
  // Writes the database section, the language, the update file name and the service and
  // application lists; the other sections write themselves on request.
  bool SaveToIni(const QString& aSection, TIniFile* aIni) override;

  const QStringList& LanguageLst() const { return FLanguageLst; }
  const QString& Language() const { return FLanguage; }
  void SetLanguage(const QString& aValue) { Change(FLanguage, aValue); }
  const QString& UpdateConfigFileName() const { return FUpdateConfigFileName; }
  void SetUpdateConfigFileName(const QString& aValue) { Change(FUpdateConfigFileName, aValue); }

  TConfigDatabaseData* Database() const { return FDatabase.get(); }
  // The main HTTP endpoint, where the update configuration file comes from ("HTTP").
  TConfigHttpData* HTTPMain() const { return FHTTPMain.get(); }
  TConfigUpdaterData* Updater() const { return FUpdater.get(); }
  TConfigCustomerData* Customer() const { return FCustomer.get(); }
  TConfigBenchmarkData* Benchmark() const { return FBenchmark.get(); }
  TConfigRun* ValidationRun() const { return FValidationRun.get(); }
  TConfigService* ValidationService() const { return FValidationService.get(); }
  TConfigImportExport* ImportExport() const { return FImportExport.get(); }
  TConfigServiceDataList* ServiceLst() const { return FServiceLst.get(); }
  // The entries belong to the known-files catalogue.
  std::vector<TFileData*>& ApplicationLst() { return FApplicationLst; }
  const std::vector<TFileData*>& ApplicationLst() const { return FApplicationLst; }

  // Whether the program runs with administrator rights; asked anew on every call.
  bool GetIsAdmin() const;

  // --- the update configuration file ---------------------------------------------------------
  // The downloaded update configuration file while it is held, else none. It carries
  // credentials: readable by the owner only, never archived, deleted on release.
  TFileData* UpdateConfigFile() const { return FUpdateConfigFile; }
  // Releases the file held, then downloads UpdateConfigFileName from the main HTTP endpoint.
  bool LoadUpdateConfigFile();
  // Puts the configuration's listeners on the endpoint's events; when the endpoint needs a
  // reconnect, fills it from the section of its own protocol ("FTP", "HTTP", "FileSystem") of
  // a freshly downloaded update file, which is released again at once.
  bool LoadUpdateConfigFileToTCPConfig(TConfigTCPData* aConfig);
  // Deletes the file held from disk and forgets it.
  void ReleaseUpdateConfigFile();

  // --- transfer endpoints -------------------------------------------------------------------
  TConfigTCPDataList* TcpLst() const { return FTcpLst.get(); }
  // The endpoint of the protocol, filled from the update file when it needs a reconnect, with
  // the configuration's listeners on its events; none (and a warning) for a protocol without
  // one.
  TConfigTCPData* GetTcp(TConfigTCPProtocol aProtocol);
  // The first endpoint, in the order of the protocols, that connects; connected anew.
  bool FindActiveTcpConfig(TConfigTCPData*& aTcpConfig);
  // Enables the endpoints of the given protocols and disables the others.
  void EnableTCP(const TConfigTCPProtocols& aTCPs);
  void EnableTCP();
  void EnableTCP(bool aFTP, bool aHTTP, bool aFileSystem);

  template <typename TObj, typename TMethod>
  void RegisterOnTcpWork(TObj* aObject, TMethod aMethod) {
    FOnTcpWorkLst.Register(aObject, aMethod);
  }
  template <typename TObj, typename TMethod>
  void UnRegisterOnTcpWork(TObj* aObject, TMethod aMethod) {
    FOnTcpWorkLst.UnRegister(aObject, aMethod);
  }
  template <typename TObj, typename TMethod>
  void RegisterOnTcpWorkBegin(TObj* aObject, TMethod aMethod) {
    FOnTcpWorkBeginLst.Register(aObject, aMethod);
  }
  template <typename TObj, typename TMethod>
  void UnRegisterOnTcpWorkBegin(TObj* aObject, TMethod aMethod) {
    FOnTcpWorkBeginLst.UnRegister(aObject, aMethod);
  }
  template <typename TObj, typename TMethod>
  void RegisterOnTcpWorkEnd(TObj* aObject, TMethod aMethod) {
    FOnTcpWorkEndLst.Register(aObject, aMethod);
  }
  template <typename TObj, typename TMethod>
  void UnRegisterOnTcpWorkEnd(TObj* aObject, TMethod aMethod) {
    FOnTcpWorkEndLst.UnRegister(aObject, aMethod);
  }
  // The configuration's own handlers, installed on the endpoints: each calls every listener of
  // its list with the same arguments.
  void DoTcpWork(TObject* aSender, TWorkMode aWorkMode, int64_t aWorkCount) const {
    FOnTcpWorkLst.Call(aSender, aWorkMode, aWorkCount);
  }
  void DoTcpWorkBegin(TObject* aSender, TWorkMode aWorkMode, int64_t aWorkCountMax) const {
    FOnTcpWorkBeginLst.Call(aSender, aWorkMode, aWorkCountMax);
  }
  void DoTcpWorkEnd(TObject* aSender, TWorkMode aWorkMode) const {
    FOnTcpWorkEndLst.Call(aSender, aWorkMode);
  }

private:
  void LoadServices(TIniFile* aIni);
  void LoadApplications(TIniFile* aIni);
  // Registers the file and adds it to the application list unless the list holds it already.
  void AddApplication(const QString& aFileName);
  void SaveServices(TIniFile* aIni) const;
  void SaveApplications(TIniFile* aIni) const;
  // "Internet"/"TestHost1" and "TestHost2" ("host" or "host:port"): the hosts of the
  // internet test; missing keys keep the built-in hosts.
  void LoadInternetTestHosts(const TIniFile* aIni);
  // Puts the configuration's handlers on the endpoint's events.
  void AttachTcpEvents(TConfigTCPData* aConfig);

  QStringList FLanguageLst;
  QString FLanguage;
  std::unique_ptr<TConfigDatabaseData> FDatabase;
  std::unique_ptr<TConfigHttpData> FHTTPMain;
  std::unique_ptr<TConfigUpdaterData> FUpdater;
  std::unique_ptr<TConfigCustomerData> FCustomer;
  std::unique_ptr<TConfigBenchmarkData> FBenchmark;
  std::unique_ptr<TConfigRun> FValidationRun;
  std::unique_ptr<TConfigService> FValidationService;
  std::unique_ptr<TConfigImportExport> FImportExport;
  QString FUpdateConfigFileName;
  TFileData* FUpdateConfigFile = nullptr;
  TTcpHandlerList<TWorkEvent> FOnTcpWorkLst;
  TTcpHandlerList<TWorkBeginEvent> FOnTcpWorkBeginLst;
  TTcpHandlerList<TWorkEndEvent> FOnTcpWorkEndLst;
  std::unique_ptr<TConfigTCPDataList> FTcpLst;
  std::unique_ptr<TConfigServiceDataList> FServiceLst;
  std::vector<TFileData*> FApplicationLst;
  const bool FFileOnly;
};
