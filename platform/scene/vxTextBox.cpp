/*
 * Single-line text editing, split into an editor and the controls that use it. TvxTextEditor keeps
 * the text, a caret and an anchor (the selection lies between them) and a horizontal scroll, and
 * it turns keys into moves or edits without firing events. TvxTextBox forwards key and pointer
 * input to the editor and repaints after each result. It fires OnChangeTracking for each edit, and
 * OnChange when the text differs from FCommitted at Enter or when focus leaves. TvxHudTextBox only
 * redraws the frame.
 */
#include "platform/scene/vxTextBox.h"

#include "platform/scene/vxShapes.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>
#include <cmath>

// ------------------------------------------------------------ TvxTextEditor

void TvxTextEditor::SetText(const QString& AText) {
  FText = AText;
  FCaret = FAnchor = static_cast<int>(FText.size());
  // The scroll is reset; a focused Paint brings the caret back into view.
  FScroll = 0;
}

void TvxTextEditor::SetCaretPosition(int APosition, bool AExtend) {
  FCaret = std::clamp(APosition, 0, static_cast<int>(FText.size()));
  if (!AExtend) FAnchor = FCaret;
}

void TvxTextEditor::SetSelStart(int AStart) { SetCaretPosition(AStart); }

void TvxTextEditor::SetSelLength(int ALength) {
  const int start = SelStart();
  FAnchor = start;
  // The anchor moves to the old start and the caret runs forward from it; negative lengths count
  // as 0, and the end is kept within the text.
  FCaret = std::clamp(start + std::max(0, ALength), 0, static_cast<int>(FText.size()));
}

void TvxTextEditor::SelectAll() {
  FAnchor = 0;
  FCaret = static_cast<int>(FText.size());
}

bool TvxTextEditor::DeleteSelection() {
  if (FCaret == FAnchor) return false;
  const int start = SelStart();
  FText.remove(start, SelLength());
  FCaret = FAnchor = start;
  return true;
}

bool TvxTextEditor::Insert(const QString& AText) {
  if (ReadOnly) return false;
  QString add = AText;
  // Carriage returns are dropped and line feeds become blanks, so a pasted CRLF line break becomes
  // one space.
  add.replace(QLatin1Char('\r'), QString()).replace(QLatin1Char('\n'), QLatin1Char(' '));
  bool changed = DeleteSelection();
  // The room left is measured after the selection is removed: with MaxLength 10, 8 characters and
  // 2 of them selected, 4 may be added.
  if (MaxLength > 0) add.truncate(std::max<qsizetype>(0, MaxLength - FText.size()));
  // An insert cut down to nothing still reports a change if a selection was deleted.
  if (add.isEmpty()) return changed;
  FText.insert(FCaret, add);
  FCaret = FAnchor = FCaret + static_cast<int>(add.size());
  return true;
}

TvxTextEditor::TResult TvxTextEditor::KeyDown(int& Key, const QString& AText, TShiftState Shift) {
  const bool shift = Shift & ssShift, ctrl = Shift & ssCtrl;
  const int len = static_cast<int>(FText.size());
  auto moved = [&](int APos) {
    SetCaretPosition(APos, shift);
    Key = 0;
    return erMoved;
  };
  auto edited = [&](bool AChanged) {
    Key = 0;
    return AChanged ? erChanged : erNone;
  };
  switch (Key) {
    case Qt::Key_Left:
      // Without Shift, Left and Right first collapse a selection to its near or far end instead of
      // moving past it.
      if (!shift && FCaret != FAnchor) return moved(SelStart());
      return moved(FCaret - 1);
    case Qt::Key_Right:
      if (!shift && FCaret != FAnchor) return moved(SelStart() + SelLength());
      return moved(FCaret + 1);
    case Qt::Key_Home: return moved(0);
    case Qt::Key_End: return moved(len);
    case Qt::Key_Backspace:
      if (ReadOnly) return edited(false);
      // Backspace and Delete with no selection widen it by one character toward their side, so one
      // removal path serves both cases; at the start or the end nothing is deleted.
      if (FCaret == FAnchor && FCaret > 0) FAnchor = FCaret - 1;
      return edited(DeleteSelection());
    case Qt::Key_Delete:
      if (ReadOnly) return edited(false);
      if (FCaret == FAnchor && FCaret < len) FAnchor = FCaret + 1;
      return edited(DeleteSelection());
    default: break;
  }
  // Ctrl combinations other than these return erNone and leave Key set, so the window may still
  // use them.
  if (ctrl) {
    QClipboard* clip = QGuiApplication::clipboard();
    switch (Key) {
      case Qt::Key_A: SelectAll(); Key = 0; return erMoved;
      case Qt::Key_C:
        if (clip && SelLength() > 0) clip->setText(SelText());
        return edited(false);
      case Qt::Key_X:
        if (clip && SelLength() > 0 && !ReadOnly) clip->setText(SelText());
        return edited(!ReadOnly && DeleteSelection());
      case Qt::Key_V: return edited(clip && Insert(clip->text()));
      default: return erNone;
    }
  }
  if (Shift & ssAlt) return erNone;
  // Typed text: printable characters only; Enter, Escape and Tab belong to others.
  if (!AText.isEmpty() && std::all_of(AText.begin(), AText.end(), [](QChar c) { return c.isPrint(); }))
    return edited(Insert(AText));
  return erNone;
}

namespace {
float TextWidth(const QFontMetricsF& AMetrics, const QString& AText, int ACount) {
  return static_cast<float>(AMetrics.horizontalAdvance(AText.left(ACount)));
}
}  // namespace

int TvxTextEditor::PositionAt(const QRectF& R, const TvxFont& AFont, float X) const {
  const QFontMetricsF fm(AFont.ToQFont());
  // x is the pointer's offset into the text itself, with the frame's left edge and the scroll
  // taken out.
  const float x = X - static_cast<float>(R.left()) + FScroll;
  // The nearest gap between characters.
  int best = 0;
  float bestDist = std::abs(x);
  // Each gap from 0 to the text length is tried and the closest wins, with ties going to the
  // earlier gap; a point left of the text gives 0 and a point right of it gives the length.
  for (int i = 1; i <= FText.size(); ++i) {
    const float d = std::abs(x - TextWidth(fm, FText, i));
    if (d < bestDist) best = i, bestDist = d;
  }
  return best;
}

void TvxTextEditor::Paint(QPainter& ACanvas, const QRectF& R, const TvxFont& AFont, TvxColor AColor, bool AFocused) {
  const QFont font = AFont.ToQFont();
  const QFontMetricsF fm(font);
  const float caretX = TextWidth(fm, FText, FCaret);
  const float view = static_cast<float>(R.width());
  // Unfocused boxes show the start of their text, as edit boxes do.
  if (!AFocused) FScroll = 0;
  // The caret is kept one pixel inside the right edge: with a view 100 wide and the caret at 150,
  // the scroll becomes 51 and the caret is drawn at 99.
  if (AFocused && caretX - FScroll > view - 1) FScroll = caretX - view + 1;
  if (caretX < FScroll) FScroll = caretX;
  // The scroll then stays between 0 and the text width less the view plus one, so text shorter
  // than the view never scrolls.
  FScroll = std::max(0.0f, std::min(FScroll, std::max(0.0f, TextWidth(fm, FText, static_cast<int>(FText.size())) - view + 1)));
  ACanvas.save();
  ACanvas.setClipRect(R, Qt::IntersectClip);
  const qreal baseY = R.top() + (R.height() - fm.height()) / 2;
  const qreal left = R.left() - FScroll;
  if (AFocused && SelLength() > 0) {
    const qreal x1 = left + TextWidth(fm, FText, SelStart()), x2 = left + TextWidth(fm, FText, SelStart() + SelLength());
    ACanvas.fillRect(QRectF(x1, baseY, x2 - x1, fm.height()), QColor(0x5A, 0x9B, 0xD5, 0xC0));
  }
  ACanvas.setFont(font);
  ACanvas.setPen(vxQColor(AColor));
  ACanvas.drawText(QPointF(left, baseY + fm.ascent()), FText);
  if (AFocused) {
    ACanvas.setPen(QPen(vxQColor(AColor), 1));
    // Snapping to the pixel centre keeps the 1-pixel caret a single sharp line.
    const qreal x = std::floor(left + caretX) + 0.5;
    ACanvas.drawLine(QPointF(x, baseY), QPointF(x, baseY + fm.height()));
  }
  ACanvas.restore();
}

// --------------------------------------------------------------- TvxTextBox

TvxTextBox::TvxTextBox(QObject* AOwner) : TvxControl(AOwner) {
  SetSize(100, 22);
  SetCursor(Qt::IBeamCursor);
}

void TvxTextBox::SetText(const QString& AText) {
  FEditor.SetText(AText);
  // Recording the new text as committed keeps a programmatic set from firing OnChange later.
  FCommitted = FEditor.Text();
  Repaint();
}

void TvxTextBox::SetFont(const TvxFont& AFont) {
  FFont = AFont;
  Repaint();
}

void TvxTextBox::SetFontColor(TvxColor AColor) {
  FFontColor = AColor;
  Repaint();
}

void TvxTextBox::SetSelStart(int AStart) {
  FEditor.SetSelStart(AStart);
  Repaint();
}

void TvxTextBox::SetSelLength(int ALength) {
  FEditor.SetSelLength(ALength);
  Repaint();
}

void TvxTextBox::SelectAll() {
  FEditor.SelectAll();
  Repaint();
}

void TvxTextBox::Commit() {
  if (FEditor.Text() == FCommitted) return;
  FCommitted = FEditor.Text();
  if (OnChange) OnChange(this);
}

void TvxTextBox::KeyDown(int& Key, const QString& AText, TShiftState Shift) {
  TvxControl::KeyDown(Key, AText, Shift);
  // A key already used by TvxControl, shown by Key being 0, is not passed to the editor.
  if (Key == 0) return;
  if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
    Commit();
    return;  // left to the window too, as a default button would take it
  }
  const TvxTextEditor::TResult r = FEditor.KeyDown(Key, AText, Shift);
  if (r == TvxTextEditor::erNone) return;
  Repaint();
  if (r == TvxTextEditor::erChanged && OnChangeTracking) OnChangeTracking(this);
}

void TvxTextBox::DoEnter() {
  // The text held on entering focus is the base that DoExit compares with.
  FCommitted = FEditor.Text();
  TvxControl::DoEnter();
}

void TvxTextBox::DoExit() {
  Commit();
  TvxControl::DoExit();
}

QRectF TvxTextBox::TextRect() const { return LocalRect().adjusted(4, 0, -4, 0); }

void TvxTextBox::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  TvxControl::MouseDown(Button, Shift, X, Y);
  // Presses flagged as double clicks do not move the caret; DblClick selects all instead.
  if (Button != mbLeft || (Shift & ssDouble)) return;
  FEditor.SetCaretPosition(FEditor.PositionAt(TextRect(), FFont, X), Shift & ssShift);
  Repaint();
}

void TvxTextBox::MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) {
  TvxControl::MouseMove(Shift, X, Y, Dx, Dy);
  // Dragging with the left button moves only the caret, so the selection grows from the anchor set
  // at the press.
  if (!IsPressed() || !(Shift & ssLeft)) return;
  FEditor.SetCaretPosition(FEditor.PositionAt(TextRect(), FFont, X), true);
  Repaint();
}

void TvxTextBox::DblClick() {
  FEditor.SelectAll();
  Repaint();
  TvxControl::DblClick();
}

void TvxTextBox::PaintText(QPainter& ACanvas) { FEditor.Paint(ACanvas, TextRect(), FFont, FFontColor, IsFocused()); }

void TvxTextBox::Paint(QPainter& ACanvas) {
  ACanvas.setPen(QPen(IsFocused() ? QColor(0x5A, 0x9B, 0xD5) : QColor(0x80, 0x80, 0x80), 1));
  ACanvas.setBrush(Qt::white);
  // The half-pixel inset makes the 1-pixel frame fall on whole pixels.
  ACanvas.drawRect(LocalRect().adjusted(0.5, 0.5, -0.5, -0.5));
  PaintText(ACanvas);
}

TvxHudTextBox::TvxHudTextBox(QObject* AOwner) : TvxTextBox(AOwner) { SetFontColor(0xFFFFFFFF); }

void TvxHudTextBox::Paint(QPainter& ACanvas) {
  ACanvas.setPen(QPen(IsFocused() ? QColor(0xFF, 0xFF, 0xFF, 0xD0) : QColor(0xFF, 0xFF, 0xFF, 0x70), 1));
  ACanvas.setBrush(QColor(0x20, 0x20, 0x20, 0xD0));
  ACanvas.drawRoundedRect(LocalRect().adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  PaintText(ACanvas);
}
