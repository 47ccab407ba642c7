/*
 * Runs downloads and uploads on one curl easy handle, with progress events and a read timeout.
 * Perform marks the run busy around curl_easy_perform. The progress callback that WatchProgress
 * installs uses that run to detect stalls, report counts at most every 20 ms and stop the transfer
 * when Abort or Disconnect was called during it. A Disconnect made during a transfer is carried
 * out by Perform once curl returns. Perform then turns curl's result into exceptions, and Download
 * and Upload bracket it with DoWorkBegin and DoWorkEnd and send a final count.
 */
#include "Qel.Indy.Curl.h"

#include <QByteArray>
#include <curl/curl.h>
#include <type_traits>
#include <utility>

// The header names curl's types by what they are.
static_assert(std::is_same_v<CURL, void>);
// curl_off_t must be int64_t so that ProgressCallback's int64_t signature fits
// CURLOPT_XFERINFOFUNCTION.
static_assert(std::is_same_v<curl_off_t, int64_t>);

namespace {
// The smallest gap between two work events; see ReportProgress.
constexpr std::chrono::milliseconds cWorkEventInterval(20);
} // namespace

void TCurlFree::operator()(void* aCurl) const {
  curl_easy_cleanup(aCurl);
}

void TCurlSlistFree::operator()(curl_slist* aList) const {
  curl_slist_free_all(aList);
}

// The name is converted to the local 8-bit encoding; a failed open leaves the FILE null, which
// callers check through Get.
TIdCurlConnection::TStdFile::TStdFile(const QString& aFileName, const char* aMode)
    : FFile(std::fopen(aFileName.toLocal8Bit().constData(), aMode)) {}

// fclose flushes buffered data, so its result also reports a failed write; closing again returns
// true.
bool TIdCurlConnection::TStdFile::Close() {
  if (!FFile)
    return true;
  const bool lResult = std::fclose(FFile) == 0;
  FFile = nullptr;
  return lResult;
}

TIdCurlConnection::TIdCurlConnection(TBehaviour aBehaviour) : FBehaviour(aBehaviour) {}

TIdCurlConnection::~TIdCurlConnection() = default;

void TIdCurlConnection::Disconnect() {
  if (FRun.Busy) {
    // Freeing the handle now would pull it from under the transfer that called us.
    FRun.AbortRequested = true;
    // Abort stops the transfer at the next progress callback, and the disconnect flag makes
    // Perform release the handle afterwards.
    FRun.DisconnectRequested = true;
    return;
  }
  Release();
}

// Outside a transfer this does nothing; ProgressCallback reads the flag.
void TIdCurlConnection::Abort() {
  if (FRun.Busy)
    FRun.AbortRequested = true;
}

// The handle is created once and reused until Release.
void TIdCurlConnection::EnsureCurl() {
  if (FCurl)
    return;
  FCurl.reset(curl_easy_init());
  if (!FCurl)
    throw EIdException(QStringLiteral("No curl handle"));
}

void TIdCurlConnection::StartRequest() {
  // Clearing the error buffer lets RaiseFailure tell whether curl wrote a message for this
  // request.
  FErrorBuffer[0] = 0;
  FResponseCode = 0;
  curl_easy_setopt(FCurl.get(), CURLOPT_ERRORBUFFER, FErrorBuffer);
}

void TIdCurlConnection::WatchProgress() {
  // A zero NOPROGRESS turns the callback on; this object is the client data of the static
  // callback.
  curl_easy_setopt(FCurl.get(), CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(FCurl.get(), CURLOPT_XFERINFOFUNCTION, ProgressCallback);
  curl_easy_setopt(FCurl.get(), CURLOPT_XFERINFODATA, this);
}

// After Release, the next EnsureCurl creates a fresh handle.
void TIdCurlConnection::Release() {
  FCurl.reset();
  FConnected = false;
  Released();
}

void TIdCurlConnection::Perform(const QString& aWhat, TTransfer* aTransfer) {
  FRun.Transfer = aTransfer;
  FRun.Busy = true;
  const CURLcode lCode = curl_easy_perform(FCurl.get());
  // Taking the flags and resetting FRun ends Busy and drops the pointer to the caller's local
  // TTransfer before anything can throw.
  const TRun lRun = std::exchange(FRun, TRun{});
  // The response code is read before a requested Release frees the handle.
  curl_easy_getinfo(FCurl.get(), CURLINFO_RESPONSE_CODE, &FResponseCode);
  if (lRun.DisconnectRequested)
    Release();
  // A failure raises before FConnected is updated.
  RaiseFailure(lCode, lRun.TimedOut, aWhat);
  if (FBehaviour.TransferConnects)
    FConnected = !lRun.DisconnectRequested;
}

void TIdCurlConnection::RaiseFailure(int aCode, bool aTimedOut, const QString& aWhat) const {
  if (aCode == CURLE_OK)
    return;
  // An abort by the callback counts as a read timeout when the stall flag was set and as
  // EIdAbortedTransfer otherwise; other codes use curl's message or, when curl wrote none,
  // curl_easy_strerror.
  if (aCode == CURLE_ABORTED_BY_CALLBACK && aTimedOut)
    throw EIdException(aWhat + QStringLiteral(": nothing received for %1 ms (read time-out)")
                                   .arg(OrDefault(ReadTimeout())));
  if (aCode == CURLE_ABORTED_BY_CALLBACK)
    throw EIdAbortedTransfer(aWhat + QStringLiteral(": transfer aborted"));
  throw EIdException(aWhat + QStringLiteral(": ") +
                     QString::fromUtf8(FErrorBuffer[0]
                                           ? FErrorBuffer
                                           : curl_easy_strerror(static_cast<CURLcode>(aCode))));
}

void TIdCurlConnection::Download(const QString& aUrl, const QString& aWhat,
                                 const QString& aLocalFile) {
  // The local file is created before any request, so an unwritable path fails without network
  // traffic.
  TStdFile lFile(aLocalFile, "wb");
  if (!lFile.Get())
    throw EIdException(QStringLiteral("Cannot create \"") + aLocalFile + u'"');
  Prepare(aUrl);
  curl_easy_setopt(FCurl.get(), CURLOPT_WRITEFUNCTION, nullptr); // curl's own fwrite
  curl_easy_setopt(FCurl.get(), CURLOPT_WRITEDATA, lFile.Get());
  WatchProgress();
  TTransfer lTransfer;
  DoWorkBegin(wmRead, 0);
  try {
    Perform(aWhat, &lTransfer);
  } catch (...) {
    DoWorkEnd(wmRead);
    throw;
  }
  // -1 stays when the length is unknown.
  curl_off_t lAnnounced = -1;
  curl_off_t lReceived = 0;
  // The handle is gone when a Disconnect during the transfer released it, and then the counts stay
  // at -1 and 0.
  if (FCurl) {
    curl_easy_getinfo(FCurl.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &lAnnounced);
    curl_easy_getinfo(FCurl.get(), CURLINFO_SIZE_DOWNLOAD_T, &lReceived);
  }
  // The last count always reaches the listeners, however fast the end came.
  if (lReceived != lTransfer.Reported)
    DoWork(wmRead, lReceived);
  // The file is closed before the work end, so a failed flush is seen; both checks raise only
  // after DoWorkEnd. Announced 1000 and received 800 gives "received 800 of 1000 bytes".
  const bool lClosed = lFile.Close();
  DoWorkEnd(wmRead);
  if (!lClosed)
    throw EIdException(QStringLiteral("Cannot write \"") + aLocalFile + u'"');
  if (lAnnounced >= 0 && lReceived != lAnnounced)
    throw EIdException(aWhat +
                       QStringLiteral(": received %1 of %2 bytes").arg(lReceived).arg(lAnnounced));
}

// Sets no URL or data options itself and needs an existing handle; aFailed runs after DoWorkEnd
// when the transfer fails.
void TIdCurlConnection::Upload(const QString& aWhat, int64_t aSize,
                               const std::function<void()>& aFailed) {
  WatchProgress();
  TTransfer lTransfer;
  // The write mode makes ReportProgress report the upload count.
  lTransfer.Mode = wmWrite;
  DoWorkBegin(wmWrite, aSize);
  try {
    Perform(aWhat, &lTransfer);
  } catch (...) {
    DoWorkEnd(wmWrite);
    if (aFailed)
      aFailed();
    throw;
  }
  curl_off_t lSent = 0;
  if (FCurl)
    curl_easy_getinfo(FCurl.get(), CURLINFO_SIZE_UPLOAD_T, &lSent);
  // The last count always reaches the listeners, however fast the end came.
  if (lSent != lTransfer.Reported)
    DoWork(wmWrite, lSent);
  DoWorkEnd(wmWrite);
}

// Returning the full size tells curl every byte was taken.
size_t TIdCurlConnection::AppendToArray(char* aData, size_t aSize, size_t aCount, void* aArray) {
  static_cast<QByteArray*>(aArray)->append(aData, static_cast<qsizetype>(aSize * aCount));
  return aSize * aCount;
}

// Any change of the combined count restarts the timer. Otherwise, with a 30000 ms timeout and the
// last movement at t, a callback at t+30001 ms is a stall.
bool TIdCurlConnection::Stalled(TTransfer& aTransfer, int64_t aMoved,
                                std::chrono::steady_clock::time_point aNow) const {
  if (aMoved != aTransfer.Moved) {
    aTransfer.Moved = aMoved;
    aTransfer.MovedAt = aNow;
    return false;
  }
  return aNow - aTransfer.MovedAt > std::chrono::milliseconds(OrDefault(ReadTimeout()));
}

void TIdCurlConnection::ReportProgress(TTransfer& aTransfer, int64_t aCount,
                                       std::chrono::steady_clock::time_point aNow) {
  // One event per new count, but not more often than every few milliseconds: curl calls back
  // for every block, and the listeners build texts.
  if (aTransfer.Events && aCount != aTransfer.Reported &&
      aNow - aTransfer.ReportedAt >= cWorkEventInterval) {
    // Reported is what the final DoWork of Download and Upload compares against.
    aTransfer.Reported = aCount;
    aTransfer.ReportedAt = aNow;
    DoWork(aTransfer.Mode, aCount);
  }
}

int TIdCurlConnection::ProgressCallback(void* aClient, int64_t aDlTotal, int64_t aDlNow,
                                        int64_t aUlTotal, int64_t aUlNow) {
  (void)aDlTotal;
  (void)aUlTotal;
  auto* lSelf = static_cast<TIdCurlConnection*>(aClient);
  TTransfer* lTransfer = lSelf->FRun.Transfer;
  // Outside Perform there is no transfer, and curl goes on.
  if (!lTransfer)
    return 0;
  const auto lNow = std::chrono::steady_clock::now();
  // curl calls back at least once a second, also while nothing moves.
  if (lSelf->FBehaviour.WatchReadTimeout && lSelf->Stalled(*lTransfer, aDlNow + aUlNow, lNow)) {
    // The flag tells RaiseFailure that the abort was a timeout.
    lSelf->FRun.TimedOut = true;
    return 1;
  }
  // Only the count of the transfer's own direction is reported.
  lSelf->ReportProgress(*lTransfer, lTransfer->Mode == wmRead ? aDlNow : aUlNow, lNow);
  // A request made inside the event above ends the transfer right here.
  return lSelf->FRun.AbortRequested ? 1 : 0;
}
