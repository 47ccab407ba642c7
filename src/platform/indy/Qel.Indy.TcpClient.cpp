/*
 * Tests whether the network can be reached, without sending any request: a curl connect-only
 * attempt to a host and port, and a search of a Linux-style route table for a default route that
 * is up. Host literals are bracketed for URLs, and no state is kept between calls.
 */
#include "Qel.Indy.TcpClient.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <curl/curl.h>
#include <memory>

namespace {
struct TCurlFree {
  void operator()(CURL* aCurl) const { curl_easy_cleanup(aCurl); }
};
} // namespace

// Brackets an IPv6 literal for use in a URL: "::1" becomes "[::1]", while "[::1]" and
// "example.org" stay as given.
QString TIdTCPClient::BracketedHost(const QString& aHost) {
  return aHost.contains(u':') && !aHost.startsWith(u'[') ? u'[' + aHost + u']' : aHost;
}

bool TIdTCPClient::ConnectTest(const QString& aHost, int aPort, int aTimeoutMs, QString& aError) {
  const std::unique_ptr<CURL, TCurlFree> lCurl(curl_easy_init());
  if (!lCurl) {
    aError = QStringLiteral("No curl handle");
    return false;
  }
  char lErrorBuffer[CURL_ERROR_SIZE] = {};
  // The scheme only picks curl's code path; with CONNECT_ONLY nothing is sent.
  const QByteArray lUrl =
      (QStringLiteral("http://") + BracketedHost(aHost) + u':' + QString::number(aPort) + u'/')
          .toUtf8();
  curl_easy_setopt(lCurl.get(), CURLOPT_URL, lUrl.constData());
  curl_easy_setopt(lCurl.get(), CURLOPT_CONNECT_ONLY, 1L);
  curl_easy_setopt(lCurl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(lCurl.get(), CURLOPT_ERRORBUFFER, lErrorBuffer);
  // A zero or negative time-out falls back to TIdTCPConnection::cDefaultTimeout.
  curl_easy_setopt(
      lCurl.get(), CURLOPT_CONNECTTIMEOUT_MS,
      static_cast<long>(aTimeoutMs > 0 ? aTimeoutMs : TIdTCPConnection::cDefaultTimeout));
  const CURLcode lCode = curl_easy_perform(lCurl.get());
  if (lCode == CURLE_OK)
    return true;
  // Uses curl's detailed text when it wrote one, else the generic text for the code.
  aError = QString::fromUtf8(lErrorBuffer[0] ? lErrorBuffer : curl_easy_strerror(lCode));
  return false;
}

bool TIdTCPClient::HasDefaultRoute(const QString& aRouteFile) {
  // An empty path reads the kernel's table; a file that cannot be opened counts as no default
  // route.
  QFile lFile(aRouteFile.isEmpty() ? QStringLiteral("/proc/net/route") : aRouteFile);
  if (!lFile.open(QIODevice::ReadOnly | QIODevice::Text))
    return false;
  constexpr unsigned cRouteUp = 0x1;
  // Iface Destination Gateway Flags ...; the destination 00000000 is the default route.
  lFile.readLine();
  while (!lFile.atEnd()) {
    const QStringList lColumns =
        QString::fromLatin1(lFile.readLine())
            .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    bool lOk = false;
    // The flags column is hex; a row whose flags do not parse leaves lOk false and does not count.
    if (lColumns.size() > 3 && lColumns.at(1) == u"00000000" &&
        (lColumns.at(3).toUInt(&lOk, 16) & cRouteUp) && lOk)
      return true;
  }
  return false;
}
