/*
 * TIBCQuery runs a statement through TIBCCommand, presents its rows as a dataset and writes edited
 * values back to a table. Activate creates one field per output column and a TRows buffer; rows
 * are taken from the cursor as Next needs them, or all at once with FFetchAll, and each row is
 * stored together with its blobs already read. FieldValue looks first at the edit in progress,
 * then at values posted earlier, and finally at the stored row. Post turns Editing into an UPDATE
 * of the single table the changed columns come from, keyed by RDB$DB_KEY or the primary key, and
 * run through RunInternal in the query's transaction. The values are recorded in Posted only after
 * that statement has succeeded.
 */
#include "Qel.Ibdac.Query.h"

#include "Qel.Ibdac.Internal.h"
#include "Qel.Ibdac.Rows.h"
#include "Qel.Rtl.Exceptions.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <unordered_map>

using namespace Firebird;
using namespace Ibdac;

struct TIBCQuery::TRows {
  TRows(const std::vector<TColumn>& aColumns, unsigned aMessageLength)
      : Store(aColumns, aMessageLength), Message(aMessageLength) {}

  TRowStore Store;
  // The output message each row is fetched into before it is stored.
  std::vector<unsigned char> Message;
  // Slot of each blob column among the blob columns (-1 for the others), and their values.
  std::vector<int> BlobSlot;
  int BlobColumns = 0;
  std::vector<QByteArray> Blobs;
  bool AllFetched = false;
  // Zero-based index of the current row within Store.
  size_t Current = 0;
  // Values written back by Post, per row and column; the edit in progress.
  std::unordered_map<size_t, std::map<int, TVariant>> Posted;
  std::map<int, TVariant> Editing;

  const std::vector<TColumn>& Columns() const { return Store.Columns(); }
  size_t Count() const { return Store.Count(); }
  const QByteArray* Blob(size_t aRow, int aColumn) const {
    const int lSlot = BlobSlot[static_cast<size_t>(aColumn)];
    // Blobs is laid out row by row; e.g. with 2 blob columns, slot 1 of row 3 is at 3*2+1 = 7.
    return lSlot < 0 ? nullptr
                     : &Blobs[aRow * static_cast<size_t>(BlobColumns) + static_cast<size_t>(lSlot)];
  }
  // Stores the row in Message together with the contents of its blobs, which aReadBlob reads
  // by their ids; nothing is kept when reading one fails.
  template <typename F> void Keep(F&& aReadBlob) {
    // Every blob is read before anything is appended, so a read that throws leaves Store and Blobs
    // exactly as they were.
    std::vector<QByteArray> lBlobs(static_cast<size_t>(BlobColumns));
    for (size_t c = 0; c < BlobSlot.size() && BlobColumns > 0; ++c) {
      if (BlobSlot[c] < 0)
        continue;
      const TColumn& lColumn = Columns()[c];
      int16_t lNull = 0;
      std::memcpy(&lNull, Message.data() + lColumn.NullOffset, sizeof lNull);
      // A null blob is skipped and keeps an empty QByteArray in its slot.
      if (lNull != 0)
        continue;
      ISC_QUAD lId;
      std::memcpy(&lId, Message.data() + lColumn.Offset, sizeof lId);
      lBlobs[static_cast<size_t>(BlobSlot[c])] = aReadBlob(lId);
    }
    Store.Append(Message.data());
    // Each row adds exactly BlobColumns entries, nulls included, which keeps the index formula in
    // Blob valid.
    for (QByteArray& lBlob : lBlobs)
      Blobs.push_back(std::move(lBlob));
  }
};

namespace {

TFieldType FieldTypeOf(const TColumn& c) {
  switch (c.Type) {
  case SQL_TEXT:
  case SQL_VARYING:
    return ftString;
  case SQL_SHORT:
    // Scaled integers become BCD; e.g. a NUMERIC(9,2), held as SQL_LONG with scale -2, gives
    // ftBCD.
    return c.Scale ? ftBCD : ftSmallint;
  case SQL_LONG:
    return c.Scale ? ftBCD : ftInteger;
  case SQL_INT64:
    return c.Scale ? ftBCD : ftLargeint;
  case SQL_FLOAT:
  case SQL_DOUBLE:
  case SQL_D_FLOAT:
    return ftFloat;
  case SQL_BOOLEAN:
    return ftBoolean;
  case SQL_TYPE_DATE:
    return ftDate;
  case SQL_TYPE_TIME:
    return ftTime;
  case SQL_TIMESTAMP:
    return ftDateTime;
  case SQL_BLOB:
    // Blob subtype 1 gives ftMemo; every other subtype gives ftBlob.
    return c.SubType == 1 ? ftMemo : ftBlob;
  default:
    return ftUnknown;
  }
}

// A blob of the row just fetched, read in the transaction the query runs in.
QByteArray ReadBlobOf(const TIBCQuery& aQuery, const ISC_QUAD& aId) {
  // Reads through the connection's attachment and the transaction in RunningIn, so it is only used
  // while the query is running in one.
  return ReadBlob(aQuery.Connection()->Impl().Attachment.get(),
                  aQuery.Impl().RunningIn->Impl().Handle.get(), aId);
}

int FieldSizeOf(const TColumn& c) {
  if (c.Type != SQL_TEXT && c.Type != SQL_VARYING)
    return 0;
  // Only text columns have a size; for character set 4 the byte length is divided by four (e.g. 40
  // gives 10), for other sets it is kept as it is.
  return static_cast<int>(c.CharSet == 4 ? c.Length / 4 : c.Length);
}

QString QuoteName(const QString& aName) {
  QString lName = aName;
  // Embedded quotes are doubled: a"b becomes "a""b".
  return u'"' + lName.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// Runs one statement of our own; calls aOnRow for each row of a cursor. The rows affected.
template <typename F>
uint64_t RunInternal(IAttachment* aAttachment, ITransaction* aTransaction, unsigned aDialect,
                     const QString& aSql, const std::vector<TBindValue>& aValues, F&& aOnRow) {
  const QByteArray lSql = ToUtf8(aSql);
  TRef<IStatement> lStatement(Call([&](ThrowStatusWrapper* s) {
    return aAttachment->prepare(s, aTransaction, static_cast<unsigned>(lSql.size()),
                                lSql.constData(), aDialect, IStatement::PREPARE_PREFETCH_METADATA);
  }));
  TRef<IMessageMetadata> lInMeta(
      Call([&](ThrowStatusWrapper* s) { return lStatement->getInputMetadata(s); }));
  TRef<IMessageMetadata> lOutMeta(
      Call([&](ThrowStatusWrapper* s) { return lStatement->getOutputMetadata(s); }));
  TInputMessage lInput;
  lInput.Build(aAttachment, aTransaction, lInMeta.get(), aValues);
  // Metadata built by TInputMessage takes precedence over the statement's own input metadata.
  IMessageMetadata* lUsedIn = lInput.Metadata() ? lInput.Metadata() : lInMeta.get();
  const std::vector<TColumn> lColumns = DescribeColumns(lOutMeta.get());
  const unsigned lLength =
      Call([&](ThrowStatusWrapper* s) { return lOutMeta->getMessageLength(s); });
  std::vector<unsigned char> lRow(lLength);
  const bool lCursor = Call([&](ThrowStatusWrapper* s) {
    return (lStatement->getFlags(s) & IStatement::FLAG_HAS_CURSOR) != 0;
  });
  // Without a cursor, the statement runs once and the number of affected records is returned.
  if (!lCursor) {
    return Call([&](ThrowStatusWrapper* s) {
      lStatement->execute(s, aTransaction, lUsedIn, lInput.Buffer(), lOutMeta.get(),
                          lRow.empty() ? nullptr : lRow.data());
      return static_cast<uint64_t>(lStatement->getAffectedRecords(s));
    });
  }
  TRef<IResultSet> lCursorRef(Call([&](ThrowStatusWrapper* s) {
    return lStatement->openCursor(s, aTransaction, lUsedIn, lInput.Buffer(), lOutMeta.get(), 0);
  }));
  // Each row is fetched into the same buffer, so aOnRow must take what it needs before returning;
  // with a cursor, the function returns 0.
  while (Call([&](ThrowStatusWrapper* s) { return lCursorRef->fetchNext(s, lRow.data()); }) ==
         IStatus::RESULT_OK)
    aOnRow(lColumns, lRow.data());
  lCursorRef.End([](IResultSet* c, ThrowStatusWrapper* s) { c->close(s); });
  return 0;
}

} // namespace

TIBCQuery::TIBCQuery(TComponent* aOwner) : TIBCCommand(aOwner) {}

TIBCQuery::~TIBCQuery() {
  Deactivate();
}

void TIBCQuery::SetActive(bool aValue) {
  if (aValue == Active())
    return;
  if (aValue) {
    InternalOpen();
    return;
  }
  // The dataset is cleared before the cursor is closed; an error from the close is passed to
  // CheckLost and not raised.
  Deactivate();
  try {
    Impl().Cursor.End([](IResultSet* c, ThrowStatusWrapper* s) { c->close(s); });
  } catch (const EIBCError& e) {
    CheckLost(e);
  }
}

void TIBCQuery::Execute() {
  // Any open result is closed before the statement runs again.
  Close();
  InternalExecute(1, 0);
}

void TIBCQuery::InternalOpen() {
  DoInternalOpen();
}

void TIBCQuery::InternalExecute(int aIters, int aOffset) {
  DoInternalExecute(aIters, aOffset);
}

void TIBCQuery::DoInternalOpen() {
  if (Active())
    return;
  Prepare();
  // A statement with neither a cursor nor output columns cannot be opened as a dataset.
  if (!Impl().HasCursor && Impl().Outputs.empty())
    throw EDatabaseError(QStringLiteral("The statement returns no rows; use Execute"));
  DoInternalExecute(1, 0);
}

void TIBCQuery::DoInternalExecute(int aIters, int aOffset) {
  // Only a single run without offset is supported; any other combination throws.
  if (aIters != 1 || aOffset != 0)
    throw EArgumentException(
        QStringLiteral("Batch execution is not supported (Iters %1, Offset %2)")
            .arg(aIters)
            .arg(aOffset));
  Deactivate();
  // The callback activates when there are output columns; Activate, finding no cursor, then takes
  // the single row from SingletonRow. With a cursor, rows are read from it after the statement has
  // run.
  const bool lCursor = ExecuteStatement([this] {
    if (!Impl().Outputs.empty())
      Activate();
  });
  if (lCursor)
    Activate();
}

void TIBCQuery::Activate() {
  TImpl& i = Impl();
  // FFields was cleared by Deactivate beforehand, so the fields are built afresh for these
  // columns.
  FRows = std::make_unique<TRows>(i.Outputs, i.OutLength);
  TRows& r = *FRows;
  r.BlobSlot.assign(r.Columns().size(), -1);
  for (size_t c = 0; c < r.Columns().size(); ++c) {
    const TColumn& lColumn = r.Columns()[c];
    if (lColumn.Type == SQL_BLOB)
      r.BlobSlot[c] = r.BlobColumns++;
    FFields.push_back(std::make_unique<TIBCField>(this, static_cast<int>(c), lColumn.Name,
                                                  FieldTypeOf(lColumn), FieldSizeOf(lColumn)));
  }
  FState = dsBrowse;
  if (!i.Cursor) {
    // The single output row of a statement without cursor.
    r.Message = i.SingletonRow;
    r.Keep([&](const ISC_QUAD& aId) { return ReadBlobOf(*this, aId); });
    r.AllFetched = true;
  } else {
    // Only the first row is read now, unless FFetchAll asks for every row.
    FetchRows(FFetchAll ? SIZE_MAX : 1);
  }
  FBof = true;
  // An empty result is at Eof as soon as it opens.
  FEof = r.Count() == 0;
}

void TIBCQuery::Deactivate() {
  FState = dsInactive;
  FEof = true;
  FBof = true;
  FFields.clear();
  FRows.reset();
}

// Returns whether at least one new row was stored; it returns false once every row has been
// fetched or when there is no cursor.
bool TIBCQuery::FetchRows(size_t aMax) {
  TRows& r = *FRows;
  TImpl& i = Impl();
  if (r.AllFetched || !i.Cursor)
    return false;
  size_t lFetched = 0;
  bool lEnd = false;
  try {
    // One status for the whole run of fetches.
    Call([&](ThrowStatusWrapper* s) {
      while (lFetched < aMax) {
        if (i.Cursor->fetchNext(s, r.Message.data()) != IStatus::RESULT_OK) {
          lEnd = true;
          return;
        }
        r.Keep([&](const ISC_QUAD& aId) { return ReadBlobOf(*this, aId); });
        ++lFetched;
      }
    });
    // Reaching the end closes the cursor, so later calls return at once.
    if (lEnd) {
      r.AllFetched = true;
      i.Cursor.End([](IResultSet* c, ThrowStatusWrapper* s) { c->close(s); });
    }
  } catch (const EIBCError& e) {
    // After a failed fetch the result is treated as complete, so no further fetch is attempted on
    // that cursor; the error is still raised.
    r.AllFetched = true;
    CheckLost(e);
    throw;
  }
  return lFetched > 0;
}

void TIBCQuery::CheckActive() const {
  if (!Active())
    throw EDatabaseError(
        QStringLiteral("%1: the query is not open").arg(Name().isEmpty() ? ClassName() : Name()));
}

void TIBCQuery::Next() {
  CheckActive();
  // A pending edit is posted before moving; if the post throws, the current row stays where it
  // was.
  if (FState == dsEdit)
    Post();
  TRows& r = *FRows;
  if (FEof)
    return;
  // Moves to a row that is already stored, or fetches one more; e.g. with 3 rows stored, all
  // fetched and Current at 2, FetchRows returns false and Eof is set while Current stays at 2.
  if (r.Current + 1 < r.Count() || FetchRows(1)) {
    ++r.Current;
    FBof = false;
  } else {
    FEof = true;
  }
}

void TIBCQuery::First() {
  CheckActive();
  if (FState == dsEdit)
    Post();
  // The fetched rows are kept, so going back to the first row needs no new fetch.
  FRows->Current = 0;
  FBof = true;
  FEof = FRows->Count() == 0;
}

int TIBCQuery::RecordCount() const {
  return FRows ? static_cast<int>(FRows->Count()) : 0;
}

int TIBCQuery::RecNo() const {
  // One-based, and 0 when there is no row.
  return (FRows && FRows->Count() > 0) ? static_cast<int>(FRows->Current) + 1 : 0;
}

TIBCField* TIBCQuery::Fields(int aIndex) const {
  if (aIndex < 0 || aIndex >= FieldCount())
    throw ERangeError(QStringLiteral("Field index out of bounds (%1)").arg(aIndex));
  return FFields[static_cast<size_t>(aIndex)].get();
}

TIBCField* TIBCQuery::FindField(const QString& aName) const {
  for (const auto& lField : FFields)
    if (lField->FieldName().compare(aName, Qt::CaseInsensitive) == 0)
      return lField.get();
  return nullptr;
}

TIBCField* TIBCQuery::FieldByName(const QString& aName) const {
  TIBCField* lField = FindField(aName);
  if (!lField)
    throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(aName));
  return lField;
}

TVariant TIBCQuery::FieldValue(int aIndex) const {
  CheckActive();
  const TRows& r = *FRows;
  // With no rows, every field reads as Null.
  if (r.Count() == 0)
    return TVariant::Null();
  if (FState == dsEdit)
    if (const auto lEdited = r.Editing.find(aIndex); lEdited != r.Editing.end())
      return lEdited->second;
  if (!r.Posted.empty())
    if (const auto lRow = r.Posted.find(r.Current); lRow != r.Posted.end())
      if (const auto lPosted = lRow->second.find(aIndex); lPosted != lRow->second.end())
        return lPosted->second;
  return r.Store.Value(r.Current, static_cast<size_t>(aIndex), r.Blob(r.Current, aIndex));
}

void TIBCQuery::SetFieldValue(int aIndex, const TVariant& aValue) {
  if (FState != dsEdit)
    throw EDatabaseError(QStringLiteral("%1: the query is not in edit mode")
                             .arg(Name().isEmpty() ? ClassName() : Name()));
  // Setting the same field again replaces its earlier pending value.
  FRows->Editing[aIndex] = aValue;
}

void TIBCQuery::Edit() {
  CheckActive();
  if (FState == dsEdit)
    return;
  // An empty result has no current row to edit.
  if (FRows->Count() == 0)
    throw EDatabaseError(QStringLiteral("Cannot edit an empty result"));
  FState = dsEdit;
}

void TIBCQuery::Cancel() {
  if (FState != dsEdit)
    return;
  FRows->Editing.clear();
  FState = dsBrowse;
}

void TIBCQuery::Post() {
  if (FState != dsEdit)
    throw EDatabaseError(QStringLiteral("%1: the query is not in edit mode")
                             .arg(Name().isEmpty() ? ClassName() : Name()));
  TRows& r = *FRows;
  // When the write fails, the exception leaves Editing and dsEdit untouched, so the edit can be
  // corrected or cancelled.
  if (!r.Editing.empty())
    WriteBack();
  for (auto& [lIndex, lValue] : r.Editing)
    r.Posted[r.Current][lIndex] = lValue;
  r.Editing.clear();
  FState = dsBrowse;
}

// The connection and transaction Post writes through, with the connection's SQL dialect.
struct TIBCQuery::TWriteTarget {
  IAttachment* Attachment = nullptr;
  ITransaction* Transaction = nullptr;
  unsigned Dialect = 0;
};

void TIBCQuery::WriteBack() {
  // The table is worked out first, then the target (which may start a transaction), and then the
  // key columns, which may need a query in that transaction.
  const QString lTable = EditedTable();
  const TWriteTarget lTarget = WriteTarget();
  UpdateRow(lTable, KeyColumns(lTable, lTarget), lTarget);
}

QString TIBCQuery::EditedTable() const {
  const TRows& r = *FRows;
  QString lRelation;
  for (const auto& [lIndex, lValue] : r.Editing) {
    const TColumn& c = r.Columns()[static_cast<size_t>(lIndex)];
    // Every changed column must map to a table column, and all of them must come from the same
    // table.
    if (c.Relation.isEmpty() || c.Field.isEmpty())
      throw EDatabaseError(
          QStringLiteral("Field '%1' is no table column and cannot be written").arg(c.Name));
    if (!lRelation.isEmpty() && lRelation != c.Relation)
      throw EDatabaseError(QStringLiteral("Changed fields come from more than one table"));
    lRelation = c.Relation;
  }
  return lRelation;
}

TIBCQuery::TWriteTarget TIBCQuery::WriteTarget() const {
  TIBCConnection* lConnection = CheckConnection();
  if (!lConnection->Connected())
    throw EDatabaseError(QStringLiteral("Connection is not open"));
  // Writes go through the transaction the query ran in, otherwise through the one it uses; that
  // transaction is tied to this connection and started when needed.
  TIBCTransaction* lTransaction = Impl().RunningIn ? Impl().RunningIn : UsedTransaction();
  if (!lTransaction->DefaultConnection())
    lTransaction->SetDefaultConnection(lConnection);
  if (!lTransaction->Active())
    lTransaction->StartTransaction();
  return {lConnection->Impl().Attachment.get(), lTransaction->Impl().Handle.get(),
          static_cast<unsigned>(lConnection->SQLDialect())};
}

std::vector<int> TIBCQuery::KeyColumns(const QString& aTable, const TWriteTarget& aTarget) const {
  const std::vector<TColumn>& lColumns = FRows->Columns();
  std::vector<int> lKey;
  for (size_t c = 0; c < lColumns.size(); ++c)
    if (lColumns[c].Relation == aTable && lColumns[c].Field == QLatin1String("DB_KEY"))
      lKey = {static_cast<int>(c)};
  if (!lKey.empty())
    return lKey;
  QStringList lKeyFields;
  // Reads the primary key columns of the table from the system tables, in the order they have in
  // the key.
  RunInternal(aTarget.Attachment, aTarget.Transaction, aTarget.Dialect,
              QStringLiteral("SELECT TRIM(s.RDB$FIELD_NAME) FROM RDB$RELATION_CONSTRAINTS c "
                             "JOIN RDB$INDEX_SEGMENTS s ON s.RDB$INDEX_NAME = c.RDB$INDEX_NAME "
                             "WHERE c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' AND "
                             "c.RDB$RELATION_NAME = ? ORDER BY s.RDB$FIELD_POSITION"),
              {TBindValue{TVariant(aTable)}},
              [&](const std::vector<TColumn>& aColumns, const unsigned char* aRow) {
                lKeyFields.append(DecodeValue(aColumns[0], aRow, nullptr).AsString());
              });
  for (const QString& lName : lKeyFields)
    for (size_t c = 0; c < lColumns.size(); ++c)
      if (lColumns[c].Relation == aTable && lColumns[c].Field == lName) {
        lKey.push_back(static_cast<int>(c));
        break;
      }
  // Every primary key column must be among the selected columns; e.g. with a key (A, B) and only A
  // selected, the sizes 1 and 2 differ and an error is raised.
  if (lKeyFields.isEmpty() || lKey.size() != static_cast<size_t>(lKeyFields.size()))
    throw EDatabaseError(QStringLiteral("Cannot write the row back to %1: select RDB$DB_KEY or "
                                        "its primary key columns")
                             .arg(aTable));
  return lKey;
}

void TIBCQuery::UpdateRow(const QString& aTable, const std::vector<int>& aKey,
                          const TWriteTarget& aTarget) const {
  const TRows& r = *FRows;
  QStringList lSets;
  QStringList lWheres;
  std::vector<TBindValue> lValues;
  // Editing is a map ordered by column index, so the SET placeholders and their values line up;
  // the key values follow in the same order as the WHERE placeholders.
  for (const auto& [lIndex, lValue] : r.Editing) {
    lSets.append(QuoteName(r.Columns()[static_cast<size_t>(lIndex)].Field) +
                 QStringLiteral(" = ?"));
    lValues.push_back({lValue});
  }
  const auto lPosted = r.Posted.find(r.Current);
  // Key values go back byte for byte as they came, from the row laid out as its message.
  const std::vector<unsigned char> lKeyRow = r.Store.Message(r.Current);
  for (int lIndex : aKey) {
    const TColumn& c = r.Columns()[static_cast<size_t>(lIndex)];
    lWheres.append(
        (c.Field == QLatin1String("DB_KEY") ? QStringLiteral("RDB$DB_KEY") : QuoteName(c.Field)) +
        QStringLiteral(" = ?"));
    // A key changed by an earlier Post is looked up by its new value.
    if (lPosted != r.Posted.end() && lPosted->second.count(lIndex))
      lValues.push_back({lPosted->second.at(lIndex)});
    else
      lValues.push_back({TVariant(), &c, lKeyRow.data()});
  }
  // Example: UPDATE "T" SET "NAME" = ? WHERE RDB$DB_KEY = ?.
  const QString lSql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                           .arg(QuoteName(aTable), lSets.join(QStringLiteral(", ")),
                                lWheres.join(QStringLiteral(" AND ")));
  uint64_t lAffected = 0;
  try {
    lAffected = RunInternal(aTarget.Attachment, aTarget.Transaction, aTarget.Dialect, lSql, lValues,
                            [](const std::vector<TColumn>&, const unsigned char*) {});
  } catch (const EIBCError& e) {
    CheckLost(e);
    throw;
  }
  // An UPDATE has no cursor, so RunInternal returns the affected count here; a count of 0 means
  // the key no longer matches any row.
  if (lAffected == 0)
    throw EDatabaseError(QStringLiteral("The row to write back was not found in %1").arg(aTable));
}

void TIBCQuery::ReleaseHandles(bool aGone) {
  // The stored rows and fields go first, then the statement handles in TIBCCommand.
  Deactivate();
  TIBCCommand::ReleaseHandles(aGone);
}

void TIBCQuery::TransactionEnding() {
  // No more rows are fetched once the transaction ends; the rows already stored can still be
  // browsed.
  if (FRows)
    FRows->AllFetched = true;
  TIBCCommand::TransactionEnding();
}

void TIBCQuery::SQLChanged() {
  // A changed SQL text invalidates the current result and its fields.
  Deactivate();
  TIBCCommand::SQLChanged();
}
