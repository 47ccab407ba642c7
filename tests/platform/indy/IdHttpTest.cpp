// The HTTPS client against real servers on 127.0.0.1: the http.server of the tests with a
// certificate of a CA made for the test, and one whose CA the client does not know.
#include "Qel.Indy.HTTP.h"
#include "QelHttpsServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const TTestCertificates& Certificates() {
  static const TTestCertificates lCertificates(QStringLiteral("Qel Test CA"));
  return lCertificates;
}

const TTestCertificates& OtherCertificates() {
  static const TTestCertificates lCertificates(QStringLiteral("Qel Other CA"));
  return lCertificates;
}

class IdHttp : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Certificates().Valid()) << Certificates().Error().toStdString();
    ASSERT_TRUE(FServer.Running());
    FHttp.SetCaFile(Certificates().CaFile());
    FHttp.SetBearerToken(QStringLiteral("TOKEN"));
  }
  QString Local(const QString& aName) const { return FLocal.path() + u'/' + aName; }
  static QByteArray ReadAll(const QString& aFileName) {
    QFile lFile(aFileName);
    return lFile.open(QIODevice::ReadOnly) ? lFile.readAll() : QByteArray();
  }

  THttpsServer FServer{Certificates()};
  QTemporaryDir FLocal;
  TIdHTTP FHttp;
};

// The connection test makes the TLS handshake: the server's certificate is checked against
// the CA given, or against the system's store, which knows neither test CA.
TEST_F(IdHttp, ConnectTestChecksTheCertificate) {
  EXPECT_NO_THROW(FHttp.ConnectTest(QStringLiteral("127.0.0.1"), FServer.Port()));
  EXPECT_TRUE(FHttp.Connected());

  ASSERT_TRUE(OtherCertificates().Valid());
  const THttpsServer lOther(OtherCertificates());
  ASSERT_TRUE(lOther.Running());
  EXPECT_THROW(FHttp.ConnectTest(QStringLiteral("127.0.0.1"), lOther.Port()), EIdException);
  EXPECT_FALSE(FHttp.Connected());
  EXPECT_THROW(FHttp.GetText(lOther.Url()), EIdException);

  TIdHTTP lSystemStore;
  EXPECT_THROW(lSystemStore.ConnectTest(QStringLiteral("127.0.0.1"), FServer.Port()), EIdException);
  // The certificate names 127.0.0.1, not localhost.
  EXPECT_THROW(FHttp.ConnectTest(QStringLiteral("localhost"), FServer.Port()), EIdException);
}

TEST_F(IdHttp, GetFileAndText) {
  FServer.WriteFile(QStringLiteral("pub/data.bin"), QByteArray(2500000, 'd'));
  int lBegins = 0;
  int lEnds = 0;
  int64_t lLast = 0;
  FHttp.SetOnWorkBegin([&](TObject*, TWorkMode, int64_t) { ++lBegins; });
  FHttp.SetOnWork([&](TObject*, TWorkMode, int64_t aCount) { lLast = aCount; });
  FHttp.SetOnWorkEnd([&](TObject*, TWorkMode) { ++lEnds; });
  FHttp.Get(FServer.Url(QStringLiteral("pub/data.bin")), Local(QStringLiteral("data.bin")));
  EXPECT_EQ(ReadAll(Local(QStringLiteral("data.bin"))), QByteArray(2500000, 'd'));
  EXPECT_EQ(lBegins, 1);
  EXPECT_EQ(lEnds, 1);
  EXPECT_EQ(lLast, 2500000);
  EXPECT_EQ(FHttp.ResponseCode(), 200);
  // The server offers TLS 1.3 as well; the client speaks 1.2 only.
  EXPECT_EQ(FServer.Requests().constLast().value(QStringLiteral("tls")).toString(),
            QStringLiteral("TLSv1.2"));
  const QString lIndex = FHttp.GetText(FServer.Url(QStringLiteral("pub/")));
  EXPECT_TRUE(lIndex.contains(QStringLiteral("<a href=\"data.bin\">data.bin</a>")))
      << lIndex.toStdString();
}

// An error status, a body cut short and a redirect to plain http are failures, whatever came
// with them; a redirect to https is followed.
TEST_F(IdHttp, ErrorsAndRedirects) {
  FServer.WriteFile(QStringLiteral("file.txt"), "content");
  FServer.WriteFile(QStringLiteral("big.cut"), QByteArray(400000, 'c'));
  const struct {
    const char* Path;
    const char* Reason;
  } cFailures[] = {{"missing.txt", "404"},
                   {"status/500", "500"},
                   {"big.cut", ""},
                   {"redirect-http/file.txt", "http"}};
  for (const auto& lCase : cFailures) {
    try {
      FHttp.Get(FServer.Url(QString::fromLatin1(lCase.Path)), Local(QStringLiteral("out")));
      ADD_FAILURE() << lCase.Path << " did not fail";
    } catch (const EIdException& e) {
      EXPECT_TRUE(e.Message().contains(QString::fromLatin1(lCase.Reason))) << e.what();
    }
    EXPECT_THROW(FHttp.GetText(FServer.Url(QString::fromLatin1(lCase.Path))), EIdException)
        << lCase.Path;
  }
  FHttp.Get(FServer.Url(QStringLiteral("redirect/file.txt")), Local(QStringLiteral("out")));
  EXPECT_EQ(ReadAll(Local(QStringLiteral("out"))), QByteArray("content"));
}

// One Authorization header: the bearer token without credentials, basic with them. A cookie
// the server set comes back with the next request.
TEST_F(IdHttp, PostFileAuthorizationAndCookies) {
  QFile lFile(Local(QStringLiteral("local name.bin")));
  ASSERT_TRUE(lFile.open(QIODevice::WriteOnly));
  lFile.write(QByteArray(100000, 'u'));
  lFile.close();
  QDir().mkpath(FServer.Root() + QStringLiteral("in"));
  const QString lResponse =
      FHttp.PostFile(FServer.Url(QStringLiteral("in/")), QStringLiteral("file"), lFile.fileName(),
                     QStringLiteral("remote.bin"), QStringLiteral("application/octet-stream"));
  EXPECT_EQ(lResponse, QStringLiteral("Stored 1 file(s)"));
  EXPECT_EQ(FServer.ReadFile(QStringLiteral("in/remote.bin")), QByteArray(100000, 'u'));
  QJsonObject lPost = FServer.Requests().constLast();
  const QJsonObject lPart = lPost.value(QStringLiteral("parts")).toArray().at(0).toObject();
  EXPECT_EQ(lPart.value(QStringLiteral("field")).toString(), QStringLiteral("file"));
  EXPECT_EQ(lPart.value(QStringLiteral("filename")).toString(), QStringLiteral("remote.bin"));
  EXPECT_EQ(lPart.value(QStringLiteral("content_type")).toString(),
            QStringLiteral("application/octet-stream"));
  EXPECT_EQ(lPart.value(QStringLiteral("size")).toInt(), 100000);
  EXPECT_EQ(lPost.value(QStringLiteral("authorization")).toArray(),
            QJsonArray{QStringLiteral("Bearer TOKEN")});

  FHttp.SetUsername(QStringLiteral("qel"));
  FHttp.SetPassword(QStringLiteral("secret"));
  FHttp.GetText(FServer.Url(QStringLiteral("cookie/set")));
  FHttp.GetText(FServer.Url());
  const QJsonObject lGet = FServer.Requests().constLast();
  EXPECT_EQ(lGet.value(QStringLiteral("authorization")).toArray(),
            QJsonArray{QStringLiteral("Basic cWVsOnNlY3JldA==")});
  EXPECT_EQ(lGet.value(QStringLiteral("cookie")).toString(), QStringLiteral("qel=1"));
  EXPECT_THROW(FHttp.PostFile(FServer.Url(QStringLiteral("no folder/")), QStringLiteral("file"),
                              lFile.fileName(), QStringLiteral("x"), QStringLiteral("text/plain")),
               EIdException);
}

// A server that stops sending is given up after the read time-out, not waited for.
TEST_F(IdHttp, ReadTimeout) {
  FServer.WriteFile(QStringLiteral("file.stall"), QByteArray(1000000, 's'));
  FHttp.SetReadTimeout(1000);
  QElapsedTimer lTimer;
  lTimer.start();
  EXPECT_THROW(FHttp.Get(FServer.Url(QStringLiteral("file.stall")), Local(QStringLiteral("s"))),
               EIdException);
  EXPECT_LT(lTimer.elapsed(), 5000);
  EXPECT_GE(lTimer.elapsed(), 900);
}

// An abort or a disconnect asked for from the progress event ends the transfer at once.
TEST_F(IdHttp, AbortFromTheProgressEvent) {
  FServer.WriteFile(QStringLiteral("large.bin"), QByteArray(50000000, 'l'));
  for (const bool lDisconnect : {false, true}) {
    FHttp.SetOnWork([&](TObject*, TWorkMode, int64_t aCount) {
      if (aCount > 0) {
        if (lDisconnect)
          FHttp.Disconnect();
        else
          FHttp.Abort();
      }
    });
    EXPECT_THROW(FHttp.Get(FServer.Url(QStringLiteral("large.bin")), Local(QStringLiteral("l"))),
                 EIdAbortedTransfer);
    EXPECT_FALSE(FHttp.Busy());
  }
  FHttp.SetOnWork(nullptr);
  EXPECT_FALSE(FHttp.Connected());
  EXPECT_NO_THROW(FHttp.GetText(FServer.Url()));
  EXPECT_TRUE(FHttp.Connected());
}

} // namespace
