/*
 * Implements the base data item. Each item starts with a new GUID as ID and the ".dat" extension.
 * The field table built here ends the chain that every QEL_FIELDS table points down to. Setters
 * call Change, which compares old and new values as variants and, unless the item is read-only,
 * moves its action from none or insert to update. The generic operations Assign, GetValueByName,
 * GetAsJson and SetAsJson all walk GetFieldArr, own class first. The DataListFiles functions
 * resolve folders and files through the paths-and-files singleton and read and write item text
 * with CRLF line ends.
 */
#include "Qel.Shared.Data.h"

#include "Qel.Rtl.Json.h"
#include "Qel.Rtl.SysUtils.h"
// Up a floor, by design: item files lie in the standard folders of the
// paths-and-files service.
#include "Qel.Shared.FileSystem.Utils.h"
#include "Qel.Shared.Files.Data.h"
#include "Qel.Shared.Paths.Data.h"
#include "Qel.Shared.PathsAndFiles.h"
#include "Qel.Shared.Utils.h"

#include <QFile>

#include <QCollator>
#include <QJsonObject>
#include <algorithm>

TData::TData() : FID(NewGuidText()), FFileExt(QStringLiteral(".dat")) {}

TData::~TData() = default;

const TFieldTable& TData::ClassFieldTable() {
  // This table's Base is nullptr, which is what ends GetFieldArr's walk.
  static const TFieldTable lTable{nullptr,
                                  {QEL_FIELD(FID), QEL_FIELD(FCreatedDateTime),
                                   QEL_FIELD(FCreatedUser), QEL_FIELD(FModifiedDateTime),
                                   QEL_FIELD(FModifiedUser), QEL_FIELD(FFileExt),
                                   QEL_FIELD(FActive), QEL_FIELD(FAction), QEL_FIELD(FReadOnly)}};
  return lTable;
}

TDataOptions TData::GetOptions() const {
  return {doUserNew, doUserEdit, doUserDelete};
}

TColor TData::GetColor() const {
  return BoolToColor(GetActive());
}

bool TData::LoadFromIni(const QString& aSection, TIniFile* aIni) {
  (void)aSection;
  // The base only reports whether an ini was given; the overrides call it first and stop on false.
  return aIni != nullptr;
}

bool TData::SaveToIni(const QString& aSection, TIniFile* aIni) {
  (void)aSection;
  return aIni != nullptr;
}

bool TData::CountChange(bool aDiffers) {
  // A read-only item never counts a change, and any action other than none or insert is kept as it
  // is.
  const bool lCounts = !FReadOnly && aDiffers;
  if (lCounts && (FAction == daNone || FAction == daInsert))
    FAction = daUpdate;
  return lCounts;
}

// Stored and new value are compared as variants, as every setter's change is judged.
template <typename V> bool TData::ChangeValue(V& aVar, const V& aVal) {
  // The value is assigned whether or not the change counts, so a read-only item still takes the
  // new value; the result only says whether it was counted.
  const bool lResult = CountChange(!(TVariant(aVar) == TVariant(aVal)));
  aVar = aVal;
  return lResult;
}

bool TData::Change(QString& aVar, const QString& aVal) {
  return ChangeValue(aVar, aVal);
}
bool TData::Change(bool& aVar, bool aVal) {
  return ChangeValue(aVar, aVal);
}
bool TData::Change(int32_t& aVar, int32_t aVal) {
  return ChangeValue(aVar, aVal);
}
bool TData::Change(int64_t& aVar, int64_t aVal) {
  return ChangeValue(aVar, aVal);
}
bool TData::Change(double& aVar, double aVal) {
  return ChangeValue(aVar, aVal);
}
bool TData::Change(TDateTime& aVar, TDateTime aVal) {
  return ChangeValue(aVar, aVal);
}

TFieldArr TData::GetFieldArr() const {
  TFieldArr lResult;
  // The walk starts at the virtual FieldTable, so a derived object yields its own fields first and
  // then each base class's in turn.
  for (const TFieldTable* lTable = &FieldTable(); lTable; lTable = lTable->Base)
    for (const TFieldInfo& lField : lTable->Fields)
      lResult.push_back(&lField);
  return lResult;
}

bool TData::Assign(const TData* aSource) {
  // A null source or the item itself returns false without copying anything.
  if (!aSource || aSource == this)
    return false;
  const TFieldArr lSourceFields = aSource->GetFieldArr();
  // Fields are matched by declared name, ignoring case, and only plain fields on both sides take
  // part. If a name occurs again in a base table, the destination is set once per match, and the
  // most basal class's value is written last.
  for (const TFieldInfo* lDest : GetFieldArr()) {
    if (!lDest->IsPlain())
      continue;
    for (const TFieldInfo* lSource : lSourceFields) {
      if (!lSource->IsPlain() || lSource->Name.compare(lDest->Name, Qt::CaseInsensitive) != 0)
        continue;
      const TVariant lValue = lSource->GetValue(*aSource);
      try {
        lDest->SetValue(*this, lValue);
      } catch (const std::exception& e) {
        throw Exception(QStringLiteral("Unable to set data to property '") + lDest->Name +
                            QStringLiteral("'!"),
                        std::make_shared<Exception>(QString::fromUtf8(e.what())));
      }
    }
  }
  return true;
}

TVariant TData::GetValueByName(const QString& aName) const {
  for (const TFieldInfo* lField : GetFieldArr())
    if (lField->Name.compare(aName, Qt::CaseInsensitive) == 0)
      return lField->GetValue ? lField->GetValue(*this) : TVariant::Null();
  return TVariant::Null();
}

void TData::SetValueByName(const QString& aName, const TVariant& aValue) {
  (void)aName;
  (void)aValue;
}

QString TData::GetAsJson() const {
  try {
    QJsonObject lObject;
    // Own fields come first, so a field hides a base field of the same name.
    for (const TFieldInfo* lField : GetFieldArr()) {
      const QString lName = TRTTIFieldHelper::GetJsonName(*lField);
      if (lField->GetJson && !lObject.contains(lName))
        lObject.insert(lName, lField->GetJson(*this));
    }
    return JsonFromObject(lObject);
  } catch (const std::exception& e) {
    TLogging::Add(this, QStringLiteral("GetAsJson"), e, false);
    return QString();
  }
}

bool TData::SetAsJson(const QString& aJson) {
  QJsonObject lObject;
  // If ObjectFromJson fails, nothing is set and false is returned.
  if (!ObjectFromJson(aJson, lObject))
    return false;
  for (const TFieldInfo* lField : GetFieldArr()) {
    if (!lField->SetJson)
      continue;
    const auto lMember = lObject.constFind(TRTTIFieldHelper::GetJsonName(*lField));
    if (lMember != lObject.constEnd())
      lField->SetJson(*this, *lMember);
  }
  return true;
}

std::unique_ptr<TData> DataFromJson(const TDataClass& aClass, const QString& aJson) {
  std::unique_ptr<TData> lResult = aClass.Create();
  // A null from Create is returned as it is; an item whose JSON is rejected is destroyed and null
  // is returned.
  if (lResult && !lResult->SetAsJson(aJson))
    lResult.reset();
  return lResult;
}

void OrderDataArray(std::vector<TData*>& aItems, TDataOrder aOrder) {
  QCollator lCollator;
  lCollator.setCaseSensitivity(Qt::CaseInsensitive);
  struct TKeyed {
    QString Caption;
    TData* Data;
  };
  std::vector<TKeyed> lKeyed;
  lKeyed.reserve(aItems.size());
  for (TData* lData : aItems)
    lKeyed.push_back({aOrder == TDataOrder::ID ? QString() : lData->GetCaption(), lData});
  // Caption first, then the identifier: the order of the key caption + U+0007 + identifier,
  // the separator sorting before every character of a caption.
  std::sort(lKeyed.begin(), lKeyed.end(), [&](const TKeyed& a, const TKeyed& b) {
    if (aOrder != TDataOrder::ID) {
      const int lCaption = lCollator.compare(a.Caption, b.Caption);
      // Caption order stops at the caption, leaving items with equal captions in no fixed order
      // because std::sort is not stable. Any other non-ID order breaks ties by ID.
      if (lCaption != 0 || aOrder == TDataOrder::Caption)
        return lCaption < 0;
    }
    return lCollator.compare(a.Data->ID(), b.Data->ID()) < 0;
  });
  // The sorted pointers are written back in place, so the vector keeps its size and items.
  for (size_t i = 0; i < lKeyed.size(); ++i)
    aItems[i] = lKeyed[i].Data;
}

bool TData::DeleteFile(const QString& aPath) const {
  // A missing folder gives false.
  if (!DirectoryExists(aPath))
    return false;
  // The item's files are looked up but kept (see the declaration).
  QStringList lFiles;
  TFileSystemUtils::FindFiles(aPath, FID + FFileExt, lFiles, true);
  return true;
}

namespace DataListFiles {

QString DataFolder() {
  // The folder is whatever the singleton's path list holds for ptData; TmpFolder does the same
  // with ptTmp.
  return TPathsAndFiles::Instance()->PathLst()->GetPath(ptData)->Path();
}

QString TmpFolder() {
  return TPathsAndFiles::Instance()->PathLst()->GetPath(ptTmp)->Path();
}

QString RegisterFolder(const QString& aPath) {
  // The path is added to the path list, and the path as the list holds it is returned.
  return TPathsAndFiles::Instance()->PathLst()->Add(aPath)->Path();
}

QString RegisterFile(const QString& aFolder, const QString& aName) {
  const TFileData* lFile = TPathsAndFiles::AddFile(aFolder, aName, true, false);
  // Without a file entry, the name is built by joining the folder, one path delimiter and the
  // name.
  return lFile ? lFile->FileName() : IncludeTrailingPathDelimiter(aFolder) + aName;
}

bool DeleteFile(const QString& aFileName) {
  TFileData* lFile = TPathsAndFiles::AddFile(aFileName, false, false);
  // No entry for the name counts as success; otherwise the result is FileDelete's.
  return !lFile || lFile->FileDelete(false);
}

bool WriteFile(const QString& aFileName, const QString& aText) {
  // Written beside and renamed over the file: a write cut short leaves the former file whole.
  QString lText = TrimRight(aText);
  lText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
      .replace(u'\n', QStringLiteral("\r\n"));
  QString lError;
  return SaveFileAtomically(aFileName, (lText + QStringLiteral("\r\n")).toLocal8Bit(), lError);
}

QString ReadFile(const QString& aFileName) {
  QFile lFile(aFileName);
  // A file that cannot be opened reads as empty text.
  if (!lFile.open(QIODevice::ReadOnly))
    return QString();
  QString lText = QString::fromLocal8Bit(lFile.readAll());
  lText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  const QStringList lLines = lText.split(u'\n');
  // From the last line to the first, a line equal to the one kept after it is dropped.
  QStringList lKept;
  QString lNext;
  // Consecutive repeated lines collapse into one, so a,b,b,c gives a,b,c. Because lNext starts
  // empty, trailing empty lines are dropped too, including the empty piece after a final line end.
  for (qsizetype i = lLines.size() - 1; i >= 0; --i) {
    if (lLines[i] == lNext)
      continue;
    lKept.prepend(lLines[i]);
    lNext = lLines[i];
  }
  return lKept.join(u'\n');
}

QStringList FindFiles(const QString& aFolder, const QString& aPattern) {
  QStringList lFiles;
  // The pattern is wrapped in double quotes before it is passed to the recursive search.
  TFileSystemUtils::FindFiles(aFolder, QStringLiteral("\"") + aPattern + u'"', lFiles, true);
  return lFiles;
}

} // namespace DataListFiles
