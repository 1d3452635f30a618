/*
 * Implements the HUD window frame, group box, label, tab control and spin box, each drawn with
 * translucent dark fills and white text. The window reserves its title band through its top margin
 * and notes whether a press began on its close button. The tab control treats only its TvxTabItem
 * children as pages, keeps FTabIndex within their count and shows just the chosen page under the
 * tabs. The spin box keeps a clamped number beside a text editor, writing the number into the
 * editor and parsing typed text back on commit.
 */
#include "platform/scene/vxHudControls.h"

#include <QPainter>
#include <QFontMetricsF>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {
const QColor kHudFill(0x20, 0x20, 0x20, 0xD0);
const QColor kHudHot(0x48, 0x48, 0x48, 0xE0);
const QColor kHudFrame(0xFF, 0xFF, 0xFF, 0x70);
constexpr float kTitleHeight = 30;
}  // namespace

// ------------------------------------------------------------- TvxHudWindow

TvxHudWindow::TvxHudWindow(QObject* AOwner) : TvxControl(AOwner) {
  SetSize(300, 200);
  // A top margin of kTitleHeight keeps aligned children below the title band.
  SetMargins(vxBounds(10, kTitleHeight, 10, 10));
  FFont.Bold = true;
  FFont.Size = 13;
}

void TvxHudWindow::SetText(const QString& AText) {
  FText = AText;
  Repaint();
}

void TvxHudWindow::SetFont(const TvxFont& AFont) {
  FFont = AFont;
  Repaint();
}

void TvxHudWindow::SetTextAlign(TvxTextAlign AAlign) {
  FTextAlign = AAlign;
  Repaint();
}

void TvxHudWindow::SetShowCloseButton(bool AShow) {
  FShowCloseButton = AShow;
  Repaint();
}

QRectF TvxHudWindow::CloseButtonRect() const {
  if (!FShowCloseButton) return QRectF();
  // An 18-pixel square 6 pixels from the top, inside the right margin; it is empty when hidden, so
  // it contains no point and is not painted.
  return QRectF(Width() - Margins().Right - 18, 6, 18, 18);
}

QRectF TvxHudWindow::TitleRect() const {
  // 24 pixels are kept free at the right while the close button shows, so a long title does not
  // run under it.
  const float right = FShowCloseButton ? 24 : 0;
  return QRectF(Margins().Left, 2, std::max(0.0f, Width() - Margins().Left - Margins().Right - right), kTitleHeight - 4);
}

void TvxHudWindow::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  TvxControl::MouseDown(Button, Shift, X, Y);
  // Recorded at the press so that Click can tell whether the press began on the close button.
  if (Button == mbLeft) FPressOnClose = CloseButtonRect().contains(QPointF(X, Y));
}

void TvxHudWindow::Click() {
  TvxControl::Click();
  if (FPressOnClose && OnCloseClick) OnCloseClick(this);
}

void TvxHudWindow::Paint(QPainter& ACanvas) {
  ACanvas.setPen(QPen(kHudFrame, 1));
  ACanvas.setBrush(QColor(0x18, 0x18, 0x18, 0xE8));
  ACanvas.drawRoundedRect(LocalRect().adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  vxDrawText(ACanvas, TitleRect(), FText, FFont, TvxBrush::Solid(0xFFFFFFFF), FTextAlign, vtaCenter, false);
  const QRectF c = CloseButtonRect();
  if (!c.isEmpty()) {
    ACanvas.setBrush(kHudFill);
    ACanvas.drawEllipse(c.adjusted(1, 1, -1, -1));
    ACanvas.setPen(QPen(Qt::white, 1.5));
    const QRectF x = c.adjusted(6, 6, -6, -6);
    ACanvas.drawLine(x.topLeft(), x.bottomRight());
    ACanvas.drawLine(x.topRight(), x.bottomLeft());
  }
}

// ----------------------------------------------------------- TvxHudGroupBox

TvxHudGroupBox::TvxHudGroupBox(QObject* AOwner) : TvxControl(AOwner) {
  SetSize(120, 100);
  SetHitTest(false);
}

void TvxHudGroupBox::SetText(const QString& AText) {
  FText = AText;
  Repaint();
}

void TvxHudGroupBox::Paint(QPainter& ACanvas) {
  const TvxFont font;
  const QFontMetricsF fm(font.ToQFont());
  // The frame's top edge sits half a text line down, so it runs through the middle of the caption.
  const qreal top = fm.height() / 2;
  // The gap is the caption's advance plus 8 pixels of padding; an empty caption leaves no gap.
  const qreal textW = FText.isEmpty() ? 0 : fm.horizontalAdvance(FText) + 8;
  // The frame breaks where the caption sits in its top edge.
  QPainterPath frame;
  const QRectF r = LocalRect().adjusted(0.5, top, -0.5, -0.5);
  // The path starts 8 pixels right of the left edge and runs round the four rounded corners back
  // along the top.
  frame.moveTo(r.left() + 8, r.top());
  frame.lineTo(r.left() + 4, r.top());
  frame.arcTo(QRectF(r.left(), r.top(), 8, 8), 90, 90);
  frame.lineTo(r.left(), r.bottom() - 4);
  frame.arcTo(QRectF(r.left(), r.bottom() - 8, 8, 8), 180, 90);
  frame.lineTo(r.right() - 4, r.bottom());
  frame.arcTo(QRectF(r.right() - 8, r.bottom() - 8, 8, 8), 270, 90);
  frame.lineTo(r.right(), r.top() + 4);
  frame.arcTo(QRectF(r.right() - 8, r.top(), 8, 8), 0, 90);
  // The top line stops textW past that start, leaving the caption's gap: a 40-pixel caption gives
  // textW 48 and a gap from about 8.5 to 56.5. The min stops the line at the top-right corner when
  // the caption is too wide.
  frame.lineTo(std::min(r.right() - 4, r.left() + 8 + textW), r.top());
  ACanvas.setPen(QPen(kHudFrame, 1));
  ACanvas.setBrush(Qt::NoBrush);
  ACanvas.drawPath(frame);
  if (!FText.isEmpty())
    vxDrawText(ACanvas, QRectF(12, 0, textW, fm.height()), FText, font, TvxBrush::Solid(0xFFFFFFFF), vtaLeading,
               vtaCenter, false);
}

// -------------------------------------------------------------- TvxHudLabel

TvxHudLabel::TvxHudLabel(QObject* AOwner) : TvxText(AOwner) {
  SetSize(100, 15);
  SetFill(TvxBrush::Solid(0xFFFFFFFF));
  SetHorzTextAlign(vtaLeading);
  SetWordWrap(false);
  SetHitTest(false);
}

// --------------------------------------------------------------- TvxTabItem

TvxTabItem::TvxTabItem(QObject* AOwner) : TvxVisualObject(AOwner) { SetHitTest(false); }

void TvxTabItem::SetText(const QString& AText) {
  FText = AText;
  // The caption is drawn by the tab control, so the parent repaints, not the page.
  if (ParentVisual()) ParentVisual()->Repaint();
}

// --------------------------------------------------------- TvxHudTabControl

TvxHudTabControl::TvxHudTabControl(QObject* AOwner) : TvxControl(AOwner) { SetSize(200, 150); }

int TvxHudTabControl::TabCount() const {
  int n = 0;
  for (int i = 0; i < ChildrenCount(); ++i)
    if (dynamic_cast<TvxTabItem*>(Children(i))) ++n;
  return n;
}

TvxTabItem* TvxHudTabControl::Tabs(int AIndex) const {
  if (AIndex < 0) return nullptr;
  // Only TvxTabItem children count, so other children do not shift tab indices; AIndex is counted
  // down at each page.
  for (int i = 0; i < ChildrenCount(); ++i)
    if (auto* tab = dynamic_cast<TvxTabItem*>(Children(i)))
      if (AIndex-- == 0) return tab;
  return nullptr;
}

void TvxHudTabControl::SetTabIndex(int AIndex) {
  // Choosing the current tab again raises no OnChange, and any index without a page is turned away
  // through the null from Tabs.
  if (AIndex == FTabIndex || !Tabs(AIndex)) return;
  FTabIndex = AIndex;
  LayoutPages();
  Repaint();
  if (OnChange) OnChange(this);
}

QRectF TvxHudTabControl::TabRect(int AIndex) const {
  const QFontMetricsF fm(TvxFont().ToQFont());
  qreal x = 4;
  for (int i = 0; i < TabCount(); ++i) {
    // Each tab is as wide as its caption plus 20, at least 60, and tabs sit 2 pixels apart from x
    // = 4, so two short captions put tab 1 at x = 66.
    const qreal w = std::max<qreal>(60, fm.horizontalAdvance(Tabs(i)->Text()) + 20);
    if (i == AIndex) return QRectF(x, 0, w, TabHeight);
    x += w + 2;
  }
  // An index with no tab gives an empty rectangle, which contains no point.
  return QRectF();
}

void TvxHudTabControl::LayoutPages() {
  for (int i = 0; i < TabCount(); ++i) {
    TvxTabItem* tab = Tabs(i);
    // Each page gets the full area under the tab strip, with its height floored at 0 when the
    // control is shorter than the strip.
    tab->SetBounds(0, TabHeight, Width(), std::max(0.0f, Height() - TabHeight));
    tab->SetVisible(i == FTabIndex);
  }
}

void TvxHudTabControl::ChildrenChanged() {
  TvxControl::ChildrenChanged();
  const int count = TabCount();
  // A new first tab is chosen; a removed chosen tab hands over to its neighbour.
  if (FTabIndex >= count) FTabIndex = count - 1;
  // With no pages left, FTabIndex ends at -1.
  if (FTabIndex < 0 && count > 0) FTabIndex = 0;
  LayoutPages();
}

void TvxHudTabControl::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  TvxControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  for (int i = 0; i < TabCount(); ++i)
    if (TabRect(i).contains(QPointF(X, Y))) SetTabIndex(i);
}

void TvxHudTabControl::Paint(QPainter& ACanvas) {
  ACanvas.setPen(QPen(kHudFrame, 1));
  ACanvas.setBrush(kHudFill);
  // The body's frame starts half a pixel above TabHeight, and the tabs are not inset at the
  // bottom, so their lower edges meet it.
  ACanvas.drawRoundedRect(QRectF(0.5, TabHeight - 0.5, Width() - 1, Height() - TabHeight), 4, 4);
  for (int i = 0; i < TabCount(); ++i) {
    const QRectF r = TabRect(i).adjusted(0.5, 0.5, -0.5, 0);
    ACanvas.setPen(QPen(kHudFrame, 1));
    ACanvas.setBrush(i == FTabIndex ? QColor(0x5A, 0x5A, 0x5A, 0xE8) : kHudFill);
    ACanvas.drawRoundedRect(r, 4, 4);
    vxDrawText(ACanvas, r, Tabs(i)->Text(), TvxFont(), TvxBrush::Solid(0xFFFFFFFF), vtaCenter, vtaCenter, false);
  }
}

// ------------------------------------------------------------ TvxHudSpinBox

TvxHudSpinBox::TvxHudSpinBox(QObject* AOwner) : TvxControl(AOwner) {
  SetSize(80, 22);
  ShowValue();
}

void TvxHudSpinBox::ShowValue() {
  // The text always shows exactly FDecimalDigits decimals, so 2.5 with 2 digits reads 2.50.
  FEditor.SetText(QString::number(FValue, 'f', FDecimalDigits));
  Repaint();
}

void TvxHudSpinBox::SetValue(double AValue) {
  if (std::isnan(AValue)) return;
  double v = std::clamp(AValue, FMin, FMax);
  // With Min 0 and Max 10, 12.7 clamps to 10; with no decimals the clamped value is then rounded,
  // so 3.6 becomes 4.
  if (FDecimalDigits == 0) v = std::nearbyint(v);
  if (v == FValue) {
    ShowValue();  // typed text that meant the same value reads as the value again
    return;
  }
  FValue = v;
  ShowValue();
  if (OnChange) OnChange(this);
}

void TvxHudSpinBox::SetMin(double AMin) {
  if (std::isnan(AMin)) return;
  FMin = AMin;
  // Raising Min above Max drags Max along, and SetValue then re-clamps the value into the new
  // range, raising OnChange if it moved.
  if (FMax < FMin) FMax = FMin;
  SetValue(FValue);
}

void TvxHudSpinBox::SetMax(double AMax) {
  if (std::isnan(AMax)) return;
  FMax = AMax;
  if (FMin > FMax) FMin = FMax;
  SetValue(FValue);
}

void TvxHudSpinBox::SetDecimalDigits(int ADigits) {
  // Digits are kept to 0..6; setting the value again reformats the text and rounds it when the
  // digits drop to 0.
  FDecimalDigits = std::clamp(ADigits, 0, 6);
  SetValue(FValue);
}

// The right 20 pixels are left for the arrows, which MouseDown takes as every X from Width - 20.
QRectF TvxHudSpinBox::TextRect() const { return QRectF(4, 0, std::max(0.0f, Width() - 24), Height()); }

void TvxHudSpinBox::Commit() {
  bool ok = false;
  // Blanks around the text are dropped before parsing; text that does not parse puts the current
  // value back into the editor.
  const double typed = FEditor.Text().trimmed().toDouble(&ok);
  if (ok)
    SetValue(typed);
  else
    ShowValue();
}

void TvxHudSpinBox::KeyDown(int& Key, const QString& AText, TShiftState Shift) {
  TvxControl::KeyDown(Key, AText, Shift);
  switch (Key) {
    case 0: return;
    // Committing first makes a typed number the base of the step: with value 3 and 7 typed, Up
    // gives 8.
    case Qt::Key_Up: Commit(); SetValue(FValue + FIncrement); Key = 0; return;
    case Qt::Key_Down: Commit(); SetValue(FValue - FIncrement); Key = 0; return;
    case Qt::Key_Return:
    case Qt::Key_Enter: Commit(); return;  // the window may take Enter too
    default: break;
  }
  // Keys the spin box did not take go to the editor, and a repaint follows only when the editor
  // reports an effect.
  if (FEditor.KeyDown(Key, AText, Shift) != TvxTextEditor::erNone) Repaint();
}

void TvxHudSpinBox::DoExit() {
  // Leaving the box commits what was typed, and the editor then shows the formatted value.
  Commit();
  TvxControl::DoExit();
}

void TvxHudSpinBox::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  TvxControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  if (X >= TextRect().right()) {
    Commit();
    // The upper half of the arrow zone steps up, the lower half steps down.
    SetValue(Y < Height() / 2 ? FValue + FIncrement : FValue - FIncrement);
    return;
  }
  FEditor.SetCaretPosition(FEditor.PositionAt(TextRect(), TvxFont(), X), Shift & ssShift);
  Repaint();
}

void TvxHudSpinBox::MouseWheel(TShiftState Shift, int WheelDelta, bool& Handled) {
  TvxControl::MouseWheel(Shift, WheelDelta, Handled);
  if (Handled || WheelDelta == 0) return;
  Commit();
  // Each wheel event moves one increment whatever the size of WheelDelta; only its sign picks the
  // direction.
  SetValue(FValue + (WheelDelta > 0 ? FIncrement : -FIncrement));
  Handled = true;
}

void TvxHudSpinBox::Paint(QPainter& ACanvas) {
  ACanvas.setPen(QPen(IsFocused() ? QColor(0xFF, 0xFF, 0xFF, 0xD0) : kHudFrame, 1));
  ACanvas.setBrush(IsMouseOver() ? kHudHot : kHudFill);
  ACanvas.drawRoundedRect(LocalRect().adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  FEditor.Paint(ACanvas, TextRect(), TvxFont(), 0xFFFFFFFF, IsFocused());
  // The two arrows.
  const qreal cx = Width() - 10, h = Height();
  QPainterPath up, down;
  up.moveTo(cx - 4, h / 2 - 3);
  up.lineTo(cx + 4, h / 2 - 3);
  up.lineTo(cx, h / 2 - 8);
  up.closeSubpath();
  down.moveTo(cx - 4, h / 2 + 3);
  down.lineTo(cx + 4, h / 2 + 3);
  down.lineTo(cx, h / 2 + 8);
  down.closeSubpath();
  ACanvas.setPen(Qt::NoPen);
  ACanvas.setBrush(Qt::white);
  ACanvas.drawPath(up);
  ACanvas.drawPath(down);
}
