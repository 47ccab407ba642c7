// The FTP endpoint against curl: a 200 MB file downloaded and uploaded through the endpoint and
// through the curl program, from and to the same pyftpdlib server on 127.0.0.1, in the same
// run, interleaved. Prints one line per direction with the best run of each side, so that a
// busy machine disturbs the comparison less.
#include "Qel.Os.Folders.h"
#include "Qel.Os.Process.h"
#include "Qel.Rtl.FormatSettings.h"
#include "Qel.Shared.Config.FTP.Data.h"
#include "Qel.Shared.Files.Data.h"
#include "Qel.Shared.Modules.h"
#include "Qel.Shared.PathsAndFiles.h"
#include "QelFtpServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

using TClock = std::chrono::steady_clock;
constexpr int cMegabytes = 200;
constexpr int cRuns = 5;

double Seconds(TClock::time_point aFrom) {
  return std::chrono::duration<double>(TClock::now() - aFrom).count();
}

QString Url(const TFtpServer& aServer, const QString& aName) {
  return QStringLiteral("ftp://qel:secret@127.0.0.1:") + QString::number(aServer.Port()) + u'/' +
         aName;
}

double RunCurl(const QStringList& aArgs) {
  const auto lStart = TClock::now();
  QProcess::execute(QStringLiteral("curl"), QStringList{QStringLiteral("-s")} + aArgs);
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
  SetApplicationFileNameOverride(lRoot + QStringLiteral("Prog/Bin/bench_transfer"));
  SetCommonAppDataFolderOverride(lRoot + QStringLiteral("Common"));
  TModuleTable lModules(FrameworkModules());
  lModules.Initialize();
  {
    const TFtpServer lServer;
    if (!lServer.Running()) {
      std::printf("transfer: the FTP server did not start\n");
      return 1;
    }
    WriteSource(lServer.Root() + QStringLiteral("source.bin"));
    WriteSource(lRoot + QStringLiteral("local.bin"));
    QFile lIni(lRoot + QStringLiteral("bench.ini"));
    lIni.open(QIODevice::WriteOnly);
    lIni.write("[FTP]\nHost=127.0.0.1\nuser=qel\npwd=secret\nPort=" +
               QByteArray::number(lServer.Port()) + "\n");
    lIni.close();
    auto lFtp =
        TIniData::Create<TConfigFTPData>(TPathsAndFiles::AddFile(lIni.fileName(), true, false));
    lFtp->Connect(false);
    TFileData* lLocal = TPathsAndFiles::AddFile(lRoot + QStringLiteral("local.bin"), true, false);
    RunCurl({QStringLiteral("-o"), lRoot + QStringLiteral("warm.bin"),
             Url(lServer, QStringLiteral("source.bin"))});
    double lCurlGet = 1e9, lOursGet = 1e9, lCurlPut = 1e9, lOursPut = 1e9;
    bool lOk = true;
    for (int i = 0; i < cRuns; ++i) {
      lCurlGet =
          std::min(lCurlGet, RunCurl({QStringLiteral("-o"), lRoot + QStringLiteral("curl.bin"),
                                      Url(lServer, QStringLiteral("source.bin"))}));
      auto lStart = TClock::now();
      TFileData* lFile = nullptr;
      lOk = lFtp->Download(QStringLiteral("source.bin"), lFile) && lOk;
      lOursGet = std::min(lOursGet, Seconds(lStart));
      // The next run measures the transfer, not the archiving of this copy.
      if (lFile)
        QFile::remove(lFile->FileName());
      lCurlPut =
          std::min(lCurlPut, RunCurl({QStringLiteral("-T"), lRoot + QStringLiteral("local.bin"),
                                      Url(lServer, QStringLiteral("curl_up.bin"))}));
      lStart = TClock::now();
      lOk = lFtp->Upload(lLocal, true, QStringLiteral("ours_up.bin")) && lOk;
      lOursPut = std::min(lOursPut, Seconds(lStart));
    }
    const double lMb = cMegabytes;
    std::printf("transfer: %d MB over FTP on 127.0.0.1, best of %d runs each%s\n", cMegabytes,
                cRuns, lOk ? "" : " (a transfer of the endpoint FAILED)");
    std::printf("  download: curl %.0f MB/s, endpoint %.0f MB/s, ratio %.2f (goal: at least 0.9)\n",
                lMb / lCurlGet, lMb / lOursGet, lCurlGet / lOursGet);
    std::printf("  upload:   curl %.0f MB/s, endpoint %.0f MB/s, ratio %.2f (goal: at least 0.9)\n",
                lMb / lCurlPut, lMb / lOursPut, lCurlPut / lOursPut);
  }
  lModules.Finalize();
  return 0;
}
