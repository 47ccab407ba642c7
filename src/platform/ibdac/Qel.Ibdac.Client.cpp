/*
 * Bridges the Firebird client API and the library's value types: it turns status vectors into
 * EIBCError, decodes the columns of a fetched row out of a message buffer into TVariant values,
 * reads and writes blobs in segments, and builds input messages for statement parameters.
 * DescribeColumns reads metadata into TColumn records, whose offsets DecodeValue and
 * TInputMessage::Build both rely on. Build first derives a message layout from the statement's
 * input metadata and the bound values, then fills a zeroed buffer by that layout, creating blobs
 * in the given transaction as it goes. Each API call runs inside Call with a ThrowStatusWrapper.
 */
#include "Qel.Ibdac.Client.h"

#include <QStringDecoder>

#include <ibase.h>
#include <iberror.h>

#include <array>
#include <cmath>
#include <cstring>

using namespace Firebird;

// Errors after which the attachment is no longer usable: network failures, shutdown and an invalid
// database handle. isc_shutdown and isc_att_shutdown count both here and in IsDatabaseShutdown.
bool EIBCError::IsConnectionLost() const {
  switch (FErrorCode) {
  case isc_network_error:
  case isc_net_read_err:
  case isc_net_write_err:
  case isc_conn_lost:
  case isc_lost_db_connection:
  case isc_shutdown:
  case isc_att_shutdown:
  case isc_bad_db_handle:
    return true;
  default:
    return false;
  }
}

// Also true for isc_shutinprog, a shutdown still in progress, which IsConnectionLost does not
// count.
bool EIBCError::IsDatabaseShutdown() const {
  return FErrorCode == isc_shutdown || FErrorCode == isc_att_shutdown ||
         FErrorCode == isc_shutinprog;
}

namespace Ibdac {

namespace {

// memcpy avoids relying on the alignment of aAt or on aliasing rules; byte order is the machine's
// own, as in the message buffers.
template <typename T> T Read(const unsigned char* aAt) {
  T lValue;
  std::memcpy(&lValue, aAt, sizeof(T));
  return lValue;
}

template <typename T> void Write(unsigned char* aAt, const T& aValue) {
  std::memcpy(aAt, &aValue, sizeof(T));
}

// Character set number given to every UTF-8 text parameter built here.
constexpr unsigned cCharSetUtf8 = 4;
// Upper bound for a text parameter sent as VARYING; longer text throws in WireTypeOf.
constexpr unsigned cMaxVarChar = 32765;

// With value 12345 and scale -2 the result is 12345 / 10^2 = 123.45 as a double. Scale 0 keeps an
// integer, 64-bit only when aWide (SQL_INT64 columns).
TVariant ScaledValue(int64_t aValue, int aScale, bool aWide) {
  if (aScale == 0)
    return aWide ? TVariant(aValue) : TVariant(static_cast<int32_t>(aValue));
  // Dividing by the power of ten gives the double nearest to the decimal value.
  return TVariant(static_cast<double>(aValue) / std::pow(10.0, -aScale));
}

// Text of a column in character set NONE: the bytes as the writing program left them. Ours
// are UTF-8; bytes that are no UTF-8 come from a Windows program of the family, in its code
// page, so that umlauts stay umlauts.
QString UntaggedText(const char* aData, unsigned aLength) {
  // Stateless, so hasError reflects this one buffer only.
  QStringDecoder lUtf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString lText = lUtf8(QByteArrayView(aData, aLength));
  if (!lUtf8.hasError())
    return lText;
  // Falls back to Latin-1 when no windows-1252 codec is available.
  QStringDecoder lWindows("windows-1252");
  return lWindows.isValid() ? QString(lWindows(QByteArrayView(aData, aLength)))
                            : QString::fromLatin1(aData, aLength);
}

QString TextOf(const char* aData, unsigned aLength, unsigned aCharSet) {
  // OCTETS passes bytes through; NONE carries no character set of its own; everything else
  // arrives in the connection's character set, UTF-8.
  constexpr unsigned cCharSetNone = 0;
  constexpr unsigned cCharSetOctets = 1;
  // Latin-1 maps each byte to one character, so binary content keeps its length.
  if (aCharSet == cCharSetOctets)
    return QString::fromLatin1(aData, aLength);
  if (aCharSet == cCharSetNone)
    return UntaggedText(aData, aLength);
  return QString::fromUtf8(aData, aLength);
}

} // namespace

IMaster* Master() {
  // Fetched once on first use; the static local's initialization is thread-safe.
  static IMaster* const cMaster = fb_get_master_interface();
  return cMaster;
}

IUtil* Util() {
  return Master()->getUtilInterface();
}

EIBCError ErrorFromStatus(const IStatus* aStatus) {
  std::array<char, 2048> lBuffer{};
  auto* lStatus = const_cast<IStatus*>(aStatus); // formatStatus does not change it
  // One byte less than the buffer is passed, so the zero-filled last byte always ends the text.
  Util()->formatStatus(lBuffer.data(), static_cast<unsigned>(lBuffer.size() - 1), lStatus);
  const intptr_t* lErrors = lStatus->getErrors();
  // The error code is the first GDS code only when the vector starts with isc_arg_gds; otherwise
  // 0.
  const intptr_t lCode = (lErrors && lErrors[0] == isc_arg_gds) ? lErrors[1] : 0;
  return EIBCError(QString::fromUtf8(lBuffer.data()).trimmed(), lCode);
}

TDateTime FromIscDate(ISC_DATE aDate) {
  // Shifts the day count by cIscDateOffset, then converts whole days to milliseconds.
  return TDateTime::FromMSecs((static_cast<int64_t>(aDate) - cIscDateOffset) *
                              TDateTime::cMSecsPerDay);
}

TDateTime FromIscTime(ISC_TIME aTime) {
  // ISC_TIME counts ten-thousandths of a second: 36000000 (one hour) becomes 3600000 ms; anything
  // finer than a millisecond is truncated.
  return TDateTime::FromMSecs(static_cast<int64_t>(aTime) / 10);
}

TDateTime FromIscTimestamp(const ISC_TIMESTAMP& aStamp) {
  return FromIscDate(aStamp.timestamp_date) + FromIscTime(aStamp.timestamp_time);
}

ISC_DATE ToIscDate(TDateTime aValue) {
  return static_cast<ISC_DATE>(aValue.Day() + cIscDateOffset);
}

ISC_TIME ToIscTime(TDateTime aValue) {
  // Inverse of FromIscTime; the result always ends in a zero digit.
  return static_cast<ISC_TIME>(aValue.MSecOfDay() * 10);
}

QByteArray ToUtf8(const QString& aText) {
  return aText.toUtf8();
}

std::vector<TColumn> DescribeColumns(IMessageMetadata* aMeta) {
  std::vector<TColumn> lColumns;
  // Null metadata yields no columns.
  if (!aMeta)
    return lColumns;
  Call([&](ThrowStatusWrapper* s) {
    const unsigned lCount = aMeta->getCount(s);
    lColumns.reserve(lCount);
    for (unsigned i = 0; i < lCount; ++i) {
      TColumn c;
      c.Name = QString::fromUtf8(aMeta->getAlias(s, i));
      c.Field = QString::fromUtf8(aMeta->getField(s, i));
      c.Relation = QString::fromUtf8(aMeta->getRelation(s, i));
      // Clears the low bit, which marks a nullable type, so Type compares directly with SQL_
      // constants; Build sets it again with | 1u.
      c.Type = aMeta->getType(s, i) & ~1u;
      c.SubType = aMeta->getSubType(s, i);
      c.Length = aMeta->getLength(s, i);
      c.Scale = aMeta->getScale(s, i);
      c.CharSet = aMeta->getCharSet(s, i);
      c.Offset = aMeta->getOffset(s, i);
      c.NullOffset = aMeta->getNullOffset(s, i);
      lColumns.push_back(std::move(c));
    }
  });
  return lColumns;
}

TVariant DecodeValue(const TColumn& c, const unsigned char* aRow, const QByteArray* aBlob) {
  // Every value has a 16-bit null indicator at NullOffset; any nonzero value means NULL.
  if (Read<int16_t>(aRow + c.NullOffset) != 0)
    return TVariant::Null();
  const unsigned char* lAt = aRow + c.Offset;
  // A VARYING value is a 16-bit byte count followed by the bytes.
  if (c.Type == SQL_VARYING)
    return DecodeData(c, lAt + 2, Read<uint16_t>(lAt), aBlob);
  return DecodeData(c, lAt, c.Length, aBlob);
}

TVariant DecodeData(const TColumn& c, const unsigned char* aAt, unsigned aTextLength,
                    const QByteArray* aBlob) {
  switch (c.Type) {
  case SQL_TEXT:
    // Fixed-length text comes padded with blanks.
    while (aTextLength > 0 && aAt[aTextLength - 1] == ' ')
      --aTextLength;
    return TextOf(reinterpret_cast<const char*>(aAt), aTextLength, c.CharSet);
  case SQL_VARYING:
    return TextOf(reinterpret_cast<const char*>(aAt), aTextLength, c.CharSet);
  case SQL_SHORT:
    return ScaledValue(Read<int16_t>(aAt), c.Scale, false);
  case SQL_LONG:
    return ScaledValue(Read<int32_t>(aAt), c.Scale, false);
  case SQL_INT64:
    return ScaledValue(Read<int64_t>(aAt), c.Scale, true);
  case SQL_FLOAT:
    return static_cast<double>(Read<float>(aAt));
  case SQL_DOUBLE:
  case SQL_D_FLOAT:
    return Read<double>(aAt);
  case SQL_TYPE_DATE:
    return FromIscDate(Read<ISC_DATE>(aAt));
  case SQL_TYPE_TIME:
    return FromIscTime(Read<ISC_TIME>(aAt));
  case SQL_TIMESTAMP:
    return FromIscTimestamp(Read<ISC_TIMESTAMP>(aAt));
  case SQL_BOOLEAN:
    return *aAt != 0;
  case SQL_BLOB:
    // Blob content is read separately (see ReadBlob) and passed in; without it the value is Null.
    // Subtype 1 is decoded as UTF-8, any other subtype as Latin-1 bytes.
    if (!aBlob)
      return TVariant::Null();
    return c.SubType == 1 ? QString::fromUtf8(*aBlob) : QString::fromLatin1(*aBlob);
  case SQL_NULL:
    return TVariant::Null();
  default:
    throw EDatabaseError(QStringLiteral("Column '%1' has a data type that is not supported (%2)")
                             .arg(c.Name)
                             .arg(c.Type));
  }
}

// Reads in segments of up to 32768 bytes. RESULT_SEGMENT means a piece that did not fit and is
// appended like a whole one; any other non-OK code, such as the end of the blob, stops the loop.
QByteArray ReadBlob(IAttachment* aAttachment, ITransaction* aTransaction, const ISC_QUAD& aBlobId) {
  QByteArray lResult;
  ISC_QUAD lId = aBlobId;
  TRef<IBlob> lBlob(Call([&](ThrowStatusWrapper* s) {
    return aAttachment->openBlob(s, aTransaction, &lId, 0, nullptr);
  }));
  std::array<char, 32768> lSegment{};
  for (;;) {
    unsigned lRead = 0;
    const int lResultCode = Call([&](ThrowStatusWrapper* s) {
      return lBlob->getSegment(s, static_cast<unsigned>(lSegment.size()), lSegment.data(), &lRead);
    });
    if (lResultCode != IStatus::RESULT_OK && lResultCode != IStatus::RESULT_SEGMENT)
      break;
    lResult.append(lSegment.data(), lRead);
  }
  lBlob.End([](IBlob* b, ThrowStatusWrapper* s) { b->close(s); });
  return lResult;
}

namespace {

// Creates a blob in aTransaction and writes it in 32768-byte segments: 70000 bytes go as 32768,
// 32768 and 4464. Empty data writes no segment. The returned id is what the message carries.
ISC_QUAD WriteBlob(IAttachment* aAttachment, ITransaction* aTransaction, const QByteArray& aData) {
  ISC_QUAD lId{};
  TRef<IBlob> lBlob(Call([&](ThrowStatusWrapper* s) {
    return aAttachment->createBlob(s, aTransaction, &lId, 0, nullptr);
  }));
  constexpr qsizetype cSegment = 32768;
  for (qsizetype lPos = 0; lPos < aData.size(); lPos += cSegment) {
    const auto lLength = static_cast<unsigned>(std::min(cSegment, aData.size() - lPos));
    Call([&](ThrowStatusWrapper* s) { lBlob->putSegment(s, lLength, aData.constData() + lPos); });
  }
  lBlob.End([](IBlob* b, ThrowStatusWrapper* s) { b->close(s); });
  return lId;
}

// The message type a value travels in, given the parameter's own type.
struct TWireType {
  unsigned Type;
  unsigned Length;
  // SubType and CharSet stay 0 for non-text types.
  int SubType = 0;
  unsigned CharSet = 0;
};

// Chooses by the variant's alternative, not by the parameter's type, leaving conversion to the
// server. A TDateTime follows the parameter only to pick DATE, TIME or TIMESTAMP; text bound to a
// subtype-1 blob is tagged UTF-8.
TWireType WireTypeOf(const TVariant& aValue, const QByteArray& aText, unsigned aParamType,
                     int aParamSubType) {
  const auto& v = aValue.Value();
  if (std::holds_alternative<bool>(v))
    return {SQL_BOOLEAN, 1};
  if (std::holds_alternative<int32_t>(v))
    return {SQL_LONG, 4};
  if (std::holds_alternative<int64_t>(v))
    return {SQL_INT64, 8};
  if (std::holds_alternative<double>(v))
    return {SQL_DOUBLE, 8};
  if (std::holds_alternative<TDateTime>(v)) {
    if (aParamType == SQL_TYPE_DATE)
      return {SQL_TYPE_DATE, 4};
    if (aParamType == SQL_TYPE_TIME)
      return {SQL_TYPE_TIME, 4};
    return {SQL_TIMESTAMP, 8};
  }
  // Text: into a blob parameter as a blob of its own, otherwise as UTF-8 text.
  if (aParamType == SQL_BLOB)
    return {SQL_BLOB, 8, aParamSubType, aParamSubType == 1 ? cCharSetUtf8 : 0};
  if (aText.size() > static_cast<qsizetype>(cMaxVarChar))
    throw EDatabaseError(
        QStringLiteral("A text parameter is longer than %1 bytes").arg(cMaxVarChar));
  // An empty string still declares a length of 1, while its written length prefix stays 0.
  return {SQL_VARYING, static_cast<unsigned>(std::max<qsizetype>(aText.size(), 1)), 0,
          cCharSetUtf8};
}

} // namespace

void TInputMessage::Build(IAttachment* aAttachment, ITransaction* aTransaction,
                          IMessageMetadata* aStatementInput,
                          const std::vector<TBindValue>& aValues) {
  // Cleared first, so an early return or a throw leaves no stale message behind.
  FMeta.Reset();
  FBuffer.clear();
  const std::vector<TColumn> lParams = DescribeColumns(aStatementInput);
  if (lParams.size() != aValues.size())
    throw EDatabaseError(QStringLiteral("The statement expects %1 parameter values, %2 were given")
                             .arg(lParams.size())
                             .arg(aValues.size()));
  // No parameters leaves FMeta null and FBuffer empty.
  if (lParams.empty())
    return;
  // Keeps each text's UTF-8 bytes, so the length declared in the layout matches the bytes written
  // later.
  std::vector<QByteArray> lTexts(aValues.size());
  Call([&](ThrowStatusWrapper* s) {
    TRef<IMetadataBuilder> lBuilder(aStatementInput->getBuilder(s));
    for (unsigned i = 0; i < lParams.size(); ++i) {
      const TBindValue& b = aValues[i];
      TWireType w{lParams[i].Type, lParams[i].Length, lParams[i].SubType, lParams[i].CharSet};
      // A raw column is copied unchanged from another message, type, length and scale included. A
      // null or empty value keeps the parameter's own type.
      if (b.RawColumn)
        w = {b.RawColumn->Type, b.RawColumn->Length, b.RawColumn->SubType, b.RawColumn->CharSet};
      else if (!b.Value.IsNullOrEmpty()) {
        if (std::holds_alternative<QString>(b.Value.Value()))
          lTexts[i] = ToUtf8(std::get<QString>(b.Value.Value()));
        w = WireTypeOf(b.Value, lTexts[i], lParams[i].Type, lParams[i].SubType);
      }
      // The nullable bit is set for every parameter, so any of them can carry NULL.
      lBuilder->setType(s, i, w.Type | 1u);
      lBuilder->setLength(s, i, w.Length);
      lBuilder->setSubType(s, i, w.SubType);
      lBuilder->setCharSet(s, i, w.CharSet);
      lBuilder->setScale(s, i, b.RawColumn ? b.RawColumn->Scale : 0);
    }
    FMeta.Reset(lBuilder->getMetadata(s));
  });
  // Offsets are read back from the built metadata, because the builder, not this code, decides the
  // layout.
  const std::vector<TColumn> lWire = DescribeColumns(FMeta.get());
  const unsigned lLength = Call([&](ThrowStatusWrapper* s) { return FMeta->getMessageLength(s); });
  FBuffer.assign(lLength, 0);
  for (size_t i = 0; i < lWire.size(); ++i) {
    const TColumn& c = lWire[i];
    const TBindValue& b = aValues[i];
    unsigned char* lAt = FBuffer.data() + c.Offset;
    if (b.RawColumn) {
      std::memcpy(FBuffer.data() + c.NullOffset, b.RawRow + b.RawColumn->NullOffset, 2);
      // For VARYING the 2-byte length prefix and the full declared length are copied.
      const unsigned lSize = c.Type == SQL_VARYING ? c.Length + 2 : c.Length;
      std::memcpy(lAt, b.RawRow + b.RawColumn->Offset, lSize);
      continue;
    }
    const bool lNull = b.Value.IsNullOrEmpty();
    // -1 marks NULL; the zeroed value bytes stay as they are.
    Write<int16_t>(FBuffer.data() + c.NullOffset, lNull ? -1 : 0);
    if (lNull)
      continue;
    const auto& v = b.Value.Value();
    switch (c.Type) {
    case SQL_BOOLEAN:
      *lAt = std::get<bool>(v) ? 1 : 0;
      break;
    case SQL_LONG:
      Write<int32_t>(lAt, std::get<int32_t>(v));
      break;
    case SQL_INT64:
      Write<int64_t>(lAt, std::get<int64_t>(v));
      break;
    case SQL_DOUBLE:
      Write<double>(lAt, std::get<double>(v));
      break;
    case SQL_TYPE_DATE:
      Write<ISC_DATE>(lAt, ToIscDate(std::get<TDateTime>(v)));
      break;
    case SQL_TYPE_TIME:
      Write<ISC_TIME>(lAt, ToIscTime(std::get<TDateTime>(v)));
      break;
    case SQL_TIMESTAMP:
      Write<ISC_TIMESTAMP>(
          lAt, ISC_TIMESTAMP{ToIscDate(std::get<TDateTime>(v)), ToIscTime(std::get<TDateTime>(v))});
      break;
    case SQL_BLOB:
      // The blob is created and filled now, in aTransaction; only its id goes into the message.
      Write<ISC_QUAD>(lAt, WriteBlob(aAttachment, aTransaction, lTexts[i]));
      break;
    case SQL_VARYING:
      // Fits in 16 bits because WireTypeOf refuses text longer than cMaxVarChar.
      Write<uint16_t>(lAt, static_cast<uint16_t>(lTexts[i].size()));
      std::memcpy(lAt + 2, lTexts[i].constData(), static_cast<size_t>(lTexts[i].size()));
      break;
    default:
      break;
    }
  }
}

} // namespace Ibdac
