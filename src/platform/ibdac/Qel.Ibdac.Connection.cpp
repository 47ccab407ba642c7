/*
 * Opens and closes a Firebird attachment for TIBCConnection and keeps track of the commands,
 * queries and transactions that use it. DoConnect builds the attach parameter buffer from the
 * properties and the Params lines through TDpb, attaches through the dispatcher and records the
 * connection in a process-wide list. DoDisconnect, DropDatabase and ConnectionLost each first
 * release the handles of the registered commands and end or drop the registered transactions, then
 * end or drop the attachment and take the connection off that list. The list is guarded by a mutex
 * and walked by an exit handler that closes each connection still in it. Free notifications keep
 * the three bookkeeping lists from holding components that are being freed.
 */
#include "Qel.Ibdac.Connection.h"

#include "Qel.Ibdac.Internal.h"
#include "Qel.Ibdac.Query.h"

#include <ibase.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

using namespace Firebird;
using namespace Ibdac;

namespace {

// The connections that hold an attachment. A program that ends through exit() (a library
// that gives up, the window system gone) would leave them to Firebird's own exit handler,
// which can spin forever with an embedded attachment still open: they are detached first.
std::mutex& AttachedLock() {
  // Allocated and never freed, so the lock and the list below stay usable from the exit handler
  // whatever static objects have already been destroyed.
  static auto* lLock = new std::mutex;
  return *lLock;
}
std::vector<TIBCConnection*>& Attached() {
  static auto* lList = new std::vector<TIBCConnection*>;
  return *lList;
}

void DetachAllAtExit() {
  // A copy is taken under the lock and closed outside it: Close reaches RemoveAttached, which
  // takes the same non-recursive mutex and would deadlock if the lock were still held.
  std::vector<TIBCConnection*> lOpen;
  {
    const std::lock_guard lLock(AttachedLock());
    lOpen = Attached();
  }
  for (TIBCConnection* lConnection : lOpen) {
    try {
      // Errors of one connection are dropped so that the remaining connections are still closed.
      lConnection->Close();
    } catch (...) {
    }
  }
}

void AddAttached(TIBCConnection* aConnection) {
  // Registered after Firebird's client library has set up its own exit handler, so that it
  // runs before that one.
  static const bool lRegistered = std::atexit(DetachAllAtExit) == 0;
  (void)lRegistered;
  // The static above makes the atexit registration happen on the first attach only, and
  // thread-safely.
  const std::lock_guard lLock(AttachedLock());
  // A connection that reconnects is listed only once.
  if (std::find(Attached().begin(), Attached().end(), aConnection) == Attached().end())
    Attached().push_back(aConnection);
}

void RemoveAttached(TIBCConnection* aConnection) {
  const std::lock_guard lLock(AttachedLock());
  // Removes every occurrence and does nothing when the connection is absent, so the destructor can
  // call it after Close has already done so.
  std::erase(Attached(), aConnection);
}

// The item is compared by address as const void*, so a component that is being freed can be
// removed from lists of derived pointers without a cast.
template <typename T> void Erase(std::vector<T*>& aList, const void* aItem) {
  aList.erase(std::remove(aList.begin(), aList.end(), aItem), aList.end());
}

// Attach parameters that may also come through Params, by their name there.
struct RDpbName {
  const char* Name;
  unsigned char Tag;
  bool IsNumber;
};

// Both "role" and "sql_role_name" map to the same tag; IsNumber decides whether Build writes the
// value as an integer or as text.
constexpr RDpbName cDpbNames[] = {
    {"user_name", isc_dpb_user_name, false},    {"password", isc_dpb_password, false},
    {"role", isc_dpb_sql_role_name, false},     {"sql_role_name", isc_dpb_sql_role_name, false},
    {"lc_ctype", isc_dpb_lc_ctype, false},      {"connect_timeout", isc_dpb_connect_timeout, true},
    {"sql_dialect", isc_dpb_sql_dialect, true},
};

// Matches case-insensitively and returns nullptr for an unknown name, which BuildDpb turns into an
// EDatabaseError.
const RDpbName* FindDpbName(const QString& aName) {
  for (const RDpbName& lEntry : cDpbNames)
    if (aName.compare(QLatin1String(lEntry.Name), Qt::CaseInsensitive) == 0)
      return &lEntry;
  return nullptr;
}

// Collects the attach parameters; a later value of the same tag replaces an earlier one.
class TDpb {
public:
  void Text(unsigned char aTag, const QString& aValue) { Set(aTag, aValue, false); }
  void Number(unsigned char aTag, int aValue) { Set(aTag, QString::number(aValue), true); }
  // Earlier items with the same tag are removed before the new one is appended, so the last value
  // set wins; e.g. a Password property followed by the Params line "password=x" sends only "x".
  void Set(unsigned char aTag, const QString& aValue, bool aIsNumber) {
    std::erase_if(FItems, [&](const TItem& i) { return i.Tag == aTag; });
    FItems.push_back({aTag, aValue, aIsNumber});
  }
  QByteArray Build() const {
    return Call([&](ThrowStatusWrapper* s) {
      TRef<IXpbBuilder> lBuilder(Util()->getXpbBuilder(s, IXpbBuilder::DPB, nullptr, 0));
      for (const TItem& i : FItems) {
        // QString::toInt gives 0 for text that is not a number, so "connect_timeout=abc" is sent
        // as 0.
        if (i.IsNumber)
          lBuilder->insertInt(s, i.Tag, i.Value.toInt());
        else
          lBuilder->insertString(s, i.Tag, i.Value.toUtf8().constData());
      }
      // The buffer is copied into a QByteArray while the builder is still alive.
      return QByteArray(reinterpret_cast<const char*>(lBuilder->getBuffer(s)),
                        static_cast<qsizetype>(lBuilder->getBufferLength(s)));
    });
  }

private:
  struct TItem {
    unsigned char Tag;
    QString Value;
    bool IsNumber;
  };
  std::vector<TItem> FItems;
};

} // namespace

TIBCConnection::TIBCConnection(TComponent* aOwner)
    : TComponent(aOwner), FImpl(std::make_unique<TImpl>()) {
  // The default transaction has no owner; this connection owns it through the unique_ptr and is
  // set as its default connection.
  FDefaultTransaction = std::make_unique<TIBCTransaction>(nullptr);
  FDefaultTransaction->SetDefaultConnection(this);
}

TIBCConnection::~TIBCConnection() {
  // Close runs first so that the commands and transactions are released while the attachment still
  // exists.
  Close();
  RemoveAttached(this);
  // Owned queries and transactions go while this connection is still whole: they unregister.
  DestroyComponents();
  FDefaultTransaction.reset();
}

QString TIBCConnection::ConnectString() const {
  if (FServer.isEmpty())
    return FDatabase;
  // Example: Server "db1/3051" and Database "/data/a.fdb" give "db1/3051:/data/a.fdb"; with an
  // empty Server only the path is used.
  return FServer + u':' + FDatabase;
}

bool TIBCConnection::Connected() const {
  // The open state is nothing more than whether the attachment handle is set.
  return static_cast<bool>(FImpl->Attachment);
}

void TIBCConnection::SetConnected(bool aValue) {
  // Asking for the state the connection is already in does nothing.
  if (aValue == Connected())
    return;
  if (aValue)
    DoConnect();
  else
    DoDisconnect();
}

TIBCQuery* TIBCConnection::DataSets(int aIndex) const {
  if (aIndex < 0 || aIndex >= DataSetCount())
    throw ERangeError(QStringLiteral("Data set index out of bounds (%1)").arg(aIndex));
  return FDataSets[static_cast<size_t>(aIndex)];
}

// Properties go in first and the Params lines after them; because TDpb keeps the last value per
// tag, a Params line overrides the matching property. The dialect is always sent, the timeout only
// when it is positive.
QByteArray TIBCConnection::BuildDpb() const {
  TDpb lDpb;
  if (!FUsername.isEmpty())
    lDpb.Text(isc_dpb_user_name, FUsername);
  if (!FPassword.isEmpty())
    lDpb.Text(isc_dpb_password, FPassword);
  if (!FOptions.Role.isEmpty())
    lDpb.Text(isc_dpb_sql_role_name, FOptions.Role);
  if (!FOptions.Charset.isEmpty())
    lDpb.Text(isc_dpb_lc_ctype, FOptions.Charset);
  lDpb.Number(isc_dpb_sql_dialect, FSQLDialect);
  if (FConnectTimeout > 0)
    lDpb.Number(isc_dpb_connect_timeout, FConnectTimeout);
  for (const QString& lLine : FParams.Lines()) {
    const qsizetype lEq = lLine.indexOf(u'=');
    // A line without '=' takes the whole line as its name and an empty value; e.g. "role" sets an
    // empty role, and blank lines are skipped.
    const QString lName = lLine.left(lEq < 0 ? lLine.size() : lEq).trimmed();
    if (lName.isEmpty())
      continue;
    const RDpbName* lEntry = FindDpbName(lName);
    if (!lEntry)
      throw EDatabaseError(QStringLiteral("Unknown connection parameter '%1'").arg(lName));
    lDpb.Set(lEntry->Tag, lEq < 0 ? QString() : lLine.mid(lEq + 1).trimmed(), lEntry->IsNumber);
  }
  return lDpb.Build();
}

void TIBCConnection::DoConnect() {
  // An empty database is refused before any call into Firebird.
  if (FDatabase.isEmpty())
    throw EDatabaseError(QStringLiteral("No database given"));
  const QByteArray lDpb = BuildDpb();
  const QByteArray lTarget = ConnectString().toUtf8();
  TRef<IProvider> lProvider(Master()->getDispatcher());
  // When the attach fails, Call throws, so the connection is neither marked open nor added to the
  // exit list.
  FImpl->Attachment.Reset(Call([&](ThrowStatusWrapper* s) {
    return lProvider->attachDatabase(s, lTarget.constData(), static_cast<unsigned>(lDpb.size()),
                                     reinterpret_cast<const unsigned char*>(lDpb.constData()));
  }));
  AddAttached(this);
}

void TIBCConnection::DoDisconnect() {
  // Closing must leave the connection closed whatever the server says, so errors of the
  // single steps are dropped; a dead attachment is only released.
  for (TIBCCommand* lCommand : std::vector<TIBCCommand*>(FCommands)) {
    try {
      lCommand->ReleaseHandles(false);
    } catch (const std::exception&) {
      lCommand->ReleaseHandles(true);
    }
  }
  for (TIBCTransaction* lTransaction : std::vector<TIBCTransaction*>(FTransactions)) {
    try {
      if (lTransaction->Active())
        lTransaction->Rollback();
    } catch (const std::exception&) {
      // A rollback that fails leaves the transaction handle dropped rather than still marked
      // active.
      lTransaction->DropHandle();
    }
  }
  try {
    FImpl->Attachment.End([](IAttachment* a, ThrowStatusWrapper* s) { a->detach(s); });
  } catch (const std::exception&) {
  }
  RemoveAttached(this);
}

void TIBCConnection::DropDatabase() {
  if (!Connected())
    throw EDatabaseError(QStringLiteral("The connection is not open"));
  // Same order as DoDisconnect, but any error here propagates and the database is not dropped.
  for (TIBCCommand* lCommand : std::vector<TIBCCommand*>(FCommands))
    lCommand->ReleaseHandles(false);
  for (TIBCTransaction* lTransaction : std::vector<TIBCTransaction*>(FTransactions))
    if (lTransaction->Active())
      lTransaction->Rollback();
  FImpl->Attachment.End([](IAttachment* a, ThrowStatusWrapper* s) { a->dropDatabase(s); });
  RemoveAttached(this);
}

void TIBCConnection::ConnectionLost() {
  // Nothing is sent to the server: commands release with aGone set, transactions drop their
  // handles and the attachment is reset without a detach.
  for (TIBCCommand* lCommand : FCommands)
    lCommand->ReleaseHandles(true);
  for (TIBCTransaction* lTransaction : FTransactions)
    lTransaction->DropHandle();
  FImpl->Attachment.Reset();
  RemoveAttached(this);
}

void TIBCConnection::RegisterCommand(TIBCCommand* aCommand) {
  if (std::find(FCommands.begin(), FCommands.end(), aCommand) != FCommands.end())
    return;
  FCommands.push_back(aCommand);
  // Queries are also kept in FDataSets so that DataSets can index them; a duplicate registration
  // is ignored.
  if (auto* lQuery = dynamic_cast<TIBCQuery*>(aCommand))
    FDataSets.push_back(lQuery);
  // Asks for an opRemove notification when the component is freed, so that Notification can erase
  // it.
  FreeNotification(aCommand);
}

void TIBCConnection::UnregisterCommand(TIBCCommand* aCommand) {
  Erase(FCommands, aCommand);
  Erase(FDataSets, aCommand);
  RemoveFreeNotification(aCommand);
}

void TIBCConnection::RegisterTransaction(TIBCTransaction* aTransaction) {
  if (std::find(FTransactions.begin(), FTransactions.end(), aTransaction) != FTransactions.end())
    return;
  FTransactions.push_back(aTransaction);
  FreeNotification(aTransaction);
}

void TIBCConnection::UnregisterTransaction(TIBCTransaction* aTransaction) {
  Erase(FTransactions, aTransaction);
  RemoveFreeNotification(aTransaction);
}

void TIBCConnection::TransactionEnding(const TIBCTransaction* aTransaction) {
  // Only the commands whose RunningIn is the ending transaction are told.
  for (TIBCCommand* lCommand : FCommands)
    if (lCommand->Impl().RunningIn == aTransaction)
      lCommand->TransactionEnding();
}

bool TIBCConnection::HasOpenCursorIn(const TIBCTransaction* aTransaction) const {
  return std::any_of(FCommands.begin(), FCommands.end(), [&](TIBCCommand* aCommand) {
    // True when some command runs in the transaction and still holds a cursor.
    return aCommand->Impl().RunningIn == aTransaction && aCommand->Impl().Cursor;
  });
}

void TIBCConnection::Notification(TComponent* aComponent, TOperation aOperation) {
  TComponent::Notification(aComponent, aOperation);
  if (aOperation != opRemove)
    return;
  // A component being freed is no longer a command or transaction: compare addresses only.
  Erase(FCommands, aComponent);
  Erase(FDataSets, aComponent);
  Erase(FTransactions, aComponent);
}
