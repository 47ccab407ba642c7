// Services through the systemctl stand-in (no systemd runs here): the unit name rule, the
// states, a machine without systemd, start and stop, and the bounded wait for pending states.
#include "Qel.Os.Services.h"
#include "QelProcessHelper.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The name is trimmed, runs of blanks become one dash, and letters are lower-cased. Any other
// character that is not allowed becomes an underscore. For example, "a;b $(c)" gives a_b-__c_, and
// the two non-ASCII letters of "Grüße" give gr__e. A name that already ends in ".service" is kept
// as it is, case included. A leading dash becomes an underscore, and an empty or blank name gives
// no unit.
TEST(OsServices, OneRuleFromServiceNameToUnitName) {
  const std::pair<const char*, const char*> cCases[] = {
      {"Qel Backup", "qel-backup.service"},
      {"Qel SMS-Gateway", "qel-sms-gateway.service"},
      {"  Qel   Proxy ", "qel-proxy.service"},
      {"qel-backup.service", "qel-backup.service"},
      {"Firebird3.0.service", "Firebird3.0.service"},
      {"a;b $(c)", "a_b-__c_.service"},
      {"Grüße", "gr__e.service"},
      {"-x", "_x.service"},
      {"", ""},
      {"   ", ""},
  };
  for (const auto& [lName, lUnit] : cCases)
    EXPECT_EQ(ServiceUnitName(QString::fromUtf8(lName)), QString::fromUtf8(lUnit)) << lName;
}

struct TStateCase {
  const char* ActiveState;
  TJclServiceState State;
};

TEST(OsServices, StatesFromTheStandIn) {
  TStandInSystemctl lSystemctl;
  const TStateCase cCases[] = {
      {"active", ssRunning},           {"inactive", ssStopped},
      {"failed", ssStopped},           {"activating", ssStartPending},
      {"deactivating", ssStopPending}, {"reloading", ssContinuePending},
      {"something-new", ssUnknown},
  };
  for (const TStateCase& c : cCases) {
    // Each round rewrites the unit's properties, so every query sees only that round's
    // ActiveState.
    lSystemctl.WriteUnit(
        QStringLiteral("qel-test.service"),
        {QStringLiteral("ActiveState=") + QString::fromLatin1(c.ActiveState),
         QStringLiteral("MainPID=4711"),
         QStringLiteral("ExecStart={ path=/opt/qel bin/srvany.exe ; "
                        "argv[]=/opt/qel bin/srvany.exe -x ; ignore_errors=no }")});
    // "Qel Test" becomes qel-test.service by the unit name rule.
    const TServiceStatus lStatus = QueryServiceStatus(QStringLiteral("Qel Test"), 5000);
    EXPECT_EQ(lStatus.State, c.State) << c.ActiveState;
    EXPECT_EQ(lStatus.MainPid, 4711u);
    // The path is taken from the "path=" field up to " ;", so the blank inside it survives.
    EXPECT_EQ(lStatus.ExecPath, QStringLiteral("/opt/qel bin/srvany.exe"));
  }
  // Every call asks without a password, with the unit after "--".
  const QList<QStringList> lCalls = lSystemctl.Calls();
  // One query makes exactly one systemctl call.
  ASSERT_EQ(lCalls.size(), static_cast<qsizetype>(std::size(cCases)));
  // The property list asks only for what the status needs, and "--" keeps a unit name that starts
  // with a dash from being read as an option.
  EXPECT_EQ(lCalls[0], QStringList({"--no-ask-password", "show",
                                    "--property=LoadState,ActiveState,SubState,MainPID,ExecStart",
                                    "--", "qel-test.service"}));
}

TEST(OsServices, UnknownWithoutUnitNameSystemdOrSystemctl) {
  TStandInSystemctl lSystemctl;
  // An unknown unit.
  EXPECT_EQ(QueryServiceStatus(QStringLiteral("Qel Nowhere"), 5000).State, ssUnknown);
  // An empty name asks nothing.
  const qsizetype lCalls = lSystemctl.Calls().size();
  EXPECT_EQ(QueryServiceStatus(QString(), 5000).State, ssUnknown);
  EXPECT_EQ(lSystemctl.Calls().size(), lCalls);
  // A machine without systemd.
  lSystemctl.WriteUnit(QStringLiteral("qel-test.service"), {QStringLiteral("ActiveState=active")});
  lSystemctl.SetNoSystemd();
  const TServiceStatus lStatus = QueryServiceStatus(QStringLiteral("Qel Test"), 5000);
  EXPECT_EQ(lStatus.State, ssUnknown);
  EXPECT_EQ(lStatus.MainPid, 0u);
  QString lError;
  // Starting fails, and the error passes on systemctl's reason.
  EXPECT_FALSE(StartServiceByName(QStringLiteral("Qel Test"), 5000, lError));
  EXPECT_TRUE(lError.contains(QStringLiteral("not been booted with systemd")))
      << lError.toStdString();
  // No systemctl at all.
  QTemporaryDir lEmpty;
  const QByteArray lOldPath = qgetenv("PATH");
  // PATH then holds only an empty folder, so systemctl cannot be found; only EXPECTs lie before
  // the restore.
  qputenv("PATH", QFile::encodeName(lEmpty.path()));
  EXPECT_EQ(QueryServiceStatus(QStringLiteral("Qel Test"), 5000).State, ssUnknown);
  EXPECT_FALSE(StopServiceByName(QStringLiteral("Qel Test"), 5000, lError));
  EXPECT_TRUE(lError.contains(QStringLiteral("systemctl not found"))) << lError.toStdString();
  qputenv("PATH", lOldPath);
}

TEST(OsServices, StartAndStopReportSystemctlsAnswer) {
  TStandInSystemctl lSystemctl;
  // The unit begins stopped.
  lSystemctl.WriteUnit(QStringLiteral("qel-backup.service"),
                       {QStringLiteral("ActiveState=inactive"), QStringLiteral("MainPID=0")});
  QString lError;
  EXPECT_TRUE(StartServiceByName(QStringLiteral("Qel Backup"), 5000, lError))
      << lError.toStdString();
  EXPECT_EQ(QueryServiceStatus(QStringLiteral("Qel Backup"), 5000).State, ssRunning);
  EXPECT_TRUE(StopServiceByName(QStringLiteral("Qel Backup"), 5000, lError))
      << lError.toStdString();
  EXPECT_EQ(QueryServiceStatus(QStringLiteral("Qel Backup"), 5000).State, ssStopped);
  EXPECT_EQ(lSystemctl.Calls()[0],
            QStringList({"--no-ask-password", "start", "--", "qel-backup.service"}));

  lSystemctl.WriteUnit(QStringLiteral("qel-backup.service"),
                       {QStringLiteral("ActiveState=active"), QStringLiteral("StopFails=1")});
  EXPECT_FALSE(StopServiceByName(QStringLiteral("Qel Backup"), 5000, lError));
  EXPECT_TRUE(lError.contains(QStringLiteral("Access denied"))) << lError.toStdString();
  // Starting an unknown unit fails with systemctl's exit code in the error.
  EXPECT_FALSE(StartServiceByName(QStringLiteral("Qel Nowhere"), 5000, lError));
  EXPECT_TRUE(lError.contains(QStringLiteral("exit code 5"))) << lError.toStdString();
}

TEST(OsServices, APendingStateIsWaitedForOnlyUpToItsTimeout) {
  TStandInSystemctl lSystemctl;
  for (const auto& [lState, lExpected] :
       {std::pair{"activating", ssStartPending}, std::pair{"deactivating", ssStopPending}}) {
    lSystemctl.WriteUnit(QStringLiteral("qel-test.service"),
                         {QStringLiteral("ActiveState=") + QString::fromLatin1(lState)});
    QElapsedTimer lTimer;
    lTimer.start();
    // Start 300 ms, stop 600 ms: each pending state is bounded by its own.
    const TServiceStatus lStatus =
        GetServiceStatusWaitingIfPending(QStringLiteral("Qel Test"), 300, 600, 50);
    const qint64 lElapsed = lTimer.elapsed();
    EXPECT_EQ(lStatus.State, lExpected);
    // A pending stop is bounded by 600 ms, and any other pending state by 300 ms.
    const qint64 lBound = lExpected == ssStopPending ? 600 : 300;
    EXPECT_GE(lElapsed, lBound) << lState;
    // 3 s of slack above the limit still catches a wait that ignores its limit.
    EXPECT_LT(lElapsed, lBound + 3000) << lState;
  }
  // A settled state is answered at once.
  lSystemctl.WriteUnit(QStringLiteral("qel-test.service"), {QStringLiteral("ActiveState=active")});
  // With 60 s limits, a settled state must be answered without waiting, or the test would hang.
  EXPECT_EQ(GetServiceStatusWaitingIfPending(QStringLiteral("Qel Test"), 60000, 60000, 50).State,
            ssRunning);
}

} // namespace
