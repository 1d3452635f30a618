#include "Lumidesk.h"

#include "capture/u_video.h"
#include "canvas/u_ECanvasDefine.h"
#include "common/u_Config.h"
#include "common/u_common.h"
#include "common/unitBasicObjects.h"
#include "common/unitDefine.h"
#include "common/u_Language.h"
#include "common/unitTools.h"
#include "platform/process/Process.h"
#include "platform/vcl/Application.h"
#include "shell/DlgWaitFor.h"
#include "shell/FlashMsgBox.h"
#include "shell/u_ApplicationEvents.h"
#include "shell/u_FormDummy.h"
#include "tools/unitOCRAssist.h"

#include <QCoreApplication>
#include <exception>

namespace {
// Until the control panel exists the live view is the only window a user
// sees: closing it ends the program like closing the main form.
class TCloseEndsProgram : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Close) platform::TApplication::Terminate();
    return false;
  }
};

TApplicationEvents* gApplicationEvents = nullptr;
// The live view, held here until the control panel owns it.
TVideoForm* gVideoForm = nullptr;
}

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
  FormDummy = new TFormDummy;  // first: the main form, owner of the taskbar button
  gApplicationEvents = new TApplicationEvents;
  // MainForm (the control panel) comes here. Until it exists, the live view
  // is set up as the panel would: grid hidden, turned by the settings, the
  // configured camera opened, shown with the main form.
  gVideoForm = new TVideoForm();
  gVideoForm->GridShape()->SetVisible(false);
  if (Config) gVideoForm->SetRotateAngle(static_cast<float>(RotateValueDegree[Config->DefaultConfig.DefaultRotation]));
  gVideoForm->OpenVideo();
  gVideoForm->installEventFilter(new TCloseEndsProgram(gVideoForm));
  FormDummy->OnShowMainForm = [] {
    if (gVideoForm) gVideoForm->show();
  };
  FlashMsgBox = new TFlashMsgBox();
  // FormEbook and FormBlackboardSubOCR come here.
  DlgWaitFor = new TDlgWaitFor();
}

void DestroyForms() {
  delete DlgWaitFor;
  DlgWaitFor = nullptr;
  delete FlashMsgBox;
  FlashMsgBox = nullptr;
  delete gApplicationEvents;
  gApplicationEvents = nullptr;
  // Before the units finalise: stopping the camera records its properties for video.ini.
  if (FormDummy) FormDummy->OnShowMainForm = nullptr;
  delete gVideoForm;
  gVideoForm = nullptr;
  // Newest first; whoever owns the updater ends it with the panel.
  platform::TerminateByExeName(QStringLiteral("OVUpdater.exe"));
  delete FormDummy;
  FormDummy = nullptr;
}

int LumideskMain(int argc, char** argv) {
  // Window, scene and picture pixels are the same pixels.
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
  platform::TApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Lumidesk"));
  app.EndLoopOnTerminationSignals();
  InitUnits();
  WorkTool->Disable8087();
  int rc = 1;
  try {
    CreateForms();
    FormDummy->show();
    rc = app.exec();
  } catch (const std::exception& e) {
    // A form that fails to come up is reported; the program then ends in
    // order, so the settings are still written.
    platform::TApplication::ShowException(QString::fromUtf8(e.what()));
  }
  WorkTool->Enable8087();
  DestroyForms();
  FiniUnits();
  return rc;
}
