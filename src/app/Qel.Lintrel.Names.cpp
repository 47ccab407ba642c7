#include "Qel.Lintrel.Names.h"

#include "Qel.Rtl.SysUtils.h"

#include <QStringList>

namespace {

// Whether one element of the name is "..", a step up out of the folder it is taken in.
bool HasParentStep(QStringView aName) {
  for (const QStringView lElement : aName.tokenize(PathDelim))
    if (lElement == u"..")
      return true;
  return false;
}

} // namespace

QString TLintrelNames::ToPlatformDelimiters(const QString& aName) {
  return QString(aName).replace(u'\\', PathDelim);
}

bool TLintrelNames::TargetName(const QString& aFileName, const QString& aID, QString& aName,
                               QString& aError) {
  aName.clear();
  const QString lName = ToPlatformDelimiters(aFileName.trimmed());
  if (lName.isEmpty() || ExtractFileName(lName).isEmpty()) {
    aError = QStringLiteral("The document has no file name");
    return false;
  }
  if (lName.contains(QChar(u'\0'))) {
    aError = QStringLiteral("The file name \"%1\" contains a NUL character").arg(aFileName);
    return false;
  }
  if (aID.trimmed().isEmpty()) {
    aError = QStringLiteral("The document \"%1\" has no ID").arg(aFileName);
    return false;
  }
  // The copy must land inside the destination folder.
  const bool lAbsolute = !ExtractFileDrive(lName).isEmpty();
  if (lAbsolute || HasParentStep(lName)) {
    aError =
        QStringLiteral("The file name \"%1\" leads out of the destination folder").arg(aFileName);
    return false;
  }
  aName = ChangeFileExt(lName, u'_' + aID.trimmed() + ExtractFileExt(lName));
  return true;
}

bool TLintrelNames::SourceName(const QString& aSrcPath, const QString& aPathName, QString& aName,
                               QString& aError) {
  aName.clear();
  if (aPathName.trimmed().isEmpty()) {
    aError = QStringLiteral("The document has no path name");
    return false;
  }
  if (aPathName.contains(QChar(u'\0'))) {
    aError = QStringLiteral("The path name \"%1\" contains a NUL character").arg(aPathName);
    return false;
  }
  // The document must lie inside the source folder: anyone who can write a row could
  // otherwise have any file this account can read copied out.
  const QString lPathName = ToPlatformDelimiters(aPathName);
  if (HasParentStep(lPathName)) {
    aError = QStringLiteral("The path name \"%1\" leads out of the source folder").arg(aPathName);
    return false;
  }
  aName = aSrcPath + lPathName;
  return true;
}
