#pragma once
// The live-view window: a borderless window over the work area showing the
// camera's live picture, zoomed with the wheel, dragged with the left
// button and turned by quarter turns, with a compare pane at its left, the
// floating tool panels and the per-frame navigation report to the panel.
#include "capture/u_VideoImage.h"
#include "capture/unitDShow.h"
#include "common/unitBasicObjects.h"
#include "common/unitDefine.h"
#include "common/unitexDefine.h"
#include "platform/scene/vxControls.h"
#include "platform/scene/vxImageViewer.h"
#include "platform/scene/vxScene.h"
#include "platform/scene/vxSelection.h"
#include "platform/scene/vxShapes.h"
#include "platform/scene/vxSplitter.h"

#include <QPointer>
#include <QWidget>
#include <functional>

// The thumbnail belongs to the live view and is gone when the call returns.
using TCallback_Navigation = std::function<void(const TvxBitmap& ABitmap, TexRect AViewRect, TexRect AShowRect)>;

class TVideoForm : public QWidget {
public:
  static constexpr float MinZoom = 0.1f;
  static constexpr float MaxZoom = 4.0f;
  static constexpr float WheelZoomStep = 0.025f;

  explicit TVideoForm(QWidget* AOwner = nullptr);
  ~TVideoForm() override;

  // The form's controls.
  TvxScene* vxScene;
  TvxBackground* Root1;
  TvxLayout* LayoutDual;
  TvxImageViewer* imgCompare;
  TvxRectangle* pnlCompare;
  TvxBitmapStateButton *vxBtnCompareOpen, *vxBtnCompareZoomIn, *vxBtnCompareZoomOut, *vxBtnCompareEscape;
  TvxSplitter* Splitter;
  TvxLayout* sbVideo;
  TvxLayout* LayoutFrame;
  TvxVideoImage* ImgFrame;
  TvxSelection* AreaSelection;
  TvxRectangle* pnlAreaLDesk;
  TvxBitmapStateButton *vxBtnAreaEbookSave, *vxBtnAreaEbookCopy, *vxBtnAreaEbookCut, *vxBtnAreaEbookInternet,
      *vxBtnAreaEbookOCR, *vxBtnAreaEbookEscape;
  TvxRectangle* pnlAreaPagewell;
  TvxBitmapStateButton *vxBtnAreaTTSSave, *vxBtnAreaTTSCopy, *vxBtnAreaTTSCut, *vxBtnAreaTTSTTS, *vxBtnAreaTTSEscape;
  TvxRectangle* pnlOCRSub;
  TvxBitmapStateButton *vxBtnPDF, *vxBtnWord, *vxBtnText, *vxBtnOCRSubEscape;

  // Properties.
  float Zoom() const { return ImgFrame->Scale().X; }
  void SetZoom(float AValue);
  float RotateAngle() const { return ImgFrame->RotateAngle(); }
  void SetRotateAngle(float AValue) { ImgFrame->SetRotateAngle(AValue); }
  bool DualScreen() const { return Splitter->Visible(); }
  void SetDualScreen(bool AValue);
  QString Resolution() const;
  // The picture as placed, unturned: position and scaled size of ImgFrame.
  TexRect ImageRect() const;
  // The picture as it shows on screen: ImageRect turned about its centre.
  TexRect ShownImageRect() const;
  int NavigationWidth() const { return FNavigationWidth; }
  void SetNavigationWidth(int AValue) { FNavigationWidth = AValue; }
  int NavigationHeight() const { return FNavigationHeight; }
  void SetNavigationHeight(int AValue) { FNavigationHeight = AValue; }
  TGridShape* GridShape() const { return FGridShape; }
  TDSVideo* DSVideo() const { return FDSVideo; }
  TvxObjectDragger* Dragger() const { return FDragger; }
  QString SaveAlteredFolder() const { return FSaveAlteredFolder; }
  void SetSaveAlteredFolder(const QString& AValue) { FSaveAlteredFolder = AValue; }
  TNotifyEvent CallParentCommand() const { return FCallParentCommand; }
  void SetCallParentCommand(TNotifyEvent AEvent) { FCallParentCommand = std::move(AEvent); }
  bool ModeArea() const { return FModeArea; }
  // How many screen pixels the view's own panels take for one of theirs: the
  // desktop's scale, as every other box.
  float ControlScale() const { return FControlScale; }
  // A floating panel's place and its size as drawn.
  TexRect ControlBounds(const TvxVisualObject* AControl) const;
  void SetModeArea(bool AValue);
  bool ModeOCR() const { return pnlOCRSub->Visible(); }
  void SetModeOCR(bool AValue);
  TvxPoint Criteria() const { return FCriteria; }
  QString StillShotFileName() const { return FStillShotFileName; }
  QString SavedVideoFormat() const { return FSavedVideoFormat; }

  // Methods.
  void OpenVideo();
  void OpenVideoWith(const QString& ADevice, const QString& AFormat);
  void CloseVideo();
  void ResetDevice();
  void ZoomBy(float ADelta);
  void SetImagePosition(TvxHudPanel* APanel, TvxImage* AImage, TvxRectangle* ARect);

  // Tools: compare picture, area, still shots, OCR and web search.
  void OpenCompareImage();
  void CompareZoomIn();
  void CompareZoomOut();
  void StillShot(bool AAlterFolder);
  void ChangeFormatAsStillShot();
  void ChangeFormatAsRecord();
  void RestoreVideoFormat();
  void ShowSubTool(TvxVisualObject* ASubTool, TexRect AMainRect, TexSetSubPlacement APlacement);
  // Leaves ABitmap empty when the area misses the picture.
  void AssignAreaBitmap(TvxBitmap& ABitmap);
  // The area's picture for an area command; an area that misses the picture
  // is reported through OnAreaMissed and closes the OCR kind panel.
  bool TakeArea(TvxBitmap& ABitmap);
  QString ExecuteOCR(const QString& AFileName, TOCRType AOCRType, TOCRLanguage ALanguage);

  // Event handlers.
  void FormCreate();
  void FormShow();
  void FormActivate();
  void FormClose();
  void FormDestroy();
  void DSVideoFrame(QObject* Sender, TvxBitmap* Value);
  void FrameMouseWheel(QObject* Sender, TShiftState Shift, int WheelDelta, bool& Handled);
  void ImgFrameMouseDown(QObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
  void ImgFrameMouseMove(QObject* Sender, TShiftState Shift, float X, float Y, float Dx, float Dy);
  void ImgFrameMouseUp(QObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
  void SubToolButtonClick(QObject* Sender);
  void LayoutFrameMouseDown(QObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
  void LayoutFrameMouseMove(QObject* Sender, TShiftState Shift, float X, float Y, float Dx, float Dy);
  void LayoutFrameMouseUp(QObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
  // The capture component's snapshot callback of StillShot.
  void StillShotCompleted(QObject* Sender, TvxBitmap* Value);
  // The still-shot callback of the OCR of a whole still shot.
  void StillShotOCR(QObject* Sender, const QString& AFileName);
  // The scene hook: true swallows the event.
  bool SceneWndProc(QEvent* AEvent);

  // Public fields and events.
  QPointer<QWidget> hWndOwner;  // kept topmost whenever this window is activated
  TCallback_StillShot TTSCallBack;
  TNotifyEvent OnOCRCommand;
  TNotifyEvent OnEventAreaSelect;
  TCallback_StillShot OnStillShotCallBack;
  TCallback_Navigation Callback_Navigation;
  TNotifyEvent Callback_Change;
  TCallback_OnCut Callback_OnCut;
  TNotifyEvent OnAreaMissed;

  // Covers AWork, the screen's work area, after a change of the screen.
  void FollowWorkArea(const QRect& AWork);

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
  void showEvent(QShowEvent* AEvent) override;
  void closeEvent(QCloseEvent* AEvent) override;
  void changeEvent(QEvent* AEvent) override;
  void MatchScreenPixels();
  void resizeEvent(QResizeEvent* AEvent) override;

private:
  void CreateControls();
  TvxRectangle* CreatePanel(const QString& AName, TvxVisualObject* AParent, float X, float Y, float AWidth,
                            float AHeight);
  TvxBitmapStateButton* CreateButton(const QString& AName, TvxVisualObject* APanel, float X, float Y,
                                     const QString& AGlyph);
  void SetupButton(TvxBitmapStateButton* AButton, int ATag, const QString& AHint);
  // The cursor's screen position for a point of a scene object.
  QPointF ScreenPos(TvxVisualObject* AObject, float X, float Y) const;
  void MakeNavigation();
  void ChangeFormatTo(int AWidth, int AHeight);
  // The work on the area: each does nothing when the area misses the picture.
  void SaveArea();
  void CopyArea();
  void CutArea();
  QString SaveAreaJpeg(const TvxBitmap& AArea);
  void SearchArea();
  void SpeakArea();
  void OCRArea(TOCRType AOCRType);
  void OCRStillShot(TOCRType AOCRType);
  void ShowOCRResult(const QString& AResult);

  QString FSaveAlteredFolder;
  TDSVideo* FDSVideo = nullptr;
  bool FFirst = true;
  int32_t FNavigationWidth = 10;
  int32_t FNavigationHeight = 10;
  bool FMoveDown = false;
  TvxPoint FMovePos;
  TvxPoint FvxAreaStart;
  TvxPoint FvxAreaEnd;
  bool FAreaPress = false;
  bool FModeArea = false;
  float FControlScale = 1;
  TvxObjectDragger* FDragger = nullptr;
  TGridShape* FGridShape = nullptr;
  TNotifyEvent FCallParentCommand;
  TvxPoint FCriteria;
  TOCRType FOCRType = ocrWord;
  // Why the last reader run gave nothing, where a user must be told more than that it failed.
  QString FOCRFailure;
  bool FSceneHooked = false;  // stands for the saved scene window method
  QString FSavedVideoFormat;
  QString FStillShotFileName;

  TvxBitmap FThumbnail;  // reused per frame
  TvxBitmap FThumbnailTurned;
};
