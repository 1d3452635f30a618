/*
 * Wraps a TvxSceneModel in a QWidget. Qt input is turned into shift states, buttons and
 * widget-pixel coordinates and passed to the model, and paintEvent draws the model over an
 * optional fill. The model's OnInvalidate schedules a repaint plus one queued SyncNativeControls,
 * with FSyncPending folding repeated invalidations into one sync. Mouse events record the widget's
 * screen origin, which WidgetToScreen prefers until a move or hide drops it. In a translucent
 * window with transparency set, showing and resizing mask the top-level window to the pixels the
 * tree paints.
 */
#include "platform/scene/vxScene.h"

#include "platform/scene/vxNonVGLayout.h"

#include <QHelpEvent>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

TShiftState vxShiftState(Qt::KeyboardModifiers AModifiers, Qt::MouseButtons AButtons) {
  TShiftState s = 0;
  if (AModifiers & Qt::ShiftModifier) s |= ssShift;
  if (AModifiers & Qt::AltModifier) s |= ssAlt;
  if (AModifiers & Qt::ControlModifier) s |= ssCtrl;
  if (AButtons & Qt::LeftButton) s |= ssLeft;
  if (AButtons & Qt::RightButton) s |= ssRight;
  if (AButtons & Qt::MiddleButton) s |= ssMiddle;
  return s;
}

// Any other button returns false and leaves AResult unset; the mouse handlers then drop the event.
bool vxMouseButton(Qt::MouseButton AButton, TMouseButton& AResult) {
  switch (AButton) {
    case Qt::LeftButton: AResult = mbLeft; return true;
    case Qt::RightButton: AResult = mbRight; return true;
    case Qt::MiddleButton: AResult = mbMiddle; return true;
    default: return false;
  }
}

TvxScene::TvxScene(QWidget* AParent) : QWidget(AParent) {
  setMouseTracking(true);
  // Keys reach the scene's focused object; a click gives the window the keyboard.
  setFocusPolicy(Qt::ClickFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  FModel.SetHost(this);
  FModel.OnInvalidate = [this] {
    update();
    // Native widgets follow soon after, also when nothing gets painted.
    if (!FSyncPending) {
      FSyncPending = true;
      // Queued, so the sync runs once after the current event however many invalidations arrive
      // first; SyncNativeControls clears FSyncPending.
      QMetaObject::invokeMethod(this, [this] { SyncNativeControls(); }, Qt::QueuedConnection);
    }
  };
}

TvxScene::~TvxScene() { FModel.OnInvalidate = nullptr; }

void TvxScene::SetRoot(TvxVisualObject* ARoot) {
  FModel.SetRoot(ARoot);
  RealignRoot();
}

void TvxScene::SetSceneScale(float AScale) {
  FModel.SetScale(AScale);
  // The widget now holds a different number of scene units, so an aligned root is resized: a
  // 300-pixel-wide widget at scale 1.5 gives the root 200 units.
  RealignRoot();
  update();
}

void TvxScene::SetTransparency(bool ATransparency) {
  FTransparency = ATransparency;
  update();
}

void TvxScene::SetFill(TvxColor AFill) {
  FFill = AFill;
  update();
}

QPointF TvxScene::ObjectToWidget(const TvxVisualObject* AObject, TvxPoint ALocal) const {
  const TvxPoint a = AObject->LocalToAbsolute(ALocal);
  return QPointF(a.X * FModel.Scale(), a.Y * FModel.Scale());
}

QPoint TvxScene::WidgetToScreen(const QPoint& APoint) const {
  if (!FScreenOrigin) return mapToGlobal(APoint);
  // An origin of (500, 300) and a point of (10, 20) give (510, 320).
  return (*FScreenOrigin + QPointF(APoint)).toPoint();
}

void TvxScene::NoteScreenOrigin(const QMouseEvent* AEvent) {
  FScreenOrigin = AEvent->globalPosition() - AEvent->position();
}

// Once Qt hears of a move its own answer is current again.
void TvxScene::moveEvent(QMoveEvent* AEvent) {
  FScreenOrigin.reset();
  QWidget::moveEvent(AEvent);
}

void TvxScene::hideEvent(QHideEvent* AEvent) {
  FScreenOrigin.reset();
  QWidget::hideEvent(AEvent);
}

// Needs both the scene's own transparency and the translucent attribute on its top-level window.
bool TvxScene::ClipsWindow() const { return FTransparency && window()->testAttribute(Qt::WA_TranslucentBackground); }

void TvxScene::showEvent(QShowEvent* AEvent) {
  QWidget::showEvent(AEvent);
  if (ClipsWindow()) ClipWindowToFace();
}

void TvxScene::RealignRoot() {
  TvxVisualObject* root = FModel.Root();
  // A root with vaNone keeps its bounds; an aligned one gets the widget size divided by the scale,
  // in scene units.
  if (root && root->Align() != vaNone)
    root->SetBounds(0, 0, width() / FModel.Scale(), height() / FModel.Scale());
}

QRegion TvxScene::PaintedRegion() {
  QImage alpha(size(), QImage::Format_ARGB32_Premultiplied);
  alpha.fill(Qt::transparent);
  {
    QPainter p(&alpha);
    FModel.Paint(p);
  }
  // A pixel less than half covered (the smoothing at a rounded edge) stays
  // out: without a compositor it would show over black, a dark fringe.
  const auto shown = [](QRgb APixel) { return qAlpha(APixel) >= 128; };
  QRegion shape;
  for (int y = 0; y < alpha.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(alpha.constScanLine(y));
    // Each row becomes runs of shown pixels, each run a rectangle one pixel high: alphas 0, 200,
    // 255, 90, 130 give a run at x=1 of width 2 and one at x=4 of width 1.
    for (int x = 0; x < alpha.width();) {
      if (!shown(line[x])) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < alpha.width() && shown(line[x])) ++x;
      shape += QRect(start, y, x - start, 1);
    }
  }
  return shape;
}

void TvxScene::ClipWindowToFace() {
  QWidget* top = window();
  // The region is in this widget's coordinates; shifting by the widget's offset in its window
  // gives the window coordinates the mask needs.
  const QRegion shape = PaintedRegion().translated(mapTo(top, QPoint(0, 0)));
  if (shape.isEmpty())
    top->clearMask();
  else
    top->setMask(shape);
}

void TvxScene::UpdateCursor() {
  TvxVisualObject* o = FModel.CursorObject();
  setCursor(o ? o->EffectiveCursor() : QCursor(Qt::ArrowCursor));
}

bool TvxScene::event(QEvent* AEvent) {
  // Tab moves the focus between the scene's objects, not between widgets.
  if (AEvent->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(AEvent);
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
        !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && FModel.Focused()) {
      FModel.KeyDown(key->key(), QString(), vxShiftState(key->modifiers(), {}));
      return true;
    }
  }
  if (AEvent->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(AEvent);
    // Walks from the object under the pointer up to the root, so a child without a hint shows its
    // nearest ancestor's hint.
    for (TvxVisualObject* o = FModel.ObjectAtPoint(help->pos().x(), help->pos().y()); o; o = o->ParentVisual()) {
      if (o->ShowHint() && !o->Hint().isEmpty()) {
        QToolTip::showText(help->globalPos(), o->Hint(), this);
        return true;
      }
    }
    QToolTip::hideText();
    AEvent->ignore();
    return true;
  }
  return QWidget::event(AEvent);
}

namespace {
void SyncNativeHosts(TvxObject* AObject) {
  if (!AObject) return;
  if (auto* host = dynamic_cast<TvxNonVGLayout*>(AObject)) host->UpdateNonVGControl();
  for (int i = 0; i < AObject->ChildrenCount(); ++i) SyncNativeHosts(AObject->Children(i));
}
}  // namespace

void TvxScene::SyncNativeControls() {
  FSyncPending = false;
  SyncNativeHosts(FModel.Root());
}

void TvxScene::paintEvent(QPaintEvent*) {
  {
    QPainter p(this);
    if (!FTransparency) p.fillRect(rect(), vxQColor(FFill));
    FModel.Paint(p);
  }
  // Native widgets follow what was just drawn; the queued sync covers invalidations that paint
  // nothing.
  SyncNativeControls();
}

void TvxScene::resizeEvent(QResizeEvent* AEvent) {
  QWidget::resizeEvent(AEvent);
  RealignRoot();
  // A hidden window gets its mask in showEvent instead.
  if (isVisible() && ClipsWindow()) ClipWindowToFace();
}

void TvxScene::mousePressEvent(QMouseEvent* AEvent) {
  NoteScreenOrigin(AEvent);
  TMouseButton b;
  if (!vxMouseButton(AEvent->button(), b)) return;
  FModel.MouseDown(b, vxShiftState(AEvent->modifiers(), AEvent->buttons()), AEvent->position().x(),
                   AEvent->position().y());
  UpdateCursor();
}

void TvxScene::mouseMoveEvent(QMouseEvent* AEvent) {
  NoteScreenOrigin(AEvent);
  FModel.MouseMove(vxShiftState(AEvent->modifiers(), AEvent->buttons()), AEvent->position().x(),
                   AEvent->position().y());
  UpdateCursor();
}

void TvxScene::mouseReleaseEvent(QMouseEvent* AEvent) {
  NoteScreenOrigin(AEvent);
  TMouseButton b;
  if (!vxMouseButton(AEvent->button(), b)) return;
  FModel.MouseUp(b, vxShiftState(AEvent->modifiers(), AEvent->buttons()), AEvent->position().x(),
                 AEvent->position().y());
  UpdateCursor();
}

void TvxScene::mouseDoubleClickEvent(QMouseEvent* AEvent) {
  NoteScreenOrigin(AEvent);
  TMouseButton b;
  if (!vxMouseButton(AEvent->button(), b)) return;
  // Qt sends this in place of the second press.
  FModel.DblClick(b, vxShiftState(AEvent->modifiers(), AEvent->buttons()), AEvent->position().x(),
                  AEvent->position().y());
  UpdateCursor();
}

void TvxScene::wheelEvent(QWheelEvent* AEvent) {
  // Only the vertical wheel is routed; a purely horizontal scroll has a delta of 0 and is ignored,
  // so Qt offers it to the parent widget.
  const int delta = AEvent->angleDelta().y();
  if (delta == 0 || !FModel.MouseWheel(vxShiftState(AEvent->modifiers(), AEvent->buttons()), delta,
                                       AEvent->position().x(), AEvent->position().y()))
    AEvent->ignore();
}

void TvxScene::leaveEvent(QEvent* AEvent) {
  FModel.MouseLeaveScene();
  QWidget::leaveEvent(AEvent);
}

void TvxScene::keyPressEvent(QKeyEvent* AEvent) {
  // An unused key is ignored so Qt passes it on to the parent widget.
  if (!FModel.KeyDown(AEvent->key(), AEvent->text(), vxShiftState(AEvent->modifiers(), {}))) AEvent->ignore();
}

void TvxScene::inputMethodEvent(QInputMethodEvent* AEvent) {
  // Composed text (Korean, for one) arrives here, not as key presses.
  if (!AEvent->commitString().isEmpty()) FModel.KeyDown(Qt::Key_unknown, AEvent->commitString(), 0);
  AEvent->accept();
}
