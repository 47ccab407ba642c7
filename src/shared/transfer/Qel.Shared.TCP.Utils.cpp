/*
 * Checks whether a host answers a ping and whether the computer reaches the internet.
 * PingAddressOrName checks the text with IsHostNameOrAddress, runs one iputils ping through env in
 * the C locale, and reads its output with ParsePingOutput into a TPingResult; Reached gives the
 * result. ConnectedToTheInternet tries a TCP connection to each host of a process-wide list in
 * order. When none answers, it falls back on a default route read from a routing-table file that
 * can be set. The host list and the route file name are function-local statics shared by the
 * setters, the getters and the test.
 */
#include "Qel.Shared.TCP.Utils.h"

#include "Qel.Indy.TcpClient.h"
#include "Qel.Os.Processes.h"
#include "Qel.Rtl.Exceptions.h"
#include "Qel.Rtl.Tick.h"

#include "Qel.Shared.Logging.h"

#include <QRegularExpression>

namespace {
// The default test hosts, each as host:port; SetInternetTestHosts restores them when it is given
// an empty list.
const QStringList cDefaultInternetTestHosts{QStringLiteral("www.google.com:80"),
                                            QStringLiteral("www.tagesschau.de:80")};
// Upper bound for the ping child process; ping itself gives up after one second (-W 1), so this
// only caps a process that hangs.
constexpr int cPingWaitMs = 5000;
// Timeout per host; with the two default hosts the test waits up to about 4 s before it falls back
// on the route check.
constexpr int cInternetTestTimeoutMs = 2000;
constexpr int cDefaultPort = 80;

QStringList& InternetHosts() {
  // Starts as the defaults on first use; SetInternetTestHosts overwrites it in place, so
  // InternetTestHosts and the test both see the change.
  static QStringList lHosts = cDefaultInternetTestHosts;
  return lHosts;
}

QString& RouteFileName() {
  // Empty until SetRouteFileName is called; passed unchanged to HasDefaultRoute.
  static QString lName;
  return lName;
}

// The German statistics of the Windows program: "Ping-Statistik für ..." then the indented
// "Pakete: Gesendet = 1, Empfangen = 1, Verloren = 0 ...".
void ParseGermanCounts(const QString& aLine, TPingResult& aResult) {
  // Counters in the order of the statistics line: the first comma closes Sent, the second
  // Received, the third Lost. Digits add up into lNumber and it resets only at a comma, so
  // "Gesendet = 4, Empfangen = 3," gives Sent 4 and Received 3.
  int* const lCounters[] = {&aResult.Sent, &aResult.Received, &aResult.Lost};
  int lCommas = 0;
  int lNumber = 0;
  for (const QChar lChar : aLine) {
    if (lChar.isDigit()) {
      lNumber = lNumber * 10 + lChar.digitValue();
    } else if (lChar == u',') {
      // Added, not assigned: a second matching line adds to the counts already found.
      if (lCommas < 3)
        *lCounters[lCommas] += lNumber;
      lNumber = 0;
      ++lCommas;
    } else if (lCommas >= 3) {
      return;
    }
  }
  // A line with fewer than three commas still books its last number: "Gesendet = 2" alone gives
  // Sent 2.
  if (lCommas < 3)
    *lCounters[lCommas] += lNumber;
}
} // namespace

bool TTCPUtils::IsHostNameOrAddress(const QString& aText) {
  // 253 characters is the longest text accepted; a leading '-' is refused here as well, even
  // though the ping call passes the host after "--".
  if (aText.isEmpty() || aText.size() > 253 || aText.startsWith(u'-'))
    return false;
  QString lAddress = aText;
  // Brackets are stripped only for the IPv6 check. "[::1]" becomes "::1", which has a colon and
  // only hex digits, colons and dots, so it passes. "host:80" fails here ('h' is no hex digit) and
  // then fails the name pattern because of the colon.
  if (lAddress.startsWith(u'[') && lAddress.endsWith(u']'))
    lAddress = lAddress.mid(1, lAddress.size() - 2);
  static const QRegularExpression cIPv6(QStringLiteral("^[0-9A-Fa-f:.]+$"));
  if (lAddress.contains(u':') && cIPv6.match(lAddress).hasMatch())
    return true;
  static const QRegularExpression cName(
      QStringLiteral("^[A-Za-z0-9_]([A-Za-z0-9_-]*)(\\.[A-Za-z0-9_]([A-Za-z0-9_-]*))*\\.?$"));
  return cName.match(aText).hasMatch();
}

TPingResult TTCPUtils::ParsePingOutput(const QStringList& aLines) {
  // Matches both "received" and "packets received". Lost is derived: 3 transmitted and 2 received
  // give Lost 1.
  static const QRegularExpression cIputils(
      QStringLiteral("^(\\d+) packets transmitted, (\\d+) (packets )?received"));
  // The iputils header "PING host (address) ..." carries the address in parentheses.
  static const QRegularExpression cIputilsIP(QStringLiteral("^PING \\S+ \\(([^)]*)\\)"));
  TPingResult lResult;
  bool lStatistics = false;
  for (const QString& lLine : aLines) {
    // A matched line goes on to the next line, so the Windows branches never see it.
    if (const auto lMatch = cIputils.match(lLine); lMatch.hasMatch()) {
      lResult.Sent = lMatch.captured(1).toInt();
      lResult.Received = lMatch.captured(2).toInt();
      lResult.Lost = lResult.Sent - lResult.Received;
      continue;
    }
    if (const auto lMatch = cIputilsIP.match(lLine); lMatch.hasMatch()) {
      lResult.IP = lMatch.captured(1);
      continue;
    }
    // The Windows header gives the address between the first '[' and the next ']'.
    // "Ping-Statistik" lines also start with "Ping" but carry no '[', so they fall through to the
    // next branch.
    if (lLine.startsWith(QStringLiteral("Ping")) && lLine.contains(u'[')) {
      const qsizetype lStart = lLine.indexOf(u'[') + 1;
      lResult.IP = lLine.mid(lStart, lLine.indexOf(u']', lStart) - lStart);
    } else if (lLine.startsWith(QStringLiteral("Ping-"))) {
      lStatistics = true;
    } else if (lStatistics && lLine.trimmed().startsWith(u'(')) {
      lStatistics = false;
    } else if (lStatistics && lLine.startsWith(u' ')) {
      ParseGermanCounts(lLine, lResult);
    }
  }
  return lResult;
}

bool TTCPUtils::PingAddressOrName(const QString& aAdressOrName) {
  if (aAdressOrName.isEmpty())
    return true;
  const QString lMethod = TLoggingUtils::BuildMethodName(QStringLiteral("PingAddressOrName"),
                                                         QStringList{aAdressOrName});
  // Logs the run time of the method when the scope ends, on every return path.
  const TLogRunTime lRunTime(nullptr, lMethod);
  if (!IsHostNameOrAddress(aAdressOrName)) {
    TLogging::Add(nullptr, lMethod,
                  QStringLiteral("\"") + aAdressOrName + QStringLiteral("\" is no host name"),
                  ltError);
    return false;
  }
  // Names under "invalid" never resolve (they stand for hosts still to be configured): no
  // resolver is asked about them.
  if (aAdressOrName.endsWith(QStringLiteral(".invalid"), Qt::CaseInsensitive) ||
      aAdressOrName.endsWith(QStringLiteral(".invalid."), Qt::CaseInsensitive)) {
    TLogging::Add(nullptr, lMethod,
                  QStringLiteral("\"") + aAdressOrName +
                      QStringLiteral("\" is a placeholder, no host to reach"),
                  ltError);
    return false;
  }
  QString lError;
  // An argument list, the host after "--": nothing in the name can become an option or a
  // command. The C locale makes the output the one the parser reads.
  const auto lPing = TChildProcess::Start(
      QStringLiteral("env"),
      {QStringLiteral("LC_ALL=C"), QStringLiteral("ping"), QStringLiteral("-c"),
       QStringLiteral("1"), QStringLiteral("-W"), QStringLiteral("1"), QStringLiteral("-n"),
       QStringLiteral("--"), aAdressOrName},
      true, lError);
  // Stays all zero when the process could not start, so Reached is false and the log line shows
  // zeros.
  TPingResult lResult;
  if (!lPing) {
    TLogging::Add(nullptr, lMethod, QStringLiteral("ping: ") + lError, ltError);
  } else {
    // The output is parsed whether or not the process ended within the wait; counts missing from
    // it stay zero.
    lPing->WaitForEnd(cPingWaitMs);
    lResult = ParsePingOutput(QString::fromLocal8Bit(lPing->ReadOutput()).split(u'\n'));
  }
  const bool lReached = lResult.Reached();
  TLogging::SuccessError(
      lReached,
      QStringLiteral("Pinged  \"%1\" (IP:%2): Sended: %3; Received: %4; Lost: %5")
          .arg(aAdressOrName, lResult.IP)
          .arg(lResult.Sent)
          .arg(lResult.Received)
          .arg(lResult.Lost),
      nullptr, lMethod);
  return lReached;
}

bool TTCPUtils::ConnectedToTheInternet() {
  const QString lMethod = QStringLiteral("ConnectedToTheInternet");
  const TLogRunTime lRunTime(nullptr, lMethod);
  bool lResult = false;
  for (const QString& lHostPort : InternetHosts()) {
    const qsizetype lColon = lHostPort.lastIndexOf(u':');
    bool lOk = false;
    const int lPort = lColon > 0 ? lHostPort.mid(lColon + 1).toInt(&lOk) : cDefaultPort;
    const QString lHost = lColon > 0 && lOk ? lHostPort.left(lColon) : lHostPort;
    QString lError;
    if (TIdTCPClient::ConnectTest(lHost, lOk ? lPort : cDefaultPort, cInternetTestTimeoutMs,
                                  lError)) {
      lResult = true;
      break;
    }
    // Each failed host is logged with its error before the next one is tried.
    TLogging::Add(nullptr, lMethod, QStringLiteral("Try connect via TcpClient"),
                  Exception(lHostPort + QStringLiteral(": ") + lError), false);
  }
  // The route is checked only when no host answered.
  if (!lResult)
    lResult = TIdTCPClient::HasDefaultRoute(RouteFileName());
  if (lResult)
    TLogging::SuccessError(true, QStringLiteral("Internet-Connection"), nullptr, lMethod);
  else
    TLogging::SuccessError(false, QStringLiteral("Internet-Connection broken!"), nullptr, lMethod);
  return lResult;
}

void TTCPUtils::SetInternetTestHosts(const QStringList& aHosts) {
  // An empty list would send the test straight to the route check, so the defaults are restored
  // instead.
  InternetHosts() = aHosts.isEmpty() ? cDefaultInternetTestHosts : aHosts;
}

QStringList TTCPUtils::DefaultInternetTestHosts() {
  return cDefaultInternetTestHosts;
}

QStringList TTCPUtils::InternetTestHosts() {
  return InternetHosts();
}

void TTCPUtils::SetRouteFileName(const QString& aFileName) {
  // Takes effect at the next ConnectedToTheInternet.
  RouteFileName() = aFileName;
}
