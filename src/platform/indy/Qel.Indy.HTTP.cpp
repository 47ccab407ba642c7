#include "Qel.Indy.HTTP.h"

#include <QByteArray>
#include <cstdio>
#include <curl/curl.h>
#include <memory>

namespace {
constexpr long cBufferSize = 512L * 1024L;

struct TMimeFree {
  void operator()(curl_mime* aMime) const { curl_mime_free(aMime); }
};

// What every request and the connection test share: https only, TLS 1.2 only, the peer's
// certificate and name checked, the time-outs.
void SetSecurityOptions(CURL* aCurl, const QByteArray& aCaFile, long aConnectMs) {
  curl_easy_setopt(aCurl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(aCurl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(aCurl, CURLOPT_SSLVERSION,
                   static_cast<long>(CURL_SSLVERSION_TLSv1_2) |
                       static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
  curl_easy_setopt(aCurl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(aCurl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!aCaFile.isEmpty())
    curl_easy_setopt(aCurl, CURLOPT_CAINFO, aCaFile.constData()); // curl copies strings
  curl_easy_setopt(aCurl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(aCurl, CURLOPT_CONNECTTIMEOUT_MS, aConnectMs);
}

} // namespace

TIdHTTP::TIdHTTP() : TIdCurlConnection({.TransferConnects = true, .WatchReadTimeout = true}) {}

TIdHTTP::~TIdHTTP() {
  Release();
}

void TIdHTTP::Released() {
  FHeaders.reset();
}

void TIdHTTP::ConnectTest(const QString& aHost, int aPort) {
  const std::unique_ptr<CURL, TCurlFree> lCurl(curl_easy_init());
  if (!lCurl)
    throw EIdException(QStringLiteral("No curl handle"));
  char lErrorBuffer[CURL_ERROR_SIZE] = {};
  const QByteArray lUrl = (QStringLiteral("https://") + TIdTCPClient::BracketedHost(aHost) + u':' +
                           QString::number(aPort) + u'/')
                              .toUtf8();
  curl_easy_setopt(lCurl.get(), CURLOPT_URL, lUrl.constData());
  SetSecurityOptions(lCurl.get(), FCaFile.toLocal8Bit(),
                     static_cast<long>(OrDefault(ConnectTimeout())));
  // Connects and completes the TLS handshake (the certificate checked); sends no request.
  curl_easy_setopt(lCurl.get(), CURLOPT_CONNECT_ONLY, 1L);
  curl_easy_setopt(lCurl.get(), CURLOPT_ERRORBUFFER, lErrorBuffer);
  const CURLcode lCode = curl_easy_perform(lCurl.get());
  if (lCode != CURLE_OK) {
    SetConnected(false);
    throw EIdException(
        QStringLiteral("Connect ") + aHost + u':' + QString::number(aPort) + QStringLiteral(": ") +
        QString::fromUtf8(lErrorBuffer[0] ? lErrorBuffer : curl_easy_strerror(lCode)));
  }
  SetConnected(true);
}

void TIdHTTP::Prepare(const QString& aUrl) {
  if (Busy())
    throw EIdException(QStringLiteral("A transfer is running"));
  EnsureCurl();
  CURL* lCurl = Curl();
  // Back to the defaults; the connection, the TLS session and the cookies stay.
  curl_easy_reset(lCurl);
  StartRequest();
  const QByteArray lUrl = aUrl.toUtf8();
  curl_easy_setopt(lCurl, CURLOPT_URL, lUrl.constData());
  SetSecurityOptions(lCurl, FCaFile.toLocal8Bit(), static_cast<long>(OrDefault(ConnectTimeout())));
  curl_easy_setopt(lCurl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(lCurl, CURLOPT_MAXREDIRS, static_cast<long>(cMaxRedirects));
  curl_easy_setopt(lCurl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(lCurl, CURLOPT_COOKIEFILE, ""); // the cookie engine, in memory only
  curl_easy_setopt(lCurl, CURLOPT_FAILONERROR, 1L);
  // Progress reaches the callback on every request: events, aborts and the read time-out.
  WatchProgress();
  curl_easy_setopt(lCurl, CURLOPT_BUFFERSIZE, cBufferSize);
  // The read time-out: the transfer gives up when less than one byte per second moved for
  // that long.
  curl_easy_setopt(lCurl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(lCurl, CURLOPT_LOW_SPEED_TIME,
                   static_cast<long>((OrDefault(ReadTimeout()) + 999) / 1000));
  // One Authorization header: basic with the credentials, or else the bearer token. Both go
  // only to the host asked for (curl drops them on a redirect to another host).
  FHeaders.reset();
  if (!FUsername.isEmpty()) {
    const QByteArray lUser = FUsername.toUtf8();
    const QByteArray lPassword = FPassword.toUtf8();
    curl_easy_setopt(lCurl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(lCurl, CURLOPT_USERNAME, lUser.constData());
    curl_easy_setopt(lCurl, CURLOPT_PASSWORD, lPassword.constData());
  } else if (!FBearerToken.isEmpty()) {
    FHeaders.reset(curl_slist_append(
        nullptr, (QStringLiteral("Authorization: Bearer ") + FBearerToken).toUtf8().constData()));
    curl_easy_setopt(lCurl, CURLOPT_HTTPHEADER, FHeaders.get());
  }
}

void TIdHTTP::Get(const QString& aUrl, const QString& aLocalFile) {
  Download(aUrl, QStringLiteral("Get ") + aUrl, aLocalFile);
}

QString TIdHTTP::GetText(const QString& aUrl) {
  QByteArray lText;
  Prepare(aUrl);
  curl_easy_setopt(Curl(), CURLOPT_WRITEFUNCTION, AppendToArray);
  curl_easy_setopt(Curl(), CURLOPT_WRITEDATA, &lText);
  TTransfer lTransfer;
  lTransfer.Events = false;
  Perform(QStringLiteral("Get ") + aUrl, &lTransfer);
  return QString::fromUtf8(lText);
}

QString TIdHTTP::PostFile(const QString& aUrl, const QString& aFieldName, const QString& aLocalFile,
                          const QString& aFileName, const QString& aContentType) {
  TStdFile lFile(aLocalFile, "rb");
  if (!lFile.Get())
    throw EIdException(QStringLiteral("Cannot open \"") + aLocalFile + u'"');
  std::fseek(lFile.Get(), 0, SEEK_END);
  const long lSize = std::ftell(lFile.Get());
  lFile.Close();
  Prepare(aUrl);
  CURL* lCurl = Curl();
  const std::unique_ptr<curl_mime, TMimeFree> lMime(curl_mime_init(lCurl));
  curl_mimepart* lPart = curl_mime_addpart(lMime.get());
  if (!lPart || curl_mime_name(lPart, aFieldName.toUtf8().constData()) != CURLE_OK ||
      curl_mime_filedata(lPart, aLocalFile.toLocal8Bit().constData()) != CURLE_OK ||
      curl_mime_filename(lPart, aFileName.toUtf8().constData()) != CURLE_OK ||
      curl_mime_type(lPart, aContentType.toUtf8().constData()) != CURLE_OK)
    throw EIdException(QStringLiteral("Cannot build the form for \"") + aLocalFile + u'"');
  QByteArray lResponse;
  curl_easy_setopt(lCurl, CURLOPT_MIMEPOST, lMime.get());
  curl_easy_setopt(lCurl, CURLOPT_WRITEFUNCTION, AppendToArray);
  curl_easy_setopt(lCurl, CURLOPT_WRITEDATA, &lResponse);
  Upload(QStringLiteral("Post ") + aUrl, lSize);
  return QString::fromUtf8(lResponse);
}
