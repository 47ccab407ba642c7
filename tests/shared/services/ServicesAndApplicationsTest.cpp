// Services and applications on real processes (the helper program of the tests) and on the
// systemctl stand-in: states, starts with exact arguments and captured output, the start
// time-out, stopping with SIGTERM and SIGKILL, the own program and the ids that are never
// signalled, and the combined list the paths-and-files service builds from the configuration.
#include "Qel.Os.Process.h"
#include "Qel.Rtl.Classes.h"
#include "Qel.Rtl.IniFiles.h"
#include "Qel.Shared.Config.Data.h"
#include "Qel.Shared.PathsAndFiles.h"
#include "Qel.Shared.ServicesAndApplications.Data.h"
#include "QelLogCapture.h"
#include "QelProcessHelper.h"
#include "QelServiceTest.h"
#include "QelTestChild.h"
#include "QelTestFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Reads the file the helper program writes for --args= and returns its NUL-separated entries as
// strings, so a test can compare the exact argument vector the child received.
QStringList ArgumentsIn(const QString& aFileName) {
  QFile lFile(aFileName);
  // An unreadable or absent file gives the single entry "<missing>", so the EXPECT_EQ against the
  // expected arguments fails with a readable value rather than an empty list.
  if (!lFile.open(QIODevice::ReadOnly))
    return {QStringLiteral("<missing>")};
  QByteArray lText = lFile.readAll();
  // A trailing NUL would make split() yield an extra empty last element: "a\0b\0" gives "a","b",""
  // without this chop and "a","b" with it. An empty file still yields one empty string.
  if (lText.endsWith('\0'))
    lText.chop(1);
  QStringList lResult;
  for (const QByteArray& lArg : lText.split('\0'))
    lResult << QString::fromUtf8(lArg);
  return lResult;
}

// Plain data and list behaviour, no processes.
TEST(ServicesAndApplications, DefaultsAndClampedTimes) {
  // A default-constructed application starts with 10000 ms for both time-outs, a 125 ms poll
  // sleep, and logging on.
  TApplicationData lApp;
  EXPECT_EQ(lApp.StopTimeout(), 10000);
  EXPECT_EQ(lApp.StartTimeout(), 10000);
  EXPECT_EQ(lApp.SleepWhileStartStop(), 125);
  EXPECT_FALSE(lApp.SuppressLogging());
  // Each row pairs a setter with its getter through member-function pointers of the base class,
  // which also work on the TApplicationData object. Value is the input and Stored is what must
  // come back. The rows fix the clamps: sleep 1→5, 1000→500 and 200 kept. Start time-out 50→100
  // and 70000→60000. Stop time-out 120000→60000 and -5→100.
  const struct {
    void (TServiceApplicationData::*Set)(int32_t);
    int32_t (TServiceApplicationData::*Get)() const;
    int32_t Value;
    int32_t Stored;
  } cCases[] = {
      {&TServiceApplicationData::SetSleepWhileStartStop,
       &TServiceApplicationData::SleepWhileStartStop, 1, 5},
      {&TServiceApplicationData::SetSleepWhileStartStop,
       &TServiceApplicationData::SleepWhileStartStop, 1000, 500},
      {&TServiceApplicationData::SetSleepWhileStartStop,
       &TServiceApplicationData::SleepWhileStartStop, 200, 200},
      {&TServiceApplicationData::SetStartTimeout, &TServiceApplicationData::StartTimeout, 50, 100},
      {&TServiceApplicationData::SetStartTimeout, &TServiceApplicationData::StartTimeout, 70000,
       60000},
      {&TServiceApplicationData::SetStopTimeout, &TServiceApplicationData::StopTimeout, 120000,
       60000},
      {&TServiceApplicationData::SetStopTimeout, &TServiceApplicationData::StopTimeout, -5, 100},
  };
  for (const auto& c : cCases) {
    (lApp.*c.Set)(c.Value);
    // The input value is streamed into the failure message so a failing row can be identified.
    EXPECT_EQ((lApp.*c.Get)(), c.Stored) << c.Value;
  }
}

TEST(ServicesAndApplications, KindsCaptionsAndColours) {
  // Kinds are joined with a comma in the order given. An empty set gives an empty QString.
  EXPECT_EQ(TServiceApplicationTypUtils::TypsToStr({satService, satApplication}),
            QStringLiteral("Service,Application"));
  EXPECT_EQ(TServiceApplicationTypUtils::TypsToStr({satApplication}),
            QStringLiteral("Application"));
  EXPECT_EQ(TServiceApplicationTypUtils::TypsToStr({}), QString());
  // The captions are the German words for service and application.
  EXPECT_EQ(TServiceData().TypCaption(), QStringLiteral("Dienst"));
  EXPECT_EQ(TApplicationData().TypCaption(), QStringLiteral("Anwendung"));
  // Unknown is grey, stopped is red and running is green. Every pending state and paused share
  // yellow.
  const std::pair<TJclServiceState, TColor> cColours[] = {
      {ssUnknown, RGB(128, 128, 128)},    {ssStopped, RGB(255, 0, 0)},
      {ssRunning, RGB(0, 128, 0)},        {ssStartPending, RGB(255, 255, 0)},
      {ssStopPending, RGB(255, 255, 0)},  {ssContinuePending, RGB(255, 255, 0)},
      {ssPausePending, RGB(255, 255, 0)}, {ssPaused, RGB(255, 255, 0)},
  };
  for (const auto& [lState, lColour] : cColours)
    EXPECT_EQ(TServiceApplicationTypUtils::StateColor(lState), lColour) << lState;
  // IsStopped counts an unknown state as stopped. A start still pending is not stopped.
  EXPECT_TRUE(TServiceApplicationTypUtils::IsStopped(ssUnknown));
  EXPECT_TRUE(TServiceApplicationTypUtils::IsStopped(ssStopped));
  EXPECT_FALSE(TServiceApplicationTypUtils::IsStopped(ssStartPending));
}

TEST(ServicesAndApplications, KnownProgramsBehindServices) {
  // Each wrapper executable maps to the program it runs, with or without the .exe suffix. An
  // unrecognised name or an empty one yields an empty string.
  const std::pair<const char*, const char*> cCases[] = {
      {"srv_qel_backup.exe", "qel_backup.exe"},
      {"srvany.exe", "qel_import.exe"},
      {"srv_qel_emailchecker.exe", "qel_emailchecker.exe"},
      {"srv_qel_backup", "qel_backup"},
      {"srvany", "qel_import"},
      {"srv_qel_emailchecker", "qel_emailchecker"},
      {"other.exe", ""},
      {"", ""}};
  for (const auto& [lExe, lProgram] : cCases)
    EXPECT_EQ(TServiceData::KnownProgramFor(QString::fromLatin1(lExe)),
              QString::fromLatin1(lProgram))
        << lExe;
  // Compared by the file-system rule: letter case counts here.
  EXPECT_EQ(TServiceData::KnownProgramFor(QStringLiteral("SRVANY.EXE")),
            SameFileName(QStringLiteral("a"), QStringLiteral("A"))
                ? QStringLiteral("qel_import.exe")
                : QString());
}

TEST(ServicesAndApplications, ListEntriesByNameAndKind) {
  TServiceApplicationDataList lList;
  // Services are matched by name without regard to letter case. The second call returns the same
  // object, keeps the count at 1 and overwrites the ident with "two".
  TServiceData* lFirst = lList.AddOrSetService(QStringLiteral("one"), QStringLiteral("Qel Proxy"));
  TServiceData* lAgain = lList.AddOrSetService(QStringLiteral("two"), QStringLiteral("qel proxy"));
  EXPECT_EQ(lFirst, lAgain);
  EXPECT_EQ(lList.Count(), 1);
  EXPECT_EQ(lFirst->Ident(), QStringLiteral("two"));
  // An empty service name or an empty application file name adds nothing and returns nullptr.
  EXPECT_EQ(lList.AddOrSetService(QStringLiteral("x"), QString()), nullptr);
  EXPECT_EQ(lList.AddOrSetApplication(QString()), nullptr);
  TApplicationData* lApp = lList.AddOrSetApplication(QStringLiteral("/opt/qel/bin/tool"));
  // Adding the same application path again returns the existing entry. Path() is its folder with a
  // trailing slash.
  EXPECT_EQ(lList.AddOrSetApplication(QStringLiteral("/opt/qel/bin/tool")), lApp);
  EXPECT_EQ(lApp->Path(), QStringLiteral("/opt/qel/bin/"));
  EXPECT_EQ(lList.Count(), 2);
  // GetItemsByTyp filters the list by kind and keeps each match as the entry pointer stored in the
  // list.
  EXPECT_EQ(lList.GetItemsByTyp(satApplication), std::vector<TServiceApplicationData*>{lApp});
  EXPECT_EQ(lList.GetItemsByTyp(satService),
            std::vector<TServiceApplicationData*>{static_cast<TServiceApplicationData*>(lFirst)});
  // With an empty kind set nothing is selected, so "all stopped" is vacuously true and every count
  // is 0.
  EXPECT_TRUE(lList.GetAllStopped({}));
  EXPECT_EQ(lList.GetCountByTypsStatus({}, ssUnknown), 0);
  // The file does not exist: unknown, grey, stopped.
  EXPECT_EQ(lApp->GetState(), ssUnknown);
  EXPECT_EQ(lApp->StateColor(), RGB(128, 128, 128));
  EXPECT_TRUE(lApp->Stopped());
  EXPECT_TRUE(lList.GetAllStopped({satApplication}));
}

// Saves a two-entry list, checks the section layout of the INI file, then edits sections by hand
// and loads the file into a fresh list.
TEST(ServicesAndApplications, TheListInIniSections) {
  QTemporaryDir lDir;
  const QString lIniName = lDir.path() + QStringLiteral("/app.ini");
  {
    TServiceApplicationDataList lList;
    lList.AddOrSetService(QStringLiteral("srv_mail"), QStringLiteral("Qel Mail"));
    lList.AddOrSetApplication(QStringLiteral("/opt/qel/bin/qel_import"))
        ->SetMainFormClassName(QStringLiteral("TfrmImport"));
    TIniFile lIni(lIniName);
    ASSERT_TRUE(lList.SaveToIni(&lIni));
  }
  TIniFile lIni(lIniName);
  // Sections are numbered AppService0, AppService1 in list order. A service is stored with Typ 1,
  // and the application below is read back with Typ 2.
  EXPECT_EQ(lIni.ReadString(QStringLiteral("AppService0"), QStringLiteral("Typ"), QString()),
            QStringLiteral("1"));
  EXPECT_EQ(lIni.ReadString(QStringLiteral("AppService0"), QStringLiteral("Ident"), QString()),
            QStringLiteral("srv_mail"));
  EXPECT_EQ(lIni.ReadString(QStringLiteral("AppService1"), QStringLiteral("Name"), QString()),
            QStringLiteral("/opt/qel/bin/qel_import"));
  // An entry of an unknown kind ends the load; the built-in services follow all the same.
  lIni.WriteString(QStringLiteral("AppService2"), QStringLiteral("ID"), QStringLiteral("odd"));
  // Typ 7 is no known kind. AppService3 comes after it, so its "later" entry is never read and
  // does not show in lIds.
  lIni.WriteString(QStringLiteral("AppService2"), QStringLiteral("Typ"), QStringLiteral("7"));
  lIni.WriteString(QStringLiteral("AppService3"), QStringLiteral("ID"), QStringLiteral("later"));
  lIni.WriteString(QStringLiteral("AppService3"), QStringLiteral("Typ"), QStringLiteral("1"));

  TServiceApplicationDataList lList;
  ASSERT_TRUE(lList.LoadFromIni(&lIni));
  // Each entry is rendered as ID/Typ. A service's ID is its display name, while an application's
  // ID is its full path.
  QStringList lIds;
  for (TServiceApplicationData* lItem : lList)
    lIds << lItem->ID() + u'/' + QString::number(lItem->Typ());
  // The two saved entries come first, followed by four services the list adds itself: Backup,
  // Proxy, Import and SMS-Gateway.
  EXPECT_EQ(lIds, QStringList({"Qel Mail/1", "/opt/qel/bin/qel_import/2", "Qel Backup/1",
                               "Qel Proxy/1", "Qel Import/1", "Qel SMS-Gateway/1"}));
  // The dynamic_casts show that loading builds the proper subclass for each Typ and restores its
  // own fields, such as ident and main form class name.
  auto* lMail = dynamic_cast<TServiceData*>(lList.Items(0));
  ASSERT_NE(lMail, nullptr);
  EXPECT_EQ(lMail->Ident(), QStringLiteral("srv_mail"));
  auto* lApp = dynamic_cast<TApplicationData*>(lList.Items(1));
  ASSERT_NE(lApp, nullptr);
  EXPECT_EQ(lApp->MainFormClassName(), QStringLiteral("TfrmImport"));
  // The appended Backup service carries the ident srv_backup.
  EXPECT_EQ(dynamic_cast<TServiceData*>(lList.Items(2))->Ident(), QStringLiteral("srv_backup"));
}

// --- on real processes ---------------------------------------------------------------------

class ServicesOnProcesses : public TServiceTest {
protected:
  // The base fixture is set up first. The helper is then copied to Program(); if the copy fails,
  // the ASSERT stops the test before it begins.
  void SetUp() override {
    TServiceTest::SetUp();
    ASSERT_TRUE(CopyHelper(Program()));
  }
  // The helper as "an installed program" of the test folder.
  QString Program() const { return FFolder->Main() + QStringLiteral("Bin/qel_helper"); }
  // An application entry of a list (as the configuration makes them).
  TApplicationData* App(const QString& aFileName) { return FList.AddOrSetApplication(aFileName); }

  // Collects the log entries written during the test so that Contains and Count can check level
  // and text.
  TLogCapture FLog;
  // Owns every entry App() creates. Because App goes through AddOrSetApplication, the same file
  // name always yields the same entry.
  TServiceApplicationDataList FList;
};

// Starts the helper, which writes 1000 lines to stdout and then 1000 to stderr, into a list that
// already holds "before".
TEST_F(ServicesOnProcesses, OutputOfBothStreamsIsCapturedExactly) {
  TApplicationData* lApp = App(Program());
  TStringList lOutput;
  lOutput.Add(QStringLiteral("before"));
  ASSERT_TRUE(lApp->Start(true, true, QStringLiteral("--out=1000 --err=1000"), &lOutput));
  // Over 100 KB of lines with multi-byte characters, none of them damaged.
  const QByteArray lExpected = HelperText('o', 1000) + HelperText('e', 1000);
  // Makes sure the sample is larger than 100 KB, so the check covers the size the test comment
  // promises.
  ASSERT_GT(lExpected.size(), 100 * 1024);
  // The helper text ends in a newline, so split leaves an empty final piece, which removeLast
  // drops.
  QStringList lLines = QString::fromUtf8(lExpected).split(u'\n');
  lLines.removeLast();
  // Captured lines are appended after the existing "before" line. All stdout lines come first,
  // then all stderr lines, each intact.
  EXPECT_EQ(lOutput.Lines(), QStringList{QStringLiteral("before")} + lLines);
  EXPECT_TRUE(
      FLog.Contains(ltInformation, QStringLiteral("Starting ") + Program() +
                                       QStringLiteral("; Params: '--out=1000 --err=1000'")));
  EXPECT_TRUE(FLog.Contains(ltInformation, QStringLiteral("Wait for end of process")));
  EXPECT_TRUE(FLog.Contains(ltInformation, QStringLiteral("Process finsished in ")));
  EXPECT_TRUE(FLog.Contains(ltSuccess, QStringLiteral("Application '") + Program() +
                                           QStringLiteral("' started")));
  // Start waited for the end of the process, so no instance of the program remains and the state
  // is stopped.
  EXPECT_EQ(lApp->GetState(), ssStopped);
}

// With logging suppressed, output is still captured (the 2 lines from --out=2). No information or
// success entry names the program.
TEST_F(ServicesOnProcesses, SuppressedLoggingWritesNothingOfItsOwn) {
  TApplicationData* lApp = App(Program());
  lApp->SetSuppressLogging(true);
  TStringList lOutput;
  ASSERT_TRUE(lApp->Start(true, true, QStringLiteral("--out=2"), &lOutput));
  EXPECT_EQ(lOutput.Count(), 2);
  EXPECT_EQ(FLog.Count(ltInformation, Program()) + FLog.Count(ltSuccess, Program()), 0);
}

// The parameter string must be split into arguments without any shell running. The program path
// itself holds blanks, a semicolon, $() and quotes.
TEST_F(ServicesOnProcesses, ParametersArriveAsTheExactArgumentList) {
  // A program whose folder and name hold blanks and shell characters.
  const QString lProgram = FFolder->Main() + QStringLiteral("Bin/my tools; $(x)/helper 'a'");
  ASSERT_TRUE(CopyHelper(lProgram));
  const QString lList = FFolder->Root() + QStringLiteral("args list");
  const QString lMarker = FFolder->Root() + QStringLiteral("marker");
  // Traced: leading blanks are dropped, and "--args=…" and "a b" lose their double quotes. \"q\"
  // becomes a literal "q" with quotes, while ;, $(touch, the backquoted parts and | pass through
  // literally. Single quotes do not group, so 'x y' splits into 'x and y'. Trailing blanks are
  // dropped.
  const QString lParams = QStringLiteral("  --args=\"") + lList +
                          QStringLiteral("\" \"a b\" \\\"q\\\" ; $(touch ") + lMarker +
                          QStringLiteral(") `touch ") + lMarker + QStringLiteral("` 'x y' |  ");
  ASSERT_TRUE(App(lProgram)->Start(true, true, lParams));
  EXPECT_EQ(ArgumentsIn(lList),
            QStringList({lProgram, QStringLiteral("--args=") + lList, "a b", "\"q\"", ";",
                         "$(touch", lMarker + u')', "`touch", lMarker + u'`', "'x", "y'", "|"}));
  // No marker file exists, so neither $() nor backquotes were run by a shell.
  EXPECT_FALSE(QFile::exists(lMarker));
}

// The helper prints 3 lines, then sleeps 5 s, then prints more. With a 300 ms start time-out,
// Start must return true near 300 ms with only the first 3 lines captured.
TEST_F(ServicesOnProcesses, AStartTimeoutReturnsAndLeavesTheProgramRunning) {
  TApplicationData* lApp = App(Program());
  lApp->SetStartTimeout(300);
  QElapsedTimer lTimer;
  lTimer.start();
  TStringList lOutput;
  ASSERT_TRUE(lApp->Start(true, true, QStringLiteral("--out=3 --sleep=5000 --out=2000"), &lOutput));
  // The 290 ms floor allows for timer granularity. The 3000 ms ceiling lies well below the 5 s
  // sleep, which shows Start did not wait for the end.
  EXPECT_GE(lTimer.elapsed(), 290);
  EXPECT_LT(lTimer.elapsed(), 3000);
  EXPECT_EQ(lOutput.Count(), 3);
  EXPECT_TRUE(FLog.Contains(ltWarning, QStringLiteral("TIMEOUT! Process not finsished in ")));
  // After the time-out the program is left running as exactly one process.
  EXPECT_EQ(lApp->GetState(), ssRunning);
  EXPECT_EQ(lApp->GetPIDs().size(), 1u);
  // A longer stop time-out gives the sleeping helper room to end after it is signalled, so Stop
  // reports success.
  lApp->SetStopTimeout(2000);
  EXPECT_TRUE(lApp->Stop());
  EXPECT_EQ(lApp->GetState(), ssStopped);
}

// Without ForceStart, a missing file fails before any launch, since no "Starting" entry is logged.
TEST_F(ServicesOnProcesses, AMissingProgramStartsOnlyWithForceStart) {
  TApplicationData* lMissing = App(FFolder->Main() + QStringLiteral("Bin/missing"));
  EXPECT_FALSE(lMissing->Start(true));
  EXPECT_FALSE(FLog.Contains(ltInformation, QStringLiteral("Starting ")));
  lMissing->SetForceStart(true);
  // With ForceStart the launch is tried and fails. The failure is logged, and so is the "started"
  // message, at error level.
  EXPECT_FALSE(lMissing->Start(true));
  EXPECT_TRUE(FLog.Contains(ltError, QStringLiteral("Invalid Handle! Process not started!")));
  EXPECT_TRUE(FLog.Contains(ltError, QStringLiteral("Application '") + lMissing->FileName() +
                                         QStringLiteral("' started")));

  // A bare name the search path knows: no file of that name here, started all the same.
  const QByteArray lOldPath = qgetenv("PATH");
  // The Bin folder is put in front of PATH so the bare name resolves. The old PATH is restored
  // right after Start.
  qputenv("PATH", QFile::encodeName(FFolder->Main() + QStringLiteral("Bin")) + ':' + lOldPath);
  TApplicationData* lBare = App(QStringLiteral("qel_helper"));
  // No file named plainly "qel_helper" is found from here, so the state is unknown. ForceStart is
  // required to launch it.
  EXPECT_EQ(lBare->GetState(), ssUnknown);
  lBare->SetForceStart(true);
  const QString lList = FFolder->Root() + QStringLiteral("bare args");
  EXPECT_TRUE(lBare->Start(true, true, QStringLiteral("\"--args=") + lList + u'"'));
  qputenv("PATH", lOldPath);
  // argv[0] is the bare name as given, not the resolved path.
  EXPECT_EQ(ArgumentsIn(lList), QStringList({"qel_helper", QStringLiteral("--args=") + lList}));
}

// Three instances run. The first sleeps. The second ignores SIGTERM and creates the ready file.
// The third is the same program name in another folder.
TEST_F(ServicesOnProcesses, StopEndsEveryInstanceTheStubbornOneBySigkill) {
  const QString lReady = FFolder->Root() + QStringLiteral("ready");
  TTestProcess lPolite(Program(), {QStringLiteral("--sleep=30000")});
  TTestProcess lStubborn(Program(),
                         {QStringLiteral("--ignore-term"), QStringLiteral("--ready=") + lReady,
                          QStringLiteral("--sleep=30000")});
  // A program of the same name in another folder is another program.
  const QString lOther = FFolder->Root() + QStringLiteral("elsewhere/qel_helper");
  ASSERT_TRUE(CopyHelper(lOther));
  TTestProcess lStranger(lOther, {QStringLiteral("--sleep=30000")});
  ASSERT_TRUE(lPolite.Started() && lStubborn.Started() && lStranger.Started());
  // Stop waits until the stubborn instance has created its ready file before it runs.
  ASSERT_TRUE(WaitForFile(lReady, 5000));

  TApplicationData* lApp = App(Program());
  // With a 300 ms stop time-out the stubborn instance outlives the wait and must be killed. Stop
  // therefore takes at least about 290 ms.
  lApp->SetStopTimeout(300);
  EXPECT_EQ(lApp->GetState(), ssRunning);
  QElapsedTimer lTimer;
  lTimer.start();
  EXPECT_TRUE(lApp->Stop());
  EXPECT_GE(lTimer.elapsed(), 290);
  EXPECT_FALSE(lPolite.Running());
  EXPECT_FALSE(lStubborn.Running());
  // Matching is by full path, so the copy in another folder is untouched.
  EXPECT_TRUE(lStranger.Running());
  EXPECT_EQ(lApp->GetState(), ssStopped);
  EXPECT_TRUE(FLog.Contains(ltSuccess, QStringLiteral("PID '%1' stopped").arg(lPolite.Pid())));
  EXPECT_TRUE(FLog.Contains(ltSuccess, QStringLiteral("PID '%1' stopped").arg(lStubborn.Pid())));
  // None of the matched processes is this test process, so no "not allowed" warning appears.
  EXPECT_FALSE(FLog.Contains(ltWarning, QStringLiteral("not allowed")));
}

// Elevated starts go through pkexec (here its stand-in); the id logged is that of the process
// pkexec started, not whichever instance happens to be listed last.
TEST_F(ServicesOnProcesses, StartAsAdminLogsTheIdOfTheProcessItStarted) {
  // lPkexec controls the pkexec used for the whole test. SetRefuse later switches it to refusing
  // authorisation.
  TStandInPkexec lPkexec;
  // An older instance of the same program already runs. A lookup by path alone would find two, so
  // the logged PID must come from the started process itself.
  TTestProcess lOlder(Program(), {QStringLiteral("--sleep=30000")});
  ASSERT_TRUE(lOlder.Started());
  const QString lPidFile = FFolder->Root() + QStringLiteral("pid");
  const QString lArgs = FFolder->Root() + QStringLiteral("admin args");
  TApplicationData* lApp = App(Program());
  lApp->SetStartTimeout(5000);
  // The helper writes its own PID to lPidFile and its arguments to lArgs. Both are compared below.
  ASSERT_TRUE(lApp->StartAsAdmin(true, true,
                                 QStringLiteral("--pid=") + lPidFile +
                                     QStringLiteral(" \"--args=") + lArgs +
                                     QStringLiteral("\" \"a b\"")));
  QFile lFile(lPidFile);
  ASSERT_TRUE(lFile.open(QIODevice::ReadOnly));
  const QByteArray lPid = lFile.readAll();
  // The id in the log matches the file written by the new process and differs from the older
  // instance's id.
  EXPECT_NE(lPid.toUInt(), lOlder.Pid());
  EXPECT_TRUE(FLog.Contains(ltSuccess, QStringLiteral("Started in Admin-Mode with PID '") +
                                           QString::fromLatin1(lPid) + u'\''));
  // Arguments pass through pkexec unchanged, with the program path first and the quoted "a b" kept
  // as one argument.
  EXPECT_EQ(ArgumentsIn(lArgs), QStringList({Program(), QStringLiteral("--pid=") + lPidFile,
                                             QStringLiteral("--args=") + lArgs, "a b"}));

  // A program that outlives the start time-out is left running, with a warning.
  lApp->SetStartTimeout(300);
  // The 300 ms time-out appears as 0 whole seconds in the warning. Start still reports success.
  EXPECT_TRUE(lApp->StartAsAdmin(true, true, QStringLiteral("--sleep=3000")));
  EXPECT_TRUE(FLog.Contains(ltWarning, QStringLiteral("] not ended in 0 seconds!")));
  // A refused authorisation is a failure.
  lPkexec.SetRefuse(true);
  // A refused authorisation makes StartAsAdmin fail, and the exit code 126 is logged as an error.
  EXPECT_FALSE(lApp->StartAsAdmin(true, true));
  EXPECT_TRUE(FLog.Contains(ltError, QStringLiteral("exit code 126")));
  // Stop ends every remaining instance of the program, including lOlder and the 3 s sleeper.
  lApp->SetStopTimeout(1000);
  EXPECT_TRUE(lApp->Stop());
}

TEST_F(ServicesOnProcesses, StartAsAdminWithoutPkexecIsALoggedFailure) {
  QTemporaryDir lEmpty;
  const QByteArray lOldPath = qgetenv("PATH");
  // PATH now holds only an empty folder, so pkexec cannot be found. It is restored right after the
  // call.
  qputenv("PATH", QFile::encodeName(lEmpty.path()));
  EXPECT_FALSE(App(Program())->StartAsAdmin(true, false));
  qputenv("PATH", lOldPath);
  EXPECT_TRUE(FLog.Contains(ltError, QStringLiteral("pkexec is not installed")));
  // On failure the admin start logs PID 0 at error level.
  EXPECT_TRUE(FLog.Contains(ltError, QStringLiteral("Started in Admin-Mode with PID '0'")));
  // A missing program is not even tried.
  EXPECT_FALSE(App(FFolder->Main() + QStringLiteral("Bin/missing"))->StartAsAdmin(true, false));
}

// The own program: run in a copy of this test program, so that the entry matches that copy
// alone and never another test process running at the same time.
TEST_F(ServicesOnProcesses, AnEntryForTheOwnProgramOnlyWarns) {
  // The canonical path of the running test binary. When the variable is set, this code runs inside
  // the copy launched below.
  const QString lSelf = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  if (qEnvironmentVariableIsSet("QEL_TEST_OWN_PROGRAM")) {
    // Inside the copy: its entry names this very process.
    TApplicationData* lApp = App(lSelf);
    // A short poll sleep keeps the inner Stop quick.
    lApp->SetSleepWhileStartStop(5);
    ASSERT_EQ(lApp->GetState(), ssRunning);
    // The only matching process is this one, so Stop refuses to signal it and returns false. It
    // warns twice and logs no "stopped" success.
    EXPECT_FALSE(lApp->Stop());
    EXPECT_TRUE(
        FLog.Contains(ltWarning, QStringLiteral("I'm sorry, I am not allowed to kill myself...")));
    EXPECT_TRUE(FLog.Contains(ltWarning, QStringLiteral("Unable to Stop all processes '") + lSelf));
    EXPECT_EQ(FLog.Count(ltSuccess, QStringLiteral("stopped")), 0);
    return;
  }
  // Outer run: copy the test binary into its own folder with the same permissions so it can
  // execute. Because the entry matches that path only, no other test process is touched.
  const QString lCopy = FFolder->Root() + QStringLiteral("own/qel_own_program_copy");
  QDir().mkpath(FFolder->Root() + QStringLiteral("own"));
  ASSERT_TRUE(QFile::copy(lSelf, lCopy));
  ASSERT_TRUE(QFile::setPermissions(lCopy, QFile::permissions(lSelf)));
  // The variable is set only while the child starts, so the child inherits it, then cleared for
  // this process.
  qputenv("QEL_TEST_OWN_PROGRAM", "1");
  // The filter runs only this test inside the copy.
  TTestProcess lCopyRun(lCopy,
                        {QStringLiteral("--gtest_filter=ServicesOnProcesses."
                                        "AnEntryForTheOwnProgramOnlyWarns")},
                        true);
  qunsetenv("QEL_TEST_OWN_PROGRAM");
  ASSERT_TRUE(lCopyRun.Started());
  // Exit code 0 and "1 test" passed confirm that exactly the filtered test ran in the copy and
  // succeeded. The output is attached to any failure.
  ASSERT_TRUE(lCopyRun.Child().WaitForEnd(60000));
  const QString lOutput = QString::fromUtf8(lCopyRun.Child().ReadOutput());
  EXPECT_EQ(lCopyRun.Child().ExitCode(), 0) << lOutput.toStdString();
  EXPECT_TRUE(lOutput.contains(QStringLiteral("[  PASSED  ] 1 test"))) << lOutput.toStdString();
}

// --- services through the systemctl stand-in -----------------------------------------------

class ServicesOnStandIn : public ServicesOnProcesses {
protected:
  // The systemctl object is created after the base setup and destroyed before the base teardown,
  // the reverse of its creation.
  void SetUp() override {
    ServicesOnProcesses::SetUp();
    FSystemctl = std::make_unique<TStandInSystemctl>();
  }
  void TearDown() override {
    FSystemctl.reset();
    ServicesOnProcesses::TearDown();
  }
  // A service entry known by name only, with an empty ident. The 20 ms poll sleep keeps state
  // waits short.
  TServiceData* Service(const QString& aName) {
    TServiceData* lResult = FList.AddOrSetService(QString(), aName);
    lResult->SetSleepWhileStartStop(20);
    return lResult;
  }
  // True when systemctl was called once with exactly this argument list.
  bool CalledWith(const QStringList& aArgs) const { return FSystemctl->Calls().contains(aArgs); }

  std::unique_ptr<TStandInSystemctl> FSystemctl;
};

// The unit file for "Qel Backup" is qel-backup.service. The keys set its reported state and main
// PID, and Program= names the process its start launches.
TEST_F(ServicesOnStandIn, StartAndStopAUnit) {
  FSystemctl->WriteUnit(QStringLiteral("qel-backup.service"),
                        {QStringLiteral("ActiveState=inactive"), QStringLiteral("MainPID=0"),
                         QStringLiteral("Program=") + Program()});
  TServiceData* lService = Service(QStringLiteral("Qel Backup"));
  EXPECT_EQ(lService->GetState(), ssStopped);
  EXPECT_TRUE(lService->GetPIDs().empty());
  EXPECT_TRUE(lService->Start(true));
  EXPECT_TRUE(FLog.Contains(ltSuccess, QStringLiteral("Service 'Qel Backup' started")));
  EXPECT_EQ(lService->GetState(), ssRunning);
  const std::vector<uint32_t> lPids = lService->GetPIDs();
  ASSERT_EQ(lPids.size(), 1u);
  // The PID reported after the start belongs to a live process.
  EXPECT_TRUE(QFile::exists(QStringLiteral("/proc/%1").arg(lPids[0])));
  EXPECT_TRUE(lService->Stop());
  EXPECT_TRUE(FLog.Contains(ltSuccess, QStringLiteral("Service 'Qel Backup' stopped")));
  EXPECT_EQ(lService->GetState(), ssStopped);
  // systemctl gets --no-ask-password and then "--" before the unit name, so the name cannot be
  // read as an option.
  EXPECT_TRUE(CalledWith({"--no-ask-password", "start", "--", "qel-backup.service"}));
  EXPECT_TRUE(CalledWith({"--no-ask-password", "stop", "--", "qel-backup.service"}));

  // The unit is rewritten so starting fails. Start returns false, systemctl's message is logged as
  // an error, and so is the "started" message.
  FSystemctl->WriteUnit(QStringLiteral("qel-backup.service"),
                        {QStringLiteral("ActiveState=inactive"), QStringLiteral("StartFails=1")});
  EXPECT_FALSE(lService->Start(true));
  EXPECT_TRUE(FLog.Contains(ltError, QStringLiteral("Job for qel-backup.service failed")));
  EXPECT_TRUE(FLog.Contains(ltError, QStringLiteral("Service 'Qel Backup' started")));
}

// systemctl refuses the stop with "Access denied", a warning. Stop then signals the unit's MainPID
// itself, and the helper ends.
TEST_F(ServicesOnStandIn, AFailedStopEndsTheMainProcess) {
  TTestProcess lMain(Program(), {QStringLiteral("--sleep=30000")});
  ASSERT_TRUE(lMain.Started());
  FSystemctl->WriteUnit(QStringLiteral("qel-test.service"),
                        {QStringLiteral("ActiveState=active"),
                         QStringLiteral("MainPID=%1").arg(lMain.Pid()), QStringLiteral("Started=1"),
                         QStringLiteral("StopFails=1")});
  TServiceData* lService = Service(QStringLiteral("Qel Test"));
  lService->SetStopTimeout(2000);
  EXPECT_TRUE(lService->Stop());
  EXPECT_FALSE(lMain.Running());
  EXPECT_TRUE(FLog.Contains(ltWarning, QStringLiteral("Access denied")));
  EXPECT_TRUE(FLog.Contains(ltSuccess, QStringLiteral("PID '%1' stopped").arg(lMain.Pid())));
  EXPECT_TRUE(FLog.Contains(ltSuccess, QStringLiteral("Service 'Qel Test' stopped")));
  EXPECT_EQ(lService->GetState(), ssStopped);
}

// The unit is active with MainPID 0, and its stop fails. Stop must signal nothing and return
// false.
TEST_F(ServicesOnStandIn, MainPidZeroWithAFailingStopSignalsNothing) {
  FSystemctl->WriteUnit(QStringLiteral("qel-test.service"),
                        {QStringLiteral("ActiveState=active"), QStringLiteral("MainPID=0"),
                         QStringLiteral("StopFails=1")});
  TServiceData* lService = Service(QStringLiteral("Qel Test"));
  lService->SetStopTimeout(300);
  EXPECT_TRUE(lService->GetPIDs().empty());
  QElapsedTimer lTimer;
  lTimer.start();
  EXPECT_FALSE(lService->Stop());
  // The call must end well within 5 s despite the failure.
  EXPECT_LT(lTimer.elapsed(), 5000);
  EXPECT_TRUE(FLog.Contains(ltWarning, QStringLiteral("Unable to Stop all processes 'Qel Test'")));
  EXPECT_TRUE(FLog.Contains(ltError, QStringLiteral("Service 'Qel Test' stopped")));
  // This process and its group live on (a signal to id 0 would have reached them).
  EXPECT_EQ(::kill(::getpid(), 0), 0);
}

// The unit's MainPID is the child's own id. Stop must refuse to signal it.
TEST_F(ServicesOnStandIn, AMainPidOfTheOwnProcessOnlyWarns) {
  // In a child of its own process group, so that a fault could hit nothing but the child.
  EXPECT_EQ(RunInChild([&] {
              // Codes 10, 11 and 12 tell apart the three failure points. Code 0 means the refusal
              // was logged as a warning.
              if (::setpgid(0, 0) != 0)
                return 10;
              FSystemctl->WriteUnit(QStringLiteral("qel-test.service"),
                                    {QStringLiteral("ActiveState=active"),
                                     QStringLiteral("MainPID=%1").arg(::getpid()),
                                     QStringLiteral("StopFails=1")});
              TLogCapture lLog;
              // A TServiceData outside any list, identified only by the name set here.
              TServiceData lService;
              lService.SetName(QStringLiteral("Qel Test"));
              lService.SetSleepWhileStartStop(5);
              if (lService.Stop())
                return 11;
              return lLog.Contains(ltWarning,
                                   QStringLiteral("I'm sorry, I am not allowed to kill myself..."))
                         ? 0
                         : 12;
            }),
            0);
}

// An activating unit reports start pending. Reading the state takes well under 3 s with a 300 ms
// start time-out.
TEST_F(ServicesOnStandIn, APendingStateIsWaitedForOnlyUpToTheTimeout) {
  FSystemctl->WriteUnit(QStringLiteral("qel-test.service"),
                        {QStringLiteral("ActiveState=activating")});
  TServiceData* lService = Service(QStringLiteral("Qel Test"));
  lService->SetStartTimeout(300);
  QElapsedTimer lTimer;
  lTimer.start();
  EXPECT_EQ(lService->GetState(), ssStartPending);
  EXPECT_LT(lTimer.elapsed(), 3000);
  // A pending start counts as running and is shown yellow.
  EXPECT_TRUE(lService->Running());
  EXPECT_EQ(lService->StateColor(), RGB(255, 255, 0));
}

// The unit runs srvany from the Service folder. GetExeName maps srvany to qel_import in that same
// folder.
TEST_F(ServicesOnStandIn, TheProgramBehindAService) {
  const QString lFolder = FFolder->Main() + QStringLiteral("Service/");
  ASSERT_TRUE(CopyHelper(lFolder + QStringLiteral("qel_import")));
  FSystemctl->WriteUnit(QStringLiteral("qel-import.service"),
                        {QStringLiteral("ActiveState=active"), QStringLiteral("MainPID=0"),
                         QStringLiteral("ExecStart={ path=") + lFolder +
                             QStringLiteral("srvany ; argv[]=") + lFolder +
                             QStringLiteral("srvany -x ; ignore_errors=no }")});
  FSystemctl->WriteUnit(
      QStringLiteral("qel-other.service"),
      {QStringLiteral("ActiveState=active"),
       QStringLiteral("ExecStart={ path=/usr/bin/other ; argv[]=/usr/bin/other }")});
  TServiceData* lImport = Service(QStringLiteral("Qel Import"));
  EXPECT_EQ(lImport->GetExeName(), lFolder + QStringLiteral("qel_import"));
  // An unrecognised program behind a unit, or a unit that does not exist, gives an empty name.
  EXPECT_EQ(Service(QStringLiteral("Qel Other"))->GetExeName(), QString());
  EXPECT_EQ(Service(QStringLiteral("Qel Nowhere"))->GetExeName(), QString());

  // With MainPID 0, GetPIDs finds the service's processes by that program path: two instances
  // here. It logs how many it found.
  TTestProcess lFirst(lFolder + QStringLiteral("qel_import"), {QStringLiteral("--sleep=30000")});
  TTestProcess lSecond(lFolder + QStringLiteral("qel_import"), {QStringLiteral("--sleep=30000")});
  ASSERT_TRUE(lFirst.Started() && lSecond.Started());
  const std::vector<uint32_t> lPids = lImport->GetPIDs();
  // Start order does not fix PID order. The ids are expected in ascending order, hence min then
  // max.
  EXPECT_EQ(lPids, (std::vector<uint32_t>{std::min(lFirst.Pid(), lSecond.Pid()),
                                          std::max(lFirst.Pid(), lSecond.Pid())}));
  EXPECT_TRUE(FLog.Contains(ltInformation, QStringLiteral("Found additional processes for 'Qel "
                                                          "Import' as '") +
                                               lFolder + QStringLiteral("qel_import': 2")));
}

// The combined list of the paths-and-files service, from an INI file with the legacy keys,
// the numbered sections and "AppService" sections, against running programs and units.
TEST_F(ServicesOnStandIn, TheCombinedListShowsTheRealStates) {
  // The INI file mixes three forms: a legacy [Service_1] section, an [Applications] key and
  // numbered AppService sections. One application runs, one is idle, the backup unit is active and
  // the mail unit has failed.
  const QString lRunning = Program();
  const QString lIdle = FFolder->Main() + QStringLiteral("Bin/qel_idle.bin");
  ASSERT_TRUE(CopyHelper(lIdle));
  FFolder->WriteFile(QStringLiteral("Prog/Data/Qel_Test.ini"),
                     "[Service_1]\nName=Qel Backup\nIdent=srv_backup\n"
                     "[Applications]\nApp1=" +
                         QFile::encodeName(lRunning) +
                         "\n"
                         "[AppService0]\nID=" +
                         QFile::encodeName(lIdle) + "\nTyp=2\nName=" + QFile::encodeName(lIdle) +
                         "\nMainFormClassName=TfrmIdle\n"
                         "[AppService1]\nID=Qel Mail\nTyp=1\nName=Qel Mail\nIdent=srv_mail\n");
  TTestProcess lProcess(lRunning, {QStringLiteral("--sleep=30000")});
  ASSERT_TRUE(lProcess.Started());
  FSystemctl->WriteUnit(QStringLiteral("qel-backup.service"),
                        {QStringLiteral("ActiveState=active"), QStringLiteral("MainPID=0")});
  FSystemctl->WriteUnit(QStringLiteral("qel-mail.service"), {QStringLiteral("ActiveState=failed")});

  // ServiceAndApplicationLstToConfig is false until the list has been built.
  // GetServiceAndApplicationLst builds it once and returns the same pointer on later calls.
  TPathsAndFiles* lService = TPathsAndFiles::Instance();
  EXPECT_FALSE(lService->ServiceAndApplicationLstToConfig());
  TServiceApplicationDataList* lList = lService->GetServiceAndApplicationLst();
  EXPECT_EQ(lService->GetServiceAndApplicationLst(), lList);
  EXPECT_TRUE(lService->ServiceAndApplicationLstToConfig());

  QStringList lStates;
  for (TServiceApplicationData* lItem : *lList)
    lStates << lItem->ID() + u'=' + QString::number(lItem->GetState());
  // The AppService entries come first. Backup from [Service_1] takes the place of the service the
  // list adds with that name, so there is no duplicate. The [Applications] program comes last. The
  // numbers are the raw GetState values.
  EXPECT_EQ(lStates,
            QStringList({lIdle + QStringLiteral("=1"), "Qel Mail=1", "Qel Backup=4", "Qel Proxy=0",
                         "Qel Import=0", "Qel SMS-Gateway=0", lRunning + QStringLiteral("=4")}));
  EXPECT_EQ(lList->GetCountByTypsStatus({satApplication}, ssRunning), 1);
  EXPECT_EQ(lList->GetCountByTypsStatus({satService, satApplication}, ssUnknown), 3);

  // Only the program that is not running is started; the running one is not doubled.
  for (TServiceApplicationData* lItem : lList->GetItemsByTyp(satApplication))
    lItem->SetSleepWhileStartStop(20);
  // StartTyps returns how many were started: only the idle program. The running one still has a
  // single instance.
  EXPECT_EQ(lList->StartTyps({satApplication}, true), 1);
  EXPECT_EQ(FindProcesses(lRunning, true).size(), 1u);
  // Both applications are stopped. The active backup unit keeps the services from all being
  // stopped.
  EXPECT_EQ(lList->StopTyps({satApplication}), 2);
  EXPECT_FALSE(lProcess.Running());
  EXPECT_TRUE(lList->GetAllStopped({satApplication}));
  EXPECT_FALSE(lList->GetAllStopped({satService}));
}

} // namespace
