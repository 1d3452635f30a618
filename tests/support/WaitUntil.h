#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace testsupport {

// Runs the event loop until the condition holds or the time runs out; the
// condition's last answer is the result.
template <class F>
bool WaitUntil(F done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  return done();
}

}  // namespace testsupport
