/*
 * Implements the shared behaviour of every transfer endpoint: the public operations (connect,
 * list, navigate, download, upload, abort) wrap the protocol steps each kind supplies with
 * connection checks, exception catching, timing and logging. The remote current directory is kept
 * in FPathLst: GoToDir pushes, GoToDirUp pops, GoToRoot and Disconnect clear it. Every transfer
 * runs through RunTransfer, which sets FInTransfer so that a Disconnect raised from a progress
 * event only aborts and is carried out once the step has returned. The client's progress events
 * reach DoWorkBegin, DoWork and DoWorkEnd, which keep caption and speed and forward to the
 * listener's handlers. TConfigTCPDataList owns one endpoint per protocol.
 */
#include "Qel.Shared.Config.TCP.Data.h"

#include "Qel.Rtl.FloatFormat.h"
#include "Qel.Rtl.Tick.h"

#include "Qel.Shared.Config.FTP.Data.h"
#include "Qel.Shared.Config.FileSystem.Data.h"
#include "Qel.Shared.Config.HTTP.Data.h"
#include "Qel.Shared.FileSystem.Utils.h"
#include "Qel.Shared.Files.Data.h"
#include "Qel.Shared.Logging.h"
#include "Qel.Shared.Paths.Data.h"
#include "Qel.Shared.PathsAndFiles.h"
#include "Qel.Shared.TCP.Utils.h"

#include <QFile>
#include <algorithm>

namespace {
// Key of the time-out value, shared by LoadFromIni and SaveToIni so both use the same entry.
const QString cTimeout = QStringLiteral("Timeout");
// Bounds in milliseconds applied by SetTimeOut; LoadFromIni does not apply them.
constexpr int32_t cMinTimeOut = 125;
constexpr int32_t cMaxTimeOut = 10000;
constexpr int32_t cMaxPort = 65535;
// ReconnectRequired divides the elapsed milliseconds by 60000 with integer division, so 330000 ms
// counts as 5 minutes, which is not over 5; a reconnect is only due from 360000 ms on.
constexpr int64_t cReconnectMinutes = 5;
constexpr int64_t cMSecsPerMinute = 60000;
// Speed reported by DoWork when no time has passed since DoWorkBegin, which keeps it from dividing
// by zero.
constexpr double cNoTimeSpeed = 999999.99;

// A name a server may hand us that must not reach the file system as a path.
bool IsUnsafeName(const QString& aName) {
  // Examples: "", "..", "a/b" and "a\\b" return true, while "a.txt" and "..a" return false.
  return aName.isEmpty() || aName == u"." || aName == u".." || aName.contains(u'/') ||
         aName.contains(u'\\') || aName.contains(QChar(0));
}

// The file's size, 0 when it does not exist.
uint64_t SizeOf(const TFileData* aFile) {
  // A null file gives 0 without touching the file system; otherwise the size is read from disk by
  // the file's name.
  return aFile ? TFileSystemUtils::FileSize(aFile->FileName()) : 0;
}
} // namespace

TConfigTCPData::TConfigTCPData(TFileData* aFile, const QString& aSection)
    : TConfigUserNameAndPasswordData(aFile, aSection) {}

TConfigTCPData::~TConfigTCPData() {
  // The kinds' steps are gone by now (each kind disconnects in its own destructor); only the
  // client is left to close.
  if (FCon)
    FCon->Disconnect();
}

// Example: BuildUrl("host", "dir", true) gives "host/dir/"; with aStr2 empty, aStr1 is returned
// with only trailing double slashes shortened.
QString TConfigTCPData::BuildUrl(const QString& aStr1, const QString& aStr2, bool aIsDirectory) {
  QString lResult = aStr1;
  // Adds "/" only to a non-empty result that lacks one, so an empty aStr1 never gets a leading
  // slash.
  const auto lAppendDelimiter = [&lResult] {
    if (!lResult.isEmpty() && !lResult.endsWith(u'/'))
      lResult += u'/';
  };
  if (!aStr2.isEmpty()) {
    lAppendDelimiter();
    lResult += aStr2;
    if (aIsDirectory)
      lAppendDelimiter();
  }
  // Trailing slashes are cut one at a time until one remains: "a///" becomes "a/".
  while (lResult.endsWith(QStringLiteral("//")))
    lResult.chop(1);
  return lResult;
}

void TConfigTCPData::SetHost(const QString& aValue) {
  Change(FHost, aValue);
  // Runs even when the value did not change, so any call drops the open client and the next
  // Connect uses the current host.
  Disconnect();
}

void TConfigTCPData::SetHome(const QString& aValue) {
  // Keeps "/" and an empty home as the same stored value.
  Change(FHome, aValue == u"/" ? QString() : aValue);
}

void TConfigTCPData::SetPort(int32_t aValue) {
  // Example: 70000 is stored as 65535 and -1 as 0; the client is then dropped so the next Connect
  // uses the new port.
  Change(FPort, std::clamp<int32_t>(aValue, 0, cMaxPort));
  Disconnect();
}

void TConfigTCPData::SetTimeOut(int32_t aValue) {
  // Example: 50 is stored as 125 and 20000 as 10000; the new value reaches the client only through
  // the next ConnectSteps.
  Change(FTimeOut, std::clamp<int32_t>(aValue, cMinTimeOut, cMaxTimeOut));
  Disconnect();
}

bool TConfigTCPData::GetConnected() const {
  // The client object's existence counts as connected here; the client's own connection state is
  // not asked.
  return FEnabled && FCon != nullptr;
}

bool TConfigTCPData::GetIsRoot() {
  return FPathLst.isEmpty();
}

QString TConfigTCPData::GetURL() const {
  QString lResult = BuildUrl(QString(), FHost.trimmed(), true);
  lResult = BuildUrl(lResult, FHome, true);
  lResult = BuildUrl(lResult, CurPath(), true);
  const QString lPrefix = ProtocolPrefix();
  // A host entered with its prefix already in front does not get it twice.
  if (!lResult.startsWith(lPrefix))
    lResult.prepend(lPrefix);
  return lResult;
}

QString TConfigTCPData::GetHostWithoutProtocol() const {
  const QString lPrefix = ProtocolPrefix();
  QString lResult = FHost;
  if ((!lPrefix.isEmpty() && lResult.startsWith(lPrefix)) || lResult.endsWith(u'/')) {
    if (!lPrefix.isEmpty())
      lResult.remove(lPrefix);
    lResult.remove(u'/');
  }
  return lResult;
}

bool TConfigTCPData::ReconnectRequired() const {
  // Only network endpoints expire; every other kind never asks for a reconnect.
  if (GetProtocol() != ctpFTP && GetProtocol() != ctpHTTP)
    return false;
  return !GetConnected() ||
         (Now().MSecs() - FLastConnected.MSecs()) / cMSecsPerMinute > cReconnectMinutes;
}

int TConfigTCPData::ClientReadTimeout() const {
  return FCon ? FCon->ReadTimeout() : 0;
}

// --- connection -----------------------------------------------------------------------------

bool TConfigTCPData::ConnectSteps() {
  Disconnect();
  // Kinds without a client return null here; they skip the client setup and the ping and go
  // straight to ConnectInternal.
  FCon = CreateClient();
  if (FCon) {
    // Both time-outs start at FTimeOut; RaiseReadTimeout may later widen the read time-out for a
    // large transfer.
    FCon->SetConnectTimeout(FTimeOut);
    FCon->SetReadTimeout(FTimeOut);
    // The handlers capture this; the client is owned by FCon, so it is destroyed no later than the
    // endpoint.
    FCon->SetOnWork([this](TObject* aSender, TWorkMode aMode, int64_t aCount) {
      DoWork(aSender, aMode, aCount);
    });
    FCon->SetOnWorkBegin([this](TObject* aSender, TWorkMode aMode, int64_t aMax) {
      DoWorkBegin(aSender, aMode, aMax);
    });
    FCon->SetOnWorkEnd([this](TObject* aSender, TWorkMode aMode) { DoWorkEnd(aSender, aMode); });
    // An unreachable host discards the fresh client and returns before ConnectInternal is tried.
    if (!TTCPUtils::PingAddressOrName(GetHostWithoutProtocol())) {
      FCon.reset();
      return false;
    }
  }
  const bool lResult = ConnectInternal();
  // On failure the client is kept only if it still reports itself connected.
  if (!lResult && FCon && !FCon->Connected())
    FCon.reset();
  return lResult;
}

bool TConfigTCPData::Connect(bool aForce) {
  const QString lMethod = TLoggingUtils::BuildMethodName(
      QStringLiteral("Connect"), QStringList{FHost, QString::number(FPort)});
  const TLogRunTime lRunTime(this, lMethod);
  // A disabled endpoint fails at once without touching an existing client.
  if (!FEnabled) {
    TLogging::Add(this, lMethod, ProtocolCaption() + QStringLiteral(" is disabled!"), ltWarning);
    return false;
  }
  // A forced connect drops the client first, so the check below cannot short-cut.
  if (aForce)
    Disconnect();
  // An existing connection returns here without updating FLastConnected.
  if (GetConnected())
    return true;
  bool lResult = false;
  // Any exception from the steps ends as false with the client discarded.
  try {
    lResult = ConnectSteps();
  } catch (const std::exception& e) {
    TLogging::Add(this, lMethod, e, false);
    FCon.reset();
    lResult = false;
  }
  // Stamped after every attempt, successful or not; ReconnectRequired measures its minutes from
  // here.
  FLastConnected = Now();
  TLogging::SuccessError(lResult, QStringLiteral("Connected"), this, lMethod);
  return lResult;
}

bool TConfigTCPData::Disconnect() {
  if (FInTransfer) {
    // The transfer is running below us (we are inside one of its events): end it, and
    // disconnect once it has returned.
    FAbortAction = true;
    FDisconnectPending = true;
    if (FCon)
      FCon->Abort();
    // Reports success although the client is closed only later, by RunTransfer.
    return true;
  }
  bool lResult = true;
  // The full sequence runs only for an enabled endpoint that has a client.
  if (FCon && GetConnected()) {
    const QString lMethod = QStringLiteral("Disconnect");
    const TLogRunTime lRunTime(this, lMethod);
    bool lInternal = false;
    try {
      // The kind's step and the client's disconnect are guarded separately, so an exception in the
      // first still lets the second run.
      lInternal = DisconnectInternal();
    } catch (const std::exception& e) {
      TLogging::Add(this, lMethod, e, false);
    }
    try {
      FCon->Disconnect();
    } catch (const std::exception& e) {
      TLogging::Add(this, lMethod, QStringLiteral("Disconnect"), e, false);
    }
    // A later connection starts at the server's root, so the path stack must not survive.
    FPathLst.clear();
    FCon.reset();
    // Success needs the kind's step to report true and no client to remain.
    lResult = lInternal && !GetConnected();
    TLogging::SuccessError(lResult, QStringLiteral("Disconnected"), this, lMethod);
  } else if (FCon) {
    FCon.reset();
    FPathLst.clear();
  }
  FLastConnected = TDateTime();
  return lResult;
}

bool TConfigTCPData::GetCon(TIdTCPConnection*& aCon) {
  const bool lResult = Connect(false);
  // The pointer is handed out even when Connect failed and may be null; it stays owned by FCon and
  // becomes invalid at the next Disconnect.
  aCon = FCon.get();
  return lResult;
}

bool TConfigTCPData::AbortAction() {
  // Outside a connection there is nothing to abort and false is returned.
  if (!GetConnected())
    return false;
  const QString lMethod = QStringLiteral("AbortAction");
  TLogging::Add(this, lMethod, QStringLiteral("Aborting current action ..."), ltWarning);
  // The flag also makes the next DoWork call AbortActionInternal; the call below is the immediate
  // attempt.
  FAbortAction = true;
  try {
    AbortActionInternal();
  } catch (const std::exception& e) {
    TLogging::Add(this, lMethod, e, false);
  }
  // Returns true even when the kind's abort step failed or threw.
  return true;
}

// --- listing and navigation -----------------------------------------------------------------

void TConfigTCPData::DropUnsafeNames(QStringList& aList) const {
  const qsizetype lCount = aList.size();
  // Example: ["a", "..", "b/c", "d"] keeps ["a", "d"] and logs that 2 names were ignored.
  aList.removeIf(IsUnsafeName);
  if (aList.size() != lCount)
    TLogging::Add(
        this, QStringLiteral("FilesAndDirectories"),
        QStringLiteral("Ignored %1 names that are no plain names").arg(lCount - aList.size()),
        ltWarning);
}

bool TConfigTCPData::FilesAndDirectories(QStringList* aFilesOrDirectories) {
  // A null list fails without logging or connecting.
  if (!aFilesOrDirectories)
    return false;
  const QString lMethod =
      TLoggingUtils::BuildMethodName(QStringLiteral("FilesAndDirectories"), QStringList{GetURL()});
  TLogRunTime lRunTime(this, lMethod, 0);
  bool lResult = false;
  try {
    // Connects first, so listing works on a fresh endpoint; a failed connect skips the kind's
    // step.
    lResult = Connect(false) && FilesAndDirectoriesInternal(*aFilesOrDirectories);
  } catch (const std::exception& e) {
    TLogging::Add(this, lMethod, e, false);
    lResult = false;
  }
  // Filtering only on success, so the logged list and count below are the filtered ones.
  if (lResult)
    DropUnsafeNames(*aFilesOrDirectories);
  TLogging::SuccessError(lResult, QStringLiteral("Getting Files and Directories"), this, lMethod,
                         aFilesOrDirectories->join(u'\n'));
  lRunTime.SetCount(static_cast<uint64_t>(aFilesOrDirectories->size()));
  return lResult;
}

bool TConfigTCPData::FindFileOrDirectory(QString& aFileOrDirectory) {
  QStringList lList;
  if (!FilesAndDirectories(&lList))
    return false;
  // Entries are checked in listing order; the first entry that equals the name exactly or ignoring
  // case decides.
  for (const QString& lEntry : lList) {
    if (lEntry == aFileOrDirectory)
      return true;
    if (lEntry.compare(aFileOrDirectory, Qt::CaseInsensitive) == 0) {
      TLogging::Add(this,
                    TLoggingUtils::BuildMethodName(QStringLiteral("FindFileOrDirectory"),
                                                   QStringList{aFileOrDirectory}),
                    QStringLiteral("Changed \"") + aFileOrDirectory + QStringLiteral("\" to \"") +
                        lEntry + u'"',
                    ltWarning);
      // The argument takes the server's spelling, so later steps use the name as listed.
      aFileOrDirectory = lEntry;
      return true;
    }
  }
  return false;
}

bool TConfigTCPData::GoToDir(const QString& aDir) {
  const QString lMethod =
      TLoggingUtils::BuildMethodName(QStringLiteral("GoToDir"), QStringList{aDir});
  const TLogRunTime lRunTime(this, lMethod);
  bool lResult = false;
  try {
    QString lDir = aDir;
    // An empty name or one the listing lacks fails without touching the path stack.
    if (Connect(false) && !lDir.isEmpty() && FindFileOrDirectory(lDir)) {
      // Pushed before the kind's step and popped again if the step fails, so the stack grows only
      // on success.
      FPathLst << lDir;
      lResult = GoToDirInternal(lDir);
      if (!lResult)
        PopPath();
    }
  } catch (const std::exception& e) {
    TLogging::Add(this, lMethod, e, false);
    lResult = false;
  }
  TLogging::SuccessError(lResult, QStringLiteral("Change path to \"") + CurPath() + u'"', this,
                         lMethod);
  return lResult;
}

bool TConfigTCPData::GoToDirUp() {
  try {
    // At the root the stack is empty and false is returned without calling the kind; the stack is
    // popped only after the kind's step succeeded.
    if (Connect(false) && !FPathLst.isEmpty() && GoToDirUpInternal()) {
      PopPath();
      return true;
    }
  } catch (const std::exception& e) {
    TLogging::Add(this, QStringLiteral("GoToDirUp"), e, false);
  }
  return false;
}

bool TConfigTCPData::GoToRoot() {
  const QString lMethod = QStringLiteral("GoToRoot");
  const TLogRunTime lRunTime(this, lMethod);
  bool lResult = false;
  try {
    lResult = Connect(false) && GoToRootInternal();
  } catch (const std::exception& e) {
    TLogging::Add(this, lMethod, e, false);
    lResult = false;
  }
  // Cleared even when going to the root failed.
  FPathLst.clear();
  TLogging::SuccessError(lResult, QStringLiteral("Change path root"), this, lMethod);
  return lResult;
}

bool TConfigTCPData::GoToPath(const QString& aPath) {
  const QString lMethod =
      TLoggingUtils::BuildMethodName(QStringLiteral("GoToPath"), QStringList{aPath});
  // Splits on backslash when the path has one, otherwise on "/"; an empty part, as from a leading,
  // doubled or trailing delimiter, ends the walk with false.
  const QStringList lParts = aPath.split(aPath.contains(u'\\') ? u'\\' : u'/');
  const TLogRunTime lRunTime(this, lMethod, static_cast<uint64_t>(lParts.size()));
  // Starts from the root, then one GoToDir per part; the first failure stops the walk and leaves
  // the stack at the deepest directory reached.
  bool lResult = GoToRoot();
  for (const QString& lPart : lParts) {
    if (!lResult)
      break;
    lResult = !lPart.isEmpty() && GoToDir(lPart);
  }
  TLogging::SuccessError(lResult, QStringLiteral("Change path to \"") + CurPath() + u'"', this,
                         lMethod);
  return lResult;
}

uint64_t TConfigTCPData::FileSize(const QString& aFileName) {
  const TLogRunTime lRunTime(
      this, TLoggingUtils::BuildMethodName(QStringLiteral("FileSize"), QStringList{aFileName}));
  try {
    // Does not connect first; an exception yields 0, which TransferChecked treats as an unknown
    // size.
    return FileSizeInternal(aFileName);
  } catch (const std::exception& e) {
    TLogging::Add(this, QStringLiteral("FileSize"), aFileName, e, false);
    return 0;
  }
}

// --- transfers ------------------------------------------------------------------------------

void TConfigTCPData::RaiseReadTimeout() {
  if (!FCon)
    return;
  // One millisecond per 1000 bytes: 50,000,000 bytes ask for 50000 ms; the time-out is only ever
  // raised here, never lowered.
  const uint64_t lWanted = FCurrentFileSize / 1000;
  // A negative client time-out is compared as 0.
  if (static_cast<uint64_t>(std::max(FCon->ReadTimeout(), 0)) < lWanted) {
    // Capped at INT32_MAX because the client takes an int.
    const int lValue = static_cast<int>(std::min<uint64_t>(lWanted, INT32_MAX));
    FCon->SetReadTimeout(lValue);
    TLogging::Add(this, FCurrentMethod,
                  QStringLiteral("Setting read-timeout to ") + QString::number(lValue),
                  ltInformation);
  }
}

void TConfigTCPData::ResetReadTimeout() {
  // Restores the configured time-out after every transfer, and the size is cleared so the next
  // transfer starts fresh.
  if (FCon && FCon->ReadTimeout() != FTimeOut) {
    FCon->SetReadTimeout(FTimeOut);
    TLogging::Add(this, FCurrentMethod,
                  QStringLiteral("Reset read-timeout to ") + QString::number(FTimeOut),
                  ltInformation);
  }
  FCurrentFileSize = 0;
}

template <typename TStep> bool TConfigTCPData::RunTransfer(const QString& aMethod, TStep aStep) {
  bool lResult = false;
  // While set, Disconnect from a progress event only aborts and marks the disconnect as pending.
  FInTransfer = true;
  try {
    RaiseReadTimeout();
    lResult = aStep();
  } catch (const std::exception& e) {
    TLogging::Add(this, aMethod, e, false);
    lResult = false;
  }
  // Both flags are cleared before the pending Disconnect, so that call really closes the client
  // instead of deferring again, and an abort of this transfer cannot reach the next one.
  FInTransfer = false;
  FAbortAction = false;
  ResetReadTimeout();
  if (FDisconnectPending) {
    FDisconnectPending = false;
    Disconnect();
  }
  return lResult;
}

bool TConfigTCPData::TransferChecked(const QString& aFileName, TFileData* aTmp) {
  // The size is fetched first because RaiseReadTimeout, called by RunTransfer, reads it.
  FCurrentFileSize = FileSize(aFileName);
  const uint64_t lAnnounced = FCurrentFileSize;
  if (!RunTransfer(FCurrentMethod, [&] { return DownloadInternal(aFileName, aTmp); }))
    return false;
  const uint64_t lReceived = SizeOf(aTmp);
  // An announced size of 0 counts as unknown, so only existence is checked; announced 1000 and
  // received 800 fails with "Received 800 of 1000 bytes".
  if (!aTmp->GetExists() || (lAnnounced > 0 && lReceived != lAnnounced)) {
    TLogging::Add(this, FCurrentMethod,
                  QStringLiteral("Received %1 of %2 bytes").arg(lReceived).arg(lAnnounced),
                  ltError);
    return false;
  }
  return true;
}

bool TConfigTCPData::DownloadChecked(const QString& aFileName, TFileData* aTmp, TFileData*& aFile) {
  if (!TransferChecked(aFileName, aTmp))
    return false;
  // The local name is the part after the last delimiter; it must stay in the download folder.
  const QString lLocalName =
      aFileName.mid(std::max(aFileName.lastIndexOf(u'/'), aFileName.lastIndexOf(u'\\')) + 1);
  // Example: "dir/sub/file.txt" gives "file.txt", while "dir/" gives an empty name and is refused.
  if (IsUnsafeName(lLocalName)) {
    TLogging::Add(this, FCurrentMethod,
                  QStringLiteral("No local file name in \"") + aFileName + u'"', ltError);
    return false;
  }
  const QString lTarget =
      TPathsAndFiles::Instance()->PathLst()->GetPath(ptDownload)->Path() + lLocalName;
  // Registers the target before any replacing; a failure here leaves the temporary download to
  // DownloadTo's clean-up.
  aFile = TPathsAndFiles::AddFile(lTarget, true, false);
  if (!aFile)
    return false;
  // Only a complete download touches the local file: it is archived (moved to the archive;
  // one archived before stays where it is and is set aside instead), then the download is
  // moved into its place (a copy only where a move cannot be done).
  if (aFile->GetExists() && !TPathsAndFiles::ArchiveFile(lTarget) && aFile->GetExists() &&
      !TPathsAndFiles::PseudoDeleteFile(aFile))
    return false;
  return TPathsAndFiles::MoveFile(aTmp->FileName(), lTarget) ||
         TPathsAndFiles::CopyFile(aTmp->FileName(), lTarget);
}

bool TConfigTCPData::Download(const QString& aFileName, TFileData*& aFile) {
  return DownloadTo(aFileName, aFile, false);
}

bool TConfigTCPData::DownloadPrivate(const QString& aFileName, TFileData*& aFile) {
  return DownloadTo(aFileName, aFile, true);
}

bool TConfigTCPData::DownloadTo(const QString& aFileName, TFileData*& aFile, bool aPrivate) {
  FCurrentMethod =
      TLoggingUtils::BuildMethodName(QStringLiteral("Download"), QStringList{GetURL(), aFileName});
  const TLogRunTime lRunTime(this, FCurrentMethod);
  // Stays null on every failure path, so the caller never sees a partial result.
  aFile = nullptr;
  TFileData* lTmp = TPathsAndFiles::GetTempFile(QStringLiteral(".tmp"));
  // A private download is readable by the owner only from its first byte on.
  if (lTmp && aPrivate) {
    QFile lFile(lTmp->FileName());
    // The file is created empty and restricted before any byte is written; failing either step
    // cancels the download.
    if (!lFile.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !lFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
      TLogging::Add(this, FCurrentMethod,
                    QStringLiteral("Cannot create \"") + lTmp->FileName() + u'"', ltError);
      lFile.remove();
      lTmp = nullptr;
    }
  }
  bool lResult = false;
  QString lName = aFileName;
  // FindFileOrDirectory may change the case of lName; a name the listing lacks proceeds only where
  // the kind allows unlisted names.
  if (lTmp && !lName.isEmpty() && Connect(false) &&
      (FindFileOrDirectory(lName) || DownloadsUnlistedNames()))
    lResult = aPrivate ? TransferChecked(lName, lTmp) : DownloadChecked(lName, lTmp, aFile);
  // For a private download the result is the temporary file itself.
  if (lResult && aPrivate)
    aFile = lTmp;
  // The download was moved into place when it succeeded.
  const uint64_t lTmpSize = lResult ? SizeOf(aFile) : SizeOf(lTmp);
  // Removes the temporary file unless it is the private result; after a public download it has
  // already been moved.
  if (lTmp && !(lResult && aPrivate))
    QFile::remove(lTmp->FileName());
  // Any failure hands back null, even if DownloadChecked had registered a local file.
  if (!lResult)
    aFile = nullptr;
  TLogging::SuccessError(lResult,
                         QStringLiteral("Downloaded file \"") + aFileName + QStringLiteral("\" [") +
                             TFileSystemUtils::FileSizeToStr(lTmpSize) + u']',
                         this, FCurrentMethod);
  FCurrentMethod.clear();
  return lResult;
}

bool TConfigTCPData::Upload(TFileData* aFile, bool aOverwrite, const QString& aName) {
  FCurrentMethod = TLoggingUtils::BuildMethodName(
      QStringLiteral("Upload"), QStringList{GetURL(), aFile ? aFile->FileName() : QString()});
  const TLogRunTime lRunTime(this, FCurrentMethod);
  bool lResult = false;
  QString lRemoteName = aName;
  // Measured before anything else, 0 for a null file, so the log below has a size on every path.
  const uint64_t lSize = SizeOf(aFile);
  if (aFile && aFile->GetExists()) {
    // Without a given name the local name with extension is used remotely.
    if (lRemoteName.isEmpty())
      lRemoteName = aFile->GetNameWithExt();
    if (Connect(false)) {
      QString lFound = lRemoteName;
      // The lookup works on a copy, so the upload keeps the caller's spelling even when the
      // listing differs in case.
      if (!aOverwrite && FindFileOrDirectory(lFound)) {
        TLogging::Add(this, FCurrentMethod, QStringLiteral("File already exists!"), ltError);
      } else {
        // Lets RaiseReadTimeout widen the read time-out for a large upload.
        FCurrentFileSize = lSize;
        lResult = RunTransfer(FCurrentMethod, [&] { return UploadInternal(lRemoteName, aFile); });
      }
    }
  }
  TLogging::SuccessError(lResult,
                         QStringLiteral("Uploaded file \"") + lRemoteName + QStringLiteral("\" [") +
                             TFileSystemUtils::FileSizeToStr(lSize) + u']',
                         this, FCurrentMethod);
  FCurrentMethod.clear();
  return lResult;
}

// --- progress -------------------------------------------------------------------------------

QString TConfigTCPData::GetWorkInfo(TWorkMode aWorkMode, int64_t aWorkCount) const {
  // The running operation's method name is preferred; without one the caption falls back to the
  // direction.
  QString lResult = !FCurrentMethod.isEmpty() ? FCurrentMethod
                    : aWorkMode == wmRead     ? QStringLiteral("Reading")
                                              : QStringLiteral("Writing");
  // A zero or negative count adds no size.
  if (aWorkCount > 0)
    lResult += QStringLiteral(" [") +
               TFileSystemUtils::FileSizeToStr(static_cast<uint64_t>(aWorkCount)) + u']';
  return lResult;
}

void TConfigTCPData::DoWorkBegin(TObject* aSender, TWorkMode aWorkMode, int64_t aWorkCountMax) {
  // Start of the interval that DoWork divides by to get the speed.
  FActionStartTick = GetTickCount64();
  const QString lInfo = GetWorkInfo(aWorkMode, aWorkCountMax);
  FActionCaption = QStringLiteral("Start ") + lInfo + QStringLiteral(" ...");
  FActionSpeedKbPerSec = 0;
  if (FOnWorkBegin)
    FOnWorkBegin(aSender, aWorkMode, aWorkCountMax);
  TLogging::Add(this, QStringLiteral("DoWorkBegin"), lInfo, ltInformation);
}

void TConfigTCPData::DoWork(TObject* aSender, TWorkMode aWorkMode, int64_t aWorkCount) {
  // The listener is called first, even when this call aborts the transfer.
  if (FOnWork)
    FOnWork(aSender, aWorkMode, aWorkCount);
  const QString lInfo = GetWorkInfo(aWorkMode, aWorkCount);
  // An abort asked for by AbortAction or by Disconnect during a transfer is passed to the kind
  // once, then the flag is cleared.
  if (FAbortAction) {
    FActionCaption = QStringLiteral("Aborting ") + lInfo + QStringLiteral(" ...");
    try {
      AbortActionInternal();
    } catch (const std::exception& e) {
      TLogging::Add(this, QStringLiteral("DoWork"), e, false);
    }
    FAbortAction = false;
    return;
  }
  // Treats aWorkCount as the amount since DoWorkBegin: 2,048,000 bytes after 4000 ms give 2000 kB
  // in 4 s, which is 500.00 kB/s.
  const double lSeconds = static_cast<double>(GetTickCount64() - FActionStartTick) / 1000.0;
  const double lKb = static_cast<double>(aWorkCount) / 1024.0;
  FActionSpeedKbPerSec = lSeconds > 0 ? lKb / lSeconds : cNoTimeSpeed;
  FActionCaption = QStringLiteral("Processing ") + lInfo + QStringLiteral(" [") +
                   FormatFloat(QStringLiteral("0.00"), FActionSpeedKbPerSec) +
                   QStringLiteral("kB/s]");
}

void TConfigTCPData::DoWorkEnd(TObject* aSender, TWorkMode aWorkMode) {
  // The last caption is logged before it is cleared, so the log holds the final speed.
  TLogging::Add(this, QStringLiteral("DoWorkEnd"), FActionCaption, ltInformation);
  if (FOnWorkEnd)
    FOnWorkEnd(aSender, aWorkMode);
  FActionStartTick = 0;
  FActionCaption.clear();
  FActionSpeedKbPerSec = 0;
}

// --- INI ------------------------------------------------------------------------------------

bool TConfigTCPData::LoadFromIni(const QString& aSection, TIniFile* aIni) {
  if (!TConfigUserNameAndPasswordData::LoadFromIni(aSection, aIni))
    return false;
  // SetHost also drops any open connection.
  SetHost(aIni->ReadString(aSection, QStringLiteral("host"), FHost));
  SetHome(aIni->ReadString(aSection, QStringLiteral("home"), FHome));
  // The old plain "user" and "pwd" count only until the enciphered keys have been written:
  // otherwise a saved change would be undone by the old value on the next start.
  if (!aIni->ValueExists(aSection, QStringLiteral("Username")))
    SetUserName(aIni->ReadString(aSection, QStringLiteral("user"), GetUserName()));
  if (!aIni->ValueExists(aSection, QStringLiteral("Password")))
    SetPassword(aIni->ReadString(aSection, QStringLiteral("pwd"), GetPassword()));
  // Not clamped, but a time-out of 0 (or less) would mean waiting without end.
  const int32_t lTimeOut = aIni->ReadInteger(aSection, cTimeout, cDefaultTimeOut);
  // Example: 0 or -5 become 2000, while 50000 is kept although SetTimeOut would cap it at 10000.
  FTimeOut = lTimeOut > 0 ? lTimeOut : cDefaultTimeOut;
  return true;
}

bool TConfigTCPData::SaveToIni(const QString& aSection, TIniFile* aIni) {
  if (!TConfigUserNameAndPasswordData::SaveToIni(aSection, aIni))
    return false;
  aIni->WriteString(aSection, QStringLiteral("home"), FHome);
  aIni->WriteInteger(aSection, cTimeout, FTimeOut);
  return true;
}

// --- the list -------------------------------------------------------------------------------

TConfigTCPDataList::TConfigTCPDataList(TFileData* aFile) {
  // Each kind is stored under the protocol it reports, so the map's order follows the protocol
  // values, not this order.
  Set(TIniData::Create<TConfigFTPData>(aFile));
  Set(TIniData::Create<TConfigHttpData>(aFile));
  Set(TIniData::Create<TConfigFileSystemData>(aFile));
}

TConfigTCPDataList::~TConfigTCPDataList() = default;

TConfigTCPData* TConfigTCPDataList::Get(TConfigTCPProtocol aProtocol) const {
  const auto lIt = FItems.find(aProtocol);
  // A protocol without an endpoint gives null.
  return lIt == FItems.end() ? nullptr : lIt->second.get();
}

void TConfigTCPDataList::Set(std::unique_ptr<TConfigTCPData> aData) {
  // A null endpoint is ignored.
  if (aData) {
    const TConfigTCPProtocol lProtocol = aData->GetProtocol();
    // An endpoint already stored for the same protocol is destroyed here.
    FItems[lProtocol] = std::move(aData);
  }
}
