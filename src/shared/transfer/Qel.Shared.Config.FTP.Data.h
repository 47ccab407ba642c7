#pragma once
// The FTP endpoint: a server reached through the platform's FTP client, with FTPS (explicit
// TLS) when the host is given as "ftps://..." or the section's "UseTLS" key is set.

#include "Qel.Indy.FTP.h"
#include "Qel.Shared.Config.TCP.Data.h"

class TConfigFTPData final : public TConfigTCPData {
  QEL_CLASS("Qel.Shared.Config.FTP.Data", TConfigFTPData)
  QEL_FIELDS(TConfigFTPData, TConfigTCPData, QEL_FIELD(FUseTls))

public:
  static constexpr int32_t cDefaultPort = 21;

  TConfigFTPData(TCreateKey, TFileData* aFile);
  ~TConfigFTPData() override;

  TConfigTCPProtocol GetProtocol() const override { return ctpFTP; }
  bool GetConnected() const override;
  // At the root when the server's current directory is "/" or "/" + Home.
  bool GetIsRoot() override;
  QString GetHostWithoutProtocol() const override;
  bool UseTls() const { return FUseTls || Host().startsWith(QStringLiteral("ftps://")); }
  void SetUseTls(bool aValue) { Change(FUseTls, aValue); }
  // Connects, then hands out the client typed as FTP client.
  bool GetCon(TIdFTP*& aFTP);
  using TConfigTCPData::GetCon;

  // The base keys, then "Host", "Port" (21) and "UseTLS" (false) of aSection.
  bool LoadFromIni(const QString& aSection, TIniFile* aIni) override;
  bool SaveToIni(const QString& aSection, TIniFile* aIni) override;

protected:
  std::unique_ptr<TIdTCPConnection> CreateClient() const override;
  bool ConnectInternal() override;
  bool DisconnectInternal() override;
  bool GoToDirInternal(const QString& aDir) override;
  bool GoToDirUpInternal() override;
  bool GoToRootInternal() override;
  uint64_t FileSizeInternal(const QString& aFileName) override;
  bool DownloadInternal(const QString& aFileName, TFileData* aFile) override;
  bool UploadInternal(const QString& aName, TFileData* aFile) override;
  bool FilesAndDirectoriesInternal(QStringList& aList) override;
  bool AbortActionInternal() override;

private:
  TIdFTP* FTP() const { return static_cast<TIdFTP*>(Con()); }

  bool FUseTls = false;
};
