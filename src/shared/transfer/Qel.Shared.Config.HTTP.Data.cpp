/*
 * Implements the HTTPS endpoint. HostUrl turns the host setting into a URL, GetURL appends the
 * home and the current path, and requests go through the TIdHTTP client from CreateClient.
 * ConnectInternal runs a connection test, and FConnected holds its result until DisconnectInternal
 * clears it. Listings are scraped from index pages: anchors are found, their href is pulled out
 * and decoded, and only plain names of the page's own folder are kept.
 */
#include "Qel.Shared.Config.HTTP.Data.h"

#include "Qel.Shared.Files.Data.h"
#include "Qel.Shared.Logging.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace {
const QString cSection = QStringLiteral("HTTP");
const QString cHttps = QStringLiteral("https");
// Older files carry the port 80 of plain HTTP; this endpoint speaks HTTPS only.
constexpr int32_t cOldDefaultPort = 80;

// The character an HTML entity stands for, or nothing for an unknown one.
QString DecodeEntity(const QString& aName) {
  if (aName.startsWith(u'#')) {
    bool lOk = false;
    const uint lCode = aName.startsWith(QStringLiteral("#x"), Qt::CaseInsensitive)
                           ? aName.mid(2).toUInt(&lOk, 16)
                           : aName.mid(1).toUInt(&lOk, 10);
    // Zero, values past the Unicode range and surrogate codes are rejected, so the reference stays
    // as literal text.
    if (!lOk || lCode == 0 || lCode > 0x10FFFF || (lCode >= 0xD800 && lCode <= 0xDFFF))
      return QString();
    const char32_t lChar = lCode;
    return QString::fromUcs4(&lChar, 1);
  }
  static const struct {
    const char* Name;
    char16_t Char;
  } cEntities[] = {{"amp", u'&'}, {"lt", u'<'}, {"gt", u'>'}, {"quot", u'"'}, {"apos", u'\''}};
  for (const auto& lEntity : cEntities)
    if (aName == QLatin1String(lEntity.Name))
      return QString(QChar(lEntity.Char));
  return QString();
}

// The text with its character references replaced; unknown ones stay as they are.
QString DecodeEntities(const QString& aText) {
  QString lResult;
  lResult.reserve(aText.size());
  for (qsizetype i = 0; i < aText.size(); ++i) {
    if (aText.at(i) == u'&') {
      const qsizetype lEnd = aText.indexOf(u';', i + 1);
      // The name must be 1 to 9 characters between "&" and ";", so a stray "&" far from any ";" is
      // copied through unchanged.
      if (lEnd > i + 1 && lEnd - i <= 10) {
        const QString lChar = DecodeEntity(aText.mid(i + 1, lEnd - i - 1));
        if (!lChar.isEmpty()) {
          lResult += lChar;
          i = lEnd;
          continue;
        }
      }
    }
    lResult += aText.at(i);
  }
  return lResult;
}

// The target of an anchor's tag text (what stands between "<a" and ">"), empty when none.
QString HrefOf(const QString& aTag) {
  // Static, so the pattern compiles once. It matches href after the start or after whitespace,
  // with double, single or no quotes: " href='x.zip'" captures x.zip in group 2.
  static const QRegularExpression cHref(
      QStringLiteral("(?:^|\\s)href\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"'>]+))"),
      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch lMatch = cHref.match(aTag);
  if (!lMatch.hasMatch())
    return QString();
  // Only one alternative can match; the others have capturedStart -1, so an empty quoted value
  // (href="") is still found and returned empty.
  for (int i = 1; i <= 3; ++i)
    if (lMatch.capturedStart(i) >= 0)
      return lMatch.captured(i);
  return QString();
}

// The name a link target stands for in the page's own folder, empty for every other link:
// one with a scheme, an absolute path, only a query or fragment, or a path with a folder.
QString NameOfHref(const QString& aHref) {
  QString lHref = DecodeEntities(aHref).trimmed();
  // Query and fragment are dropped first: "a.zip?v=2#top" becomes "a.zip".
  const auto lCut = std::find_if(lHref.cbegin(), lHref.cend(),
                                 [](QChar aChar) { return aChar == u'?' || aChar == u'#'; });
  lHref.truncate(lCut - lHref.cbegin());
  while (lHref.startsWith(QStringLiteral("./")))
    lHref.remove(0, 2);
  // A colon before any "/" marks a scheme, as in "http:" or "mailto:"; a colon after a slash, as
  // in "dir/a:b", is not taken for one here.
  const qsizetype lColon = lHref.indexOf(u':');
  if (lHref.isEmpty() || lHref.startsWith(u'/') ||
      (lColon >= 0 && (lHref.indexOf(u'/') < 0 || lColon < lHref.indexOf(u'/'))))
    return QString();
  // "sub/" becomes "sub", so folders list like files. Decoding follows the checks above, so
  // "a%2Fb" turns into "a/b" and is rejected below.
  while (lHref.endsWith(u'/'))
    lHref.chop(1);
  const QString lName = QUrl::fromPercentEncoding(lHref.toUtf8());
  if (lName.isEmpty() || lName == u"." || lName == u".." || lName.contains(u'/') ||
      lName.contains(u'\\') || lName.contains(QChar(0)))
    return QString();
  return lName;
}
} // namespace

TConfigHttpData::TConfigHttpData(TCreateKey, TFileData* aFile) : TConfigTCPData(aFile, cSection) {
  SetHost(QString::fromLatin1(cDefaultHost));
  SetPort(cDefaultPort);
}

TConfigHttpData::~TConfigHttpData() {
  Disconnect();
}

std::unique_ptr<TIdTCPConnection> TConfigHttpData::CreateClient() const {
  return std::make_unique<TIdHTTP>();
}

bool TConfigHttpData::GetConnected() const {
  return TConfigTCPData::GetConnected() && FConnected;
}

void TConfigHttpData::SetCaFile(const QString& aValue) {
  FCaFile = aValue;
  // Drop the tested connection; ConnectInternal is what hands FCaFile to the client.
  Disconnect();
}

QUrl TConfigHttpData::HostUrl() const {
  QString lHost = Host().trimmed();
  // A host without "://" gets ProtocolPrefix() in front, so QUrl parses it as a host and not as a
  // path.
  if (!lHost.contains(QStringLiteral("://")))
    lHost.prepend(ProtocolPrefix());
  QUrl lUrl(lHost);
  // The configured port applies only when the host names no port and the value is not 0, 80 or
  // 443: host "srv" with port 8443 gets ":8443", while port 80 adds nothing.
  if (lUrl.port() < 0 && Port() != 0 && Port() != cOldDefaultPort && Port() != cDefaultPort)
    lUrl.setPort(Port());
  return lUrl;
}

int TConfigHttpData::EffectivePort() const {
  return HostUrl().port(cDefaultPort);
}

QString TConfigHttpData::GetHostWithoutProtocol() const {
  return HostUrl().host();
}

QString TConfigHttpData::GetURL() const {
  QUrl lUrl = HostUrl();
  if (!lUrl.isValid())
    return ProtocolPrefix();
  QString lPath = lUrl.path(QUrl::FullyEncoded);
  if (!lPath.endsWith(u'/'))
    lPath += u'/';
  // Home may hold several levels ("a/b") and the path list holds one name per level. Each name is
  // encoded on its own, so "my file" becomes "my%20file/".
  const QStringList lParts = Home().split(u'/', Qt::SkipEmptyParts) + PathLst();
  for (const QString& lPart : lParts)
    lPath += QString::fromLatin1(QUrl::toPercentEncoding(lPart)) + u'/';
  lUrl.setPath(lPath, QUrl::StrictMode);
  lUrl.setQuery(QString());
  lUrl.setFragment(QString());
  return lUrl.toString(QUrl::FullyEncoded);
}

bool TConfigHttpData::GetCon(TIdHTTP*& aHTTP) {
  TIdTCPConnection* lCon = nullptr;
  const bool lResult = TConfigTCPData::GetCon(lCon);
  aHTTP = static_cast<TIdHTTP*>(lCon);
  return lResult;
}

bool TConfigHttpData::ConnectInternal() {
  TIdHTTP* lHTTP = HTTP();
  if (!lHTTP)
    return false;
  // Called for a client just made: whatever an earlier test found is void.
  FConnected = false;
  lHTTP->SetUsername(GetUserName());
  lHTTP->SetPassword(GetPassword());
  lHTTP->SetBearerToken(QString::fromLatin1(cBearerToken));
  lHTTP->SetCaFile(FCaFile);
  const QUrl lUrl = HostUrl();
  if (!lUrl.isValid() || lUrl.scheme() != cHttps || lUrl.host().isEmpty()) {
    TLogging::Add(this, QStringLiteral("ConnectInternal"),
                  QStringLiteral("No https URL: \"") + Host() + u'"', ltError);
    return false;
  }
  try {
    lHTTP->ConnectTest(lUrl.host(), EffectivePort());
    // Set only after ConnectTest returns; an exception leaves it false and is logged, not
    // rethrown.
    FConnected = true;
  } catch (const std::exception& e) {
    FConnected = false;
    TLogging::Add(this, QStringLiteral("ConnectInternal"), e, false);
  }
  return FConnected;
}

bool TConfigHttpData::DisconnectInternal() {
  FConnected = false;
  return true;
}

bool TConfigHttpData::AbortActionInternal() {
  return Disconnect();
}

bool TConfigHttpData::GoToDirInternal(const QString&) {
  if (!Connect(false))
    return false;
  try {
    // The page body is discarded: the request only proves that the folder's index page loads, and
    // any error becomes false.
    HTTP()->GetText(GetURL());
    return true;
  } catch (const std::exception& e) {
    TLogging::Add(this, QStringLiteral("GetDirExistsInternal"), e, false);
    return false;
  }
}

bool TConfigHttpData::FilesAndDirectoriesInternal(QStringList& aList) {
  if (!Connect(false))
    return false;
  const QString lHtml = HTTP()->GetText(GetURL());
  aList.clear();
  return ExtractLinksFromHtml(lHtml, &aList);
}

bool TConfigHttpData::DownloadInternal(const QString& aFileName, TFileData* aFile) {
  if (!aFile || !Connect(false))
    return false;
  // A name with folders ("download/x.dat") keeps them; each part is encoded on its own.
  QStringList lParts = aFileName.split(u'/');
  for (QString& lPart : lParts)
    lPart = QString::fromLatin1(QUrl::toPercentEncoding(lPart));
  HTTP()->Get(BuildUrl(GetURL(), lParts.join(u'/'), false), aFile->FileName());
  return true;
}

bool TConfigHttpData::UploadInternal(const QString& aName, TFileData* aFile) {
  if (!aFile || !Connect(false))
    return false;
  // The form names the file as it is to be called on the server.
  const QString lResponse =
      HTTP()->PostFile(GetURL(), QString::fromLatin1(cUploadField), aFile->FileName(), aName,
                       QString::fromLatin1(cUploadContentType));
  TLogging::Add(this, QStringLiteral("UploadInternal"), lResponse, ltInformation);
  return true;
}

bool TConfigHttpData::ExtractLinksFromHtml(const QString& aHtml, QStringList* aLinks) {
  if (aHtml.isEmpty() || !aLinks)
    return false;
  // Every anchor, wherever it stands: servers put one per line, or several on one line.
  QSet<QString> lSeen(aLinks->cbegin(), aLinks->cend());
  qsizetype lPos = 0;
  while ((lPos = aHtml.indexOf(QStringLiteral("<a"), lPos, Qt::CaseInsensitive)) >= 0) {
    const qsizetype lStart = lPos + 2;
    if (lStart >= aHtml.size())
      break;
    // "<a" must be followed by whitespace, so "<abbr" and "<a>" are skipped, and the search
    // resumes just after them.
    if (!aHtml.at(lStart).isSpace()) {
      lPos = lStart;
      continue;
    }
    const qsizetype lEnd = aHtml.indexOf(u'>', lStart);
    if (lEnd < 0)
      break; // no tag is complete from here on
    // For example, <a href="sub/"> yields "sub", while <a href="../"> yields nothing.
    const QString lName = NameOfHref(HrefOf(aHtml.mid(lStart, lEnd - lStart)));
    if (!lName.isEmpty() && !lSeen.contains(lName)) {
      lSeen.insert(lName);
      aLinks->append(lName);
    }
    lPos = lEnd + 1;
  }
  return true;
}

bool TConfigHttpData::LoadFromIni(const QString& aSection, TIniFile* aIni) {
  if (!TConfigTCPData::LoadFromIni(aSection, aIni))
    return false;
  SetHost(aIni->ReadString(aSection, QStringLiteral("Host"), Host()));
  // The port defaults to the current value, which is 443 after construction; an old file holding
  // 80 still works because HostUrl ignores 80.
  SetPort(aIni->ReadInteger(aSection, QStringLiteral("Port"), Port()));
  return true;
}

bool TConfigHttpData::SaveToIni(const QString& aSection, TIniFile* aIni) {
  if (!TConfigTCPData::SaveToIni(aSection, aIni))
    return false;
  aIni->WriteString(aSection, QStringLiteral("Host"), Host());
  aIni->WriteInteger(aSection, QStringLiteral("Port"), Port());
  return true;
}
