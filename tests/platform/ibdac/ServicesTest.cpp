// The services of the embedded engine: backup and restore with their verbose output, the
// errors of failed runs, shutdown and bringing online.
#include "Qel.Ibdac.Error.h"
#include "Qel.Ibdac.Services.h"

#include "QelTestDatabase.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

template <typename T> void SetCredentials(T& aService) {
  aService.Params().Clear();
  aService.Params().Add(QStringLiteral("user_name=SYSDBA"));
  aService.Params().Add(QStringLiteral("password=masterkey"));
}

// Reads the output to its end; the error text of a failed run, empty for success.
QString RunToEnd(TIBCBackupRestoreService& aService, QStringList& aLines) {
  try {
    while (!aService.Eof()) {
      const QString lLine = aService.GetNextLine();
      if (!aService.Eof())
        aLines << lLine;
    }
  } catch (const EIBCError& e) {
    return e.Message().isEmpty() ? QStringLiteral("?") : e.Message();
  }
  return QString();
}

TEST(IbdacServices, BackupAndRestoreReportTheirOutputAndErrors) {
  const TTestDatabase lDb(QStringLiteral("CREATE TABLE T (I INTEGER);\nINSERT INTO T VALUES (1);"));
  const QString lBackup = lDb.Folder() + QStringLiteral("/t.gbk");
  TIBCBackupService lBackupService(nullptr);
  SetCredentials(lBackupService);
  lBackupService.SetDatabase(lDb.FileName());
  lBackupService.SetVerbose(true);
  lBackupService.Attach();
  ASSERT_TRUE(lBackupService.Active());
  lBackupService.BackupFile().Add(lBackup);
  lBackupService.ServiceStart();
  QStringList lLines;
  EXPECT_EQ(RunToEnd(lBackupService, lLines), QString());
  EXPECT_FALSE(lLines.isEmpty());
  EXPECT_TRUE(QFileInfo(lBackup).size() > 0);
  lBackupService.Detach();

  // The backup of a database that does not exist fails with the engine's message.
  lBackupService.SetDatabase(lDb.Folder() + QStringLiteral("/missing.fdb"));
  lBackupService.BackupFile().Clear();
  lBackupService.BackupFile().Add(lDb.Folder() + QStringLiteral("/missing.gbk"));
  lBackupService.Attach();
  lBackupService.ServiceStart();
  lLines.clear();
  const QString lError = RunToEnd(lBackupService, lLines);
  EXPECT_FALSE(lError.isEmpty()) << lLines.join(u'\n').toStdString();
  EXPECT_FALSE(lBackupService.Active());
  std::cerr << "backup error: " << lError.toStdString() << "\n";

  // Restore into a new file; a garbage backup fails.
  TIBCRestoreService lRestore(nullptr);
  SetCredentials(lRestore);
  lRestore.SetVerbose(true);
  lRestore.SetPageSize(8192);
  lRestore.Attach();
  lRestore.BackupFile().Add(lBackup);
  lRestore.Database().Add(lDb.Folder() + QStringLiteral("/restored.fdb"));
  lRestore.ServiceStart();
  lLines.clear();
  EXPECT_EQ(RunToEnd(lRestore, lLines), QString());
  std::cerr << "restore last: " << lLines.last().toStdString() << "\n";

  QFile lGarbage(lDb.Folder() + QStringLiteral("/garbage.gbk"));
  ASSERT_TRUE(lGarbage.open(QIODevice::WriteOnly));
  lGarbage.write(QByteArray(100000, 'x'));
  lGarbage.close();
  lRestore.Detach();
  lRestore.Attach();
  lRestore.BackupFile().Clear();
  lRestore.BackupFile().Add(lGarbage.fileName());
  lRestore.Database().Clear();
  lRestore.Database().Add(lDb.Folder() + QStringLiteral("/fromgarbage.fdb"));
  lRestore.ServiceStart();
  lLines.clear();
  const QString lRestoreError = RunToEnd(lRestore, lLines);
  EXPECT_FALSE(lRestoreError.isEmpty());
  std::cerr << "restore error: " << lRestoreError.toStdString() << "\n";
  std::cerr << "left: " << QFile::exists(lDb.Folder() + QStringLiteral("/fromgarbage.fdb")) << "\n";

  // Shutdown and online.
  TIBCConfigService lConfig(nullptr);
  SetCredentials(lConfig);
  lConfig.SetDatabase(lDb.FileName());
  lConfig.Attach();
  lConfig.ShutdownDatabase(smForced, 0, soSingle);
  EXPECT_TRUE(lConfig.Active());
  try {
    lConfig.ShutdownDatabase(smForced, 0, soSingle);
    std::cerr << "second shutdown ok\n";
  } catch (const EIBCError& e) {
    std::cerr << "second shutdown: " << e.Message().toStdString() << "\n";
  }
  std::cerr << "active " << lConfig.Active() << "\n";
  if (!lConfig.Active())
    lConfig.Attach();
  lConfig.BringDatabaseOnline(soNormal);
  try {
    lConfig.BringDatabaseOnline(soNormal);
    std::cerr << "second online ok\n";
  } catch (const EIBCError& e) {
    std::cerr << "second online: " << e.Message().toStdString() << "\n";
  }
}

} // namespace
