/*
 * Caches the APP_SETTINGS rows of scope 1 in a two-level map, section then ident, and offers typed
 * reads and writes on top of their text values. A read first asks LoadRequired whether the table
 * changed since the last Load and reloads if so. When the value is missing, the read stores the
 * given default, marked as a default. Writes change the cache and set FSaveRequired; Save sends
 * changed items in one transaction, updating existing rows first and then inserting missing ones
 * through a MERGE. FLoading and FSaving keep Load and Save from running inside themselves.
 */
#include "Qel.Core.AppSettings.h"

#include "Qel.Ibdac.Transaction.h"
#include "Qel.Rtl.DateFormat.h"
#include "Qel.Rtl.FloatFormat.h"
#include "Qel.Rtl.FormatSettings.h"
#include "Qel.Rtl.SysUtils.h"
#include "Qel.Shared.IBC.h"
#include "Qel.Shared.Logging.h"

#include <QLocale>
#include <utility>

namespace {

// Runs its action when the scope ends, also by an exception.
template <typename F> class TFinally {
public:
  explicit TFinally(F aAction) : FAction(std::move(aAction)) {}
  // The action runs from a destructor, also during stack unwinding, so it must not throw.
  ~TFinally() { FAction(); }
  TFinally(const TFinally&) = delete;
  TFinally& operator=(const TFinally&) = delete;

private:
  F FAction;
};

// Booleans are stored as "-1" and "0"; TryTextToBool also accepts any other integer and the words
// true and false.
const QString cTrue = QStringLiteral("-1");
const QString cFalse = QStringLiteral("0");

// Gives "SECTION.IDENT" in double quotes, for log messages.
QString Quoted(const QString& aSection, const QString& aIdent) {
  return u'"' + aSection + u'.' + aIdent + u'"';
}

bool TryTextToFloat(const QString& aText, double& aValue) {
  QString lText = aText.trimmed();
  const QChar lDecimal = FormatSettings().DecimalSeparator;
  // With a comma as separator, "1,5" becomes "1.5" and reads as 1.5, while "1.5" is refused rather
  // than read in the C form.
  if (lDecimal != u'.') {
    if (lText.contains(u'.'))
      return false;
    lText.replace(lDecimal, u'.');
  }
  bool lOk = false;
  const double lValue = QLocale::c().toDouble(lText, &lOk);
  // aValue is left unchanged on failure.
  if (lOk)
    aValue = lValue;
  return lOk;
}

bool TryTextToBool(const QString& aText, bool& aValue) {
  int64_t lNumber = 0;
  // Any integer counts, and every non-zero one is true: "-1" and "2" both give true.
  if (TryStrToInt64(aText.trimmed(), lNumber)) {
    aValue = lNumber != 0;
    return true;
  }
  if (aText.trimmed().compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0) {
    aValue = true;
    return true;
  }
  if (aText.trimmed().compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0) {
    aValue = false;
    return true;
  }
  return false;
}

} // namespace

// With aIgnoreLoadRequired, LoadRequired reports false once a load has happened, so reads no
// longer check the table for changes.
TAppSettings::TAppSettings(TIBCConnection* aCon, bool aIgnoreLoadRequired)
    : FCon(aCon), FIgnoreLoadRequired(aIgnoreLoadRequired) {}

TAppSettings::~TAppSettings() = default;

// --- loading ---------------------------------------------------------------------------------

bool TAppSettings::Load() {
  TLogRunTime lRunTime(this, QStringLiteral("Load"), 0);
  // Without a live connection, or while a load is running, nothing is read and FLoaded stays as it
  // was.
  if (!FCon || !FCon->Connected() || FLoading)
    return false;
  FLoading = true;
  int lCount = 0;
  {
    // FLoading is reset even when Open or a field access throws, so later loads are not blocked;
    // FLoadTimestamp is the point LoadRequired compares MOD_DAT and CRE_DAT against.
    TFinally lDone([this] {
      FLoading = false;
      FLoaded = true;
      FLoadTimestamp = Now();
    });
    TQelIBCQuery lQuery(FCon);
    lQuery.SQL().AddStrings({QStringLiteral("SELECT"), QStringLiteral(" as2.SECTION,"),
                             QStringLiteral(" as2.IDENT,"), QStringLiteral(" as2.Val"),
                             QStringLiteral("FROM APP_SETTINGS as2"),
                             QStringLiteral("WHERE ID_APP_SCOPE = 1"), QStringLiteral("ORDER BY"),
                             QStringLiteral(" as2.SECTION,"), QStringLiteral(" as2.IDENT")});
    lQuery.Open();
    for (; !lQuery.Eof(); lQuery.Next()) {
      const QString lSection = lQuery.FieldByName(QStringLiteral("Section"))->AsString();
      const QString lIdent = lQuery.FieldByName(QStringLiteral("Ident"))->AsString();
      // Every row read counts toward the run-time figure, the skipped ones too.
      ++lCount;
      // A value written here and not saved yet stays: a reload must not lose it. A default
      // that a read put in for a missing row is no such value: the row replaces it.
      const TAppSettingData* lPending = Find(lSection, lIdent);
      if (lPending && lPending->Action() != daNone && !lPending->IsDefault())
        continue;
      // FLoading is set, so this SetValue does not set FSaveRequired.
      SetValue(lSection, lIdent, lQuery.FieldByName(QStringLiteral("Val"))->AsString(), false);
      // What the table holds is no change of this program: only values written since are
      // written back, so a save never overwrites another program's newer value.
      if (TAppSettingData* lItem = Find(lSection, lIdent)) {
        lItem->ResetAction();
        lItem->SetDefault(false);
      }
    }
  }
  lRunTime.SetCount(static_cast<uint64_t>(lCount));
  return true;
}

bool TAppSettings::LoadRequired(const QString& aSection, const QString& aIdent) {
  // Before the first load a live connection is enough to ask for one, so the first GetValue
  // triggers Load.
  bool lResult = FCon && FCon->Connected();
  if (FLoaded)
    lResult = lResult && !FIgnoreLoadRequired;
  if (lResult && FLoaded) {
    try {
      TQelIBCQuery lQuery(FCon);
      // Counts rows created or modified after FLoadTimestamp, with section and ident conditions
      // added when they are given.
      lQuery.SQL().AddStrings({QStringLiteral("SELECT"), QStringLiteral("\tcount(a.ID) aCount"),
                               QStringLiteral("FROM app_settings a"),
                               QStringLiteral("WHERE a.MOD_DAT > :Timestamp"),
                               QStringLiteral("OR a.CRE_DAT > :Timestamp")});
      if (!aSection.isEmpty())
        lQuery.SQL().Add(QStringLiteral("AND a.SECTION = :Section"));
      if (!aIdent.isEmpty())
        lQuery.SQL().Add(QStringLiteral("AND a.IDENT = :Ident"));
      lQuery.ParamByName(QStringLiteral("TimeStamp"))->SetAsDateTime(FLoadTimestamp);
      if (!aSection.isEmpty())
        lQuery.ParamByName(QStringLiteral("Section"))->SetAsString(aSection);
      if (!aIdent.isEmpty())
        lQuery.ParamByName(QStringLiteral("Ident"))->SetAsString(aIdent);
      lQuery.Open();
      lResult = lQuery.FieldByName(QStringLiteral("aCount"))->AsInteger() > 0;
    } catch (const std::exception&) {
      // A failed check means no reload; the cache is read as it stands.
      lResult = false; // the wrapper logged it
    }
  }
  if (lResult)
    TLogging::Add(this, QStringLiteral("LoadRequired"), QStringLiteral("Reload of Data required!"),
                  ltWarning);
  return lResult;
}

// --- lookups ---------------------------------------------------------------------------------

TAppSettingSection* TAppSettings::GetAppSettingSection(const QString& aSection) const {
  const auto lFound = FSections.find(SectionKey(aSection));
  return lFound == FSections.end() ? nullptr : lFound->second.get();
}

QString TAppSettings::SectionKey(const QString& aSection) const {
  // An exact key or an untrimmed request is returned as given; otherwise only a stored key whose
  // trimmed form equals the upper-cased request matches. "Korrespondenz" thus finds
  // "KORRESPONDENZ", but not a stored "Korrespondenz ".
  if (FSections.contains(aSection) || aSection != aSection.trimmed())
    return aSection;
  const QString lUpper = aSection.trimmed().toUpper();
  for (const auto& [lKey, lSection] : FSections)
    if (lKey.trimmed() == lUpper)
      return lKey;
  // With no match the request itself is returned, so SetValue creates a new section under it.
  return aSection;
}

QString TAppSettings::GetAppSettingIdent(const TAppSettingSection* aSection,
                                         const QString& aIdent) {
  // Other cases are matched by ignoring case, but a request already in upper case is returned
  // unchanged without a search. "WIDTH" does not find a stored "Width", and SetValue would then
  // add a second item.
  if (!aSection || aSection->contains(aIdent) || aIdent == aIdent.toUpper())
    return aIdent;
  for (const auto& [lKey, lItem] : *aSection)
    if (lKey.compare(aIdent, Qt::CaseInsensitive) == 0)
      return lKey;
  return aIdent;
}

// Null when either the section or the ident is missing, after the case rules of SectionKey and
// GetAppSettingIdent.
TAppSettingData* TAppSettings::Find(const QString& aSection, const QString& aIdent) const {
  const TAppSettingSection* lSection = GetAppSettingSection(aSection);
  if (!lSection)
    return nullptr;
  const auto lItem = lSection->find(GetAppSettingIdent(lSection, aIdent));
  return lItem == lSection->end() ? nullptr : lItem->second.get();
}

// --- text access -----------------------------------------------------------------------------

bool TAppSettings::GetValue(const QString& aSection, const QString& aIdent, const QString& aDefault,
                            QString& aValue) {
  // aValue holds the default whenever false is returned.
  aValue = aDefault;
  if (LoadRequired(aSection, aIdent))
    Load();
  if (const TAppSettingData* lItem = Find(aSection, aIdent)) {
    aValue = lItem->Value();
    return true;
  }
  // The missing item is cached with the default and marked as a default, so the next Load replaces
  // it with a row read later; the false result lets the typed readers return aDefault.
  SetValue(aSection, aIdent, aDefault, false);
  if (TAppSettingData* lItem = Find(aSection, aIdent))
    lItem->SetDefault(true);
  return false;
}

bool TAppSettings::SetValue(const QString& aSection, const QString& aIdent, const QString& aValue,
                            bool aForceWrite) {
  TAppSettingSection* lSection = GetAppSettingSection(aSection);
  // A new section is stored under the key as given.
  if (!lSection)
    lSection =
        FSections.emplace(aSection, std::make_unique<TAppSettingSection>()).first->second.get();
  const QString lIdent = GetAppSettingIdent(lSection, aIdent);
  auto lItem = lSection->find(lIdent);
  // Writing the value an item already holds changes nothing: its default mark and FSaveRequired
  // stay as they are.
  const bool lChanged = lItem == lSection->end() || lItem->second->Value() != aValue;
  if (lChanged) {
    if (lItem == lSection->end())
      lItem = lSection->emplace(lIdent, std::make_unique<TAppSettingData>()).first;
    lItem->second->SetValue(aValue);
    lItem->second->SetDefault(false);
    if (!FLoading)
      FSaveRequired = true;
  }
  // A forced write saves just this key, but Save still returns early when FSaveRequired is false.
  if (aForceWrite || FForceWrite)
    Save(aSection, aIdent);
  return lChanged;
}

// --- saving ----------------------------------------------------------------------------------

bool TAppSettings::Save() {
  // Empty section and ident mean every item.
  return Save(QString(), QString());
}

bool TAppSettings::Save(const QString& aSection, const QString& aIdent) {
  const QString lMethod =
      TLoggingUtils::BuildMethodName(QStringLiteral("Save"), QStringList{aSection, aIdent});
  TLogRunTime lRunTime(this, lMethod, 0);
  // Returns false when nothing was written since the last save, without a live connection, or when
  // a save is already running.
  if (!FCon || !FCon->Connected() || !FSaveRequired || FSaving)
    return false;
  FSaving = true;
  int lCount = 0;
  // Asked for in another case than stored ("Korrespondenz" for "KORRESPONDENZ"): the rows
  // carry the stored keys.
  const QString lSectionKey = aSection.isEmpty() ? aSection : SectionKey(aSection);
  const QString lIdentKey =
      aIdent.isEmpty() ? aIdent : GetAppSettingIdent(GetAppSettingSection(lSectionKey), aIdent);
  {
    // The flags are reset also when a statement throws; the transaction is then not committed, and
    // no item loses its change mark.
    TFinally lDone([this] {
      FSaving = false;
      FSaveRequired = false;
    });
    // Freed (and rolled back when still active) before the connection goes.
    const auto lTransaction = std::make_unique<TIBCTransaction>(nullptr);
    lTransaction->SetDefaultConnection(FCon);
    // Declared after the transaction, the query and the SQL object are destroyed before it.
    TQelIBCQuery lQuery(FCon);
    lQuery.SetTransaction(lTransaction.get());
    TQelIBCSql lSql(FCon);
    lSql.SetTransaction(lTransaction.get());

    // Reads the rows that exist under the requested keys; UpdatePass edits them and notes their
    // keys for InsertPass.
    lQuery.SQL().AddStrings({QStringLiteral("SELECT"), QStringLiteral("\tas2.*"),
                             QStringLiteral("FROM APP_SETTINGS as2"), QStringLiteral("WHERE 1=1"),
                             QStringLiteral("AND as2.ID_APP_SCOPE = 1")});
    if (!lSectionKey.isEmpty()) {
      lQuery.SQL().Add(QStringLiteral("AND as2.SECTION = :Section"));
      lQuery.ParamByName(QStringLiteral("Section"))->SetAsString(lSectionKey);
    }
    if (!lIdentKey.isEmpty()) {
      lQuery.SQL().Add(QStringLiteral("AND as2.IDENT = :Ident"));
      lQuery.ParamByName(QStringLiteral("Ident"))->SetAsString(lIdentKey);
    }
    // The MERGE has only a WHEN NOT MATCHED branch, so it inserts a missing row and never changes
    // an existing one; RDB$DATABASE supplies the single row for the parameters.
    lSql.SQL().AddStrings(
        {QStringLiteral("MERGE INTO APP_SETTINGS a"), QStringLiteral("USING ("),
         QStringLiteral("  SELECT"), QStringLiteral("  \tcast(:SECTION as varchar(255)) SECTION,"),
         QStringLiteral("  \tcast(:IDENT as varchar(255)) IDENT,"),
         QStringLiteral("  \t1 ID_APP_SCOPE,"),
         QStringLiteral("  \tcast(:VALUE as varchar(2000)) VAL"),
         QStringLiteral("  \tFROM RDB$DATABASE"), QStringLiteral(") b"), QStringLiteral("ON"),
         QStringLiteral("("), QStringLiteral("\ta.SECTION = b.SECTION"),
         QStringLiteral("\tAND a.IDENT = b.IDENT"),
         QStringLiteral("\tAND a.ID_APP_SCOPE = b.ID_APP_SCOPE"), QStringLiteral(")"),
         QStringLiteral("WHEN NOT MATCHED THEN"),
         QStringLiteral("  INSERT (SECTION, IDENT, ID_APP_SCOPE, VAL)"),
         QStringLiteral("  VALUES (b.SECTION, b.IDENT, b.ID_APP_SCOPE, b.VAL);")});

    QStringList lSeen;
    std::vector<TAppSettingData*> lWritten;
    // Updates come first so that lSeen is complete before the inserts; both passes share one
    // transaction and one commit.
    lCount += UpdatePass(lQuery, lSeen, lWritten);
    lCount += InsertPass(lSql, lSectionKey, lIdentKey, lSeen, lWritten);
    lTransaction->Commit();
    // Only what reached the table is saved; anything else stays a change for the next save.
    for (TAppSettingData* lItem : lWritten)
      lItem->ResetAction();
  }
  lRunTime.SetCount(static_cast<uint64_t>(lCount));
  return true;
}

int TAppSettings::UpdatePass(TIBCQuery& aQuery, QStringList& aSeen,
                             std::vector<TAppSettingData*>& aWritten) {
  int lCount = 0;
  aQuery.Open();
  for (; !aQuery.Eof(); aQuery.Next()) {
    const QString lSection = aQuery.FieldByName(QStringLiteral("section"))->AsString();
    const QString lIdent = aQuery.FieldByName(QStringLiteral("ident"))->AsString();
    aSeen.append(lSection + u'.' + lIdent);
    // Exact lookups: the rows carry the stored keys.
    const auto lStoredSection = FSections.find(lSection);
    if (lStoredSection == FSections.end())
      continue;
    const auto lItem = lStoredSection->second->find(lIdent);
    // Items without a change are not written, so their rows keep what another program may have put
    // there.
    if (lItem == lStoredSection->second->end() || lItem->second->Action() == daNone)
      continue;
    aQuery.Edit();
    aQuery.FieldByName(QStringLiteral("Val"))->SetAsString(lItem->second->Value());
    aQuery.Post();
    // Collected here, the item's change mark is reset only after the commit succeeds.
    aWritten.push_back(lItem->second.get());
    ++lCount;
    TLogging::Add(this, QStringLiteral("Save"),
                  QStringLiteral("Updated ") + Quoted(lSection, lIdent), ltSuccess);
  }
  return lCount;
}

int TAppSettings::InsertPass(TIBCSQL& aSql, const QString& aSection, const QString& aIdent,
                             const QStringList& aSeen, std::vector<TAppSettingData*>& aWritten) {
  int lCount = 0;
  for (const auto& [lSectionKey, lSection] : FSections) {
    // Filters ignore case, unlike the exact lookups of UpdatePass.
    if (!aSection.isEmpty() && lSectionKey.compare(aSection, Qt::CaseInsensitive) != 0)
      continue;
    for (const auto& [lIdentKey, lItem] : *lSection) {
      if (!aIdent.isEmpty() && lIdentKey.compare(aIdent, Qt::CaseInsensitive) != 0)
        continue;
      // Action is not checked here: every cached item without a row is offered, defaults put in by
      // GetValue included.
      if (aSeen.contains(lSectionKey + u'.' + lIdentKey))
        continue;
      aSql.ParamByName(QStringLiteral("SECTION"))->SetAsString(lSectionKey);
      aSql.ParamByName(QStringLiteral("IDENT"))->SetAsString(lIdentKey);
      aSql.ParamByName(QStringLiteral("VALUE"))->SetAsString(lItem->Value());
      aSql.Execute();
      // A row that exists under these keys (made by another program since this save read the
      // table) is left as it is, and nothing was created.
      if (aSql.RowsAffected() <= 0)
        continue;
      aWritten.push_back(lItem.get());
      ++lCount;
      TLogging::Add(this, QStringLiteral("Save"),
                    QStringLiteral("Created ") + Quoted(lSectionKey, lIdentKey), ltSuccess);
    }
  }
  return lCount;
}

// --- typed access ----------------------------------------------------------------------------

QString TAppSettings::ReadString(const QString& aSection, const QString& aIdent,
                                 const QString& aDefault) {
  QString lValue;
  // GetValue has already cached aDefault when the item was missing.
  return GetValue(aSection, aIdent, aDefault, lValue) ? lValue : aDefault;
}

int32_t TAppSettings::ReadInteger(const QString& aSection, const QString& aIdent,
                                  int32_t aDefault) {
  QString lText;
  int lValue = 0;
  // A missing row is cached as the default in decimal text; stored text that does not parse, such
  // as "12px", gives aDefault while the cache keeps the text.
  if (GetValue(aSection, aIdent, QString::number(aDefault), lText) &&
      TryStrToInt(lText.trimmed(), lValue))
    return lValue;
  return aDefault;
}

double TAppSettings::ReadDouble(const QString& aSection, const QString& aIdent, double aDefault) {
  QString lText;
  double lValue = 0;
  // The default is written with FloatToStr, in the same decimal separator that TryTextToFloat
  // expects.
  if (GetValue(aSection, aIdent, FloatToStr(aDefault), lText) && TryTextToFloat(lText, lValue))
    return lValue;
  return aDefault;
}

bool TAppSettings::ReadBoolean(const QString& aSection, const QString& aIdent, bool aDefault) {
  QString lText;
  bool lValue = false;
  // A missing row is cached as "-1" or "0".
  if (GetValue(aSection, aIdent, aDefault ? cTrue : cFalse, lText) && TryTextToBool(lText, lValue))
    return lValue;
  return aDefault;
}

// A date and time keeps both parts; a date only its day, a time only its time of day.
const TAppSettings::TDateTimeKind TAppSettings::cDateTimeKind{
    DateTimeToStr, TryStrToDateTime, [](TDateTime aValue) { return aValue; }};
// DateOf drops the time of day and TimeOf the date, so a read returns only the part of its kind.
const TAppSettings::TDateTimeKind TAppSettings::cDateKind{DateToStr, TryStrToDate, DateOf};
const TAppSettings::TDateTimeKind TAppSettings::cTimeKind{TimeToStr, TryStrToTime, TimeOf};

TDateTime TAppSettings::ReadDateTimeKind(const QString& aSection, const QString& aIdent,
                                         TDateTime aDefault, const TDateTimeKind& aKind) {
  QString lText;
  TDateTime lValue;
  // The default is cached in the kind's own text form, so a later read parses it the same way.
  if (GetValue(aSection, aIdent, aKind.FToStr(aDefault), lText) &&
      aKind.FTryParse(lText.trimmed(), lValue))
    return aKind.FPart(lValue);
  // The default comes back as given: ReadDate with a default carrying a time returns that time
  // too.
  return aDefault;
}

void TAppSettings::WriteDateTimeKind(const QString& aSection, const QString& aIdent,
                                     TDateTime aValue, const TDateTimeKind& aKind) {
  // Stored as the kind's text, so a date write keeps only the text DateToStr gives.
  SetValue(aSection, aIdent, aKind.FToStr(aValue), false);
}

TDateTime TAppSettings::ReadDateTime(const QString& aSection, const QString& aIdent,
                                     TDateTime aDefault) {
  return ReadDateTimeKind(aSection, aIdent, aDefault, cDateTimeKind);
}

TDateTime TAppSettings::ReadDate(const QString& aSection, const QString& aIdent,
                                 TDateTime aDefault) {
  return ReadDateTimeKind(aSection, aIdent, aDefault, cDateKind);
}

TDateTime TAppSettings::ReadTime(const QString& aSection, const QString& aIdent,
                                 TDateTime aDefault) {
  return ReadDateTimeKind(aSection, aIdent, aDefault, cTimeKind);
}

void TAppSettings::WriteString(const QString& aSection, const QString& aIdent,
                               const QString& aValue) {
  SetValue(aSection, aIdent, aValue, false);
}

void TAppSettings::WriteInteger(const QString& aSection, const QString& aIdent, int32_t aValue) {
  SetValue(aSection, aIdent, QString::number(aValue), false);
}

void TAppSettings::WriteDouble(const QString& aSection, const QString& aIdent, double aValue) {
  SetValue(aSection, aIdent, FloatToStr(aValue), false);
}

void TAppSettings::WriteBoolean(const QString& aSection, const QString& aIdent, bool aValue) {
  // True is stored as "-1", the form ReadBoolean writes as a default.
  SetValue(aSection, aIdent, aValue ? cTrue : cFalse, false);
}

void TAppSettings::WriteDateTime(const QString& aSection, const QString& aIdent, TDateTime aValue) {
  WriteDateTimeKind(aSection, aIdent, aValue, cDateTimeKind);
}

void TAppSettings::WriteDate(const QString& aSection, const QString& aIdent, TDateTime aValue) {
  WriteDateTimeKind(aSection, aIdent, aValue, cDateKind);
}

void TAppSettings::WriteTime(const QString& aSection, const QString& aIdent, TDateTime aValue) {
  WriteDateTimeKind(aSection, aIdent, aValue, cTimeKind);
}
