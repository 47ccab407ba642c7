// Transfer endpoints against real servers on 127.0.0.1 (the pyftpdlib server of the tests,
// listening sockets of the test), real folders and the real ping program: the endpoint base,
// the FTP and folder endpoints, reachability and the main configuration's endpoint members.
#include "Qel.Rtl.IniFiles.h"
#include "Qel.Shared.Config.Data.h"
#include "Qel.Shared.Config.FTP.Data.h"
#include "Qel.Shared.Config.FileSystem.Data.h"
#include "Qel.Shared.Config.Updater.Data.h"
#include "Qel.Shared.Files.Data.h"
#include "Qel.Shared.Paths.Data.h"
#include "Qel.Shared.PathsAndFiles.h"
#include "Qel.Shared.StrFunc.h"
#include "Qel.Shared.TCP.Utils.h"
#include "QelFtpServer.h"
#include "QelLogCapture.h"
#include "QelServiceTest.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The logger writes double quotes as single ones and one blank for several; the texts below
// are the logged forms.

// A socket listening on a free loopback port; closed with the object.
class TLoopbackListener {
public:
  TLoopbackListener() : FSocket(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in lAddress{};
    lAddress.sin_family = AF_INET;
    lAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t lLength = sizeof(lAddress);
    // The && chain runs listen and getsockname only after bind succeeded, so a failed bind never
    // leaves a half-set port.
    if (bind(FSocket, reinterpret_cast<sockaddr*>(&lAddress), lLength) == 0 &&
        listen(FSocket, 4) == 0 &&
        getsockname(FSocket, reinterpret_cast<sockaddr*>(&lAddress), &lLength) == 0)
      FPort = ntohs(lAddress.sin_port);
  }
  // Closing the socket ends the listening, so the port is free again once the object is gone.
  ~TLoopbackListener() { close(FSocket); }
  // Copies are forbidden because two objects holding one descriptor would both close it in their
  // destructors.
  TLoopbackListener(const TLoopbackListener&) = delete;
  TLoopbackListener& operator=(const TLoopbackListener&) = delete;
  QString HostPort() const { return QStringLiteral("127.0.0.1:") + QString::number(FPort); }

private:
  // Descriptor from socket(). It is closed by the destructor even when bind or listen failed.
  int FSocket;
  // Stays 0 unless bind, listen and getsockname all succeeded.
  int FPort = 0;
};

// The listener lives only inside this function, so the returned address names a port this process
// has just given back. Nothing of the test listens there, which gives a refused connection without
// waiting for a time-out.
QString ClosedHostPort() {
  const TLoopbackListener lListener;
  return lListener.HostPort();
}

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one.
QByteArray ReadAll(const QString& aFileName) {
  QFile lFile(aFileName);
  return lFile.open(QIODevice::ReadOnly) ? lFile.readAll() : QByteArray();
}

// Collects the full paths of all files below aFolder, hidden ones included, in every subfolder.
// The order is the iterator's and is not sorted, so lists are compared only between two calls on
// the same folder.
QStringList FullNamesBelow(const QString& aFolder) {
  QStringList lResult;
  QDirIterator lIt(aFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (lIt.hasNext())
    lResult << lIt.next();
  return lResult;
}

// Fixture for the FTP, folder and configuration tests. FFolder, the temporary program tree, comes
// from TServiceTest, and FLog collects the log lines the tests check.
class Transfer : public TServiceTest {
protected:
  // Every call overwrites the one file Conf/transfer.ini, so only the latest content is on disk.
  // Tests that need two endpoints on the same content create both from one returned TFileData.
  TFileData* Ini(const QByteArray& aContent) {
    const QString lName = FFolder->WriteFile(QStringLiteral("Conf/transfer.ini"), aContent);
    return TPathsAndFiles::AddFile(lName, true, false);
  }
  // Absolute path of the download folder from the paths list; downloads land here, so tests place
  // "old" local copies here.
  static QString DownloadFolder() {
    return TPathsAndFiles::Instance()->PathLst()->GetPath(ptDownload)->Path();
  }
  // Archive folder, where a download moves the local file it replaces; tests compare its contents
  // before and after failures.
  static QString ArchiveFolder() {
    return TPathsAndFiles::Instance()->PathLst()->GetPath(ptArchive)->Path();
  }
  // An FTP endpoint for the server, logged in as aUser, with aHome.
  std::unique_ptr<TConfigFTPData> Ftp(const TFtpServer& aServer,
                                      const QString& aUser = QStringLiteral("qel"),
                                      const QString& aHome = QString()) {
    auto lFtp = TIniData::Create<TConfigFTPData>(
        Ini("[FTP]\nHost=127.0.0.1\nPort=" + QByteArray::number(aServer.Port()) +
            "\nhome=" + aHome.toUtf8() + "\nuser=" + aUser.toUtf8() + "\npwd=secret\n"));
    return lFtp;
  }
  // Writes the file below Local/, apart from the download folder, so an upload source never
  // collides with a downloaded copy.
  TFileData* LocalFile(const QString& aName, const QByteArray& aContent) {
    return TPathsAndFiles::AddFile(FFolder->WriteFile(QStringLiteral("Local/") + aName, aContent),
                                   true, false);
  }

  // Captures log lines so tests can check level, text and count; Clear resets it between phases.
  TLogCapture FLog;
};

// --- settings, URLs, INI -------------------------------------------------------------------

TEST_F(Transfer, SettersClampAndUrls) {
  // The clamp cases show that setters bound the values: port 70000 becomes 65535 and -1 becomes 0,
  // time-out 50 becomes 125 and 60000 becomes 10000. The file, by contrast, takes 50 and 60000 as
  // written (see TimeOutFromTheFile).
  auto lFtp = TIniData::Create<TConfigFTPData>(Ini(""));
  const struct {
    int32_t Port, StoredPort, TimeOut, StoredTimeOut;
  } cCases[] = {{70000, 65535, 50, 125}, {-1, 0, 60000, 10000}, {2121, 2121, 3000, 3000}};
  for (const auto& lCase : cCases) {
    lFtp->SetPort(lCase.Port);
    lFtp->SetTimeOut(lCase.TimeOut);
    EXPECT_EQ(lFtp->Port(), lCase.StoredPort);
    EXPECT_EQ(lFtp->TimeOut(), lCase.StoredTimeOut);
  }
  // A home of "/" is stored empty, the same as no home at all.
  lFtp->SetHome(QStringLiteral("/"));
  EXPECT_EQ(lFtp->Home(), QString());
  // A host with a scheme is kept as the URL as written, while HostWithoutProtocol strips both the
  // scheme and the trailing slash.
  lFtp->SetHost(QStringLiteral("ftp://server/"));
  EXPECT_EQ(lFtp->GetURL(), QStringLiteral("ftp://server/"));
  EXPECT_EQ(lFtp->HostWithoutProtocol(), QStringLiteral("server"));
  lFtp->SetHost(QStringLiteral("srv1"));
  lFtp->SetHome(QStringLiteral("pub"));
  EXPECT_EQ(lFtp->GetURL(), QStringLiteral("ftp://srv1/pub/"));
  // After the host and home changes above, the endpoint reports that it must reconnect before use.
  EXPECT_TRUE(lFtp->ReconnectRequired());

  // BuildUrl joining rules: an empty first part adds no slash, and an empty second part leaves the
  // first alone. "x//" with an empty second part and Dir false gives "x/", so doubled slashes fold
  // to one. Dir true closes a folder part with exactly one slash, so "b/" stays "x/b/".
  const struct {
    const char *A, *B;
    bool Dir;
    const char* Expected;
  } cUrls[] = {{"", "a", true, "a/"},     {"x/", "a", false, "x/a"},
               {"x", "", true, "x"},      {"x//", "", false, "x/"},
               {"x", "b/", true, "x/b/"}, {"ftp://h", "p", true, "ftp://h/p/"}};
  for (const auto& lUrl : cUrls)
    EXPECT_EQ(TConfigTCPData::BuildUrl(QString::fromLatin1(lUrl.A), QString::fromLatin1(lUrl.B),
                                       lUrl.Dir),
              QString::fromLatin1(lUrl.Expected))
        << lUrl.A << " + " << lUrl.B;
}

// A time-out in the file is taken as written, except 0 or less, which would mean waiting for
// ever and gives the default.
TEST_F(Transfer, TimeOutFromTheFile) {
  // Values from the file: 50 and 60000 are kept unclamped; "0", "-5" and a missing value all give
  // the default of 2000.
  const struct {
    const char* Value;
    int32_t Expected;
  } cCases[] = {{"50", 50}, {"60000", 60000}, {"0", 2000}, {"-5", 2000}, {"", 2000}};
  for (const auto& lCase : cCases) {
    // A fresh endpoint for each case, because Ini rewrites the shared file and the value is read
    // at creation.
    auto lFtp =
        TIniData::Create<TConfigFTPData>(Ini(QByteArray("[FTP]\nTimeout=") + lCase.Value + "\n"));
    EXPECT_EQ(lFtp->TimeOut(), lCase.Expected) << lCase.Value;
  }
}

// Each endpoint reads its credentials from its own section: neither the FTP section's nor the
// database's old "DB" keys reach another endpoint, and a save keeps each endpoint's own.
TEST_F(Transfer, CredentialsStayInTheirOwnSection) {
  // The [DB] password is stored enciphered and the [FTP] one in plain text. Neither set of
  // credentials may show up in the folder endpoint, which has no user or password of its own.
  TFileData* lFile = Ini(
      "[DB]\nuser=dbuser\npwd=" + TQelStringFunctions::Cipher(QStringLiteral("dbpass")).toUtf8() +
      "\n[FTP]\nhost=ftp.example\nhome=pub\nuser=ftpuser\npwd=ftppass\n"
      "Port=2121\nTimeout=3000\n"
      "[FileSystem]\nLocalPath=/srv/share\n");
  {
    // This block ends the first pair of endpoints, so the pair created after it reads the saved
    // file anew instead of state kept in memory.
    auto lFtp = TIniData::Create<TConfigFTPData>(lFile);
    EXPECT_EQ(lFtp->GetUserName(), QStringLiteral("ftpuser"));
    EXPECT_EQ(lFtp->GetPassword(), QStringLiteral("ftppass"));
    EXPECT_EQ(lFtp->Host(), QStringLiteral("ftp.example"));
    EXPECT_EQ(lFtp->Home(), QStringLiteral("pub"));
    EXPECT_EQ(lFtp->Port(), 2121);
    // The folder endpoint takes its home from [FileSystem] LocalPath and ignores user and pwd
    // found in [DB] and [FTP].
    auto lFolder = TIniData::Create<TConfigFileSystemData>(lFile);
    EXPECT_EQ(lFolder->GetUserName(), QString());
    EXPECT_EQ(lFolder->GetPassword(), QString());
    EXPECT_EQ(lFolder->Home(), QStringLiteral("/srv/share"));

    lFtp->SetUserName(QStringLiteral("newftp"));
    lFtp->SetPassword(QStringLiteral("newftppass"));
    lFolder->SetUserName(QStringLiteral("share"));
    lFolder->SetPassword(QStringLiteral("sharepass"));
    // Each Save writes only its own section, so the FTP save and the folder save do not overwrite
    // each other's credentials.
    ASSERT_TRUE(lFtp->Save());
    ASSERT_TRUE(lFolder->Save());
  }
  // Once saved, the enciphered keys win over the old plain ones still in the section.
  auto lFtp = TIniData::Create<TConfigFTPData>(lFile);
  auto lFolder = TIniData::Create<TConfigFileSystemData>(lFile);
  EXPECT_EQ(lFtp->GetUserName(), QStringLiteral("newftp"));
  EXPECT_EQ(lFtp->GetPassword(), QStringLiteral("newftppass"));
  EXPECT_EQ(lFtp->TimeOut(), 3000);
  EXPECT_EQ(lFtp->Home(), QStringLiteral("pub"));
  // Reads the raw key directly, bypassing the endpoint: the plain pwd under [FTP] is left as it
  // was, while the endpoint now reads the enciphered value.
  EXPECT_EQ(TIniFile(lFile->FileName())
                .ReadString(QStringLiteral("FTP"), QStringLiteral("pwd"), QString()),
            QStringLiteral("ftppass"))
      << "the old key stays for older programs";
  EXPECT_EQ(lFolder->GetUserName(), QStringLiteral("share"));
  EXPECT_EQ(lFolder->GetPassword(), QStringLiteral("sharepass"));
  EXPECT_EQ(lFolder->Home(), QStringLiteral("/srv/share"));
}

// --- reachability --------------------------------------------------------------------------

TEST_F(Transfer, PingParserReadsEnglishAndGerman) {
  // Parser cases: Linux-style English output, and German Windows output with
  // "Gesendet"/"Empfangen". A German block without its header line yields no IP, and an error line
  // yields 0 sent and 0 received.
  const struct {
    QStringList Lines;
    int Sent, Received;
    const char* IP;
    bool Reached;
  } cCases[] = {
      {{"PING 127.0.0.1 (127.0.0.1) 56(84) bytes of data.",
        "64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=0.05 ms", "",
        "--- 127.0.0.1 ping statistics ---",
        "1 packets transmitted, 1 received, 0% packet loss, time 0ms"},
       1,
       1,
       "127.0.0.1",
       true},
      {{"PING 10.1.2.3 (10.1.2.3) 56(84) bytes of data.", "", "--- 10.1.2.3 ping statistics ---",
        "1 packets transmitted, 0 received, 100% packet loss, time 0ms"},
       1,
       0,
       "10.1.2.3",
       false},
      {{"Ping wird ausgeführt für srv1 [192.168.1.5] mit 32 Bytes Daten:",
        "Antwort von 192.168.1.5: Bytes=32 Zeit<1ms TTL=128", "", "Ping-Statistik für 192.168.1.5:",
        "    Pakete: Gesendet = 1, Empfangen = 1, Verloren = 0", "    (0% Verlust),"},
       1,
       1,
       "192.168.1.5",
       true},
      {{"Ping-Statistik für 192.168.1.6:", "    Pakete: Gesendet = 1, Empfangen = 0, Verloren = 1",
        "    (100% Verlust),"},
       1,
       0,
       "",
       false},
      {{"ping: unknown host"}, 0, 0, "", false},
  };
  for (const auto& lCase : cCases) {
    // In every case here Reached() agrees with Received being above zero; IP comes from the header
    // or statistics line when one names an address.
    const TPingResult lResult = TTCPUtils::ParsePingOutput(lCase.Lines);
    EXPECT_EQ(lResult.Sent, lCase.Sent) << lCase.Lines.join(u'|').toStdString();
    EXPECT_EQ(lResult.Received, lCase.Received) << lCase.Lines.join(u'|').toStdString();
    EXPECT_EQ(lResult.IP, QString::fromLatin1(lCase.IP));
    EXPECT_EQ(lResult.Reached(), lCase.Reached) << lCase.Lines.join(u'|').toStdString();
  }
}

// The real ping program on the loopback address, and hosts that must never reach it as an
// option or a command.
TEST_F(Transfer, PingRealHostAndRefusedHosts) {
  // An empty host is accepted, as asserted, before the real ping of 127.0.0.1.
  EXPECT_TRUE(TTCPUtils::PingAddressOrName(QString()));
  EXPECT_TRUE(TTCPUtils::PingAddressOrName(QStringLiteral("127.0.0.1")));
  // "Sended" is the word as the logger writes it; the check must match the logged form.
  EXPECT_TRUE(FLog.Contains(
      ltSuccess,
      QStringLiteral("Pinged '127.0.0.1' (IP:127.0.0.1): Sended: 1; Received: 1; Lost: 0")));
  const QString lMarker = FFolder->Root() + QStringLiteral("y");
  // Refused forms: a leading dash that reads as an option, a command separator, command
  // substitution, a blank, and options in front of an address.
  const QStringList cRefused{QStringLiteral("-f"), QStringLiteral("x;touch ") + lMarker,
                             QStringLiteral("$(touch ") + lMarker + u')', QStringLiteral("a b"),
                             QStringLiteral("-c 5 127.0.0.1")};
  // Each host must fail the syntax check and also the ping that would use it.
  for (const QString& lHost : cRefused) {
    EXPECT_FALSE(TTCPUtils::IsHostNameOrAddress(lHost)) << lHost.toStdString();
    EXPECT_FALSE(TTCPUtils::PingAddressOrName(lHost)) << lHost.toStdString();
  }
  EXPECT_FALSE(QFile::exists(lMarker));
  // Accepted forms: plain and dotted names, IPv4, and IPv6 both bare and in brackets.
  for (const char* lHost : {"localhost", "ftp.example.org", "10.0.0.1", "::1", "[fe80::1]"})
    EXPECT_TRUE(TTCPUtils::IsHostNameOrAddress(QString::fromLatin1(lHost))) << lHost;
}

// Uses the route file and test host list as process-wide settings of TTCPUtils; the end of the
// test puts both back.
TEST_F(Transfer, InternetTestOnLoopbackListeners) {
  const TLoopbackListener lSecond;
  // Only the header line, so the route file offers no route and the verdict rests on the test
  // hosts.
  const QString lNoRoute =
      FFolder->WriteFile(QStringLiteral("route.none"), "Iface\tDestination\tGateway\tFlags\n");
  // The same header plus one route line; with it the check succeeds even when no test host
  // answers.
  const QString lRoute =
      FFolder->WriteFile(QStringLiteral("route.default"),
                         "Iface\tDestination\tGateway\tFlags\neth0\t00000000\t0101A8C0\t0003\n");
  TTCPUtils::SetRouteFileName(lNoRoute);
  // The first host is closed and the second listens, so the check logs exactly one failed try and
  // then reports the connection.
  TTCPUtils::SetInternetTestHosts({ClosedHostPort(), lSecond.HostPort()});
  EXPECT_TRUE(TTCPUtils::ConnectedToTheInternet());
  EXPECT_EQ(FLog.Count(ltError, QStringLiteral("Try connect via TcpClient")), 1);
  EXPECT_TRUE(FLog.Contains(ltSuccess, QStringLiteral("Internet-Connection")));

  // Both hosts refuse at once, so the check fails well under the limit and logs the broken
  // connection.
  TTCPUtils::SetInternetTestHosts({ClosedHostPort(), ClosedHostPort()});
  QElapsedTimer lTimer;
  lTimer.start();
  EXPECT_FALSE(TTCPUtils::ConnectedToTheInternet());
  EXPECT_LT(lTimer.elapsed(), 5000);
  EXPECT_TRUE(FLog.Contains(ltError, QStringLiteral("Internet-Connection broken!")));
  // Same closed hosts, but the route line now makes the check return true.
  TTCPUtils::SetRouteFileName(lRoute);
  EXPECT_TRUE(TTCPUtils::ConnectedToTheInternet());

  // The hosts come from the configuration; missing keys give the built-in ones.
  TTCPUtils::SetRouteFileName(lNoRoute);
  // TestHost1 and TestHost2 under [Internet] become the test hosts when the configuration is
  // loaded by GetConfig.
  FFolder->WriteFile(QStringLiteral("Prog/Data/Qel_Test.ini"),
                     "[Internet]\nTestHost1=" + ClosedHostPort().toUtf8() +
                         "\nTestHost2=" + lSecond.HostPort().toUtf8() + "\n");
  TPathsAndFiles::Instance()->GetConfig();
  // value(1) is TestHost2, the listening one, so the next check succeeds through it.
  EXPECT_EQ(TTCPUtils::InternetTestHosts().value(1), lSecond.HostPort());
  EXPECT_TRUE(TTCPUtils::ConnectedToTheInternet());
  // Resets the shared settings so later tests see no route file and the built-in hosts.
  TTCPUtils::SetRouteFileName(QString());
  // An empty list brings back the default hosts, as the next line checks.
  TTCPUtils::SetInternetTestHosts({});
  EXPECT_EQ(TTCPUtils::InternetTestHosts(), TTCPUtils::DefaultInternetTestHosts());
}

// --- the FTP endpoint ----------------------------------------------------------------------

TEST_F(Transfer, FtpNavigation) {
  // The server holds pub/Data/README.txt and top.txt; with home "pub", top.txt lies outside the
  // home and must not be listed.
  TFtpServer lServer;
  lServer.WriteFile(QStringLiteral("pub/Data/README.txt"), "read me");
  lServer.WriteFile(QStringLiteral("top.txt"), "top");
  auto lFtp = Ftp(lServer, QStringLiteral("qel"), QStringLiteral("pub"));
  // Connect logs in at "/", which counts as the root before the home is entered.
  ASSERT_TRUE(lFtp->Connect(false));
  EXPECT_TRUE(lFtp->Connected());
  // Logged in at "/", which counts as the root; the home is entered on the way to the root.
  EXPECT_TRUE(lFtp->IsRoot());
  ASSERT_TRUE(lFtp->GoToRoot());
  EXPECT_TRUE(lFtp->IsRoot());
  QStringList lList;
  ASSERT_TRUE(lFtp->FilesAndDirectories(&lList));
  EXPECT_EQ(lList, QStringList{QStringLiteral("Data")});

  // "data" resolves to the server's "Data"; CurPath and the URL carry the server's spelling.
  ASSERT_TRUE(lFtp->GoToDir(QStringLiteral("data")));
  EXPECT_EQ(lFtp->CurPath(), QStringLiteral("Data"));
  EXPECT_EQ(lFtp->GetURL(), QStringLiteral("ftp://127.0.0.1/pub/Data/"));
  // FindFileOrDirectory rewrites the name in place to the server's case and logs the change as a
  // warning.
  QString lName = QStringLiteral("readme.TXT");
  EXPECT_TRUE(lFtp->FindFileOrDirectory(lName));
  EXPECT_EQ(lName, QStringLiteral("README.txt"));
  EXPECT_TRUE(FLog.Contains(ltWarning, QStringLiteral("Changed 'readme.TXT' to 'README.txt'")));
  // 7 is the length of "read me".
  EXPECT_EQ(lFtp->FileSize(QStringLiteral("README.txt")), 7U);
  // A failed GoToDir keeps the current path where it was.
  EXPECT_FALSE(lFtp->GoToDir(QStringLiteral("missing")));
  EXPECT_EQ(lFtp->CurPath(), QStringLiteral("Data"));
  EXPECT_TRUE(lFtp->GoToDirUp());
  EXPECT_EQ(lFtp->CurPath(), QString());
  EXPECT_TRUE(lFtp->IsRoot());

  EXPECT_TRUE(lFtp->GoToPath(QStringLiteral("Data")));
  // A path starting with a backslash is refused.
  EXPECT_FALSE(lFtp->GoToPath(QStringLiteral("\\Data")));
  // Disconnect also clears the current path.
  EXPECT_TRUE(lFtp->Disconnect());
  EXPECT_FALSE(lFtp->Connected());
  EXPECT_EQ(lFtp->CurPath(), QString());

  // A user whose log-in lands in /pub is at the root of the home "pub" at once.
  auto lPub = Ftp(lServer, QStringLiteral("pub"), QStringLiteral("pub"));
  // This user lands in /pub at log-in, which already counts as the root of home "pub", so GoToRoot
  // lists Data at once.
  ASSERT_TRUE(lPub->Connect(false));
  EXPECT_TRUE(lPub->IsRoot());
  ASSERT_TRUE(lPub->GoToRoot());
  ASSERT_TRUE(lPub->FilesAndDirectories(&lList));
  EXPECT_EQ(lList, QStringList{QStringLiteral("Data")});
}

// Checked in order: disabled endpoint, wrong password, FTPS against a server without TLS, then a
// valid host, then a host that looks like an option.
TEST_F(Transfer, FtpConnectFailures) {
  TFtpServer lServer;
  auto lFtp = Ftp(lServer);
  // A disabled endpoint refuses without contacting the server and logs a warning.
  lFtp->SetEnabled(false);
  EXPECT_FALSE(lFtp->Connect(false));
  EXPECT_TRUE(FLog.Contains(ltWarning, QStringLiteral("FTP is disabled!")));
  lFtp->SetEnabled(true);
  lFtp->SetPassword(QStringLiteral("wrong"));
  EXPECT_FALSE(lFtp->Connect(false));
  EXPECT_FALSE(lFtp->Connected());
  // FTPS asked for by the scheme: this server offers no TLS, so the log-in must fail rather
  // than go on in plain text.
  lFtp->SetPassword(QStringLiteral("secret"));
  lFtp->SetHost(QStringLiteral("ftps://127.0.0.1"));
  EXPECT_TRUE(lFtp->UseTls());
  EXPECT_EQ(lFtp->HostWithoutProtocol(), QStringLiteral("127.0.0.1"));
  EXPECT_FALSE(lFtp->Connect(false));
  lFtp->SetHost(QStringLiteral("127.0.0.1"));
  EXPECT_TRUE(lFtp->Connect(false));
  // "-f" fails the host-name check before any connection and is logged as an error.
  lFtp->SetHost(QStringLiteral("-f"));
  EXPECT_FALSE(lFtp->Connect(false));
  EXPECT_TRUE(FLog.Contains(ltError, QStringLiteral("is no host name")));
}

// A download lands in the download folder; an existing local file is archived first. A name
// that is not on the server, or a transfer cut short, fails and leaves the local file as it
// was, without an archive copy.
TEST_F(Transfer, FtpDownload) {
  // The remote name is "REPORT.txt"; the download finds "report.txt" and stores it under the
  // server's name, replacing the old local copy.
  TFtpServer lServer;
  lServer.WriteFile(QStringLiteral("report.txt"), "new content");
  lServer.WriteFile(QStringLiteral("big.cut"), QByteArray(300000, 'n'));
  auto lFtp = Ftp(lServer);
  const QString lLocal = DownloadFolder() + QStringLiteral("report.txt");
  // WriteFile takes a path relative to the root, so the root's length is cut off the absolute
  // name.
  FFolder->WriteFile(lLocal.mid(FFolder->Root().size()), "old content");
  TFileData* lFile = nullptr;
  ASSERT_TRUE(lFtp->Download(QStringLiteral("REPORT.txt"), lFile));
  ASSERT_NE(lFile, nullptr);
  EXPECT_EQ(lFile->FileName(), lLocal);
  EXPECT_EQ(ReadAll(lLocal), QByteArray("new content"));
  // Archive file names are not known, so the archived copy is found by its content.
  bool lArchived = false;
  for (const QString& lName : FullNamesBelow(ArchiveFolder()))
    lArchived = lArchived || ReadAll(lName) == "old content";
  EXPECT_TRUE(lArchived);
  // "[11" is the byte count of "new content".
  EXPECT_TRUE(FLog.Contains(ltSuccess, QStringLiteral("Downloaded file 'REPORT.txt' [11")));

  // Snapshot for checking that the failures below add nothing to the archive.
  const QStringList lArchiveBefore = FullNamesBelow(ArchiveFolder());
  const QString lCutLocal = DownloadFolder() + QStringLiteral("big.cut");
  FFolder->WriteFile(lCutLocal.mid(FFolder->Root().size()), "good old copy");
  EXPECT_FALSE(lFtp->Download(QStringLiteral("big.cut"), lFile));
  EXPECT_EQ(lFile, nullptr);
  EXPECT_EQ(ReadAll(lCutLocal), QByteArray("good old copy"));
  EXPECT_FALSE(lFtp->Download(QStringLiteral("missing.txt"), lFile));
  EXPECT_EQ(FullNamesBelow(ArchiveFolder()), lArchiveBefore);
  // No partial file is left in the temporary folder after the failed transfers.
  EXPECT_TRUE(FullNamesBelow(TPathsAndFiles::Instance()->PathLst()->GetPath(ptTmp)->Path()).isEmpty());
}

// Names from the server that would leave the folder never reach the file system.
TEST_F(Transfer, FtpServerNamesStayInTheDownloadFolder) {
  // One server name contains backslashes and "..", which on another file system would climb out of
  // the folder.
  TFtpServer lServer;
  lServer.WriteFile(QStringLiteral("..\\..\\evil.txt"), "evil");
  lServer.WriteFile(QStringLiteral("fine.txt"), "fine");
  auto lFtp = Ftp(lServer);
  QStringList lList;
  ASSERT_TRUE(lFtp->FilesAndDirectories(&lList));
  lList.sort();
  // Sorted listing: the backslash name is dropped, while fine.txt and the server's pub folder
  // remain.
  EXPECT_EQ(lList, (QStringList{QStringLiteral("fine.txt"), QStringLiteral("pub")}));
  TFileData* lFile = nullptr;
  // Both names are refused, so no file is written outside or at the download folder.
  EXPECT_FALSE(lFtp->Download(QStringLiteral("..\\..\\evil.txt"), lFile));
  EXPECT_FALSE(lFtp->Download(QStringLiteral(".."), lFile));
  // No file anywhere below the test root holds the "evil" content.
  for (const QString& lName : FullNamesBelow(FFolder->Root()))
    EXPECT_NE(ReadAll(lName), QByteArray("evil")) << lName.toStdString();
}

// Upload(file, QString) with an empty name keeps the local name and refuses to overwrite;
// Upload(file, true) overwrites; a name stores under that name.
TEST_F(Transfer, FtpUpload) {
  TFtpServer lServer;
  lServer.WriteFile(QStringLiteral("taken.txt"), "server copy");
  auto lFtp = Ftp(lServer);
  TFileData* lLocal = LocalFile(QStringLiteral("taken.txt"), "local copy");
  EXPECT_FALSE(lFtp->Upload(lLocal, QString()));
  EXPECT_TRUE(FLog.Contains(ltError, QStringLiteral("File already exists!")));
  EXPECT_EQ(lServer.ReadFile(QStringLiteral("taken.txt")), QByteArray("server copy"));
  EXPECT_TRUE(lFtp->Upload(lLocal, true));
  EXPECT_EQ(lServer.ReadFile(QStringLiteral("taken.txt")), QByteArray("local copy"));
  EXPECT_TRUE(lFtp->Upload(lLocal, QStringLiteral("other.txt")));
  EXPECT_EQ(lServer.ReadFile(QStringLiteral("other.txt")), QByteArray("local copy"));
  EXPECT_TRUE(FLog.Contains(ltSuccess, QStringLiteral("Uploaded file 'other.txt'")));
  // The file object names a path that was never written, so the upload fails.
  TFileData* lMissing =
      TPathsAndFiles::AddFile(FFolder->Root() + QStringLiteral("none.txt"), true, false);
  EXPECT_FALSE(lFtp->Upload(lMissing, QString()));
}

// The read time-out grows with a large file during its transfer and returns afterwards; the
// progress events reach the listeners with the speed in the caption.
TEST_F(Transfer, FtpReadTimeoutAndProgress) {
  // A 3,000,000-byte file, large enough to change the read time-out during the transfer.
  TFtpServer lServer;
  lServer.WriteFile(QStringLiteral("large.bin"), QByteArray(3000000, 'l'));
  auto lFtp = Ftp(lServer);
  ASSERT_TRUE(lFtp->Connect(false));
  // The default client read time-out before any transfer.
  ASSERT_EQ(lFtp->ClientReadTimeout(), 2000);
  int lBegins = 0;
  int lEnds = 0;
  int lDuring = 0;
  QString lCaption;
  lFtp->SetOnWorkBegin([&](TObject*, TWorkMode, int64_t) { ++lBegins; });
  int64_t lLastCount = 0;
  lFtp->SetOnWork([&](TObject*, TWorkMode, int64_t aCount) {
    // Records the time-out seen during the transfer; for this file it is 3000 and goes back to
    // 2000 afterwards.
    lDuring = lFtp->ClientReadTimeout();
    lLastCount = aCount;
  });
  // The caption of the last progress event is still there when the end is reported.
  lFtp->SetOnWorkEnd([&](TObject*, TWorkMode) {
    ++lEnds;
    lCaption = lFtp->ActionCaption();
  });
  TFileData* lFile = nullptr;
  ASSERT_TRUE(lFtp->Download(QStringLiteral("large.bin"), lFile));
  EXPECT_EQ(lDuring, 3000);
  EXPECT_EQ(lFtp->ClientReadTimeout(), 2000);
  // The file size is reset to 0 once the transfer ends.
  EXPECT_EQ(lFtp->CurrentFileSize(), 0U);
  EXPECT_TRUE(FLog.Contains(ltInformation, QStringLiteral("Setting read-timeout to 3000")));
  EXPECT_TRUE(FLog.Contains(ltInformation, QStringLiteral("Reset read-timeout to 2000")));
  EXPECT_EQ(lBegins, 1);
  EXPECT_EQ(lEnds, 1);
  // The last progress count equals the whole file, 3,000,000 bytes.
  EXPECT_EQ(lLastCount, 3000000);
  EXPECT_TRUE(lCaption.startsWith(QStringLiteral("Processing Download(")))
      << lCaption.toStdString();
  EXPECT_TRUE(lCaption.endsWith(QStringLiteral("kB/s]"))) << lCaption.toStdString();
  // Once the transfer is over, no caption is left.
  EXPECT_TRUE(lFtp->ActionCaption().isEmpty());

  // The first progress event of a transfer has no time behind it yet.
  for (int i = 0; i < 20 && !lFtp->ActionCaption().contains(QStringLiteral("999999")); ++i) {
    // Each round starts a new transfer and reports 2048 bytes, shown as "2kB". The speed reads
    // 999999.99kB/s only when no time has passed since the begin, so the loop retries up to 20
    // times until that happens.
    lFtp->DoWorkBegin(nullptr, wmRead, 0);
    lFtp->DoWork(nullptr, wmRead, 2048);
  }
  EXPECT_EQ(lFtp->ActionCaption(), QStringLiteral("Processing Reading [2kB] [999999.99kB/s]"))
      << "size text as the file-system utilities write it";
  // Mode wmWrite with count 0 gives just "Writing", with no size part.
  EXPECT_EQ(lFtp->GetWorkInfo(wmWrite, 0), QStringLiteral("Writing"));
}

// An abort, or a disconnect, asked for from inside the progress event ends the transfer: the
// download fails, leaves no file, and the endpoint is still sound.
TEST_F(Transfer, FtpAbortDuringTransfer) {
  TFtpServer lServer(300000);
  lServer.WriteFile(QStringLiteral("slow.bin"), QByteArray(3000000, 's'));
  auto lFtp = Ftp(lServer);
  for (const bool lDisconnect : {false, true}) {
    // Acts once more than 100000 bytes have arrived, during the transfer and not before it.
    lFtp->SetOnWork([&](TObject*, TWorkMode, int64_t aCount) {
      if (aCount > 100000) {
        if (lDisconnect)
          lFtp->Disconnect();
        else
          lFtp->AbortAction();
      }
    });
    TFileData* lFile = nullptr;
    QElapsedTimer lTimer;
    lTimer.start();
    EXPECT_FALSE(lFtp->Download(QStringLiteral("slow.bin"), lFile));
    EXPECT_LT(lTimer.elapsed(), 5000);
    EXPECT_EQ(lFile, nullptr);
    // No file with the remote name remains in the download folder.
    EXPECT_FALSE(QFile::exists(DownloadFolder() + QStringLiteral("slow.bin")));
    EXPECT_EQ(lFtp->Connected(), !lDisconnect);
  }
  EXPECT_TRUE(FLog.Contains(ltWarning, QStringLiteral("Aborting current action ...")));
  // With the callback removed, a listing succeeds, so the endpoint is usable after both rounds.
  lFtp->SetOnWork(nullptr);
  QStringList lList;
  EXPECT_TRUE(lFtp->FilesAndDirectories(&lList));
}

// --- the folder endpoint -------------------------------------------------------------------

TEST_F(Transfer, FolderEndpoint) {
  // "Share" is relative and resolves against the program's main folder.
  auto lFolder = TIniData::Create<TConfigFileSystemData>(Ini("[FileSystem]\nLocalPath=Share\n"));
  // Relative to the program's main folder, not to the working directory.
  EXPECT_EQ(lFolder->HomeFolder(), FFolder->Main() + QStringLiteral("Share"));
  // Connect fails while the folder is missing and succeeds once files create it.
  EXPECT_FALSE(lFolder->Connect(false));
  FFolder->WriteFile(QStringLiteral("Prog/Share/a.txt"), "a file");
  FFolder->WriteFile(QStringLiteral("Prog/Share/sub/b.txt"), "b file");
  ASSERT_TRUE(lFolder->Connect(false));
  EXPECT_TRUE(lFolder->IsRoot());
  QStringList lList;
  ASSERT_TRUE(lFolder->FilesAndDirectories(&lList));
  EXPECT_EQ(lList, (QStringList{QStringLiteral("a.txt"), QStringLiteral("sub")}));
  TFileData* lFile = nullptr;
  ASSERT_TRUE(lFolder->Download(QStringLiteral("a.txt"), lFile));
  EXPECT_EQ(ReadAll(DownloadFolder() + QStringLiteral("a.txt")), QByteArray("a file"));
  // A folder is listed but cannot be copied: the download reports the copy's failure.
  EXPECT_FALSE(lFolder->Download(QStringLiteral("sub"), lFile));
  // The URL of the folder endpoint is the local path with a closing slash.
  ASSERT_TRUE(lFolder->GoToDir(QStringLiteral("sub")));
  EXPECT_EQ(lFolder->GetURL(), FFolder->Main() + QStringLiteral("Share/sub/"));
  // 6 is the length of "b file".
  EXPECT_EQ(lFolder->FileSize(QStringLiteral("b.txt")), 6U);
  ASSERT_TRUE(lFolder->Upload(LocalFile(QStringLiteral("up.txt"), "upload"), QString()));
  EXPECT_EQ(ReadAll(FFolder->Main() + QStringLiteral("Share/sub/up.txt")), QByteArray("upload"));
  // A second upload under an existing name without overwrite is refused.
  EXPECT_FALSE(lFolder->Upload(LocalFile(QStringLiteral("up.txt"), "again"), QString()));
  // A copy that fails (onto a folder) is a failed upload.
  QDir().mkpath(FFolder->Main() + QStringLiteral("Share/sub/dir"));
  // Overwrite is on, but the target "dir" is a folder, so the copy fails and the folder stays.
  EXPECT_FALSE(
      lFolder->Upload(LocalFile(QStringLiteral("up.txt"), "again"), true, QStringLiteral("dir")));
  EXPECT_TRUE(QFileInfo(FFolder->Main() + QStringLiteral("Share/sub/dir")).isDir());
}

// Files written before each endpoint had a section of its own: the FTP section's folder still
// serves the folder endpoint, never its credentials.
TEST_F(Transfer, FolderEndpointReadsAnOlderFile) {
  // Only an [FTP] section exists: its LocalPath becomes the home, but its user and pwd are not
  // taken.
  auto lFolder = TIniData::Create<TConfigFileSystemData>(
      Ini("[FTP]\nLocalPath=/srv/old\nuser=ftpuser\npwd=ftppass\n"));
  EXPECT_EQ(lFolder->Home(), QStringLiteral("/srv/old"));
  EXPECT_EQ(lFolder->GetUserName(), QString());
  auto lDefault = TIniData::Create<TConfigFileSystemData>(Ini(""));
  // With no path in any section, the home is the download folder.
  EXPECT_EQ(lDefault->Home(), DownloadFolder());
}

// --- the main configuration ----------------------------------------------------------------

class TListener {
public:
  // Records every count in order, so tests see both how many calls arrived and which values they
  // carried.
  void OnWork(TObject*, TWorkMode, int64_t aCount) { Counts.push_back(aCount); }
  void OnWorkOther(TObject*, TWorkMode, int64_t) { ++Others; }
  // Throws from inside a listener; registered first, yet the listeners after it still receive the
  // event, as the checks show.
  void Raise(TObject*, TWorkMode, int64_t) { throw std::runtime_error("listener failed"); }
  void OnBegin(TObject*, TWorkMode, int64_t aMax) { Begins.push_back(aMax); }
  void OnEnd(TObject*, TWorkMode) { ++Ends; }
  std::vector<int64_t> Counts;
  std::vector<int64_t> Begins;
  int Others = 0;
  int Ends = 0;
};

TEST_F(Transfer, ConfigurationEndpointsAndListeners) {
  // The main configuration holds the FTP and folder endpoints; ctpNone has no object and logs a
  // warning.
  TConfigData* lConfig = TPathsAndFiles::Instance()->GetConfig();
  ASSERT_NE(lConfig->TcpLst()->Get(ctpFTP), nullptr);
  ASSERT_NE(lConfig->TcpLst()->Get(ctpFileSystem), nullptr);
  EXPECT_EQ(lConfig->GetTcp(ctpNone), nullptr);
  EXPECT_TRUE(FLog.Contains(ltWarning, QStringLiteral("Object for None not found!")));

  // Three flags: here FTP is off and the folder endpoint on.
  lConfig->EnableTCP(false, false, true);
  EXPECT_FALSE(lConfig->GetTcp(ctpFTP)->Enabled());
  EXPECT_TRUE(lConfig->GetTcp(ctpFileSystem)->Enabled());
  // With a set, only the listed protocols are enabled and the others are disabled.
  lConfig->EnableTCP(TConfigTCPProtocols{ctpFTP});
  EXPECT_TRUE(lConfig->GetTcp(ctpFTP)->Enabled());
  EXPECT_FALSE(lConfig->GetTcp(ctpFileSystem)->Enabled());
  // With no arguments the folder endpoint is enabled again.
  lConfig->EnableTCP();
  EXPECT_TRUE(lConfig->GetTcp(ctpFileSystem)->Enabled());

  TListener lListener;
  TListener lOther;
  // Listeners are keyed by object and method, so one object may register several methods and two
  // objects the same method.
  lConfig->RegisterOnTcpWork(&lListener, &TListener::Raise);
  lConfig->RegisterOnTcpWork(&lListener, &TListener::OnWork);
  lConfig->RegisterOnTcpWork(&lOther, &TListener::OnWork);
  lConfig->RegisterOnTcpWorkBegin(&lListener, &TListener::OnBegin);
  lConfig->RegisterOnTcpWorkEnd(&lListener, &TListener::OnEnd);
  TConfigTCPData* lFtp = lConfig->GetTcp(ctpFTP);
  // Events raised on the FTP endpoint reach the listeners registered with the configuration.
  lFtp->DoWorkBegin(nullptr, wmRead, 10);
  lFtp->DoWork(nullptr, wmRead, 5);
  lFtp->DoWorkEnd(nullptr, wmRead);
  EXPECT_EQ(lListener.Counts, std::vector<int64_t>{5});
  EXPECT_EQ(lOther.Counts, std::vector<int64_t>{5});
  EXPECT_EQ(lListener.Begins, std::vector<int64_t>{10});
  EXPECT_EQ(lListener.Ends, 1);
  // Unregistering a pair that was never registered changes nothing; removing lOther's OnWork
  // leaves lListener's OnWork in place.
  lConfig->UnRegisterOnTcpWork(&lListener, &TListener::OnWorkOther);
  lConfig->UnRegisterOnTcpWork(&lOther, &TListener::OnWork);
  lConfig->UnRegisterOnTcpWork(&lListener, &TListener::Raise);
  lFtp->DoWork(nullptr, wmRead, 6);
  EXPECT_EQ(lListener.Counts, (std::vector<int64_t>{5, 6}));
  EXPECT_EQ(lOther.Counts, std::vector<int64_t>{5});
  // Removes the remaining registrations so the configuration holds no pointers to these local
  // objects after the test.
  lConfig->UnRegisterOnTcpWork(&lListener, &TListener::OnWork);
  lConfig->UnRegisterOnTcpWorkBegin(&lListener, &TListener::OnBegin);
  lConfig->UnRegisterOnTcpWorkEnd(&lListener, &TListener::OnEnd);

  // Nothing reachable: no FTP host, the folder endpoint's folder removed.
  auto* lFolder = static_cast<TConfigFileSystemData*>(lConfig->GetTcp(ctpFileSystem));
  // Sets the folder endpoint to a missing path, so no endpoint can connect.
  lFolder->SetHome(FFolder->Root() + QStringLiteral("no such folder"));
  TConfigTCPData* lActive = nullptr;
  FLog.Clear();
  // Fails with no active endpoint, logging the None warning exactly once and then the error.
  EXPECT_FALSE(lConfig->FindActiveTcpConfig(lActive));
  EXPECT_EQ(lActive, nullptr);
  EXPECT_EQ(FLog.Count(ltWarning, QStringLiteral("Object for None not found!")), 1);
  EXPECT_TRUE(FLog.Contains(ltError, QStringLiteral("Connected to None")));
  // Once the folder exists, the folder endpoint is the one found.
  QDir().mkpath(FFolder->Root() + QStringLiteral("no such folder"));
  EXPECT_TRUE(lConfig->FindActiveTcpConfig(lActive));
  EXPECT_EQ(lActive, lFolder);
  EXPECT_TRUE(FLog.Contains(ltSuccess, QStringLiteral("Connected to FileSystem")));

  // The updater starts with no protocol chosen and keeps the one it is set to.
  TConfigUpdaterData* lUpdater = lConfig->Updater();
  EXPECT_EQ(lUpdater->TcpProtocol(), ctpNone);
  lUpdater->SetTcpProtocol(ctpFTP);
  EXPECT_EQ(lUpdater->TcpProtocol(), ctpFTP);
}

} // namespace
