#pragma once
// The processes of the machine: the list from /proc, handles bound to one process (pidfds),
// starting a program with an argument list and its output captured, and ending a process
// (SIGTERM, a wait, SIGKILL). No shell is ever involved, and no process is ever reached by a
// bare process id that may have been reused meanwhile.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// A handle that stays bound to one process, also after its id was reused (a pidfd). Moves,
// never copies; closes itself.
class TProcessHandle {
public:
  TProcessHandle() = default;
  ~TProcessHandle();
  TProcessHandle(TProcessHandle&& aOther) noexcept;
  TProcessHandle& operator=(TProcessHandle&& aOther) noexcept;
  TProcessHandle(const TProcessHandle&) = delete;
  TProcessHandle& operator=(const TProcessHandle&) = delete;

  // A handle of the process with id aPid; an invalid one when there is none (or for the ids
  // 0 and above the kernel's range).
  static TProcessHandle Open(uint32_t aPid);

  bool Valid() const { return FFd >= 0; }
  uint32_t Pid() const { return FPid; }
  int Fd() const { return FFd; }
  // Whether the process has ended, waiting up to aWaitMs for it (0: just look). An invalid
  // handle counts as ended.
  bool HasEnded(int aWaitMs = 0) const;

private:
  TProcessHandle(uint32_t aPid, int aFd) : FPid(aPid), FFd(aFd) {}
  void Close();
  uint32_t FPid = 0;
  int FFd = -1;
};

struct TProcessEntry {
  uint32_t Pid = 0;
  QString Name;
};

// The running processes in the order of their ids. With aFullPath each name is the full name of
// the process's program file (/proc/<pid>/exe; a program file replaced meanwhile keeps its
// name); otherwise the bare name of the program from its command line (the kernel's short name
// is cut at 15 characters). Processes whose name cannot be read (kernel threads, processes that
// ended, other users' processes without the rights to look) are left out.
std::vector<TProcessEntry> RunningProcessesList(bool aFullPath);

// Handles of the running processes whose name (as RunningProcessesList gives it) equals aName
// by the file-system rule of names. Each handle was opened after the process was listed, and
// its name was read again through the handle's process afterwards, so it refers to a process of
// that name, never to another one that took over a reused id.
std::vector<TProcessHandle> FindProcesses(const QString& aName, bool aFullPath);

// The ids that are never signalled: 0 and 1, the own process and the own process group's
// leader (signalling those would end this program or the machine's init).
bool IsProtectedProcessId(uint32_t aPid);

enum TTerminateResult { trError, trTerminated, trKilled, trRefused };

// Ends the process: SIGTERM, a wait of up to aTimeoutMs for it to end, then SIGKILL and a
// short wait. trTerminated for an end after SIGTERM (or a process that had ended already),
// trKilled after SIGKILL, trRefused for a protected id (nothing is sent), trError when a
// signal could not be sent or the process survived.
TTerminateResult TerminateApp(const TProcessHandle& aProcess, int aTimeoutMs);

// Splits a command line into arguments as a program's start-up code does: blanks and tabs
// separate, double quotes keep blanks (a double quote inside is written \" or ""), 2n
// backslashes before a double quote stand for n backslashes, other backslashes for
// themselves. Nothing else is special: ; $( ) ' | & < > stay plain characters.
QStringList SplitCommandLine(const QString& aCommandLine);

// The full name of the program aName: aName itself when it names a folder part, otherwise the
// first executable file of that name in the folders of the PATH variable as the environment
// holds it now. Empty when none is found.
QString FindProgram(const QString& aName);

// A program started by this process. Its standard input is /dev/null, every descriptor from 3
// up is closed in it, and all signals start with their default handling. Output, when
// captured, goes into an unnamed temporary file, so that the program never blocks on a full
// pipe nor dies of a closed one when nobody reads any more.
class TChildProcess {
public:
  // Starts aProgram (FindProgram rules) with exactly the arguments aArguments (argument 0 is
  // aProgram). With aCaptureOutput, standard output and standard error go into the capture
  // file. Nothing, and the reason in aError, when the program could not be started.
  static std::unique_ptr<TChildProcess> Start(const QString& aProgram,
                                              const QStringList& aArguments, bool aCaptureOutput,
                                              QString& aError);
  // A program still running is left running; it is reaped by a later call of this module
  // once it has ended, so that it never stays a zombie for long.
  ~TChildProcess();
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  uint32_t Pid() const { return FHandle.Pid(); }
  const TProcessHandle& Handle() const { return FHandle; }
  // Waits up to aTimeoutMs (negative: without limit) for the program to end; true when it
  // ended. The exit code is then known.
  bool WaitForEnd(int aTimeoutMs);
  bool Ended() const { return FEnded; }
  // The exit code of a program that ended normally; nothing for one that was ended by a
  // signal or is still running.
  std::optional<int> ExitCode() const { return FExitCode; }
  // Everything the program wrote to its standard output and error so far, in one piece.
  QByteArray ReadOutput() const;

private:
  TChildProcess() = default;
  // Reaps the program when it has ended; true then.
  bool Reap(bool aBlock);

  TProcessHandle FHandle;
  int FOutputFd = -1;
  bool FEnded = false;
  std::optional<int> FExitCode;
};
