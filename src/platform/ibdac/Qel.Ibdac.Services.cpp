/*
 * Builds Firebird service parameter blocks with the OO API's builder and drives the service
 * manager through them. TIBCService attaches with the user_name and password lines of Params, plus
 * a connect timeout for a remote server, sends start requests and reads their output one line per
 * query. The backup and restore services build their start blocks and run through StartRun and
 * GetNextLine, which keep Eof and, for the embedded engine, point standard input at /dev/null
 * while the run lasts. The configuration service sends property actions and drains their output
 * with WaitForEnd. A failed start or query detaches before the error is rethrown, so Active is
 * false afterwards.
 */
#include "Qel.Ibdac.Services.h"

#include "Qel.Ibdac.Client.h"

#include <ibase.h>

#include <array>
#include <fcntl.h>
#include <unistd.h>

using namespace Firebird;
using namespace Ibdac;

namespace {

// Seconds an attach to a server's service manager may take.
constexpr int cAttachTimeout = 5;

// A parameter block built with the OO API's builder.
class TSpb {
public:
  // The builder of kind aKind (SPB_ATTACH or SPB_START here) starts empty, with no initial buffer.
  explicit TSpb(unsigned aKind) {
    FBuilder.Reset(
        Call([&](ThrowStatusWrapper* s) { return Util()->getXpbBuilder(s, aKind, nullptr, 0); }));
  }
  TSpb& Tag(unsigned char aTag) {
    Call([&](ThrowStatusWrapper* s) { FBuilder->insertTag(s, aTag); });
    return *this;
  }
  TSpb& Text(unsigned char aTag, const QString& aValue) {
    // The UTF-8 copy is held in a named variable so that the pointer handed to insertString stays
    // valid for the call.
    const QByteArray lValue = aValue.toUtf8();
    Call([&](ThrowStatusWrapper* s) { FBuilder->insertString(s, aTag, lValue.constData()); });
    return *this;
  }
  TSpb& Int(unsigned char aTag, int aValue) {
    Call([&](ThrowStatusWrapper* s) { FBuilder->insertInt(s, aTag, aValue); });
    return *this;
  }
  TSpb& Byte(unsigned char aTag, unsigned char aValue) {
    // A one-byte item, used for the shutdown and online mode values.
    Call([&](ThrowStatusWrapper* s) { FBuilder->insertBytes(s, aTag, &aValue, 1); });
    return *this;
  }
  // The QByteArray copies the builder's bytes, so the block outlives the builder.
  QByteArray Buffer() const {
    return Call([&](ThrowStatusWrapper* s) {
      return QByteArray(reinterpret_cast<const char*>(FBuilder->getBuffer(s)),
                        static_cast<qsizetype>(FBuilder->getBufferLength(s)));
    });
  }

private:
  TRef<IXpbBuilder> FBuilder;
};

// The value of a name=value line of Params that the service manager knows.
unsigned char AttachTag(const QString& aName) {
  // Names match without regard to case; any other name raises, so Attach fails before it contacts
  // a server.
  if (aName.compare(QLatin1String("user_name"), Qt::CaseInsensitive) == 0)
    return isc_spb_user_name;
  if (aName.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0)
    return isc_spb_password;
  throw EDatabaseError(QStringLiteral("Unknown service parameter '%1'").arg(aName));
}

// Maps the option to the mode byte; soNormal and any unlisted value give the normal state.
unsigned char ShutdownState(TIBCShutdownOption aOption) {
  switch (aOption) {
  case soMulti:
    return isc_spb_prp_sm_multi;
  case soSingle:
    return isc_spb_prp_sm_single;
  case soFull:
    return isc_spb_prp_sm_full;
  case soNormal:
  default:
    return isc_spb_prp_sm_normal;
  }
}

// Chooses the tag that carries the wait seconds; smForced and any unlisted value give the forced
// shutdown.
unsigned char ShutdownTag(TIBCShutdownMode aMode) {
  switch (aMode) {
  case smDenyTransaction:
    return isc_spb_prp_transactions_shutdown;
  case smDenyAttachment:
    return isc_spb_prp_attachments_shutdown;
  case smForced:
  default:
    return isc_spb_prp_force_shutdown;
  }
}

} // namespace

// The IService reference is null while no attachment is open, which is all that Active tests.
struct TIBCService::TImpl {
  TRef<IService> Service;
};

TIBCService::TIBCService(TComponent* aOwner)
    : TComponent(aOwner), FImpl(std::make_unique<TImpl>()) {}

// Detach swallows errors, so destruction does not throw.
TIBCService::~TIBCService() {
  Detach();
}

QString TIBCService::ServiceManagerName() const {
  const QString lName = QStringLiteral("service_mgr");
  // Server "dbhost" gives "dbhost:service_mgr"; an empty Server gives "service_mgr" alone.
  return FServer.isEmpty() ? lName : FServer + u':' + lName;
}

bool TIBCService::Active() const {
  return static_cast<bool>(FImpl->Service);
}

void TIBCService::Attach() {
  // An open attachment is closed first, so a second Attach replaces it.
  Detach();
  TSpb lSpb(IXpbBuilder::SPB_ATTACH);
  for (const QString& lLine : FParams.Lines()) {
    // Each line is split at its first '=': "password=a=b" gives the name "password" and the value
    // "a=b". A line without '=' is a name with an empty value, and only the name is trimmed.
    const qsizetype lEq = lLine.indexOf(u'=');
    const QString lName = lLine.left(lEq < 0 ? lLine.size() : lEq).trimmed();
    if (!lName.isEmpty())
      lSpb.Text(AttachTag(lName), lEq < 0 ? QString() : lLine.mid(lEq + 1));
  }
  // Only a remote attach gets the connect timeout.
  if (!FServer.isEmpty())
    lSpb.Int(isc_spb_connect_timeout, cAttachTimeout);
  const QByteArray lBuffer = lSpb.Buffer();
  const QByteArray lName = ServiceManagerName().toUtf8();
  TRef<IProvider> lProvider(Master()->getDispatcher());
  // The service is stored only when the attach succeeds, so Active becomes true only then.
  FImpl->Service.Reset(Call([&](ThrowStatusWrapper* s) {
    return lProvider->attachServiceManager(
        s, lName.constData(), static_cast<unsigned>(lBuffer.size()),
        reinterpret_cast<const unsigned char*>(lBuffer.constData()));
  }));
}

void TIBCService::Detach() {
  try {
    FImpl->Service.End([](IService* a, ThrowStatusWrapper* s) { a->detach(s); });
  } catch (const std::exception&) {
    // A dead attachment is only released.
  }
}

void TIBCService::Start(const QByteArray& aSpb) {
  if (!Active())
    throw EDatabaseError(QStringLiteral("The service is not attached"));
  // A refused start closes the attachment before the error is rethrown.
  try {
    Call([&](ThrowStatusWrapper* s) {
      FImpl->Service->start(s, static_cast<unsigned>(aSpb.size()),
                            reinterpret_cast<const unsigned char*>(aSpb.constData()));
    });
  } catch (...) {
    Detach();
    throw;
  }
}

bool TIBCService::ReadLine(QString& aLine) {
  if (!Active())
    throw EDatabaseError(QStringLiteral("The service is not attached"));
  // Each query asks for a single line of output.
  static const unsigned char cReceive[] = {isc_info_svc_line};
  std::array<unsigned char, 16384> lBuffer{};
  // The query repeats while the server answers with "not ready", timeout or truncation items and
  // no line.
  for (;;) {
    try {
      Call([&](ThrowStatusWrapper* s) {
        FImpl->Service->query(s, 0, nullptr, sizeof cReceive, cReceive,
                              static_cast<unsigned>(lBuffer.size()), lBuffer.data());
      });
    } catch (...) {
      Detach();
      throw;
    }
    const unsigned char* lAt = lBuffer.data();
    const unsigned char* const lEnd = lBuffer.data() + lBuffer.size();
    bool lNotReady = false;
    // Walks the tagged items until isc_info_end or the end of the buffer.
    while (lAt < lEnd && *lAt != isc_info_end) {
      const unsigned char lTag = *lAt++;
      if (lTag == isc_info_svc_line) {
        // The line's length is a 2-byte prefix read with isc_portable_integer; an item cut short
        // by the buffer end stops the walk.
        if (lEnd - lAt < 2)
          break;
        const auto lLength = static_cast<unsigned>(isc_portable_integer(lAt, 2));
        lAt += 2;
        if (lLength > static_cast<unsigned>(lEnd - lAt))
          break;
        // A zero-length line marks the end of the output.
        if (lLength == 0)
          return false;
        aLine = QString::fromUtf8(reinterpret_cast<const char*>(lAt), lLength);
        return true;
      }
      // These items carry no line yet; the flag makes the outer loop query again once the walk
      // ends.
      if (lTag == isc_info_data_not_ready || lTag == isc_info_svc_timeout ||
          lTag == isc_info_truncated) {
        lNotReady = true;
        continue;
      }
      break; // an answer that was not asked for ends the reading of this one
    }
    // With neither a line nor a not-ready item, the output counts as ended.
    if (!lNotReady)
      return false;
  }
}

void TIBCService::WaitForEnd() {
  QString lLine;
  // Errors raised by ReadLine pass through, and the attachment is then closed.
  while (ReadLine(lLine)) {
  }
}

// --- backup and restore ------------------------------------------------------------------------

struct TIBCBackupRestoreService::TQuietStdin {
  // Saved is a close-on-exec duplicate of the current standard input, or -1 when there is none.
  // When /dev/null cannot be opened, standard input stays as it was.
  TQuietStdin() : Saved(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)) {
    const int lNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (lNull < 0)
      return;
    ::dup2(lNull, STDIN_FILENO);
    ::close(lNull);
  }
  // Puts the saved descriptor back on standard input; without one, the /dev/null descriptor is
  // closed again.
  ~TQuietStdin() {
    if (Saved >= 0) {
      ::dup2(Saved, STDIN_FILENO);
      ::close(Saved);
    } else {
      ::close(STDIN_FILENO); // there was none
    }
  }
  // Not copyable, so the saved descriptor is restored only once.
  TQuietStdin(const TQuietStdin&) = delete;
  TQuietStdin& operator=(const TQuietStdin&) = delete;

  int Saved;
};

TIBCBackupRestoreService::TIBCBackupRestoreService(TComponent* aOwner) : TIBCService(aOwner) {}

// The attachment is closed before standard input is restored.
TIBCBackupRestoreService::~TIBCBackupRestoreService() {
  Detach();
  RunEnded();
}

void TIBCBackupRestoreService::StartRun(const QByteArray& aSpb) {
  // Clears what a previous run left behind; only the embedded engine (empty Server) gets the quiet
  // standard input.
  RunEnded();
  if (Server().isEmpty())
    FQuietStdin = std::make_unique<TQuietStdin>();
  // On failure standard input is restored and Eof stays true.
  try {
    Start(aSpb);
  } catch (...) {
    RunEnded();
    throw;
  }
  // Eof turns false only after the start succeeded.
  FEof = false;
}

void TIBCBackupRestoreService::RunEnded() {
  FEof = true;
  FQuietStdin.reset();
}

// Once the output has ended, every call returns an empty string without querying.
QString TIBCBackupRestoreService::GetNextLine() {
  QString lLine;
  if (FEof)
    return lLine;
  try {
    if (!ReadLine(lLine)) {
      RunEnded();
      lLine.clear();
    }
  } catch (...) {
    RunEnded();
    throw;
  }
  return lLine;
}

void TIBCBackupService::ServiceStart() {
  // Only a single backup file is put in the block.
  if (BackupFile().Count() != 1)
    throw EDatabaseError(QStringLiteral("A backup needs exactly one backup file"));
  TSpb lSpb(IXpbBuilder::SPB_START);
  lSpb.Tag(isc_action_svc_backup)
      .Text(isc_spb_dbname, FDatabase)
      .Text(isc_spb_bkp_file, BackupFile().Strings(0));
  if (Verbose())
    lSpb.Tag(isc_spb_verbose);
  StartRun(lSpb.Buffer());
}

void TIBCRestoreService::ServiceStart() {
  if (BackupFile().Count() != 1 || FDatabase.Count() != 1)
    throw EDatabaseError(
        QStringLiteral("A restore needs exactly one backup file and one database"));
  // roReplace chooses replace over create, and the other options are OR'ed in: {roReplace,
  // roNoShadow} gives isc_spb_res_replace | isc_spb_res_no_shadow.
  int lOptions = FOptions.contains(roReplace) ? isc_spb_res_replace : isc_spb_res_create;
  if (FOptions.contains(roDeactivateIndexes))
    lOptions |= isc_spb_res_deactivate_idx;
  if (FOptions.contains(roNoShadow))
    lOptions |= isc_spb_res_no_shadow;
  if (FOptions.contains(roNoValidity))
    lOptions |= isc_spb_res_no_validity;
  if (FOptions.contains(roOneAtATime))
    lOptions |= isc_spb_res_one_at_a_time;
  if (FOptions.contains(roUseAllSpace))
    lOptions |= isc_spb_res_use_all_space;
  TSpb lSpb(IXpbBuilder::SPB_START);
  lSpb.Tag(isc_action_svc_restore)
      .Text(isc_spb_bkp_file, BackupFile().Strings(0))
      .Text(isc_spb_dbname, FDatabase.Strings(0))
      .Int(isc_spb_options, lOptions);
  // A zero or negative PageSize sends no page size.
  if (FPageSize > 0)
    lSpb.Int(isc_spb_res_page_size, FPageSize);
  if (Verbose())
    lSpb.Tag(isc_spb_verbose);
  StartRun(lSpb.Buffer());
}

// --- configuration -----------------------------------------------------------------------------

void TIBCConfigService::ShutdownDatabase(TIBCShutdownMode aMode, int aWait,
                                         TIBCShutdownOption aOption) {
  // Sends the database, the target state as a byte and the wait seconds under the tag chosen by
  // aMode, then drains the output, so the call returns only after the request has ended or raised.
  TSpb lSpb(IXpbBuilder::SPB_START);
  lSpb.Tag(isc_action_svc_properties)
      .Text(isc_spb_dbname, FDatabase)
      .Byte(isc_spb_prp_shutdown_mode, ShutdownState(aOption))
      .Int(ShutdownTag(aMode), aWait);
  Start(lSpb.Buffer());
  WaitForEnd();
}

void TIBCConfigService::BringDatabaseOnline(TIBCShutdownOption aOption) {
  // Only the online mode byte goes with the database; there is no wait.
  TSpb lSpb(IXpbBuilder::SPB_START);
  lSpb.Tag(isc_action_svc_properties)
      .Text(isc_spb_dbname, FDatabase)
      .Byte(isc_spb_prp_online_mode, ShutdownState(aOption));
  Start(lSpb.Buffer());
  WaitForEnd();
}
