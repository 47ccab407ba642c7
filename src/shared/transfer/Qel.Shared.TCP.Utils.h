#pragma once
// Reachability: a ping of a host before a connection, and whether the computer is connected to
// the internet.

#include <QString>
#include <QStringList>

struct TPingResult {
  QString IP;
  int Sent = 0;
  int Received = 0;
  int Lost = 0;
  // At least one echo request went out and not all of them were lost.
  bool Reached() const { return Sent > 0 && Sent != Lost; }
};

class TTCPUtils {
public:
  // An empty name passes. Otherwise one echo request (iputils: ping -c 1 -W 1 -n -- host, in
  // the C locale), logged with its counts. A text that is no host name and no address is
  // refused without running anything.
  static bool PingAddressOrName(const QString& aAdressOrName);
  // A plain TCP connection to the test hosts in order, until one answers; failing that, a
  // default route of the system.
  static bool ConnectedToTheInternet();

  // Whether aText is a host name (letters, digits, "-", "_" and dots, not starting with "-")
  // or an IPv4 or IPv6 address.
  static bool IsHostNameOrAddress(const QString& aText);
  // Reads the counts of a ping's output: the statistics line of iputils ("1 packets
  // transmitted, 1 received, ...") or the German statistics of the Windows program.
  static TPingResult ParsePingOutput(const QStringList& aLines);

  // The hosts of the internet test as "host:port" (port 80 when none is given); tests point
  // them at loopback listeners. An empty list restores the defaults.
  static void SetInternetTestHosts(const QStringList& aHosts);
  static QStringList InternetTestHosts();
  static QStringList DefaultInternetTestHosts();
  // The routing table the internet test falls back on; empty: the kernel's.
  static void SetRouteFileName(const QString& aFileName);
};
