#pragma once
// The base of the network clients (connect and read time-outs, begin, progress and end events
// of every transfer), a plain TCP connection test and the system's default route.

#include "Qel.Rtl.Exceptions.h"
#include "Qel.Rtl.Object.h"

#include <QString>
#include <cstdint>
#include <functional>

enum TWorkMode : uint8_t { wmRead, wmWrite };

using TWorkBeginEvent =
    std::function<void(TObject* aSender, TWorkMode aWorkMode, int64_t aWorkCountMax)>;
using TWorkEvent = std::function<void(TObject* aSender, TWorkMode aWorkMode, int64_t aWorkCount)>;
using TWorkEndEvent = std::function<void(TObject* aSender, TWorkMode aWorkMode)>;

// A failure of a network client, with the library's reason in the message.
class EIdException : public Exception {
public:
  using Exception::Exception;
};

// The running transfer was ended by an abort request.
class EIdAbortedTransfer : public EIdException {
public:
  using EIdException::EIdException;
};

class TIdTCPConnection : public TObject {
public:
  static constexpr int cDefaultTimeout = 2000;

  // Milliseconds; 0 or less means cDefaultTimeout.
  void SetConnectTimeout(int aValue) { FConnectTimeout = aValue; }
  int ConnectTimeout() const { return FConnectTimeout; }
  // The longest time without any byte moving before a transfer gives up (not a limit on the
  // whole transfer); milliseconds, 0 or less means cDefaultTimeout.
  void SetReadTimeout(int aValue) { FReadTimeout = aValue; }
  int ReadTimeout() const { return FReadTimeout; }

  void SetOnWorkBegin(TWorkBeginEvent aValue) { FOnWorkBegin = std::move(aValue); }
  void SetOnWork(TWorkEvent aValue) { FOnWork = std::move(aValue); }
  void SetOnWorkEnd(TWorkEndEvent aValue) { FOnWorkEnd = std::move(aValue); }

  virtual bool Connected() const = 0;
  // Closes the connection; called from inside a transfer's event it only ends the transfer.
  virtual void Disconnect() = 0;
  // Ends the running transfer at its next progress callback; nothing when none runs.
  virtual void Abort() = 0;

protected:
  static int OrDefault(int aMs) { return aMs > 0 ? aMs : cDefaultTimeout; }
  void DoWorkBegin(TWorkMode aMode, int64_t aMax) {
    if (FOnWorkBegin)
      FOnWorkBegin(this, aMode, aMax);
  }
  void DoWork(TWorkMode aMode, int64_t aCount) {
    if (FOnWork)
      FOnWork(this, aMode, aCount);
  }
  void DoWorkEnd(TWorkMode aMode) {
    if (FOnWorkEnd)
      FOnWorkEnd(this, aMode);
  }

private:
  int FConnectTimeout = cDefaultTimeout;
  int FReadTimeout = cDefaultTimeout;
  TWorkBeginEvent FOnWorkBegin;
  TWorkEvent FOnWork;
  TWorkEndEvent FOnWorkEnd;
};

class TIdTCPClient {
public:
  // Connects to aHost:aPort and closes the connection again at once. False, with the reason
  // in aError, when no connection came about within aTimeoutMs (0 or less: 2000 ms).
  static bool ConnectTest(const QString& aHost, int aPort, int aTimeoutMs, QString& aError);
  // Whether the routing table (the kernel's /proc/net/route, or aRouteFile) has a default
  // route that is up.
  static bool HasDefaultRoute(const QString& aRouteFile = QString());
  // aHost as it stands in a URL: an IPv6 address in brackets.
  static QString BracketedHost(const QString& aHost);
};
