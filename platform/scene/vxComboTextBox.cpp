/*
 * Adds an edited text to the HUD combo box, held in a TvxTextEditor that owns the caret, selection
 * and painting of the text. Keys and presses on the text go to the editor, while a press on the
 * arrow keeps the combo box's own drop-down behaviour. Choosing a list item copies that item's
 * text into the editor.
 */
#include "platform/scene/vxComboTextBox.h"

#include "platform/scene/vxShapes.h"

#include <QPainter>

TvxHudComboTextBox::TvxHudComboTextBox(QObject* AOwner) : TvxHudComboBox(AOwner) {
  SetCursor(Qt::IBeamCursor);
  // Take the chosen item's text before the combo box reports the change, so
  // a change handler already sees the new text.
  TNotifyEvent inherited = ListBox()->OnChange;
  // The earlier handler is captured by value, so the combo box's own reaction still runs, after
  // the editor has taken the item text.
  ListBox()->OnChange = [this, inherited](QObject* Sender) {
    if (TvxListBoxItem* item = Selected()) FEditor.SetText(item->Text());
    if (inherited) inherited(Sender);
  };
}

void TvxHudComboTextBox::SetText(const QString& AText) {
  FEditor.SetText(AText);
  Repaint();
}

QRectF TvxHudComboTextBox::TextRect() const {
  // The arrow zone is Height wide, at most 16: with Width 100 and Height 22 the text runs from 4
  // to 80, and OnArrow takes any X from 80 on.
  const float arrow = std::min(Height(), 16.0f);
  return QRectF(4, 0, std::max(0.0f, Width() - arrow - 8), Height());
}

void TvxHudComboTextBox::KeyDown(int& Key, const QString& AText, TShiftState Shift) {
  TvxHudComboBox::KeyDown(Key, AText, Shift);
  // A key the combo box itself consumed comes back as 0 and goes no further.
  if (Key == 0) return;
  if (Key == Qt::Key_Down && (Shift & ssAlt)) {
    DropDown();
    Key = 0;
    return;
  }
  const TvxTextEditor::TResult r = FEditor.KeyDown(Key, AText, Shift);
  // Only erChanged raises OnChangeTracking; any other result besides erNone just repaints.
  if (r == TvxTextEditor::erNone) return;
  Repaint();
  if (r == TvxTextEditor::erChanged && OnChangeTracking) OnChangeTracking(this);
}

void TvxHudComboTextBox::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  TvxHudComboBox::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  FPressOnArrow = OnArrow(X);
  if (!FPressOnArrow) {
    FEditor.SetCaretPosition(FEditor.PositionAt(TextRect(), TvxFont(), X), Shift & ssShift);
    Repaint();
  }
}

void TvxHudComboTextBox::MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) {
  TvxHudComboBox::MouseMove(Shift, X, Y, Dx, Dy);
  // Dragging extends the selection only for a left-button press that began on the text.
  if (!IsPressed() || FPressOnArrow || !(Shift & ssLeft)) return;
  FEditor.SetCaretPosition(FEditor.PositionAt(TextRect(), TvxFont(), X), true);
  Repaint();
}

void TvxHudComboTextBox::Click() {
  // Only the arrow drops the list down; a click on the text places the caret.
  if (FPressOnArrow)
    TvxHudComboBox::Click();
  else
    TvxControl::Click();
}

void TvxHudComboTextBox::Paint(QPainter& ACanvas) {
  // The face gets an empty caption because the editor draws the text itself.
  PaintFace(ACanvas, QString(), vtaLeading);
  FEditor.Paint(ACanvas, TextRect(), TvxFont(), 0xFFFFFFFF, IsFocused());
}
