#pragma once
// Real processes for the process and service tests: the helper program of the tests (see
// tests/helpers/QelTestHelper.cpp), processes the test started and ends itself, and a
// stand-in for systemctl put first on the search path.

#include "Qel.Os.Processes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// The helper program as built.
QString HelperProgram();
// Line aIndex of what the helper writes for --out (aStream 'o') or --err ('e').
QByteArray HelperLine(char aStream, long aIndex);
// The first aCount lines of a stream, as the helper writes them.
QByteArray HelperText(char aStream, long aCount);
// Copies the helper to aFileName (creating its folder); whether that worked.
bool CopyHelper(const QString& aFileName);
// Waits up to aTimeoutMs for the file to appear.
bool WaitForFile(const QString& aFileName, int aTimeoutMs);

// A process the test started itself; ended (SIGKILL through its handle) and reaped when the
// object goes. Only ever this process is signalled.
class TTestProcess {
public:
  TTestProcess(const QString& aProgram, const QStringList& aArguments, bool aCapture = false);
  ~TTestProcess();
  TTestProcess(const TTestProcess&) = delete;
  TTestProcess& operator=(const TTestProcess&) = delete;

  bool Started() const { return FChild != nullptr; }
  uint32_t Pid() const { return FChild ? FChild->Pid() : 0; }
  TChildProcess& Child() { return *FChild; }
  // Whether it still runs (a zombie counts as ended).
  bool Running() const;

private:
  std::unique_ptr<TChildProcess> FChild;
};

// systemctl for the tests: a script first on PATH that keeps units as files of a folder of
// its own. PATH and QEL_SYSTEMCTL_STATE point back where they were when the object goes.
class TStandInSystemctl {
public:
  TStandInSystemctl();
  ~TStandInSystemctl();
  TStandInSystemctl(const TStandInSystemctl&) = delete;
  TStandInSystemctl& operator=(const TStandInSystemctl&) = delete;

  // Writes the unit's file with the lines (KEY=VALUE).
  void WriteUnit(const QString& aUnit, const QStringList& aLines) const;
  // Answers as a machine without systemd.
  void SetNoSystemd() const;
  // Every call so far, each its argument list.
  QList<QStringList> Calls() const;
  QString StateFolder() const { return FDir.path() + QStringLiteral("/state"); }

private:
  QTemporaryDir FDir;
  QByteArray FOldPath;
  QByteArray FOldState;
  bool FHadState = false;
};

// pkexec for the tests: a script first on PATH that runs the program in its own process, as
// pkexec does once the rights were granted, or refuses (exit code 126) after SetRefuse.
class TStandInPkexec {
public:
  TStandInPkexec();
  ~TStandInPkexec();
  TStandInPkexec(const TStandInPkexec&) = delete;
  TStandInPkexec& operator=(const TStandInPkexec&) = delete;
  void SetRefuse(bool aRefuse) const;

private:
  QTemporaryDir FDir;
  QByteArray FOldPath;
};
