/*
 * Implements the application object, error boxes, signal-driven shutdown and replaceable message
 * boxes. notify catches exceptions escaping event delivery and shows them through ShowException
 * and MessageBox. Termination signals write a byte into a self-pipe that a socket notifier
 * watches, so Terminate runs on the event loop rather than in the handler. Terminate and exec
 * share gInLoop and gEndAsked, so an end asked before exec is kept.
 */
#include "Application.h"

#include "platform/vcl/UserError.h"

#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>
#include <QWidget>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <pthread.h>
#include <exception>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {
const char* const kGeneralError = "작업 중 오류가 발생했습니다.";
}  // namespace

QString UserTextOf(const std::exception& AError) {
  // Logged before the type check, so every error's English text reaches the log whatever the box
  // shows.
  qWarning("%s", AError.what());
  if (const auto* user = dynamic_cast<const EUserError*>(&AError)) return user->UserText;
  return QString::fromUtf8(kGeneralError);
}

QTranslator* InstallQtTranslator(QCoreApplication& AApp, const QString& AFolder) {
  auto* translator = new QTranslator(&AApp);
  // On failure the translator is deleted at once instead of staying owned by AApp.
  if (!translator->load(QStringLiteral("qtbase_ko"), AFolder) || !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return nullptr;
  }
  return translator;
}

QString QtTranslationsFolder() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // The loop then ends only through Terminate or exit, not by closing the last window.
  setQuitOnLastWindowClosed(false);
  InstallQtTranslator(*this, QtTranslationsFolder());
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ShowException(UserTextOf(e));
  } catch (...) {
    qWarning("an event handler threw an unknown error");
    ShowException(QString::fromUtf8(kGeneralError));
  }
  // Reached only after a caught error; the event counts as unhandled.
  return false;
}

namespace {
int gSignalPipe[2] = {-1, -1};
bool gEndedBySignal = false;
void OnTerminationSignal(int) {
  const char c = 1;
  // write is async-signal-safe. On a full nonblocking pipe the byte is dropped, but unread bytes
  // already wake the notifier.
  [[maybe_unused]] ssize_t n = ::write(gSignalPipe[1], &c, 1);
}
}  // namespace

namespace {
sigset_t TerminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, sig);
  return set;
}
}  // namespace

bool TApplication::EndedBySignal() { return gEndedBySignal; }

void TApplication::HoldTerminationSignals() {
  const sigset_t set = TerminationSignals();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void TApplication::EndLoopOnTerminationSignals() {
  const sigset_t held = TerminationSignals();
  // One that came while they were held is handled once they are let through.
  const auto letThrough = qScopeGuard([&held] { ::pthread_sigmask(SIG_UNBLOCK, &held, nullptr); });
  // Sets up only once. A repeated call or a failed pipe returns early, and the guard still
  // unblocks the signals.
  if (gSignalPipe[0] >= 0 || ::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
    char buf[16];
    // Drains every byte, so several signals arriving together cause one Terminate.
    while (::read(gSignalPipe[0], buf, sizeof buf) > 0) {}
    gEndedBySignal = true;
    Terminate();
  });
  struct sigaction sa = {};
  sa.sa_handler = OnTerminationSignal;
  sigemptyset(&sa.sa_mask);
  // SA_RESTART resumes system calls interrupted by the handler instead of failing them with EINTR.
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

namespace {
bool gInLoop = false;
bool gEndAsked = false;  // before the loop ran
}  // namespace

void TApplication::Terminate() {
  // Qt forgets a quit asked while its loop does not run (it still ends any
  // box that waits in an inner loop), so it is kept for the loop.
  if (!gInLoop) gEndAsked = true;
  QCoreApplication::exit(0);
}

int TApplication::exec() {
  gInLoop = true;
  // A zero-delay timer fires only once the loop runs, so the saved end request takes effect there.
  if (gEndAsked) QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
  gEndAsked = false;
  const int rc = QApplication::exec();
  gInLoop = false;
  // Both flags are reset, so a later exec starts fresh.
  gEndAsked = false;
  return rc;
}

void TApplication::ShowException(const QString& message) {
  // The application's title heads the box, as the class library's handler does.
  QString caption;
  if (auto* app = dynamic_cast<TApplication*>(qApp)) caption = app->Title;
  if (caption.isEmpty() && qApp) caption = QCoreApplication::applicationName();
  MessageBox(nullptr, message, caption, mbOK | mbIconError);
}

namespace {
MessageBoxHandler gHandler;

int DefaultMessageBox(QWidget* parent, const QString& text, const QString& caption, int flags) {
  QMessageBox box(parent);
  box.setText(text);
  box.setWindowTitle(caption);
  // The low four bits pick the buttons and the next four the icon: mbYesNo | mbIconQuestion = 0x24
  // gives a Yes/No question box.
  switch (flags & 0xF0) {
    case mbIconError: box.setIcon(QMessageBox::Critical); break;
    case mbIconQuestion: box.setIcon(QMessageBox::Question); break;
    case mbIconWarning: box.setIcon(QMessageBox::Warning); break;
    case mbIconInformation: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  switch (flags & 0x0F) {
    case mbOKCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case mbYesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
  }
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  switch (box.exec()) {
    case QMessageBox::Ok: return idOK;
    case QMessageBox::Yes: return idYes;
    case QMessageBox::No: return idNo;
    // Cancel, or closing the box, gives idCancel.
    default: return idCancel;
  }
}
}  // namespace

int MessageBox(QWidget* parent, const QString& text, const QString& caption, int flags) {
  return gHandler ? gHandler(parent, text, caption, flags) : DefaultMessageBox(parent, text, caption, flags);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
  // The caller receives the previous handler; an empty one restores DefaultMessageBox.
  std::swap(handler, gHandler);
  return handler;
}

}  // namespace platform
