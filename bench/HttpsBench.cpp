// The HTTP endpoint against curl: a 200 MB file downloaded through the endpoint and through
// the curl program (TLS 1.2 as well, the same CA file) from the same https server on
// 127.0.0.1, in the same run, alternating. Prints the spread of each side's throughput and of
// the ratio of each pair of runs, with the goal on its median.
#include "BenchSupport.h"
#include "Qel.Os.Folders.h"
#include "Qel.Os.Process.h"
#include "Qel.Rtl.FormatSettings.h"
#include "Qel.Shared.Config.HTTP.Data.h"
#include "Qel.Shared.Files.Data.h"
#include "Qel.Shared.Modules.h"
#include "Qel.Shared.PathsAndFiles.h"
#include "QelHttpsServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

namespace {

using TClock = std::chrono::steady_clock;
constexpr int cMegabytes = 200;
constexpr int cRuns = 7;

double Seconds(TClock::time_point aFrom) {
  return std::chrono::duration<double>(TClock::now() - aFrom).count();
}

// Seconds of one curl download, or nothing when curl failed.
std::optional<double> RunCurl(const TTestCertificates& aCertificates, const QString& aUrl,
                              const QString& aOutput) {
  const auto lStart = TClock::now();
  const int lCode =
      QProcess::execute(QStringLiteral("curl"), {QStringLiteral("-sf"), QStringLiteral("--tlsv1.2"),
                                                 QStringLiteral("--tls-max"), QStringLiteral("1.2"),
                                                 QStringLiteral("--cacert"), aCertificates.CaFile(),
                                                 QStringLiteral("-o"), aOutput, aUrl});
  if (lCode != 0)
    return std::nullopt;
  return Seconds(lStart);
}

void WriteSource(const QString& aFileName) {
  QFile lFile(aFileName);
  lFile.open(QIODevice::WriteOnly);
  QByteArray lBlock(1 << 20, '\0');
  for (int i = 0; i < lBlock.size(); ++i)
    lBlock[i] = static_cast<char>((i * 7919) >> 3);
  for (int i = 0; i < cMegabytes; ++i)
    lFile.write(lBlock);
}

} // namespace

int main() {
  SetFormatSettings(TFormatSettings::Invariant());
  QTemporaryDir lDir;
  const QString lRoot = lDir.path() + u'/';
  QDir().mkpath(lRoot + QStringLiteral("Prog/Bin"));
  SetApplicationFileNameOverride(lRoot + QStringLiteral("Prog/Bin/bench_https"));
  SetCommonAppDataFolderOverride(lRoot + QStringLiteral("Common"));
  TModuleTable lModules(FrameworkModules());
  lModules.Initialize();
  int lResult = 0;
  {
    const TTestCertificates lCertificates(QStringLiteral("Qel Bench CA"));
    const THttpsServer lServer(lCertificates);
    if (!lCertificates.Valid() || !lServer.Running()) {
      std::printf("https: the server did not start %s\n", qPrintable(lCertificates.Error()));
      return 1;
    }
    WriteSource(lServer.Root() + QStringLiteral("source.bin"));
    QFile lIni(lRoot + QStringLiteral("bench.ini"));
    lIni.open(QIODevice::WriteOnly);
    lIni.write("[HTTP]\nHost=" + lServer.Url().toUtf8() + "\n");
    lIni.close();
    auto lHttp =
        TIniData::Create<TConfigHttpData>(TPathsAndFiles::AddFile(lIni.fileName(), true, false));
    lHttp->SetCaFile(lCertificates.CaFile());
    lHttp->Connect(false);
    const QString lUrl = lServer.Url(QStringLiteral("source.bin"));
    const QString lCurlOut = lRoot + QStringLiteral("curl.bin");
    RunCurl(lCertificates, lUrl, lCurlOut); // warms the page cache and the server
    std::vector<double> lCurl, lOurs;
    bool lOk = true;
    for (int i = 0; i < cRuns; ++i) {
      const std::optional<double> lCurlSeconds = RunCurl(lCertificates, lUrl, lCurlOut);
      lOk = lCurlSeconds.has_value() && lOk;
      if (lCurlSeconds)
        lCurl.push_back(cMegabytes / *lCurlSeconds);
      QFile::remove(lCurlOut);
      const auto lStart = TClock::now();
      TFileData* lFile = nullptr;
      const bool lDownloaded = lHttp->Download(QStringLiteral("source.bin"), lFile);
      const double lSeconds = Seconds(lStart);
      lOk = lDownloaded && lOk;
      if (lDownloaded)
        lOurs.push_back(cMegabytes / lSeconds);
      // The next run measures the transfer, not the archiving of this copy.
      if (lFile)
        QFile::remove(lFile->FileName());
    }
    std::printf("https: %d MB over HTTPS (TLS 1.2) on 127.0.0.1, curl and the endpoint "
                "alternating%s\n",
                cMegabytes, lOk ? "" : " (a download FAILED)");
    PrintSpread(QStringLiteral("curl"), lCurl, QStringLiteral("MB/s"), 0);
    PrintSpread(QStringLiteral("endpoint"), lOurs, QStringLiteral("MB/s"), 0);
    const std::vector<double> lRatios = Ratios(lOurs, lCurl);
    PrintSpread(QStringLiteral("endpoint / curl"), lRatios, QString(), 2,
                TGoal{TGoal::gkAtLeast, 0.9});
    lResult = lOk ? 0 : 1;
  }
  lModules.Finalize();
  return lResult;
}
