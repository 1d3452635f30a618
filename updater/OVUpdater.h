#pragma once
// The updater's main block: the normal mode with its single instance and
// window, and the replacement mode run by the temporary copy.
#include <QString>
#include <QStringList>
#include <functional>

class QApplication;

namespace updater {

// The install folder and restart arguments of the replacement mode.
extern QString InstallPath;
extern QString RestartParams;

// args: the command line after the program name.
bool IsSelfUpdateRun(const QStringList& args);

struct TReplacementServices {
  std::function<void(const QString& text, const QString& caption)> ErrorBox;
  std::function<bool(const QString& program, const QStringList& args, const QString& workingFolder)> Start;
  qint64 OwnProcessId = 0;
};

// Waits for the old updater, moves the copy over "OVUpdater.exe" and starts
// it. The restart marker is passed only when the move really happened.
void RunReplacementMode(const QStringList& args, const TReplacementServices& services);

// The whole program: exit code of the process.
int UpdaterMain(QApplication& app);

}  // namespace updater
