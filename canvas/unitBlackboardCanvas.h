#pragma once
// The board: a full-screen window holding the drawing canvas in its scene,
// with zoom steps 1 to 3 and the wheel, area selection with a floating
// sub-tool bar (save, copy, cut, OCR, web search), whole-board pictures, and
// a cut picture floating as a movable frame until it is pasted.
#include "canvas/u_EDrawCanvas.h"
#include "canvas/unitBlackboardSubLDesk.h"
#include "canvas/unitBlackboardSubOCR.h"
#include "canvas/unitBlackboardSubPagewell.h"
#include "common/unitBasicObjects.h"
#include "common/unitDefine.h"
#include "common/unitexDefine.h"
#include "platform/dialogs/FileDialogs.h"

#include <QEvent>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>

// Posted to the owner window: the zoom step the board asks for.
constexpr QEvent::Type WM_BOARDZOOM = static_cast<QEvent::Type>(QEvent::User + 2);
class TBoardZoomEvent : public QEvent {
public:
  explicit TBoardZoomEvent(int AWParam) : QEvent(WM_BOARDZOOM), WParam(AWParam) {}
  int WParam;
};

class TFormBlackboardCanvas : public QWidget {
public:
  explicit TFormBlackboardCanvas(QWidget* AOwner = nullptr);
  ~TFormBlackboardCanvas() override;

  // The step the canvas shows: the panel may reset the canvas to 100 %
  // itself (a new background), and its zoom buttons must not jump then.
  int ZoomValue() const;
  void SetZoomValue(int Value);
  bool AreaMode() const { return FAreaMode; }
  void SetAreaMode(bool Value);
  bool IsAreaSelected() const { return FIsAreaSelected; }
  TRect SelectedArea() const { return FSelectedArea; }
  TDrawCanvas* DrawCanvas() const { return FDrawCanvas; }
  QWidget* GetSubTool() const { return FSubCommand; }
  TvxCanvasObject* CanvasObject() const { return FCanvasObject; }
  const TSelectorList& SelectorList() const { return FSelectorList; }

  void SaveSequence();
  void LoadSequence();
  // False, with a message, when the file cannot be read; nothing changes then.
  bool LoadPicture(const QString& AFileName);
  // A decoded picture as the board's background, fitted to the window; false
  // (with a box saying why) when it cannot be.
  bool ShowPicture(QImage APicture);
  void TakeThisImage(const TvxBitmap& AvxBitmap);
  void ClearCanvas();
  // Before the board opens: the canvas laid out for the screen as it is now
  // (a screen changed while the board was closed), cleared when its size changes.
  void FitCanvasToScreen();
  void SetBackground(const QString& AFileName);
  void ShowSubTool(QWidget* ASubTool, const TexRect& AMainRect, TexSetSubPlacement APlacement);
  void CreateDrawCanvas(TvxCanvasObject* ACanvasObject);

  // The area commands, also reachable through SubCommandClick.
  void SaveArea();
  void CopyArea();
  void CutArea();
  // Writes the area as a 300 dpi JPEG into AFolder (or the board folder);
  // false, with AFileName empty, when it cannot be written.
  bool SaveAreaJpeg(const QString& AFolder, QString& AFileName);
  void RunOCR(const QString& ASource, TOCRType AKind, QString& AResult, TOCRLanguage ALanguage);
  // Why the last reader run gave nothing, where a user must be told more than that it failed.
  QString FOCRFailure;
  void OCRCommand(TOCRType AKind);
  void SearchArea();
  void ShowOCRSubMenu();
  void SpeakArea();
  void SubCommandClick(QObject* Sender);
  void AreaSelected(TRect rect);
  void PasteSelector(TvxObject*& AParent, TvxVisualObject* AObject);

  QPointer<QObject> hWndOwner;
  TCallback_StillShot TTSCallBack;
  TvxScene* vxScene1 = nullptr;
  TvxBackground* Root1 = nullptr;
  // Both keep their folder, filter and default extension between runs.
  platform::TOpenPictureDialog* OpenDialog = nullptr;
  platform::TSavePictureDialog* SaveDialog = nullptr;

  // The folder the board's pictures go to: BoardSavePath, or the documents
  // folder when that is empty.
  static QString BoardFolder();

protected:
  void FormActivate();
  void FormClose();
  void FormResize();
  void changeEvent(QEvent* AEvent) override;
  void closeEvent(QCloseEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;
  void showEvent(QShowEvent* AEvent) override;
  void hideEvent(QHideEvent* AEvent) override;
  void wheelEvent(QWheelEvent* AEvent) override;

private:
  void PostZoom(int AStep);
  QImage CopyAreaBitmap(TRect ARect) const;
  bool WritePicture(const QImage& APicture, const QString& AFileName);
  void ShowError(const QString& AText);
  void CanvasReset();  // the canvas went back to 100 %: so does the board's step
  QPointF CanvasOrigin() const;  // the canvas's top left in the scene, in window pixels
  // While a piece floats the canvas is hidden: what it holds then shows in
  // the scene's background, under the piece; null restores the grey.
  void ShowUnderPieces(const QImage* ACanvasPicture);
  void ForgetArea();   // the selection, its mark and its bars go
  bool HasArea() const;  // the selected area holds at least one pixel
  QString SaveFolder() const;

  int FZoomValue = 1;
  bool FIsAreaSelected = false;
  bool FSubToolPutAway = false;  // hidden with the board (a minimise), shown again with it
  bool FAreaMode = false;
  TDrawCanvas* FDrawCanvas = nullptr;
  TvxCanvasObject* FCanvasObject = nullptr;
  TPenTool FSavePenTool = ptPen;
  TRect FSelectedArea{};
  QWidget* FSubCommand = nullptr;
  TFormBoardSubLDesk* FSubCommandLDesk = nullptr;
  TFormBoardSubPagewell* FSubCommandPagewell = nullptr;
  TObjectSelectorGroup* FSelGroup = nullptr;
  TSelectorList FSelectorList;
  int FWheelRemainder = 0;
};
