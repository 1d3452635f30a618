#pragma once
// Shared set-up of the updater tests: a private install folder, registry
// hive and program-files folder, a loopback update server, the language
// object, and a form whose outside world is recorded.
#include "platform/http/HttpClient.h"
#include "tests/platform/http/LoopbackHttpServer.h"
#include "tests/support/TempDir.h"
#include "updater/MainForm.h"
#include "updater/unitLanguage.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QPushButton>
#include <QLabel>
#include <QTimer>
#include "tests/support/EnvGuard.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace updatertest {

using EnvVar = testsupport::EnvGuard;


struct TrayLog {
  struct Balloon {
    QString title, text;
    int timeout;
  };
  bool available = true;
  bool added = false;
  int removed = 0;
  std::vector<Balloon> balloons;
  std::function<void(updater::ITrayIcon::Event)> onEvent;
};

class FakeTray : public updater::ITrayIcon {
public:
  explicit FakeTray(std::shared_ptr<TrayLog> log) : FLog(std::move(log)) {}
  bool Add(const QIcon&, const QString&, std::function<void(Event)> onEvent) override {
    FLog->added = FLog->available;
    if (FLog->available) FLog->onEvent = std::move(onEvent);
    return FLog->added;
  }
  bool Docked() const override { return FLog->added; }
  bool ShowBalloon(const QString& title, const QString& text, int timeoutMs) override {
    FLog->balloons.push_back({title, text, timeoutMs});
    return FLog->added;
  }
  void Remove() override {
    ++FLog->removed;
    FLog->onEvent = nullptr;
  }

private:
  std::shared_ptr<TrayLog> FLog;
};

struct OpenCall {
  QString path;
  QStringList args;
  QString folder;
  bool document = false;  // handed to xdg-open, never started
};

// Every file under a folder with its bytes and modification time.
inline QMap<QString, QPair<QByteArray, qint64>> Snapshot(const QString& dir) {
  QMap<QString, QPair<QByteArray, qint64>> files;
  QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString p = it.next();
    const QFileInfo fi(p);
    QByteArray bytes;
    if (fi.isFile()) {
      QFile f(p);
      if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
    }
    files[p] = {bytes, fi.lastModified().toMSecsSinceEpoch()};
  }
  return files;
}

class UpdaterTest : public ::testing::Test {
protected:
  void SetUp() override {
    Install = Tmp.Path() + "/install";
    QDir().mkpath(Install);
    QDir().mkpath(Tmp.Path() + "/programs");
    FEnv.push_back(std::make_unique<EnvVar>("XDG_CONFIG_HOME", (Tmp.Path() + "/cfg").toUtf8()));
    // Where a run stages its files: apart from the folders the tests compare.
    FEnv.push_back(std::make_unique<EnvVar>("XDG_CACHE_HOME", Cache.Path().toUtf8()));
    FEnv.push_back(std::make_unique<EnvVar>("LUMIDESK_UPDATE_SERVER", Server.BaseUrl().toUtf8()));
    FEnv.push_back(std::make_unique<EnvVar>("LUMIDESK_PROGRAM_FILES", (Tmp.Path() + "/programs").toUtf8()));
    updater::LanguageTexts = new updater::TLanguage(Tmp.File("Language.ini"));
  }

  void TearDown() override {
    Form.reset();
    delete updater::LanguageTexts;
    updater::LanguageTexts = nullptr;
  }

  void WriteRegistry(const QString& path) {
    QDir().mkpath(Tmp.Path() + "/cfg/Quorin/registry");
    Tmp.Write("cfg/Quorin/registry/HKEY_CURRENT_USER.ini",
              "[software\\Quorin\\Lumidesk]\r\nPATH=" + path.toUtf8() + "\r\n");
  }
  void WriteInstalled(const QString& rel, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(Install + "/" + rel).path());
    Tmp.Write("install/" + rel, bytes);
  }
  QByteArray Installed(const QString& rel) const { return Tmp.Read("install/" + rel); }
  QByteArray VersionIni() const { return Installed("version.ini"); }
  // The remote list; "<base>" stands for the server's address.
  void ServeList(QByteArray list) {
    list.replace("<base>", Server.BaseUrl().toUtf8());
    Server.Set("/App/update/Lumidesk.php", list);
  }

  updater::TMainForm& MakeForm(const QStringList& args = {}) {
    updater::TUpdaterServices s;
    s.Tray = std::make_unique<FakeTray>(Tray);
    s.ShellOpen = [this](const QString& path, const QStringList& args, const QString& folder) {
      Opened.push_back({path, args, folder});
      if (OnOpen) OnOpen();
      return true;
    };
    s.OpenDocument = [this](const QString& path) {
      Opened.push_back({path, {}, {}, true});
      if (OnOpen) OnOpen();
      return true;
    };
    s.StartCopy = [this](const QString& path, const QStringList& args, const QString& folder) {
      Opened.push_back({path, args, folder});
      return CopyStarts;
    };
    s.TerminateByExePaths = [this](const QStringList& paths) {
      ++TerminateScans;
      Terminated << paths;
      RequestsAtTerminate << Server.Requests().size();
      return false;
    };
    s.FreeSpace = FreeSpace;
    s.Quit = [this] {
      ++Quits;
      if (OnQuit) OnQuit();
    };
    s.Arguments = args;
    s.ProcessId = 4242;
    s.ConfigureHttp = [this](platform::HttpClient& http) {
      http.ConnectTimeoutMs = 2000;
      http.TimeoutMs = 5000;
      if (TuneHttp) TuneHttp(http);
    };
    Form = std::make_unique<updater::TMainForm>(std::move(s));
    return *Form;
  }

  // Delivers the check posted at creation or from the menu.
  void Check() { QCoreApplication::sendPostedEvents(Form.get(), updater::WM_CHECKUPDATE); }
  void PressUpdate() { Form->vgbtnUpdate->click(); }
  // Presses Update; once the run has asked for path, act is tried every 10 ms
  // until it succeeds (something done while that file is on its way). Whether it did.
  bool PressUpdateActingWhile(const QByteArray& path, const std::function<bool()>& act) {
    bool done = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, Form.get(), [&] {
      if (!done && FileRequests().contains(path)) done = act();
    });
    poll.start();
    PressUpdate();
    return done;
  }
  QString Label() const { return Form->vglblMsg->text(); }
  static QString Hud(const QString& s) { return updater::TMainForm::HudText(s); }
  bool Shown(QWidget* w) const { return !w->isHidden(); }
  QList<QByteArray> FileRequests() const {
    QList<QByteArray> r;
    for (const QByteArray& p : Server.Requests())
      if (p.startsWith("/files/")) r << p;
    return r;
  }

  testsupport::TempDir Tmp;
  testsupport::TempDir Cache;
  testhttp::LoopbackHttpServer Server;
  QString Install;
  std::shared_ptr<TrayLog> Tray = std::make_shared<TrayLog>();
  std::vector<OpenCall> Opened;
  QStringList Terminated;
  QList<int> RequestsAtTerminate;
  int TerminateScans = 0;  // looks through the running processes
  bool CopyStarts = true;  // the new updater's copy starts and keeps running
  // Free bytes of the file system holding a folder; unset: the real figure.
  std::function<qint64(const QString& folder)> FreeSpace;
  int Quits = 0;
  std::function<void()> OnQuit;
  std::function<void()> OnOpen;
  std::function<void(platform::HttpClient&)> TuneHttp;  // after the tests' short time-outs
  std::unique_ptr<updater::TMainForm> Form;

private:
  std::vector<std::unique_ptr<EnvVar>> FEnv;
};

}  // namespace updatertest
