#include "Lumidesk.h"

#include "canvas/u_ECanvasDefine.h"
#include "canvas/unitBlackboardSubOCR.h"
#include "common/u_Config.h"
#include "common/u_common.h"
#include "common/unitBasicObjects.h"
#include "common/unitDefine.h"
#include "common/u_Language.h"
#include "common/unitTools.h"
#include "platform/ini/FileReplace.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/WindowHints.h"
#include "shell/DlgWaitFor.h"
#include "shell/FlashMsgBox.h"
#include "shell/MainForm.h"
#include "shell/u_FormDummy.h"
#include "tools/unitEBookObjects.h"
#include "tools/unitFormEBook.h"
#include "ocr/unitOCRAssist.h"

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <unistd.h>

namespace {

std::atomic<bool> gLoopRunning{false};

// Qt's X11 platform ends the process with exit() when the X connection
// breaks (the session ends, the server dies): no window can be closed then,
// but the settings are plain data and still get written.
void WriteSettingsWhenTheLoopIsCutShort() {
  if (!gLoopRunning.exchange(false)) return;
  // The writers' own warnings would name a failed file a second time.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  try {
    if (MainForm && MainForm->VideoForm()) MainForm->VideoForm()->DSVideo()->SaveToConfig();
  } catch (...) {
    // The camera's last values are lost; the files are still written.
  }
  QStringList written, failed;
  int error = 0;
  auto save = [&](const QString& file, bool ok) {
    if (ok) written << file;
    else failed << file + QStringLiteral(" (") + QString::fromStdString(platform::FileErrorText(error)) + u')';
  };
  if (SearchSite) save(SettingsPath() + QStringLiteral("SearchSite.lst"), SearchSite->Save(&error));
  if (Config) save(Config->FileName(), Config->Save(&error));
  if (VideoPropertyConfig) save(VideoPropertyConfig->FileName(), VideoPropertyConfig->Save(&error));
  if (OCRConfig) save(OCRConfig->FileName(), OCRConfig->Save(&error));
  // The board's temporary folder goes too: no destructor runs on this path.
  if (MainForm) MainForm->RemoveBoardShotFolder();
  std::fprintf(stderr, "Lumidesk: the X display connection ended; exiting with status %d\n", ExitDisplayLost);
  if (!written.isEmpty()) std::fprintf(stderr, "settings written: %s\n", qPrintable(written.join(QStringLiteral(", "))));
  if (!failed.isEmpty())
    std::fprintf(stderr, "settings NOT written: %s\n", qPrintable(failed.join(QStringLiteral(", "))));
  std::fflush(stderr);
  // Past this point nothing of the GUI may run: no destructors, no handlers.
  ::_exit(ExitDisplayLost);
}

// Told at start, while the user can still act, that changes will not be
// kept; the loop runs the box so an ending signal still ends the program.
void TellUnwritableSettings() {
  QStringList files = {SettingsPath() + QStringLiteral("SearchSite.lst"), EBookConfigFile()};
  if (Config) files << Config->FileName();
  if (VideoPropertyConfig) files << VideoPropertyConfig->FileName();
  if (OCRConfig) files << OCRConfig->FileName();
  const QStringList unwritable = UnwritableFiles(files);
  if (unwritable.isEmpty()) return;
  for (const QString& f : unwritable) SettingsNotSaved(f, platform::ReplaceableError(f));
  QTimer::singleShot(0, qApp, [] { TellSettingsNotSaved(); });
}

}  // namespace

void InitUnits() {
  unitDefine_Init();
  u_common_Init();
  unitTools_Init();
  u_Language_Init();
  u_Config_Init();
  unitBasicObjects_Init();
  unitOCRAssist_Init();
  u_ECanvasDefine_Init();
}

void FiniUnits() {
  u_ECanvasDefine_Fini();
  unitOCRAssist_Fini();
  unitBasicObjects_Fini();  // writes SearchSite.lst before the settings files
  u_Config_Fini();
  u_Language_Fini();
  unitTools_Fini();
  u_common_Fini();
  unitDefine_Fini();
}

void CreateForms() {
  // The desktop entry's icon on every window, for taskbars and switchers.
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/lumidesk/desktop/lumidesk.svg")));
  FormDummy = new TFormDummy;  // first: the main form, owner of the taskbar button
  MainForm = new TMainForm;    // opens the camera and shows the live view
  FormDummy->OnShowMainForm = [] {
    if (MainForm) MainForm->show();
  };
  FlashMsgBox = new TFlashMsgBox();
  platform::SkipTaskbar(FlashMsgBox);
  FormEbook = new TFormEbook();
  platform::SkipTaskbar(FormEbook);
  FormBlackboardSubOCR = new TFormBlackboardSubOCR();
  platform::SkipTaskbar(FormBlackboardSubOCR);
  DlgWaitFor = new TDlgWaitFor();
  platform::SkipTaskbar(DlgWaitFor);
  FormEbook->OnOpenWaitBox = [](const QString& AMsg) {
    if (!DlgWaitFor) return;
    // Window managers lift the focused full-screen book window above every
    // stay-on-top window; a transient of it stays above it.
    platform::FloatOver(DlgWaitFor, FormEbook);
    DlgWaitFor->OpenMsg(AMsg);
  };
  FormEbook->OnMinimizeApplication = [] {
    if (MainForm) MainForm->MinimizeApplication();
  };
  FormEbook->OnCloseWaitBox = [] {
    if (!DlgWaitFor) return;
    DlgWaitFor->close();
    platform::FloatOver(DlgWaitFor, nullptr);
  };
}

void DestroyForms() {
  delete DlgWaitFor;
  DlgWaitFor = nullptr;
  delete FormBlackboardSubOCR;
  FormBlackboardSubOCR = nullptr;
  // Records the crop areas in EBookConfig.ini.
  delete FormEbook;
  FormEbook = nullptr;
  delete FlashMsgBox;
  FlashMsgBox = nullptr;
  // Before the units finalise: the panel frees the live view, whose camera
  // records its properties for video.ini, and ends the updater.
  if (FormDummy) FormDummy->OnShowMainForm = nullptr;
  delete MainForm;
  MainForm = nullptr;
  delete FormDummy;
  FormDummy = nullptr;
}

int LumideskMain(int argc, char** argv) {
  // An ending asked while the program comes up waits for the loop, and the
  // threads Qt starts never take it.
  platform::TApplication::HoldTerminationSignals();
  // The desktop's scale (Xft.dpi) enlarges the panel, the boxes and the
  // dialogs by a whole factor, as it does every program; the live picture
  // and the board keep one picture pixel on one screen pixel themselves.
  // The factor is never above the desktop's (1.5 gives 1): rounded up, the
  // settings dialog of a 1.5x laptop is taller than its screen.
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Floor);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
  platform::FontDpiFollowsWholeScale();
  platform::TApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Lumidesk"));
  app.EndLoopOnTerminationSignals();
  InitUnits();
  RecordInstallPath();  // where the updater finds this program folder
  WorkTool->Disable8087();
  int rc = 1;
  try {
    CreateForms();
    FormDummy->show();
    TellUnwritableSettings();
    static const bool registered = std::atexit(WriteSettingsWhenTheLoopIsCutShort) == 0;
    gLoopRunning = registered;
    rc = app.exec();
  } catch (const std::exception& e) {
    // A form that fails to come up is reported; the program then ends in
    // order, so the settings are still written.
    platform::TApplication::ShowException(platform::UserTextOf(e));
  }
  gLoopRunning = false;  // from here the program ends in order
  WorkTool->Enable8087();
  DestroyForms();
  FiniUnits();
  // After an ending signal (a logout, a shutdown) nobody is there to click:
  // what was not written goes to stderr only.
  TellSettingsNotSaved(!platform::TApplication::EndedBySignal());
  return rc;
}
