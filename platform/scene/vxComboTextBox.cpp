#include "platform/scene/vxComboTextBox.h"

#include "platform/scene/vxShapes.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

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

void TvxHudComboTextBox::Paint(QPainter& ACanvas) {
  ACanvas.setPen(QPen(QColor(0xFF, 0xFF, 0xFF, 0x70), 1));
  ACanvas.setBrush(IsMouseOver() ? QColor(0x48, 0x48, 0x48, 0xE0) : QColor(0x20, 0x20, 0x20, 0xD0));
  ACanvas.drawRoundedRect(LocalRect().adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  const float arrow = std::min(Height(), 16.0f);
  vxDrawText(ACanvas, QRectF(4, 0, Width() - arrow - 8, Height()), FText, TvxFont(), TvxBrush::Solid(0xFFFFFFFF),
             vtaLeading, vtaCenter, false);
  QPainterPath tri;
  const qreal cx = Width() - arrow / 2 - 4, cy = Height() / 2.0;
  tri.moveTo(cx - 4, cy - 2);
  tri.lineTo(cx + 4, cy - 2);
  tri.lineTo(cx, cy + 3);
  tri.closeSubpath();
  ACanvas.setPen(Qt::NoPen);
  ACanvas.setBrush(Qt::white);
  ACanvas.drawPath(tri);
}
