#pragma once
// The updater's window: a small frameless HUD in the bottom-right corner
// that shows the version check and the update run, and owns the
// notification-area icon. The check and the run live here too, as the run
// is a chain of steps that drive the window's labels and buttons.
#include "platform/supraini/SupraINI.h"
#include "updater/TrayIcon.h"
#include "updater/UpdateInfo.h"

#include <QEvent>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QMenu;
class QAction;
class QProgressBar;
class QPushButton;
class QFrame;

namespace platform {
class HttpClient;
}

namespace updater {

enum TUpdateStep : std::uint8_t { usCheckInfo, usSelfUpdate, usDownload, usInfoUpdate, usEnd };
enum TCancelType : std::uint8_t { ctNone, ctUser, ctError };

inline constexpr QEvent::Type WM_CHECKUPDATE = static_cast<QEvent::Type>(QEvent::User + 999);

// Icon events, in the numbers the icon's callback reports them with.
inline constexpr unsigned WM_TRAYNOTIFY = 30296;
inline constexpr unsigned WM_CONTEXTMENU = 0x7B;
inline constexpr unsigned WM_LBUTTONUP = 0x202;
inline constexpr unsigned WM_LBUTTONDBLCLK = 0x203;
inline constexpr unsigned WM_RBUTTONUP = 0x205;
inline constexpr unsigned NIN_BALLOONUSERCLICK = 0x405;

inline const QString UpdaterFileName = QStringLiteral("OVUpdater.exe");
inline const QString UpdaterTmpFileName = QStringLiteral("UpdaterTmp.exe");
inline const QString SelfUpdateSwitch = QStringLiteral("KestelSelfUpdate");
inline const QString RestartMarker = QStringLiteral("Lumidesk-2011-07-05");
inline const QString UpdaterMutexName = QStringLiteral("LumideskUPDATE2011-07-05");
// The copy's word to the updater that started it: it waits for it to end
// and will replace it. Sent on the descriptor this variable names.
inline const QByteArray HandOverVariable = QByteArrayLiteral("LUMIDESK_UPDATER_HANDOVER_FD");
inline const QString HandOverMarker = QStringLiteral("Lumidesk-2011-07-05 taking over");

// What the icon was last told. A balloon switches the icon to the newer
// event set, in which a right click arrives as a context-menu event.
struct TNewNotifyIconData {
  unsigned uID = 0;
  unsigned uCallbackMessage = WM_TRAYNOTIFY;
  QString szTip;
  QString szInfo;       // balloon text, at most 255 characters
  int uTimeout = 0;
  unsigned uVersion = 0;
  QString szInfoTitle;  // balloon title, at most 63 characters
};

// The outside world of the form, replaceable by tests.
struct TUpdaterServices {
  std::unique_ptr<ITrayIcon> Tray;
  // Starts a program (a file that is not executable goes to xdg-open).
  std::function<bool(const QString& path, const QStringList& args, const QString& workingFolder)> ShellOpen;
  // Hands a file that is no program to xdg-open; it is never started.
  std::function<bool(const QString& path)> OpenDocument;
  // Starts the new updater's copy; false when it could not start or ended at once.
  std::function<bool(const QString& path, const QStringList& args, const QString& workingFolder)> StartCopy;
  // Ends every process running one of the files, in one look through the processes.
  std::function<bool(const QStringList& exePaths)> TerminateByExePaths;
  // Free bytes of the file system holding a folder; unset: the real figure.
  std::function<qint64(const QString& folder)> FreeSpace;
  std::function<void()> Quit;
  QStringList Arguments;  // the command line after the program name
  qint64 ProcessId = 0;
  // Set on each HTTP client before use (time-outs in tests).
  std::function<void(platform::HttpClient&)> ConfigureHttp;

  // The real ones: system tray, shell open, process termination, event loop exit.
  static TUpdaterServices Default(const QStringList& arguments);
};

class TMainForm : public QWidget {
  Q_OBJECT

public:
  explicit TMainForm(TUpdaterServices services, QWidget* parent = nullptr);
  ~TMainForm() override;

  // Controls, as the window's layout names them.
  QFrame* vgWindow = nullptr;
  QLabel* vgTitle = nullptr;
  QLabel* vglblMsg = nullptr;
  QLabel* vglblFilename = nullptr;
  QProgressBar* vgProgressBar1 = nullptr;
  QPushButton* vgbtnUpdate = nullptr;
  QPushButton* vgbtnCancel = nullptr;
  QPushButton* vgbtnEnd = nullptr;
  QLabel* vglblVer = nullptr;
  QMenu* popTray = nullptr;
  QAction* N4 = nullptr;
  QAction* N2 = nullptr;
  QAction* N3 = nullptr;
  QAction* N1 = nullptr;

  // Write-only properties of the run.
  void SetUpdateStep(TUpdateStep step);
  void SetProcessMsg(const QString& text);
  void SetErrorMsg(const QString& text);
  void SetDownloadFile(const QString& url);

  void HudButtonClick(QObject* Sender);
  void N1Click();
  void N2Click();
  void N4Click();
  // Handlers nothing is bound to, kept with the form.
  void btnEndClick();
  void btnCancelClick();
  void btnUpdateClick() {}
  void TrayIcon1DblClick();

  // Another start of the updater found this one running.
  void SecondStart();

  // The icon's callback: msg is the callback message, event the mouse or balloon event.
  void TrayWndProc(unsigned msg, unsigned event);

  // Read by tests.
  TUpdateStep UpdateStep() const { return FUpdateStep; }
  TCancelType CancelType() const { return FCancelType; }
  const std::vector<std::unique_ptr<CUpdateInfo>>& UpdateList() const { return FUpdateList; }
  const TUpdateInfo& NewUpdaterInfo() const { return FNewUpdaterInfo; }
  const QString& InstallPath() const { return FInstallPath; }
  const TNewNotifyIconData& IconData() const { return FIconData; }
  const QStringList& Refused() const { return FRefused; }
  bool Busy() const { return FBusy; }

  // The status text as the label shows it: CR LF and a lone CR become line breaks.
  static QString HudText(const QString& text);
  // The window's top-left corner for a work area (its origin is not added).
  static QPoint WindowOrigin(const QSize& workArea, const QSize& form);

protected:
  void customEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  void FormCreate();
  void FormShow();
  void FormDestroy();
  void BuildControls();
  void InitForm();
  void InitState();
  void InitButtons();
  void ApplyMenuTexts();
  void FreeState();
  bool TrayIconAdd();
  bool ShowBalloon(const QString& title, const QString& text, int timeout);
  void TrayIconRemove();
  void TrayNotify(ITrayIcon::Event e);
  void WMCheckUpdate();
  void StartRun();
  void AfterBusy();

  // Version lists and the check.
  bool LoadLocalInfo();
  bool FetchRemoteInfo();
  bool ParseUpdateInfo(const QString& key, const QString& value, TUpdateInfo& entry);
  QString ExpandPathMacros(const QString& path);
  TPathFolders PathFolders() const;
  bool IsUpdaterNewer();
  bool CollectFileUpdates();
  void AddUpdateItem(const TUpdateInfo& entry);
  int CheckUpdateState();

  // The run's steps.
  void RunCheckStep();
  void RunSelfUpdate();
  void RunDownload();
  void SaveLocalInfo();
  void HttpWorkBegin(qint64 expected);
  void HttpWork(qint64 received);
  bool IsEntryAllowed(const TUpdateInfo& entry) const;
  qint64 FreeBytes(const QString& folder) const;
  // Whether the file systems of the targets hold what arrived; if not, the
  // bytes one of them needs and has.
  bool TargetsHaveRoom(const std::vector<std::pair<const TUpdateInfo*, qint64>>& sizes, qint64& needBytes, qint64& free) const;
  // A GET off this thread; the window keeps painting and Cancel ends it.
  bool Transfer(platform::HttpClient& http, const QString& url, QByteArray& body, bool withProgress);
  // text, and a line naming the entries of the remote list that were left out.
  QString WithRefused(const QString& text) const;
  std::unique_ptr<platform::HttpClient> NewHttpClient(bool withProgress);

  TUpdaterServices FServices;
  bool FFirst = true;
  TNewNotifyIconData FIconData;
  bool FIconAdded = false;

  QString FInstallPath;
  std::unique_ptr<platform::TSupraINI> FLocalINI;
  bool FLocalChanged = false;
  std::unique_ptr<platform::TSupraINI> FRemoteINI;
  TUpdateInfo FNewUpdaterInfo;
  std::vector<std::unique_ptr<CUpdateInfo>> FUpdateList;
  QStringList FRefused;  // keys of remote entries refused by the last check
  TUpdateStep FUpdateStep = usEnd;
  TCancelType FCancelType = ctNone;
  bool FJustReplaced = false;

  platform::HttpClient* FHttp = nullptr;  // the transfer under way, for a user cancel
  bool FTooLarge = false;                 // the last transfer was larger than allowed
  qint64 FAnnounced = -1;                 // the size the last transfer announced
  bool FBusy = false;                     // a check or run is under way
  bool FPendingCheck = false;
  bool FPendingClose = false;
};

}  // namespace updater
