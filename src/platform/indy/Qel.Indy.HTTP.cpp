#include "Qel.Indy.HTTP.h"

#include <chrono>
#include <cstdio>
#include <curl/curl.h>
#include <memory>
#include <type_traits>

// The progress callback is declared in the header without curl's types.
static_assert(std::is_same_v<curl_off_t, int64_t>);

namespace {
constexpr std::chrono::milliseconds cWorkEventInterval(20);
constexpr long cBufferSize = 512L * 1024L;

CURL* Handle(void* aCurl) {
  return static_cast<CURL*>(aCurl);
}

size_t AppendToArray(char* aData, size_t aSize, size_t aCount, void* aArray) {
  static_cast<QByteArray*>(aArray)->append(aData, static_cast<qsizetype>(aSize * aCount));
  return aSize * aCount;
}

QString BracketedHost(const QString& aHost) {
  return aHost.contains(u':') && !aHost.startsWith(u'[') ? u'[' + aHost + u']' : aHost;
}

struct TCurlFree {
  void operator()(CURL* aCurl) const { curl_easy_cleanup(aCurl); }
};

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

// Closes the file on every way out; Close reports whether everything reached the disk.
class TStdFile {
public:
  TStdFile(const QString& aFileName, const char* aMode)
      : FFile(std::fopen(aFileName.toLocal8Bit().constData(), aMode)) {}
  ~TStdFile() { Close(); }
  TStdFile(const TStdFile&) = delete;
  TStdFile& operator=(const TStdFile&) = delete;
  FILE* Get() const { return FFile; }
  bool Close() {
    if (!FFile)
      return true;
    const bool lResult = std::fclose(FFile) == 0;
    FFile = nullptr;
    return lResult;
  }

private:
  FILE* FFile;
};
} // namespace

struct TIdHTTP::TTransfer {
  TWorkMode Mode = wmRead;
  bool Events = true;
  int64_t Reported = -1;
  std::chrono::steady_clock::time_point ReportedAt;
  // The bytes moved either way, and when they last grew: the read time-out counts from then.
  int64_t Moved = 0;
  std::chrono::steady_clock::time_point MovedAt = std::chrono::steady_clock::now();
};

TIdHTTP::TIdHTTP() = default;

TIdHTTP::~TIdHTTP() {
  Release();
}

void TIdHTTP::Release() {
  if (FCurl)
    curl_easy_cleanup(Handle(FCurl));
  FCurl = nullptr;
  curl_slist_free_all(static_cast<curl_slist*>(FHeaders));
  FHeaders = nullptr;
  FConnected = false;
}

void TIdHTTP::ConnectTest(const QString& aHost, int aPort) {
  const std::unique_ptr<CURL, TCurlFree> lCurl(curl_easy_init());
  if (!lCurl)
    throw EIdException(QStringLiteral("No curl handle"));
  char lErrorBuffer[CURL_ERROR_SIZE] = {};
  const QByteArray lUrl =
      (QStringLiteral("https://") + BracketedHost(aHost) + u':' + QString::number(aPort) + u'/')
          .toUtf8();
  curl_easy_setopt(lCurl.get(), CURLOPT_URL, lUrl.constData());
  SetSecurityOptions(lCurl.get(), FCaFile.toLocal8Bit(),
                     static_cast<long>(OrDefault(ConnectTimeout())));
  // Connects and completes the TLS handshake (the certificate checked); sends no request.
  curl_easy_setopt(lCurl.get(), CURLOPT_CONNECT_ONLY, 1L);
  curl_easy_setopt(lCurl.get(), CURLOPT_ERRORBUFFER, lErrorBuffer);
  const CURLcode lCode = curl_easy_perform(lCurl.get());
  if (lCode != CURLE_OK) {
    FConnected = false;
    throw EIdException(
        QStringLiteral("Connect ") + aHost + u':' + QString::number(aPort) + QStringLiteral(": ") +
        QString::fromUtf8(lErrorBuffer[0] ? lErrorBuffer : curl_easy_strerror(lCode)));
  }
  FConnected = true;
}

void TIdHTTP::Disconnect() {
  if (FBusy) {
    // Freeing the handle now would pull it from under the transfer that called us.
    FAbortRequested = true;
    FDisconnectRequested = true;
    return;
  }
  Release();
}

void TIdHTTP::Abort() {
  if (FBusy)
    FAbortRequested = true;
}

void TIdHTTP::Prepare(const QString& aUrl) {
  if (FBusy)
    throw EIdException(QStringLiteral("A transfer is running"));
  if (!FCurl) {
    FCurl = curl_easy_init();
    if (!FCurl)
      throw EIdException(QStringLiteral("No curl handle"));
  }
  CURL* lCurl = Handle(FCurl);
  // Back to the defaults; the connection, the TLS session and the cookies stay.
  curl_easy_reset(lCurl);
  FErrorBuffer[0] = 0;
  FResponseCode = 0;
  const QByteArray lUrl = aUrl.toUtf8();
  curl_easy_setopt(lCurl, CURLOPT_URL, lUrl.constData());
  SetSecurityOptions(lCurl, FCaFile.toLocal8Bit(), static_cast<long>(OrDefault(ConnectTimeout())));
  curl_easy_setopt(lCurl, CURLOPT_ERRORBUFFER, FErrorBuffer);
  curl_easy_setopt(lCurl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(lCurl, CURLOPT_MAXREDIRS, static_cast<long>(cMaxRedirects));
  curl_easy_setopt(lCurl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(lCurl, CURLOPT_COOKIEFILE, ""); // the cookie engine, in memory only
  curl_easy_setopt(lCurl, CURLOPT_FAILONERROR, 1L);
  // Progress reaches the callback on every request: events, aborts and the read time-out.
  curl_easy_setopt(lCurl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(lCurl, CURLOPT_XFERINFOFUNCTION, ProgressCallback);
  curl_easy_setopt(lCurl, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(lCurl, CURLOPT_BUFFERSIZE, cBufferSize);
  // The read time-out: the transfer gives up when less than one byte per second moved for
  // that long.
  curl_easy_setopt(lCurl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(lCurl, CURLOPT_LOW_SPEED_TIME,
                   static_cast<long>((OrDefault(ReadTimeout()) + 999) / 1000));
  // One Authorization header: basic with the credentials, or else the bearer token. Both go
  // only to the host asked for (curl drops them on a redirect to another host).
  curl_slist_free_all(static_cast<curl_slist*>(FHeaders));
  FHeaders = nullptr;
  if (!FUsername.isEmpty()) {
    const QByteArray lUser = FUsername.toUtf8();
    const QByteArray lPassword = FPassword.toUtf8();
    curl_easy_setopt(lCurl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(lCurl, CURLOPT_USERNAME, lUser.constData());
    curl_easy_setopt(lCurl, CURLOPT_PASSWORD, lPassword.constData());
  } else if (!FBearerToken.isEmpty()) {
    FHeaders = curl_slist_append(
        nullptr, (QStringLiteral("Authorization: Bearer ") + FBearerToken).toUtf8().constData());
    curl_easy_setopt(lCurl, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(FHeaders));
  }
}

void TIdHTTP::Perform(const QString& aWhat) {
  FBusy = true;
  const CURLcode lCode = curl_easy_perform(Handle(FCurl));
  FBusy = false;
  FTransfer = nullptr;
  curl_easy_getinfo(Handle(FCurl), CURLINFO_RESPONSE_CODE, &FResponseCode);
  const bool lDisconnect = FDisconnectRequested;
  FAbortRequested = false;
  FDisconnectRequested = false;
  const QString lReason =
      QString::fromUtf8(FErrorBuffer[0] ? FErrorBuffer : curl_easy_strerror(lCode));
  const bool lTimedOut = FTimedOut;
  FTimedOut = false;
  if (lDisconnect)
    Release();
  if (lCode == CURLE_ABORTED_BY_CALLBACK && lTimedOut)
    throw EIdException(aWhat + QStringLiteral(": nothing received for %1 ms (read time-out)")
                                   .arg(OrDefault(ReadTimeout())));
  if (lCode == CURLE_ABORTED_BY_CALLBACK)
    throw EIdAbortedTransfer(aWhat + QStringLiteral(": transfer aborted"));
  if (lCode != CURLE_OK)
    throw EIdException(aWhat + QStringLiteral(": ") + lReason);
  FConnected = !lDisconnect;
}

int TIdHTTP::ProgressCallback(void* aClient, int64_t aDlTotal, int64_t aDlNow, int64_t aUlTotal,
                              int64_t aUlNow) {
  (void)aDlTotal;
  (void)aUlTotal;
  auto* lSelf = static_cast<TIdHTTP*>(aClient);
  TTransfer* lTransfer = lSelf->FTransfer;
  if (!lTransfer)
    return 0;
  const auto lNow = std::chrono::steady_clock::now();
  // curl calls back at least once a second, also while nothing moves.
  if (aDlNow + aUlNow != lTransfer->Moved) {
    lTransfer->Moved = aDlNow + aUlNow;
    lTransfer->MovedAt = lNow;
  } else if (lNow - lTransfer->MovedAt >
             std::chrono::milliseconds(OrDefault(lSelf->ReadTimeout()))) {
    lSelf->FTimedOut = true;
    return 1;
  }
  const int64_t lCount = lTransfer->Mode == wmRead ? aDlNow : aUlNow;
  // One event per new count, but not more often than every few milliseconds: curl calls back
  // for every block, and the listeners build texts.
  if (lTransfer->Events && lCount != lTransfer->Reported &&
      lNow - lTransfer->ReportedAt >= cWorkEventInterval) {
    lTransfer->Reported = lCount;
    lTransfer->ReportedAt = lNow;
    lSelf->DoWork(lTransfer->Mode, lCount);
  }
  // A request made inside the event above ends the transfer right here.
  return lSelf->FAbortRequested ? 1 : 0;
}

void TIdHTTP::Get(const QString& aUrl, const QString& aLocalFile) {
  TStdFile lFile(aLocalFile, "wb");
  if (!lFile.Get())
    throw EIdException(QStringLiteral("Cannot create \"") + aLocalFile + u'"');
  Prepare(aUrl);
  CURL* lCurl = Handle(FCurl);
  curl_easy_setopt(lCurl, CURLOPT_WRITEFUNCTION, nullptr); // curl's own fwrite
  curl_easy_setopt(lCurl, CURLOPT_WRITEDATA, lFile.Get());
  TTransfer lTransfer;
  FTransfer = &lTransfer;
  DoWorkBegin(wmRead, 0);
  try {
    Perform(QStringLiteral("Get ") + aUrl);
  } catch (...) {
    DoWorkEnd(wmRead);
    throw;
  }
  curl_off_t lAnnounced = -1;
  curl_off_t lReceived = 0;
  if (FCurl) {
    curl_easy_getinfo(Handle(FCurl), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &lAnnounced);
    curl_easy_getinfo(Handle(FCurl), CURLINFO_SIZE_DOWNLOAD_T, &lReceived);
  }
  // The last count always reaches the listeners, however fast the end came.
  if (lReceived != lTransfer.Reported)
    DoWork(wmRead, lReceived);
  const bool lClosed = lFile.Close();
  DoWorkEnd(wmRead);
  if (!lClosed)
    throw EIdException(QStringLiteral("Cannot write \"") + aLocalFile + u'"');
  if (lAnnounced >= 0 && lReceived != lAnnounced)
    throw EIdException(QStringLiteral("Get ") + aUrl +
                       QStringLiteral(": received %1 of %2 bytes").arg(lReceived).arg(lAnnounced));
}

QString TIdHTTP::GetText(const QString& aUrl) {
  QByteArray lText;
  Prepare(aUrl);
  curl_easy_setopt(Handle(FCurl), CURLOPT_WRITEFUNCTION, AppendToArray);
  curl_easy_setopt(Handle(FCurl), CURLOPT_WRITEDATA, &lText);
  TTransfer lTransfer;
  lTransfer.Events = false;
  FTransfer = &lTransfer;
  Perform(QStringLiteral("Get ") + aUrl);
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
  CURL* lCurl = Handle(FCurl);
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
  TTransfer lTransfer;
  lTransfer.Mode = wmWrite;
  FTransfer = &lTransfer;
  DoWorkBegin(wmWrite, lSize);
  try {
    Perform(QStringLiteral("Post ") + aUrl);
  } catch (...) {
    DoWorkEnd(wmWrite);
    throw;
  }
  curl_off_t lSent = 0;
  if (FCurl)
    curl_easy_getinfo(Handle(FCurl), CURLINFO_SIZE_UPLOAD_T, &lSent);
  if (lSent != lTransfer.Reported)
    DoWork(wmWrite, lSent);
  DoWorkEnd(wmWrite);
  return QString::fromUtf8(lResponse);
}
