/*
 * Layers report repaint areas through their collection's Changed, which forwards them to OnChange.
 * A moved positioned layer reports its old and new bounds; a rubber band widens its bounds by
 * handles and pen, holds its size to MinWidth and MinHeight and carries its ChildLayer along. The
 * pointer protocol runs MouseDown, MouseMove, MouseUp: the press picks the edges under the pointer
 * and each move recomputes the frame from where the drag began. The collection owns its layers,
 * paints them first to last and finds hits last to first.
 */
#include "platform/gr32/Layers.h"

#include <QPen>
#include <algorithm>
#include <cmath>

namespace platform {

namespace {
QRectF ToQ(const TFloatRect& r) { return QRectF(r.Left, r.Top, r.Width(), r.Height()); }
TFloatRect Inflate(const TFloatRect& r, float d) { return {r.Left - d, r.Top - d, r.Right + d, r.Bottom + d}; }
}  // namespace

void TCustomLayer::Changed() {
  if (FLayerCollection) FLayerCollection->Changed(Bounds());
}

void TPositionedLayer::SetLocation(const TFloatRect& Value) {
  // Old bounds are taken before the change so the vacated and the new area both repaint; without a
  // collection nothing is reported.
  const TFloatRect old = Bounds();
  FLocation = Value;
  if (LayerCollection()) {
    LayerCollection()->Changed(old);
    Changed();
  }
}

bool TPositionedLayer::HitTest(int X, int Y) const {
  return X >= FLocation.Left && X < FLocation.Right && Y >= FLocation.Top && Y < FLocation.Bottom;
}

void TBitmapLayer::Paint(QPainter& painter) const {
  // An empty bitmap or a master alpha of 0 draws nothing, in opaque mode too.
  if (Bitmap.Empty() || MasterAlpha == 0) return;
  painter.save();
  // Opaque mode replaces the pixels beneath and ignores MasterAlpha; blend mode scales the picture
  // by MasterAlpha, e.g. 128 gives about half.
  if (DrawMode == TDrawMode::dmOpaque) {
    painter.setCompositionMode(QPainter::CompositionMode_Source);
  } else {
    painter.setOpacity(MasterAlpha / 255.0);
  }
  painter.drawImage(ToQ(Location()), Bitmap.View());
  painter.restore();
}

float TRubberbandLayer::Handle() const { return float(HandleSize * LayerCollection()->Scale); }

TFloatRect TRubberbandLayer::Bounds() const {
  // Handles reach Handle past each edge and their pen a little more, e.g. Scale 2 widens the
  // bounds by 8 + 4 = 12 device pixels.
  return Inflate(Location(), Handle() + 2.0f * float(LayerCollection()->Scale));
}

void TRubberbandLayer::SetLocation(const TFloatRect& Value) {
  TFloatRect v = Value;
  // A size below the minimum grows rightwards and downwards from Left and Top.
  if (v.Width() < MinWidth) v.Right = v.Left + MinWidth;
  if (v.Height() < MinHeight) v.Bottom = v.Top + MinHeight;
  TPositionedLayer::SetLocation(v);
  // The child gets the same held rectangle.
  if (ChildLayer) ChildLayer->SetLocation(v);
}

void TRubberbandLayer::Paint(QPainter& painter) const {
  painter.save();
  QPen pen(Qt::black, 1, Qt::DashLine);
  pen.setCosmetic(true);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  const TFloatRect r = Location();
  painter.drawRect(ToQ(r).adjusted(0, 0, -1, -1));
  painter.setPen(QPen(Qt::black, LayerCollection()->Scale));
  painter.setBrush(Qt::white);
  const float xs[] = {r.Left, (r.Left + r.Right) / 2, r.Right}, ys[] = {r.Top, (r.Top + r.Bottom) / 2, r.Bottom};
  // Eight handles: every corner and edge midpoint, the centre skipped.
  for (float y : ys)
    for (float x : xs)
      if (!(x == xs[1] && y == ys[1]))
        painter.drawRect(QRectF(x - Handle(), y - Handle(), 2 * Handle(), 2 * Handle()));
  painter.restore();
}

bool TRubberbandLayer::HitTest(int X, int Y) const {
  // Hits include the handle margin, so a handle half outside the location still takes the pointer.
  const TFloatRect r = Inflate(Location(), Handle());
  return X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom;
}

int TRubberbandLayer::EdgesAt(int X, int Y) const {
  const TFloatRect r = Location();
  int e = 0;
  // Left wins over right when both are in reach, as on a frame narrower than two handles; top wins
  // over bottom likewise.
  if (std::fabs(X - r.Left) <= Handle()) e |= eLeft;
  else if (std::fabs(X - r.Right) <= Handle()) e |= eRight;
  if (std::fabs(Y - r.Top) <= Handle()) e |= eTop;
  else if (std::fabs(Y - r.Bottom) <= Handle()) e |= eBottom;
  // Nothing near an edge means the drag moves the whole frame, so a result is never 0.
  return e ? e : eAll;
}

void TRubberbandLayer::MouseDown(int X, int Y) {
  FDragEdges = EdgesAt(X, Y);
  FDragX = X;
  FDragY = Y;
  FDragStart = Location();
}

void TRubberbandLayer::MouseMove(int X, int Y) {
  // EdgesAt never gives 0, so this skips only moves with no press since the last MouseUp.
  if (!FDragEdges) return;
  const float dx = static_cast<float>(X - FDragX), dy = static_cast<float>(Y - FDragY);
  TFloatRect r = FDragStart;
  // Offsets always apply to FDragStart, so errors never add up; resizing stops at the minimum,
  // e.g. MinWidth 1, Right 50, Left dragged to 60 stays at 49.
  if (FDragEdges == eAll) {
    r = {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
  } else {
    if (FDragEdges & eLeft) r.Left = std::min(r.Left + dx, r.Right - MinWidth);
    if (FDragEdges & eRight) r.Right = std::max(r.Right + dx, r.Left + MinWidth);
    if (FDragEdges & eTop) r.Top = std::min(r.Top + dy, r.Bottom - MinHeight);
    if (FDragEdges & eBottom) r.Bottom = std::max(r.Bottom + dy, r.Top + MinHeight);
  }
  SetLocation(r);
}

void TRubberbandLayer::MouseUp() { FDragEdges = 0; }

void TLayerCollection::Unlink(TCustomLayer* Layer) {
  for (auto& l : FItems)
    if (auto* rb = dynamic_cast<TRubberbandLayer*>(l.get()); rb && rb->ChildLayer == Layer) rb->ChildLayer = nullptr;
}

void TLayerCollection::Delete(TCustomLayer* Layer) {
  RemoveIf([Layer](TCustomLayer* l) { return l == Layer; });
}

void TLayerCollection::RemoveIf(const std::function<bool(TCustomLayer*)>& Pred) {
  // Taken out first, freed afterwards: a destructor may look at the collection.
  std::vector<std::unique_ptr<TCustomLayer>> gone;
  for (auto it = FItems.begin(); it != FItems.end();) {
    if (Pred(it->get())) {
      gone.push_back(std::move(*it));
      it = FItems.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& l : gone) {
    // Unlinked after leaving FItems so no rubber band keeps a ChildLayer pointing at a freed
    // layer; then the removed area repaints.
    Unlink(l.get());
    Changed(l->Bounds());
  }
  gone.clear();
}

void TLayerCollection::Clear() {
  RemoveIf([](TCustomLayer*) { return true; });
}

TCustomLayer* TLayerCollection::LayerAt(int X, int Y) const {
  // Searched from the last added, which paints on top, so the topmost hit wins.
  for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
    if ((*it)->Visible && (*it)->MouseEvents && (*it)->HitTest(X, Y)) return it->get();
  return nullptr;
}

void TLayerCollection::PaintAll(QPainter& painter) const {
  for (const auto& l : FItems)
    if (l->Visible) l->Paint(painter);
}

}  // namespace platform
