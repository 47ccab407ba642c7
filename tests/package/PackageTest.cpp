// The Debian package, as an administrator gets it: made by cpack from this build (or the file
// named by QEL_TEST_PACKAGE, e.g. the one of scripts/package), unpacked with dpkg-deb into a
// scratch folder. Its declared dependencies cover every library the programs link and load,
// its folders are where the folder catalogue looks for them, nothing in it starts or enables a
// service, and the unpacked headless program copies the documents of a demo database.
#include "QelDocumentScenario.h"
#include "QelTestFolder.h"

#include "Qel.Shared.Paths.Data.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

namespace {

const QString cMain = QStringLiteral("/opt/qel-lintrel/");
const QString cVar = QStringLiteral("/var/opt/qel-lintrel/");

struct TCommandResult {
  int Exit = -1;
  QString Out;
  QString Err;
};

// aEnv: further environment variables, NAME=value.
TCommandResult RunCommand(const QString& aProgram, const QStringList& aArgs,
                          const QString& aFolder = QString(), int aTimeoutMs = 90000,
                          const QStringList& aEnv = {}) {
  QProcess lProcess;
  QProcessEnvironment lEnv = QProcessEnvironment::systemEnvironment();
  lEnv.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
  for (const QString& lVariable : aEnv)
    lEnv.insert(lVariable.section(u'=', 0, 0), lVariable.section(u'=', 1));
  lProcess.setProcessEnvironment(lEnv);
  if (!aFolder.isEmpty())
    lProcess.setWorkingDirectory(aFolder);
  lProcess.start(aProgram, aArgs);
  TCommandResult lResult;
  if (!lProcess.waitForFinished(aTimeoutMs)) {
    lProcess.kill();
    lProcess.waitForFinished();
    lResult.Err =
        QStringLiteral("%1 did not finish in time: %2").arg(aProgram, lProcess.errorString());
    return lResult;
  }
  lResult.Exit = lProcess.exitStatus() == QProcess::NormalExit ? lProcess.exitCode() : -1;
  lResult.Out = QString::fromUtf8(lProcess.readAllStandardOutput());
  lResult.Err = QString::fromUtf8(lProcess.readAllStandardError());
  return lResult;
}

QString ReadText(const QString& aFileName) {
  QFile lFile(aFileName);
  return lFile.open(QIODevice::ReadOnly) ? QString::fromUtf8(lFile.readAll())
                                         : QStringLiteral("<missing>");
}

// Everything below aFolder (files, folders and links, hidden ones included), relative to it.
QStringList EntriesBelow(const QString& aFolder) {
  QStringList lEntries;
  QDirIterator lIt(aFolder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                   QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
  while (lIt.hasNext())
    lEntries << QDir(aFolder).relativeFilePath(lIt.next());
  lEntries.sort();
  return lEntries;
}

// The package names of a Depends field, alternatives included, without versions.
QSet<QString> DependsNames(const QString& aField) {
  QSet<QString> lNames;
  for (const QString& lPart : aField.split(QRegularExpression(QStringLiteral("[,|]")))) {
    const QString lName = lPart.trimmed().section(u' ', 0, 0).section(u':', 0, 0);
    if (!lName.isEmpty())
      lNames << lName;
  }
  return lNames;
}

// The package that installed a file, tried under its name and its resolved name (the
// merged /usr lets one file go by several names); empty when none did.
QString OwnerOf(const QString& aFileName) {
  const QString lResolved = QFileInfo(aFileName).canonicalFilePath();
  QStringList lCandidates{aFileName, lResolved};
  for (const QString& lName : QStringList(lCandidates)) {
    if (lName.startsWith(QStringLiteral("/usr/lib/")))
      lCandidates << lName.mid(4);
    else if (lName.startsWith(QStringLiteral("/lib/")))
      lCandidates << QStringLiteral("/usr") + lName;
  }
  for (const QString& lName : lCandidates) {
    const TCommandResult lResult = RunCommand(QStringLiteral("dpkg-query"), {"-S", lName});
    if (lResult.Exit == 0)
      return lResult.Out.section(u':', 0, 0).trimmed();
  }
  return QString();
}

// The libraries a program names (NEEDED) and where the dynamic loader finds each.
QMap<QString, QString> LinkedLibraries(const QString& aProgram) {
  QMap<QString, QString> lLibraries;
  const TCommandResult lDump = RunCommand(QStringLiteral("objdump"), {"-p", aProgram});
  const QRegularExpression lNeeded(QStringLiteral("^\\s*NEEDED\\s+(\\S+)$"),
                                   QRegularExpression::MultilineOption);
  for (auto lIt = lNeeded.globalMatch(lDump.Out); lIt.hasNext();)
    lLibraries.insert(lIt.next().captured(1), QString());
  const TCommandResult lLdd = RunCommand(QStringLiteral("ldd"), {aProgram});
  const QRegularExpression lFound(QStringLiteral("^\\s*(\\S+) => (\\S+) \\("),
                                  QRegularExpression::MultilineOption);
  for (auto lIt = lFound.globalMatch(lLdd.Out); lIt.hasNext();) {
    const auto lMatch = lIt.next();
    if (lLibraries.contains(lMatch.captured(1)))
      lLibraries[lMatch.captured(1)] = lMatch.captured(2);
  }
  // The dynamic loader itself, named by its full name.
  const QRegularExpression lLoader(QStringLiteral("^\\s*(/\\S+) \\("),
                                   QRegularExpression::MultilineOption);
  for (auto lIt = lLoader.globalMatch(lLdd.Out); lIt.hasNext();) {
    const QString lPath = lIt.next().captured(1);
    const QString lName = QFileInfo(lPath).fileName();
    if (lLibraries.contains(lName) && lLibraries[lName].isEmpty())
      lLibraries[lName] = lPath;
  }
  return lLibraries;
}

// A library below the given folders, by name; empty when none is there.
QString FindLibrary(const QStringList& aFolders, const QString& aName) {
  for (const QString& lFolder : aFolders) {
    QDirIterator lIt(lFolder, {aName}, QDir::Files, QDirIterator::Subdirectories);
    if (lIt.hasNext())
      return lIt.next();
  }
  return QString();
}

// What systemd-analyze says about the two units in aUnits: empty when nothing (or when
// systemd-analyze is not there). The units name the programs below aNamed, which lies at aOnDisk
// here; copies in aScratch name that place, so that the programs are checked too.
QString UnitComplaints(const QString& aUnits, const QString& aNamed, const QString& aOnDisk,
                       const QString& aScratch) {
  const QString lAnalyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
  if (lAnalyze.isEmpty())
    return QString();
  QDir().mkpath(aScratch);
  QStringList lCopies;
  for (const QString& lName : {QStringLiteral("qel-lintrel-extract.service"),
                               QStringLiteral("qel-lintrel-extract.timer")}) {
    QFile lCopy(aScratch + u'/' + lName);
    if (!lCopy.open(QIODevice::WriteOnly))
      return QStringLiteral("cannot write ") + lCopy.fileName();
    lCopy.write(ReadText(aUnits + u'/' + lName).replace(aNamed, aOnDisk).toUtf8());
    lCopies << lCopy.fileName();
  }
  const TCommandResult lVerify = RunCommand(
      lAnalyze, QStringList{QStringLiteral("verify"), QStringLiteral("--man=no")} + lCopies);
  return lVerify.Exit == 0
             ? lVerify.Out + lVerify.Err
             : QStringLiteral("exit %1: ").arg(lVerify.Exit) + lVerify.Out + lVerify.Err;
}

class Package : public ::testing::Test {
protected:
  // One package and one unpacked tree for all tests.
  static void SetUpTestSuite() {
    FScratch = new QTemporaryDir();
    FPackage = qEnvironmentVariable("QEL_TEST_PACKAGE");
    if (FPackage.isEmpty()) {
      const TCommandResult lMade =
          RunCommand(QStringLiteral(QEL_CPACK),
                     {"-G", "DEB", "--config", QStringLiteral(QEL_CPACK_CONFIG), "-B",
                      FScratch->path() + QStringLiteral("/out")},
                     QString(), 110000);
      const QStringList lDebs = QDir(FScratch->path() + QStringLiteral("/out"))
                                    .entryList({QStringLiteral("qel-lintrel_*.deb")});
      if (lMade.Exit != 0 || lDebs.size() != 1) {
        FProblem =
            QStringLiteral("cpack failed (%1):\n%2\n%3").arg(lMade.Exit).arg(lMade.Out, lMade.Err);
        return;
      }
      FPackage = FScratch->path() + QStringLiteral("/out/") + lDebs.first();
    }
    FRoot = FScratch->path() + QStringLiteral("/root");
    const TCommandResult lUnpacked =
        RunCommand(QStringLiteral("dpkg-deb"), {"-x", FPackage, FRoot});
    const TCommandResult lControl =
        RunCommand(QStringLiteral("dpkg-deb"), {"-e", FPackage, FScratch->path() + "/DEBIAN"});
    FShipped = EntriesBelow(FRoot);
    if (lUnpacked.Exit != 0 || lControl.Exit != 0)
      FProblem = QStringLiteral("dpkg-deb cannot unpack %1: %2%3")
                     .arg(FPackage, lUnpacked.Err, lControl.Err);
  }
  static void TearDownTestSuite() {
    delete FScratch;
    FScratch = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(FProblem.isEmpty()) << qPrintable(FProblem); }

  static QString Control(const QString& aName) {
    return ReadText(FScratch->path() + QStringLiteral("/DEBIAN/") + aName);
  }
  static QString Field(const QString& aName) {
    return RunCommand(QStringLiteral("dpkg-deb"), {"-f", FPackage, aName}).Out.trimmed();
  }

  static inline QTemporaryDir* FScratch = nullptr;
  static inline QString FPackage;
  static inline QString FRoot;
  static inline QString FProblem;
  static inline QStringList FShipped; // what the package holds, relative to FRoot
};

TEST_F(Package, DeclaresThePackagesOfEveryLibraryTheProgramsLinkAndLoad) {
  const QSet<QString> lDepends = DependsNames(Field(QStringLiteral("Depends")));
  ASSERT_FALSE(lDepends.isEmpty());
  for (const char* lProgram : {"Qel_Lintrel", "Qel_Lintrel_Extract"}) {
    const QString lFile = FRoot + cMain + QStringLiteral("Bin/") + QString::fromUtf8(lProgram);
    ASSERT_TRUE(QFileInfo(lFile).isExecutable()) << qPrintable(lFile);
    const QMap<QString, QString> lLibraries = LinkedLibraries(lFile);
    EXPECT_TRUE(lLibraries.contains(QStringLiteral("libfbclient.so.2"))) << lProgram;
    for (auto lIt = lLibraries.cbegin(); lIt != lLibraries.cend(); ++lIt) {
      ASSERT_FALSE(lIt.value().isEmpty())
          << lProgram << ": " << qPrintable(lIt.key()) << " is not found by the dynamic loader";
      const QString lOwner = OwnerOf(lIt.value());
      EXPECT_TRUE(!lOwner.isEmpty() && lDepends.contains(lOwner))
          << lProgram << " links " << qPrintable(lIt.value()) << " of package '"
          << qPrintable(lOwner) << "', which the package does not declare";
    }
  }
  // Loaded at run time, not linked: the embedded engine libfbclient opens for a database
  // without a server, and Qt's platform plugin for the window.
  const QString lEngine =
      FindLibrary({QStringLiteral("/usr/lib")}, QStringLiteral("libEngine12.so"));
  const QString lXcb =
      FindLibrary({QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms")},
                  QStringLiteral("libqxcb.so"));
  for (const QString& lLoaded : {lEngine, lXcb}) {
    ASSERT_FALSE(lLoaded.isEmpty()) << "the embedded engine or the xcb plugin is not installed";
    const QString lOwner = OwnerOf(lLoaded);
    EXPECT_TRUE(!lOwner.isEmpty() && lDepends.contains(lOwner))
        << qPrintable(lLoaded) << " of package '" << qPrintable(lOwner) << "' is not declared";
  }
}

TEST_F(Package, LaysOutTheFoldersWhereTheCatalogueLooksAndTheWritableOnesBelowVar) {
  const QString lMain = FRoot + cMain;
  const QString lVar = QFileInfo(FRoot + cVar).canonicalFilePath() + u'/';
  ASSERT_FALSE(lVar.size() <= 1) << "no " << qPrintable(cVar) << " in the package";
  for (int i = ptBin; i <= ptEMail; ++i) {
    const auto lTyp = static_cast<TPathTyp>(i);
    if (lTyp == ptCommon)
      continue;
    const QFileInfo lFolder(lMain + PathTypName(lTyp));
    EXPECT_TRUE(lFolder.isDir()) << qPrintable(lFolder.filePath());
    // Everything but Bin is written by the programs, so it lives below /var/opt, reached
    // through a relative link that holds wherever the tree is unpacked.
    EXPECT_EQ(lFolder.canonicalFilePath().startsWith(lVar), lTyp != ptBin)
        << qPrintable(lFolder.filePath()) << " -> " << qPrintable(lFolder.canonicalFilePath());
  }
  EXPECT_TRUE(QFileInfo(FRoot + QStringLiteral("/var/lib/Kestrova/qel_lumo")).isDir());
}

// The maintainer scripts, run on the unpacked tree (DPKG_ROOT) with stand-ins for the commands
// that would change the system, which note their arguments: postinst creates the group and
// gives it every writable folder (setgid, 2775), prerm stops our units on removal, postrm
// removes the group and the timer's enablement on purge; none enables or starts anything.
TEST_F(Package, MaintainerScriptsGiveTheFoldersToTheGroupAndStartNothing) {
  const QString lStubs = FScratch->path() + QStringLiteral("/stubs/");
  const QString lCalls = FScratch->path() + QStringLiteral("/calls");
  QDir().mkpath(lStubs);
  for (const char* lName : {"addgroup", "delgroup", "getent", "chgrp", "setfacl", "systemctl",
                            "deb-systemd-helper", "deb-systemd-invoke", "invoke-rc.d"}) {
    QFile lStub(lStubs + QString::fromUtf8(lName));
    ASSERT_TRUE(lStub.open(QIODevice::WriteOnly));
    lStub.write("#!/bin/sh\n"
                "echo \"$(basename \"$0\") $*\" >>\"$QEL_CALLS\"\n"
                "[ \"$(basename \"$0\")\" = getent ] && [ -z \"$QEL_GROUP_EXISTS\" ] && exit 2\n"
                "exit 0\n");
    lStub.setPermissions(lStub.permissions() | QFileDevice::ExeOwner);
  }
  const QString lWants =
      FRoot + QStringLiteral("/etc/systemd/system/timers.target.wants/qel-lintrel-extract.timer");
  QDir().mkpath(FRoot + QStringLiteral("/run/systemd/system"));
  QDir().mkpath(QFileInfo(lWants).path());
  ASSERT_TRUE(QFile::link(QStringLiteral("/lib/systemd/system/qel-lintrel-extract.timer"), lWants));
  const auto lRunScript = [&](const QString& aScript, const QString& aArgument, bool aGroupExists) {
    QFile::remove(lCalls);
    QProcess lProcess;
    QProcessEnvironment lEnv = QProcessEnvironment::systemEnvironment();
    lEnv.insert(QStringLiteral("DPKG_ROOT"), FRoot);
    lEnv.insert(QStringLiteral("PATH"), lStubs + u':' + lEnv.value(QStringLiteral("PATH")));
    lEnv.insert(QStringLiteral("QEL_CALLS"), lCalls);
    if (aGroupExists)
      lEnv.insert(QStringLiteral("QEL_GROUP_EXISTS"), QStringLiteral("1"));
    lProcess.setProcessEnvironment(lEnv);
    lProcess.start(QStringLiteral("/bin/sh"),
                   {FScratch->path() + QStringLiteral("/DEBIAN/") + aScript, aArgument});
    EXPECT_TRUE(lProcess.waitForFinished(30000));
    EXPECT_EQ(lProcess.exitCode(), 0)
        << qPrintable(aScript) << ": " << lProcess.readAllStandardError().constData();
    QStringList lLines = ReadText(lCalls).split(u'\n', Qt::SkipEmptyParts);
    if (lLines == QStringList{QStringLiteral("<missing>")})
      lLines.clear();
    return lLines;
  };
  const auto lFolderMode = [](const QString& aFolder) {
    return RunCommand(QStringLiteral("stat"), {"-c", "%a", aFolder}).Out.trimmed();
  };

  const QStringList lInstall =
      lRunScript(QStringLiteral("postinst"), QStringLiteral("configure"), false);
  EXPECT_TRUE(lInstall.contains(QStringLiteral("addgroup --system --quiet qel-lintrel")))
      << qPrintable(lInstall.join(u'\n'));
  QStringList lWritable{QStringLiteral("var/lib/Kestrova/qel_lumo")};
  for (const QString& lEntry : FShipped)
    if (lEntry.startsWith(cVar.mid(1)) || lEntry + u'/' == cVar.mid(1))
      lWritable << lEntry;
  for (const QString& lFolder : lWritable) {
    const QString lFull = FRoot + u'/' + lFolder;
    EXPECT_TRUE(lInstall.contains(QStringLiteral("chgrp qel-lintrel ") + lFull))
        << qPrintable(lFolder);
    EXPECT_EQ(lFolderMode(lFull), QStringLiteral("2775")) << qPrintable(lFolder);
  }
  EXPECT_EQ(lFolderMode(FRoot + cMain + QStringLiteral("Bin")), QStringLiteral("755"));
  EXPECT_EQ(lInstall.filter(QStringLiteral("systemctl")),
            QStringList{QStringLiteral("systemctl --system daemon-reload")});

  const QStringList lRemove = lRunScript(QStringLiteral("prerm"), QStringLiteral("remove"), true);
  EXPECT_EQ(lRemove, QStringList{QStringLiteral(
                         "systemctl stop qel-lintrel-extract.timer qel-lintrel-extract.service")});
  const QStringList lPurge = lRunScript(QStringLiteral("postrm"), QStringLiteral("purge"), true);
  EXPECT_TRUE(lPurge.contains(QStringLiteral("delgroup --system --quiet qel-lintrel")))
      << qPrintable(lPurge.join(u'\n'));
  EXPECT_FALSE(QFileInfo(lWants).isSymLink());
  EXPECT_EQ(lPurge.filter(QStringLiteral("systemctl")),
            QStringList{QStringLiteral("systemctl --system daemon-reload")});
  // The users' work stays.
  EXPECT_TRUE(QFileInfo(FRoot + cVar + QStringLiteral("Data")).isDir());
  QDir(FRoot + QStringLiteral("/run")).removeRecursively();
  QDir(FRoot + QStringLiteral("/etc/systemd")).removeRecursively();
}

TEST_F(Package, ShipsADesktopEntryAndUnitsThatStartNothing) {
  const QString lDesktop =
      ReadText(FRoot + QStringLiteral("/usr/share/applications/qel-lintrel.desktop"));
  EXPECT_TRUE(lDesktop.contains(QStringLiteral("\nExec=\"/opt/qel-lintrel/Bin/Qel_Lintrel\"\n")))
      << qPrintable(lDesktop);
  EXPECT_TRUE(lDesktop.contains(QStringLiteral("\nIcon=qel-lintrel\n")));
  EXPECT_TRUE(QFileInfo::exists(
      FRoot + QStringLiteral("/usr/share/icons/hicolor/scalable/apps/qel-lintrel.svg")));

  const QString lUnits = FRoot + QStringLiteral("/lib/systemd/system/");
  const QString lService = ReadText(lUnits + QStringLiteral("qel-lintrel-extract.service"));
  EXPECT_TRUE(lService.contains(
      QStringLiteral("\nExecStart=\"/opt/qel-lintrel/Bin/Qel_Lintrel_Extract\" --since "
                     "${QEL_SINCE} --dest ${QEL_DEST}\n")))
      << qPrintable(lService);
  EXPECT_TRUE(lService.contains(QStringLiteral("\nEnvironment=QEL_SINCE=yesterday\n")));
  EXPECT_TRUE(lService.contains(QStringLiteral("\nGroup=qel-lintrel\n")));
  EXPECT_TRUE(ReadText(lUnits + QStringLiteral("qel-lintrel-extract.timer"))
                  .contains(QStringLiteral("\nWantedBy=timers.target\n")));
  EXPECT_TRUE(Control(QStringLiteral("conffiles"))
                  .contains(QStringLiteral("/etc/default/qel-lintrel-extract")));

  // Installed disabled: no enablement links in the package, and no maintainer script
  // enables, starts or restarts anything.
  EXPECT_FALSE(QFileInfo::exists(FRoot + QStringLiteral("/etc/systemd")));
  const QRegularExpression lStarts(
      QStringLiteral("systemctl[^\\n]*\\b(enable|start|restart|reload-or-restart)\\b|"
                     "deb-systemd-(helper|invoke)|invoke-rc\\.d|update-rc\\.d"));
  for (const char* lScript : {"preinst", "postinst", "prerm", "postrm"}) {
    QStringList lLines = Control(QString::fromUtf8(lScript)).split(u'\n');
    lLines.removeIf([](const QString& aLine) { return aLine.trimmed().startsWith(u'#'); });
    const QString lText = lLines.join(u'\n');
    EXPECT_FALSE(lText.contains(lStarts)) << lScript << ":\n" << qPrintable(lText);
  }

  // systemd reads both units without complaint, the program named by ExecStart included
  // (checked at its unpacked place).
  EXPECT_EQ(
      UnitComplaints(lUnits, cMain, FRoot + cMain, FScratch->path() + QStringLiteral("/units")),
      QString());
}

// The headless program from the unpacked tree, with its app.ini in Data as the README tells the
// administrator, on an embedded database: help and a refused argument leave no traces, a run
// copies the documents into the Export folder through its link and logs into Log.
TEST_F(Package, TheUnpackedHeadlessProgramCopiesTheDocuments) {
  TTestProgramFolder lFolder;
  TDocumentScenario lScenario(lFolder);
  lScenario.AddRows({
      {17, "Brief.docx", "Briefe\\Brief.docx", "2026-03-02 08:00:00"},
      {18, "Grüße.txt", "Grüße.txt", "2026-03-03 09:30:00"},
      {19, "Alt.txt", "Grüße.txt", "2026-02-27 10:00:00"},
  });
  lScenario.WriteDocument(QStringLiteral("Briefe/Brief.docx"), "letter");
  lScenario.WriteDocument(QStringLiteral("Grüße.txt"), "greetings");
  {
    QFile lIni(FRoot + cMain + QStringLiteral("Data/app.ini"));
    ASSERT_TRUE(lIni.open(QIODevice::WriteOnly));
    lIni.write("[Database]\nServer=\nDatabase=" + lScenario.DatabaseFile().toUtf8() + "\n");
  }
  const QString lProgram = FRoot + cMain + QStringLiteral("Bin/Qel_Lintrel_Extract");
  const QString lExport = FRoot + cMain + QStringLiteral("Export");
  const QString lVar = FRoot + cVar;

  const QStringList lBefore = EntriesBelow(FRoot);
  const struct {
    QStringList Args;
    int Exit;
    const char* Text;
  } cNoTraces[] = {
      {{"--help"}, 0, "Usage: Qel_Lintrel_Extract"},
      {{"--since", "2024-13-45"}, 2, "2024-13-45"},
  };
  for (const auto& c : cNoTraces) {
    const TCommandResult lResult = RunCommand(lProgram, c.Args, lFolder.Root());
    EXPECT_EQ(lResult.Exit, c.Exit) << qPrintable(lResult.Err);
    EXPECT_TRUE((lResult.Out + lResult.Err).contains(QString::fromUtf8(c.Text)))
        << qPrintable(lResult.Out) << qPrintable(lResult.Err);
    EXPECT_EQ(EntriesBelow(FRoot), lBefore) << qPrintable(c.Args.join(u' '));
  }

  const TCommandResult lRun = RunCommand(
      lProgram, {"--since", "2026-03-01", "--source", lScenario.Source(), "--dest", lExport},
      lFolder.Root());
  ASSERT_EQ(lRun.Exit, 0) << qPrintable(lRun.Out) << qPrintable(lRun.Err);
  EXPECT_TRUE(lRun.Out.contains(QStringLiteral("Rows:            2\nCopied:          2\n")))
      << qPrintable(lRun.Out);
  EXPECT_EQ(ReadText(lVar + QStringLiteral("Export/Brief_17.docx")), QStringLiteral("letter"));
  EXPECT_EQ(ReadText(lVar + QStringLiteral("Export/Grüße_18.txt")), QStringLiteral("greetings"));
  EXPECT_FALSE(QFileInfo::exists(lVar + QStringLiteral("Export/Alt_19.txt")));
  QStringList lLogs = QDir(lVar + QStringLiteral("Log")).entryList({QStringLiteral("*.log")});
  ASSERT_EQ(lLogs.size(), 1) << qPrintable(EntriesBelow(lVar).join(u' '));
  EXPECT_TRUE(ReadText(lVar + QStringLiteral("Log/") + lLogs.first())
                  .contains(QStringLiteral("Brief_17.docx")));
  // The links are still links: nothing replaced them by folders of their own.
  EXPECT_TRUE(QFileInfo(FRoot + cMain + QStringLiteral("Log")).isSymLink());
}

// The window program from the unpacked tree (offscreen) opens the database of its app.ini in
// Data and closes through its shutdown on SIGTERM.
TEST_F(Package, TheUnpackedWindowProgramStartsAndEndsOnItsSignal) {
  TTestProgramFolder lFolder;
  TDocumentScenario lScenario(lFolder);
  {
    QFile lIni(FRoot + cMain + QStringLiteral("Data/app.ini"));
    ASSERT_TRUE(lIni.open(QIODevice::WriteOnly));
    lIni.write("[Database]\nServer=\nDatabase=" + lScenario.DatabaseFile().toUtf8() + "\n");
  }
  const QString lLog = FRoot + cVar + QStringLiteral("Log/");
  const QStringList lOldLogs = QDir(lLog).entryList({QStringLiteral("*.log")});
  QProcess lProcess;
  QProcessEnvironment lEnv = QProcessEnvironment::systemEnvironment();
  lEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  lProcess.setProcessEnvironment(lEnv);
  lProcess.setWorkingDirectory(lFolder.Root());
  lProcess.start(FRoot + cMain + QStringLiteral("Bin/Qel_Lintrel"), {});
  ASSERT_TRUE(lProcess.waitForStarted());
  const auto lLogText = [&] {
    QString lText;
    for (const QString& lFile : QDir(lLog).entryList({QStringLiteral("*.log")}))
      if (!lOldLogs.contains(lFile))
        lText += ReadText(lLog + lFile);
    return lText;
  };
  for (int i = 0; i < 300 && !lLogText().contains(QStringLiteral("Connected")); ++i)
    QThread::msleep(100);
  QThread::msleep(500);
  ::kill(static_cast<pid_t>(lProcess.processId()), SIGTERM);
  ASSERT_TRUE(lProcess.waitForFinished(20000));
  EXPECT_EQ(lProcess.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(lProcess.exitCode(), 0) << lProcess.readAllStandardError().constData();
  const QString lText = lLogText();
  EXPECT_TRUE(lText.contains(QStringLiteral("Connected"))) << qPrintable(lText);
  EXPECT_TRUE(lText.contains(QStringLiteral("<<<FINISHING-"))) << qPrintable(lText);
}

// cmake --install into a folder of the user's (staged below DESTDIR here, so that it shows
// that nothing goes anywhere else): the main folder with Bin, the standard folders as real
// folders, and share/ with the desktop entry and units written for that place; a second install
// keeps the administrator's settings of the scheduled run.
TEST(Install, LaysOutTheMainFolderInAnyPrefixAndNothingElsewhere) {
  QTemporaryDir lScratch;
  const QString lDestDir = lScratch.path() + QStringLiteral("/dest");
  const QString lPrefix = QStringLiteral("/home/qel-user/.local/opt");
  const QString lNamed = lPrefix + QStringLiteral("/qel-lintrel/"); // as the files name it
  const QString lMain = lDestDir + lNamed;                          // where it is here
  const QStringList lInstall{"--install", QStringLiteral(QEL_BUILD_DIR), "--prefix", lPrefix};
  const QStringList lEnv{QStringLiteral("DESTDIR=") + lDestDir};
  const TCommandResult lFirst = RunCommand(QStringLiteral(QEL_CMAKE), lInstall, {}, 90000, lEnv);
  ASSERT_EQ(lFirst.Exit, 0) << qPrintable(lFirst.Out) << qPrintable(lFirst.Err);

  for (const QString& lEntry : EntriesBelow(lDestDir))
    EXPECT_TRUE(lEntry.startsWith(lNamed.mid(1)) || lNamed.startsWith(u'/' + lEntry + u'/'))
        << "installed outside the prefix: " << qPrintable(lEntry);
  for (int i = ptBin; i <= ptEMail; ++i) {
    const auto lTyp = static_cast<TPathTyp>(i);
    if (lTyp == ptCommon)
      continue;
    const QFileInfo lFolder(lMain + PathTypName(lTyp));
    EXPECT_TRUE(lFolder.isDir() && !lFolder.isSymLink()) << qPrintable(lFolder.filePath());
  }
  for (const char* lProgram : {"Qel_Lintrel", "Qel_Lintrel_Extract"})
    EXPECT_TRUE(
        QFileInfo(lMain + QStringLiteral("Bin/") + QString::fromUtf8(lProgram)).isExecutable())
        << lProgram;

  const QString lShare = lMain + QStringLiteral("share/");
  const QString lDesktop = ReadText(lShare + QStringLiteral("qel-lintrel.desktop"));
  EXPECT_TRUE(lDesktop.contains(QStringLiteral("\nExec=\"%1Bin/Qel_Lintrel\"\n").arg(lNamed)))
      << qPrintable(lDesktop);
  EXPECT_TRUE(lDesktop.contains(QStringLiteral("\nIcon=%1share/qel-lintrel.svg\n").arg(lNamed)));
  EXPECT_TRUE(QFileInfo::exists(lShare + QStringLiteral("qel-lintrel.svg")));
  const QString lService = ReadText(lShare + QStringLiteral("qel-lintrel-extract.service"));
  EXPECT_TRUE(
      lService.contains(QStringLiteral("\nExecStart=\"%1Bin/Qel_Lintrel_Extract\" ").arg(lNamed)))
      << qPrintable(lService);
  EXPECT_TRUE(lService.contains(QStringLiteral("\nEnvironment=QEL_DEST=%1Export\n").arg(lNamed)));
  EXPECT_TRUE(lService.contains(
      QStringLiteral("\nEnvironmentFile=-%1share/qel-lintrel-extract.default\n").arg(lNamed)));
  EXPECT_FALSE(lService.contains(QStringLiteral("Group="))); // no such group without the package
  EXPECT_EQ(UnitComplaints(lShare, lNamed, lMain, lScratch.path() + QStringLiteral("/units")),
            QString());

  // Help and a refused argument create no folder and no log file, even where none is yet.
  for (int i = ptData; i <= ptEMail; ++i)
    if (i != ptCommon)
      QDir(lMain + PathTypName(static_cast<TPathTyp>(i))).removeRecursively();
  QDir(lMain + QStringLiteral("Validation")).removeRecursively();
  const QStringList lBare = EntriesBelow(lMain);
  for (const QStringList& lArgs : {QStringList{"--help"}, QStringList{"--since", "gestern?"}}) {
    const TCommandResult lResult =
        RunCommand(lMain + QStringLiteral("Bin/Qel_Lintrel_Extract"), lArgs, lScratch.path());
    EXPECT_EQ(lResult.Exit, lArgs.size() == 1 ? 0 : 2) << qPrintable(lResult.Err);
    EXPECT_EQ(EntriesBelow(lMain), lBare) << qPrintable(lArgs.join(u' '));
  }

  // The defaults file is the administrator's once written.
  const QString lDefaults = lShare + QStringLiteral("qel-lintrel-extract.default");
  {
    QFile lFile(lDefaults);
    ASSERT_TRUE(lFile.open(QIODevice::Append));
    lFile.write("QEL_DEST=/srv/Eingang\n");
  }
  const TCommandResult lSecond = RunCommand(QStringLiteral(QEL_CMAKE), lInstall, {}, 90000, lEnv);
  ASSERT_EQ(lSecond.Exit, 0) << qPrintable(lSecond.Err);
  EXPECT_TRUE(ReadText(lDefaults).endsWith(QStringLiteral("\nQEL_DEST=/srv/Eingang\n")));
}

} // namespace
