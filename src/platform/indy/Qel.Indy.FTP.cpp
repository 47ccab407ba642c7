#include "Qel.Indy.FTP.h"

#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <curl/curl.h>
#include <memory>
#include <type_traits>

// The progress callback is declared in the header without curl's types.
static_assert(std::is_same_v<curl_off_t, int64_t>);

namespace {
constexpr std::chrono::milliseconds cWorkEventInterval(20);
constexpr long cUploadResponseSeconds = 60;
constexpr long cDownloadBufferSize = 512L * 1024L;
constexpr long cUploadBufferSize = 2L * 1024L * 1024L;

CURL* Handle(void* aCurl) {
  return static_cast<CURL*>(aCurl);
}

// Header lines of commands without a body go nowhere.
size_t Discard(char*, size_t aSize, size_t aCount, void*) {
  return aSize * aCount;
}

size_t AppendToArray(char* aData, size_t aSize, size_t aCount, void* aArray) {
  static_cast<QByteArray*>(aArray)->append(aData, static_cast<qsizetype>(aSize * aCount));
  return aSize * aCount;
}

QString BracketedHost(const QString& aHost) {
  return aHost.contains(u':') && !aHost.startsWith(u'[') ? u'[' + aHost + u']' : aHost;
}

struct TSlistFree {
  void operator()(curl_slist* aList) const { curl_slist_free_all(aList); }
};
using TSlist = std::unique_ptr<curl_slist, TSlistFree>;

TSlist Commands(const QStringList& aCommands) {
  curl_slist* lList = nullptr;
  for (const QString& lCommand : aCommands)
    lList = curl_slist_append(lList, lCommand.toUtf8().constData());
  return TSlist(lList);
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

struct TIdFTP::TTransfer {
  TWorkMode Mode = wmRead;
  int64_t Reported = -1;
  std::chrono::steady_clock::time_point ReportedAt;
};

TIdFTP::TIdFTP() = default;

TIdFTP::~TIdFTP() {
  Release();
}

void TIdFTP::Release() {
  if (FCurl)
    curl_easy_cleanup(Handle(FCurl));
  FCurl = nullptr;
  FConnected = false;
  FDirs.clear();
}

void TIdFTP::Check(int aCode, const QString& aWhat) {
  if (aCode == CURLE_OK)
    return;
  const QString lReason = QString::fromUtf8(
      FErrorBuffer[0] ? FErrorBuffer : curl_easy_strerror(static_cast<CURLcode>(aCode)));
  if (aCode == CURLE_ABORTED_BY_CALLBACK)
    throw EIdAbortedTransfer(aWhat + QStringLiteral(": transfer aborted"));
  throw EIdException(aWhat + QStringLiteral(": ") + lReason);
}

QString TIdFTP::Url(const QString& aName, bool aIsDirectory) const {
  // "%2F" first makes curl change to the server's root, so every request names its path in
  // full and never depends on where the previous one left the connection.
  QString lResult = QStringLiteral("ftp://") + BracketedHost(FHost) + u':' +
                    QString::number(FPort) + QStringLiteral("/%2F");
  for (const QString& lDir : FDirs)
    lResult += u'/' + QString::fromLatin1(QUrl::toPercentEncoding(lDir));
  if (!aName.isEmpty())
    lResult += u'/' + QString::fromLatin1(QUrl::toPercentEncoding(aName));
  if (aIsDirectory)
    lResult += u'/';
  return lResult;
}

void TIdFTP::Prepare(const QString& aUrl) {
  if (!FCurl) {
    FCurl = curl_easy_init();
    if (!FCurl)
      throw EIdException(QStringLiteral("No curl handle"));
  }
  CURL* lCurl = Handle(FCurl);
  FErrorBuffer[0] = 0;
  const QByteArray lUrl = aUrl.toUtf8();
  const QByteArray lUser = FUsername.toUtf8();
  const QByteArray lPassword = FPassword.toUtf8();
  curl_easy_setopt(lCurl, CURLOPT_URL, lUrl.constData()); // curl copies strings
  curl_easy_setopt(lCurl, CURLOPT_USERNAME, lUser.constData());
  curl_easy_setopt(lCurl, CURLOPT_PASSWORD, lPassword.constData());
  curl_easy_setopt(lCurl, CURLOPT_ERRORBUFFER, FErrorBuffer);
  curl_easy_setopt(lCurl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(lCurl, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
  curl_easy_setopt(lCurl, CURLOPT_FTP_USE_EPSV, 1L);
  curl_easy_setopt(lCurl, CURLOPT_USE_SSL,
                   static_cast<long>(FUseTls ? CURLUSESSL_ALL : CURLUSESSL_NONE));
  curl_easy_setopt(lCurl, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(OrDefault(ConnectTimeout())));
  // The read time-out: the transfer gives up when less than one byte per second moved for
  // that long, and a server that does not answer a command within it is given up as well.
  const long lReadSeconds = (OrDefault(ReadTimeout()) + 999) / 1000;
  curl_easy_setopt(lCurl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(lCurl, CURLOPT_LOW_SPEED_TIME, lReadSeconds);
  curl_easy_setopt(lCurl, CURLOPT_SERVER_RESPONSE_TIMEOUT, lReadSeconds);
  curl_easy_setopt(lCurl, CURLOPT_NOBODY, 0L);
  curl_easy_setopt(lCurl, CURLOPT_UPLOAD, 0L);
  curl_easy_setopt(lCurl, CURLOPT_DIRLISTONLY, 0L);
  curl_easy_setopt(lCurl, CURLOPT_WRITEFUNCTION, Discard);
  curl_easy_setopt(lCurl, CURLOPT_WRITEDATA, nullptr);
  curl_easy_setopt(lCurl, CURLOPT_READFUNCTION, nullptr);
  curl_easy_setopt(lCurl, CURLOPT_READDATA, stdin);
  curl_easy_setopt(lCurl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(-1));
  curl_easy_setopt(lCurl, CURLOPT_NOPROGRESS, 1L);
  curl_easy_setopt(lCurl, CURLOPT_QUOTE, nullptr);
  curl_easy_setopt(lCurl, CURLOPT_POSTQUOTE, nullptr);
  curl_easy_setopt(lCurl, CURLOPT_BUFFERSIZE, cDownloadBufferSize);
  curl_easy_setopt(lCurl, CURLOPT_UPLOAD_BUFFERSIZE, cUploadBufferSize);
}

void TIdFTP::Perform(const QString& aWhat) {
  FBusy = true;
  const CURLcode lCode = curl_easy_perform(Handle(FCurl));
  FBusy = false;
  FTransfer = nullptr;
  const bool lDisconnect = FDisconnectRequested;
  FAbortRequested = false;
  FDisconnectRequested = false;
  if (lDisconnect)
    Release();
  Check(lCode, aWhat);
}

void TIdFTP::Connect() {
  if (FBusy)
    throw EIdException(QStringLiteral("Connect: a transfer is running"));
  Release();
  FDisconnectRequested = false;
  Prepare(QStringLiteral("ftp://") + BracketedHost(FHost) + u':' + QString::number(FPort) + u'/');
  curl_easy_setopt(Handle(FCurl), CURLOPT_NOBODY, 1L);
  try {
    Perform(QStringLiteral("Connect"));
  } catch (...) {
    Release();
    throw;
  }
  const char* lEntryPath = nullptr;
  curl_easy_getinfo(Handle(FCurl), CURLINFO_FTP_ENTRY_PATH, &lEntryPath);
  FDirs = QString::fromUtf8(lEntryPath ? lEntryPath : "/").split(u'/', Qt::SkipEmptyParts);
  FConnected = true;
}

void TIdFTP::Disconnect() {
  if (FBusy) {
    // Freeing the handle now would pull it from under the transfer that called us.
    FAbortRequested = true;
    FDisconnectRequested = true;
    return;
  }
  Release();
}

void TIdFTP::Abort() {
  if (FBusy)
    FAbortRequested = true;
}

void TIdFTP::List(QStringList& aNames) {
  QByteArray lText;
  Prepare(Url(QString(), true));
  curl_easy_setopt(Handle(FCurl), CURLOPT_DIRLISTONLY, 1L);
  curl_easy_setopt(Handle(FCurl), CURLOPT_WRITEFUNCTION, AppendToArray);
  curl_easy_setopt(Handle(FCurl), CURLOPT_WRITEDATA, &lText);
  Perform(QStringLiteral("List"));
  aNames.clear();
  for (const QByteArray& lLine : lText.split('\n')) {
    const QString lName = QString::fromUtf8(lLine).remove(u'\r');
    if (!lName.isEmpty() && lName != u"." && lName != u"..")
      aNames << lName;
  }
}

int64_t TIdFTP::Size(const QString& aName) {
  Prepare(Url(aName, false));
  curl_easy_setopt(Handle(FCurl), CURLOPT_NOBODY, 1L);
  Perform(QStringLiteral("Size ") + aName);
  curl_off_t lSize = -1;
  curl_easy_getinfo(Handle(FCurl), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &lSize);
  return lSize;
}

int TIdFTP::ProgressCallback(void* aClient, int64_t aDlTotal, int64_t aDlNow, int64_t aUlTotal,
                             int64_t aUlNow) {
  (void)aDlTotal;
  (void)aUlTotal;
  auto* lSelf = static_cast<TIdFTP*>(aClient);
  TTransfer* lTransfer = lSelf->FTransfer;
  if (!lTransfer)
    return 0;
  const int64_t lCount = lTransfer->Mode == wmRead ? aDlNow : aUlNow;
  // One event per new count, but not more often than every few milliseconds: curl calls back
  // for every block, and the listeners build texts.
  const auto lNow = std::chrono::steady_clock::now();
  if (lCount != lTransfer->Reported && lNow - lTransfer->ReportedAt >= cWorkEventInterval) {
    lTransfer->Reported = lCount;
    lTransfer->ReportedAt = lNow;
    lSelf->DoWork(lTransfer->Mode, lCount);
  }
  // A request made inside the event above ends the transfer right here.
  return lSelf->FAbortRequested ? 1 : 0;
}

void TIdFTP::Get(const QString& aName, const QString& aLocalFile) {
  TStdFile lFile(aLocalFile, "wb");
  if (!lFile.Get())
    throw EIdException(QStringLiteral("Cannot create \"") + aLocalFile + u'"');
  Prepare(Url(aName, false));
  CURL* lCurl = Handle(FCurl);
  curl_easy_setopt(lCurl, CURLOPT_WRITEFUNCTION, nullptr); // curl's own fwrite
  curl_easy_setopt(lCurl, CURLOPT_WRITEDATA, lFile.Get());
  curl_easy_setopt(lCurl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(lCurl, CURLOPT_XFERINFOFUNCTION, ProgressCallback);
  curl_easy_setopt(lCurl, CURLOPT_XFERINFODATA, this);
  TTransfer lTransfer{wmRead, -1, {}};
  FTransfer = &lTransfer;
  DoWorkBegin(wmRead, 0);
  try {
    Perform(QStringLiteral("Get ") + aName);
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
    throw EIdException(QStringLiteral("Get ") + aName +
                       QStringLiteral(": received %1 of %2 bytes").arg(lReceived).arg(lAnnounced));
}

void TIdFTP::Put(const QString& aLocalFile, const QString& aName) {
  TStdFile lFile(aLocalFile, "rb");
  if (!lFile.Get())
    throw EIdException(QStringLiteral("Cannot open \"") + aLocalFile + u'"');
  std::fseek(lFile.Get(), 0, SEEK_END);
  const long lSize = std::ftell(lFile.Get());
  std::fseek(lFile.Get(), 0, SEEK_SET);
  // Stored under a hidden name first and renamed when complete: a transfer that fails or is
  // aborted leaves neither a cut file nor a cut-short copy of the one it was to replace.
  const QString lDir = RetrieveCurrentDir();
  const QString lBase = lDir.endsWith(u'/') ? lDir : lDir + u'/';
  const QString lPart = u'.' + aName + QStringLiteral(".part");
  const TSlist lRename =
      Commands({QStringLiteral("RNFR ") + lBase + lPart, QStringLiteral("RNTO ") + lBase + aName});
  Prepare(Url(lPart, false));
  CURL* lCurl = Handle(FCurl);
  curl_easy_setopt(lCurl, CURLOPT_POSTQUOTE, lRename.get());
  // The server confirms an upload once it has read what is still on its way in the network's
  // buffers; on a slow line that takes longer than any command's answer should.
  curl_easy_setopt(lCurl, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                   std::max<long>(cUploadResponseSeconds, (OrDefault(ReadTimeout()) + 999) / 1000));
  curl_easy_setopt(lCurl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(lCurl, CURLOPT_READDATA, lFile.Get());
  curl_easy_setopt(lCurl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(lSize));
  curl_easy_setopt(lCurl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(lCurl, CURLOPT_XFERINFOFUNCTION, ProgressCallback);
  curl_easy_setopt(lCurl, CURLOPT_XFERINFODATA, this);
  TTransfer lTransfer{wmWrite, -1, {}};
  FTransfer = &lTransfer;
  DoWorkBegin(wmWrite, lSize);
  try {
    Perform(QStringLiteral("Put ") + aName);
  } catch (...) {
    DoWorkEnd(wmWrite);
    RemoveQuietly(lBase + lPart);
    throw;
  }
  curl_off_t lSent = 0;
  if (FCurl)
    curl_easy_getinfo(Handle(FCurl), CURLINFO_SIZE_UPLOAD_T, &lSent);
  if (lSent != lTransfer.Reported)
    DoWork(wmWrite, lSent);
  DoWorkEnd(wmWrite);
}

void TIdFTP::RemoveQuietly(const QString& aPath) {
  if (!FCurl)
    return;
  const TSlist lDelete = Commands({QStringLiteral("DELE ") + aPath});
  Prepare(Url(QString(), true));
  curl_easy_setopt(Handle(FCurl), CURLOPT_NOBODY, 1L);
  curl_easy_setopt(Handle(FCurl), CURLOPT_QUOTE, lDelete.get());
  curl_easy_perform(Handle(FCurl)); // what is left when this fails, is a hidden file
  curl_easy_setopt(Handle(FCurl), CURLOPT_QUOTE, nullptr);
}

void TIdFTP::ChangeDir(const QString& aDir) {
  FDirs << aDir;
  try {
    QStringList lNames;
    List(lNames);
  } catch (...) {
    if (!FDirs.isEmpty())
      FDirs.removeLast();
    throw;
  }
}

void TIdFTP::ChangeDirUp() {
  if (!FDirs.isEmpty())
    FDirs.removeLast();
}

QString TIdFTP::RetrieveCurrentDir() const {
  return u'/' + FDirs.join(u'/');
}
