#include "updater/MainForm.h"

#include "platform/http/HttpClient.h"
#include "platform/process/Process.h"
#include "platform/process/ProcessWait.h"
#include "platform/vcl/WindowHints.h"
#include "updater/TargetFiles.h"
#include "updater/u_common.h"
#include "updater/unitLanguage.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCryptographicHash>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <climits>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace updater {

namespace {

constexpr int SceneWidth = 417;
constexpr int SceneHeight = 150;
const QString VersionText = QStringLiteral("v1.37");
const QString BalloonTitle = QStringLiteral("Lumidesk");
constexpr int BalloonTimeout = 3000;
// The language file has no key for it: the entries of the remote list that were left out.
const QString RefusedText = QStringLiteral("제외된 항목: %1");
const QString RefusedMoreText = QStringLiteral(" 외 %1개");
// The new updater's copy could not start (or ended at once); the running one stays.
const QString SelfUpdateFailText = QStringLiteral("새 업데이터를 시작할 수 없습니다. 지금의 업데이터를 계속 사용합니다.");
// No folder of this user's own to keep the downloads in until the end of the run.
const QString NoStagingText = QStringLiteral("내려받은 파일을 둘 이 사용자만의 폴더가 없습니다: %1");
// The disk holding the downloads or their targets has too little room.
const QString NoRoomText = QStringLiteral("디스크 공간이 부족합니다: %1 이상 필요, %2 남음");
// How long a new updater's copy has to say it has taken over.
constexpr int HandOverMs = 20000;
constexpr int RefusedNamesShown = 3;
constexpr int RefusedNameLength = 40;

const QString HudStyle = QStringLiteral(
    "QFrame#vgWindow { background: rgba(32, 36, 42, 235); border: 1px solid #5a6470; border-radius: 6px; }"
    "QLabel { color: #e8ecf0; background: transparent; }"
    "QLabel#vgTitle { font-weight: bold; }"
    "QPushButton { color: #e8ecf0; background: #3c4652; border: 1px solid #6a7886; border-radius: 3px; }"
    "QPushButton:hover { background: #4a5866; }"
    "QPushButton:disabled { color: #8a949e; }"
    "QProgressBar { background: #1a1d21; border: 1px solid #5a6470; border-radius: 2px; }"
    "QProgressBar::chunk { background: #1e88e5; }");

}  // namespace

TUpdaterServices TUpdaterServices::Default(const QStringList& arguments) {
  TUpdaterServices s;
  s.Tray = CreateSystemTrayIcon();
  s.ShellOpen = [](const QString& path, const QStringList& args, const QString& folder) {
    // A program that is not executable would go to the opener, which may run a launcher or script.
    const QFileInfo fi(path);
    if (!(fi.isFile() && fi.isExecutable()) && IsLaunchableFile(path)) return false;
    return platform::ShellOpen(path, args, folder);
  };
  s.OpenDocument = [](const QString& path) { return platform::StartDetached(QStringLiteral("xdg-open"), {path}); };
  s.StartCopy = [](const QString& path, const QStringList& args, const QString& folder) {
    // The copy says on a pipe when it has taken over (it waits for this
    // process then); one that ends or closes the pipe first never will.
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    const pid_t pid = platform::SpawnArgvHanding(QStringList{path} + args, folder, pipeFds[1], HandOverVariable);
    ::close(pipeFds[1]);
    if (pid < 0) {
      ::close(pipeFds[0]);
      return false;
    }
    QByteArray said;
    bool closed = false;
    QElapsedTimer watch;
    watch.start();
    while (!said.contains('\n') && !closed && watch.elapsed() < HandOverMs) {
      pollfd p{pipeFds[0], POLLIN, 0};
      if (::poll(&p, 1, 0) > 0) {
        char buf[64];
        const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
        if (n > 0) said.append(buf, n);
        else closed = n == 0 || errno != EINTR;
        continue;
      }
      // The window keeps painting meanwhile.
      QEventLoop pause;
      QTimer::singleShot(20, &pause, &QEventLoop::quit);
      pause.exec();
    }
    ::close(pipeFds[0]);
    if (said.left(said.indexOf('\n')) == HandOverMarker.toUtf8()) {
      std::thread([pid] { platform::ReapChild(pid); }).detach();
      return true;
    }
    // Ours, and useless: it must not replace anything later either.
    ::kill(pid, SIGKILL);
    platform::ReapChild(pid);
    return false;
  };
  s.TerminateByExePaths = [](const QStringList& paths) {
    // Running programs are known by their real path: resolve a linked folder,
    // never the file itself, which could point at some other program.
    QHash<QString, QString> realFolders;
    QSet<QString> exes;
    for (const QString& path : paths) {
      const QFileInfo fi(path);
      auto it = realFolders.find(fi.path());
      if (it == realFolders.end()) it = realFolders.insert(fi.path(), QFileInfo(fi.path()).canonicalFilePath());
      exes << (it->isEmpty() ? path : *it + u'/' + fi.fileName());
    }
    bool ended = false;
    for (pid_t pid : platform::FindProcessesByExePaths(exes)) ended = ::kill(pid, SIGKILL) == 0 || ended;
    return ended;
  };
  s.FreeSpace = FreeSpaceOf;
  s.Quit = [] { QCoreApplication::exit(0); };
  s.Arguments = arguments;
  s.ProcessId = ::getpid();
  return s;
}

TMainForm::TMainForm(TUpdaterServices services, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), FServices(std::move(services)) {
  BuildControls();
  FormCreate();
}

TMainForm::~TMainForm() { FormDestroy(); }

QString TMainForm::HudText(const QString& text) {
  QString s = text;
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(u'\r', u'\n');
  return s;
}

QPoint TMainForm::WindowOrigin(const QSize& workArea, const QSize& form) {
  return QPoint(workArea.width() - form.width(), workArea.height() - form.height());
}

void TMainForm::BuildControls() {
  setObjectName(QStringLiteral("MainForm"));
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(12);
  setFont(font);
  setStyleSheet(HudStyle);

  vgWindow = new QFrame(this);
  vgWindow->setObjectName(QStringLiteral("vgWindow"));
  vgWindow->setGeometry(0, 0, SceneWidth, SceneHeight);

  vgTitle = new QLabel(vgWindow);
  vgTitle->setObjectName(QStringLiteral("vgTitle"));
  vgTitle->setGeometry(12, 10, 250, 18);
  vgTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  vglblMsg = new QLabel(vgWindow);
  vglblMsg->setGeometry(28, 37, 359, 37);
  // It shows names from the remote list: never as markup.
  vglblMsg->setTextFormat(Qt::PlainText);
  vglblMsg->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  vglblFilename = new QLabel(vgWindow);
  vglblFilename->setGeometry(28, 78, 120, 15);
  vglblFilename->setTextFormat(Qt::PlainText);
  vglblFilename->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  vgProgressBar1 = new QProgressBar(vgWindow);
  vgProgressBar1->setGeometry(28, 93, 359, 9);
  vgProgressBar1->setOrientation(Qt::Horizontal);
  vgProgressBar1->setTextVisible(false);

  vgbtnUpdate = new QPushButton(vgWindow);
  vgbtnUpdate->setGeometry(28, 107, 80, 22);
  vgbtnCancel = new QPushButton(vgWindow);
  vgbtnCancel->setGeometry(305, 107, 80, 22);
  vgbtnEnd = new QPushButton(vgWindow);
  vgbtnEnd->setGeometry(305, 107, 80, 22);

  vglblVer = new QLabel(vgWindow);
  vglblVer->setGeometry(276, 16, 120, 15);
  vglblVer->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  popTray = new QMenu(this);
  N4 = popTray->addAction(QString(), this, &TMainForm::N4Click);
  N2 = popTray->addAction(QString(), this, &TMainForm::N2Click);
  N3 = popTray->addSeparator();
  N1 = popTray->addAction(QString(), this, &TMainForm::N1Click);
}

void TMainForm::FormCreate() {
  InitForm();
  ApplyMenuTexts();
}

void TMainForm::InitForm() {
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Lumidesk"));
  setWindowTitle(QStringLiteral("Updater - Lumidesk"));
  vgTitle->setText(windowTitle());
  vglblVer->setText(VersionText);
  vglblMsg->clear();
  vglblFilename->clear();
  InitState();
  TrayIconAdd();
  resize(SceneWidth, SceneHeight);
  vgbtnUpdate->hide();
  vgbtnCancel->hide();
  vgbtnEnd->show();
  vglblFilename->hide();
  vgProgressBar1->hide();
  InitButtons();
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen) move(WindowOrigin(screen->availableGeometry().size(), size()));
  // A smaller screen (a projector) would leave it, and its buttons, off the
  // screen: it comes back inside the work area, as the main program's boxes
  // do. Once more when the window manager has settled: right after the change
  // the window's place is not yet known, and the manager may move it itself.
  platform::FollowWorkArea(this, [this](const QRect& AWork) {
    platform::KeepInside(this, AWork);
    for (int wait : {300, 1000})
      QTimer::singleShot(wait, this, [this] {
        if (const QScreen* s = QGuiApplication::primaryScreen()) platform::KeepInside(this, s->availableGeometry());
      });
  });
  QCoreApplication::postEvent(this, new QEvent(WM_CHECKUPDATE));
}

void TMainForm::InitState() {
  FFirst = true;
  FLocalINI.reset();
  FRemoteINI.reset();
  FUpdateList.clear();
  FCancelType = ctNone;
  FJustReplaced = FServices.Arguments.value(0) == RestartMarker;
}

void TMainForm::InitButtons() {
  const struct {
    QPushButton* button;
    int tag;
    QString caption;
  } buttons[] = {{vgbtnCancel, 1, LanguageTexts->BtnCancel},
                 {vgbtnEnd, 2, LanguageTexts->BtnClose},
                 {vgbtnUpdate, 3, LanguageTexts->BtnUpdate}};
  for (const auto& b : buttons) {
    b.button->setProperty("Tag", b.tag);
    b.button->setText(b.caption);
    b.button->setCursor(Qt::PointingHandCursor);
    connect(b.button, &QPushButton::clicked, this, [this, btn = b.button] { HudButtonClick(btn); });
  }
}

void TMainForm::ApplyMenuTexts() {
  N4->setText(LanguageTexts->PopupOpen);
  N2->setText(LanguageTexts->PopupUpdate);
  N1->setText(LanguageTexts->PopupClose);
}

void TMainForm::FormShow() {
  FFirst = false;
  raise();
}

void TMainForm::FormDestroy() { FreeState(); }

void TMainForm::FreeState() {
  FUpdateList.clear();
  FLocalINI.reset();
  FRemoteINI.reset();
  TrayIconRemove();
}

void TMainForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FormShow();
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // A running check or run owns the lists and the HTTP transfer; end after it.
  if (FBusy) {
    FPendingClose = true;
    event->ignore();
    return;
  }
  event->accept();
  if (FServices.Quit) FServices.Quit();
}

void TMainForm::customEvent(QEvent* event) {
  if (event->type() == WM_CHECKUPDATE) {
    WMCheckUpdate();
    return;
  }
  QWidget::customEvent(event);
}

// ---- the notification-area icon

bool TMainForm::TrayIconAdd() {
  FIconData = TNewNotifyIconData();
  FIconAdded = FServices.Tray &&
               FServices.Tray->Add(UpdaterIcon(), FIconData.szTip, [this](ITrayIcon::Event e) { TrayNotify(e); });
  return FIconAdded;
}

bool TMainForm::ShowBalloon(const QString& title, const QString& text, int timeout) {
  FIconData.szInfo = text.left(255);
  FIconData.uTimeout = timeout;
  FIconData.szInfoTitle = title.left(63);
  if (!FServices.Tray) return false;
  FServices.Tray->ShowBalloon(FIconData.szInfoTitle, FIconData.szInfo, FIconData.uTimeout);
  FIconData.uVersion = 3;
  return FIconAdded;
}

void TMainForm::TrayIconRemove() {
  if (FServices.Tray) FServices.Tray->Remove();
  FIconAdded = false;
}

void TMainForm::TrayNotify(ITrayIcon::Event e) {
  unsigned event = 0;
  switch (e) {
    // Before the first balloon the icon reports a right click only as a button release.
    case ITrayIcon::Event::RightClick: event = FIconData.uVersion >= 3 ? WM_CONTEXTMENU : WM_RBUTTONUP; break;
    case ITrayIcon::Event::LeftDoubleClick: event = WM_LBUTTONDBLCLK; break;
    case ITrayIcon::Event::LeftClick: event = WM_LBUTTONUP; break;
    case ITrayIcon::Event::BalloonClick: event = NIN_BALLOONUSERCLICK; break;
  }
  TrayWndProc(FIconData.uCallbackMessage, event);
}

void TMainForm::TrayWndProc(unsigned msg, unsigned event) {
  if (msg != WM_TRAYNOTIFY) return;
  switch (event) {
    case WM_CONTEXTMENU:
      activateWindow();
      QCoreApplication::processEvents();
      popTray->popup(QCursor::pos());
      break;
    case WM_LBUTTONDBLCLK:
    case NIN_BALLOONUSERCLICK: show(); break;
    default: break;
  }
}

void TMainForm::N4Click() { show(); }

void TMainForm::N2Click() { QCoreApplication::postEvent(this, new QEvent(WM_CHECKUPDATE)); }

void TMainForm::N1Click() { close(); }

void TMainForm::btnEndClick() { hide(); }

void TMainForm::btnCancelClick() {
  if (!FBusy) return;
  FCancelType = ctUser;
  if (FHttp) FHttp->Disconnect();
}

void TMainForm::SecondStart() {
  // With an icon the second start stays silent; without one it is the only way in.
  if (!FServices.Tray || !FServices.Tray->Docked()) show();
}

void TMainForm::TrayIcon1DblClick() { show(); }

// ---- buttons and the check

void TMainForm::HudButtonClick(QObject* Sender) {
  switch (Sender->property("Tag").toInt()) {
    case 2: hide(); break;
    case 3:
      if (FBusy) return;
      vgbtnUpdate->hide();
      vgbtnEnd->hide();
      vgbtnCancel->show();
      vglblFilename->show();
      vgProgressBar1->show();
      StartRun();
      break;
    case 1: btnCancelClick(); break;
    default: break;
  }
}

void TMainForm::StartRun() {
  FBusy = true;
  FCancelType = ctNone;
  SetUpdateStep(usCheckInfo);
  FBusy = false;
  AfterBusy();
}

void TMainForm::AfterBusy() {
  if (FPendingClose) {
    FPendingClose = false;
    FPendingCheck = false;
    close();
  } else if (FPendingCheck) {
    FPendingCheck = false;
    QCoreApplication::postEvent(this, new QEvent(WM_CHECKUPDATE));
  }
}

void TMainForm::WMCheckUpdate() {
  if (FBusy) {
    FPendingCheck = true;
    return;
  }
  FBusy = true;
  FCancelType = ctNone;
  SetProcessMsg(LanguageTexts->StepCheckInfo);
  const int r = CheckUpdateState();
  // Only a check that offers the updater alone disables Cancel, and only until the next check.
  vgbtnCancel->setEnabled(r != 1);
  switch (r) {
    case 0: vglblMsg->setText(HudText(WithRefused(LanguageTexts->NoUpdate))); break;
    case 1:
    case 2: vglblMsg->setText(HudText(WithRefused(LanguageTexts->Update))); break;
    default: break;  // the check's error text stays
  }
  vgbtnUpdate->setVisible(r == 1 || r == 2);
  const QString balloon[] = {LanguageTexts->NoUpdate, LanguageTexts->UpdateBalloon, LanguageTexts->UpdateBalloon,
                             LanguageTexts->ErrorCurrentInfo, LanguageTexts->ErrorRemoteInfo};
  ShowBalloon(BalloonTitle, balloon[r], BalloonTimeout);
  FBusy = false;
  AfterBusy();
}

int TMainForm::CheckUpdateState() {
  if (!LoadLocalInfo()) {
    SetErrorMsg(LanguageTexts->ErrorCurrentInfo);
    return 3;
  }
  if (!FetchRemoteInfo()) {
    SetErrorMsg(LanguageTexts->ErrorRemoteInfo);
    return 4;
  }
  if (IsUpdaterNewer()) return 1;
  if (CollectFileUpdates()) return 2;
  return 0;
}

// ---- version lists

bool TMainForm::LoadLocalInfo() {
  // Each check reads the list afresh: a list that has gone since is missing, not stale.
  FLocalINI.reset();
  FLocalChanged = false;
  FInstallPath = ReadInstallPath();
  if (FInstallPath.isEmpty()) return false;
  const QString file = FInstallPath + QStringLiteral("/version.ini");
  if (!QFileInfo(file).isFile()) return false;
  auto ini = std::make_unique<platform::TSupraINI>();
  if (!ini->LoadFromFile(file)) return false;
  FLocalINI = std::move(ini);
  return true;
}

std::unique_ptr<platform::HttpClient> TMainForm::NewHttpClient(bool withProgress) {
  auto http = std::make_unique<platform::HttpClient>();
  if (!withProgress) {
    // The list shows no progress: keep it short and small.
    http->TimeoutMs = 30000;
    http->MaxBytes = 1 << 20;
  }
  if (FServices.ConfigureHttp) FServices.ConfigureHttp(*http);
  return http;
}

bool TMainForm::Transfer(platform::HttpClient& http, const QString& url, QByteArray& body, bool withProgress) {
  // The transfer runs on a thread of its own while this thread keeps the
  // window painting and the Cancel button answering; progress crosses over
  // through atomics read by a short timer.
  if (FCancelType == ctUser) return false;
  // Each file starts from an empty bar, also while its first bytes are still on the way.
  if (withProgress) vgProgressBar1->setValue(0);
  std::atomic<qint64> expected{-1}, received{-1};
  std::atomic<bool> done{false};
  bool ok = false;
  http.OnWorkBegin = [&expected](qint64 e) { expected = e; };
  http.OnWork = [&received](qint64 r) { received = r; };
  FHttp = &http;
  std::thread worker([&] {
    ok = http.Get(url, body);
    done = true;
  });
  qint64 shownExpected = -1, shownReceived = -1;
  auto report = [&] {
    if (FCancelType == ctUser) http.Disconnect();
    if (!withProgress) return;
    if (const qint64 e = expected; e != shownExpected && e >= 0) {
      shownExpected = e;
      HttpWorkBegin(e);
    }
    if (const qint64 r = received; r != shownReceived && r >= 0 && shownExpected >= 0) {
      shownReceived = r;
      HttpWork(r);
    }
  };
  QEventLoop loop;
  QTimer pump;
  pump.setInterval(20);
  connect(&pump, &QTimer::timeout, &loop, [&] {
    report();
    if (done) loop.quit();
  });
  pump.start();
  loop.exec();
  worker.join();
  report();
  FHttp = nullptr;
  FTooLarge = !ok && http.TooLarge();
  FAnnounced = http.AnnouncedBytes();
  http.OnWorkBegin = nullptr;
  http.OnWork = nullptr;
  return ok;
}

bool TMainForm::FetchRemoteInfo() {
  // A failed fetch is a failed check, whatever an earlier check found.
  FRemoteINI.reset();
  auto http = NewHttpClient(false);
  QByteArray body;
  if (!Transfer(*http, UpdateServerBase() + UpdatePath, body, false)) return false;
  // A page of some other kind (an error page answered with 200, random bytes)
  // is no list, not an empty one.
  const QString text = platform::TSupraINI::DecodeBytes(body);
  if (!IsVersionListText(text)) return false;
  auto ini = std::make_unique<platform::TSupraINI>();
  ini->LoadFromText(text);
  FRemoteINI = std::move(ini);
  return true;
}

TPathFolders TMainForm::PathFolders() const {
  return {FInstallPath,
          GetSpecialFolder(CSIDL_PROGRAM_FILES),
          GetSpecialFolder(CSIDL_SYSTEM),
          GetSpecialFolder(CSIDL_WINDOWS),
          GetSpecialFolder(CSIDL_PERSONAL),
          GetSpecialFolder(CSIDL_DESKTOP)};
}

QString TMainForm::ExpandPathMacros(const QString& path) { return ExpandPlaceholders(path, PathFolders()); }

bool TMainForm::ParseUpdateInfo(const QString& key, const QString& value, TUpdateInfo& entry) {
  // Every field starts empty: a short entry never inherits from the one before.
  entry = TUpdateInfo();
  entry.Section = key;
  const QStringList fields = SplitDelimitedText(value);
  if (fields.size() > 0) entry.Ver = fields[0];
  if (fields.size() > 1) entry.DownPath = fields[1];
  if (fields.size() > 2) entry.outputPath = ExpandPathMacros(fields[2]);
  return fields.size() >= 3;
}

bool TMainForm::IsUpdaterNewer() {
  FRefused.clear();
  const QString value = FRemoteINI->ReadString(QStringLiteral("UPDATER"), QStringLiteral("Updater.exe"), QString());
  const bool complete = ParseUpdateInfo(QStringLiteral("UPDATER"), value, FNewUpdaterInfo);
  // The copy goes beside the running updater; a target folder that is not there
  // would end the run having replaced nothing.
  if (!value.isEmpty() &&
      !(complete && IsEntryAllowed(FNewUpdaterInfo) && QFileInfo(QFileInfo(FNewUpdaterInfo.outputPath).path()).isDir())) {
    // Offered, it would fail at every run and hide the files behind it.
    FRefused << QStringLiteral("Updater.exe");
    FNewUpdaterInfo = TUpdateInfo();
    return false;
  }
  if (FJustReplaced && !FNewUpdaterInfo.Ver.isEmpty()) {
    // Only the first check after a replacement that really happened records it;
    // a later check must not claim a version this process never installed.
    FJustReplaced = false;
    FLocalINI->WriteString(QStringLiteral("UPDATER"), QStringLiteral("Updater.exe"), FNewUpdaterInfo.Ver);
    FLocalChanged = true;
    SaveLocalInfo();
  }
  return IsNewerVersion(FNewUpdaterInfo.Ver,
                        FLocalINI->ReadString(QStringLiteral("UPDATER"), QStringLiteral("Updater.exe"), QString()));
}

bool TMainForm::CollectFileUpdates() {
  const QString files = QStringLiteral("FILES");
  const QStringList keys = FRemoteINI->ReadSection(files);
  FUpdateList.clear();
  for (const QString& key : keys) {
    TUpdateInfo entry;
    const bool complete = ParseUpdateInfo(key, FRemoteINI->ReadString(files, key, QString()), entry);
    // A refused entry is left out here, so the run that follows never meets it.
    if (!complete || !IsEntryAllowed(entry)) {
      if (!FRefused.contains(key)) FRefused << key;
      continue;
    }
    const QString installed =
        !entry.outputPath.isEmpty() && QFileInfo::exists(entry.outputPath) ? FLocalINI->ReadString(files, key, QString()) : QString();
    if (IsNewerVersion(entry.Ver, installed)) AddUpdateItem(entry);
  }
  return !FUpdateList.empty();
}

void TMainForm::AddUpdateItem(const TUpdateInfo& entry) { FUpdateList.push_back(std::make_unique<CUpdateInfo>(entry)); }

QString TMainForm::WithRefused(const QString& text) const {
  if (FRefused.isEmpty()) return text;
  QStringList names;
  for (qsizetype i = 0; i < FRefused.size() && i < RefusedNamesShown; ++i) {
    // A name's own line breaks (U+2028 too) would put its lines into the status.
    QString name;
    for (const QChar c : FRefused[i]) {
      const QChar::Category k = c.category();
      if (k == QChar::Other_Control || k == QChar::Separator_Line || k == QChar::Separator_Paragraph)
        name += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
      else
        name += c;
    }
    if (name.size() > RefusedNameLength) name = name.left(RefusedNameLength - 1) + QChar(0x2026);
    names << name;
  }
  QString note = RefusedText.arg(names.join(QStringLiteral(", ")));
  if (FRefused.size() > RefusedNamesShown) note += RefusedMoreText.arg(FRefused.size() - RefusedNamesShown);
  return text + QStringLiteral("\r\n") + note;
}

// ---- the run

void TMainForm::SetProcessMsg(const QString& text) {
  vglblMsg->setText(HudText(text));
  QCoreApplication::processEvents();
}

void TMainForm::SetErrorMsg(const QString& text) {
  FCancelType = ctError;
  vglblMsg->setText(HudText(text));
  vgbtnEnd->setEnabled(true);
  QCoreApplication::processEvents();
  SetUpdateStep(usInfoUpdate);
}

void TMainForm::SetDownloadFile(const QString& url) { vglblFilename->setText(FileNamePart(url)); }

void TMainForm::SetUpdateStep(TUpdateStep step) {
  FUpdateStep = step;
  switch (step) {
    case usCheckInfo:
      SetProcessMsg(LanguageTexts->StepCheckInfo);
      RunCheckStep();
      break;
    case usSelfUpdate:
      SetProcessMsg(LanguageTexts->StepSelfUpdate);
      RunSelfUpdate();
      break;
    case usDownload:
      SetProcessMsg(LanguageTexts->StepDownload);
      RunDownload();
      break;
    case usInfoUpdate:
      if (FCancelType == ctNone) SetProcessMsg(LanguageTexts->StepUpdate);
      SaveLocalInfo();
      break;
    case usEnd:
      if (FCancelType == ctNone) SetProcessMsg(WithRefused(LanguageTexts->StepEnd));
      else if (FCancelType == ctUser) SetProcessMsg(LanguageTexts->StepCancel);
      vgProgressBar1->setValue(vgProgressBar1->maximum());
      break;
  }
  const bool atEnd = FUpdateStep == usEnd;
  vgbtnEnd->setVisible(atEnd);
  vgbtnCancel->setVisible(!atEnd);
}

void TMainForm::RunCheckStep() {
  if (!LoadLocalInfo()) SetErrorMsg(LanguageTexts->ErrorCurrentInfo);
  else if (!FetchRemoteInfo()) {
    if (FCancelType == ctUser) SetUpdateStep(usInfoUpdate);
    else SetErrorMsg(LanguageTexts->ErrorRemoteInfo);
  }
  else if (IsUpdaterNewer()) SetUpdateStep(usSelfUpdate);
  else if (CollectFileUpdates()) SetUpdateStep(usDownload);
  else SetUpdateStep(usInfoUpdate);
}

bool TMainForm::IsEntryAllowed(const TUpdateInfo& entry) const {
  const QStringList roots = AllowedRoots(PathFolders());
  // A target this user cannot write would fail the run after its programs were ended.
  return IsAllowedUrl(entry.DownPath) && IsSafeTarget(entry.outputPath, roots) &&
         CanWriteTarget(entry.outputPath, RootOf(entry.outputPath, roots));
}

void TMainForm::RunSelfUpdate() {
  auto http = NewHttpClient(true);
  QByteArray buffer;
  SetDownloadFile(FNewUpdaterInfo.DownPath);
  bool ok = IsEntryAllowed(FNewUpdaterInfo) && Transfer(*http, FNewUpdaterInfo.DownPath, buffer, true);
  const QString tmp = FInstallPath + u'/' + UpdaterTmpFileName;
  // Gone since the check: a failure to say, never an end with nothing replaced.
  // The copy must run: it is always made executable, whatever lay there before.
  ok = ok && QFileInfo(QFileInfo(FNewUpdaterInfo.outputPath).path()).isDir() &&
       WriteFileReplacing(tmp, buffer, 0755, false);
  if (!ok) {
    if (FCancelType != ctUser) SetErrorMsg(LanguageTexts->ErrorDownloadFail);
    else SetUpdateStep(usInfoUpdate);
    return;
  }
  if (!(FServices.StartCopy &&
        FServices.StartCopy(tmp, {RestartMarker, SelfUpdateSwitch, QString::number(FServices.ProcessId)}, FInstallPath))) {
    // Ending now would leave no updater at all, and each later run would do the same in silence.
    QFile::remove(tmp);
    SetErrorMsg(SelfUpdateFailText);
    return;
  }
  if (FServices.Quit) FServices.Quit();
}

namespace {

// Files wait for the end of the run in the user's own cache, else beside the
// install: never in the temporary folder that every user shares, and never in
// a folder someone else owns or may write (a root run with a user's HOME).
QStringList StagingBases(const QString& installPath) { return {UpdaterCacheFolder(), installPath}; }

// The nearest folder of path that is there.
QString ExistingFolder(const QString& path) {
  QString folder = QFileInfo(path).path();
  while (!QFileInfo::exists(folder) && folder != QLatin1String("/")) folder = QFileInfo(folder).path();
  return folder;
}

}  // namespace

qint64 TMainForm::FreeBytes(const QString& folder) const {
  return FServices.FreeSpace ? FServices.FreeSpace(folder) : FreeSpaceOf(folder);
}

bool TMainForm::TargetsHaveRoom(const std::vector<std::pair<const TUpdateInfo*, qint64>>& sizes, qint64& needBytes,
                                qint64& free) const {
  // Each file is written whole beside its target before it replaces it.
  QHash<dev_t, std::pair<QString, qint64>> need;  // by file system: a folder on it, the bytes
  for (const auto& [entry, size] : sizes) {
    const QString folder = ExistingFolder(entry->outputPath);
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0) return false;
    auto& n = need[st.st_dev];
    if (n.first.isEmpty()) n.first = folder;
    n.second += size;
  }
  for (const auto& [folder, bytes] : need) {
    const qint64 there = FreeBytes(folder);
    if (bytes > there) {
      needBytes = bytes;
      free = there;
      return false;
    }
  }
  return true;
}

void TMainForm::RunDownload() {
  auto http = NewHttpClient(true);
  const qint64 sizeCap = http->MaxBytes;
  size_t installed = 0;  // the first ones of arrived
  SetProcessMsg(LanguageTexts->StepReady);
  QStringList targets;
  for (const auto& item : FUpdateList) targets << item->UpdateInfo.outputPath;
  // One look through the running processes for the whole list.
  if (FServices.TerminateByExePaths) FServices.TerminateByExePaths(targets);
  SetProcessMsg(LanguageTexts->StepDownload);

  // Every file arrives in a private folder first: a cancelled run installs
  // nothing, a failed one installs what arrived before the failure, and one
  // that would not fit installs nothing.
  struct Arrived {
    const TUpdateInfo* entry;
    QByteArray staged;  // its name in the staging folder
    qint64 size;
    QByteArray digest;  // of what arrived: what is installed must be the same
    bool program;  // decided before anything is replaced
  };
  const QStringList roots = AllowedRoots(PathFolders());
  // What killed runs left behind would otherwise lie there for good and eat the room measured below.
  RemoveLeftovers({UpdaterCacheFolder(), FInstallPath}, targets, roots);
  const QStringList bases = StagingBases(FInstallPath);
  TStagingFolder staging(bases);
  std::vector<Arrived> arrived;
  bool failed = !staging.Valid(), noRoom = false;
  const qint64 room = staging.Valid() ? FreeBytes(staging.Path()) : 0;
  qint64 staged = 0;
  qint64 roomNeeded = 0, roomFree = 0;  // where a run would not fit
  for (const auto& item : FUpdateList) {
    if (failed) break;
    const TUpdateInfo& entry = item->UpdateInfo;
    // The check left refused entries out; this guards the list it built.
    if (!IsEntryAllowed(entry)) continue;
    QByteArray buffer;
    SetDownloadFile(entry.DownPath);
    // A body larger than the room left is refused as it begins.
    const qint64 left = room - staged;
    http->MaxBytes = std::min(sizeCap, left);
    if (left <= 0 || !Transfer(*http, entry.DownPath, buffer, true)) {
      noRoom = FCancelType != ctUser && (left <= 0 || (FTooLarge && left < sizeCap));
      failed = FCancelType != ctUser;
      // At least one byte more than was left, or what the server announced.
      roomNeeded = staged + std::max(left <= 0 ? 0 : FAnnounced, std::max<qint64>(left, 0) + 1);
      roomFree = room;
      break;
    }
    const QByteArray file = QByteArray::number(qulonglong(arrived.size()));
    if (!staging.Write(file, buffer)) {
      failed = true;
      break;
    }
    staged += buffer.size();
    arrived.push_back({&entry, file, buffer.size(), QCryptographicHash::hash(buffer, QCryptographicHash::Sha256),
                       IsProgramTarget(entry.outputPath, FInstallPath)});
  }
  http.reset();

  if (FCancelType != ctUser && !noRoom) {
    std::vector<std::pair<const TUpdateInfo*, qint64>> sizes;
    for (const Arrived& a : arrived) sizes.emplace_back(a.entry, a.size);
    noRoom = !TargetsHaveRoom(sizes, roomNeeded, roomFree);
    failed = failed || noRoom;
  }
  if (FCancelType != ctUser && !noRoom) {
    for (const Arrived& a : arrived) {
      QByteArray bytes;
      const bool read = staging.Read(a.staged, bytes) &&
                        QCryptographicHash::hash(bytes, QCryptographicHash::Sha256) == a.digest;
      // Only a program may be executable; any other file loses its execute
      // bits, whatever its bytes and whatever lay there before.
      const mode_t fresh = !a.program ? 0666 : LooksExecutable(bytes) ? 0755 : 0644;
      const bool ok = read && WriteTarget(a.entry->outputPath, RootOf(a.entry->outputPath, roots), bytes, fresh, a.program);
      if (!ok) {
        failed = true;
        break;
      }
      FLocalINI->WriteString(QStringLiteral("FILES"), a.entry->Section, a.entry->Ver);
      FLocalChanged = true;
      ++installed;
    }
  }
  if (failed && FCancelType != ctUser) {
    // The reason, where it is known, on a line of its own.
    QString reason;
    if (!staging.Valid())
      reason = NoStagingText.arg(QStringList(bases).filter(QStringLiteral("/")).join(QStringLiteral(", ")));
    else if (noRoom)
      reason = NoRoomText.arg(QLocale::system().formattedDataSize(roomNeeded), QLocale::system().formattedDataSize(roomFree));
    SetErrorMsg(reason.isEmpty() ? LanguageTexts->ErrorDownloadFail
                                 : LanguageTexts->ErrorDownloadFail + QStringLiteral("\r\n") + reason);
  }
  // Only what this run put in place is opened: never a file it did not fetch.
  // A program starts; a document goes to xdg-open, never run.
  for (size_t i = 0; i < installed; ++i) {
    const Arrived& a = arrived[i];
    if (a.program) {
      if (FServices.ShellOpen) FServices.ShellOpen(a.entry->outputPath, {}, QString());
    } else if (FServices.OpenDocument && !IsLaunchableFile(a.entry->outputPath)) {
      // A launcher or script would be run by some desktops' openers: installed, never opened.
      FServices.OpenDocument(a.entry->outputPath);
    }
  }
  SetUpdateStep(usInfoUpdate);
}

void TMainForm::SaveLocalInfo() {
  // Only a list with something recorded is written back: a failed or refused
  // run leaves version.ini as it was.
  const QString file = FInstallPath + QStringLiteral("/version.ini");
  if (FLocalINI && FLocalChanged && QFileInfo(file).isFile() && FLocalINI->SaveToFile(file)) FLocalChanged = false;
  SetUpdateStep(usEnd);
}

void TMainForm::HttpWorkBegin(qint64 expected) {
  vgProgressBar1->setValue(0);
  vgProgressBar1->setMaximum(static_cast<int>(std::clamp<qint64>(expected, 0, INT_MAX)));
}

void TMainForm::HttpWork(qint64 received) {
  if (FCancelType == ctUser) {
    if (FHttp) FHttp->Disconnect();
    return;
  }
  vgProgressBar1->setValue(static_cast<int>(std::clamp<qint64>(received, 0, vgProgressBar1->maximum())));
}

}  // namespace updater
