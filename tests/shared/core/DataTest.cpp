// Data objects: change recording, the field description, Assign, values by name and JSON.
#include "Qel.Rtl.Exceptions.h"
#include "Qel.Rtl.Json.h"
#include "Qel.Shared.Data.h"
#include "QelLogCapture.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// TSample has one field of each kind the field description handles, so the description,
// value-by-name, Assign and JSON tests can check every conversion on one class. QEL_FIELD_COLUMN
// gives FColumn the column name "Spalte"; every other field gets its name without the leading F.
class TSample : public TData {
  QEL_CLASS("Test.Data", TSample)
  QEL_FIELDS(TSample, TData, QEL_FIELD(FName), QEL_FIELD(FFlag), QEL_FIELD(FCount),
             QEL_FIELD(FSize), QEL_FIELD(FRate), QEL_FIELD(FStamp),
             QEL_FIELD_COLUMN(FColumn, "Spalte"), QEL_FIELD(FLink))

public:
  QString FName;
  bool FFlag = false;
  int32_t FCount = 0;
  int64_t FSize = 0;
  double FRate = 0;
  TDateTime FStamp;
  QString FColumn;
  TData* FLink = nullptr; // an object reference: described, never copied or serialised

  // Fill gives every own field, and the inherited fields that Assign and JSON carry, a value
  // different from its default, so a copy or round trip that skipped one would show. FLink points
  // at the object itself, so a copied reference would be non-null in the target.
  void Fill() {
    FName = QStringLiteral("Grüße \"quoted\"");
    FFlag = true;
    FCount = -7;
    FSize = INT64_C(9007199254740993); // beyond the exact range of a double
    FRate = 0.125;
    // A leap day with milliseconds, so the JSON text must keep both the date and the millisecond
    // part.
    FStamp = EncodeDateTime(2024, 2, 29, 13, 45, 10, 123);
    FColumn = QStringLiteral("c");
    FLink = this;
    FActive = true;
    FAction = daUpdate;
    FReadOnly = true;
    FFileExt = QStringLiteral(".json");
    FCreatedUser = QStringLiteral("me");
    // FCreatedDateTime is set but FModifiedDateTime keeps its default, which JsonRoundTrip expects
    // to be written as 1899-12-30T00:00:00.000Z.
    FCreatedDateTime = EncodeDate(1999, 12, 31);
  }
};

// The same names with other types: FCount as text.
class TOther : public TData {
  // FNAME differs from TSample's FName only in case, so Assign into a TSample must match names
  // without regard to case. It must also convert the text "12" into FCount's int32.
  QEL_CLASS("Test.Data", TOther)
  QEL_FIELDS(TOther, TData, QEL_FIELD(FCount), QEL_FIELD(FNAME))

public:
  QString FCount;
  QString FNAME;
};

// A field whose reading fails, to provoke a serialisation error.
struct TExploding {};
} // namespace

// The traits give a field type its kind and its conversions. The specialisation sits outside the
// anonymous namespace because a specialisation must be declared in the namespace of its primary
// template. ToJson throws, so serialising TFragile fails inside GetAsJson.
template <> struct TFieldTraits<TExploding> {
  static constexpr TFieldKind Kind = fkString;
  static TVariant ToVariant(const TExploding&) { return TVariant(); }
  static void FromVariant(TExploding&, const TVariant&) {}
  static QJsonValue ToJson(const TExploding&) { throw Exception(QStringLiteral("boom")); }
  static bool FromJson(TExploding&, const QJsonValue&) { return false; }
};

namespace {

class TFragile : public TData {
  QEL_CLASS("Test.Data", TFragile)
  QEL_FIELDS(TFragile, TData, QEL_FIELD(FBad))

public:
  TExploding FBad;
};

// A new object has an ID that is a braced upper-case GUID, different for each object. Its caption
// falls back to that ID, it allows user new, edit and delete, and the action record of daNone has
// the caption "da_None".
TEST(Data, NewObjectDefaults) {
  const TData lData;
  EXPECT_TRUE(
      QRegularExpression(QStringLiteral("^\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}$"))
          .match(lData.ID())
          .hasMatch());
  EXPECT_NE(lData.ID(), TData().ID());
  EXPECT_EQ(lData.FileExt(), QStringLiteral(".dat"));
  EXPECT_EQ(lData.Action(), daNone);
  EXPECT_FALSE(lData.GetActive());
  EXPECT_FALSE(lData.ReadOnly());
  EXPECT_EQ(lData.GetCaption(), lData.ID());
  EXPECT_EQ(lData.GetOptions(), (TDataOptions{doUserNew, doUserEdit, doUserDelete}));
  EXPECT_EQ(QString::fromLatin1(lData.GetActionRecord().Caption), QStringLiteral("da_None"));
}

// Each row starts from the stored value "old". The comparison is case-sensitive, so "OLD" counts
// as a change. A counted change turns daNone, daInsert and daUpdate into daUpdate and leaves
// daDelete. For example, {false, daInsert, "old"} is equal, so Change returns false and daInsert
// stays. A read-only object never counts a change.
TEST(Data, ChangeRecordsCountedChangesOnly) {
  const struct {
    bool ReadOnly;
    TDataAction Before;
    const char* NewValue; // the stored value is "old"
    bool Counted;
    TDataAction After;
  } cCases[] = {
      {false, daNone, "new", true, daUpdate},   {false, daInsert, "new", true, daUpdate},
      {false, daUpdate, "new", true, daUpdate}, {false, daDelete, "new", true, daDelete},
      {false, daNone, "old", false, daNone},    {false, daInsert, "old", false, daInsert},
      {false, daNone, "OLD", true, daUpdate},   {true, daNone, "new", false, daNone},
      {true, daInsert, "new", false, daInsert},
  };
  for (const auto& c : cCases) {
    TData lData;
    lData.SetReadOnly(c.ReadOnly);
    lData.SetAction(c.Before);
    QString lValue = QStringLiteral("old");
    EXPECT_EQ(lData.Change(lValue, QString::fromLatin1(c.NewValue)), c.Counted) << c.NewValue;
    EXPECT_EQ(lValue, QString::fromLatin1(c.NewValue)) << "stored in every case";
    EXPECT_EQ(lData.Action(), c.After) << c.NewValue << " from " << int(c.Before);
  }
  // The other overloads judge the same way.
  TData lData;
  bool lFlag = false;
  int32_t lCount = 1;
  int64_t lSize = 1;
  double lRate = 1;
  TDateTime lStamp;
  EXPECT_FALSE(lData.Change(lFlag, false));
  EXPECT_FALSE(lData.Change(lCount, 1));
  EXPECT_FALSE(lData.Change(lSize, 1));
  EXPECT_FALSE(lData.Change(lRate, 1.0));
  EXPECT_FALSE(lData.Change(lStamp, TDateTime()));
  EXPECT_EQ(lData.Action(), daNone);
  EXPECT_TRUE(lData.Change(lFlag, true));
  EXPECT_TRUE(lData.Change(lCount, 2));
  EXPECT_TRUE(lData.Change(lSize, 2));
  EXPECT_TRUE(lData.Change(lRate, 2.0));
  EXPECT_TRUE(lData.Change(lStamp, EncodeDate(2024, 1, 1)));
  EXPECT_EQ(lData.Action(), daUpdate);
  lData.MarkForDelete();
  EXPECT_EQ(lData.Action(), daDelete);
  lData.ResetAction();
  EXPECT_EQ(lData.Action(), daNone);
}

// TSample's own fields come first in declaration order, then the nine fields TData declares.
// GetFieldName drops the leading F unless a column name is given. GetJsonName lowers the first
// letter of that name, so FID at index 8 becomes "iD".
TEST(Data, FieldDescriptionListsOwnFieldsThenInherited) {
  const TSample lSample;
  const TFieldArr lFields = lSample.GetFieldArr();
  const struct {
    const char* Name;
    TFieldKind Kind;
    const char* Column;
  } cExpected[] = {
      {"FName", fkString, "Name"},
      {"FFlag", fkBoolean, "Flag"},
      {"FCount", fkInteger, "Count"},
      {"FSize", fkInt64, "Size"},
      {"FRate", fkFloat, "Rate"},
      {"FStamp", fkDateTime, "Stamp"},
      {"FColumn", fkString, "Spalte"},
      {"FLink", fkObject, "Link"},
      {"FID", fkString, "ID"},
      {"FCreatedDateTime", fkDateTime, "CreatedDateTime"},
      {"FCreatedUser", fkString, "CreatedUser"},
      {"FModifiedDateTime", fkDateTime, "ModifiedDateTime"},
      {"FModifiedUser", fkString, "ModifiedUser"},
      {"FFileExt", fkString, "FileExt"},
      {"FActive", fkBoolean, "Active"},
      {"FAction", fkEnumeration, "Action"},
      {"FReadOnly", fkBoolean, "ReadOnly"},
  };
  ASSERT_EQ(lFields.size(), std::size(cExpected));
  for (size_t i = 0; i < lFields.size(); ++i) {
    EXPECT_EQ(lFields[i]->Name, QString::fromLatin1(cExpected[i].Name));
    EXPECT_EQ(lFields[i]->Kind, cExpected[i].Kind) << cExpected[i].Name;
    EXPECT_EQ(TRTTIFieldHelper::GetFieldName(*lFields[i]),
              QString::fromLatin1(cExpected[i].Column));
  }
  EXPECT_EQ(TRTTIFieldHelper::GetJsonName(*lFields[8]), QStringLiteral("iD"));
  EXPECT_EQ(TData().GetFieldArr().size(), 9u) << "the base knows nothing of descendants";
}

// Lookup goes by the declared name including the F, ignoring case, and never by the column name:
// "ID" finds nothing while "fid" finds FID. Object fields and unknown names give a null variant,
// and the enumeration FAction comes back as int32. SetValueByName has no effect on the base class.
TEST(Data, ValueByNameMatchesDeclaredNamesIgnoringCase) {
  TSample lSample;
  lSample.Fill();
  EXPECT_TRUE(lSample.GetValueByName(QStringLiteral("ID")).IsNull());
  EXPECT_EQ(lSample.GetValueByName(QStringLiteral("fid")), TVariant(lSample.ID()));
  EXPECT_EQ(lSample.GetValueByName(QStringLiteral("FCOUNT")), TVariant(int32_t(-7)));
  EXPECT_EQ(lSample.GetValueByName(QStringLiteral("FSize")), TVariant(lSample.FSize));
  EXPECT_EQ(lSample.GetValueByName(QStringLiteral("FStamp")), TVariant(lSample.FStamp));
  EXPECT_EQ(lSample.GetValueByName(QStringLiteral("FAction")), TVariant(int32_t(daUpdate)));
  EXPECT_TRUE(lSample.GetValueByName(QStringLiteral("FLink")).IsNull());
  EXPECT_TRUE(lSample.GetValueByName(QStringLiteral("FMissing")).IsNull());
  lSample.SetValueByName(QStringLiteral("FName"), TVariant(QStringLiteral("x")));
  EXPECT_NE(lSample.FName, QStringLiteral("x")) << "the base does nothing";
}

// Assign copies every non-object field by name, including ID, action, read-only, active, file
// extension and the created fields. It returns false for null and for the object itself.
TEST(Data, AssignCopiesPlainFieldsByName) {
  TSample lSource;
  lSource.Fill();
  TSample lTarget;
  lTarget.FLink = nullptr;
  EXPECT_TRUE(lTarget.Assign(&lSource));
  EXPECT_EQ(lTarget.ID(), lSource.ID());
  EXPECT_EQ(lTarget.FName, lSource.FName);
  EXPECT_EQ(lTarget.FFlag, lSource.FFlag);
  EXPECT_EQ(lTarget.FCount, lSource.FCount);
  EXPECT_EQ(lTarget.FSize, lSource.FSize);
  EXPECT_EQ(lTarget.FRate, lSource.FRate);
  EXPECT_EQ(lTarget.FStamp, lSource.FStamp);
  EXPECT_EQ(lTarget.Action(), daUpdate);
  EXPECT_TRUE(lTarget.ReadOnly());
  EXPECT_TRUE(lTarget.GetActive());
  EXPECT_EQ(lTarget.FileExt(), QStringLiteral(".json"));
  EXPECT_EQ(lTarget.CreatedUser(), QStringLiteral("me"));
  EXPECT_EQ(lTarget.FLink, nullptr) << "object references are never copied";

  EXPECT_FALSE(lTarget.Assign(nullptr));
  EXPECT_FALSE(lTarget.Assign(&lTarget));

  // Across classes: names match without regard to case, values are converted.
  TOther lOther;
  lOther.FNAME = QStringLiteral("from other");
  lOther.FCount = QStringLiteral("12");
  EXPECT_TRUE(lTarget.Assign(&lOther));
  EXPECT_EQ(lTarget.FName, QStringLiteral("from other"));
  EXPECT_EQ(lTarget.FCount, 12);
  EXPECT_EQ(lTarget.ID(), lOther.ID());
  EXPECT_EQ(lTarget.FSize, lSource.FSize) << "fields the source lacks stay";

  // "twelve" is no number and 99999999999 exceeds the int32 range. Both must make Assign throw,
  // naming the property. Returning normally reaches ADD_FAILURE.
  for (const char* lBad : {"twelve", "99999999999"}) {
    lOther.FCount = QString::fromLatin1(lBad);
    try {
      lTarget.Assign(&lOther);
      ADD_FAILURE() << lBad << " must not fit FCount";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Unable to set data to property 'FCount'!"));
    }
  }
}

// JSON members use the GetJsonName form. Dates are written as ISO text with milliseconds and a Z.
// The int64 9007199254740993 must come back exactly, without the rounding a double would cause.
// Object fields are left out. DataFromJson builds the given class from the text, and serialising
// that copy must give identical text.
TEST(Data, JsonRoundTrip) {
  TSample lSource;
  lSource.Fill();
  const QString lJson = lSource.GetAsJson();
  QJsonObject lObject;
  ASSERT_TRUE(ObjectFromJson(lJson, lObject)) << lJson.toStdString();
  EXPECT_EQ(lObject.value(QStringLiteral("iD")).toString(), lSource.ID());
  EXPECT_EQ(lObject.value(QStringLiteral("name")).toString(), lSource.FName);
  EXPECT_EQ(lObject.value(QStringLiteral("stamp")).toString(),
            QStringLiteral("2024-02-29T13:45:10.123Z"));
  EXPECT_EQ(lObject.value(QStringLiteral("modifiedDateTime")).toString(),
            QStringLiteral("1899-12-30T00:00:00.000Z"));
  EXPECT_EQ(lObject.value(QStringLiteral("size")).toInteger(), lSource.FSize);
  EXPECT_EQ(lObject.value(QStringLiteral("action")).toInt(), int(daUpdate));
  EXPECT_TRUE(lObject.value(QStringLiteral("readOnly")).toBool());
  EXPECT_FALSE(lObject.contains(QStringLiteral("link")));

  std::unique_ptr<TData> lRead = DataFromJson(TDataClass::Of<TSample>(), lJson);
  ASSERT_TRUE(lRead);
  auto* lCopy = dynamic_cast<TSample*>(lRead.get());
  ASSERT_TRUE(lCopy);
  EXPECT_EQ(lCopy->GetAsJson(), lJson);
  EXPECT_EQ(lCopy->FSize, lSource.FSize);
  EXPECT_EQ(lCopy->FStamp, lSource.FStamp);
  EXPECT_EQ(lCopy->FLink, nullptr);

  // A JSON array instead of an object, and an empty class reference, both give no object.
  EXPECT_FALSE(DataFromJson(TDataClass::Of<TSample>(), QStringLiteral("[1, 2]")));
  EXPECT_FALSE(DataFromJson(TDataClass(), lJson));
}

// Only unparsable text makes SetAsJson return false. Unknown members are ignored, a number for
// FName or text for FCount leaves those fields at their defaults, and a bare date is accepted for
// FStamp.
TEST(Data, JsonReadingIsForgiving) {
  TSample lSample;
  const QString lID = lSample.ID();
  ASSERT_TRUE(lSample.SetAsJson(QStringLiteral(
      R"({"name": 5, "count": "x", "flag": true, "stamp": "2024-01-02", "unknown": 1})")));
  EXPECT_EQ(lSample.ID(), lID) << "missing members leave their field";
  EXPECT_EQ(lSample.FName, QString()) << "members of the wrong type too";
  EXPECT_EQ(lSample.FCount, 0);
  EXPECT_TRUE(lSample.FFlag);
  EXPECT_EQ(lSample.FStamp, EncodeDate(2024, 1, 2));
  EXPECT_FALSE(lSample.SetAsJson(QStringLiteral("not json")));

  // Accepted: a Z suffix, no fraction, a one-digit fraction (.5 is 500 ms) and an offset. With
  // +02:00 the value stays 13:45:10.500, so the offset is not applied. Rejected: Feb 29 in 2023,
  // hour 25, words and empty text. Each valid value must survive DateTimeToJsonText and back
  // unchanged.
  const struct {
    const char* Text;
    bool Valid;
    TDateTime Value;
  } cDates[] = {
      {"2024-02-29T13:45:10.123Z", true, EncodeDateTime(2024, 2, 29, 13, 45, 10, 123)},
      {"2024-02-29T13:45:10Z", true, EncodeDateTime(2024, 2, 29, 13, 45, 10, 0)},
      {"2024-02-29T13:45:10.5+02:00", true, EncodeDateTime(2024, 2, 29, 13, 45, 10, 500)},
      {"1899-12-30T00:00:00.000Z", true, TDateTime()},
      {"1800-01-01T06:00:00.000Z", true, EncodeDateTime(1800, 1, 1, 6, 0, 0, 0)},
      {"2023-02-29T00:00:00Z", false, {}},
      {"2024-01-01T25:00:00Z", false, {}},
      {"yesterday", false, {}},
      {"", false, {}},
  };
  for (const auto& c : cDates) {
    TDateTime lValue = EncodeDate(2000, 1, 1);
    EXPECT_EQ(JsonTextToDateTime(QString::fromLatin1(c.Text), lValue), c.Valid) << c.Text;
    if (c.Valid) {
      EXPECT_EQ(lValue, c.Value) << c.Text;
      EXPECT_EQ(JsonTextToDateTime(DateTimeToJsonText(lValue), lValue), true);
      EXPECT_EQ(lValue, c.Value) << c.Text;
    }
  }
}

// ToJson's "boom" exception does not escape GetAsJson. It is logged as an error whose sender names
// GetAsJson, and the result is empty text. The capture is created first so it records during the
// call.
TEST(Data, JsonFailureIsLoggedAndGivesNoText) {
  const TLogCapture lLog;
  const TFragile lFragile;
  EXPECT_EQ(lFragile.GetAsJson(), QString());
  ASSERT_TRUE(lLog.Contains(ltError, QStringLiteral("boom")));
  const auto lRecords = lLog.Records();
  EXPECT_TRUE(lRecords.back().FSender.contains(QStringLiteral("GetAsJson")))
      << lRecords.back().FSender.toStdString();
}

} // namespace
