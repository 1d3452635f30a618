#pragma once
// The HUD combo box with an edited text of its own, as an editable combo box
// has: choosing an item copies its text into the edited text; the items keep
// their texts until someone writes the edited text back.
#include "platform/scene/vxListBox.h"

class TvxHudComboTextBox : public TvxHudComboBox {
public:
  explicit TvxHudComboTextBox(QObject* AOwner = nullptr);
  QString Text() const { return FText; }
  void SetText(const QString& AText);

  void Paint(QPainter& ACanvas) override;

private:
  QString FText;
};
