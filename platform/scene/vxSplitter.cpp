/*
 * A thin bar that, when dragged with the left button, resizes the nearest earlier visible sibling
 * with the same edge alignment. The press records the absolute pointer position and that sibling's
 * width or height. Each move then sets the sibling to the start size plus the pointer's travel,
 * never below MinSize.
 */
#include "platform/scene/vxSplitter.h"

#include <QPainter>
#include <algorithm>

TvxSplitter::TvxSplitter(QObject* AOwner) : TvxVisualObject(AOwner) {
  SetAlign(vaLeft);
  SetWidth(3);
  SetCursor(QCursor(Qt::SplitHCursor));
}

void TvxSplitter::SetColor(TvxColor AColor) {
  FColor = AColor;
  Repaint();
}

TvxVisualObject* TvxSplitter::Neighbour() const {
  TvxObject* p = Parent();
  if (!p || (Align() != vaLeft && Align() != vaRight && Align() != vaTop && Align() != vaBottom)) return nullptr;
  // Only siblings before this one in the parent's order are searched, nearest first, and hidden
  // ones are skipped.
  for (int i = Index() - 1; i >= 0; --i) {
    auto* v = dynamic_cast<TvxVisualObject*>(p->Children(i));
    if (v && v->Visible() && v->Align() == Align()) return v;
  }
  return nullptr;
}

void TvxSplitter::Paint(QPainter& ACanvas) { ACanvas.fillRect(LocalRect(), vxQColor(FColor)); }

void TvxSplitter::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  TvxVisualObject::MouseDown(Button, Shift, X, Y);
  TvxVisualObject* n = Neighbour();
  if (Button != mbLeft || !n) return;
  FDragging = true;
  FStart = LocalToAbsolute(vxPoint(X, Y));
  FStartSize = (Align() == vaLeft || Align() == vaRight) ? n->Width() : n->Height();
}

void TvxSplitter::MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) {
  TvxVisualObject::MouseMove(Shift, X, Y, Dx, Dy);
  TvxVisualObject* n = Neighbour();
  if (!FDragging || !n) return;
  // Dx, Dy: the pointer in absolute coordinates.
  float d = 0;
  switch (Align()) {
    case vaLeft: d = Dx - FStart.X; break;
    // For right and bottom alignment the neighbour lies on the far side, so moving left or up
    // grows it: a right-aligned neighbour 200 wide, pressed at X 300 and dragged to 250, becomes
    // 250 wide.
    case vaRight: d = FStart.X - Dx; break;
    case vaTop: d = Dy - FStart.Y; break;
    default: d = FStart.Y - Dy; break;
  }
  const float size = std::max(FMinSize, FStartSize + d);
  if (Align() == vaLeft || Align() == vaRight)
    n->SetWidth(size);
  else
    n->SetHeight(size);
}

void TvxSplitter::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  if (Button == mbLeft) FDragging = false;
  TvxVisualObject::MouseUp(Button, Shift, X, Y);
}
