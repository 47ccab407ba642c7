// The FTP client and the plain TCP client against real servers on 127.0.0.1: the pyftpdlib
// server of the tests and listening sockets of the test itself.
#include "Qel.Indy.FTP.h"
#include "Qel.Indy.TcpClient.h"
#include "QelFtpServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A socket listening on a free loopback port; closed with the object.
class TLoopbackListener {
public:
  TLoopbackListener() : FSocket(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in lAddress{};
    lAddress.sin_family = AF_INET;
    lAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t lLength = sizeof(lAddress);
    if (bind(FSocket, reinterpret_cast<sockaddr*>(&lAddress), lLength) == 0 &&
        listen(FSocket, 4) == 0 &&
        getsockname(FSocket, reinterpret_cast<sockaddr*>(&lAddress), &lLength) == 0)
      FPort = ntohs(lAddress.sin_port);
  }
  ~TLoopbackListener() { close(FSocket); }
  TLoopbackListener(const TLoopbackListener&) = delete;
  TLoopbackListener& operator=(const TLoopbackListener&) = delete;
  int Port() const { return FPort; }

private:
  int FSocket;
  int FPort = 0;
};

// A loopback port nobody listens on (taken and given back).
int ClosedPort() {
  const TLoopbackListener lListener;
  return lListener.Port();
}

class IdFtp : public ::testing::Test {
protected:
  void Login(TFtpServer& aServer, const QString& aUser = QStringLiteral("qel")) {
    ASSERT_TRUE(aServer.Running());
    FFtp.SetHost(QStringLiteral("127.0.0.1"));
    FFtp.SetPort(aServer.Port());
    FFtp.SetUsername(aUser);
    FFtp.SetPassword(QStringLiteral("secret"));
    FFtp.Connect();
  }
  QString Local(const QString& aName) const { return FLocal.path() + u'/' + aName; }

  QTemporaryDir FLocal;
  TIdFTP FFtp;
};

TEST_F(IdFtp, ListChangeDirSizeGetPut) {
  TFtpServer lServer;
  lServer.WriteFile(QStringLiteral("pub/data/one.txt"), "first file");
  lServer.WriteFile(QStringLiteral("top.bin"), QByteArray(100000, 'x'));
  Login(lServer);
  EXPECT_TRUE(FFtp.Connected());
  EXPECT_EQ(FFtp.RetrieveCurrentDir(), QStringLiteral("/"));
  QStringList lNames;
  FFtp.List(lNames);
  lNames.sort();
  EXPECT_EQ(lNames, (QStringList{QStringLiteral("pub"), QStringLiteral("top.bin")}));
  EXPECT_EQ(FFtp.Size(QStringLiteral("top.bin")), 100000);

  FFtp.ChangeDir(QStringLiteral("pub"));
  FFtp.ChangeDir(QStringLiteral("data"));
  EXPECT_EQ(FFtp.RetrieveCurrentDir(), QStringLiteral("/pub/data"));
  EXPECT_THROW(FFtp.ChangeDir(QStringLiteral("missing")), EIdException);
  EXPECT_EQ(FFtp.RetrieveCurrentDir(), QStringLiteral("/pub/data"));
  FFtp.Get(QStringLiteral("one.txt"), Local(QStringLiteral("one.txt")));
  QFile lGot(Local(QStringLiteral("one.txt")));
  ASSERT_TRUE(lGot.open(QIODevice::ReadOnly));
  EXPECT_EQ(lGot.readAll(), QByteArray("first file"));

  QFile lUp(Local(QStringLiteral("up.txt")));
  ASSERT_TRUE(lUp.open(QIODevice::WriteOnly));
  lUp.write("uploaded");
  lUp.close();
  FFtp.Put(Local(QStringLiteral("up.txt")), QStringLiteral("up name.txt"));
  EXPECT_EQ(lServer.ReadFile(QStringLiteral("pub/data/up name.txt")), QByteArray("uploaded"));
  FFtp.ChangeDirUp();
  FFtp.ChangeDirUp();
  FFtp.ChangeDirUp();
  EXPECT_EQ(FFtp.RetrieveCurrentDir(), QStringLiteral("/"));
  FFtp.Disconnect();
  EXPECT_FALSE(FFtp.Connected());
}

TEST_F(IdFtp, LoginFolderAndRefusedLogin) {
  TFtpServer lServer;
  Login(lServer, QStringLiteral("pub"));
  EXPECT_EQ(FFtp.RetrieveCurrentDir(), QStringLiteral("/pub"));
  FFtp.SetPassword(QStringLiteral("wrong"));
  EXPECT_THROW(FFtp.Connect(), EIdException);
  EXPECT_FALSE(FFtp.Connected());
}

// A file that arrives shorter than announced is an error, never a finished transfer.
TEST_F(IdFtp, CutTransferFails) {
  TFtpServer lServer;
  lServer.WriteFile(QStringLiteral("big.cut"), QByteArray(400000, 'c'));
  Login(lServer);
  EXPECT_THROW(FFtp.Get(QStringLiteral("big.cut"), Local(QStringLiteral("big.cut"))), EIdException);
}

// Events of a transfer, and an abort or a disconnect asked for inside the progress event:
// the transfer ends at once with EIdAbortedTransfer and the client is still intact.
TEST_F(IdFtp, EventsAbortAndDisconnectInsideProgress) {
  TFtpServer lServer(200000);
  lServer.WriteFile(QStringLiteral("slow.bin"), QByteArray(2000000, 's'));
  Login(lServer);
  for (const bool lDisconnect : {false, true}) {
    int lBegins = 0;
    int lEnds = 0;
    int64_t lLast = 0;
    FFtp.SetOnWorkBegin([&](TObject*, TWorkMode aMode, int64_t) {
      EXPECT_EQ(aMode, wmRead);
      ++lBegins;
    });
    FFtp.SetOnWork([&](TObject*, TWorkMode, int64_t aCount) {
      lLast = aCount;
      if (aCount > 100000) {
        if (lDisconnect)
          FFtp.Disconnect();
        else
          FFtp.Abort();
      }
    });
    FFtp.SetOnWorkEnd([&](TObject*, TWorkMode) { ++lEnds; });
    QElapsedTimer lTimer;
    lTimer.start();
    EXPECT_THROW(FFtp.Get(QStringLiteral("slow.bin"), Local(QStringLiteral("slow.bin"))),
                 EIdAbortedTransfer);
    EXPECT_LT(lTimer.elapsed(), 5000);
    EXPECT_EQ(lBegins, 1);
    EXPECT_EQ(lEnds, 1);
    EXPECT_GT(lLast, 100000);
    EXPECT_LT(lLast, 2000000);
    EXPECT_EQ(FFtp.Connected(), !lDisconnect);
    FFtp.SetOnWork(nullptr);
    Login(lServer);
  }
}

// An upload that is aborted leaves the file it was to replace as it was, and nothing else.
TEST_F(IdFtp, AbortedUploadLeavesTheOldFile) {
  TFtpServer lServer(200000);
  lServer.WriteFile(QStringLiteral("target.bin"), "old");
  Login(lServer);
  QFile lUp(Local(QStringLiteral("big.bin")));
  ASSERT_TRUE(lUp.open(QIODevice::WriteOnly));
  lUp.write(QByteArray(1500000, 'u'));
  lUp.close();
  FFtp.SetOnWork([&](TObject*, TWorkMode, int64_t aCount) {
    if (aCount > 100000)
      FFtp.Abort();
  });
  EXPECT_THROW(FFtp.Put(lUp.fileName(), QStringLiteral("target.bin")), EIdAbortedTransfer);
  EXPECT_EQ(lServer.ReadFile(QStringLiteral("target.bin")), QByteArray("old"));
  QStringList lNames;
  FFtp.List(lNames);
  lNames.sort();
  EXPECT_EQ(lNames, (QStringList{QStringLiteral("pub"), QStringLiteral("target.bin")}));
  // A complete upload replaces the file; the server reads slower than the client sends, so
  // its confirmation comes well after the last byte left.
  FFtp.SetOnWork(nullptr);
  FFtp.Put(lUp.fileName(), QStringLiteral("target.bin"));
  EXPECT_EQ(lServer.ReadFile(QStringLiteral("target.bin")).size(), 1500000);
  FFtp.List(lNames);
  lNames.sort();
  EXPECT_EQ(lNames, (QStringList{QStringLiteral("pub"), QStringLiteral("target.bin")}));
}

// The read time-out ends a transfer that stops moving, long before the server would.
TEST_F(IdFtp, ReadTimeoutEndsAStalledTransfer) {
  TFtpServer lServer;
  lServer.WriteFile(QStringLiteral("big.stall"), QByteArray(1000000, 's'));
  Login(lServer);
  FFtp.SetReadTimeout(1000);
  QElapsedTimer lTimer;
  lTimer.start();
  EXPECT_THROW(FFtp.Get(QStringLiteral("big.stall"), Local(QStringLiteral("big.stall"))),
               EIdException);
  EXPECT_LT(lTimer.elapsed(), 10000);
}

TEST(IdTcpClient, ConnectTestAndDefaultRoute) {
  const TLoopbackListener lListener;
  QString lError;
  EXPECT_TRUE(
      TIdTCPClient::ConnectTest(QStringLiteral("127.0.0.1"), lListener.Port(), 1000, lError));
  QElapsedTimer lTimer;
  lTimer.start();
  EXPECT_FALSE(TIdTCPClient::ConnectTest(QStringLiteral("127.0.0.1"), ClosedPort(), 1000, lError));
  EXPECT_FALSE(lError.isEmpty());
  EXPECT_LT(lTimer.elapsed(), 3000);

  QTemporaryDir lDir;
  const struct {
    const char* Table;
    bool Expected;
  } cCases[] = {
      {"Iface\tDestination\tGateway\tFlags\nlo\t0000007F\t00000000\t0001\n", false},
      {"Iface\tDestination\tGateway\tFlags\neth0\t00000000\t0101A8C0\t0003\n", true},
      {"Iface\tDestination\tGateway\tFlags\neth0\t00000000\t0101A8C0\t0002\n", false},
  };
  for (const auto& lCase : cCases) {
    QFile lFile(lDir.path() + QStringLiteral("/route"));
    ASSERT_TRUE(lFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    lFile.write(lCase.Table);
    lFile.close();
    EXPECT_EQ(TIdTCPClient::HasDefaultRoute(lFile.fileName()), lCase.Expected) << lCase.Table;
  }
  EXPECT_FALSE(TIdTCPClient::HasDefaultRoute(lDir.path() + QStringLiteral("/none")));
}

} // namespace
