/*
 * Wraps the database connection, query, SQL statement and transaction components with logging and
 * object counting. Each query open or execute and each statement execute goes through RunLogged,
 * which builds a trace of the SQL and parameters. It then gets a transaction from InitTransaction
 * (trying to connect first), runs the step and records its run time and row count. Every pause
 * goes through one replaceable function, which SetPause can swap.
 */
#include "Qel.Shared.IBC.h"

#include "Qel.Rtl.Classes.h"
#include "Qel.Rtl.Exceptions.h"
#include "Qel.Shared.Logging.Statistic.h"
#include "Qel.Shared.Logging.h"

#include <chrono>
#include <thread>

namespace {

// A function-local static, so the default sleep exists on first use; SetPause replaces it in
// place.
std::function<void(int)>& PauseFunction() {
  static std::function<void(int)> lPause = [](int aMilliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(aMilliseconds));
  };
  return lPause;
}

} // namespace

// --- TQelIBCConnection ---------------------------------------------------------------------

TQelIBCConnection::TQelIBCConnection(TComponent* aOwner) : TIBCConnection(aOwner) {
  TLoggingStatisticList::Inc(this);
}

// Closes each dataset and then the connection; any exception is logged and kept inside the
// destructor, so Dec still runs and balances the Inc of the constructor.
TQelIBCConnection::~TQelIBCConnection() {
  try {
    for (int i = 0; i < DataSetCount(); ++i)
      if (TIBCQuery* lDataSet = DataSets(i))
        lDataSet->Close();
    Close();
  } catch (const std::exception& e) {
    TLogging::Add(this, QStringLiteral("Destroy"), e, false);
  }
  TLoggingStatisticList::Dec(this);
}

// Disconnects before setting options so they apply to a fresh attach: manual commit, dialect 3,
// the role (cDefaultRole when aRole is empty), UTF8 with Unicode, no extra params. The result is
// read from Connected(), so a failed connect returns false. aReason is filled only when an
// exception was thrown.
bool TQelIBCConnection::Open(TIBCConnection& aCon, const QString& aRole, QString* aReason) {
  const QString lRole = aRole.isEmpty() ? cDefaultRole : aRole;
  const QString lMethod =
      TLoggingUtils::BuildMethodName(QStringLiteral("Open"), QStringList{lRole});
  const TLogRunTime lRunTime(&aCon, lMethod);
  try {
    aCon.SetConnected(false);
    aCon.SetAutoCommit(false);
    aCon.SetSQLDialect(3);
    aCon.Options().Role = lRole;
    aCon.Options().Charset = QStringLiteral("UTF8");
    aCon.Options().UseUnicode = true;
    aCon.Params().Clear();
    aCon.SetConnected(true);
  } catch (const std::exception& e) {
    TLogging::Add(&aCon, lMethod, e, false);
    if (aReason)
      *aReason = ExceptionMessages(e).join(QStringLiteral(" | ")).simplified();
  }
  const bool lResult = aCon.Connected();
  TLogging::SuccessError(lResult, QStringLiteral("Connected"), &aCon, lMethod);
  return lResult;
}

// --- TQelIBCQuery --------------------------------------------------------------------------

namespace {

// A statement made with a connection as its owner works on that connection; it is counted.
void CommandCreated(TIBCCommand* aCommand, TComponent* aOwner) {
  // An owner that is not a connection leaves the command's connection as it was; the command is
  // counted either way.
  if (auto* lConnection = dynamic_cast<TIBCConnection*>(aOwner))
    aCommand->SetConnection(lConnection);
  TLoggingStatisticList::Inc(aCommand);
}

// A statement that goes rolls back the transaction it owns and still holds active; a
// transaction the caller supplied is left alone.
void CommandDestroying(TIBCCommand* aCommand) {
  TIBCTransaction* lTransaction = aCommand->Transaction();
  try {
    if (lTransaction && lTransaction->Owner() == aCommand && lTransaction->Active())
      lTransaction->Rollback();
  } catch (const std::exception& e) {
    TLogging::Add(aCommand, QStringLiteral("Destroy"), e, false);
  }
  // Runs after the rollback attempt, even when it threw, so every counted command is uncounted.
  TLoggingStatisticList::Dec(aCommand);
}

} // namespace

TQelIBCQuery::TQelIBCQuery(TComponent* aOwner) : TIBCQuery(aOwner) {
  CommandCreated(this, aOwner);
}

TQelIBCQuery::~TQelIBCQuery() {
  CommandDestroying(this);
}

// RunLogged gives the query a transaction before DoInternalOpen and logs RecordCount as the count.
void TQelIBCQuery::InternalOpen() {
  TQelIBCUtils::RunLogged(
      this, QStringLiteral("InternalOpen"), [this] { DoInternalOpen(); },
      [this] { return RecordCount(); });
}

void TQelIBCQuery::InternalExecute(int aIters, int aOffset) {
  TQelIBCUtils::RunLogged(
      this, QStringLiteral("InternalExecute"), [&] { DoInternalExecute(aIters, aOffset); },
      [this] { return RecordCount(); });
}

// --- TQelIBCSql ----------------------------------------------------------------------------

TQelIBCSql::TQelIBCSql(TComponent* aOwner) : TIBCSQL(aOwner) {
  CommandCreated(this, aOwner);
}

TQelIBCSql::~TQelIBCSql() {
  CommandDestroying(this);
}

void TQelIBCSql::Execute() {
  TQelIBCUtils::RunLogged(
      this, QStringLiteral("Execute"), [this] { DoExecute(); }, [this] { return RowsAffected(); });
}

// --- TQelIBCTransaction --------------------------------------------------------------------

TQelIBCTransaction::TQelIBCTransaction(TComponent* aOwner) : TIBCTransaction(aOwner) {
  // The default connection comes from the owner: the connection itself, or the connection of an
  // owning command, which may be null.
  if (auto* lConnection = dynamic_cast<TIBCConnection*>(aOwner))
    SetDefaultConnection(lConnection);
  else if (auto* lCommand = dynamic_cast<TIBCCommand*>(aOwner))
    SetDefaultConnection(lCommand->Connection());
}

// --- TQelIBCUtils --------------------------------------------------------------------------

TIBCTransaction* TQelIBCUtils::InitTransaction(TComponent* aSender, TIBCConnection* aCon,
                                               TIBCTransaction* aTrans) {
  const QString lMethod = QStringLiteral("InitTransaction");
  // Without a sender or connection nothing is created; aTrans is returned as given, possibly null.
  if (!aSender || !aCon) {
    TLogging::Add(nullptr, lMethod, QStringLiteral("Transaction will NOT be created!"), ltExcept);
    return aTrans;
  }
  // Tries stop once connected, and a pause follows every try, the successful one too. When the
  // second try connects, that is two Connect calls and two pauses; an already connected connection
  // gets none.
  for (int lAttempt = 0; !aCon->Connected() && lAttempt < cConnectAttempts; ++lAttempt) {
    try {
      aCon->Connect();
    } catch (const std::exception& e) {
      TLogging::Add(nullptr, lMethod, e, false);
    }
    Pause(cConnectPauseMs);
  }
  // A transaction made here is owned by aSender. A supplied one is kept, but it gets aCon when it
  // has no default connection. Either is started when it is not active.
  TIBCTransaction* lTransaction = aTrans;
  if (!lTransaction) {
    lTransaction = new TQelIBCTransaction(aSender); // owned and freed by aSender
    lTransaction->SetDefaultConnection(aCon);
  }
  if (!lTransaction->DefaultConnection())
    lTransaction->SetDefaultConnection(aCon);
  if (!lTransaction->Active())
    lTransaction->StartTransaction();
  return lTransaction;
}

// Yields an empty string for anything but a command. Otherwise it gives the SQL lines, then a
// blank line, "<PARAMS>" and one "name:value" line per parameter. A value whose conversion throws
// shows the exception text instead.
QString TQelIBCUtils::ObjectToStr(const TObject* aObject) {
  const auto* lCommand = dynamic_cast<const TIBCCommand*>(aObject);
  if (!lCommand)
    return QString();
  TStringList lLines;
  lLines.AddStrings(lCommand->SQL().Lines());
  if (lCommand->ParamCount() > 0) {
    lLines.Add(QString());
    lLines.Add(QStringLiteral("<PARAMS>"));
    for (int i = 0; i < lCommand->ParamCount(); ++i) {
      const TIBCParam* lParam = lCommand->Params().Items(i);
      QString lValue;
      try {
        lValue = lParam->AsString();
      } catch (const Exception& e) {
        lValue = e.Message();
      } catch (const std::exception& e) {
        lValue = QString::fromUtf8(e.what());
      }
      lLines.Add(lParam->Name() + u':' + lValue);
    }
  }
  return lLines.Text();
}

std::function<void(int)> TQelIBCUtils::SetPause(std::function<void(int)> aPause) {
  // The current function is moved out first so it can be returned; passing an empty function makes
  // Pause do nothing.
  std::function<void(int)> lPrevious = std::move(PauseFunction());
  PauseFunction() = std::move(aPause);
  return lPrevious;
}

void TQelIBCUtils::Pause(int aMilliseconds) {
  if (const auto& lPause = PauseFunction())
    lPause(aMilliseconds);
}

void TQelIBCUtils::RunLogged(TIBCCommand* aCommand, const QString& aMethod,
                             const std::function<void()>& aStep,
                             const std::function<int64_t()>& aCount) {
  // Built before the transaction setup and the step, so a failure log carries the SQL and
  // parameters.
  const QString lTrace = ObjectToStr(aCommand);
  // A failed step reports its run time too, with no count.
  TLogRunTime lRunTime(aCommand, aMethod, 0, lTrace);
  aCommand->SetTransaction(
      InitTransaction(aCommand, aCommand->Connection(), aCommand->Transaction()));
  try {
    aStep();
  } catch (const std::exception& e) {
    TLogging::Add(aCommand, aMethod, e, true, lTrace);
  }
  // Reached only when neither the step nor its logging threw; the signed count is cast to unsigned
  // for the run-time log.
  lRunTime.SetCount(static_cast<uint64_t>(aCount()));
}
