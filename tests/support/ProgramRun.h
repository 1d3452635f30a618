#pragma once
#include "tests/support/TempDir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QThread>
#include <csignal>

namespace testsupport {

// A program folder holding a copy of the built Lumidesk.
struct ProgramFolder {
  TempDir dir;
  QString exe;
  ProgramFolder() {
    exe = dir.File("Lumidesk");
    QFile::copy(qEnvironmentVariable("LUMIDESK_TEST_BIN_DIR") + "/Lumidesk", exe);
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
};

// True once process pid catches signal sig: its handler is in place.
inline bool CatchesSignal(qint64 pid, int sig) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("SigCgt:")) return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (sig - 1)) & 1;
  return false;
}

// True once process pid blocks or catches signal sig: it has taken charge of it.
inline bool HoldsSignal(qint64 pid, int sig) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("SigCgt:") || line.startsWith("SigBlk:"))
      if ((line.mid(7).trimmed().toULongLong(nullptr, 16) >> (sig - 1)) & 1) return true;
  return false;
}

// Starts the program offscreen, waits until it catches SIGTERM and its
// settings are loaded (the save folder exists; the forms and the camera come
// up before its loop looks at the signal), asks it to end the way a session
// manager does, and returns its exit code (negative when it did not end
// normally). env: variables to set; a null value removes one.
inline int RunAndEnd(const ProgramFolder& pf, const QMap<QString, QString>& env = {}) {
  QProcess p;
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  e.insert("QT_QPA_PLATFORM", "offscreen");
  // The program records its folder in the user's registry: keep that in the test's folder.
  e.insert("XDG_CONFIG_HOME", pf.dir.File(".config"));
  for (auto it = env.begin(); it != env.end(); ++it) {
    if (it.value().isNull())
      e.remove(it.key());
    else
      e.insert(it.key(), it.value());
  }
  p.setProcessEnvironment(e);
  p.setProgram(pf.exe);
  p.start();
  if (!p.waitForStarted(10000)) return -100;
  QElapsedTimer waited;
  waited.start();
  while (!(QDir(pf.dir.File("save")).exists() && CatchesSignal(p.processId(), SIGTERM)) && waited.elapsed() < 20000)
    QThread::msleep(5);
  p.terminate();
  if (!p.waitForFinished(20000)) {
    p.kill();
    p.waitForFinished(5000);
    return -101;
  }
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -102;
}

}  // namespace testsupport
