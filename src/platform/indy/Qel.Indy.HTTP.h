#pragma once
// An HTTPS client over libcurl with the events a transfer endpoint needs: begin, progress and
// end of every transfer with byte counts, and an abort that the progress callback turns into
// the end of the running transfer. Only https: TLS 1.2 (as the only version), the server's
// certificate and host name always checked (against the system's CA store, or a CA file set
// for the client), redirects followed up to 35 times and only to https, cookies kept in
// memory, HTTP/1.1. One curl handle per client, so that its connection is reused.
//
// A request that ends with an error status (400 and above) or with fewer bytes than the
// server announced raises EIdException; nothing that came with it counts as a result.

#include "Qel.Indy.Curl.h"

#include <QString>

class TIdHTTP final : public TIdCurlConnection {
public:
  static constexpr int cMaxRedirects = 35;

  TIdHTTP();
  ~TIdHTTP() override;
  TIdHTTP(const TIdHTTP&) = delete;
  TIdHTTP& operator=(const TIdHTTP&) = delete;

  QString ClassName() const override { return QStringLiteral("TIdHTTP"); }
  QString UnitName() const override { return QStringLiteral("Qel.Indy.HTTP"); }

  // Basic authentication with these credentials when the user name is not empty.
  void SetUsername(const QString& aValue) { FUsername = aValue; }
  void SetPassword(const QString& aValue) { FPassword = aValue; }
  // Sent as "Authorization: Bearer <token>" on requests without basic credentials.
  void SetBearerToken(const QString& aValue) { FBearerToken = aValue; }
  // A file of CA certificates (PEM) to check servers against instead of the system's store;
  // empty: the system's store.
  void SetCaFile(const QString& aValue) { FCaFile = aValue; }
  const QString& CaFile() const { return FCaFile; }

  // Opens a TLS connection to aHost:aPort (the certificate checked) and closes it again.
  // Raises EIdException with the reason when that fails. Connected tells whether the last
  // connection test or request succeeded and no disconnect followed.
  void ConnectTest(const QString& aHost, int aPort);

  // GET aUrl into aLocalFile (created or truncated), with the transfer's events.
  void Get(const QString& aUrl, const QString& aLocalFile);
  // GET aUrl as text (the body as UTF-8).
  QString GetText(const QString& aUrl);
  // POST to aUrl a multipart form with one file part: the field aFieldName holding aLocalFile
  // under the file name aFileName with aContentType. Returns the response text.
  QString PostFile(const QString& aUrl, const QString& aFieldName, const QString& aLocalFile,
                   const QString& aFileName, const QString& aContentType);
  // The status of the last response, 0 before any.
  using TIdCurlConnection::ResponseCode;

private:
  void Prepare(const QString& aUrl) override;
  void Released() override;

  TCurlSlist FHeaders;
  QString FUsername;
  QString FPassword;
  QString FBearerToken;
  QString FCaFile;
};
