#pragma once
// The image view: a widget showing its picture 1:1 at its top-left corner,
// exactly as large as the picture, with layers above it and two overlay
// marks (a shape's rubber band and an area mark) that the widget paints
// itself instead of inverting screen pixels. The widget lives in a parent
// whose client area is the viewport; every move and resize goes through one
// clamp that centres a smaller view and lets a larger one leave no gap.
// The view counts in screen (device) pixels, whatever the desktop's whole
// scale factor: its picture shows pixel for pixel, and its position, size,
// pointer positions and layer locations are device pixels. The Qt widget
// covers the device rectangle in window pixels, rounded outwards.
#include "platform/gr32/Bitmap32.h"
#include "platform/gr32/Layers.h"
#include "platform/scene/vxTypes.h"  // the one TMouseButton and TShiftState of the class library

#include <QPoint>
#include <QWidget>
#include <functional>

namespace platform {

enum class TMarkKind { mkNone, mkRectangle, mkEllipse, mkLine };

// An outline on the screen only: never part of the picture.
struct TOverlayMark {
  TMarkKind Kind = TMarkKind::mkNone;
  QRect Corners;  // from (left, top) to (right, bottom) as given, not normalised
  bool operator==(const TOverlayMark&) const = default;
};

// Where a view of Size may sit in a viewport of Parent, given the wanted
// position: centred when smaller, covering the viewport when larger.
QPoint ClampToViewport(QPoint Wanted, QSize Size, QSize Parent);

class TImgView32 : public QWidget {
public:
  using TMouseHandler =
      std::function<void(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y, TCustomLayer* Layer)>;
  using TMoveHandler = std::function<void(QObject* Sender, TShiftState Shift, int X, int Y, TCustomLayer* Layer)>;

  explicit TImgView32(QWidget* Parent);
  ~TImgView32() override;

  Bitmap32& Bitmap() { return FBitmap; }
  const Bitmap32& Bitmap() const { return FBitmap; }
  TLayerCollection& Layers() { return FLayers; }
  const TLayerCollection& Layers() const { return FLayers; }

  // The picture changed: repaint all of it, or only Rect.
  void Changed() { update(); }
  void Changed(const QRect& Rect);

  // Geometry in device pixels. These hide QWidget's window-pixel ones, so
  // the view's own code and its users through the view count in device
  // pixels; through a QWidget pointer the window pixels remain.
  int Ratio() const;  // device pixels per window pixel, a whole number
  QPoint pos() const { return QWidget::pos() * Ratio() + FSub; }
  int x() const { return pos().x(); }
  int y() const { return pos().y(); }
  QSize size() const { return FSize; }
  int width() const { return FSize.width(); }
  int height() const { return FSize.height(); }
  QRect rect() const { return QRect(QPoint(0, 0), FSize); }
  void move(QPoint Value);
  void resize(int W, int H);
  // The pointer's place in the view.
  QPoint CursorPos() const;
  // A view point in the widget's own window pixels.
  QPointF WindowPoint(QPoint Value) const;

  int ParentWidth() const;
  int ParentHeight() const;
  // Position and size go through the viewport clamp.
  void SetLeft(int Value);
  void SetTop(int Value);
  void SetViewSize(int W, int H);
  // Places the view as the user dragging it there would.
  void MoveTo(QPoint Wanted);

  QColor Color() const { return FColor; }
  void SetColor(const QColor& Value);

  const TOverlayMark& RubberBand() const { return FRubberBand; }
  void SetRubberBand(const TOverlayMark& Value);
  const TOverlayMark& AreaMark() const { return FAreaMark; }
  void SetAreaMark(const TOverlayMark& Value);

  // The user drags the whole view with the pointer until the button comes
  // up; the pointer's events go to the drag meanwhile.
  void BeginViewDrag();
  bool ViewDragging() const { return FViewDrag; }

  TMouseHandler OnMouseDown;
  TMouseHandler OnMouseUp;
  TMoveHandler OnMouseMove;
  std::function<void()> OnClick;
  std::function<void()> OnDblClick;
  std::function<void()> OnMouseEnter;
  std::function<void()> OnMouseLeave;

protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void enterEvent(QEnterEvent* Event) override;
  void leaveEvent(QEvent* Event) override;
  bool event(QEvent* Event) override;

private:
  static TShiftState ShiftOf(const QMouseEvent* Event);
  QPoint DevicePoint(QPointF WindowPos) const;
  void UpdateDevice(const QRectF& Rect);
  void UpdateMark(const TOverlayMark& Mark);
  Bitmap32 FBitmap;
  TLayerCollection FLayers;
  QColor FColor = Qt::white;
  TOverlayMark FRubberBand, FAreaMark;
  TRubberbandLayer* FDragLayer = nullptr;
  bool FViewDrag = false;
  QPoint FViewDragStart, FViewDragOrigin;
  bool FPressed = false;
  QSize FSize;
  QPoint FSub;  // the device position's remainder past the widget's window pixel
};

}  // namespace platform
