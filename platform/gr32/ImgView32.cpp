#include "platform/gr32/ImgView32.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>

namespace platform {

QPoint ClampToViewport(QPoint Wanted, QSize Size, QSize Parent) {
  auto axis = [](int pos, int size, int parent) {
    if (size < parent) return parent / 2 - size / 2;
    if (pos < parent - size) pos = parent - size;
    if (pos > 0) pos = 0;
    return pos;
  };
  return {axis(Wanted.x(), Size.width(), Parent.width()), axis(Wanted.y(), Size.height(), Parent.height())};
}

TImgView32::TImgView32(QWidget* Parent) : QWidget(Parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  FLayers.OnChange = [this](const TFloatRect& r) {
    update(QRect(int(r.Left) - 1, int(r.Top) - 1, int(r.Width()) + 3, int(r.Height()) + 3));
  };
}

TImgView32::~TImgView32() { FLayers.OnChange = nullptr; }

int TImgView32::ParentWidth() const { return parentWidget() ? parentWidget()->width() : width(); }
int TImgView32::ParentHeight() const { return parentWidget() ? parentWidget()->height() : height(); }

void TImgView32::MoveTo(QPoint Wanted) {
  move(ClampToViewport(Wanted, size(), QSize(ParentWidth(), ParentHeight())));
}

void TImgView32::SetLeft(int Value) { MoveTo(QPoint(Value, y())); }
void TImgView32::SetTop(int Value) { MoveTo(QPoint(x(), Value)); }

void TImgView32::SetViewSize(int W, int H) {
  resize(W, H);
  // A resized view leaves no gap at the right or bottom of the viewport.
  QPoint p = pos();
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
  update(Mark.Corners.normalized().adjusted(-3, -3, 3, 3));
}

void TImgView32::SetRubberBand(const TOverlayMark& Value) {
  if (Value == FRubberBand) return;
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
  const QRect dirty = Event->rect();
  if (!FBitmap.Empty()) {
    const QRect pic = dirty & QRect(0, 0, FBitmap.Width(), FBitmap.Height());
    if (!pic.isEmpty()) {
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
  FLayers.PaintAll(p);
  for (const TOverlayMark* m : {&FRubberBand, &FAreaMark}) {
    if (m->Kind == TMarkKind::mkNone) continue;
    // Dotted black, width 2: the look of the outline the user drags.
    QPen pen(Qt::black, 2, Qt::DotLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRect c = m->Corners;
    switch (m->Kind) {
      case TMarkKind::mkRectangle: p.drawRect(c.normalized()); break;
      case TMarkKind::mkEllipse: p.drawEllipse(c.normalized()); break;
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
  FViewDragStart = QCursor::pos();
  FViewDragOrigin = pos();
}

void TImgView32::mousePressEvent(QMouseEvent* Event) {
  TMouseButton b;
  if (!ButtonOf(Event, b)) return;
  FPressed = true;
  const int x = int(Event->position().x()), y = int(Event->position().y());
  TCustomLayer* layer = FLayers.LayerAt(x, y);
  if (auto* rb = dynamic_cast<TRubberbandLayer*>(layer); rb && b == mbLeft) {
    FDragLayer = rb;
    rb->MouseDown(x, y);
  }
  if (OnMouseDown) OnMouseDown(this, b, ShiftOf(Event), x, y, layer);
}

void TImgView32::mouseMoveEvent(QMouseEvent* Event) {
  if (FViewDrag) {
    MoveTo(FViewDragOrigin + (Event->globalPosition().toPoint() - FViewDragStart));
    return;
  }
  const int x = int(Event->position().x()), y = int(Event->position().y());
  if (FDragLayer) FDragLayer->MouseMove(x, y);
  if (OnMouseMove) OnMouseMove(this, ShiftOf(Event), x, y, FLayers.LayerAt(x, y));
}

void TImgView32::mouseReleaseEvent(QMouseEvent* Event) {
  TMouseButton b;
  if (!ButtonOf(Event, b)) return;
  const bool click = FPressed && rect().contains(Event->position().toPoint());
  FPressed = false;
  if (FViewDrag) {
    // The drag takes the release, as a window move loop does.
    FViewDrag = false;
    return;
  }
  const int x = int(Event->position().x()), y = int(Event->position().y());
  if (FDragLayer) {
    FDragLayer->MouseUp();
    FDragLayer = nullptr;
  }
  if (OnMouseUp) OnMouseUp(this, b, ShiftOf(Event), x, y, FLayers.LayerAt(x, y));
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
