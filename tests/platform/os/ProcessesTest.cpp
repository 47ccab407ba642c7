// Processes on real programs: the list by full and bare name, handles bound to one process,
// starts with an exact argument list and closed descriptors, captured output, the start
// time-out and ending with SIGTERM and SIGKILL.
#include "Qel.Os.Processes.h"
#include "QelProcessHelper.h"
#include "QelTestChild.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Returns the file's bytes, or the text "<missing>" when it cannot be opened, so a comparison
// against expected content fails with a visible reason rather than against an empty array.
QByteArray ReadAll(const QString& aFileName) {
  QFile lFile(aFileName);
  return lFile.open(QIODevice::ReadOnly) ? lFile.readAll() : QByteArray("<missing>");
}

// Splits the file's text at NUL bytes into one string per argument, decoded as UTF-8; empty
// arguments between two separators are kept, so "a\0\0b\0" gives "a", "" and "b".
QStringList ArgumentsIn(const QString& aFileName) {
  QStringList lResult;
  QByteArray lText = ReadAll(aFileName);
  // A list that ends with a NUL would otherwise split into one extra empty entry at the end.
  if (lText.endsWith('\0'))
    lText.chop(1);
  for (const QByteArray& lArg : lText.split('\0'))
    lResult << QString::fromUtf8(lArg);
  return lResult;
}

// A command line and the argument list SplitCommandLine must return for it.
struct TSplitCase {
  const char* Line;
  QStringList Args;
};

// Blanks and tabs separate arguments, quotes group and vanish, and backslashes count only before a
// quote. For example, in a\\b the two backslashes stay as they are, while \\\"c turns the pair
// into one backslash and the escaped quote into a plain quote. Shell characters are ordinary text,
// and an unclosed quote runs to the end of the line.
TEST(OsProcesses, SplitCommandLineAsAProgramsStartUpCode) {
  const TSplitCase cCases[] = {
      {"", {}},
      {"   ", {}},
      {"a  b\tc", {"a", "b", "c"}},
      {R"("a b" c)", {"a b", "c"}},
      {R"(x"a b"y)", {"xa by"}},
      {R"("")", {""}},
      {R"(say \"hi\")", {"say", "\"hi\""}},
      {R"("say ""hi""")", {"say \"hi\""}},
      {R"(a\\b \\\"c)", {"a\\\\b", "\\\"c"}},
      {R"("c:\dir\\" x)", {"c:\\dir\\", "x"}},
      {"; $(touch x) `id` | & > 'q r'", {";", "$(touch", "x)", "`id`", "|", "&", ">", "'q", "r'"}},
      {"\"unclosed blank", {"unclosed blank"}},
  };
  // Streaming the line into the failure message shows which case broke.
  for (const TSplitCase& c : cCases)
    EXPECT_EQ(SplitCommandLine(QString::fromUtf8(c.Line)), c.Args) << c.Line;
}

// The lookup must read PATH at the moment of the call, since the folder is added only after the
// first lookup has failed.
TEST(OsProcesses, FindProgramUsesThePathOfTheEnvironmentNow) {
  QTemporaryDir lDir;
  const QString lTool = lDir.path() + QStringLiteral("/qel_find_me_tool");
  // The tool lies in a fresh folder that is not on PATH yet, so the lookup right after this must
  // come back empty.
  ASSERT_TRUE(CopyHelper(lTool));
  EXPECT_TRUE(FindProgram(QStringLiteral("qel_find_me_tool")).isEmpty());
  const QByteArray lOldPath = qgetenv("PATH");
  // Putting the folder first makes it win over any other tool of the same name further down PATH.
  qputenv("PATH", QFile::encodeName(lDir.path()) + ":" + lOldPath);
  EXPECT_EQ(FindProgram(QStringLiteral("qel_find_me_tool")), lTool);
  // Only EXPECTs lie between the change and this restore, so PATH is put back even when one of
  // them fails.
  qputenv("PATH", lOldPath);
  // A name holding a slash comes back unchanged instead of being searched for on PATH.
  EXPECT_EQ(FindProgram(QStringLiteral("/some/where")), QStringLiteral("/some/where"));
  EXPECT_TRUE(FindProgram(QString()).isEmpty());
}

TEST(OsProcesses, TheListShowsFullAndLongBareNames) {
  QTemporaryDir lDir;
  // Longer than the 15 characters the kernel keeps of a program's name.
  // Unique to this run, so that a test running beside it never shows up here.
  const QString lName = QStringLiteral("qel_helper_with_a_long_name_%1").arg(::getpid());
  const QString lProgram = lDir.path() + u'/' + lName;
  ASSERT_TRUE(CopyHelper(lProgram));
  // The sleep keeps the helper alive while the list is read several times below.
  TTestProcess lProcess(lProgram, {QStringLiteral("--sleep=10000")});
  ASSERT_TRUE(lProcess.Started());
  // Looks for the child's pid in the list and compares the name found there; a pid missing from
  // the list counts as no match.
  auto lHas = [&](bool aFullPath, const QString& aName) {
    for (const TProcessEntry& lEntry : RunningProcessesList(aFullPath))
      if (lEntry.Pid == lProcess.Pid())
        return lEntry.Name == aName;
    return false;
  };
  // Right after the start the kernel may not have set up the new command line yet.
  QElapsedTimer lTimer;
  lTimer.start();
  // The loop stops as soon as the bare name matches; running out of time is not a failure in
  // itself, because the checks below report it.
  while (!lHas(false, lName) && lTimer.elapsed() < 5000)
    QThread::msleep(5);
  EXPECT_TRUE(lHas(true, lProgram));
  EXPECT_TRUE(lHas(false, lName));

  // The name holds this test's pid, so exactly one running process can match the full path.
  const std::vector<TProcessHandle> lFound = FindProcesses(lProgram, true);
  ASSERT_EQ(lFound.size(), 1u);
  EXPECT_EQ(lFound[0].Pid(), lProcess.Pid());
  // Another folder's program of the same bare name is another program.
  EXPECT_TRUE(FindProcesses(lDir.path() + QStringLiteral("/x/") + lName, true).empty());
  // The same program is also found by its bare name when the full-path flag is false.
  EXPECT_EQ(FindProcesses(lName, false).size(), 1u);
  // An empty name matches no process at all rather than every process.
  EXPECT_TRUE(FindProcesses(QString(), false).empty());
}

TEST(OsProcesses, AHandleStaysWithItsProcessAfterItEnded) {
  // The helper ends at once with exit code 3.
  TTestProcess lProcess(HelperProgram(), {QStringLiteral("--exit=3")});
  ASSERT_TRUE(lProcess.Started());
  for (const TProcessEntry& e : RunningProcessesList(false))
    if (e.Pid >= lProcess.Pid() - 5)
      std::printf("%u %s\n", e.Pid, qPrintable(e.Name));
  std::printf("want %u\n", lProcess.Pid());
  {
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(lProcess.Pid()));
    bool o = f.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    QByteArray a = f.read(64 * 1024);
    std::printf("open %d size %d err %s\n", o, (int)a.size(), qPrintable(f.errorString()));
  }
  // The handle is taken before WaitForEnd collects the child, while the pid still names this
  // process.
  const TProcessHandle lHandle = TProcessHandle::Open(lProcess.Pid());
  ASSERT_TRUE(lHandle.Valid());
  ASSERT_TRUE(lProcess.Child().WaitForEnd(5000));
  EXPECT_EQ(lProcess.Child().ExitCode(), 3);
  // Reaped: its id may go to another process, but the handle still names the ended one and
  // sends nothing.
  EXPECT_TRUE(lHandle.HasEnded());
  // A process that has already ended counts as terminated.
  EXPECT_EQ(TerminateApp(lHandle, 100), trTerminated);
  // Pid 0 never gives a valid handle, and a default-constructed handle makes TerminateApp report
  // an error.
  EXPECT_FALSE(TProcessHandle::Open(0).Valid());
  EXPECT_EQ(TerminateApp(TProcessHandle(), 100), trError);
}

TEST(OsProcesses, ArgumentsArriveExactlyAndNoShellRuns) {
  QTemporaryDir lDir;
  // A program and a list file whose names hold blanks, quotes and shell characters.
  const QString lFolder = lDir.path() + QStringLiteral("/dir with blank; $(touch oops) 'q'");
  const QString lProgram = lFolder + QStringLiteral("/helper \"x\"");
  // Copying the helper to that path makes the program path itself hold blanks, quotes and shell
  // syntax.
  ASSERT_TRUE(CopyHelper(lProgram));
  const QString lList = lFolder + QStringLiteral("/args $(id).bin");
  const QString lMarker = lDir.path() + QStringLiteral("/marker");
  // The first argument makes the helper write its argument list to the list file. Each of the next
  // four arguments would create the marker file if a shell read it. An empty argument and
  // non-ASCII text check that nothing is lost or re-encoded.
  const QStringList lArgs{QStringLiteral("--args=") + lList,
                          QStringLiteral("a b"),
                          QStringLiteral("\"quoted\""),
                          QStringLiteral("; touch ") + lMarker,
                          QStringLiteral("$(touch ") + lMarker + u')',
                          QStringLiteral("`touch ") + lMarker + u'`',
                          QStringLiteral("| & > < *"),
                          QString(),
                          QStringLiteral("Grüße ✓")};
  TTestProcess lProcess(lProgram, lArgs);
  ASSERT_TRUE(lProcess.Started());
  for (const TProcessEntry& e : RunningProcessesList(false))
    if (e.Pid >= lProcess.Pid() - 5)
      std::printf("%u %s\n", e.Pid, qPrintable(e.Name));
  std::printf("want %u\n", lProcess.Pid());
  {
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(lProcess.Pid()));
    bool o = f.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    QByteArray a = f.read(64 * 1024);
    std::printf("open %d size %d err %s\n", o, (int)a.size(), qPrintable(f.errorString()));
  }
  // Waiting for the helper's end makes sure the list file is complete before it is read.
  ASSERT_TRUE(lProcess.Child().WaitForEnd(5000));
  // The expected list begins with the program path as the child's first argument, so the child
  // sees its own path exactly as it was passed.
  EXPECT_EQ(ArgumentsIn(lList), QStringList{lProgram} + lArgs);
  // A missing marker shows that none of the ";", "$(…)" or backtick pieces was run.
  EXPECT_FALSE(QFile::exists(lMarker));
  // A relative "oops" would appear in the working directory if the folder name's "$(touch oops)"
  // had been run.
  EXPECT_FALSE(QFile::exists(QDir::currentPath() + QStringLiteral("/oops")));
}

TEST(OsProcesses, DescriptorsFromThreeUpAreClosedInTheChild) {
  QTemporaryDir lDir;
  // A descriptor without close-on-exec, as a lock file or a database socket may be.
  const int lFile = ::open(QFile::encodeName(lDir.path() + QStringLiteral("/lock")).constData(),
                           O_RDWR | O_CREAT, 0600);
  int lSockets[2] = {-1, -1};
  ASSERT_GE(lFile, 0);
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, lSockets), 0);
  const QString lList = lDir.path() + QStringLiteral("/fds");
  {
    // These descriptors stay open in this process for the child's whole life, so any that the
    // start failed to close would show up in the child's list.
    TTestProcess lProcess(HelperProgram(), {QStringLiteral("--fds=") + lList}, true);
    ASSERT_TRUE(lProcess.Started());
    for (const TProcessEntry& e : RunningProcessesList(false))
      if (e.Pid >= lProcess.Pid() - 5)
        std::printf("%u %s\n", e.Pid, qPrintable(e.Name));
    std::printf("want %u\n", lProcess.Pid());
    {
      QFile f(QStringLiteral("/proc/%1/cmdline").arg(lProcess.Pid()));
      bool o = f.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
      QByteArray a = f.read(64 * 1024);
      std::printf("open %d size %d err %s\n", o, (int)a.size(), qPrintable(f.errorString()));
    }
    ASSERT_TRUE(lProcess.Child().WaitForEnd(5000));
  }
  ::close(lFile);
  ::close(lSockets[0]);
  ::close(lSockets[1]);
  // Only standard input, output and error may be left; the file and both socket ends, numbered 3
  // and up, must be gone.
  EXPECT_EQ(ReadAll(lList), QByteArray("0\n1\n2\n"));
}

TEST(OsProcesses, OutputOfBothStreamsIsCapturedExactly) {
  // More than 100 KB on each stream, of lines whose multi-byte characters fall on every
  // boundary of any piece size.
  TTestProcess lProcess(
      HelperProgram(),
      {QStringLiteral("--out=2000"), QStringLiteral("--err=2000"), QStringLiteral("--exit=0")},
      true);
  ASSERT_TRUE(lProcess.Started());
  for (const TProcessEntry& e : RunningProcessesList(false))
    if (e.Pid >= lProcess.Pid() - 5)
      std::printf("%u %s\n", e.Pid, qPrintable(e.Name));
  std::printf("want %u\n", lProcess.Pid());
  {
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(lProcess.Pid()));
    bool o = f.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    QByteArray a = f.read(64 * 1024);
    std::printf("open %d size %d err %s\n", o, (int)a.size(), qPrintable(f.errorString()));
  }
  // The larger time limit leaves room for writing and collecting more than 200 KB.
  ASSERT_TRUE(lProcess.Child().WaitForEnd(10000));
  // The capture is expected as one buffer: all of the 'o' text first, then all of the 'e' text.
  const QByteArray lExpected = HelperText('o', 2000) + HelperText('e', 2000);
  // This guards the test's premise that the helper's text really passes 200 KB.
  ASSERT_GT(lExpected.size(), 200 * 1024);
  EXPECT_EQ(lProcess.Child().ReadOutput(), lExpected);
  // Decoding and encoding again gives the same bytes only if the capture is valid UTF-8, since
  // invalid sequences would be replaced on decoding.
  EXPECT_EQ(QString::fromUtf8(lProcess.Child().ReadOutput()).toUtf8(), lExpected);
}

TEST(OsProcesses, AProgramLeftRunningKeepsWritingAfterNobodyReads) {
  QTemporaryDir lDir;
  const QString lDone = lDir.path() + QStringLiteral("/done");
  QElapsedTimer lTimer;
  lTimer.start();
  uint32_t lPid = 0;
  {
    QString lError;
    // The child is started directly, without a TTestProcess, so it is dropped at the end of this
    // block while the helper is still sleeping.
    std::unique_ptr<TChildProcess> lChild =
        TChildProcess::Start(HelperProgram(),
                             {QStringLiteral("--sleep=400"), QStringLiteral("--out=5000"),
                              QStringLiteral("--err=5000"), QStringLiteral("--touch=") + lDone},
                             true, lError);
    ASSERT_TRUE(lChild) << lError.toStdString();
    lPid = lChild->Pid();
    // The helper sleeps 400 ms first, so it must still be running after 100 ms.
    EXPECT_FALSE(lChild->WaitForEnd(100));
    // The start's owner is gone now; the program goes on.
  }
  // Under 400 ms shows that dropping the TChildProcess did not wait for the helper's sleep to end.
  EXPECT_LT(lTimer.elapsed(), 400);
  // No closed pipe ends it: it writes its 1 MB and reaches its end.
  EXPECT_TRUE(WaitForFile(lDone, 10000));
  // Reaped by the module once it ended: no zombie stays.
  QElapsedTimer lWait;
  lWait.start();
  // Polls every 20 ms for up to 5 s until the pid's /proc entry is gone; a zombie keeps that
  // entry, so its disappearance shows the process was collected.
  while (QFile::exists(QStringLiteral("/proc/%1").arg(lPid)) && lWait.elapsed() < 5000) {
    RunningProcessesList(false);
    QThread::msleep(20);
  }
  EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/%1").arg(lPid)));
}

TEST(OsProcesses, AStartThatFailsSaysWhy) {
  QString lError;
  // When a full path does not exist, the error names that path.
  EXPECT_FALSE(TChildProcess::Start(QStringLiteral("/nonexistent/program"), {}, true, lError));
  EXPECT_TRUE(lError.contains(QStringLiteral("/nonexistent/program"))) << lError.toStdString();
  // A bare name that matches nothing on PATH gives a "not found" error.
  EXPECT_FALSE(
      TChildProcess::Start(QStringLiteral("qel_no_such_program_anywhere"), {}, false, lError));
  EXPECT_TRUE(lError.contains(QStringLiteral("not found"))) << lError.toStdString();
}

TEST(OsProcesses, TerminateEndsWithSigtermOrKillsAfterTheTimeout) {
  QTemporaryDir lDir;
  const QString lReady = lDir.path() + QStringLiteral("/ready");
  // The polite helper keeps the default reaction to SIGTERM.
  TTestProcess lPolite(HelperProgram(), {QStringLiteral("--sleep=30000")});
  // The stubborn helper ignores SIGTERM and creates the ready file once it has set this up.
  TTestProcess lStubborn(HelperProgram(),
                         {QStringLiteral("--ignore-term"), QStringLiteral("--ready=") + lReady,
                          QStringLiteral("--sleep=30000")});
  ASSERT_TRUE(lPolite.Started());
  ASSERT_TRUE(lStubborn.Started());
  // Waiting for the ready file matters: a SIGTERM that arrived earlier would end the helper by
  // default, and the test would see trTerminated instead of trKilled.
  ASSERT_TRUE(WaitForFile(lReady, 5000));

  // SIGTERM ends the polite helper well inside its 5 s.
  EXPECT_EQ(TerminateApp(TProcessHandle::Open(lPolite.Pid()), 5000), trTerminated);
  QElapsedTimer lTimer;
  lTimer.start();
  // The stubborn helper survives SIGTERM, so SIGKILL follows after the 300 ms limit.
  EXPECT_EQ(TerminateApp(TProcessHandle::Open(lStubborn.Pid()), 300), trKilled);
  // A lower bound of 290 gives 10 ms of slack against the timer, yet still proves that the wait
  // ran.
  EXPECT_GE(lTimer.elapsed(), 290);
  EXPECT_FALSE(lPolite.Running());
  EXPECT_FALSE(lStubborn.Running());
}

TEST(OsProcesses, ProtectedIdsAreNeverSignalled) {
  // Pid 0, pid 1, this process and this process's group are all protected.
  EXPECT_TRUE(IsProtectedProcessId(0));
  EXPECT_TRUE(IsProtectedProcessId(1));
  EXPECT_TRUE(IsProtectedProcessId(static_cast<uint32_t>(::getpid())));
  EXPECT_TRUE(IsProtectedProcessId(static_cast<uint32_t>(::getpgrp())));
  TTestProcess lOther(HelperProgram(), {QStringLiteral("--sleep=10000")});
  ASSERT_TRUE(lOther.Started());
  // An ordinary child of this test is not protected.
  EXPECT_FALSE(IsProtectedProcessId(lOther.Pid()));
  // In a child of its own group, so that a fault here could hit nothing but that child: its
  // own process and its group's leader are refused, and it lives on.
  EXPECT_EQ(RunInChild([] {
              // setpgid(0, 0) makes the child the leader of a new group, so its pid is also its
              // group id.
              if (::setpgid(0, 0) != 0)
                return 10;
              // TerminateApp must refuse the calling process itself.
              if (TerminateApp(TProcessHandle::Open(static_cast<uint32_t>(::getpid())), 100) !=
                  trRefused)
                return 11;
              // The grandchild shares the child's group, so getpgrp there returns the child's pid;
              // it is the group leader, and TerminateApp must refuse it.
              const pid_t lGrandChild = ::fork();
              if (lGrandChild == 0) {
                const bool lRefused =
                    TerminateApp(TProcessHandle::Open(static_cast<uint32_t>(::getpgrp())), 100) ==
                    trRefused;
                ::_exit(lRefused ? 0 : 12);
              }
              int lStatus = 0;
              ::waitpid(lGrandChild, &lStatus, 0);
              return WIFEXITED(lStatus) ? WEXITSTATUS(lStatus) : 13;
            }),
            0);
}

} // namespace
