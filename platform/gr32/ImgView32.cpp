/*
 * Implements the image view that counts in device pixels over a Qt widget sized in window pixels.
 * move splits a device position into a whole window pixel and the remainder FSub, and DevicePoint,
 * WindowPoint, UpdateDevice and paintEvent add or remove that remainder and scale by Ratio.
 * SetLeft, SetTop, SetViewSize and view drags all place the view through ClampToViewport. Layer
 * changes reach the widget through the collection's OnChange, installed in the constructor and
 * cleared in the destructor. Mouse events become device points, go to a rubber-band layer being
 * dragged, then to the On handlers.
 */
#include "platform/gr32/ImgView32.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace platform {

QPoint ClampToViewport(QPoint Wanted, QSize Size, QSize Parent) {
  auto axis = [](int pos, int size, int parent) {
    // Smaller than the viewport: centred whatever is wanted, e.g. size 300 in parent 1000 gives
    // 500 - 150 = 350.
    if (size < parent) return parent / 2 - size / 2;
    // Larger: pos is held between parent - size and 0, e.g. size 1500 in parent 1000 turns a
    // wanted 100 into 0 and -800 into -500, so no gap shows at either side.
    if (pos < parent - size) pos = parent - size;
    if (pos > 0) pos = 0;
    return pos;
  };
  return {axis(Wanted.x(), Size.width(), Parent.width()), axis(Wanted.y(), Size.height(), Parent.height())};
}

TImgView32::TImgView32(QWidget* Parent) : QWidget(Parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  FSize = QWidget::size() * Ratio();
  // Grows the float bounds by a pixel each side plus truncation, e.g. Left 10.7 and Width 5.2 give
  // x 9 through 16, covering 10.7 to 15.9.
  FLayers.OnChange = [this](const TFloatRect& r) {
    UpdateDevice(QRect(int(r.Left) - 1, int(r.Top) - 1, int(r.Width()) + 3, int(r.Height()) + 3));
  };
}

// The member collection is destroyed after this body and its Clear reports each removed layer;
// without this the report would reach a widget being torn down.
TImgView32::~TImgView32() { FLayers.OnChange = nullptr; }

// devicePixelRatioF rounded to a whole number, at least 1; e.g. 1.5 gives 2 and 0.4 gives 1.
int TImgView32::Ratio() const { return std::max(1, int(std::lround(devicePixelRatioF()))); }

void TImgView32::move(QPoint Value) {
  const int r = Ratio();
  // Rounds down for negatives too, e.g. r 2 and -3 give -2 with FSub 1; plain division would give
  // -1 with a remainder of -1.
  auto down = [r](int v) { return v >= 0 ? v / r : -((r - 1 - v) / r); };
  const QPoint at(down(Value.x()), down(Value.y()));
  FSub = Value - at * r;
  FLayers.Scale = r;
  // A view that does not fill its outermost window pixels lets the parent
  // show there.
  setAttribute(Qt::WA_OpaquePaintEvent, FSub.isNull() && FSize.width() % r == 0 && FSize.height() % r == 0);
  // The widget size rounds outwards, e.g. r 2, FSub 1 and width 5 give (1 + 5 + 1) / 2 = 3 window
  // pixels.
  QWidget::setGeometry(at.x(), at.y(), (FSub.x() + FSize.width() + r - 1) / r, (FSub.y() + FSize.height() + r - 1) / r);
}

void TImgView32::resize(int W, int H) {
  // Keeps the device position; move recomputes the widget geometry from the new FSize.
  const QPoint at = pos();
  FSize = QSize(W, H);
  move(at);
}

QPoint TImgView32::DevicePoint(QPointF WindowPos) const {
  const int r = Ratio();
  // Truncates after scaling, then removes FSub so (0, 0) is the view's own first device pixel.
  return QPoint(int(WindowPos.x() * r), int(WindowPos.y() * r)) - FSub;
}

QPoint TImgView32::CursorPos() const { return DevicePoint(QWidget::mapFromGlobal(QPointF(QCursor::pos()))); }

QPointF TImgView32::WindowPoint(QPoint Value) const { return QPointF(Value + FSub) / Ratio(); }

void TImgView32::UpdateDevice(const QRectF& Rect) {
  const int r = Ratio();
  // toAlignedRect rounds outwards, so a device rectangle on odd pixels repaints every window pixel
  // it touches.
  update(QRectF((Rect.topLeft() + QPointF(FSub)) / r, Rect.size() / r).toAlignedRect());
}

void TImgView32::Changed(const QRect& Rect) { UpdateDevice(Rect); }

// Device pixels: the parent's window size times Ratio; without a parent the view's own size stands
// in.
int TImgView32::ParentWidth() const { return parentWidget() ? parentWidget()->width() * Ratio() : width(); }
int TImgView32::ParentHeight() const { return parentWidget() ? parentWidget()->height() * Ratio() : height(); }

void TImgView32::MoveTo(QPoint Wanted) {
  move(ClampToViewport(Wanted, size(), QSize(ParentWidth(), ParentHeight())));
}

void TImgView32::SetLeft(int Value) { MoveTo(QPoint(Value, y())); }
void TImgView32::SetTop(int Value) { MoveTo(QPoint(x(), Value)); }

void TImgView32::SetViewSize(int W, int H) {
  resize(W, H);
  // A resized view leaves no gap at the right or bottom of the viewport.
  QPoint p = pos();
  // Example: parent 1000, view at -600 shrunk to width 1200: 1000 - 1200 = -200 is greater than
  // -600, so x becomes -200 and the right edge meets the viewport's.
  if (ParentWidth() - W > p.x()) p.setX(ParentWidth() - W);
  if (ParentHeight() - H > p.y()) p.setY(ParentHeight() - H);
  MoveTo(p);
}

void TImgView32::SetColor(const QColor& Value) {
  FColor = Value;
  update();
}

void TImgView32::UpdateMark(const TOverlayMark& Mark) {
  if (Mark.Kind == TMarkKind::mkNone) return;
  // Three window pixels in device pixels, enough for the 2r-wide dotted pen drawn centred on the
  // outline.
  const int m = 3 * Ratio();
  UpdateDevice(Mark.Corners.normalized().adjusted(-m, -m, m, m));
}

void TImgView32::SetRubberBand(const TOverlayMark& Value) {
  if (Value == FRubberBand) return;
  // Both the old and the new outline repaint, so the old one is erased.
  UpdateMark(FRubberBand);
  FRubberBand = Value;
  UpdateMark(FRubberBand);
}

void TImgView32::SetAreaMark(const TOverlayMark& Value) {
  if (Value == FAreaMark) return;
  UpdateMark(FAreaMark);
  FAreaMark = Value;
  UpdateMark(FAreaMark);
}

void TImgView32::paintEvent(QPaintEvent* Event) {
  QPainter p(this);
  // Device pixels from here on: the picture is blitted 1:1 to the screen.
  const int r = Ratio();
  // Scaling and then shifting by FSub makes painter coordinates the view's device pixels.
  p.scale(1.0 / r, 1.0 / r);
  p.translate(FSub);
  p.setClipRect(rect());
  // The dirty window rectangle in device pixels, e.g. r 2, FSub (1, 0) and event rect (10, 5, 4,
  // 3) give (19, 10, 8, 6), then clipped to the view.
  const QRect dirty = QRect(Event->rect().topLeft() * r - FSub, Event->rect().size() * r) & rect();
  if (!FBitmap.Empty()) {
    const QRect pic = dirty & QRect(0, 0, FBitmap.Width(), FBitmap.Height());
    if (!pic.isEmpty()) {
      // Source copies the pixels, alpha included, without blending with what the widget held
      // before.
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.drawImage(pic.topLeft(), FBitmap.View(), pic);
      p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    // What the picture does not cover shows the control colour.
    const QRegion rest = QRegion(dirty) - QRegion(0, 0, FBitmap.Width(), FBitmap.Height());
    for (const QRect& r : rest) p.fillRect(r, FColor);
  } else {
    p.fillRect(dirty, FColor);
  }
  // Layers draw over the picture and under the two marks.
  FLayers.PaintAll(p);
  for (const TOverlayMark* m : {&FRubberBand, &FAreaMark}) {
    if (m->Kind == TMarkKind::mkNone) continue;
    // Dotted black, 2 window pixels wide: the look of the outline the user drags.
    QPen pen(Qt::black, 2 * r, Qt::DotLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRect c = m->Corners;
    switch (m->Kind) {
      case TMarkKind::mkRectangle: p.drawRect(c.normalized()); break;
      case TMarkKind::mkEllipse: p.drawEllipse(c.normalized()); break;
      // A line runs corner to corner as given, keeping its direction; rectangles and ellipses
      // normalise first.
      case TMarkKind::mkLine: p.drawLine(c.topLeft(), c.bottomRight()); break;
      case TMarkKind::mkNone: break;
    }
  }
}

TShiftState TImgView32::ShiftOf(const QMouseEvent* Event) {
  TShiftState s = 0;
  const auto mods = Event->modifiers();
  if (mods & Qt::ShiftModifier) s |= ssShift;
  if (mods & Qt::AltModifier) s |= ssAlt;
  if (mods & Qt::ControlModifier) s |= ssCtrl;
  // buttons() leaves out a button just released, so the event's own button is added back and a
  // release still reports it.
  const auto b = Event->buttons() | Event->button();
  if (b & Qt::LeftButton) s |= ssLeft;
  if (b & Qt::RightButton) s |= ssRight;
  if (b & Qt::MiddleButton) s |= ssMiddle;
  return s;
}

namespace {
bool ButtonOf(const QMouseEvent* e, TMouseButton& b) {
  switch (e->button()) {
    case Qt::LeftButton: b = mbLeft; return true;
    case Qt::RightButton: b = mbRight; return true;
    case Qt::MiddleButton: b = mbMiddle; return true;
    default: return false;
  }
}
}  // namespace

void TImgView32::BeginViewDrag() {
  FViewDrag = true;
  // Both ends of the drag are global device pixels, so their difference adds straight to the
  // device position in mouseMoveEvent.
  FViewDragStart = QCursor::pos() * Ratio();
  FViewDragOrigin = pos();
}

void TImgView32::mousePressEvent(QMouseEvent* Event) {
  TMouseButton b;
  if (!ButtonOf(Event, b)) return;
  FPressed = true;
  const QPoint at = DevicePoint(Event->position());
  const int x = at.x(), y = at.y();
  TCustomLayer* layer = FLayers.LayerAt(x, y);
  // Only a left press on a rubber-band layer starts a layer drag; any other layer just reaches
  // OnMouseDown.
  if (auto* rb = dynamic_cast<TRubberbandLayer*>(layer); rb && b == mbLeft) {
    FDragLayer = rb;
    rb->MouseDown(x, y);
  }
  if (OnMouseDown) OnMouseDown(this, b, ShiftOf(Event), x, y, layer);
}

void TImgView32::mouseMoveEvent(QMouseEvent* Event) {
  if (FViewDrag) {
    MoveTo(FViewDragOrigin + ((Event->globalPosition() * Ratio()).toPoint() - FViewDragStart));
    return;
  }
  const QPoint at = DevicePoint(Event->position());
  const int x = at.x(), y = at.y();
  // The dragged layer gets every move, even outside its bounds, until the release.
  if (FDragLayer) FDragLayer->MouseMove(x, y);
  if (OnMouseMove) OnMouseMove(this, ShiftOf(Event), x, y, FLayers.LayerAt(x, y));
}

void TImgView32::mouseReleaseEvent(QMouseEvent* Event) {
  TMouseButton b;
  if (!ButtonOf(Event, b)) return;
  const QPoint at = DevicePoint(Event->position());
  // A click needs a press in this view and a release inside its device rectangle.
  const bool click = FPressed && rect().contains(at);
  FPressed = false;
  if (FViewDrag) {
    // The drag takes the release, as a window move loop does.
    FViewDrag = false;
    return;
  }
  const int x = at.x(), y = at.y();
  if (FDragLayer) {
    FDragLayer->MouseUp();
    FDragLayer = nullptr;
  }
  if (OnMouseUp) OnMouseUp(this, b, ShiftOf(Event), x, y, FLayers.LayerAt(x, y));
  // OnClick fires after OnMouseUp.
  if (click && OnClick) OnClick();
}

void TImgView32::mouseDoubleClickEvent(QMouseEvent* Event) {
  // The second press of a double click still is a press.
  mousePressEvent(Event);
  if (Event->button() == Qt::LeftButton && OnDblClick) OnDblClick();
}

void TImgView32::enterEvent(QEnterEvent* Event) {
  if (OnMouseEnter) OnMouseEnter();
  QWidget::enterEvent(Event);
}

void TImgView32::leaveEvent(QEvent* Event) {
  if (OnMouseLeave) OnMouseLeave();
  QWidget::leaveEvent(Event);
}

bool TImgView32::event(QEvent* Event) {
  // A parent resized under the view: keep the viewport clamp.
  if (Event->type() == QEvent::ParentChange && parentWidget()) MoveTo(pos());
  return QWidget::event(Event);
}

}  // namespace platform
