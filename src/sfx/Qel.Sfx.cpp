// The self-extracting program: unpacks the cabinet carried at the end of its own file into
// its own folder, or into the folder named on its command line (made when missing).
//
//   <program> [FOLDER]
//
// The carried cabinet is checked against the checksum of its trailer before anything is
// written. Entries go in as the cabinet library's unpacking places them: never outside the
// folder, never through a link, each file complete or not at all; an existing file is
// replaced only by the complete new one.
//
// Exit status: 0 everything unpacked, 2 bad arguments, 3 no cabinet carried (or the program
// file cannot be read), 4 the checksum does not match, 5 the folder cannot be made or opened,
// 6 the cabinet could not be unpacked, 7 entries were refused, 1 anything unexpected. Each
// failure prints one line on standard error.

#include "Qel.Cab.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <exception>

namespace {

enum TExitCode : int {
  ecOk = 0,
  ecUnexpected = 1,
  ecArguments = 2,
  ecNoPayload = 3,
  ecChecksum = 4,
  ecFolder = 5,
  ecUnpack = 6,
  ecRefused = 7,
};

int Fail(int aCode, const QString& aText) {
  std::fprintf(stderr, "%s: %s\n", qUtf8Printable(QCoreApplication::applicationName()),
               qUtf8Printable(aText));
  return aCode;
}

int Run(const QStringList& aArguments) {
  if (aArguments.size() > 2 || (aArguments.size() == 2 && aArguments[1].startsWith(u'-')))
    return Fail(
        ecArguments,
        QStringLiteral("usage: %1 [FOLDER]").arg(QFileInfo(aArguments.value(0)).fileName()));
  const QString lProgram = QCoreApplication::applicationFilePath();
  QByteArray lCabinet;
  QString lError;
  switch (ReadSfxPayloadFile(lProgram, lCabinet, lError)) {
  case spOk:
    break;
  case spBadChecksum:
    return Fail(ecChecksum, lError);
  default:
    return Fail(ecNoPayload, lError);
  }
  const QString lFolder = aArguments.size() == 2 ? QFileInfo(aArguments[1]).absoluteFilePath()
                                                 : QCoreApplication::applicationDirPath();
  if (!QDir().mkpath(lFolder))
    return Fail(ecFolder, QStringLiteral("Unable to make the folder \"%1\"").arg(lFolder));
  TCabExtractResult lResult;
  if (!ExtractCabData(lCabinet, lFolder, TCabExtractHooks(), lResult, lError))
    return Fail(ecUnpack, lError);
  for (const QString& lRefused : lResult.Refused)
    Fail(ecRefused, QStringLiteral("not unpacked: %1").arg(lRefused));
  std::printf("%d files unpacked into \"%s\"\n", static_cast<int>(lResult.Written.size()),
              qUtf8Printable(lFolder));
  return lResult.Refused.isEmpty() ? ecOk : ecRefused;
}

} // namespace

int main(int argc, char* argv[]) {
  try {
    const QCoreApplication lApp(argc, argv);
    return Run(QCoreApplication::arguments());
  } catch (const std::exception& e) {
    return Fail(ecUnexpected, QString::fromLocal8Bit(e.what()));
  } catch (...) {
    return Fail(ecUnexpected, QStringLiteral("unexpected failure"));
  }
}
