#pragma once
// The HUD combo box with an edited text of its own, as an editable combo box
// has: choosing an item copies its text into the edited text; the items keep
// their texts until someone writes the edited text back. A press on the text
// edits it; a press on the arrow drops the list down.
#include "platform/scene/vxListBox.h"
#include "platform/scene/vxTextBox.h"

class TvxHudComboTextBox : public TvxHudComboBox {
public:
  explicit TvxHudComboTextBox(QObject* AOwner = nullptr);
  QString Text() const { return FEditor.Text(); }
  void SetText(const QString& AText);
  int SelStart() const { return FEditor.SelStart(); }
  int SelLength() const { return FEditor.SelLength(); }

  TNotifyEvent OnChangeTracking;  // every edit of the text

  bool CanFocus() const override { return Visible() && AbsoluteEnabled(); }
  void KeyDown(int& Key, const QString& AText, TShiftState Shift) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) override;
  void Click() override;
  void Paint(QPainter& ACanvas) override;

private:
  QRectF TextRect() const;
  bool OnArrow(float X) const { return X >= TextRect().right(); }
  TvxTextEditor FEditor;
  bool FPressOnArrow = false;
};
