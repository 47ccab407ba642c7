// Zip archives side by side with Info-ZIP: 200 MB of log files packed by ZipFiles against
// "zip -r -6", and the archive unpacked by UnZipFiles against "unzip". Prints one line per
// comparison; each tool runs on the same files from the page cache, three times.
#include "Qel.Os.Folders.h"
#include "Qel.Os.Process.h"
#include "Qel.Rtl.FormatSettings.h"
#include "Qel.Shared.Files.Data.h"
#include "Qel.Shared.Logging.h"
#include "Qel.Shared.Modules.h"
#include "Qel.Shared.PathsAndFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

namespace {

using TClock = std::chrono::steady_clock;

constexpr int cFiles = 40;
constexpr qint64 cFileSize = 5 * 1024 * 1024;
constexpr int cRuns = 3;

double Seconds(TClock::time_point aFrom) {
  return std::chrono::duration<double>(TClock::now() - aFrom).count();
}

// Log lines as the logger writes them, with the numbers that change from line to line.
QByteArray LogContent(int aSeed) {
  QByteArray lData;
  lData.reserve(cFileSize + 512);
  uint32_t lState = 2463534242u + static_cast<uint32_t>(aSeed);
  char lLine[512];
  for (int i = 0; lData.size() < cFileSize; ++i) {
    lState ^= lState << 13;
    lState ^= lState >> 17;
    lState ^= lState << 5;
    const int lLength =
        std::snprintf(lLine, sizeof lLine,
                      "2026-01-%02dT%02d:%02d:%02d.%03uZ\t[PID:%u;TID:%u]\t[Inf]\t"
                      "[Qel.Shared.PathsAndFiles.TPathsAndFiles.CopyFile] \tCopied file "
                      "'/srv/Dokumente/%u/Brief_%u.docx' to '/home/user/Ziel/Brief_%u.docx'\t"
                      "UsedMemory:%u.%ukB\t\r\n",
                      aSeed % 28 + 1, (i / 3600) % 24, (i / 60) % 60, i % 60, lState % 1000,
                      4000 + aSeed, 4100 + lState % 7, lState % 97, lState % 100000,
                      lState % 100000, 12000 + lState % 900, lState % 10);
    lData.append(lLine, lLength);
  }
  return lData;
}

bool Run(const QString& aProgram, const QStringList& aArguments, const QString& aFolder) {
  QProcess lProcess;
  lProcess.setWorkingDirectory(aFolder);
  lProcess.start(aProgram, aArguments);
  return lProcess.waitForFinished(-1) && lProcess.exitCode() == 0;
}

} // namespace

int main() {
  SetFormatSettings(TFormatSettings::Invariant());
  const QString lZipTool = QStandardPaths::findExecutable(QStringLiteral("zip"));
  const QString lUnzipTool = QStandardPaths::findExecutable(QStringLiteral("unzip"));
  if (lZipTool.isEmpty() || lUnzipTool.isEmpty()) {
    std::printf("zip: zip and unzip are needed for the comparison (scripts/setup installs them)\n");
    return 0;
  }
  QTemporaryDir lDir;
  const QString lRoot = lDir.path() + u'/';
  QDir().mkpath(lRoot + QStringLiteral("Prog/Bin"));
  SetApplicationFileNameOverride(lRoot + QStringLiteral("Prog/Bin/bench_zip"));
  SetCommonAppDataFolderOverride(lRoot + QStringLiteral("Common"));
  TModuleTable lModules(FrameworkModules());
  lModules.Initialize();

  const QString lSource = lRoot + QStringLiteral("logs/");
  QStringList lNames;
  QStringList lRelative;
  qint64 lTotal = 0;
  for (int i = 0; i < cFiles; ++i) {
    const QString lName = QStringLiteral("day%1/app_PID%2.log").arg(i % 4).arg(1000 + i);
    QDir().mkpath(QFileInfo(lSource + lName).absolutePath());
    QFile lFile(lSource + lName);
    lFile.open(QIODevice::WriteOnly);
    lTotal += lFile.write(LogContent(i));
    lNames << lSource + lName;
    lRelative << lName;
  }
  const double lMegaBytes = static_cast<double>(lTotal) / (1024.0 * 1024.0);

  double lZipSeconds = 0, lOursSeconds = 0;
  qint64 lZipSize = 0, lOursSize = 0;
  QString lOurArchive;
  for (int lRun = 0; lRun < cRuns; ++lRun) {
    const QString lOut = lRoot + QStringLiteral("zip%1.zip").arg(lRun);
    auto lStart = TClock::now();
    Run(lZipTool,
        QStringList{QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-6"), lOut,
                    QStringLiteral(".")},
        lSource);
    lZipSeconds += Seconds(lStart);
    lZipSize = QFileInfo(lOut).size();

    TLogging::Instance()->ForceWrite();
    TFileData* lZip = nullptr;
    lStart = TClock::now();
    TPathsAndFiles::ZipFiles(lNames, QStringLiteral("bench"), lZip);
    lOursSeconds += Seconds(lStart);
    lOursSize = lZip ? QFileInfo(lZip->FileName()).size() : 0;
    if (lZip)
      lOurArchive = lZip->FileName();
  }
  std::printf("pack: %.0f MB in %d log files, %d runs each\n", lMegaBytes, cFiles, cRuns);
  std::printf("  zip -r -6: %.0f MB/s (archive %.1f MB)\n", cRuns * lMegaBytes / lZipSeconds,
              lZipSize / 1048576.0);
  std::printf("  ZipFiles:  %.0f MB/s (archive %.1f MB)\n", cRuns * lMegaBytes / lOursSeconds,
              lOursSize / 1048576.0);
  std::printf("  ratio ZipFiles/zip: %.2f (goal: at least 0.8)\n", lZipSeconds / lOursSeconds);

  double lUnzipSeconds = 0, lOursUnzip = 0;
  for (int lRun = 0; lRun < cRuns && !lOurArchive.isEmpty(); ++lRun) {
    const QString lTarget = lRoot + QStringLiteral("unzip%1/").arg(lRun);
    QDir().mkpath(lTarget);
    auto lStart = TClock::now();
    Run(lUnzipTool, QStringList{QStringLiteral("-q"), lOurArchive, QStringLiteral("-d"), lTarget},
        lRoot);
    lUnzipSeconds += Seconds(lStart);

    TLogging::Instance()->ForceWrite();
    std::vector<QString> lFiles;
    lStart = TClock::now();
    TPathsAndFiles::UnZipFiles(lOurArchive, lFiles);
    lOursUnzip += Seconds(lStart);
  }
  std::printf("unpack: the %.0f MB archive, %d runs each\n", lMegaBytes, cRuns);
  std::printf("  unzip:      %.0f MB/s\n", cRuns * lMegaBytes / lUnzipSeconds);
  std::printf("  UnZipFiles: %.0f MB/s\n", cRuns * lMegaBytes / lOursUnzip);
  std::printf("  ratio UnZipFiles/unzip: %.2f (goal: at least 0.8)\n", lUnzipSeconds / lOursUnzip);
  lModules.Finalize();
  return 0;
}
