/*
 * Reads and writes the database section of the configuration file, turning the old "DB" keys and
 * "server:path" texts into a server and a path, and derives the update copy and backup file names
 * each time the path is set. Connections are pointed at the configuration through
 * ReconnectRequired, which Connect calls before it opens anything. GetCon and GetAppSettings build
 * on Connect for the shared connection and the settings store, both made on first use. Version
 * reads use a temporary connection through ReadModifyDb. Administration goes to a TDatabaseAdmin
 * made on this object for each call.
 */
#include "Qel.Shared.Config.Database.Data.h"

#include "Qel.Rtl.SysUtils.h"
#include "Qel.Shared.Database.Admin.h"
#include "Qel.Shared.Files.Data.h"
#include "Qel.Shared.Logging.h"
#include "Qel.Shared.PathsAndFiles.h"

#include <QDir>

namespace {
// Section of the older keys: database, connectDB, connectRole and externDb0 to externDb99.
const QString cLegacySection = QStringLiteral("DB");
// Number of numbered externDb keys read, so the names run from externDb0 to externDb99.
constexpr int cExternDbCount = 100;

// Server and path as they are quoted in log lines, e.g. Server:"srv"; Database:"/data/x.fdb".
QString ServerDatabaseText(const QString& aServer, const QString& aDatabase) {
  return QStringLiteral("Server:\"%1\"; Database:\"%2\"").arg(aServer, aDatabase);
}

// The role of the running program: the importer replicates, every other program is "lumo".
QString ProgramRole() {
  // With no paths service, no file list or no application file, the name is empty and the role is
  // "lumo". The name is lower-cased first, so "QEL_Import.exe" also gives "replication".
  const TPathsAndFiles* lService = TPathsAndFiles::Instance();
  const TFileData* lProgram =
      lService && lService->FileLst() ? lService->FileLst()->ApplicationExe() : nullptr;
  const QString lName = lProgram ? ExtractFileName(lProgram->FileName()).toLower() : QString();
  return lName.contains(QStringLiteral("qel_import")) ? QStringLiteral("replication")
                                                      : QStringLiteral("lumo");
}
} // namespace

TConfigDatabaseData::TConfigDatabaseData(TCreateKey, TFileData* aFile)
    : TConfigUserNameAndPasswordData(aFile, QStringLiteral("Database")) {}

// The store holds this connection without owning it; its destructor never touches the database, so
// it may outlive the connection for this moment.
TConfigDatabaseData::~TConfigDatabaseData() {
  FCon.reset();
  FAppSettings.reset();
}

QString TConfigDatabaseData::GetCaption() const {
  // Example: server "srv" and path "/data/x.fdb" give "srv:/data/x.fdb"; an empty server gives
  // "/data/x.fdb".
  return FServer.isEmpty() ? FDatabase : FServer + u':' + FDatabase;
}

bool TConfigDatabaseData::LoadFromIni(const QString& aSection, TIniFile* aIni) {
  // The base loads the credentials first; when it fails, none of the keys below is read.
  if (!TConfigUserNameAndPasswordData::LoadFromIni(aSection, aIni))
    return false;
  // Only a text without ":" (or an empty one) is taken whole as the path; a text with ":" goes to
  // ExtractServerDatabase, which sets server and path only for a server:path form.
  const QString lLegacy = aIni->ReadString(cLegacySection, QStringLiteral("database"), FDatabase);
  if (!ExtractServerDatabase(lLegacy))
    SetDatabase(lLegacy);
  // A connectDB text, when present, may then replace both through the server:path form.
  ExtractServerDatabase(aIni->ReadString(cLegacySection, QStringLiteral("connectDB"), QString()));
  SetRole(aIni->ReadString(cLegacySection, QStringLiteral("connectRole"), FRole));

  // The new keys default to the values read so far. The server is taken only together with a
  // non-empty database, and it is set first so that SetDatabase judges the location by the server
  // that belongs to the path.
  const QString lServer = aIni->ReadString(aSection, QStringLiteral("Server"), FServer);
  const QString lDatabase = aIni->ReadString(aSection, QStringLiteral("Database"), FDatabase);
  if (!lDatabase.isEmpty()) {
    SetServer(lServer);
    SetDatabase(lDatabase);
  }
  const QString lRole = aIni->ReadString(aSection, QStringLiteral("Role"), FRole);
  if (!lRole.isEmpty())
    SetRole(lRole);
  // The role belongs to the program, not to the file.
  SetRole(ProgramRole());

  // Empty names are skipped, and so are names already listed when compared without regard to case.
  // The list is not cleared here, so a second load adds only new names.
  for (int n = 0; n < cExternDbCount; ++n) {
    const QString lExtern = aIni->ReadString(
        cLegacySection, QStringLiteral("externDb") + QString::number(n), QString());
    if (!lExtern.isEmpty() && !FExternalDbs.contains(lExtern, Qt::CaseInsensitive))
      FExternalDbs.append(lExtern);
  }
  // A missing key means no shutdown support.
  SetShutdownSupported(aIni->ReadBool(aSection, QStringLiteral("ShutdownSupported"), false));
  TLogging::Add(this, QStringLiteral("LoadFromIni"), ServerDatabaseText(FServer, FDatabase),
                ltInformation);
  return true;
}

bool TConfigDatabaseData::SaveToIni(const QString& aSection, TIniFile* aIni) {
  // The base writes the credentials first. Only the new keys are written; the old "DB" keys and
  // the externDb names stay as the file has them.
  if (!TConfigUserNameAndPasswordData::SaveToIni(aSection, aIni))
    return false;
  aIni->WriteString(aSection, QStringLiteral("Server"), FServer);
  aIni->WriteString(aSection, QStringLiteral("Database"), FDatabase);
  aIni->WriteString(aSection, QStringLiteral("Role"), FRole);
  aIni->WriteBool(aSection, QStringLiteral("ShutdownSupported"), FShutdownSupported);
  return true;
}

bool TConfigDatabaseData::ExtractServerDatabase(const QString& aStr) {
  const QString lMethod =
      TLoggingUtils::BuildMethodName(QStringLiteral("ExtractServerDatabase"), QStringList{aStr});
  // An empty or colon-free text leaves server and path unchanged.
  if (aStr.isEmpty() || !aStr.contains(u':'))
    return false;
  // Parts end at ":" only (a part in double quotes stays whole): blanks belong to the path.
  const QStringList lParts = FromDelimitedText(aStr, u':', u'"', true);
  // A database path here has no drive: "server:/path" names a server and an absolute path;
  // a one-letter first part is a drive ("C:/path"), a relative second part an alias.
  const bool lServerAndPath = lParts.size() > 2 || (lParts.size() == 2 && lParts[0].size() > 1 &&
                                                    lParts[1].startsWith(u'/'));
  // Example: "srv:/data/x.fdb" splits into "srv" and "/data/x.fdb", giving server srv.
  // "srv:C:/data/x.fdb" has three parts, so the server is srv and the path "C:/data/x.fdb", joined
  // again with ":". "C:/data/x.fdb" has a one-letter first part and changes nothing.
  if (lServerAndPath) {
    SetServer(lParts[0]);
    SetDatabase(lParts.mid(1).join(u':'));
    TLogging::Add(this, lMethod,
                  QStringLiteral("Extracted Server and Database from String \"%1\"; ").arg(aStr) +
                      ServerDatabaseText(FServer, FDatabase),
                  ltInformation);
  }
  // True also when nothing was set, as long as the text has a ":".
  return true;
}

void TConfigDatabaseData::SetServer(const QString& aValue) {
  Change(FServer, aValue.trimmed());
}

void TConfigDatabaseData::SetDatabase(const QString& aValue) {
  // Example: "/data/x.fdb" has the extension ".fdb", giving the update copy "/data/x_srv_upd.fdb"
  // and the backup "/data/x.gbk". "/data/x" without an extension gives "/data/x_srv_upd" and
  // "/data/x.gbk".
  Change(FDatabase, aValue.trimmed());
  const QString lExt = ExtractFileExt(FDatabase);
  FDatabaseForUpdate =
      FDatabase.left(FDatabase.size() - lExt.size()) + QStringLiteral("_srv_upd") + lExt;
  FBackupFileName = FDatabase.left(FDatabase.size() - lExt.size()) + QStringLiteral(".gbk");
  // Known before any of them exists; only files of this machine (a path on another server,
  // or an alias, is no file here, and registering would create its folders here).
  if (GetLoaction() == dlLocal && QDir::isAbsolutePath(FDatabase))
    for (const QString& lName : {FDatabase, FDatabaseForUpdate, FBackupFileName})
      TPathsAndFiles::AddFile(lName, true, false);
}

TDatabaseLocation TConfigDatabaseData::GetLoaction() const {
  const bool lLocal = FServer.isEmpty() ||
                      FServer.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 ||
                      FServer.compare(QStringLiteral("127.0.0.1"), Qt::CaseInsensitive) == 0;
  return lLocal ? dlLocal : dlRemote;
}

QString TConfigDatabaseData::GetCurDatabase() const {
  // In update mode, connections are pointed at the update copy instead of the database.
  return FMode == dmUpdate ? FDatabaseForUpdate : FDatabase;
}

bool TConfigDatabaseData::Connected() {
  // A connection of its own leaves the shared one untouched; it is closed again at once, so only
  // whether it opened is reported.
  TQelIBCConnection lConnection(nullptr);
  lConnection.SetServer(FServer);
  lConnection.SetDatabase(FDatabase);
  lConnection.SetUsername(GetUserName());
  lConnection.SetPassword(GetPassword());
  const bool lResult = lConnection.Open(FRole);
  lConnection.Close();
  return lResult;
}

bool TConfigDatabaseData::Connect(TIBCConnection* aCon) {
  return Connect(aCon, FRole);
}

bool TConfigDatabaseData::Connect(TIBCConnection* aCon, const QString& aRole) {
  if (!aCon)
    return false;
  // Cleared first, so a connection that needs no reopening leaves it empty.
  FLastConnectError.clear();
  // When a reopen is required, ReconnectRequired has already given aCon the configured values, so
  // the Open below uses them.
  if (!ReconnectRequired(aCon))
    return true;
  return TQelIBCConnection::Open(*aCon, aRole, &FLastConnectError);
}

bool TConfigDatabaseData::ReconnectRequired(TIBCConnection* aCon) {
  const QString lServer = FServer;
  const QString lDatabase = GetCurDatabase();
  const QString lUserName = GetUserName();
  const QString lPassword = GetPassword();
  if (!aCon)
    return true;
  const auto lDiffers = [](const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) != 0;
  };
  // The comparison ignores case for every value, the password included. Example: an open
  // connection to "SRV" with configured server "srv" is kept as it is.
  const bool lResult = !aCon->Connected() || lDiffers(aCon->Server(), lServer) ||
                       lDiffers(aCon->Database(), lDatabase) ||
                       lDiffers(aCon->Username(), lUserName) ||
                       lDiffers(aCon->Password(), lPassword);
  // Only the settings of aCon change here; opening is left to the caller.
  if (lResult) {
    TLogging::Add(this, QStringLiteral("ReconnectRequired"), lServer + u':' + lDatabase, ltWarning);
    aCon->SetServer(lServer);
    aCon->SetDatabase(lDatabase);
    aCon->SetUsername(lUserName);
    aCon->SetPassword(lPassword);
  }
  return lResult;
}

TQelIBCConnection* TConfigDatabaseData::GetCon() {
  // Made without an owner on the first call. Connect on every call reopens it after a change of
  // the configuration or a close, and the connection is returned even when that fails.
  if (!FCon)
    FCon = std::make_unique<TQelIBCConnection>(nullptr);
  Connect(FCon.get());
  return FCon.get();
}

TAppSettings* TConfigDatabaseData::GetAppSettings() {
  // The store is bound to the shared connection once; as the same connection object is reused
  // afterwards, its pointer stays valid, and later calls only reconnect it.
  if (!FAppSettings)
    FAppSettings = std::make_unique<TAppSettings>(GetCon(), false);
  else
    GetCon();
  // Load itself returns false without an open connection or while a load runs.
  FAppSettings->Load();
  return FAppSettings.get();
}

template <typename F>
bool TConfigDatabaseData::ReadModifyDb(const QString& aMethod, const QString& aSql, F&& aRead) {
  // Declared before the query, so the query is destroyed first.
  TQelIBCConnection lConnection(nullptr);
  TQelIBCQuery lQuery(&lConnection);
  // Without a connection nothing is read or logged here, and callers keep their default value.
  if (!Connect(&lConnection))
    return false;
  try {
    lQuery.SQL().SetText(aSql);
    lQuery.Open();
    aRead(lQuery);
  } catch (const std::exception&) {
    TLogging::Add(this, aMethod, QStringLiteral("Version of DB unknown!"), ltError);
  }
  return true;
}

TVersion TConfigDatabaseData::GetAppVersion() {
  TVersion lResult;
  const QString lMethod = TLoggingUtils::BuildMethodName(QStringLiteral("GetAppVersion"),
                                                         QStringList{FServer, FDatabase});
  const TLogRunTime lRunTime(this, lMethod);
  // The text is parsed into lRead first, so lResult changes only once the field has been read and
  // parsed.
  if (ReadModifyDb(
          lMethod, QStringLiteral("SELECT app_version FROM modify_db"), [&](TIBCQuery& aQuery) {
            TVersion lRead;
            lRead.SetAsString(aQuery.FieldByName(QStringLiteral("app_version"))->AsString());
            lResult = lRead;
          }))
    TLogging::Add(this, lMethod, QStringLiteral("Version of DB = %1").arg(lResult.GetAsString()),
                  ltInformation);
  return lResult;
}

int TConfigDatabaseData::GetVersion() {
  int lResult = 0;
  const QString lMethod =
      TLoggingUtils::BuildMethodName(QStringLiteral("GetVersion"), QStringList{FServer, FDatabase});
  const TLogRunTime lRunTime(this, lMethod);
  if (ReadModifyDb(lMethod, QStringLiteral("SELECT version FROM modify_db"),
                   [&](TIBCQuery& aQuery) {
                     // Stays 0 when the query fails before this assignment.
                     lResult = aQuery.FieldByName(QStringLiteral("version"))->AsInteger();
                   }))
    TLogging::Add(this, lMethod, QStringLiteral("Version of DB = %1").arg(lResult), ltInformation);
  return lResult;
}

// --- administration ------------------------------------------------------------------------

bool TConfigDatabaseData::Backup() {
  // The backup name comes from the path as SetDatabase derived it, e.g. "/data/x.gbk".
  return Backup(FBackupFileName);
}

bool TConfigDatabaseData::Backup(const QString& aBackup) {
  // Each call makes a TDatabaseAdmin on this configuration, which reads server, path and
  // credentials from it.
  return TDatabaseAdmin(*this).Backup(aBackup);
}

bool TConfigDatabaseData::Restore() {
  return Restore(FBackupFileName);
}

bool TConfigDatabaseData::Restore(const QString& aBackup) {
  // The program's own shared connection would hold on to the database the restore replaces;
  // it opens again on its next use.
  if (FCon)
    FCon->Close();
  return TDatabaseAdmin(*this).Restore(aBackup);
}

bool TConfigDatabaseData::GetDatabaseAndBackupInfo(const QString& aDatabase, const QString& aBackup,
                                                   TStrings* aStrings) {
  return TDatabaseAdmin(*this).GetDatabaseAndBackupInfo(aDatabase, aBackup, aStrings);
}

bool TConfigDatabaseData::Shutdown() {
  return TDatabaseAdmin(*this).Shutdown();
}

bool TConfigDatabaseData::BringDatabaseOnline() {
  return TDatabaseAdmin(*this).BringDatabaseOnline();
}

QStringList TConfigDatabaseData::DatabaseUsers() {
  return TDatabaseAdmin(*this).DatabaseUsers();
}

bool TConfigDatabaseData::DisconnectClients() {
  return TDatabaseAdmin(*this).DisconnectClients();
}

// The administrator refuses this for a database behind a server, and makes the backup itself
// before anything is blanked.
bool TConfigDatabaseData::PrepareForTEST() {
  return TDatabaseAdmin(*this).PrepareForTEST();
}
