#pragma once
// The drawing canvas: an image view whose picture is the board's picture,
// with a background copy (what erasers restore), a back buffer taken when a
// stroke starts (what undo saves), the record of every stroke piece, image,
// stamp and blinking layers, zoom 10 to 300 % and an undo stack of area
// snapshots. Strokes are drawn by the stroke pump; the canvas itself paints
// only screen marks.
#include "canvas/u_ECanvasDefine.h"
#include "canvas/u_EDrawThread.h"
#include "platform/gr32/ImgView32.h"

#include <QImage>
#include <QPoint>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <vector>


namespace platform {
class TMetafile;
}

// A floating image or the stamp; Scale is the canvas zoom when it was made.
class TUserBitmapLayer : public platform::TBitmapLayer {
public:
  using TBitmapLayer::TBitmapLayer;
  float Scale = 1.0f;
};

class TBlinkBitmaplayer;

// Steps a blink layer's opacity every 120 ms. A GUI-thread timer: the steps
// are GUI work, so no thread needs to wait for the GUI thread.
class TBlinkThread {
public:
  static constexpr int Interval = 120;
  TBlinkThread();
  void Start() { FTimer.start(); }
  void Terminate() { FTimer.stop(); }
  bool Running() const { return FTimer.isActive(); }
  TBlinkBitmaplayer* layer = nullptr;  // the layer it blinks; nil once the layer is gone
  int Step() const { return FCount; }
  void BlinkStep();

private:
  int FCount = -25;
  QTimer FTimer;
};

class TBlinkBitmaplayer : public platform::TBitmapLayer {
public:
  explicit TBlinkBitmaplayer(platform::TLayerCollection* ALayerCollection);
  ~TBlinkBitmaplayer() override;
  float Scale = 1.0f;
  TBlinkThread& BlinkThread() { return *FBlinkThread; }

private:
  std::unique_ptr<TBlinkThread> FBlinkThread;
};

// One undo snapshot: the pixels of Area (corners included) of the picture at
// zoom Scale, as they were when the stroke began.
class TUndoData {
public:
  TPenTool PenTool = ptNone;
  platform::Bitmap32 BackBuf;
  TRect Area{};
  float Scale = 1.0f;
  size_t Bytes() const { return size_t(BackBuf.Width()) * size_t(BackBuf.Height()) * 4; }
};

// Last in, first out; forgets the oldest entry beyond 30 entries or beyond
// MaxBytes of pixels.
class TUndoClass {
public:
  static constexpr int MaxCount = 30;
  static constexpr size_t MaxBytes = size_t(256) << 20;

  // Takes ownership. An entry larger than MaxBytes on its own is not kept.
  void Push(std::unique_ptr<TUndoData> Data);
  std::unique_ptr<TUndoData> Pop();  // nil when empty
  void Clear();
  int Count() const { return static_cast<int>(FData.size()); }
  size_t Bytes() const { return FBytes; }

private:
  void DropOldest();
  std::deque<std::unique_ptr<TUndoData>> FData;  // front is the oldest
  size_t FBytes = 0;
};

struct TAdjustInfo {
  QPoint Point;
};

// Pen-tablet packets: fills Buffer with up to MaxPackets packets of three
// integers (x, y, pressure) and returns their number. Nothing assigns it.
using TTabletPacketsProc = int (*)(int32_t* Buffer, int MaxPackets);
extern TTabletPacketsProc TabletPacketsProc;

using TPenToolProc = std::function<void(TPenTool PenTool)>;
using TPenColorProc = std::function<void(TColor PenColor)>;
using TPenThicknessProc = std::function<void(float Value)>;
using TDrawEventProc = std::function<void(const TDrawData& DrawData)>;
using TDrawMsgProc = std::function<void(const TMsgData& MsgData)>;
using TDrawBMPBGProc = std::function<void(const QImage& Bmp)>;
using TDrawColorBGProc = std::function<void(TColor value)>;
using TDrawMouseDownProc = std::function<void(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;

class TDrawCanvas : public platform::TImgView32 {
public:
  // Bitmaps of the canvas hold at most this many pixels (300 MB each): a
  // 3840 x 2160 screen at 300 %, where the picture, the background and the
  // back buffer take 900 MB. A zoom step or background beyond it is refused
  // and nothing changes.
  static constexpr int64_t MaxBitmapPixels = 75'000'000;
  static constexpr int MinZoomPercent = 10;
  static constexpr int MaxZoomPercent = 300;

  // PixelFormat is accepted and not used.
  TDrawCanvas(QWidget* AOwner, int w, int h, bool EnableMouseEvent, QImage::Format PixelFormat, bool Transparent);
  ~TDrawCanvas() override;

  virtual void DoDrawing(TRect rect);
  virtual void AddDrawEvent(TPenTool Tool, TColor AColor, float AWidth, TRealPoint SP, TRealPoint EP, uint32_t Time);
  virtual void AddAccentEvent(TPenTool Tool, TColor AColor, float AWidth, TRealPoint SP, TRealPoint EP,
                              uint32_t Time);
  virtual void ResetCanvas();
  virtual void ResampleZoom(int Percent);
  virtual void DropLayers(bool Merge);
  virtual void PushUndo();
  virtual void PopUndo();
  virtual void LoadImage(const QImage& Value, bool Transparent, TColor TransparentColor);
  virtual void LoadImage(const platform::Bitmap32& Value, bool Tranparent, TColor TransparentColor);
  virtual void LoadImage(const platform::TMetafile& Value, bool Transparent, TColor TransparentColor);
  virtual void LoadImage(const QString& Filename, bool Transparent, TColor TransparentColor);
  virtual int SetZoomRect(TRect Area);
  virtual void SetZoom(int Percent);
  virtual void SetBackGround(TColor Value);
  // The size a background is laid out on at the least (the screen's, in
  // device pixels); takes effect with the next background.
  void SetMinCanvasSize(int w, int h) {
    FMinCanvasWidth = w;
    FMinCanvasHeight = h;
  }
  int MinCanvasWidth() const { return FMinCanvasWidth; }
  int MinCanvasHeight() const { return FMinCanvasHeight; }
  virtual void SetBackGround(const QImage& Value, bool isResize);
  virtual void SetBackGround(const platform::Bitmap32& Value, bool isResize);
  virtual void SetBackGround(const platform::TMetafile& Value, bool isResize);
  virtual void SetBackGround(const QString& filename, bool isResize);
  virtual int SendPBFToStream(TMemoryStream* Stream);
  virtual int LoadPBFFromStream(TMemoryStream* Stream);
  virtual void EraserAll();
  virtual void Clear();
  virtual void FOnMouseDown(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y,
                            platform::TCustomLayer* Layer);
  virtual void FOnMouseUp(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y,
                          platform::TCustomLayer* Layer);
  virtual void FOnMouseMove(QObject* Sender, TShiftState Shift, int X, int Y, platform::TCustomLayer* Layer);

  void ClearArea();
  void SetDrawEvent(TPenTool Tool, TColor AColor, float AWidth, TRealPoint SP, TRealPoint EP);
  void SetDrawMsg(TDrawMsg DrawMsg, int32_t Data, TRect Rect, TRealPoint SP);
  void ClearUndo();
  void Undo();
  int UndoCount() const { return FUndo.Count(); }
  const TUndoClass& UndoStack() const { return FUndo; }
  void SetStamp(const QImage& Bitmap);
  void SetStamp(const platform::Bitmap32& Bitmap32);
  void SetStamp(const platform::TMetafile& Emf);
  void SetStamp(const QString& Filename);
  void GetBackGround(QImage* Bmp) const;
  // The whole picture at 100 %, whatever the zoom.
  void SendToBitmap(QImage* Bmp) const;
  // The area (client pixels, as Callback_SelectRect reports it) cut from the
  // picture at 100 %.
  void SendAreaToBitmap(TRect Area, QImage* Bmp) const;
  // Client pixels at the current zoom to picture pixels at 100 %.
  TRect AreaToPicture(TRect Area) const;
  bool SendToFile(const QString& Filename) const;
  void ClearEvent();
  void ClearAccentEvent();

  TPenTool PenTool() const { return FPenTool; }
  void SetPenTool(TPenTool Value);
  TColor PenColor() const { return FPenColor; }
  void SetPenColor(TColor Value);
  float PenWidth() const { return FPenWidth; }
  void SetPenWidth(float Value);
  int MouseSen() const { return FMouseSen; }
  void SetMouseSen(int Value);
  int AdjustAngle() const { return FAdjustAngle; }
  void SetAdjustAngle(int Value);
  TColor BGColor() const { return FBGColor; }
  void SetBGColor(TColor Value) { FBGColor = Value; }
  bool MultiLoadImage() const { return FIsMultiLoadImage; }
  void SetMultiLoadImage(bool Value) { FIsMultiLoadImage = Value; }
  float Scale() const { return FZoomValue; }
  bool IsDraw() const { return FIsDraw; }
  QPoint CanvasPosition() const { return pos(); }
  void SetCanvasPosition(QPoint Value);
  int CanvasWidth() const { return FCanvasWidth; }
  int CanvasHeight() const { return FCanvasHeight; }
  const platform::Bitmap32& BaseBitmap() const { return FBaseBitmap; }
  const platform::Bitmap32& BackBuffer() const { return FBackBuffer; }
  const std::deque<std::unique_ptr<TDrawData>>& DrawEvents() const { return FDrawEvent; }
  TDrawThread& DrawThread() { return *FDrawThread; }

  // Draws every queued stroke piece now (GUI thread).
  void WaitForPump();

  TOnRect Callback_Drawing;
  TOnRect Callback_SelectRect;
  TPenToolProc Callback_ChangeTool;
  TPenColorProc Callback_ChangeColor;
  TPenThicknessProc Callback_ChangeThickness;
  TDrawEventProc Callback_DrawEvent;
  TDrawMsgProc Callback_DrawMsg;
  TDrawBMPBGProc Callback_DrawBmpBG;
  TDrawColorBGProc Callback_DrawColorBg;
  TDrawMouseDownProc Callback_MouseDown;
  bool FlagArea = false;  // an area rectangle is on the screen

protected:
  // The dormant timer pen: toggles between the move tool and the last pen
  // when the pointer rests near FInteligentPos.
  void WMTimer();
  void CMMouseEnter();
  void CMMouseLeave();
  int ImageLayerCount() const;
  TUserBitmapLayer* FindStampLayer() const;
  void DropBlinkLayers();
  void DropOtherLayers();
  void AddStampLayer(const platform::Bitmap32& Bitmap, bool Transparent);
  void StampClick();
  void LayersDblClick();
  static double AngleAt(QPoint A, QPoint B, QPoint C);
  int RecognizeFigure();
  void FinishFigure();
  void DrawAccent();
  void AddBlinkLayer(const platform::Bitmap32& B, TRect R);

  TPenTool FInteligentPen = ptPen;
  QPoint FInteligentPos;
  std::vector<TAdjustInfo> FAdjustPointList, FDrawPointList;
  TRect FUndoRect{};
  TRect FAreaRect{};
  TRect FDragArea{};

private:
  bool TryResampleZoom(int Percent);
  bool CommitPicture(platform::Bitmap32& Picture);
  void QueueStroke(TPenTool Tool, TColor Color, float Width, TRealPoint SP, TRealPoint EP);
  void ExtendUndoRect(int X, int Y);
  void StretchBlend(platform::Bitmap32& Dst, TRect R, const platform::Bitmap32& Src) const;
  bool TabletPoint(int& X, int& Y, int& Pressure);
  float TabletR(int Pressure) const;
  void SendDrawMsg(TDrawMsg Msg);
  void SendDrawMsgData(TDrawMsg Msg, int32_t Data);
  void SendDrawMsgPoint(TDrawMsg Msg, TRealPoint Point);
  void SendDrawMsgRect(TDrawMsg Msg, TRect Rect);
  void SendMsg(TMsgData m);
  void SendBmpBG();
  void SendColorBG(TColor Value);

  TColor FPenColor = 0xFF0000;
  TPenTool FPenTool = ptPen;
  platform::Bitmap32 FBaseBitmap;
  platform::Bitmap32 FBackBuffer;
  std::unique_ptr<TCanvas> FScreenCanvas;
  std::unique_ptr<TDrawThread> FDrawThread;
  TColor FBGColor = 0xFFFFFF;
  TColor FTransparentColor = 0;
  int FMinCanvasWidth, FMinCanvasHeight;
  int FCanvasWidth, FCanvasHeight;
  bool FIsMultiLoadImage = false;
  std::deque<std::unique_ptr<TDrawData>> FDrawEvent;
  std::deque<std::unique_ptr<TDrawData>> FAccentEvent;
  int FMouseSen = 4;
  int FOldMoveX = -1, FOldMoveY = -1;
  QPoint FAdjustPoint1;
  int FAdjustAngle = 100;
  float FZoomValue = 1.0f;
  bool FIsDraw = false;
  TUndoClass FUndo;
  float FPenWidth = 3.0f;
};
