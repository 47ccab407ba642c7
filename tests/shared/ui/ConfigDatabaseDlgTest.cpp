// The database configuration dialog on real databases: the values it shows and the test of
// the connection it makes at once, the tool-bar actions on what is typed (saved or not), the
// Functions entries on the saved configuration, OK writing the section, Cancel leaving the file
// as it was, the window closed to input while an action runs, errors of the administration
// calls kept inside the window, no password in its log list, and the dialog on a chosen file.
// The generic tool window under it: OK, a failed save, Execute.
#include "Qel.Ibdac.Connection.h"
#include "Qel.Rtl.MessageHook.h"
#include "Qel.Shared.Config.Data.h"
#include "Qel.Shared.Config.Database.Data.h"
#include "Qel.Shared.Config.Database.Dlg.h"
#include "Qel.Shared.Data.ToolWindow.h"
#include "Qel.Shared.Files.Data.h"
#include "Qel.Shared.Logging.h"
#include "Qel.Shared.PathsAndFiles.h"
#include "Qel.Shared.StrFunc.h"
#include "Qel.Ui.FileNameEdit.h"
#include "Qel.Ui.Forms.h"
#include "Qel.Ui.HtmlListBox.h"
#include "QelPrivateServer.h"
#include "QelServiceTest.h"
#include "QelTestDatabase.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QColor cGreen(0, 128, 0);
const QColor cRed(255, 0, 0);
const QString cSysdba = QStringLiteral("SYSDBA");
const QString cMasterkey = QStringLiteral("masterkey");

QByteArray ReadAll(const QString& aFileName) {
  QFile lFile(aFileName);
  return lFile.open(QIODevice::ReadOnly) ? lFile.readAll() : QByteArray("<missing>");
}

// Answers the modal windows as a user would: message boxes with OK (remembering their texts),
// and whatever else with the given step.
class TModalAnswerer : public QObject {
public:
  explicit TModalAnswerer(std::function<void(QWidget*)> aOther = nullptr)
      : FOther(std::move(aOther)) {
    connect(&FTimer, &QTimer::timeout, this, &TModalAnswerer::Answer);
    FTimer.start(10);
  }
  QStringList FMessages;

private:
  // The answer runs after the timer's turn, so that a window it opens in turn (a message box
  // of OK) is answered by the next turn.
  void Answer() {
    if (FPending)
      return;
    FPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          FPending = false;
          QWidget* lModal = QApplication::activeModalWidget();
          if (auto* lBox = qobject_cast<QMessageBox*>(lModal)) {
            FMessages << lBox->text();
            lBox->accept();
          } else if (lModal && FOther) {
            FOther(lModal);
          }
        },
        Qt::QueuedConnection);
  }
  std::function<void(QWidget*)> FOther;
  QTimer FTimer;
  bool FPending = false;
};

// The lines the logger has handed to the dialog's list so far.
QStringList LoggedLines(const TfrmConfigDatabaseDlg& aDlg) {
  TLogging::Instance()->ForceWrite();
  QCoreApplication::processEvents();
  return aDlg.findChild<THTMListBox*>(QStringLiteral("hlbLogging"))->Lines();
}

template <class T> T* Child(const QWidget& aParent, const char* aName) {
  T* lResult = aParent.findChild<T*>(QString::fromLatin1(aName));
  EXPECT_NE(lResult, nullptr) << aName;
  return lResult;
}

// --- the tool window ----------------------------------------------------------------------

class TSavingWindow : public TfrmDataToolWindow {
public:
  using TfrmDataToolWindow::TfrmDataToolWindow;
  static inline bool FSaves = true;
  static inline int FLoads = 0;
  bool Load() override {
    ++FLoads;
    return TfrmDataToolWindow::Load();
  }
  bool Save() override { return TfrmDataToolWindow::Save() && FSaves; }
};

TEST(DataToolWindow, ExecuteNeedsAClassAndAnObject) {
  const auto lData = TIniData::Create<TConfigDatabaseData>(nullptr);
  EXPECT_FALSE(TfrmDataToolWindow::Execute(nullptr, lData.get()));
  EXPECT_FALSE(TfrmDataToolWindow::Execute(TfrmDataToolWindow::ClassOf<TSavingWindow>(), nullptr));
  for (QWidget* lWidget : QApplication::topLevelWidgets())
    EXPECT_EQ(qobject_cast<TfrmDataToolWindow*>(lWidget), nullptr);
}

TEST(DataToolWindow, OkClosesOnlyWhenSavedAndCancelCloses) {
  const QTemporaryDir lDir;
  const QString lDatabase = lDir.filePath(QStringLiteral("main.fdb"));
  const auto lData = TIniData::Create<TConfigDatabaseData>(nullptr);
  lData->SetDatabase(lDatabase);
  const struct {
    bool Saves;
    bool Result;
  } cCases[] = {{true, true}, {false, false}};
  for (const auto& c : cCases) {
    TSavingWindow::FSaves = c.Saves;
    TSavingWindow::FLoads = 0;
    QString lCaption;
    bool lOpenAfterOk = false;
    int lOkPresses = 0;
    TModalAnswerer lAnswerer([&](QWidget* aModal) {
      auto* lWindow = qobject_cast<TfrmDataToolWindow*>(aModal);
      if (!lWindow)
        return;
      lCaption = lWindow->windowTitle();
      if (lOkPresses++ == 0) {
        QTest::mouseClick(lWindow->btnOK(), Qt::LeftButton);
        return;
      }
      // The failed save left the window open: the user gives up.
      lOpenAfterOk = lWindow->isVisible();
      QTest::mouseClick(lWindow->btnCancel(), Qt::LeftButton);
    });
    EXPECT_EQ(
        TfrmDataToolWindow::Execute(TfrmDataToolWindow::ClassOf<TSavingWindow>(), lData.get()),
        c.Result);
    EXPECT_EQ(TSavingWindow::FLoads, 1);
    EXPECT_EQ(lCaption, lDatabase);
    EXPECT_EQ(lAnswerer.FMessages,
              c.Saves ? QStringList() : QStringList{QStringLiteral("Unable to save Data!")});
    EXPECT_EQ(lOpenAfterOk, !c.Saves);
  }
}

TEST(DataToolWindow, TheStateFieldStartsNeutralThenGreenOrRed) {
  TSavingWindow lWindow;
  const QColor lNeutral = lWindow.StateColor();
  EXPECT_NE(lNeutral, cGreen);
  EXPECT_NE(lNeutral, cRed);
  EXPECT_EQ(lWindow.pnlState()->minimumWidth(), 14);
  EXPECT_EQ(lWindow.pnlBtns()->maximumHeight(), 32);
  lWindow.SetState(true);
  EXPECT_EQ(lWindow.StateColor(), cGreen);
  lWindow.SetState(false);
  EXPECT_EQ(lWindow.StateColor(), cRed);
}

// --- the database dialog -------------------------------------------------------------------

class ConfigDatabaseDlg : public TServiceTest {
protected:
  void SetUp() override {
    FDb = TTestDatabase::WithAppSchema();
    WriteIni(QString(), FDb->FileName(), cSysdba, cMasterkey);
  }

  QString IniName() const { return FFolder->Main() + QStringLiteral("Bin/app.ini"); }
  // app.ini with its [Database] section as the program writes it (credentials enciphered);
  // the service is built again to read it (the one before writes its configuration back
  // when it ends, so it ends first).
  void WriteIni(const QString& aServer, const QString& aDatabase, const QString& aUser,
                const QString& aPassword, bool aShutdown = false) {
    TPathsAndFiles::FinalizeInstance();
    FEncipheredPassword = TQelStringFunctions::Cipher(aPassword);
    const QByteArray lText =
        "; kept as the user wrote it\n[Database]\nServer=" + aServer.toUtf8() +
        "\nDatabase=" + aDatabase.toUtf8() +
        "\nUsername=" + TQelStringFunctions::Cipher(aUser).toUtf8() +
        "\nPassword=" + FEncipheredPassword.toUtf8() +
        "\nShutdownSupported=" + (aShutdown ? "1" : "0") +
        "\n\n[Other]\nKey = value\n\n[BENCHMARK]\ncurrentExportTime=2026-01-01T01:00:00.000Z\n";
    QFile::remove(IniName());
    FFolder->WriteFile(IniName().mid(FFolder->Root().size()), lText);
  }
  static TConfigData* Config() { return TPathsAndFiles::Instance()->GetConfig(); }

  // A dialog on the main configuration, shown (not modal).
  std::unique_ptr<TfrmConfigDatabaseDlg> Open() {
    auto lDlg = std::make_unique<TfrmConfigDatabaseDlg>();
    lDlg->SetData(Config());
    lDlg->show();
    return lDlg;
  }
  static void Type(const TfrmConfigDatabaseDlg& aDlg, const char* aEdit, const QString& aText) {
    if (auto* lFileEdit = aDlg.findChild<TFileNameEdit*>(QString::fromLatin1(aEdit)))
      lFileEdit->SetFileName(aText);
    else
      Child<QLineEdit>(aDlg, aEdit)->setText(aText);
  }
  static void Press(const TfrmConfigDatabaseDlg& aDlg, const char* aButton) {
    QTest::mouseClick(Child<QAbstractButton>(aDlg, aButton), Qt::LeftButton);
  }

  std::unique_ptr<TTestDatabase> FDb;
  QString FEncipheredPassword;
};

TEST_F(ConfigDatabaseDlg, LoadShowsTheStoredValuesAndTheStateOfTheConnectionAtOnce) {
  const int lClosedPort = ClosedLoopbackPort();
  const struct {
    QString Server;
    bool Reachable;
    const char* Location;
  } cCases[] = {
      {QString(), true, "rbLocal"},
      {QStringLiteral("127.0.0.1/%1").arg(lClosedPort), false, nullptr},
      {QStringLiteral("[::1]/%1").arg(lClosedPort), false, "rbRemote"},
  };
  for (const auto& c : cCases) {
    WriteIni(c.Server, FDb->FileName(), cSysdba, cMasterkey, true);
    TfrmConfigDatabaseDlg lDlg;
    // The sample line of the form is gone; the list is live from the start.
    EXPECT_EQ(Child<THTMListBox>(lDlg, "hlbLogging")->Count(), 0);
    lDlg.SetData(Config());
    EXPECT_EQ(lDlg.StateColor(), c.Reachable ? cGreen : cRed) << c.Server.toStdString();
    EXPECT_EQ(lDlg.windowTitle(), IniName());
    EXPECT_EQ(Child<QLineEdit>(lDlg, "edtServer")->text(), c.Server);
    EXPECT_EQ(Child<TFileNameEdit>(lDlg, "feDatabase")->FileName(), FDb->FileName());
    EXPECT_EQ(Child<QLineEdit>(lDlg, "edtUsername")->text(), cSysdba);
    EXPECT_EQ(Child<QLineEdit>(lDlg, "edtPassword")->text(), cMasterkey);
    EXPECT_EQ(Child<QLineEdit>(lDlg, "edtPassword")->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(Child<QCheckBox>(lDlg, "chkShutdownSupported")->isChecked());
    if (c.Location) {
      EXPECT_TRUE(Child<QRadioButton>(lDlg, c.Location)->isChecked()) << c.Server.toStdString();
    }
    EXPECT_EQ(Child<QRadioButton>(lDlg, "rbLocal")->text(), QStringLiteral("Local"));
    EXPECT_EQ(Child<QRadioButton>(lDlg, "rbRemote")->text(), QStringLiteral("Remote"));
    EXPECT_FALSE(Child<QWidget>(lDlg, "rgLocation")->isEnabled());
    // The attempt is in the list: the connection's open line with its outcome.
    const QStringList lLines = LoggedLines(lDlg);
    EXPECT_TRUE(lLines.filter(QStringLiteral("Connected")).size() > 0) << c.Server.toStdString();
    if (!c.Reachable) {
      EXPECT_GT(lLines.filter(QStringLiteral("Exception")).size(), 0)
          << lLines.join(u'\n').toStdString();
    }
  }
  // Gone with its dialog: the logger feeds no list any more.
  TLogging::Add(nullptr, QStringLiteral("Test"), QStringLiteral("after the dialog"));
  TLogging::Instance()->ForceWrite();
  QCoreApplication::processEvents();
}

TEST_F(ConfigDatabaseDlg, TheWindowHasItsToolBarPanelsAndSizes) {
  const auto lDlg = Open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(lDlg.get()));
  EXPECT_EQ(lDlg->size(), QSize(624, 441));
  const QStringList lCaptions{"Test Connection", "Backup",  "Restore",
                              "Shutdown",        "Startup", "Functions"};
  const char* const cButtons[] = {"tbTest",     "tbBackup",  "tbRestore",
                                  "tbShutdown", "tbStartup", "tbFunctions"};
  for (int i = 0; i < 6; ++i) {
    auto* lButton = Child<QToolButton>(*lDlg, cButtons[i]);
    EXPECT_EQ(lButton->text(), lCaptions[i]);
    // 93 wide, or wider where the system's font needs it for the caption.
    EXPECT_GE(lButton->width(), 93);
    EXPECT_GE(lButton->width(), lButton->sizeHint().width());
  }
  EXPECT_EQ(Child<QWidget>(*lDlg, "pnlMain")->width(), 262);
  EXPECT_EQ(Child<QGroupBox>(*lDlg, "grpLogging")->title(), QStringLiteral("Logging"));
  // Larger: the log grows, the left panel keeps its width.
  const int lListWidth = Child<QWidget>(*lDlg, "hlbLogging")->width();
  lDlg->resize(900, 600);
  QCoreApplication::processEvents();
  EXPECT_EQ(Child<QWidget>(*lDlg, "pnlMain")->width(), 262);
  EXPECT_GT(Child<QWidget>(*lDlg, "hlbLogging")->width(), lListWidth + 200);

  // Functions opens its menu with the two entries.
  QMenu* lMenu = lDlg->pmFunctions();
  Press(*lDlg, "tbFunctions");
  EXPECT_TRUE(lMenu->isVisible());
  QStringList lEntries;
  for (const QAction* lAction : lMenu->actions())
    lEntries << lAction->text();
  EXPECT_EQ(lEntries, (QStringList{"Database User Count", "Database Users"}));
  lMenu->hide();
}

TEST_F(ConfigDatabaseDlg, TestConnectionTestsWhatIsTypedAndSavesNothing) {
  const QByteArray lIni = ReadAll(IniName());
  const auto lDlg = Open();
  EXPECT_EQ(lDlg->StateColor(), cGreen);
  Type(*lDlg, "feDatabase", FFolder->Root() + QStringLiteral("none.fdb"));
  Press(*lDlg, "tbTest");
  EXPECT_EQ(lDlg->StateColor(), cRed);
  Type(*lDlg, "feDatabase", FDb->FileName());
  Press(*lDlg, "tbTest");
  EXPECT_EQ(lDlg->StateColor(), cGreen);
  EXPECT_EQ(ReadAll(IniName()), lIni);
  EXPECT_EQ(Config()->Database()->Database(), FDb->FileName());

  Type(*lDlg, "edtServer", QStringLiteral("127.0.0.1/%1").arg(ClosedLoopbackPort()));
  Press(*lDlg, "tbTest");
  EXPECT_EQ(lDlg->StateColor(), cRed);
  Press(*lDlg, "btnCancel");
  EXPECT_EQ(lDlg->result(), QDialog::Rejected);
  EXPECT_FALSE(lDlg->isVisible());
  EXPECT_EQ(ReadAll(IniName()), lIni);
  EXPECT_TRUE(Config()->Database()->Server().isEmpty());
}

TEST_F(ConfigDatabaseDlg, OkWritesTheDatabaseSectionWithEncipheredCredentials) {
  const TTestDatabase lOther;
  const auto lDlg = Open();
  Type(*lDlg, "feDatabase", lOther.FileName());
  Type(*lDlg, "edtUsername", QStringLiteral("ANNA"));
  Type(*lDlg, "edtPassword", QStringLiteral("Geheim-42x"));
  Child<QCheckBox>(*lDlg, "chkShutdownSupported")->setChecked(true);
  Press(*lDlg, "btnOK");
  EXPECT_EQ(lDlg->result(), QDialog::Accepted);
  EXPECT_FALSE(lDlg->isVisible());

  const QByteArray lText = ReadAll(IniName());
  EXPECT_FALSE(lText.contains("Geheim-42x"));
  EXPECT_FALSE(lText.contains("ANNA"));
  const QSettings lIni(IniName(), QSettings::IniFormat);
  EXPECT_EQ(lIni.value(QStringLiteral("Database/Database")).toString(), lOther.FileName());
  EXPECT_EQ(lIni.value(QStringLiteral("Database/Server")).toString(), QString());
  EXPECT_EQ(
      TQelStringFunctions::Decipher(lIni.value(QStringLiteral("Database/Username")).toString()),
      QStringLiteral("ANNA"));
  EXPECT_EQ(
      TQelStringFunctions::Decipher(lIni.value(QStringLiteral("Database/Password")).toString()),
      QStringLiteral("Geheim-42x"));
  EXPECT_EQ(lIni.value(QStringLiteral("Database/ShutdownSupported")).toString(),
            QStringLiteral("1"));
  // The rest of the file is still there.
  EXPECT_EQ(lIni.value(QStringLiteral("Other/Key")).toString(), QStringLiteral("value"));
  EXPECT_EQ(Config()->Database()->Database(), lOther.FileName());
}

TEST_F(ConfigDatabaseDlg, OkWhenTheFileCannotBeWrittenSaysSoAndStaysOpen) {
  const auto lDlg = Open();
  // The file can no longer be replaced: a folder took its place.
  ASSERT_TRUE(QFile::remove(IniName()));
  ASSERT_TRUE(QDir().mkdir(IniName()));
  TModalAnswerer lAnswerer;
  Press(*lDlg, "btnOK");
  EXPECT_EQ(lAnswerer.FMessages, QStringList{QStringLiteral("Unable to save Data!")});
  EXPECT_TRUE(lDlg->isVisible());
  EXPECT_NE(lDlg->result(), QDialog::Accepted);
  lDlg->reject();
  QDir(IniName()).removeRecursively();
}

// What the window allowed while an action ran: recorded each time the action lets pending
// window messages through, after trying to press another action, OK and Cancel.
struct TBusyProbe {
  static inline TfrmConfigDatabaseDlg* FDlg = nullptr;
  static inline int FCalls = 0;
  static inline int FEnabledSeen = 0;
  static inline int FClosedMeanwhile = 0;
  static void Probe() {
    if (!FDlg)
      return;
    ++FCalls;
    for (const char* lName : {"tbTest", "tbBackup", "tbRestore", "tbShutdown", "tbStartup",
                              "tbFunctions", "btnOK", "btnCancel"}) {
      auto* lButton = FDlg->findChild<QAbstractButton*>(QString::fromLatin1(lName));
      if (lButton->isEnabled())
        ++FEnabledSeen;
    }
    // A second restore, OK, Escape and the window's close button meanwhile.
    FDlg->findChild<QAbstractButton*>(QStringLiteral("tbRestore"))->click();
    FDlg->findChild<QAbstractButton*>(QStringLiteral("btnOK"))->click();
    QTest::keyClick(FDlg, Qt::Key_Escape);
    FDlg->close();
    if (!FDlg->isVisible())
      ++FClosedMeanwhile;
    QCoreApplication::processEvents();
  }
};

// Installs the probe as the message processing hook while it lives.
class TBusyProbeHook {
public:
  explicit TBusyProbeHook(TfrmConfigDatabaseDlg* aDlg) {
    TBusyProbe::FDlg = aDlg;
    TBusyProbe::FCalls = TBusyProbe::FEnabledSeen = TBusyProbe::FClosedMeanwhile = 0;
    SetProcessMessagesHook(&TBusyProbe::Probe);
  }
  ~TBusyProbeHook() {
    InstallProcessMessagesHook();
    TBusyProbe::FDlg = nullptr;
  }
};

int Rows(const TTestDatabase& aDb) {
  return aDb.Scalar(QStringLiteral("SELECT COUNT(*) FROM APP_SETTINGS")).toInt();
}

TEST_F(ConfigDatabaseDlg, ToolBarActionsWorkOnTheTypedDatabaseAndLockTheWindowMeanwhile) {
  // The saved configuration names FDb; the fields name another database.
  const auto lTyped = TTestDatabase::WithAppSchema();
  lTyped->Exec(QStringLiteral("INSERT INTO APP_SETTINGS (ID, SECTION, IDENT, VAL) "
                              "VALUES (9001, 'A', 'B', 'C');"));
  const QString lBackup = lTyped->Folder() + QStringLiteral("/test.gbk");
  const QByteArray lIni = ReadAll(IniName());
  const auto lDlg = Open();
  Type(*lDlg, "feDatabase", lTyped->FileName());
  Child<QCheckBox>(*lDlg, "chkShutdownSupported")->setChecked(true);
  const TBusyProbeHook lHook(lDlg.get());

  const auto lRun = [&](const char* aButton, bool aExpected) {
    TBusyProbe::FCalls = TBusyProbe::FEnabledSeen = TBusyProbe::FClosedMeanwhile = 0;
    Press(*lDlg, aButton);
    EXPECT_EQ(lDlg->StateColor(), aExpected ? cGreen : cRed) << aButton;
    EXPECT_GT(TBusyProbe::FCalls, 0) << aButton;
    EXPECT_EQ(TBusyProbe::FEnabledSeen, 0) << aButton;
    EXPECT_EQ(TBusyProbe::FClosedMeanwhile, 0) << aButton;
    EXPECT_TRUE(lDlg->isVisible()) << aButton;
    EXPECT_NE(lDlg->result(), QDialog::Accepted) << aButton;
    for (const char* lName : {"tbTest", "tbRestore", "tbFunctions", "btnOK", "btnCancel"})
      EXPECT_TRUE(Child<QAbstractButton>(*lDlg, lName)->isEnabled()) << aButton << " " << lName;
  };

  lRun("tbBackup", true);
  EXPECT_TRUE(QFileInfo::exists(lBackup));
  EXPECT_FALSE(QFileInfo::exists(FDb->Folder() + QStringLiteral("/test.gbk")));
  lTyped->Exec(QStringLiteral("DELETE FROM APP_SETTINGS;"));
  ASSERT_EQ(Rows(*lTyped), 0);
  lRun("tbRestore", true);
  EXPECT_EQ(Rows(*lTyped), 1);

  const auto lShutdownMode = [&] {
    return lTyped->Scalar(QStringLiteral("SELECT MON$SHUTDOWN_MODE FROM MON$DATABASE")).toInt();
  };
  lRun("tbShutdown", true);
  EXPECT_GT(lShutdownMode(), 0);
  lRun("tbStartup", true);
  EXPECT_EQ(lShutdownMode(), 0);
  EXPECT_EQ(Rows(*lTyped), 1);

  // Failures free the window as well.
  Type(*lDlg, "feDatabase", FFolder->Root() + QStringLiteral("none.fdb"));
  lRun("tbBackup", false);
  lRun("tbRestore", false);
  Child<QCheckBox>(*lDlg, "chkShutdownSupported")->setChecked(false);
  lRun("tbShutdown", false);

  // The saved database was never touched, nor the file.
  EXPECT_EQ(ReadAll(IniName()), lIni);
  EXPECT_EQ(Config()->Database()->Database(), FDb->FileName());
  EXPECT_FALSE(Config()->Database()->ShutdownSupported());
}

TEST_F(ConfigDatabaseDlg, AnUnreachableConfigurationServiceTurnsRedInsteadOfEndingTheProgram) {
  const auto lDlg = Open();
  Type(*lDlg, "edtServer", QStringLiteral("127.0.0.1/%1").arg(ClosedLoopbackPort()));
  Child<QCheckBox>(*lDlg, "chkShutdownSupported")->setChecked(true);
  for (const char* lButton : {"tbShutdown", "tbStartup"}) {
    lDlg->SetState(true);
    Press(*lDlg, lButton);
    EXPECT_EQ(lDlg->StateColor(), cRed) << lButton;
    EXPECT_TRUE(Child<QAbstractButton>(*lDlg, "btnOK")->isEnabled());
  }
  const QStringList lErrors = LoggedLines(*lDlg).filter(QStringLiteral("Exception"));
  EXPECT_GE(lErrors.filter(QStringLiteral("Shutdown")).size(), 1)
      << lErrors.join(u'\n').toStdString();
  EXPECT_GE(lErrors.filter(QStringLiteral("BringDatabaseOnline")).size(), 1)
      << lErrors.join(u'\n').toStdString();
}

TEST_F(ConfigDatabaseDlg, FunctionsReportOnTheSavedConfigurationNotOnTheFields) {
  const auto lDlg = Open();
  // The fields name a database that does not exist: the entries still count the saved one.
  Type(*lDlg, "feDatabase", FFolder->Root() + QStringLiteral("none.fdb"));
  TModalAnswerer lAnswerer;
  lDlg->pmFunctions()
      ->findChild<QAction*>(QStringLiteral("pmFunctionsDatabaseUserCount"))
      ->trigger();
  lDlg->pmFunctions()->findChild<QAction*>(QStringLiteral("miFunctionsDatabaseUsers"))->trigger();
  EXPECT_EQ(lAnswerer.FMessages, (QStringList{QStringLiteral("DatabaseUserCount: 1"),
                                              QStringLiteral("DatabaseUsers:\nSYSDBA")}));
  // Two attachments of the user: listed twice.
  const auto lOther = FDb->Connect();
  lDlg->pmFunctions()->findChild<QAction*>(QStringLiteral("miFunctionsDatabaseUsers"))->trigger();
  EXPECT_EQ(lAnswerer.FMessages.value(2), QStringLiteral("DatabaseUsers:\nSYSDBA\nSYSDBA"));
}

TEST_F(ConfigDatabaseDlg, TheLogListShowsNoPasswordNorItsEncipheredText) {
  const QString lPassword = QStringLiteral("Geheim-42x");
  WriteIni(QString(), FDb->FileName(), cSysdba, lPassword, true);
  const auto lDlg = Open();
  for (const char* lButton : {"tbTest", "tbBackup", "tbRestore", "tbShutdown", "tbStartup"})
    Press(*lDlg, lButton);
  // And the failures, whose messages carry the most detail.
  Type(*lDlg, "feDatabase", FFolder->Root() + QStringLiteral("none.fdb"));
  for (const char* lButton : {"tbTest", "tbBackup", "tbRestore"})
    Press(*lDlg, lButton);
  const QStringList lLines = LoggedLines(*lDlg);
  EXPECT_GT(lLines.size(), 20);
  EXPECT_GT(lLines.filter(QStringLiteral("backuped")).size(), 0);
  EXPECT_GT(lLines.filter(QStringLiteral("restored")).size(), 0);
  for (const QString& lSecret : {lPassword, FEncipheredPassword})
    EXPECT_TRUE(lLines.filter(lSecret).isEmpty())
        << lSecret.toStdString() << "\n"
        << lLines.filter(lSecret).join(u'\n').toStdString();
  const QString lLogFile = QString::fromUtf8(ReadAll(TLogging::Instance()->File()->FileName()));
  EXPECT_FALSE(lLogFile.contains(lPassword));
  EXPECT_FALSE(lLogFile.contains(FEncipheredPassword));
}

TEST_F(ConfigDatabaseDlg, ExecuteWithoutConfigurationShowsNothing) {
  EXPECT_FALSE(TfrmConfigDatabaseDlg::execute(nullptr));
}

// The argument-less execute: the file chooser, then the dialog on exactly that file.
class TChosenFileRun {
public:
  // Chooses aFileName (cancels the chooser when empty), then does aInDialog in the dialog.
  TChosenFileRun(const QString& aFileName, std::function<void(TfrmConfigDatabaseDlg&)> aInDialog)
      : FAnswerer([this, aFileName, aInDialog](QWidget* aModal) {
          if (auto* lChooser = qobject_cast<QFileDialog*>(aModal)) {
            // Typed into the chooser's name field, as a user may; a chooser that does not
            // take it would come back for ever.
            ++FChooserShown;
            auto* lName = lChooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (FChooserShown > 3 || aFileName.isEmpty() || !lName) {
              lChooser->reject();
              return;
            }
            lName->setText(aFileName);
            static_cast<QDialog*>(lChooser)->accept();
          } else if (auto* lDlg = qobject_cast<TfrmConfigDatabaseDlg*>(aModal)) {
            ++FDialogShown;
            FCaption = lDlg->windowTitle();
            FDatabase = lDlg->findChild<TFileNameEdit*>(QStringLiteral("feDatabase"))->FileName();
            aInDialog(*lDlg);
          }
        }) {}
  bool Execute() { return TfrmConfigDatabaseDlg::execute(); }
  int FChooserShown = 0;
  int FDialogShown = 0;
  QString FCaption;
  QString FDatabase;

private:
  TModalAnswerer FAnswerer;
};

TEST_F(ConfigDatabaseDlg, ExecuteOnAChosenFileEditsExactlyThatFile) {
  const QString lFolder = FFolder->Root() + QStringLiteral("Elsewhere/");
  const TTestDatabase lOther;
  const QString lChosen =
      FFolder->WriteFile(QStringLiteral("Elsewhere/kunde.cfg"),
                         "; a configuration of another installation\n[Database]\nDatabase=" +
                             lOther.FileName().toUtf8() + "\n\n[Services]\nCount=0\n");
  const QByteArray lChosenText = ReadAll(lChosen);
  const QByteArray lProgramIni = ReadAll(IniName());
  const QStringList lProgramFiles = FilesBelow(FFolder->Main());

  {
    // The chooser cancelled: no dialog.
    TChosenFileRun lCancelled(QString(), [](TfrmConfigDatabaseDlg&) {});
    EXPECT_FALSE(lCancelled.Execute());
    EXPECT_EQ(lCancelled.FChooserShown, 1);
    EXPECT_EQ(lCancelled.FDialogShown, 0);
  }
  {
    // Cancel in the dialog: nothing written, nothing created beside the file.
    TChosenFileRun lCancel(lChosen, [](TfrmConfigDatabaseDlg& aDlg) {
      aDlg.findChild<TFileNameEdit*>(QStringLiteral("feDatabase"))
          ->SetFileName(QStringLiteral("/x.fdb"));
      aDlg.btnCancel()->click();
    });
    EXPECT_FALSE(lCancel.Execute());
    EXPECT_EQ(lCancel.FChooserShown, 1);
    EXPECT_EQ(lCancel.FDialogShown, 1);
    EXPECT_EQ(lCancel.FCaption, lChosen);
    EXPECT_EQ(lCancel.FDatabase, lOther.FileName());
    EXPECT_EQ(ReadAll(lChosen), lChosenText);
    EXPECT_EQ(FilesBelow(lFolder), QStringList{QStringLiteral("kunde.cfg")});
  }
  // OK writes the chosen file, and only that one.
  const TTestDatabase lThird;
  TChosenFileRun lOk(lChosen, [&](TfrmConfigDatabaseDlg& aDlg) {
    aDlg.findChild<TFileNameEdit*>(QStringLiteral("feDatabase"))->SetFileName(lThird.FileName());
    aDlg.btnOK()->click();
  });
  EXPECT_TRUE(lOk.Execute());
  EXPECT_EQ(QSettings(lChosen, QSettings::IniFormat).value(QStringLiteral("Database/Database")),
            lThird.FileName());
  EXPECT_EQ(FilesBelow(lFolder), QStringList{QStringLiteral("kunde.cfg")});
  EXPECT_EQ(ReadAll(IniName()), lProgramIni);
  EXPECT_EQ(FilesBelow(FFolder->Main()), lProgramFiles);
  EXPECT_EQ(Config()->Database()->Database(), FDb->FileName());
}

// --- against a private server ------------------------------------------------------------

TEST_F(ConfigDatabaseDlg, TestConnectionOfTypedPasswordsAgainstAServer) {
  TPrivateServer lServer;
  ASSERT_TRUE(lServer.Start());
  const QString lFile = lServer.DatabaseFile();
  ASSERT_TRUE(lServer.CreateDatabase(lFile));
  WriteIni(lServer.ServerName(), lFile, TPrivateServer::UserName(), TPrivateServer::Password());
  const QByteArray lIni = ReadAll(IniName());
  const auto lDlg = Open();
  EXPECT_EQ(lDlg->StateColor(), cGreen);

  const QString lWrong = QStringLiteral("Falsch-93q");
  Type(*lDlg, "edtPassword", lWrong);
  Press(*lDlg, "tbTest");
  EXPECT_EQ(lDlg->StateColor(), cRed);
  // The services refuse the wrong password as well; their errors reach the list.
  for (const char* lButton : {"tbBackup", "tbRestore"}) {
    lDlg->SetState(true);
    Press(*lDlg, lButton);
    EXPECT_EQ(lDlg->StateColor(), cRed) << lButton;
  }
  Type(*lDlg, "edtPassword", TPrivateServer::Password());
  Press(*lDlg, "tbTest");
  EXPECT_EQ(lDlg->StateColor(), cGreen);
  Type(*lDlg, "edtUsername", QStringLiteral("NOBODY"));
  Press(*lDlg, "tbTest");
  EXPECT_EQ(lDlg->StateColor(), cRed);
  EXPECT_EQ(ReadAll(IniName()), lIni);

  const QStringList lLines = LoggedLines(*lDlg);
  EXPECT_GT(lLines.filter(QStringLiteral("Exception")).size(), 0);
  for (const QString& lSecret : {lWrong, TPrivateServer::Password(), FEncipheredPassword})
    EXPECT_TRUE(lLines.filter(lSecret).isEmpty()) << lSecret.toStdString();
  Press(*lDlg, "btnCancel");
  EXPECT_EQ(ReadAll(IniName()), lIni);
}

} // namespace
