#pragma once
// List boxes and the HUD combo box. Items are laid out top to bottom; the
// list handles the mouse itself, so a hit test returns the list, not an item.
#include "platform/scene/vxControl.h"
#include "platform/scene/vxPopup.h"

#include <QPointer>

class TvxListBoxItem : public TvxControl {
public:
  explicit TvxListBoxItem(QObject* AOwner = nullptr);
  QString Text() const { return FText; }
  void SetText(const QString& AText);
  TvxTextAlign TextAlign() const { return FTextAlign; }
  void SetTextAlign(TvxTextAlign AAlign);
  bool IsSelected() const;
  void Paint(QPainter& ACanvas) override;

private:
  QString FText;
  TvxTextAlign FTextAlign = vtaLeading;
};

class TvxListBox : public TvxControl {
public:
  explicit TvxListBox(QObject* AOwner = nullptr);
  int Count() const;
  TvxListBoxItem* ListItems(int AIndex) const;  // none outside 0..Count-1
  int ItemIndex() const;
  void SetItemIndex(int AIndex);  // outside the range: no selection
  TvxListBoxItem* Selected() const;
  int IndexOf(const TvxListBoxItem* AItem) const;
  void Clear();  // frees the items
  TvxListBoxItem* ItemAtPoint(float X, float Y) const;  // local point
  float ScrollOffset() const { return FScrollOffset; }
  void ScrollTo(float AOffset);
  float ContentHeight() const;

  TNotifyEvent OnChange;

  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseWheel(TShiftState Shift, int WheelDelta, bool& Handled) override;
  void Paint(QPainter& ACanvas) override;

protected:
  void ChildrenChanged() override;
  void Resized() override { LayoutItems(); }

private:
  void LayoutItems();
  QPointer<TvxListBoxItem> FSelected;
  float FScrollOffset = 0;
};

class TvxHudComboBox : public TvxControl {
public:
  explicit TvxHudComboBox(QObject* AOwner = nullptr);
  // List items go into the drop-down list; anything else is a child as usual.
  void AddObject(TvxObject* AObject) override;
  TvxListBox* ListBox() const { return FListBox; }
  TvxPopup* Popup() const { return FPopup; }
  int Count() const { return FListBox->Count(); }
  int ItemIndex() const { return FListBox->ItemIndex(); }
  void SetItemIndex(int AIndex) { FListBox->SetItemIndex(AIndex); }
  TvxListBoxItem* Selected() const { return FListBox->Selected(); }
  void Clear() { FListBox->Clear(); }
  int DropDownCount() const { return FDropDownCount; }
  void SetDropDownCount(int ACount) { FDropDownCount = std::max(1, ACount); }
  void DropDown();
  void CloseUp();

  TNotifyEvent OnChange;

  void Click() override;
  void Paint(QPainter& ACanvas) override;
  // The closed box: frame, the shown text and the drop-down arrow.
  void PaintFace(QPainter& ACanvas, const QString& AText, TvxTextAlign AAlign);

private:
  TvxPopup* FPopup;
  TvxListBox* FListBox;
  int FDropDownCount = 8;
};
