/*
 * Implements list items, a list box that stacks them, and a combo box that shows a list box in a
 * popup. Items are ordinary children of the list, and the list finds them with dynamic_cast, so
 * counting, indexing and layout skip any other children. The list places the items itself: each
 * change to its children or size restacks them from the scroll offset. Items have hit testing off,
 * so the list receives the clicks and maps them to an item with ItemAtPoint. The combo box
 * forwards its item calls to its inner list.
 */
#include "platform/scene/vxListBox.h"

#include "platform/scene/vxShapes.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace {
// A text too long for its place is shown from its beginning (a web address,
// a long camera name): centred, both of its ends would be cut off.
TvxTextAlign FitAlign(const QString& AText, float AWidth, TvxTextAlign AAlign) {
  // Measured with the default TvxFont, the same font the items and the combo face draw with.
  // Example: a text 150 wide in a place 94 wide becomes vtaLeading, while one 60 wide keeps
  // AAlign.
  return QFontMetricsF(TvxFont().ToQFont()).horizontalAdvance(AText) > AWidth ? vtaLeading : AAlign;
}
}  // namespace

TvxListBoxItem::TvxListBoxItem(QObject* AOwner) : TvxControl(AOwner) {
  // 19 is the row height that the list's wheel step and the combo's drop-down size also assume.
  SetSize(100, 19);
  // Hit testing is off so clicks land on the list, which picks the item itself.
  SetHitTest(false);
}

void TvxListBoxItem::SetText(const QString& AText) {
  FText = AText;
  Repaint();
}

void TvxListBoxItem::SetTextAlign(TvxTextAlign AAlign) {
  FTextAlign = AAlign;
  Repaint();
}

bool TvxListBoxItem::IsSelected() const {
  // Selection is asked of the parent, so an item outside a list box is never selected.
  auto* list = dynamic_cast<TvxListBox*>(Parent());
  return list && list->Selected() == this;
}

void TvxListBoxItem::Paint(QPainter& ACanvas) {
  if (IsSelected()) ACanvas.fillRect(LocalRect(), QColor(0x5A, 0x9B, 0xD5, 0xC0));
  const QRectF r = LocalRect().adjusted(3, 0, -3, 0);
  vxDrawText(ACanvas, r, FText, TvxFont(), TvxBrush::Solid(0xFFFFFFFF), FitAlign(FText, r.width(), FTextAlign),
             vtaCenter, false);
}

TvxListBox::TvxListBox(QObject* AOwner) : TvxControl(AOwner) {
  SetSize(120, 100);
  SetClipChildren(true);
}

int TvxListBox::Count() const {
  int n = 0;
  for (int i = 0; i < ChildrenCount(); ++i)
    if (dynamic_cast<TvxListBoxItem*>(Children(i))) ++n;
  return n;
}

TvxListBoxItem* TvxListBox::ListItems(int AIndex) const {
  if (AIndex < 0) return nullptr;
  for (int i = 0; i < ChildrenCount(); ++i)
    if (auto* item = dynamic_cast<TvxListBoxItem*>(Children(i)))
      if (AIndex-- == 0) return item;
  return nullptr;
}

int TvxListBox::IndexOf(const TvxListBoxItem* AItem) const {
  int n = 0;
  for (int i = 0; i < ChildrenCount(); ++i)
    if (auto* item = dynamic_cast<TvxListBoxItem*>(Children(i))) {
      if (item == AItem) return n;
      ++n;
    }
  return -1;
}

int TvxListBox::ItemIndex() const { return FSelected ? IndexOf(FSelected) : -1; }

// An item that was deleted (the guarded pointer is null) or moved out of the list is not reported
// as selected.
TvxListBoxItem* TvxListBox::Selected() const { return ItemIndex() >= 0 ? FSelected.data() : nullptr; }

void TvxListBox::SetItemIndex(int AIndex) {
  TvxListBoxItem* item = ListItems(AIndex);
  // Choosing the current item again, or choosing an invalid index while nothing is selected,
  // changes nothing and fires no OnChange.
  if (item == Selected()) return;
  FSelected = item;
  Repaint();
  if (OnChange) OnChange(this);
}

void TvxListBox::Clear() {
  // Backwards, because deleting an item takes it out of the children through its destructor and
  // shifts the later indexes.
  for (int i = ChildrenCount() - 1; i >= 0; --i)
    if (auto* item = dynamic_cast<TvxListBoxItem*>(Children(i))) delete item;
  FSelected = nullptr;
  FScrollOffset = 0;
}

TvxListBoxItem* TvxListBox::ItemAtPoint(float X, float Y) const {
  for (int i = 0; i < ChildrenCount(); ++i)
    if (auto* item = dynamic_cast<TvxListBoxItem*>(Children(i))) {
      const TvxPoint p = item->Position();
      if (item->Visible() && item->PointInObject(X - p.X, Y - p.Y)) return item;
    }
  return nullptr;
}

float TvxListBox::ContentHeight() const {
  float h = 0;
  for (int i = 0; i < ChildrenCount(); ++i)
    if (auto* item = dynamic_cast<TvxListBoxItem*>(Children(i))) h += item->Height();
  return h;
}

void TvxListBox::ScrollTo(float AOffset) {
  // The offset can reach the content height minus the view height. Example: ten 19-high items are
  // 190 tall, so in a 100-high list the offset stays within 0..90; it is 0 when all items fit.
  FScrollOffset = std::clamp(AOffset, 0.0f, std::max(0.0f, ContentHeight() - Height()));
  LayoutItems();
  Repaint();
}

void TvxListBox::LayoutItems() {
  // Items are stacked in child order, starting the offset's distance above the top, at the list's
  // full width; the list's child clipping cuts off those outside it.
  float y = -FScrollOffset;
  for (int i = 0; i < ChildrenCount(); ++i)
    if (auto* item = dynamic_cast<TvxListBoxItem*>(Children(i))) {
      item->SetBounds(0, y, Width(), item->Height());
      y += item->Height();
    }
}

void TvxListBox::ChildrenChanged() {
  TvxControl::ChildrenChanged();
  // Removing items can shorten the content below the current offset, so the offset is clamped
  // again before restacking.
  FScrollOffset = std::clamp(FScrollOffset, 0.0f, std::max(0.0f, ContentHeight() - Height()));
  LayoutItems();
}

void TvxListBox::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  // The base call fires OnMouseDown before the selection changes.
  TvxControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  if (TvxListBoxItem* item = ItemAtPoint(X, Y)) SetItemIndex(IndexOf(item));
}

void TvxListBox::MouseWheel(TShiftState Shift, int WheelDelta, bool& Handled) {
  TvxControl::MouseWheel(Shift, WheelDelta, Handled);
  if (Handled || ContentHeight() <= Height()) return;
  // Each wheel step of 120 scrolls three 19-high rows, 57 units; a positive delta moves toward the
  // top.
  ScrollTo(FScrollOffset - WheelDelta / 120.0f * 19 * 3);
  Handled = true;
}

void TvxListBox::Paint(QPainter& ACanvas) {
  ACanvas.setPen(QPen(QColor(0xFF, 0xFF, 0xFF, 0x70), 1));
  ACanvas.setBrush(QColor(0x20, 0x20, 0x20, 0xE8));
  ACanvas.drawRect(LocalRect().adjusted(0.5, 0.5, -0.5, -0.5));
}

TvxHudComboBox::TvxHudComboBox(QObject* AOwner) : TvxControl(AOwner) {
  SetSize(120, 22);
  FPopup = new TvxPopup(this);
  FPopup->SetPlacementTarget(this);
  FPopup->SetPlacement(vplBottom);
  // The base AddObject is named so the popup becomes a direct child instead of going through this
  // class's item routing.
  TvxControl::AddObject(FPopup);
  FListBox = new TvxListBox(this);
  FListBox->SetAlign(vaClient);
  FPopup->AddObject(FListBox);
  // Picking an item closes the popup, redraws the face with the new text and passes the change on.
  FListBox->OnChange = [this](QObject*) {
    CloseUp();
    Repaint();
    if (OnChange) OnChange(this);
  };
}

void TvxHudComboBox::AddObject(TvxObject* AObject) {
  if (dynamic_cast<TvxListBoxItem*>(AObject))
    FListBox->AddObject(AObject);
  else
    TvxControl::AddObject(AObject);
}

void TvxHudComboBox::DropDown() {
  if (FPopup->IsOpen()) return;
  // Between one and FDropDownCount rows, plus one unit of frame at the top and one at the bottom.
  // Example: 3 items with the default 8 give 3 rows, 59 high; 20 items give 8 rows, 154 high.
  const int rows = std::clamp(Count(), 1, FDropDownCount);
  FPopup->SetSize(Width(), rows * 19.0f + 2);
  FPopup->Popup();
  // Runs after SetSize, so the list's client-aligned height, and with it ScrollTo's clamp, already
  // fits the new popup; the selected row is brought to the top as far as the content allows.
  if (FListBox->ItemIndex() >= 0) FListBox->ScrollTo(FListBox->ItemIndex() * 19.0f);
}

void TvxHudComboBox::CloseUp() { FPopup->ClosePopup(); }

void TvxHudComboBox::Click() {
  if (FPopup->IsOpen())
    CloseUp();
  else
    DropDown();
  // OnClick fires after the popup has been toggled.
  TvxControl::Click();
}

void TvxHudComboBox::Paint(QPainter& ACanvas) {
  TvxListBoxItem* item = Selected();
  PaintFace(ACanvas, item ? item->Text() : QString(), item ? item->TextAlign() : vtaLeading);
}

void TvxHudComboBox::PaintFace(QPainter& ACanvas, const QString& AText, TvxTextAlign AAlign) {
  ACanvas.setPen(QPen(QColor(0xFF, 0xFF, 0xFF, 0x70), 1));
  ACanvas.setBrush(IsMouseOver() ? QColor(0x48, 0x48, 0x48, 0xE0) : QColor(0x20, 0x20, 0x20, 0xD0));
  ACanvas.drawRoundedRect(LocalRect().adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  // The arrow takes a square of at most 16 at the right. Example: a 120 by 22 box gives a text
  // place 96 wide starting at x 4, and an arrow centred at (108, 11).
  const float arrow = std::min(Height(), 16.0f);
  if (!AText.isEmpty()) {
    const QRectF r(4, 0, Width() - arrow - 8, Height());
    vxDrawText(ACanvas, r, AText, TvxFont(), TvxBrush::Solid(0xFFFFFFFF), FitAlign(AText, r.width(), AAlign),
               vtaCenter, false);
  }
  QPainterPath tri;
  const qreal cx = Width() - arrow / 2 - 4, cy = Height() / 2.0;
  // A downward triangle, 8 wide and 5 tall.
  tri.moveTo(cx - 4, cy - 2);
  tri.lineTo(cx + 4, cy - 2);
  tri.lineTo(cx, cy + 3);
  tri.closeSubpath();
  ACanvas.setPen(Qt::NoPen);
  ACanvas.setBrush(Qt::white);
  ACanvas.drawPath(tri);
}
