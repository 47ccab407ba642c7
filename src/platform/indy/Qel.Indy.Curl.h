#pragma once
// What the clients over libcurl (FTP, HTTPS) share: one curl handle per client, kept with its
// connection until a disconnect; the busy, abort and disconnect state of the running transfer;
// running a transfer, with its abort and read time-out, and turning curl's failures into
// EIdException and EIdAbortedTransfer; the progress callback that raises the work events; and
// a download into a local file and an upload, each with its begin, progress and end events.
// Each client sets up its own requests (URLs, commands, options) through Prepare.

#include "Qel.Indy.TcpClient.h"

#include <QString>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>

struct curl_slist;

// Frees a curl handle (curl's CURL is void).
struct TCurlFree {
  void operator()(void* aCurl) const;
};

// Frees a list of strings handed to curl (header lines, commands).
struct TCurlSlistFree {
  void operator()(curl_slist* aList) const;
};
using TCurlSlist = std::unique_ptr<curl_slist, TCurlSlistFree>;

class TIdCurlConnection : public TIdTCPConnection {
public:
  ~TIdCurlConnection() override;
  TIdCurlConnection(const TIdCurlConnection&) = delete;
  TIdCurlConnection& operator=(const TIdCurlConnection&) = delete;

  bool Connected() const override { return FConnected; }
  // Closes the connection. Called from inside a transfer's own event, it only ends the
  // transfer; the connection is closed when the transfer has returned.
  void Disconnect() override;
  // Ends the running transfer at its next progress callback; nothing when none runs.
  void Abort() override;
  bool Busy() const { return FRun.Busy; }

protected:
  // Where the transfers of the clients differ.
  struct TBehaviour {
    // A transfer that succeeds marks the client connected; otherwise only the client's own
    // connect does.
    bool TransferConnects = false;
    // The progress callback ends a transfer in which nothing moved for the read time-out, to
    // the millisecond; otherwise only the client's own curl options limit a stalled transfer.
    bool WatchReadTimeout = false;
  };

  // The progress state of one transfer.
  struct TTransfer {
    TWorkMode Mode = wmRead;
    // Whether the progress reaches the listeners as work events.
    bool Events = true;
    int64_t Reported = -1;
    std::chrono::steady_clock::time_point ReportedAt;
    // The bytes moved either way, and when they last grew: the read time-out counts from then.
    int64_t Moved = 0;
    std::chrono::steady_clock::time_point MovedAt = std::chrono::steady_clock::now();
  };

  // Closes the file on every way out; Close reports whether everything reached the disk.
  class TStdFile {
  public:
    TStdFile(const QString& aFileName, const char* aMode);
    ~TStdFile() { Close(); }
    TStdFile(const TStdFile&) = delete;
    TStdFile& operator=(const TStdFile&) = delete;
    FILE* Get() const { return FFile; }
    bool Close();

  private:
    FILE* FFile;
  };

  explicit TIdCurlConnection(TBehaviour aBehaviour);

  // Sets the handle up for a request to aUrl; the handle exists afterwards.
  virtual void Prepare(const QString& aUrl) = 0;
  // What a client drops with its connection, besides the handle.
  virtual void Released() {}

  // The handle (curl's CURL*), null while the client holds none.
  void* Curl() const { return FCurl.get(); }
  // Creates the handle when there is none; raises EIdException when curl cannot.
  void EnsureCurl();
  // Clears what the last request left (its error text, its response code) and lets the handle
  // write the next error text where Perform finds it.
  void StartRequest();
  // Lets the transfers of the handle reach the progress callback: work events, aborts and the
  // read time-out.
  void WatchProgress();
  // Frees the handle, which closes the connection, and marks the client disconnected.
  void Release();
  void SetConnected(bool aValue) { FConnected = aValue; }
  // The code of the last response (an HTTP status, an FTP reply), 0 before any.
  long ResponseCode() const { return FResponseCode; }

  // Runs the prepared request, its progress kept in aTransfer (none: no progress, no abort).
  // Raises EIdAbortedTransfer after an abort, EIdException for every other failure; aWhat
  // names the request in the message. A disconnect asked for during the transfer frees the
  // handle once the transfer has returned.
  void Perform(const QString& aWhat, TTransfer* aTransfer = nullptr);
  // Runs the request that Prepare(aUrl) sets up into aLocalFile (created or truncated), with
  // the transfer's events. Raises EIdException also for a file that cannot be written or that
  // arrived shorter than the server announced.
  void Download(const QString& aUrl, const QString& aWhat, const QString& aLocalFile);
  // Runs the prepared upload of aSize bytes with the transfer's events; a failed transfer
  // calls aFailed, after the end event, before its exception goes on.
  void Upload(const QString& aWhat, int64_t aSize, const std::function<void()>& aFailed = {});

  // A write function for curl that appends to the QByteArray aArray.
  static size_t AppendToArray(char* aData, size_t aSize, size_t aCount, void* aArray);

private:
  void RaiseFailure(int aCode, bool aTimedOut, const QString& aWhat) const;
  bool Stalled(TTransfer& aTransfer, int64_t aMoved,
               std::chrono::steady_clock::time_point aNow) const;
  void ReportProgress(TTransfer& aTransfer, int64_t aCount,
                      std::chrono::steady_clock::time_point aNow);
  static int ProgressCallback(void* aClient, int64_t aDlTotal, int64_t aDlNow, int64_t aUlTotal,
                              int64_t aUlNow);

  // The running transfer and what was asked of it from inside its events; cleared as one when
  // the transfer returns.
  struct TRun {
    bool Busy = false;
    bool AbortRequested = false;
    bool DisconnectRequested = false;
    bool TimedOut = false;
    TTransfer* Transfer = nullptr;
  };

  const TBehaviour FBehaviour;
  std::unique_ptr<void, TCurlFree> FCurl;
  long FResponseCode = 0;
  bool FConnected = false;
  TRun FRun;
  char FErrorBuffer[256] = {};
};
