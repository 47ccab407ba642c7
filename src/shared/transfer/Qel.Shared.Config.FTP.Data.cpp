/*
 * Implements the FTP endpoint over the shared TCP endpoint. CreateClient supplies a TIdFTP client,
 * and FTP() reads it back from Con(); the Internal overrides forward navigation, listing, sizes,
 * transfers and aborts to that client. ConnectInternal copies the host (without its scheme), the
 * port, the credentials and TLS onto the client just before connecting. GetConnected needs both
 * the base's state and the client's own connection.
 */
#include "Qel.Shared.Config.FTP.Data.h"

#include "Qel.Shared.Files.Data.h"
#include "Qel.Shared.Logging.h"

namespace {
const QString cSection = QStringLiteral("FTP");
const QString cFtpsPrefix = QStringLiteral("ftps://");
} // namespace

TConfigFTPData::TConfigFTPData(TCreateKey, TFileData* aFile) : TConfigTCPData(aFile, cSection) {
  SetPort(cDefaultPort);
}

TConfigFTPData::~TConfigFTPData() {
  // Disconnect runs while the object is still a TConfigFTPData, so its virtual calls reach this
  // class's overrides.
  Disconnect();
}

std::unique_ptr<TIdTCPConnection> TConfigFTPData::CreateClient() const {
  return std::make_unique<TIdFTP>();
}

bool TConfigFTPData::GetConnected() const {
  return TConfigTCPData::GetConnected() && FTP()->Connected();
}

QString TConfigFTPData::GetHostWithoutProtocol() const {
  QString lHost = Host();
  if (lHost.startsWith(cFtpsPrefix))
    return lHost.remove(cFtpsPrefix).remove(u'/');
  return TConfigTCPData::GetHostWithoutProtocol();
}

bool TConfigFTPData::GetCon(TIdFTP*& aFTP) {
  TIdTCPConnection* lCon = nullptr;
  const bool lResult = TConfigTCPData::GetCon(lCon);
  aFTP = static_cast<TIdFTP*>(lCon);
  return lResult;
}

bool TConfigFTPData::ConnectInternal() {
  TIdFTP* lFTP = FTP();
  if (!lFTP)
    return false;
  lFTP->SetHost(GetHostWithoutProtocol());
  lFTP->SetPort(Port());
  lFTP->SetUsername(GetUserName());
  lFTP->SetPassword(GetPassword());
  lFTP->SetUseTls(UseTls());
  lFTP->Connect();
  // Success is read from the client's state after Connect, not from Connect merely returning.
  return lFTP->Connected();
}

bool TConfigFTPData::DisconnectInternal() {
  if (TIdFTP* lFTP = FTP()) {
    try {
      // A failed abort is logged and reported as a failed disconnect; with no client there is
      // nothing to abort, which counts as success.
      lFTP->Abort();
    } catch (const std::exception& e) {
      TLogging::Add(this, QStringLiteral("DisconnectInternal"), QStringLiteral("Abort Transfer"), e,
                    false);
      return false;
    }
  }
  return true;
}

bool TConfigFTPData::GetIsRoot() {
  if (!FTP())
    return true;
  const QString lDir = FTP()->RetrieveCurrentDir();
  // With Home "pub", "/PUB" counts as root, since the comparison ignores case; an empty reply from
  // the server also counts.
  return lDir.isEmpty() || lDir == u"/" || lDir.compare(u'/' + Home(), Qt::CaseInsensitive) == 0;
}

bool TConfigFTPData::GoToDirInternal(const QString& aDir) {
  FTP()->ChangeDir(aDir);
  return true;
}

bool TConfigFTPData::GoToDirUpInternal() {
  if (!GetIsRoot())
    FTP()->ChangeDirUp();
  return true;
}

bool TConfigFTPData::GoToRootInternal() {
  // Up to the home or the server's root; bounded by the depth, so a server whose log-in
  // folder lies deeper than the home cannot make this loop for ever.
  for (QString lDir = FTP()->RetrieveCurrentDir(); !GetIsRoot();) {
    FTP()->ChangeDirUp();
    PopPath();
    const QString lUp = FTP()->RetrieveCurrentDir();
    // The server stayed in the same folder, so stop rather than pop more of the tracked path.
    if (lUp == lDir)
      break;
    lDir = lUp;
  }
  const QString lDir = FTP()->RetrieveCurrentDir();
  // Landed on the server's root although a home is set, so descend one part at a time: Home "a/b"
  // gives ChangeDir("a"), then ChangeDir("b").
  if (!Home().isEmpty() && (lDir.isEmpty() || lDir == u"/")) {
    for (const QString& lPart : Home().split(u'/', Qt::SkipEmptyParts))
      FTP()->ChangeDir(lPart);
  }
  return true;
}

uint64_t TConfigFTPData::FileSizeInternal(const QString& aFileName) {
  if (aFileName.isEmpty() || !GetConnected())
    return 0;
  try {
    const int64_t lSize = FTP()->Size(aFileName);
    // A zero or negative size from the server, like any error, becomes 0.
    return lSize > 0 ? static_cast<uint64_t>(lSize) : 0;
  } catch (const std::exception& e) {
    TLogging::Add(this, QStringLiteral("FileSizeInternal"), aFileName, e, false);
    return 0;
  }
}

bool TConfigFTPData::DownloadInternal(const QString& aFileName, TFileData* aFile) {
  if (!aFile || !Connect(false))
    return false;
  FTP()->Get(aFileName, aFile->FileName());
  return true;
}

bool TConfigFTPData::UploadInternal(const QString& aName, TFileData* aFile) {
  if (!aFile || !Connect(false))
    return false;
  FTP()->Put(aFile->FileName(), aName);
  return true;
}

bool TConfigFTPData::FilesAndDirectoriesInternal(QStringList& aList) {
  if (!FTP())
    return false;
  FTP()->List(aList);
  return true;
}

bool TConfigFTPData::AbortActionInternal() {
  if (GetConnected())
    FTP()->Abort();
  return true;
}

bool TConfigFTPData::LoadFromIni(const QString& aSection, TIniFile* aIni) {
  if (!TConfigTCPData::LoadFromIni(aSection, aIni))
    return false;
  SetHost(aIni->ReadString(aSection, QStringLiteral("Host"), Host()));
  SetPort(aIni->ReadInteger(aSection, QStringLiteral("Port"), cDefaultPort));
  // When a key is missing, Host and UseTLS keep their current values, but Port falls back to 21
  // rather than the current port.
  FUseTls = aIni->ReadBool(aSection, QStringLiteral("UseTLS"), FUseTls);
  return true;
}

bool TConfigFTPData::SaveToIni(const QString& aSection, TIniFile* aIni) {
  if (!TConfigTCPData::SaveToIni(aSection, aIni))
    return false;
  aIni->WriteString(aSection, QStringLiteral("Host"), Host());
  aIni->WriteInteger(aSection, QStringLiteral("Port"), Port());
  aIni->WriteBool(aSection, QStringLiteral("UseTLS"), FUseTls);
  return true;
}
