#pragma once
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QThread>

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

// Starts the program offscreen, waits until its settings are loaded (the save
// folder exists) and a little longer, asks it to end the way a session
// manager does, and returns its exit code (negative when it did not end
// normally). env: variables to set; a null value removes one.
inline int RunAndEnd(const ProgramFolder& pf, const QMap<QString, QString>& env = {}, int runMs = 300) {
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
  for (int i = 0; i < 500 && !QDir(pf.dir.File("save")).exists(); ++i) QThread::msleep(10);
  QThread::msleep(runMs);
  p.terminate();
  if (!p.waitForFinished(20000)) {
    p.kill();
    p.waitForFinished(5000);
    return -101;
  }
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -102;
}

}  // namespace testsupport
