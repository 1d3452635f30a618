#include "updater/OVUpdater.h"

#include "platform/process/NamedMutex.h"
#include "platform/process/Process.h"
#include "platform/process/ProcessWait.h"
#include "updater/MainForm.h"
#include "updater/u_common.h"
#include "updater/unitLanguage.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <optional>
#include <pwd.h>
#include <unistd.h>

namespace updater {

QString InstallPath;
QString RestartParams;

namespace {

// The install's lock belongs to another user, whose updater may be running.
const QString InstallTakenText = QStringLiteral("다른 사용자 %1의 업데이터가 이 설치(%2)를 맡고 있습니다.");
const QString LockFailText = QStringLiteral("업데이터를 시작할 수 없습니다: 잠금 파일을 만들 수 없습니다.\n%1");

// Moves from onto to, replacing it; copies when a rename cannot cross the
// file systems. True only when to now holds the new file.
bool MoveFileReplacing(const QString& from, const QString& to) {
  const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
  if (::rename(f.constData(), t.constData()) == 0) return true;
  if (errno != EXDEV) return false;
  QFile src(from);
  if (!src.open(QIODevice::ReadOnly)) return false;
  if (!WriteFileReplacing(to, src.readAll(), 0755, false)) return false;
  src.close();
  QFile::remove(from);
  return true;
}

}  // namespace

int RunNormalMode(QApplication& app, const QStringList& args, const TNormalServices& services) {
  const QString stale = ExeFolder() + UpdaterTmpFileName;
  if (QFileInfo::exists(stale)) QFile::remove(stale);

  platform::NamedMutex mutex(UpdaterMutexName);
  if (!mutex.Acquired()) {
    // A start that finds one running ends quietly; the running one decides whether to show itself.
    if (mutex.AlreadyExists()) {
      TInstanceChannel(UpdaterMutexName).Knock();
    } else if (services.ErrorBox) {
      // No updater runs, and none ever will until this is put right: the user must hear of it.
      services.ErrorBox(LockFailText.arg(mutex.Problem()), QStringLiteral("Error"));
    }
    return 0;
  }
  // Two starts that see different runtime folders (two sessions of one user)
  // take different user locks, yet share the install: one updater per install too.
  const QString install = ReadInstallPath();
  std::optional<platform::NamedMutex> installMutex;
  if (!install.isEmpty() && QFileInfo(install).isDir()) {
    installMutex.emplace(UpdaterMutexName, install);
    if (installMutex->AlreadyExists()) {
      std::fprintf(stderr, "another updater is running for %s\n", qPrintable(install));
      return 0;
    }
    // Another user's lock there counts as taken: two updaters of one install
    // would end each other's programs and write the same files.
    if (installMutex->OtherOwner() >= 0) {
      const passwd* pw = ::getpwuid(static_cast<uid_t>(installMutex->OtherOwner()));
      const QString who = (pw ? QString::fromLocal8Bit(pw->pw_name) + u' ' : QString()) +
                          QStringLiteral("(uid %1)").arg(installMutex->OtherOwner());
      if (services.ErrorBox) services.ErrorBox(InstallTakenText.arg(who, install), QStringLiteral("Lumidesk"));
      return 0;
    }
  }

  app.setQuitOnLastWindowClosed(false);
  int rc;
  {
    TMainForm form(TUpdaterServices::Default(args));
    TInstanceChannel channel(UpdaterMutexName);
    channel.Listen([&form] { form.SecondStart(); });
    rc = app.exec();
  }
  mutex.Release();
  return rc;
}

TInstanceChannel::TInstanceChannel(const QString& name) {
  QString lock = platform::NamedMutex::LockFile(name);
  if (lock.endsWith(QLatin1String(".lock"))) FPath = lock.chopped(5) + QStringLiteral(".sock");
}

TInstanceChannel::~TInstanceChannel() {
  if (FServer) FServer->close();
  delete FServer;
}

bool TInstanceChannel::Listen(std::function<void()> onStart) {
  if (FPath.isEmpty()) return false;
  // Only the lock's holder gets here, so a socket left there is a dead one's.
  QLocalServer::removeServer(FPath);
  FServer = new QLocalServer();
  FServer->setSocketOptions(QLocalServer::UserAccessOption);
  if (!FServer->listen(FPath)) return false;
  QObject::connect(FServer, &QLocalServer::newConnection, FServer, [this, onStart = std::move(onStart)] {
    while (QLocalSocket* s = FServer->nextPendingConnection()) {
      s->disconnectFromServer();
      s->deleteLater();
      onStart();
    }
  });
  return true;
}

bool TInstanceChannel::Knock(int timeoutMs) const {
  if (FPath.isEmpty()) return false;
  QLocalSocket s;
  s.connectToServer(FPath);
  if (!s.waitForConnected(timeoutMs)) return false;
  s.disconnectFromServer();
  return true;
}

bool IsSelfUpdateRun(const QStringList& args) { return args.size() >= 2 && args[1] == SelfUpdateSwitch; }

void RunReplacementMode(const QStringList& args, const TReplacementServices& services) {
  // A 32-bit number as the starter writes it; anything else (out of range
  // too, which would otherwise wrap to some unrelated process) counts as 0.
  bool numeric = false;
  const qint64 pid = args.value(2).toInt(&numeric, 10);
  if (!numeric || pid == 0) return;

  InstallPath = ReadInstallPath();
  if (InstallPath.isEmpty()) {
    if (services.ErrorBox) services.ErrorBox(LanguageTexts->ErrorCurrentInfo, QStringLiteral("Error"));
    return;
  }
  if (services.HandOver) services.HandOver();
  // Waiting on ourselves would never end.
  if (pid > 0 && pid != services.OwnProcessId) platform::WaitForProcessEnd(static_cast<pid_t>(pid), -1);

  const QString target = InstallPath + u'/' + UpdaterFileName;
  const bool moved = MoveFileReplacing(InstallPath + u'/' + UpdaterTmpFileName, target);
  // Without the move the old updater starts again, unmarked, and offers the update anew.
  RestartParams = moved ? RestartMarker : QString();
  if (services.Start)
    services.Start(target, RestartParams.isEmpty() ? QStringList() : QStringList{RestartParams}, InstallPath);
}

int UpdaterMain(QApplication& app) {
  const QStringList args = app.arguments().mid(1);
  LanguageTexts = new TLanguage(ExeFolder() + QStringLiteral("Language.ini"));
  int rc = 0;
  if (IsSelfUpdateRun(args)) {
    TReplacementServices services;
    services.ErrorBox = [](const QString& text, const QString& caption) {
      QMessageBox::critical(nullptr, caption, text, QMessageBox::Ok);
    };
    services.Start = [](const QString& program, const QStringList& a, const QString& folder) {
      return platform::ShellOpen(program, a, folder);
    };
    services.OwnProcessId = ::getpid();
    services.HandOver = [] {
      bool numeric = false;
      const int fd = qEnvironmentVariableIntValue(HandOverVariable.constData(), &numeric);
      if (!numeric || fd < 3) return;
      const QByteArray line = HandOverMarker.toUtf8() + '\n';
      // A starter that has gone meanwhile must not end the copy through its closed pipe.
      std::signal(SIGPIPE, SIG_IGN);
      [[maybe_unused]] const ssize_t n = ::write(fd, line.constData(), static_cast<size_t>(line.size()));
      ::close(fd);
      // The updater this copy starts has no such descriptor.
      qunsetenv(HandOverVariable.constData());
    };
    RunReplacementMode(args, services);
  } else {
    TNormalServices services;
    services.ErrorBox = [](const QString& text, const QString& caption) {
      QMessageBox::critical(nullptr, caption, text, QMessageBox::Ok);
    };
    rc = RunNormalMode(app, args, services);
  }
  delete LanguageTexts;
  LanguageTexts = nullptr;
  InstallPath.clear();
  RestartParams.clear();
  return rc;
}

}  // namespace updater
