#include "platform/scene/vxComboTextBox.h"

#include "platform/scene/vxShapes.h"

#include <QPainter>

TvxHudComboTextBox::TvxHudComboTextBox(QObject* AOwner) : TvxHudComboBox(AOwner) {
  // Take the chosen item's text before the combo box reports the change, so
  // a change handler already sees the new text.
  TNotifyEvent inherited = ListBox()->OnChange;
  ListBox()->OnChange = [this, inherited](QObject* Sender) {
    if (TvxListBoxItem* item = Selected()) FText = item->Text();
    if (inherited) inherited(Sender);
  };
}

void TvxHudComboTextBox::SetText(const QString& AText) {
  FText = AText;
  Repaint();
}

void TvxHudComboTextBox::Paint(QPainter& ACanvas) { PaintFace(ACanvas, FText, vtaLeading); }
