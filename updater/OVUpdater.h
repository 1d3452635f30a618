#pragma once
// The updater's main block: the normal mode with its single instance and
// window, and the replacement mode run by the temporary copy.
#include <QString>
#include <QStringList>
#include <functional>

class QApplication;
class QLocalServer;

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
  // Tells the starting updater that this copy waits for it and will replace it.
  std::function<void()> HandOver;
};

// Waits for the old updater, moves the copy over "OVUpdater.exe" and starts
// it. The restart marker is passed only when the move really happened.
void RunReplacementMode(const QStringList& args, const TReplacementServices& services);

// The running updater's ear for later starts: a local socket beside the
// single-instance lock. Only the lock's holder listens.
class TInstanceChannel {
public:
  explicit TInstanceChannel(const QString& name);
  ~TInstanceChannel();
  TInstanceChannel(const TInstanceChannel&) = delete;
  TInstanceChannel& operator=(const TInstanceChannel&) = delete;

  // onStart runs on this thread for every later start that knocks.
  bool Listen(std::function<void()> onStart);
  // Tells the listening updater of this start; false when none answered.
  bool Knock(int timeoutMs = 2000) const;

private:
  QString FPath;
  QLocalServer* FServer = nullptr;
};

struct TNormalServices {
  std::function<void(const QString& text, const QString& caption)> ErrorBox;
};

// The normal mode: the single instance, the window and its loop. A lock that
// cannot be made is said in a message box rather than ending in silence.
int RunNormalMode(QApplication& app, const QStringList& args, const TNormalServices& services);

// The whole program: exit code of the process.
int UpdaterMain(QApplication& app);

}  // namespace updater
