#pragma once
// The floating control panel: a small borderless, always-on-top window drawn
// with scene controls on a transparent scene. It owns the live view, shows
// its navigation thumbnail, resolution and zoom, binds the brightness and
// contrast track bars to the camera, and sends every button click through
// one handler that switches on the button's tag.
#include "canvas/unitBlackboardCanvas.h"
#include "capture/u_video.h"
#include "common/unitexDefine.h"
#include "platform/scene/vxColor.h"
#include "platform/scene/vxControls.h"
#include "platform/scene/vxPopup.h"
#include "platform/scene/vxScene.h"
#include "platform/scene/vxShapes.h"
#include "platform/scene/vxTextBox.h"
#include "platform/scene/vxTrackBar.h"
#include "shell/u_ApplicationEvents.h"
#include "shell/u_Setting.h"

#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <memory>

class QAction;
class QMenu;
class QTemporaryDir;

class TMainForm : public QWidget {
public:
  explicit TMainForm(QWidget* AParent = nullptr);
  ~TMainForm() override;

  // The form's controls.
  TvxScene* vxScene;
  TvxBackground* Root;  // its scale is the menu scale
  TvxImage* imgBackground;  // the live-video face
  TvxImage* imgBoard;       // the board face; the board menu fills it
  TvxImage* imgIconize;     // all that shows while iconised
  TvxImage *imgTitleLDesk, *imgTitlePagewell;
  TvxBitmapStateButton *vxBtnTerminate, *vxBtnMinimize, *vxBtnSetting;
  TvxHudPanel* pnlNavigation;
  TvxImage* imgNavigation;
  TvxText *vxtxtVideoRes, *vxTxtZoom;
  TvxRectangle* vxRectViewFinder;
  TvxTextButton* vxBtnToggleNavigation;
  TvxTrackBar *vxTrackBrightness, *vxTrackContrast;
  TvxText *txtBrightness, *txtContrast;
  TvxLayout* Layout1;
  TvxBitmapStateButton *vxBtnCapture, *vxBtnRotate, *vxBtnNegative, *vxBtnOpen, *vxBtnZoomIn, *vxBtnZoomOut,
      *vxBtnCompare, *vxBtnArea, *vxBtnEditor, *vxBtnNDrive, *vxBtnOCR, *vxBtnPicasa, *vxBtnEbook, *vxBtnTTS,
      *vxBtnDraw, *vxBtnIcon;
  // The board face.
  TvxImage *imgBoardTitleLDesk, *imgBoardTitlePagewell;
  TvxLayout *lytBoardCmd, *lytBoardMenu;
  TvxBitmapStateButton *vxBtnCmdConfig, *vxBtnCmdMinimize, *vxBtnCmdClose;
  TvxBitmapStateButton *vxBoardBtnOpen, *vxBoardBtnMove, *vxBoardBtnPen, *vxBoardBtnShape, *vxBoardBtnSave,
      *vxBoardBtnEraser, *vxBoardBtnThickness, *vxBoardBtnColor, *vxBoardBtnZoomIn, *vxBoardBtnZoomOut,
      *vxBoardBtnArea, *vxBoardBtnEscape;
  // The board's popup menus; each item's tag is its data.
  QMenu *popThickness, *popShape, *popEraser;
  QAction *miThickness1, *miThickness2, *miThickness3, *miThickness4, *miThickness5, *miThickness6, *miLine,
      *miRectangle, *miCircle, *miFillREct, *miEraser_normal, *miEraser_Rect, *miEraser_All;
  TvxPopup* vxPopupColor;
  TvxHudPanel* pnlColor;
  TvxColorQuad* vxColorPopupQuad;
  TvxColorBox* vxColorPopupBox;
  TvxTextBox* vxColorPopupString;
  TvxColorPicker* vxColorPopupPicker;
  // The application's message hook (Alt+F4, double click, minimise, restore).
  TApplicationEvents* ApplicationEvents1;

  TVideoForm* VideoForm() const { return FVideoForm; }
  TSettingForm* SettingForm() const { return FSettingForm; }
  TFormBlackboardCanvas* CanvasForm() const { return FCanvasForm; }
  int MenuType() const { return FMenuType; }
  bool Iconized() const { return FIconized; }
  bool First() const { return FFirst; }

  // Construction.
  void FormCreate();
  void InitMainForm();
  void CreateVideoForms();
  void InitMenuButtons();

  // Showing, closing and the end.
  void FormShow();
  void FormClose();
  void FormDestroy();
  void FreeChildForms();
  bool KillProcess(const QString& AExeName);
  // Removes the board's temporary folder now, for an end that runs no destructor.
  void RemoveBoardShotFolder();
  void ExitProgram();

  // The live face.
  void MenuCommand(QObject* Sender);
  void SetNavigation(bool AValue);
  bool GetNavigation() const;
  void SetResolutionText(const QString& AText);
  void VideoChanged(QObject* Sender);
  void BrightnessChange(QObject* Sender);
  void ContrastChange(QObject* Sender);
  void SetIconize(bool AValue);
  void ApplyEdition();
  void RotateVideo();
  // The menu scale of the settings: 1 when large, else 0.85.
  void ApplyMenuScale();
  // The settings dialog, modally, then what it decided applied or undone.
  void ShowSetting();

  // The application hook's handlers.
  void CheckIconizeClick();
  void ApplicationEvents1Minimize();
  void ApplicationEvents1Restore();
  void MinimizeApplication();

  // Hand-offs with the live view.
  void UpdateNavigation(const TvxBitmap& ABitmap, TexRect AViewRect, TexRect AShowRect);
  void ViewFinderMouseDown(QObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
  void ViewFinderMouseMove(QObject* Sender, TShiftState Shift, float X, float Y, float Dx, float Dy);
  void ViewFinderMouseUp(QObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
  void imgNavigationDblClick(QObject* Sender);
  void VideoParentCommand(QObject* Sender);
  void VideoAreaSelect(QObject* Sender);
  void VideoOCRCommand(QObject* Sender);
  void VideoOpened(QObject* Sender);
  // The panel and every open dialog and box moved back inside a work area
  // that shrank under them (a projector plugged in, a panel added).
  void KeepWindowsInside(const QRect& AWork);
  // Without a playing camera no still shot ever comes: says so and returns false.
  bool CameraPlayingOrSay(const char* AMessage);
  void CaptureStill();
  void CaptureShotDone(QObject* Sender, const QString& AFileName);
  void CompareShotDone(QObject* Sender, const QString& AFileName);
  void EditorShotDone(QObject* Sender, const QString& AFileName);
  void TTSShotDone(QObject* Sender, const QString& AFileName);
  QString FindTTSProgram() const;
  void StartTTSProgram(const QString& AFileName);
  void SetMenuType(int AType);
  void SetCompareMode(bool AValue);
  void SetVideoAreaMode(bool AValue);
  void ShowAreaSubToolLDesk(bool AShow);
  void ShowAreaSubToolPagewell(bool AShow);
  void SetVideoOCRPanel(bool AShow);

  // The board face and the way into board mode.
  void InitBoardMenu(int AType);
  void BoardMenuClick1(QObject* Sender);
  void BoardMenuClick2(QObject* Sender);
  void InitPopupMenus();
  void PopupMenuClick(QObject* Sender);
  void vxColorPopupQuadChange(QObject* Sender);
  void WMBoardZoom(TBoardZoomEvent& Message);
  void BoardShotDone(QObject* Sender, const QString& AFileName);
  // False, with a message, when the picture cannot be read; the panel then
  // stays in live video.
  bool OpenBoardWith(const QString& AFileName);
  void CutToBoard(QObject* Sender, const TvxBitmap& AvxBitmap);
  // A toast seen above the window the user works in.
  void Toast(const QString& AText);
  // The big window of the mode: the live view or the board.
  QWidget* WorkWindow() const;
  // The big window the user works in: the last one shown or given the keyboard.
  void NoteWorkWindow(QWindow* AWindow);
  void FocusWindowChanged(QWindow* AWindow);
  void PassKeyboardOn(QWidget* AFrom, int ATries = 2);

protected:
  void showEvent(QShowEvent* AEvent) override;
  void closeEvent(QCloseEvent* AEvent) override;
  bool event(QEvent* AEvent) override;

private:
  void CreateBoardControls();
  void BoardMenuClick(QObject* Sender);
  void ShowBoardFace();
  void CreateControls();
  // Clicks reach only the visible face: the window's shape is the set of
  // pixels the scene paints, at the current scale.
  void UpdateShape();
  QPointF ScreenPos(float ADx, float ADy) const;
  void ShowAreaSubTool(TvxVisualObject* ASubTool, bool AShow);

  bool FFirst = true;
  TVideoForm* FVideoForm = nullptr;  // freed first of all in FormDestroy
  TSettingForm* FSettingForm = nullptr;  // a child of the panel; it lets go of the camera when freed
  TFormBlackboardCanvas* FCanvasForm = nullptr;
  // The still shot that opens the board is taken here, never into save/.
  std::unique_ptr<QTemporaryDir> FBoardShotFolder;
  bool FBoardShotPending = false;
  bool FNavigationMoveDown = false;
  TvxPoint FNavigationMovePos;
  TvxImage* FBoardMenu = nullptr;
  int32_t FMenuType = 0;
  bool FIconized = false;
  QPointer<QWindow> FLastWorkWindow;  // the big window last shown or given the keyboard
  bool FBookMinimized = false;  // the book window went with the program and comes back with it
  // The capture component keeps plain pointers to these while it lives.
  std::unique_ptr<IPropertyTrackBar> FBrightnessBinding;
  std::unique_ptr<IPropertyTrackBar> FContrastBinding;
};

extern TMainForm* MainForm;

// Pages opened by the storage and photo buttons.
extern const QString WebStorageAddress;
extern const QString PhotoSharingAddress;
