#pragma once
// A transfer endpoint: a configured place to list, download and upload files (an FTP server,
// an HTTP(S) server, a folder). The base holds the connection settings, keeps the remote
// current directory as a stack of names, builds URLs and implements every public operation
// once, with uniform logging, timing and progress, on top of a few protocol steps that the
// kinds of endpoint supply.

#include "Qel.Indy.TcpClient.h"
#include "Qel.Rtl.DateTime.h"
#include "Qel.Shared.Config.UserNameAndPassword.Data.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>

class TFileData;

enum TConfigTCPProtocol : uint8_t { ctpNone, ctpFTP, ctpHTTP, ctpFileSystem };
using TConfigTCPProtocols = std::set<TConfigTCPProtocol>;

struct TConfigTCPProtocolData {
  const char* Caption;
  const char* Prefix;
};

inline constexpr std::array<TConfigTCPProtocolData, 4> cConfigTCPProtocolData{{
    {"None", ""},
    {"FTP", "ftp://"},
    {"HTTP", "https://"},
    {"FileSystem", ""},
}};

class TConfigTCPData : public TConfigUserNameAndPasswordData {
  QEL_CLASS("Qel.Shared.Config.TCP.Data", TConfigTCPData)
  QEL_FIELDS(TConfigTCPData, TConfigUserNameAndPasswordData, QEL_FIELD(FPort), QEL_FIELD(FTimeOut),
             QEL_FIELD(FHost), QEL_FIELD(FHome), QEL_FIELD(FEnabled))

public:
  static constexpr int32_t cDefaultTimeOut = 2000;

  // Frees the client and the path list; the kinds disconnect in their own destructors, while
  // their steps still exist.
  ~TConfigTCPData() override;

  // Appends aStr2 to aStr1 with one "/" between them (and after it for a directory); no
  // "//" at the end.
  static QString BuildUrl(const QString& aStr1, const QString& aStr2, bool aIsDirectory);

  const QString& Host() const { return FHost; }
  // Stores, then disconnects.
  void SetHost(const QString& aValue);
  const QString& Home() const { return FHome; }
  // "/" is stored as empty.
  void SetHome(const QString& aValue);
  int32_t Port() const { return FPort; }
  // Clamped to 0..65535, then disconnects.
  void SetPort(int32_t aValue);
  int32_t TimeOut() const { return FTimeOut; }
  // Clamped to 125..10000 ms, then disconnects.
  void SetTimeOut(int32_t aValue);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool aValue) { Change(FEnabled, aValue); }

  bool GetConnected() const override;
  bool Connected() const { return GetConnected(); }
  virtual bool GetIsRoot();
  bool IsRoot() { return GetIsRoot(); }
  // The remote current directory: the entries of the path stack joined with "/".
  QString CurPath() const { return FPathLst.join(u'/'); }
  const QStringList& PathLst() const { return FPathLst; }
  virtual TConfigTCPProtocol GetProtocol() const = 0;
  TConfigTCPProtocol Protocol() const { return GetProtocol(); }
  const TConfigTCPProtocolData& ProtocolData() const {
    return cConfigTCPProtocolData[GetProtocol()];
  }
  QString ProtocolCaption() const { return QString::fromLatin1(ProtocolData().Caption); }
  QString ProtocolPrefix() const { return QString::fromLatin1(ProtocolData().Prefix); }
  virtual QString GetHostWithoutProtocol() const;
  QString HostWithoutProtocol() const { return GetHostWithoutProtocol(); }
  // A network endpoint that is not connected or whose last connection is over five minutes
  // old.
  bool ReconnectRequired() const;
  const QString& ActionCaption() const { return FActionCaption; }
  double ActionSpeedKbPerSec() const { return FActionSpeedKbPerSec; }
  uint64_t CurrentFileSize() const { return FCurrentFileSize; }
  TDateTime LastConnected() const { return FLastConnected; }
  // The client's read time-out now, 0 without a client.
  int ClientReadTimeout() const;

  const TWorkEvent& OnWork() const { return FOnWork; }
  void SetOnWork(TWorkEvent aValue) { FOnWork = std::move(aValue); }
  const TWorkBeginEvent& OnWorkBegin() const { return FOnWorkBegin; }
  void SetOnWorkBegin(TWorkBeginEvent aValue) { FOnWorkBegin = std::move(aValue); }
  const TWorkEndEvent& OnWorkEnd() const { return FOnWorkEnd; }
  void SetOnWorkEnd(TWorkEndEvent aValue) { FOnWorkEnd = std::move(aValue); }

  bool Connect(bool aForce);
  // Called while a transfer of this endpoint runs (from one of its events), it ends the
  // transfer and disconnects once the transfer has returned.
  bool Disconnect();
  // Connects, then hands out the client (none for the file-system endpoint).
  bool GetCon(TIdTCPConnection*& aCon);
  bool ReleaseCon() { return Disconnect(); }

  bool FilesAndDirectories(QStringList* aFilesOrDirectories);
  bool FindFileOrDirectory(QString& aFileOrDirectory);
  bool GoToDir(const QString& aDir);
  bool GoToDirUp();
  bool GoToPath(const QString& aPath);
  bool GoToRoot();
  uint64_t FileSize(const QString& aFileName);
  // Downloads into the download folder; aFile is the local copy. A transfer that fails, is
  // aborted or ends short leaves an existing local file as it was.
  bool Download(const QString& aFileName, TFileData*& aFile);
  // Downloads into a fresh temporary file, readable by the owner only, that no archive ever
  // sees; aFile is that file, for the caller to delete when done with it.
  bool DownloadPrivate(const QString& aFileName, TFileData*& aFile);
  bool Upload(TFileData* aFile, bool aOverwrite, const QString& aName = QString());
  bool Upload(TFileData* aFile, const QString& aName) { return Upload(aFile, false, aName); }
  bool AbortAction();
  virtual QString GetURL() const;
  QString URL() const { return GetURL(); }

  // The progress events the client raises, public so that a listener can be chained.
  void DoWorkBegin(TObject* aSender, TWorkMode aWorkMode, int64_t aWorkCountMax);
  void DoWork(TObject* aSender, TWorkMode aWorkMode, int64_t aWorkCount);
  void DoWorkEnd(TObject* aSender, TWorkMode aWorkMode);
  QString GetWorkInfo(TWorkMode aWorkMode, int64_t aWorkCount) const;

  // "host", "home", "user" and "pwd" of aSection (the old keys; "user" and "pwd" only while
  // the section has no "Username" and "Password"), then "Timeout" of aSection. Credentials
  // always come from the endpoint's own section.
  bool LoadFromIni(const QString& aSection, TIniFile* aIni) override;
  // "Username", "Password" (enciphered), "home" and "Timeout" of aSection.
  bool SaveToIni(const QString& aSection, TIniFile* aIni) override;

protected:
  TConfigTCPData(TFileData* aFile, const QString& aSection);

  // Endpoints never take over the database's old "DB" credentials.
  bool TakesOverLegacyCredentials() const override { return false; }

  // The client to use, none for an endpoint without one.
  virtual std::unique_ptr<TIdTCPConnection> CreateClient() const { return nullptr; }
  TIdTCPConnection* Con() const { return FCon.get(); }
  // Whether a download goes ahead for a name the listing does not show.
  virtual bool DownloadsUnlistedNames() const { return false; }

  virtual bool GoToDirInternal(const QString& aDir) = 0;
  virtual bool GoToDirUpInternal() = 0;
  virtual bool GoToRootInternal() = 0;
  virtual uint64_t FileSizeInternal(const QString& aFileName) = 0;
  virtual bool DownloadInternal(const QString& aFileName, TFileData* aFile) = 0;
  virtual bool UploadInternal(const QString& aName, TFileData* aFile) = 0;
  virtual bool FilesAndDirectoriesInternal(QStringList& aList) = 0;
  virtual bool AbortActionInternal() = 0;

  // The method name of the running transfer.
  const QString& CurrentMethod() const { return FCurrentMethod; }
  // The base's stack operations for kinds that walk up themselves.
  void PopPath() {
    if (!FPathLst.isEmpty())
      FPathLst.removeLast();
  }

private:
  bool ConnectSteps();
  void RaiseReadTimeout();
  void ResetReadTimeout();
  // Runs one transfer step; a disconnect asked for meanwhile follows when it has returned.
  template <typename TStep> bool RunTransfer(const QString& aMethod, TStep aStep);
  // The transfer into aTmp, checked: complete as far as the server's size tells.
  bool TransferChecked(const QString& aFileName, TFileData* aTmp);
  bool DownloadChecked(const QString& aFileName, TFileData* aTmp, TFileData*& aFile);
  bool DownloadTo(const QString& aFileName, TFileData*& aFile, bool aPrivate);
  // Drops names that would leave the current directory (with "/", "\", "." or "..").
  void DropUnsafeNames(QStringList& aList) const;

  int32_t FPort = 0;
  int32_t FTimeOut = cDefaultTimeOut;
  QString FHost;
  QStringList FPathLst;
  QString FHome;
  TWorkBeginEvent FOnWorkBegin;
  TWorkEndEvent FOnWorkEnd;
  TWorkEvent FOnWork;
  bool FAbortAction = false;
  uint64_t FActionStartTick = 0;
  QString FActionCaption;
  QString FCurrentMethod;
  uint64_t FCurrentFileSize = 0;
  double FActionSpeedKbPerSec = 0;
  TDateTime FLastConnected;
  bool FEnabled = true;
  bool FInTransfer = false;
  bool FDisconnectPending = false;
  std::unique_ptr<TIdTCPConnection> FCon;
};

// One endpoint per protocol, each reading its own section: "FTP", "HTTP", "FileSystem".
class TConfigTCPDataList {
public:
  explicit TConfigTCPDataList(TFileData* aFile);
  ~TConfigTCPDataList();
  TConfigTCPDataList(const TConfigTCPDataList&) = delete;
  TConfigTCPDataList& operator=(const TConfigTCPDataList&) = delete;

  // The endpoint of the protocol, or none.
  TConfigTCPData* Get(TConfigTCPProtocol aProtocol) const;
  // Adds (or replaces) the endpoint of its protocol.
  void Set(std::unique_ptr<TConfigTCPData> aData);
  const std::map<TConfigTCPProtocol, std::unique_ptr<TConfigTCPData>>& Items() const {
    return FItems;
  }

private:
  std::map<TConfigTCPProtocol, std::unique_ptr<TConfigTCPData>> FItems;
};
