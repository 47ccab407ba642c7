/*
 * Carries out backup, restore, shutdown, bringing online, listing and cutting off attachments, and
 * turning a database into a test copy, all for the database a TConfigDatabaseData names. Every
 * operation opens short-lived connections or services of its own with the configuration's server
 * and credentials, collects the output lines in a TStringList and hands them to the log together
 * with the result. Files on this machine are written under a free sibling name and exchanged into
 * place only once complete. For a database on another server, a restore is first tried on a proof
 * copy there. Every wait goes through one replaceable pause function.
 */
#include "Qel.Shared.Database.Admin.h"

#include "Qel.Ibdac.Error.h"
#include "Qel.Ibdac.Services.h"
#include "Qel.Os.FileOps.h"
#include "Qel.Rtl.Exceptions.h"
#include "Qel.Rtl.Tick.h"
#include "Qel.Shared.Config.Database.Data.h"
#include "Qel.Shared.Files.Data.h"
#include "Qel.Shared.IBC.h"
#include "Qel.Shared.Logging.h"
#include "Qel.Shared.PathsAndFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <thread>

namespace {

// Wait after each shutdown or online request, and between tries of exchanging a restored database
// into place.
constexpr int cRequestPauseMs = 125;
// RepeatRequest tries with counters 0 to 3, and the database exchange with tries 0 to 3: four
// attempts each, with at most three pauses between exchanges.
constexpr int cMaxRequestCounter = 3;
// WaitForClients makes 100 pauses of 10 ms, about one second in all.
constexpr int cClientPauses = 100;
constexpr int cClientPauseMs = 10;
// Page size of every restored database.
constexpr int cPageSize = 8192;
// A fixed address nobody can receive mail at: the test copy's contact data.
const QString cTestEmail = QStringLiteral("test@example.invalid");

// Made on first use; by default it sleeps the calling thread. SetPause can put another function or
// an empty one in its place, and Pause skips an empty one.
std::function<void(int)>& PauseFunction() {
  static std::function<void(int)> lPause = [](int aMilliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(aMilliseconds));
  };
  return lPause;
}

// aPath with "_<tag>_<time stamp>" before its extension, in the same folder; the folder part
// may be written with either delimiter (a path on another server).
QString SiblingName(const QString& aPath, const QString& aTag) {
  // Example: "/data/x.fdb" with tag "writing" gives "/data/x_writing_<stamp>.fdb". Without a dot,
  // or with a dot only in front (".fdb"), the whole name is the base and there is no extension.
  // With no delimiter, lSep is -1 and the folder part is empty.
  const qsizetype lSep = std::max(aPath.lastIndexOf(u'/'), aPath.lastIndexOf(u'\\'));
  const QString lName = aPath.mid(lSep + 1);
  const qsizetype lDot = lName.lastIndexOf(u'.');
  const QString lBase = lDot > 0 ? lName.left(lDot) : lName;
  const QString lExt = lDot > 0 ? lName.mid(lDot) : QString();
  // The stamp has milliseconds; two names made in the same millisecond are equal, which
  // FreeSiblingName resolves by numbering.
  const QString lStamp =
      QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmsszzz"));
  return aPath.left(lSep + 1) + lBase + u'_' + aTag + u'_' + lStamp + lExt;
}

// A sibling name of this machine that no file has yet.
QString FreeSiblingName(const QString& aPath, const QString& aTag) {
  QString lName = SiblingName(aPath, aTag);
  // The tag gets a growing number ("writing1", "writing2", ...) until no file of that name exists
  // on this machine.
  for (int n = 1; QFileInfo::exists(lName); ++n)
    lName = SiblingName(aPath, aTag + QString::number(n));
  return lName;
}

// A reason of a failure: kept with the output for the trace, and logged.
void Reason(TStringList& aLines, const TObject* aSender, const QString& aMethod,
            const QString& aText, TLogTyp aTyp = ltError) {
  // The line is kept with the output, so it appears in the text that SuccessError logs at the end.
  aLines.Add(aText);
  TLogging::Add(aSender, aMethod, aText, aTyp);
}

// Removes a file of ours that must not stay (a half-written backup, a restored copy not used).
void RemoveStray(const QString& aFileName, TStringList& aLines, const TObject* aSender,
                 const QString& aMethod) {
  // A missing file is not an error; a file that cannot be removed is only a warning.
  if (QFileInfo::exists(aFileName) && !QFile::remove(aFileName))
    Reason(aLines, aSender, aMethod, QStringLiteral("Unable to remove \"%1\"").arg(aFileName),
           ltWarning);
}

// The user of every attachment with system flag 0, that is every user attachment, the caller's own
// included.
const QStringList cUsersSql = {QStringLiteral("SELECT MON$USER"),
                               QStringLiteral("FROM MON$ATTACHMENTS"),
                               QStringLiteral("WHERE MON$SYSTEM_FLAG = 0")};

const QStringList cKillSql = {QStringLiteral("EXECUTE PROCEDURE kill_application")};

// Deleting rows of MON$ATTACHMENTS ends those attachments; CURRENT_CONNECTION keeps the caller's
// own.
const QStringList cDeleteAttachmentsSql = {
    QStringLiteral("DELETE FROM MON$ATTACHMENTS"),
    QStringLiteral("WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION"),
    QStringLiteral("AND MON$SYSTEM_FLAG = 0")};

// The seven statements that make a test database of a copy, in order.
QList<QStringList> TestStatements() {
  const QString lEmail = QStringLiteral("  EMAIL = '%1',").arg(cTestEmail);
  // In order: blanks the listed settings of three sections, sets every RKSV setting to 0, sets the
  // test address and clears the phone numbers in two tables, then replaces the two EXCEPTIONS
  // settings by fresh rows of scope 1.
  return {
      {QStringLiteral("UPDATE APP_SETTINGS"),
       QStringLiteral("SET val = NULL"),
       QStringLiteral("WHERE"),
       QStringLiteral("  (SECTION = 'ONLINE_SHOP'"),
       QStringLiteral("    AND IDENT IN"),
       QStringLiteral("    ("),
       QStringLiteral("      'PontivoDomain',"),
       QStringLiteral("      'BralundDomain',"),
       QStringLiteral("      'EcommerceURL',"),
       QStringLiteral("      'EcommerceUsername',"),
       QStringLiteral("      'EcommercePassword',"),
       QStringLiteral("      'OnlineShopV2Token',"),
       QStringLiteral("      'OnlineShopV2Domain'"),
       QStringLiteral("    )"),
       QStringLiteral("  )"),
       QStringLiteral("OR"),
       QStringLiteral("  (SECTION = 'SMS'"),
       QStringLiteral("    AND IDENT IN"),
       QStringLiteral("    ("),
       QStringLiteral("      'KennwortSMS',"),
       QStringLiteral("      'BenutzerSMS'"),
       QStringLiteral("    )"),
       QStringLiteral("  )"),
       QStringLiteral("OR"),
       QStringLiteral("  (SECTION = 'EMAIL'"),
       QStringLiteral("    AND IDENT IN"),
       QStringLiteral("    ("),
       QStringLiteral("      'MailSMS',"),
       QStringLiteral("      'MailBug',"),
       QStringLiteral("      'MailVerband',"),
       QStringLiteral("      'mailUsr',"),
       QStringLiteral("      'MailSender',"),
       QStringLiteral("      'mailServerSMTP',"),
       QStringLiteral("      'mailPwd',"),
       QStringLiteral("      'mailPwdPlaintext',"),
       QStringLiteral("      'mailPortSMTP'"),
       QStringLiteral("    )"),
       QStringLiteral("  );")},
      {QStringLiteral("UPDATE APP_SETTINGS"), QStringLiteral("SET VAL = 0"),
       QStringLiteral("WHERE IDENT = 'RKSV';")},
      {QStringLiteral("UPDATE SKILEHRER"), QStringLiteral("SET"), lEmail,
       QStringLiteral("  TEL_MOBIL = NULL,"), QStringLiteral("  TEL_FIRMA = NULL,"),
       QStringLiteral("  TEL_PRIV = NULL")},
      {QStringLiteral("UPDATE TEILNEHMER"), QStringLiteral("SET"), lEmail,
       QStringLiteral("  TELEFON = NULL,"), QStringLiteral("  TEL_KONTAKT = NULL,"),
       QStringLiteral("  TEL_KONTAKT_1 = NULL,"), QStringLiteral("  TEL_MOBIL = NULL,"),
       QStringLiteral("  TEL_MOBIL_2 = NULL;")},
      {QStringLiteral("DELETE FROM APP_SETTINGS"), QStringLiteral("where SECTION = 'EXCEPTIONS'"),
       QStringLiteral("AND ident in ('dbg_modeDialog', 'dbg_modeView');")},
      {QStringLiteral("INSERT INTO APP_SETTINGS"), QStringLiteral("("),
       QStringLiteral("  SECTION,"), QStringLiteral("  ident,"), QStringLiteral("  val,"),
       QStringLiteral("  ORDER_NUM,"), QStringLiteral("  ID_APP_SCOPE"), QStringLiteral(")"),
       QStringLiteral("VALUES"), QStringLiteral("("), QStringLiteral("  'EXCEPTIONS',"),
       QStringLiteral("  'dbg_modeDialog',"), QStringLiteral("  0,"), QStringLiteral("  0,"),
       QStringLiteral("  1"), QStringLiteral(");")},
      {QStringLiteral("INSERT INTO APP_SETTINGS"), QStringLiteral("("),
       QStringLiteral("  SECTION,"), QStringLiteral("  ident,"), QStringLiteral("  val,"),
       QStringLiteral("  ORDER_NUM,"), QStringLiteral("  ID_APP_SCOPE"), QStringLiteral(")"),
       QStringLiteral("VALUES"), QStringLiteral("("), QStringLiteral("  'EXCEPTIONS',"),
       QStringLiteral("  'dbg_modeView',"), QStringLiteral("  1,"), QStringLiteral("  0,"),
       QStringLiteral("  1"), QStringLiteral(");")},
  };
}

} // namespace

// --- helpers -----------------------------------------------------------------------------------

bool TDatabaseAdmin::IsThisMachine(const QString& aServer) {
  // "host/port" names a port; "[::1]" or "::1" the IPv6 loopback.
  const QString lHost = aServer.trimmed().section(u'/', 0, 0);
  // Only the part before the first "/" counts. Example: "localhost/3050" gives "localhost" and
  // true; "" is true; "db01" is false.
  for (const char* lLocal : {"", "localhost", "127.0.0.1", "::1", "[::1]"})
    if (lHost.compare(QLatin1String(lLocal), Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

std::function<void(int)> TDatabaseAdmin::SetPause(std::function<void(int)> aPause) {
  // The previous function is moved out and returned, so a caller can put it back later; the static
  // gets the new one at once.
  std::function<void(int)> lPrevious = std::move(PauseFunction());
  PauseFunction() = std::move(aPause);
  return lPrevious;
}

void TDatabaseAdmin::Pause(int aMilliseconds) {
  // An empty function means no wait at all.
  if (const auto& lPause = PauseFunction())
    lPause(aMilliseconds);
}

void TDatabaseAdmin::WaitForClients(uint64_t& aTick) {
  // After each pause the log is told that work is still going on.
  for (int i = 0; i < cClientPauses; ++i) {
    Pause(cClientPauseMs);
    TLogging::StillProcessing(aTick);
  }
}

QString TDatabaseAdmin::ServerDatabase() const {
  // Used in log texts, e.g. "srv./data/x.fdb", or "./data/x.fdb" without a server.
  return FConfig.Server() + u'.' + FConfig.Database();
}

const TObject* TDatabaseAdmin::Sender() const {
  return &FConfig;
}

void TDatabaseAdmin::SetupService(TIBCService& aService) const {
  // The parameters are cleared before the credentials are added, so none from an earlier use stay.
  aService.SetServer(FConfig.Server());
  aService.Params().Clear();
  aService.Params().Add(QStringLiteral("user_name=") + FConfig.GetUserName());
  aService.Params().Add(QStringLiteral("password=") + FConfig.GetPassword());
}

bool TDatabaseAdmin::IsLocalFile(const QString& aName, bool aMustExist) const {
  // A server that is not this machine, or a relative path such as an alias, gives false without
  // looking at the disk. Otherwise aMustExist asks for the file itself, else only for its folder,
  // e.g. "/backup/x.gbk" not there yet, in an existing "/backup", is true.
  if (!IsThisMachine(FConfig.Server()) || !QDir::isAbsolutePath(aName))
    return false;
  const QFileInfo lInfo(aName);
  return aMustExist ? lInfo.exists() : lInfo.absoluteDir().exists();
}

bool TDatabaseAdmin::Opens(const QString& aDatabase, TStringList& aLines) const {
  // A connection of its own, opened and closed here; mode 0 means online.
  TIBCConnection lConnection(nullptr);
  lConnection.SetServer(FConfig.Server());
  lConnection.SetDatabase(aDatabase);
  lConnection.SetUsername(FConfig.GetUserName());
  lConnection.SetPassword(FConfig.GetPassword());
  try {
    lConnection.Connect();
    // A restore ends by bringing the new database online; one cut short (a truncated backup,
    // which the service does not always report as an error) leaves it shut down.
    TIBCQuery lQuery(nullptr);
    lQuery.SetConnection(&lConnection);
    lQuery.SQL().SetText(QStringLiteral("SELECT MON$SHUTDOWN_MODE FROM MON$DATABASE"));
    lQuery.Open();
    const int lMode = lQuery.Fields(0)->AsInteger();
    lQuery.Close();
    lConnection.Close();
    if (lMode != 0)
      Reason(aLines, Sender(), QStringLiteral("Restore"),
             QStringLiteral("\"%1\" is not online after the restore (shutdown mode %2): the "
                            "restore did not finish")
                 .arg(aDatabase)
                 .arg(lMode));
    // True only when the database opened and reports mode 0.
    return lMode == 0;
  } catch (const std::exception& e) {
    // Failing to attach at all is a reason too, with the server's messages joined by "; ".
    Reason(aLines, Sender(), QStringLiteral("Restore"),
           QStringLiteral("\"%1\" does not open: %2")
               .arg(aDatabase, ExceptionMessages(e).join(QStringLiteral("; "))));
    return false;
  }
}

bool TDatabaseAdmin::Drop(const QString& aDatabase, TStringList& aLines) const {
  // The database has to be attached before it can be dropped; a failure is only a warning.
  TIBCConnection lConnection(nullptr);
  lConnection.SetServer(FConfig.Server());
  lConnection.SetDatabase(aDatabase);
  lConnection.SetUsername(FConfig.GetUserName());
  lConnection.SetPassword(FConfig.GetPassword());
  try {
    lConnection.Connect();
    lConnection.DropDatabase();
    return true;
  } catch (const std::exception& e) {
    Reason(aLines, Sender(), QStringLiteral("Restore"),
           QStringLiteral("\"%1\" could not be dropped: %2")
               .arg(aDatabase, ExceptionMessages(e).join(QStringLiteral("; "))),
           ltWarning);
    return false;
  }
}

// Gives -1 when unknown, 3 when the attach is refused because the database is shut down, else the
// mode read (0 online). Shutdown waits for a value above 0 and BringDatabaseOnline for exactly 0,
// so -1 satisfies neither.
int TDatabaseAdmin::ShutdownMode() const {
  TIBCConnection lConnection(nullptr);
  lConnection.SetServer(FConfig.Server());
  lConnection.SetDatabase(FConfig.Database());
  lConnection.SetUsername(FConfig.GetUserName());
  lConnection.SetPassword(FConfig.GetPassword());
  try {
    lConnection.Connect();
  } catch (const EIBCError& e) {
    return e.IsDatabaseShutdown() ? 3 : -1;
  } catch (const std::exception&) {
    return -1;
  }
  try {
    TIBCQuery lQuery(nullptr);
    lQuery.SetConnection(&lConnection);
    lQuery.SQL().SetText(QStringLiteral("SELECT MON$SHUTDOWN_MODE FROM MON$DATABASE"));
    lQuery.Open();
    return lQuery.Fields(0)->AsInteger();
  } catch (const std::exception&) {
    return -1;
  }
}

// --- backup ------------------------------------------------------------------------------------

bool TDatabaseAdmin::RunService(TIBCBackupRestoreService& aService, const QString& aMethod,
                                TStringList& aLines) {
  // Lines are read until the end of the output; the text got by the read that reaches the end is
  // not kept.
  try {
    aService.Attach();
    aService.ServiceStart();
    uint64_t lTick = GetTickCount64();
    while (!aService.Eof()) {
      const QString lLine = aService.GetNextLine();
      if (!aService.Eof())
        aLines.Add(lLine);
      TLogging::StillProcessing(lTick);
    }
    aService.Detach();
    return true;
  } catch (const std::exception& e) {
    // Detached on failure as well, and the output so far goes to the log with the exception.
    aService.Detach();
    TLogging::Add(Sender(), aMethod, e, false, aLines.Text());
    return false;
  }
}

bool TDatabaseAdmin::RunBackup(const QString& aTarget, TStringList& aLines) {
  // The backup is taken from the configured path, through the server named in the configuration.
  TIBCBackupService lService(nullptr);
  lService.SetServer(FConfig.Server());
  lService.SetDatabase(FConfig.Database());
  lService.SetVerbose(true);
  SetupService(lService);
  lService.BackupFile().Clear();
  lService.BackupFile().Add(aTarget);
  return RunService(lService, QStringLiteral("Backup"), aLines);
}

namespace {

// Puts a finished file in place of aTarget: exchanged with the old one, which then goes.
bool PutInPlace(const QString& aNew, const QString& aTarget, TStringList& aLines,
                const TObject* aSender) {
  const QString lMethod = QStringLiteral("Backup");
  QString lError;
  // With no old file, the rename does not replace, so a file that appeared in the meantime is not
  // overwritten.
  if (!QFileInfo::exists(aTarget)) {
    if (RenameFileNoReplace(aNew, aTarget, lError))
      return true;
    Reason(aLines, aSender, lMethod, lError);
    return false;
  }
  // A folder or other non-file at the target is left alone, and the backup fails.
  if (!QFileInfo(aTarget).isFile()) {
    Reason(aLines, aSender, lMethod,
           QStringLiteral("\"%1\" is no file; it was left alone").arg(aTarget));
    return false;
  }
  bool lInUse = false;
  // Unlike the restore, the exchange is tried only once here.
  if (!ExchangeUnusedFile(aTarget, aNew, lInUse, lError)) {
    Reason(aLines, aSender, lMethod, lError);
    return false;
  }
  RemoveStray(aNew, aLines, aSender, lMethod); // the old file, now under the new name
  return true;
}

} // namespace

// Example: a local "/data/x.gbk" is written as "/data/x_writing_<stamp>.gbk" and exchanged into
// place, after which the old backup is removed. On any failure the temporary file is removed and
// the old backup stays.
bool TDatabaseAdmin::Backup(const QString& aBackup) {
  const QString lMethod = QStringLiteral("Backup");
  const TLogRunTime lRunTime(Sender(), lMethod, 1);
  TStringList lLines;
  // A file of this machine is written under a temporary name and replaces the old backup only
  // when complete; a file on another server is written there by the server.
  const bool lLocal = IsLocalFile(aBackup, false);
  QString lTarget = aBackup;
  if (lLocal) {
    TPathsAndFiles::AddFile(aBackup, true, false);
    lTarget = FreeSiblingName(aBackup, QStringLiteral("writing"));
  } else {
    TLogging::Add(Sender(), lMethod,
                  QStringLiteral("Backup file \"%1\" is on the server \"%2\": it is written "
                                 "there and not looked at on this machine")
                      .arg(aBackup, FConfig.Server()),
                  ltInformation);
  }
  TLogging::Add(
      Sender(), lMethod,
      QStringLiteral("Backup Database \"%1\" to \"%2\" ...").arg(ServerDatabase(), aBackup),
      ltInformation);
  bool lResult = RunBackup(lTarget, lLines);
  if (lLocal) {
    if (lResult)
      lResult = PutInPlace(lTarget, aBackup, lLines, Sender());
    // After a failed exchange the temporary name still holds the new, unused backup.
    if (!lResult)
      RemoveStray(lTarget, lLines, Sender(), lMethod);
  }
  TLogging::SuccessError(
      lResult, QStringLiteral("Database \"%1\" backuped to \"%2\"").arg(ServerDatabase(), aBackup),
      Sender(), lMethod, lLines.Text());
  return lResult;
}

// --- restore -----------------------------------------------------------------------------------

bool TDatabaseAdmin::RunRestore(const QString& aBackup, const QString& aTarget, bool aReplace,
                                TStringList& aLines) {
  // The options are cleared, and only a replacing restore gets roReplace; without it the restore
  // is made into a file of its own.
  TIBCRestoreService lService(nullptr);
  lService.Options().clear();
  lService.SetPageSize(cPageSize);
  lService.SetVerbose(true);
  if (aReplace)
    lService.Options() = {roReplace};
  SetupService(lService);
  lService.BackupFile().Clear();
  lService.BackupFile().Add(aBackup);
  lService.Database().Clear();
  lService.Database().Add(aTarget);
  return RunService(lService, QStringLiteral("Restore"), aLines);
}

// The backup is restored into a free "restoring" sibling, which must open online before it
// replaces the database. Without a database file the sibling is renamed into place. Otherwise the
// two are exchanged, retried while the file is in use, and the old database, now under the sibling
// name, is removed. On any failure the sibling is removed and the database stays as it was.
bool TDatabaseAdmin::RestoreLocal(const QString& aBackup, TStringList& aLines) {
  const QString lMethod = QStringLiteral("Restore");
  const QString lDatabase = FConfig.Database();
  const QString lNew = FreeSiblingName(lDatabase, QStringLiteral("restoring"));
  bool lResult = RunRestore(aBackup, lNew, false, aLines) && Opens(lNew, aLines);
  if (lResult) {
    QString lError;
    if (!QFileInfo::exists(lDatabase)) {
      lResult = RenameFileNoReplace(lNew, lDatabase, lError);
    } else {
      // A server lets go of a database a moment after its last attachment ends.
      bool lInUse = false;
      // Example: in use three times and then free, the exchange succeeds on the fourth try after
      // three pauses of 125 ms; still in use then, it gives up.
      for (int lTry = 0; !(lResult = ExchangeUnusedFile(lDatabase, lNew, lInUse, lError)) &&
                         lInUse && lTry < cMaxRequestCounter;
           ++lTry)
        Pause(cRequestPauseMs);
      if (lResult)
        RemoveStray(lNew, aLines, Sender(), lMethod); // the old database, now under the new name
    }
    if (!lResult)
      Reason(aLines, Sender(), lMethod,
             QStringLiteral("The restored database was not put in place: %1").arg(lError));
  }
  if (lResult) {
    TLogging::Add(Sender(), lMethod,
                  QStringLiteral("Restored into \"%1\", which opened, and put it in place of "
                                 "\"%2\"")
                      .arg(lNew, lDatabase),
                  ltInformation);
  } else {
    RemoveStray(lNew, aLines, Sender(), lMethod);
    TLogging::Add(Sender(), lMethod,
                  QStringLiteral("The database \"%1\" was left as it was").arg(lDatabase),
                  ltInformation);
  }
  return lResult;
}

// The path the server has the database under, so that the proof copy lands beside it there; when
// the database cannot be attached or the path is empty, the configured path is used.
QString TDatabaseAdmin::ServerPathOfDatabase() const {
  TIBCConnection lConnection(nullptr);
  lConnection.SetServer(FConfig.Server());
  lConnection.SetDatabase(FConfig.Database());
  lConnection.SetUsername(FConfig.GetUserName());
  lConnection.SetPassword(FConfig.GetPassword());
  try {
    lConnection.Connect();
    TIBCQuery lQuery(nullptr);
    lQuery.SetConnection(&lConnection);
    lQuery.SQL().SetText(QStringLiteral("SELECT MON$DATABASE_NAME FROM MON$DATABASE"));
    lQuery.Open();
    const QString lPath = lQuery.Fields(0)->AsString().trimmed();
    if (!lPath.isEmpty())
      return lPath;
  } catch (const std::exception&) {
    // Not attachable (missing, shut down): the configured path it is.
  }
  return FConfig.Database();
}

// Order: restore into a proof copy, check that it opens, drop it, and only then restore over the
// database with replace and check that again.
bool TDatabaseAdmin::RestoreOnServer(const QString& aBackup, TStringList& aLines) {
  const QString lMethod = QStringLiteral("Restore");
  const QString lProof = SiblingName(ServerPathOfDatabase(), QStringLiteral("proof"));
  TLogging::Add(Sender(), lMethod,
                QStringLiteral("The files are on the server \"%1\": the backup is restored into "
                               "\"%2\" there first, and over the database only when that opens")
                    .arg(FConfig.Server(), lProof),
                ltInformation);
  const bool lRestored = RunRestore(aBackup, lProof, false, aLines);
  const bool lProven = lRestored && Opens(lProof, aLines);
  // The proof copy goes in any case (a restore that reported an error removed it itself).
  const bool lDropped = !lRestored || Drop(lProof, aLines);
  if (!lProven) {
    TLogging::Add(Sender(), lMethod,
                  QStringLiteral("The backup did not restore; the database \"%1\" was left as it "
                                 "was")
                      .arg(ServerDatabase()),
                  ltInformation);
    return false;
  }
  if (!lDropped)
    TLogging::Add(Sender(), lMethod,
                  QStringLiteral("The proof copy \"%1\" stays on the server").arg(lProof),
                  ltWarning);
  // The result is that of the restore over the database and of its opening afterwards.
  const bool lResult =
      RunRestore(aBackup, FConfig.Database(), true, aLines) && Opens(FConfig.Database(), aLines);
  TLogging::Add(Sender(), lMethod,
                lResult ? QStringLiteral("The proof copy opened; the backup was restored over "
                                         "\"%1\"")
                              .arg(ServerDatabase())
                        : QStringLiteral("The proof copy opened, but the restore over \"%1\" "
                                         "failed")
                              .arg(ServerDatabase()),
                ltInformation);
  return lResult;
}

bool TDatabaseAdmin::Restore(const QString& aBackup) {
  const QString lMethod = QStringLiteral("Restore");
  const TLogRunTime lRunTime(Sender(), lMethod, 1);
  TStringList lLines;
  bool lResult = true;
  // A backup on this machine must be a file that exists; one on a server is not checked here.
  const bool lLocalBackup = IsLocalFile(aBackup, false);
  if (lLocalBackup) {
    TPathsAndFiles::AddFile(aBackup, true, false);
    if (!QFileInfo(aBackup).isFile()) {
      lResult = false;
      Reason(lLines, Sender(), lMethod,
             QStringLiteral("Backup file \"%1\" not found").arg(aBackup));
    }
  } else {
    TLogging::Add(Sender(), lMethod,
                  QStringLiteral("Backup file \"%1\" is on the server \"%2\": it is not looked "
                                 "for on this machine")
                      .arg(aBackup, FConfig.Server()),
                  ltInformation);
  }
  // Without a server, an existing folder is enough, so a missing database can be restored. With a
  // server named, the file itself must exist on this machine. Example: "localhost" with a missing
  // "/data/x.fdb" goes through RestoreOnServer.
  const bool lLocalDatabase = FConfig.Server().isEmpty() ? IsLocalFile(FConfig.Database(), false)
                                                         : IsLocalFile(FConfig.Database(), true);
  if (lResult) {
    TLogging::Add(
        Sender(), lMethod,
        QStringLiteral("Restore Database \"%1\" from \"%2\" ...").arg(ServerDatabase(), aBackup),
        ltInformation);
    lResult = lLocalDatabase ? RestoreLocal(aBackup, lLines) : RestoreOnServer(aBackup, lLines);
  }
  // File summaries are added only when both files are on this machine, and the result then also
  // needs both to exist.
  if (lResult && lLocalDatabase && lLocalBackup)
    lResult = GetDatabaseAndBackupInfo(FConfig.Database(), aBackup, &lLines);
  TLogging::SuccessError(
      lResult,
      QStringLiteral("Database \"%1\" restored from \"%2\"!").arg(ServerDatabase(), aBackup),
      Sender(), lMethod, lLines.Text());
  return lResult;
}

bool TDatabaseAdmin::GetDatabaseAndBackupInfo(const QString& aDatabase, const QString& aBackup,
                                              TStrings* aStrings) {
  if (!aStrings)
    return false;
  // Both names are registered with the paths service and their data taken from it; a name it gives
  // no data for yields an empty text and false.
  const TFileData* lDatabase = TPathsAndFiles::AddFile(aDatabase, true, false);
  const TFileData* lBackup = TPathsAndFiles::AddFile(aBackup, true, false);
  const auto lText = [](const TFileData* aFile) {
    return aFile ? aFile->AsText(QChar()) : QString();
  };
  aStrings->Add(QString());
  aStrings->Add(QStringLiteral("DataBase"));
  aStrings->Add(lText(lDatabase));
  aStrings->Add(QString());
  aStrings->Add(QStringLiteral("Backup"));
  aStrings->Add(lText(lBackup));
  return lDatabase && lBackup && lDatabase->GetExists() && lBackup->GetExists();
}

// --- shutdown and online -----------------------------------------------------------------------

bool TDatabaseAdmin::Shutdown() {
  const QString lMethod = QStringLiteral("Shutdown");
  TLogRunTime lRunTime(Sender(), lMethod, 0);
  // Without support, no request is sent and no service is attached.
  if (!FConfig.ShutdownSupported()) {
    TLogging::Add(
        Sender(), lMethod,
        QStringLiteral("Database shutdown for \"%1\" not supported").arg(ServerDatabase()),
        ltInformation);
    return false;
  }
  int lCounter = 0;
  // A forced shutdown into single-user mode with timeout 0, repeated until the database reports a
  // mode above 0.
  const bool lResult = RepeatRequest(
      lMethod, QStringLiteral("Try shutting down database \"%1\" ...").arg(ServerDatabase()),
      [](TIBCConfigService& aService) { aService.ShutdownDatabase(smForced, 0, soSingle); },
      // Only the database's own state tells: a request can fail because it is shut down
      // already, and a closed service attachment says nothing.
      [this] { return ShutdownMode() > 0; }, lCounter);
  TLogging::SuccessError(lResult,
                         QStringLiteral("Database shutted down \"%1\" after %2 trys")
                             .arg(ServerDatabase())
                             .arg(lCounter),
                         Sender(), lMethod);
  // The counter is the index of the last try: 0 when the first try was enough, 1 when the second
  // was.
  lRunTime.SetCount(static_cast<uint64_t>(lCounter));
  return lResult;
}

bool TDatabaseAdmin::BringDatabaseOnline() {
  const QString lMethod = QStringLiteral("BringDatabaseOnline");
  TLogRunTime lRunTime(Sender(), lMethod, 0);
  int lCounter = 0;
  const bool lResult = RepeatRequest(
      lMethod, QStringLiteral("Try bringing Database online \"%1\" ...").arg(ServerDatabase()),
      [](TIBCConfigService& aService) { aService.BringDatabaseOnline(soNormal); },
      [this] { return ShutdownMode() == 0; }, lCounter);
  TLogging::SuccessError(
      lResult,
      QStringLiteral("Database online \"%1\" after %2 trys").arg(ServerDatabase()).arg(lCounter),
      Sender(), lMethod);
  lRunTime.SetCount(static_cast<uint64_t>(lCounter));
  return lResult;
}

bool TDatabaseAdmin::RepeatRequest(const QString& aMethod, const QString& aTryText,
                                   const std::function<void(TIBCConfigService&)>& aRequest,
                                   const std::function<bool()>& aDone, int& aCounter) {
  // A failed first attach is logged and raised to the caller. Inside the loop, errors are only
  // logged and the service is attached again when inactive. The done check runs after every try,
  // even a failed one, and the loop ends when it is met or after the try with counter 3.
  TIBCConfigService lService(nullptr);
  SetupService(lService);
  lService.SetDatabase(FConfig.Database());
  try {
    lService.Attach();
  } catch (const std::exception& e) {
    TLogging::Add(Sender(), aMethod, e, true); // raised on: the caller decides
  }
  bool lResult = false;
  for (aCounter = 0;; ++aCounter) {
    TLogging::Add(Sender(), aMethod, aTryText, ltInformation);
    try {
      if (!lService.Active())
        lService.Attach();
      aRequest(lService);
      Pause(cRequestPauseMs);
    } catch (const std::exception& e) {
      TLogging::Add(Sender(), aMethod, e, false);
    }
    lResult = aDone();
    if (lResult || aCounter >= cMaxRequestCounter)
      break;
  }
  // Detached on every path that reaches here.
  lService.Detach();
  return lResult;
}

// --- users and clients -------------------------------------------------------------------------

QStringList TDatabaseAdmin::DatabaseUsers() {
  const QString lMethod = QStringLiteral("DatabaseUsers");
  TLogRunTime lRunTime(Sender(), lMethod, 0);
  QStringList lResult;
  TQelIBCConnection lConnection(nullptr);
  TQelIBCQuery lQuery(&lConnection);
  // Without a connection the list is empty; an error while reading clears any names already taken.
  if (FConfig.Connect(&lConnection)) {
    try {
      lQuery.SQL().AddStrings(cUsersSql);
      lQuery.Open();
      for (; !lQuery.Eof(); lQuery.Next())
        lResult.append(lQuery.Fields(0)->AsString().trimmed());
      lQuery.Close();
    } catch (const std::exception& e) {
      lResult.clear();
      TLogging::Add(Sender(), lMethod, e, false);
    }
  }
  // The run-time log counts the names found.
  lRunTime.SetCount(static_cast<uint64_t>(lResult.size()));
  return lResult;
}

bool TDatabaseAdmin::DisconnectClients() {
  const QString lMethod = QStringLiteral("DisconnectClients");
  const TLogRunTime lRunTime(Sender(), lMethod, 1);
  // The base's Connect; when it fails, nothing runs. The statements then run on the shared
  // connection.
  if (!FConfig.Connect())
    return false;
  TQelIBCSql lSql(FConfig.Con());
  // Each step is committed on its own and followed by a wait of about one second. A failing step
  // is logged with its statement and returns false, so the second step runs only after the first
  // succeeded.
  const auto lRun = [&](const QString& aStep, const QStringList& aSql) {
    TLogging::Add(Sender(), lMethod, aStep, ltInformation);
    try {
      lSql.SQL().Clear();
      lSql.SQL().AddStrings(aSql);
      lSql.Execute();
      lSql.Transaction()->Commit();
    } catch (const std::exception& e) {
      TLogging::Add(Sender(), lMethod, e, false, TQelIBCUtils::ObjectToStr(&lSql));
      return false;
    }
    uint64_t lTick = GetTickCount64();
    WaitForClients(lTick);
    return true;
  };
  // The other programs are asked to end first; whoever is still attached then is cut off
  // (the engine's own attachments are no clients).
  return lRun(QStringLiteral("kill applications..."), cKillSql) &&
         lRun(QStringLiteral("deleting attachements..."), cDeleteAttachmentsSql);
}

// --- the test copy -----------------------------------------------------------------------------

bool TDatabaseAdmin::PrepareForTEST() {
  const QString lMethod = QStringLiteral("PrepareForTEST");
  TLogRunTime lRunTime(Sender(), lMethod, 0);
  // Only an empty server counts; "localhost" is refused here as well.
  if (!FConfig.Server().isEmpty()) {
    TLogging::Add(Sender(), lMethod,
                  QStringLiteral("Database \"%1\" is behind a server: only a database of this "
                                 "machine is set as TEST")
                      .arg(ServerDatabase()),
                  ltError);
    return false;
  }
  // Connected tries a connection of its own; a failure ends here without a further log line.
  if (!FConfig.Connected())
    return false;
  // The blanked data cannot be had back but from a backup: none, no test copy.
  const QString lBackup = FConfig.BackupFileName();
  // The backup goes to BackupFileName through this object's Backup, so it replaces the old backup
  // only once complete.
  if (!Backup(lBackup)) {
    TLogging::Add(Sender(), lMethod,
                  QStringLiteral("No backup of \"%1\" could be made: the database is not set as "
                                 "TEST")
                      .arg(ServerDatabase()),
                  ltError);
    return false;
  }
  TLogging::Add(
      Sender(), lMethod,
      QStringLiteral("Backup \"%1\" made before the database is set as TEST").arg(lBackup),
      ltInformation);
  TLogging::Add(Sender(), lMethod,
                QStringLiteral("Database will be set as TEST. Data will be overwritten!"),
                ltWarning);
  int64_t lCount = 0;
  bool lResult = false;
  TQelIBCConnection lConnection(nullptr);
  TQelIBCSql lSql(&lConnection);
  // A fresh connection of its own, so the seven statements do not share a transaction with the
  // shared connection.
  if (FConfig.Connect(&lConnection)) {
    try {
      // One statement component: all seven run in its one transaction, committed at the end.
      for (const QStringList& lStatement : TestStatements()) {
        lSql.SQL().Clear();
        lSql.SQL().AddStrings(lStatement);
        lSql.Execute();
        // The summed rows affected become the run-time count.
        lCount += lSql.RowsAffected();
      }
      lSql.Transaction()->Commit();
      lResult = true;
    } catch (const std::exception& e) {
      // Nothing was committed; freeing the statement rolls its transaction back.
      TLogging::Add(Sender(), lMethod, e, false, lSql.SQL().Text());
    }
  }
  lRunTime.SetCount(static_cast<uint64_t>(lCount));
  return lResult;
}
