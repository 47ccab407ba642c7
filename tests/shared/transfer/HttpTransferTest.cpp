// The HTTP endpoint and the update configuration file against real servers on 127.0.0.1: the
// https server of the tests (certificates of a CA made for the test), the pyftpdlib server,
// and ports nobody listens on.
#include "Qel.Rtl.IniFiles.h"
#include "Qel.Shared.Config.Data.h"
#include "Qel.Shared.Config.FTP.Data.h"
#include "Qel.Shared.Config.FileSystem.Data.h"
#include "Qel.Shared.Config.HTTP.Data.h"
#include "Qel.Shared.Files.Data.h"
#include "Qel.Shared.Paths.Data.h"
#include "Qel.Shared.PathsAndFiles.h"
#include "QelFtpServer.h"
#include "QelHttpsServer.h"
#include "QelLogCapture.h"
#include "QelServiceTest.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const TTestCertificates& Certificates() {
  static const TTestCertificates lCertificates(QStringLiteral("Qel Test CA"));
  return lCertificates;
}

// A loopback port nobody listens on (taken and given back).
int ClosedPort() {
  const int lSocket = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in lAddress{};
  lAddress.sin_family = AF_INET;
  lAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t lLength = sizeof(lAddress);
  int lPort = 0;
  if (bind(lSocket, reinterpret_cast<sockaddr*>(&lAddress), lLength) == 0 &&
      getsockname(lSocket, reinterpret_cast<sockaddr*>(&lAddress), &lLength) == 0)
    lPort = ntohs(lAddress.sin_port);
  close(lSocket);
  return lPort;
}

QByteArray ReadAll(const QString& aFileName) {
  QFile lFile(aFileName);
  return lFile.open(QIODevice::ReadOnly) ? lFile.readAll() : QByteArray();
}

class HttpTransfer : public TServiceTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(Certificates().Valid()) << Certificates().Error().toStdString();
    ASSERT_TRUE(FServer.Running());
  }
  TFileData* Ini(const QByteArray& aContent) {
    const QString lName = FFolder->WriteFile(QStringLiteral("Conf/transfer.ini"), aContent);
    return TPathsAndFiles::AddFile(lName, true, false);
  }
  // An HTTP endpoint for aHost that trusts the test CA.
  std::unique_ptr<TConfigHttpData> Http(const QString& aHost, const QByteArray& aMore = {}) {
    auto lHttp = TIniData::Create<TConfigHttpData>(
        Ini("[HTTP]\nHost=" + aHost.toUtf8() + "\nTimeout=3000\n" + aMore));
    lHttp->SetCaFile(Certificates().CaFile());
    return lHttp;
  }
  static QString DownloadFolder() {
    return TPathsAndFiles::Instance()->PathLst()->GetPath(ptDownload)->Path();
  }
  static QString ArchiveFolder() {
    return TPathsAndFiles::Instance()->PathLst()->GetPath(ptArchive)->Path();
  }
  TFileData* LocalFile(const QString& aName, const QByteArray& aContent) {
    return TPathsAndFiles::AddFile(FFolder->WriteFile(QStringLiteral("Local/") + aName, aContent),
                                   true, false);
  }
  QString WriteLocalDownload(const QString& aName, const QByteArray& aContent) {
    const QString lName = DownloadFolder() + aName;
    FFolder->WriteFile(lName.mid(FFolder->Root().size()), aContent);
    return lName;
  }

  THttpsServer FServer{Certificates()};
  TLogCapture FLog;
};

// --- hosts, ports and URLs -----------------------------------------------------------------

// The host is read as a URL: its port and path count, a bare name gets https and the scheme's
// port; the configured port counts when the host names none (0 and the old default 80 mean
// the scheme's port).
TEST_F(HttpTransfer, HostsPortsAndUrls) {
  const struct {
    const char* Host;
    int32_t Port;
    const char* Home;
    const char* HostOnly;
    int EffectivePort;
    const char* Url;
  } cCases[] = {
      {"https://h:8443/x", 80, "", "h", 8443, "https://h:8443/x/"},
      {"https://h:8443/x/", 9000, "pub", "h", 8443, "https://h:8443/x/pub/"},
      {"h", 80, "", "h", 443, "https://h/"},
      {"h", 0, "a/b", "h", 443, "https://h/a/b/"},
      {"https://h/base", 8080, "", "h", 8080, "https://h:8080/base/"},
      {"https://10.1.2.3/", 443, "my files", "10.1.2.3", 443, "https://10.1.2.3/my%20files/"},
      {"https://[::1]:9443/", 80, "", "::1", 9443, "https://[::1]:9443/"},
  };
  auto lHttp = Http(QString());
  for (const auto& lCase : cCases) {
    lHttp->SetHost(QString::fromLatin1(lCase.Host));
    lHttp->SetPort(lCase.Port);
    lHttp->SetHome(QString::fromLatin1(lCase.Home));
    EXPECT_EQ(lHttp->HostWithoutProtocol(), QString::fromLatin1(lCase.HostOnly)) << lCase.Host;
    EXPECT_EQ(lHttp->EffectivePort(), lCase.EffectivePort) << lCase.Host;
    EXPECT_EQ(lHttp->GetURL(), QString::fromLatin1(lCase.Url)) << lCase.Host;
  }
  // The default host is a placeholder that nothing ever resolves.
  auto lDefault = TIniData::Create<TConfigHttpData>(Ini(""));
  EXPECT_EQ(lDefault->Host(), QString::fromLatin1(TConfigHttpData::cDefaultHost));
  EXPECT_EQ(lDefault->Port(), 443);
  EXPECT_FALSE(lDefault->Connect(false));
  EXPECT_TRUE(FLog.Contains(ltError, QStringLiteral("is a placeholder, no host to reach")));
}

// The connection test goes to the port of the URL (not to 80), with the TLS handshake: a
// server on a non-default port with a path in the host URL serves the endpoint; a server whose
// CA is not trusted, a closed port and a plain-http host are refused, each quickly.
TEST_F(HttpTransfer, ConnectionTest) {
  FServer.WriteFile(QStringLiteral("base/one.txt"), "one");
  auto lHttp = Http(FServer.Url(QStringLiteral("base")));
  ASSERT_TRUE(lHttp->Connect(false));
  EXPECT_TRUE(lHttp->Connected());
  TIdHTTP* lClient = nullptr;
  EXPECT_TRUE(lHttp->GetCon(lClient));
  ASSERT_NE(lClient, nullptr);
  QStringList lList;
  ASSERT_TRUE(lHttp->FilesAndDirectories(&lList));
  EXPECT_EQ(lList, QStringList{QStringLiteral("one.txt")});
  EXPECT_TRUE(lHttp->Disconnect());
  EXPECT_FALSE(lHttp->Connected());

  const TTestCertificates lOtherCa(QStringLiteral("Qel Other CA"));
  ASSERT_TRUE(lOtherCa.Valid());
  const THttpsServer lOther(lOtherCa);
  QElapsedTimer lTimer;
  lTimer.start();
  for (const QString& lHost :
       {lOther.Url(), QStringLiteral("https://127.0.0.1:%1/").arg(ClosedPort()),
        QStringLiteral("http://127.0.0.1:%1/").arg(FServer.Port())}) {
    lHttp->SetHost(lHost);
    EXPECT_FALSE(lHttp->Connect(false)) << lHost.toStdString();
    EXPECT_FALSE(lHttp->Connected());
  }
  EXPECT_LT(lTimer.elapsed(), 6000);
  EXPECT_TRUE(FLog.Contains(ltError, QStringLiteral("No https URL")));
}

// --- listing -------------------------------------------------------------------------------

// Index pages as nginx's autoindex and Apache's mod_autoindex write them, and the cases the
// old parser got wrong: shortened and escaped link texts, several anchors on one line,
// anchors after blanks, links that leave the folder.
TEST_F(HttpTransfer, ListingParser) {
  const QString cNginx = QStringLiteral(
      "<html>\r\n<head><title>Index of /pub/</title></head>\r\n<body>\r\n"
      "<h1>Index of /pub/</h1><hr><pre><a href=\"../\">../</a>\r\n"
      "<a href=\"Data/\">Data/</a>                                              "
      "13-Dec-2026 06:00                   -\r\n"
      "<a href=\"a%20rather%20long%20file%20name%20that%20nginx%20shortens.txt\">a rather long "
      "file name that nginx shortens...&gt;</a> 13-Dec-2026 06:00        7\r\n"
      "<a href=\"R%26D%20%3Cdraft%3E.txt\">R&amp;D &lt;draft&gt;.txt</a>  13-Dec-2026 06:00   9\r\n"
      "<a href=\"%C3%9Cbersicht.pdf\">Übersicht.pdf</a>  13-Dec-2026 06:00   12\r\n"
      "</pre><hr></body>\r\n</html>\r\n");
  const QString cApache = QStringLiteral(
      "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2 Final//EN\">\n<html>\n <head>\n"
      "  <title>Index of /pub</title>\n </head>\n <body>\n<h1>Index of /pub</h1>\n  <table>\n"
      "   <tr><th valign=\"top\"><img src=\"/icons/blank.gif\" alt=\"[ICO]\"></th>"
      "<th><a href=\"?C=N;O=D\">Name</a></th><th><a href=\"?C=M;O=A\">Last modified</a></th>"
      "<th><a href=\"?C=S;O=A\">Size</a></th></tr>\n"
      "<tr><td valign=\"top\"><img src=\"/icons/back.gif\" alt=\"[PARENTDIR]\"></td>"
      "<td><a href=\"/\">Parent Directory</a></td><td>&nbsp;</td></tr>\n"
      "<tr><td valign=\"top\"><img src=\"/icons/folder.gif\" alt=\"[DIR]\"></td>"
      "<td><a href=\"Data/\">Data/</a></td><td align=\"right\">2026-12-13 06:00  </td></tr>\n"
      "<tr><td valign=\"top\"><img src=\"/icons/text.gif\" alt=\"[TXT]\"></td>"
      "<td><a href=\"read%20me.txt\">read me.txt</a></td><td align=\"right\">2026-12-13 06:00"
      "  </td></tr>\n"
      "<tr><td><a HREF='setup.exe'>setup.exe</a></td></tr>\n"
      "   <tr><th colspan=\"5\"><hr></th></tr>\n</table>\n"
      "<address>Apache/2.4.57 (Debian) Server at 127.0.0.1 Port 443</address>\n</body></html>\n");
  const struct {
    const char* Name;
    QString Html;
    QStringList Expected;
  } cCases[] = {
      {"nginx",
       cNginx,
       {QStringLiteral("Data"), QStringLiteral("a rather long file name that nginx shortens.txt"),
        QStringLiteral("R&D <draft>.txt"), QStringLiteral("Übersicht.pdf")}},
      {"apache",
       cApache,
       {QStringLiteral("Data"), QStringLiteral("read me.txt"), QStringLiteral("setup.exe")}},
      {"one anchor per line",
       QStringLiteral("<a href=\"x/\">x/</a>\n<a href=\"y.zip\">y.zip</a>\n"),
       {QStringLiteral("x"), QStringLiteral("y.zip")}},
      {"several on a line, blanks before",
       QStringLiteral("  <a href=\"a.txt\">a</a> <A Href=b.txt>b</A><a\nhref='c.txt'>c</a>"),
       {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")}},
      {"links that leave the folder",
       QStringLiteral("<a href=\"https://other.example/x\">x</a><a href=\"/abs/y\">y</a>"
                      "<a href=\"sub/z\">z</a><a href=\"..%2F..%2Fetc\">e</a>"
                      "<a href=\"a%5Cb\">b</a><a href=\"%2e%2e\">up</a><a href=\"./\">here</a>"
                      "<a href=\"mailto:me@example.invalid\">m</a><a href=\"#top\">t</a>"
                      "<a href=\"ok.txt?download=1\">ok</a><a name=\"n\">n</a>"
                      "<a href=\"ok.txt\">again</a><abbr href=\"no.txt\">no</abbr>"),
       {QStringLiteral("ok.txt")}},
      {"a tag that never ends", QStringLiteral("<a href=\"cut.txt\""), {}},
  };
  for (const auto& lCase : cCases) {
    QStringList lLinks;
    EXPECT_TRUE(TConfigHttpData::ExtractLinksFromHtml(lCase.Html, &lLinks)) << lCase.Name;
    EXPECT_EQ(lLinks, lCase.Expected) << lCase.Name;
  }
  QStringList lLinks;
  EXPECT_FALSE(TConfigHttpData::ExtractLinksFromHtml(QString(), &lLinks));
  EXPECT_FALSE(TConfigHttpData::ExtractLinksFromHtml(cNginx, nullptr));
}

// Listing, navigation and the case correction on the live server.
TEST_F(HttpTransfer, ListingAndNavigation) {
  FServer.WriteFile(QStringLiteral("pub/Data/README.txt"), "read me");
  FServer.WriteFile(QStringLiteral("pub/Data/a file with a name longer than fifty characters.txt"),
                    "long");
  FServer.WriteFile(QStringLiteral("pub/top.txt"), "top");
  auto lHttp = Http(FServer.Url(), "home=pub\n");
  QStringList lList;
  ASSERT_TRUE(lHttp->FilesAndDirectories(&lList));
  EXPECT_EQ(lList, (QStringList{QStringLiteral("Data"), QStringLiteral("top.txt")}));
  ASSERT_TRUE(lHttp->GoToDir(QStringLiteral("data")));
  EXPECT_EQ(lHttp->CurPath(), QStringLiteral("Data"));
  EXPECT_EQ(lHttp->GetURL(), FServer.Url(QStringLiteral("pub/Data/")));
  ASSERT_TRUE(lHttp->FilesAndDirectories(&lList));
  EXPECT_EQ(lList,
            (QStringList{QStringLiteral("README.txt"),
                         QStringLiteral("a file with a name longer than fifty characters.txt")}));
  TFileData* lFile = nullptr;
  ASSERT_TRUE(lHttp->Download(QStringLiteral("a file with a name longer than fifty characters.txt"),
                              lFile));
  EXPECT_EQ(ReadAll(lFile->FileName()), QByteArray("long"));
  EXPECT_FALSE(lHttp->GoToDir(QStringLiteral("missing")));
  EXPECT_EQ(lHttp->CurPath(), QStringLiteral("Data"));
  EXPECT_TRUE(lHttp->GoToDirUp());
  EXPECT_TRUE(lHttp->IsRoot());
  EXPECT_TRUE(lHttp->GoToPath(QStringLiteral("Data")));
  EXPECT_EQ(lHttp->CurPath(), QStringLiteral("Data"));
  EXPECT_TRUE(lHttp->GoToRoot());
  EXPECT_EQ(lHttp->GetURL(), FServer.Url(QStringLiteral("pub/")));
}

// --- transfers -----------------------------------------------------------------------------

// A download lands in the download folder and archives the local file it replaces. An error
// status, a body cut short and a redirect to plain http fail, and leave the local file as it
// was, without an archive copy; a name the listing does not show is still tried.
TEST_F(HttpTransfer, Download) {
  FServer.WriteFile(QStringLiteral("files/report.txt"), "new content");
  FServer.WriteFile(QStringLiteral("files/big.cut"), QByteArray(300000, 'n'));
  FServer.WriteFile(QStringLiteral("hidden/unlisted.txt"), "unlisted");
  auto lHttp = Http(FServer.Url(QStringLiteral("files/")));
  const QString lLocal = WriteLocalDownload(QStringLiteral("report.txt"), "old content");
  TFileData* lFile = nullptr;
  ASSERT_TRUE(lHttp->Download(QStringLiteral("report.txt"), lFile));
  EXPECT_EQ(lFile->FileName(), lLocal);
  EXPECT_EQ(ReadAll(lLocal), QByteArray("new content"));
  EXPECT_EQ(FilesBelow(ArchiveFolder()).size(), 1);
  EXPECT_TRUE(FLog.Contains(ltSuccess, QStringLiteral("Downloaded file 'report.txt' [11")));

  const QStringList lArchive = FilesBelow(ArchiveFolder());
  const struct {
    const char* Host;
    const char* Name;
  } cFailures[] = {{"files/", "report-missing.txt"},
                   {"status/", "500"},
                   {"files/", "big.cut"},
                   {"redirect-http/files/", "report.txt"}};
  for (const auto& lCase : cFailures) {
    const QString lName = QString::fromLatin1(lCase.Name);
    const QString lOld = WriteLocalDownload(lName, "good old copy");
    lHttp->SetHost(FServer.Url(QString::fromLatin1(lCase.Host)));
    EXPECT_FALSE(lHttp->Download(lName, lFile)) << lCase.Host << lCase.Name;
    EXPECT_EQ(lFile, nullptr);
    EXPECT_EQ(ReadAll(lOld), QByteArray("good old copy")) << lCase.Name;
  }
  EXPECT_EQ(FilesBelow(ArchiveFolder()), lArchive);
  EXPECT_TRUE(FilesBelow(TPathsAndFiles::Instance()->PathLst()->GetPath(ptTmp)->Path()).isEmpty());
  EXPECT_TRUE(FLog.Contains(ltError, QStringLiteral("Protocol")));

  // A redirect within https is followed.
  lHttp->SetHost(FServer.Url(QStringLiteral("redirect/files/")));
  EXPECT_TRUE(lHttp->Download(QStringLiteral("report.txt"), lFile));
  lHttp->SetHost(FServer.Url(QStringLiteral("hidden/")));
  lHttp->SetHome(QString());
  EXPECT_TRUE(lHttp->Download(QStringLiteral("unlisted.txt"), lFile));
}

// The multipart form: the field "file", the remote name as file name, the octet-stream type,
// and one Authorization header (the bearer token, or basic with the endpoint's credentials).
TEST_F(HttpTransfer, Upload) {
  FServer.WriteFile(QStringLiteral("in/taken.txt"), "server copy");
  auto lHttp = Http(FServer.Url(QStringLiteral("in/")));
  TFileData* lLocal = LocalFile(QStringLiteral("taken.txt"), "local copy");
  EXPECT_FALSE(lHttp->Upload(lLocal, QString()));
  EXPECT_TRUE(FLog.Contains(ltError, QStringLiteral("File already exists!")));
  EXPECT_EQ(FServer.ReadFile(QStringLiteral("in/taken.txt")), QByteArray("server copy"));
  ASSERT_TRUE(lHttp->Upload(lLocal, true));
  EXPECT_EQ(FServer.ReadFile(QStringLiteral("in/taken.txt")), QByteArray("local copy"));
  EXPECT_TRUE(FLog.Contains(ltInformation, QStringLiteral("Stored 1 file(s)")));
  QJsonObject lPost = FServer.Requests().constLast();
  QJsonObject lPart = lPost.value(QStringLiteral("parts")).toArray().at(0).toObject();
  EXPECT_EQ(lPart.value(QStringLiteral("field")).toString(), QStringLiteral("file"));
  EXPECT_EQ(lPart.value(QStringLiteral("filename")).toString(), QStringLiteral("taken.txt"));
  EXPECT_EQ(lPart.value(QStringLiteral("content_type")).toString(),
            QStringLiteral("application/octet-stream"));
  EXPECT_EQ(lPost.value(QStringLiteral("authorization")).toArray(),
            QJsonArray{QStringLiteral("Bearer QELLT")});

  lHttp->SetUserName(QStringLiteral("qel"));
  lHttp->SetPassword(QStringLiteral("secret"));
  lHttp->Disconnect();
  ASSERT_TRUE(lHttp->Upload(lLocal, QStringLiteral("other.txt")));
  EXPECT_EQ(FServer.ReadFile(QStringLiteral("in/other.txt")), QByteArray("local copy"));
  lPost = FServer.Requests().constLast();
  EXPECT_EQ(lPost.value(QStringLiteral("authorization")).toArray(),
            QJsonArray{QStringLiteral("Basic cWVsOnNlY3JldA==")});
  EXPECT_TRUE(FLog.Contains(ltSuccess, QStringLiteral("Uploaded file 'other.txt'")));
  // Disabled while connected and enabled again: the new client gets the settings again.
  lHttp->SetEnabled(false);
  lHttp->Disconnect();
  lHttp->SetEnabled(true);
  ASSERT_TRUE(lHttp->Upload(lLocal, true, QStringLiteral("third.txt")));
  EXPECT_EQ(FServer.Requests().constLast().value(QStringLiteral("authorization")).toArray(),
            QJsonArray{QStringLiteral("Basic cWVsOnNlY3JldA==")});
  lHttp->SetHost(FServer.Url(QStringLiteral("no-folder/")));
  EXPECT_FALSE(lHttp->Upload(lLocal, true));
}

// An abort asked for from the progress event ends the download and disconnects; the local
// file stays as it was; the read time-out follows the size during the transfer.
TEST_F(HttpTransfer, AbortDuringDownload) {
  FServer.WriteFile(QStringLiteral("large.bin"), QByteArray(60000000, 'l'));
  auto lHttp = Http(FServer.Url());
  const QString lOld = WriteLocalDownload(QStringLiteral("large.bin"), "old");
  lHttp->SetOnWork([&](TObject*, TWorkMode, int64_t aCount) {
    if (aCount > 100000)
      lHttp->AbortAction();
  });
  TFileData* lFile = nullptr;
  QElapsedTimer lTimer;
  lTimer.start();
  EXPECT_FALSE(lHttp->Download(QStringLiteral("large.bin"), lFile));
  EXPECT_LT(lTimer.elapsed(), 5000);
  EXPECT_EQ(ReadAll(lOld), QByteArray("old"));
  EXPECT_FALSE(lHttp->Connected());
  EXPECT_TRUE(FLog.Contains(ltWarning, QStringLiteral("Aborting current action ...")));
  lHttp->SetOnWork(nullptr);
  EXPECT_TRUE(lHttp->Download(QStringLiteral("large.bin"), lFile));
  EXPECT_EQ(QFileInfo(lOld).size(), 60000000);
}

// --- the update configuration file ---------------------------------------------------------

class UpdateConfig : public HttpTransfer {
protected:
  // The main configuration with the main HTTP endpoint on the test server.
  TConfigData* Config(const QString& aMainHost) {
    FFolder->WriteFile(QStringLiteral("Prog/Data/Qel_Test.ini"),
                       "[HTTP]\nHost=" + aMainHost.toUtf8() +
                           "\n[Update]\nConfigFile=download/qel_update_config.dat\n");
    TConfigData* lConfig = TPathsAndFiles::Instance()->GetConfig();
    lConfig->HTTPMain()->SetCaFile(Certificates().CaFile());
    static_cast<TConfigHttpData*>(lConfig->TcpLst()->Get(ctpHTTP))
        ->SetCaFile(Certificates().CaFile());
    return lConfig;
  }
  void ServeUpdateFile(const QByteArray& aContent) {
    FServer.WriteFile(QStringLiteral("download/qel_update_config.dat"),
                      "; marker-7d1e of the update file\n" + aContent);
  }
  // No file of the program folder holds the update file's text.
  void ExpectNoCopyLeft() {
    for (const QString& lName : FilesBelow(FFolder->Root()))
      EXPECT_FALSE(ReadAll(FFolder->Root() + lName).contains("marker-7d1e")) << lName.toStdString();
  }
};

// Each endpoint reads the section of its own protocol; the file is held only while it is
// read, owner-only, and never reaches the archive.
TEST_F(UpdateConfig, EachEndpointReadsItsOwnSection) {
  TFtpServer lFtpServer;
  ASSERT_TRUE(lFtpServer.Running());
  lFtpServer.WriteFile(QStringLiteral("incoming/ftp.txt"), "ftp");
  FServer.WriteFile(QStringLiteral("files/qel_lumo/http.txt"), "http");
  ServeUpdateFile("[FTP]\nhost=127.0.0.1\nPort=" + QByteArray::number(lFtpServer.Port()) +
                  "\nuser=qel\npwd=secret\nhome=incoming\n"
                  "[HTTP]\nHost=" +
                  FServer.Url(QStringLiteral("files")).toUtf8() + "\nuser=web\npwd=webpass\n");
  TConfigData* lConfig = Config(FServer.Url());

  // Loaded alone, the file is held until released; readable by the owner only.
  ASSERT_TRUE(lConfig->LoadUpdateConfigFile());
  TFileData* lFile = lConfig->UpdateConfigFile();
  ASSERT_NE(lFile, nullptr);
  const QString lName = lFile->FileName();
  struct stat lStat {};
  ASSERT_EQ(stat(lName.toLocal8Bit().constData(), &lStat), 0);
  EXPECT_EQ(lStat.st_mode & 0777, 0600U);
  EXPECT_TRUE(ReadAll(lName).contains("[HTTP]"));
  EXPECT_TRUE(
      FLog.Contains(ltSuccess, QStringLiteral("Loading 'download/qel_update_config.dat' from")));
  // Loaded again (as every reconnect does): the copy before is gone, not archived.
  ASSERT_TRUE(lConfig->LoadUpdateConfigFile());
  EXPECT_FALSE(QFile::exists(lName));
  lConfig->ReleaseUpdateConfigFile();
  EXPECT_EQ(lConfig->UpdateConfigFile(), nullptr);

  TConfigTCPData* lFtp = lConfig->GetTcp(ctpFTP);
  ASSERT_NE(lFtp, nullptr);
  EXPECT_EQ(lFtp->Port(), lFtpServer.Port());
  EXPECT_EQ(lFtp->GetUserName(), QStringLiteral("qel"));
  EXPECT_EQ(lFtp->Home(), QStringLiteral("incoming"));
  QStringList lList;
  ASSERT_TRUE(lFtp->GoToRoot());
  ASSERT_TRUE(lFtp->FilesAndDirectories(&lList));
  EXPECT_EQ(lList, QStringList{QStringLiteral("ftp.txt")});

  // The HTTP endpoint: its own host and credentials, not port 21 and the FTP log-in; an
  // empty home becomes "qel_lumo" when the server has that folder.
  auto* lHttp = static_cast<TConfigHttpData*>(lConfig->GetTcp(ctpHTTP));
  ASSERT_NE(lHttp, nullptr);
  EXPECT_EQ(lHttp->Host(), FServer.Url(QStringLiteral("files")));
  EXPECT_EQ(lHttp->EffectivePort(), FServer.Port());
  EXPECT_EQ(lHttp->GetUserName(), QStringLiteral("web"));
  EXPECT_EQ(lHttp->Home(), QStringLiteral("qel_lumo"));
  EXPECT_TRUE(
      FLog.Contains(ltWarning, QStringLiteral("Home was empty but a dir 'qel_lumo' exists")));
  EXPECT_TRUE(FLog.Contains(ltSuccess, QStringLiteral("Loading Config to HTTP")));
  TFileData* lDownloaded = nullptr;
  ASSERT_TRUE(lHttp->Download(QStringLiteral("http.txt"), lDownloaded));
  EXPECT_EQ(ReadAll(lDownloaded->FileName()), QByteArray("http"));

  EXPECT_EQ(lConfig->UpdateConfigFile(), nullptr);
  ExpectNoCopyLeft();
}

// A file with only the FTP section still serves the FTP endpoint; the HTTP endpoint keeps its
// own settings.
TEST_F(UpdateConfig, OnlyAnFtpSection) {
  TFtpServer lFtpServer;
  ASSERT_TRUE(lFtpServer.Running());
  ServeUpdateFile("[FTP]\nhost=127.0.0.1\nPort=" + QByteArray::number(lFtpServer.Port()) +
                  "\nuser=qel\npwd=secret\n");
  TConfigData* lConfig = Config(FServer.Url());
  auto* lHttp = static_cast<TConfigHttpData*>(lConfig->TcpLst()->Get(ctpHTTP));
  const QString lHttpHost = lHttp->Host();
  const int32_t lHttpPort = lHttp->Port();
  ASSERT_TRUE(lConfig->GetTcp(ctpFTP)->Connect(false));
  EXPECT_EQ(lConfig->GetTcp(ctpHTTP), lHttp);
  EXPECT_EQ(lHttp->Host(), lHttpHost);
  EXPECT_EQ(lHttp->Port(), lHttpPort);
  EXPECT_EQ(lHttp->GetUserName(), QString());
  ExpectNoCopyLeft();
}

// The first endpoint that connects, in the order FTP, HTTP, folder; failing fast when nothing
// listens.
TEST_F(UpdateConfig, FindActiveTcpConfig) {
  FServer.WriteFile(QStringLiteral("files/x.txt"), "x");
  const QByteArray lHttpSection =
      "[HTTP]\nHost=" + FServer.Url(QStringLiteral("files/")).toUtf8() + "\nhome=/\n";
  TFtpServer lFtpServer;
  ASSERT_TRUE(lFtpServer.Running());
  ServeUpdateFile("[FTP]\nhost=127.0.0.1\nPort=" + QByteArray::number(lFtpServer.Port()) +
                  "\nuser=qel\npwd=secret\n" + lHttpSection);
  TConfigData* lConfig = Config(FServer.Url());
  auto* lFolder = static_cast<TConfigFileSystemData*>(lConfig->TcpLst()->Get(ctpFileSystem));
  lFolder->SetHome(FFolder->Root() + QStringLiteral("no such folder"));
  TConfigTCPData* lActive = nullptr;
  ASSERT_TRUE(lConfig->FindActiveTcpConfig(lActive));
  EXPECT_EQ(lActive, lConfig->TcpLst()->Get(ctpFTP));
  EXPECT_TRUE(FLog.Contains(ltSuccess, QStringLiteral("Connected to FTP")));

  // The FTP server gone: the HTTP endpoint is next.
  ServeUpdateFile("[FTP]\nhost=127.0.0.1\nPort=" + QByteArray::number(ClosedPort()) + "\n" +
                  lHttpSection);
  lConfig->TcpLst()->Get(ctpFTP)->Disconnect();
  lConfig->TcpLst()->Get(ctpHTTP)->Disconnect();
  ASSERT_TRUE(lConfig->FindActiveTcpConfig(lActive));
  EXPECT_EQ(lActive, lConfig->TcpLst()->Get(ctpHTTP));
  EXPECT_TRUE(FLog.Contains(ltSuccess, QStringLiteral("Connected to HTTP")));

  // Nothing listens: the main endpoint's port is closed, so no update file comes, and the
  // endpoints' own hosts are closed ports too.
  lConfig->HTTPMain()->SetHost(QStringLiteral("https://127.0.0.1:%1/").arg(ClosedPort()));
  lConfig->TcpLst()->Get(ctpFTP)->SetPort(ClosedPort());
  lConfig->TcpLst()->Get(ctpHTTP)->SetHost(
      QStringLiteral("https://127.0.0.1:%1/").arg(ClosedPort()));
  FLog.Clear();
  QElapsedTimer lTimer;
  lTimer.start();
  EXPECT_FALSE(lConfig->FindActiveTcpConfig(lActive));
  EXPECT_LT(lTimer.elapsed(), 10000);
  EXPECT_EQ(lActive, nullptr);
  EXPECT_TRUE(FLog.Contains(ltError, QStringLiteral("Connected to None")));
  EXPECT_TRUE(FLog.Contains(ltError, QStringLiteral("Loading 'download/qel_update_config.dat'")));
  ExpectNoCopyLeft();
}

} // namespace
