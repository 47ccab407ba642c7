#pragma once
// The HTTP endpoint: an HTTPS server reached through the platform's HTTP client. The host is a
// URL ("https://server:8443/base" or a bare "server"); its path stays in front of every
// request. Directories are the index pages the server generates; their links are the listing.

#include "Qel.Indy.HTTP.h"
#include "Qel.Shared.Config.TCP.Data.h"

#include <QUrl>

class TConfigHttpData final : public TConfigTCPData {
  QEL_CLASS("Qel.Shared.Config.HTTP.Data", TConfigHttpData)
  QEL_FIELDS(TConfigHttpData, TConfigTCPData, QEL_FIELD(FConnected))

public:
  static constexpr int32_t cDefaultPort = 443;
  // The main update server, to be configured per installation ("HTTP"/"Host").
  static constexpr const char* cDefaultHost = "https://updates.example.invalid/qel/";
  // Sent as "Authorization: Bearer <token>" when no user name is configured.
  static constexpr const char* cBearerToken = "QELLT";
  // The form field an upload is posted in, and its content type.
  static constexpr const char* cUploadField = "file";
  static constexpr const char* cUploadContentType = "application/octet-stream";

  TConfigHttpData(TCreateKey, TFileData* aFile);
  ~TConfigHttpData() override;

  TConfigTCPProtocol GetProtocol() const override { return ctpHTTP; }
  // The base test and a passed connection test.
  bool GetConnected() const override;
  // The host's URL (scheme, host, port, path) with the home and the current path, each name
  // percent-encoded, ending in "/".
  QString GetURL() const override;
  // The bare host name or address of the host's URL.
  QString GetHostWithoutProtocol() const override;
  // The host as a URL: https when no scheme is given, the configured port when the host
  // names none (0 and the old default 80 meaning the scheme's own port).
  QUrl HostUrl() const;
  // The port the connection test and the requests use.
  int EffectivePort() const;
  // CA certificates (a PEM file) to check the server against instead of the system's store;
  // for servers with a private CA, and for the tests.
  void SetCaFile(const QString& aValue);
  const QString& CaFile() const { return FCaFile; }

  // Connects, then hands out the client typed as HTTP client.
  bool GetCon(TIdHTTP*& aHTTP);
  using TConfigTCPData::GetCon;

  // The names an index page links to: the targets of its anchors ("href"), entity- and
  // percent-decoded, without a trailing "/", relative names of the page's own folder only
  // (no scheme, no absolute path, no query); names with "/" or "\" and "." and ".." are left
  // out, and each name is listed once. False when aHtml is empty or aLinks is missing.
  static bool ExtractLinksFromHtml(const QString& aHtml, QStringList* aLinks);

  // The base keys, then "Host" and "Port" of aSection, each defaulting to the current value.
  bool LoadFromIni(const QString& aSection, TIniFile* aIni) override;
  bool SaveToIni(const QString& aSection, TIniFile* aIni) override;

protected:
  std::unique_ptr<TIdTCPConnection> CreateClient() const override;
  bool DownloadsUnlistedNames() const override { return true; }
  bool ConnectInternal() override;
  bool DisconnectInternal() override;
  bool GoToDirInternal(const QString& aDir) override;
  bool GoToDirUpInternal() override { return true; }
  bool GoToRootInternal() override { return true; }
  uint64_t FileSizeInternal(const QString&) override { return 0; }
  bool DownloadInternal(const QString& aFileName, TFileData* aFile) override;
  bool UploadInternal(const QString& aName, TFileData* aFile) override;
  bool FilesAndDirectoriesInternal(QStringList& aList) override;
  bool AbortActionInternal() override;

private:
  TIdHTTP* HTTP() const { return static_cast<TIdHTTP*>(Con()); }

  bool FConnected = false;
  QString FCaFile;
};
