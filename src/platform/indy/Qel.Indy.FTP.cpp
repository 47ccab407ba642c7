#include "Qel.Indy.FTP.h"

#include <QByteArray>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <curl/curl.h>

namespace {
constexpr long cUploadResponseSeconds = 60;
constexpr long cDownloadBufferSize = 512L * 1024L;
constexpr long cUploadBufferSize = 2L * 1024L * 1024L;

// Header lines of commands without a body go nowhere.
size_t Discard(char*, size_t aSize, size_t aCount, void*) {
  return aSize * aCount;
}

TCurlSlist Commands(const QStringList& aCommands) {
  curl_slist* lList = nullptr;
  for (const QString& lCommand : aCommands)
    lList = curl_slist_append(lList, lCommand.toUtf8().constData());
  return TCurlSlist(lList);
}
} // namespace

TIdFTP::TIdFTP() : TIdCurlConnection({.TransferConnects = false, .WatchReadTimeout = false}) {}

TIdFTP::~TIdFTP() {
  Release();
}

void TIdFTP::Released() {
  FDirs.clear();
}

QString TIdFTP::Url(const QString& aName, bool aIsDirectory) const {
  // "%2F" first makes curl change to the server's root, so every request names its path in
  // full and never depends on where the previous one left the connection.
  QString lResult = QStringLiteral("ftp://") + TIdTCPClient::BracketedHost(FHost) + u':' +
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
  EnsureCurl();
  CURL* lCurl = Curl();
  StartRequest();
  const QByteArray lUrl = aUrl.toUtf8();
  const QByteArray lUser = FUsername.toUtf8();
  const QByteArray lPassword = FPassword.toUtf8();
  curl_easy_setopt(lCurl, CURLOPT_URL, lUrl.constData()); // curl copies strings
  curl_easy_setopt(lCurl, CURLOPT_USERNAME, lUser.constData());
  curl_easy_setopt(lCurl, CURLOPT_PASSWORD, lPassword.constData());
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

void TIdFTP::Connect() {
  if (Busy())
    throw EIdException(QStringLiteral("Connect: a transfer is running"));
  Release();
  Prepare(QStringLiteral("ftp://") + TIdTCPClient::BracketedHost(FHost) + u':' +
          QString::number(FPort) + u'/');
  curl_easy_setopt(Curl(), CURLOPT_NOBODY, 1L);
  try {
    Perform(QStringLiteral("Connect"));
  } catch (...) {
    Release();
    throw;
  }
  const char* lEntryPath = nullptr;
  curl_easy_getinfo(Curl(), CURLINFO_FTP_ENTRY_PATH, &lEntryPath);
  FDirs = QString::fromUtf8(lEntryPath ? lEntryPath : "/").split(u'/', Qt::SkipEmptyParts);
  SetConnected(true);
}

void TIdFTP::List(QStringList& aNames) {
  QByteArray lText;
  Prepare(Url(QString(), true));
  curl_easy_setopt(Curl(), CURLOPT_DIRLISTONLY, 1L);
  curl_easy_setopt(Curl(), CURLOPT_WRITEFUNCTION, AppendToArray);
  curl_easy_setopt(Curl(), CURLOPT_WRITEDATA, &lText);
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
  curl_easy_setopt(Curl(), CURLOPT_NOBODY, 1L);
  Perform(QStringLiteral("Size ") + aName);
  curl_off_t lSize = -1;
  curl_easy_getinfo(Curl(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &lSize);
  return lSize;
}

void TIdFTP::Get(const QString& aName, const QString& aLocalFile) {
  Download(Url(aName, false), QStringLiteral("Get ") + aName, aLocalFile);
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
  const TCurlSlist lRename =
      Commands({QStringLiteral("RNFR ") + lBase + lPart, QStringLiteral("RNTO ") + lBase + aName});
  Prepare(Url(lPart, false));
  CURL* lCurl = Curl();
  curl_easy_setopt(lCurl, CURLOPT_POSTQUOTE, lRename.get());
  // The server confirms an upload once it has read what is still on its way in the network's
  // buffers; on a slow line that takes longer than any command's answer should.
  curl_easy_setopt(lCurl, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                   std::max<long>(cUploadResponseSeconds, (OrDefault(ReadTimeout()) + 999) / 1000));
  curl_easy_setopt(lCurl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(lCurl, CURLOPT_READDATA, lFile.Get());
  curl_easy_setopt(lCurl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(lSize));
  Upload(QStringLiteral("Put ") + aName, lSize, [&] { RemoveQuietly(lBase + lPart); });
}

void TIdFTP::RemoveQuietly(const QString& aPath) {
  if (!Curl())
    return;
  const TCurlSlist lDelete = Commands({QStringLiteral("DELE ") + aPath});
  Prepare(Url(QString(), true));
  curl_easy_setopt(Curl(), CURLOPT_NOBODY, 1L);
  curl_easy_setopt(Curl(), CURLOPT_QUOTE, lDelete.get());
  curl_easy_perform(Curl()); // what is left when this fails, is a hidden file
  curl_easy_setopt(Curl(), CURLOPT_QUOTE, nullptr);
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
