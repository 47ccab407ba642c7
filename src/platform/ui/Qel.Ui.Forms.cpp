/*
 * Keeps the application's main form, centres and fades forms, runs a form modally in a local event
 * loop, and registers the Qt event pump as the runtime's message hook. ShowModal makes the form
 * application-modal and installs a TModalEnd filter that quits the loop when the form hides or
 * closes. The form's destruction also ends the loop, and the form's own modality is restored
 * afterwards if it still exists.
 */
#include "Qel.Ui.Forms.h"

#include "Qel.Rtl.MessageHook.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

namespace {

QPointer<QWidget>& MainFormHolder() {
  static QPointer<QWidget> lForm;
  return lForm;
}

void ProcessQtEvents() {
  // Only the thread of the windows has window messages; the logger's writer thread may run
  // the same file operations and must not process them.
  const QCoreApplication* lApp = QCoreApplication::instance();
  if (lApp && QThread::currentThread() == lApp->thread())
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Ends a modal display when its form is hidden or closed.
class TModalEnd : public QObject {
public:
  explicit TModalEnd(QEventLoop& aLoop) : FLoop(aLoop) {}

protected:
  bool eventFilter(QObject* aWatched, QEvent* aEvent) override {
    if (aEvent->type() == QEvent::Hide || aEvent->type() == QEvent::Close)
      FLoop.quit();
    // The event is never consumed, so the form still handles its own hide and close.
    return QObject::eventFilter(aWatched, aEvent);
  }

private:
  QEventLoop& FLoop;
};

} // namespace

void InstallProcessMessagesHook() {
  SetProcessMessagesHook(&ProcessQtEvents);
}

QWidget* ApplicationMainForm() {
  return MainFormHolder().data();
}

// The holder is a QPointer, so once the form is destroyed ApplicationMainForm returns null instead
// of a dangling pointer.
void SetApplicationMainForm(QWidget* aForm) {
  MainFormHolder() = aForm;
}

void CenterOverOwner(QWidget* aForm, const QWidget* aOwner) {
  if (!aForm)
    return;
  if (!aOwner)
    aOwner = ApplicationMainForm();
  QRect lArea;
  // An owner that is hidden, or is the form itself, gives no reference, so the form is centred on
  // the primary screen's usable area instead. With no screen, the form stays where it is.
  if (aOwner && aOwner != aForm && aOwner->isVisible())
    lArea = aOwner->frameGeometry();
  else if (const QScreen* lScreen = QGuiApplication::primaryScreen())
    lArea = lScreen->availableGeometry();
  else
    return;
  QRect lFrame = aForm->frameGeometry();
  lFrame.moveCenter(lArea.center());
  aForm->move(lFrame.topLeft());
}

void SetAlphaBlend(QWidget* aForm, bool aEnabled, uint8_t aAlpha) {
  // aAlpha maps linearly to opacity: 255 is opaque and 128 gives about 0.5. With blending off, the
  // form is made fully opaque.
  if (aForm)
    aForm->setWindowOpacity(aEnabled ? aAlpha / 255.0 : 1.0);
}

void ShowModal(QWidget* aForm) {
  if (!aForm)
    return;
  QEventLoop lLoop;
  TModalEnd lEnd(lLoop);
  // The guard notices a form deleted while the loop runs, so the cleanup below never touches a
  // destroyed widget.
  QPointer<QWidget> lForm(aForm);
  const Qt::WindowModality lModality = aForm->windowModality();
  aForm->setWindowModality(Qt::ApplicationModal);
  aForm->installEventFilter(&lEnd);
  QObject::connect(aForm, &QObject::destroyed, &lLoop, &QEventLoop::quit);
  aForm->show();
  // If showing did not make the form visible, no Hide would ever end the loop, so it is not
  // entered.
  if (aForm->isVisible())
    lLoop.exec(QEventLoop::DialogExec);
  if (lForm) {
    lForm->removeEventFilter(&lEnd);
    lForm->setWindowModality(lModality);
  }
}
