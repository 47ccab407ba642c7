/*
 * Base of configuration sections that log in somewhere. The user name and password fields keep the
 * ciphered text, so the getters decipher on each read and the setters cipher before Change counts
 * the edit. Connect wraps the descendant's ConnectInternal between the before and after events and
 * turns any exception into a logged failure. Loading reads the section's own keys, then lets the
 * old "DB" keys replace them when TakesOverLegacyCredentials allows. Saving writes only the
 * section's keys.
 */
#include "Qel.Shared.Config.UserNameAndPassword.Data.h"

#include "Qel.Rtl.Exceptions.h"

#include "Qel.Shared.Logging.h"
#include "Qel.Shared.StrFunc.h"
#include "Qel.Shared.Utils.h"

namespace {
const QString cLegacySection = QStringLiteral("DB");
} // namespace

TConfigUserNameAndPasswordData::TConfigUserNameAndPasswordData(TFileData* aFile,
                                                               const QString& aSection)
    : TIniData(aFile, aSection) {}

QString TConfigUserNameAndPasswordData::GetUserName() const {
  return TQelStringFunctions::Decipher(FUserName);
}

void TConfigUserNameAndPasswordData::SetUserName(const QString& aValue) {
  Change(FUserName, TQelStringFunctions::Cipher(aValue));
}

QString TConfigUserNameAndPasswordData::GetPassword() const {
  return TQelStringFunctions::Decipher(FPassword);
}

void TConfigUserNameAndPasswordData::SetPassword(const QString& aValue) {
  Change(FPassword, TQelStringFunctions::Cipher(aValue));
}

TColor TConfigUserNameAndPasswordData::GetColor() const {
  return BoolToColor(GetConnected());
}

QString TConfigUserNameAndPasswordData::OldDecipher(const QString& aValue) {
  return TQelStringFunctions::Decipher(aValue);
}

bool TConfigUserNameAndPasswordData::Connect() {
  const QString lMethod = QStringLiteral("Connect");
  const TLogRunTime lRunTime(this, lMethod, 0);
  // Both events are optional; an empty std::function is skipped rather than called.
  if (FOnBeforeConnect)
    FOnBeforeConnect(this);
  bool lResult = false;
  try {
    lResult = ConnectInternal();
  } catch (const std::exception& e) {
    TLogging::Add(this, lMethod, e, false);
    lResult = false;
  } catch (...) {
    // Whatever a connection throws, the attempt ends as a failure with both events run.
    TLogging::Add(this, lMethod, Exception(QStringLiteral("Unknown error")), false);
    lResult = false;
  }
  if (FOnAfterConnect)
    FOnAfterConnect(this);
  TLogging::SuccessError(lResult, QStringLiteral("Connected"), this, lMethod);
  return lResult;
}

bool TConfigUserNameAndPasswordData::LoadFromIni(const QString& aSection, TIniFile* aIni) {
  if (!TIniData::LoadFromIni(aSection, aIni))
    return false;
  // The current enciphered value is the default, and an empty result also keeps it, so an empty
  // key in the file never clears a stored name or password.
  const QString lUserName = aIni->ReadString(aSection, QStringLiteral("Username"), FUserName);
  if (!lUserName.isEmpty())
    FUserName = lUserName;
  const QString lPassword = aIni->ReadString(aSection, QStringLiteral("Password"), FPassword);
  if (!lPassword.isEmpty())
    FPassword = lPassword;
  if (!TakesOverLegacyCredentials())
    return true;
  // The legacy user is plain text, so it goes through SetUserName to be ciphered and counted. Its
  // default is the deciphered current name, so a missing key feeds the current name back through
  // the setter.
  const QString lOldUser = aIni->ReadString(cLegacySection, QStringLiteral("user"), GetUserName());
  if (!lOldUser.isEmpty())
    SetUserName(lOldUser);
  // The old password was enciphered by the old scheme, so OldDecipher turns it into plain text and
  // SetPassword enciphers it again in the current form.
  const QString lOldPassword = aIni->ReadString(cLegacySection, QStringLiteral("pwd"), QString());
  if (!lOldPassword.isEmpty()) {
    TLogging::Add(this, QStringLiteral("LoadFromIni"), QStringLiteral("Found old Password"),
                  ltInformation);
    SetPassword(OldDecipher(lOldPassword));
  }
  return true;
}

bool TConfigUserNameAndPasswordData::SaveToIni(const QString& aSection, TIniFile* aIni) {
  if (!TIniData::SaveToIni(aSection, aIni))
    return false;
  // The fields are written exactly as held, that is, already enciphered.
  aIni->WriteString(aSection, QStringLiteral("Username"), FUserName);
  aIni->WriteString(aSection, QStringLiteral("Password"), FPassword);
  return true;
}
