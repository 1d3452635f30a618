#pragma once
// The HUD containers and small controls of the tool windows: the window
// frame with its title, the group box, the label, the tab control and the
// spin box.
#include "platform/scene/vxControl.h"
#include "platform/scene/vxShapes.h"
#include "platform/scene/vxTextBox.h"

// A dark, see-through window frame with a title along its top. Children
// aligned inside it keep to its margins, which leave room for the title.
class TvxHudWindow : public TvxControl {
public:
  explicit TvxHudWindow(QObject* AOwner = nullptr);
  QString Text() const { return FText; }
  void SetText(const QString& AText);
  const TvxFont& Font() const { return FFont; }
  void SetFont(const TvxFont& AFont);
  TvxTextAlign TextAlign() const { return FTextAlign; }
  void SetTextAlign(TvxTextAlign AAlign);
  // The close button at the top right; a click on it calls OnCloseClick.
  bool ShowCloseButton() const { return FShowCloseButton; }
  void SetShowCloseButton(bool AShow);
  QRectF CloseButtonRect() const;
  QRectF TitleRect() const;
  TNotifyEvent OnCloseClick;

  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void Click() override;
  void Paint(QPainter& ACanvas) override;

private:
  QString FText;
  TvxFont FFont;
  TvxTextAlign FTextAlign = vtaCenter;
  bool FShowCloseButton = true;
  bool FPressOnClose = false;
};

// A frame with a caption in its top edge around a group of controls.
class TvxHudGroupBox : public TvxControl {
public:
  explicit TvxHudGroupBox(QObject* AOwner = nullptr);
  QString Text() const { return FText; }
  void SetText(const QString& AText);
  void Paint(QPainter& ACanvas) override;

private:
  QString FText;
};

// White text for the HUD windows; it takes no input.
class TvxHudLabel : public TvxText {
public:
  explicit TvxHudLabel(QObject* AOwner = nullptr);
};

// One page of a tab control: the tab's caption, and the page's controls as children.
class TvxTabItem : public TvxVisualObject {
public:
  explicit TvxTabItem(QObject* AOwner = nullptr);
  QString Text() const { return FText; }
  void SetText(const QString& AText);

private:
  QString FText;
};

// Tabs along the top; only the chosen tab's page is shown, below the tabs.
class TvxHudTabControl : public TvxControl {
public:
  static constexpr float TabHeight = 24;

  explicit TvxHudTabControl(QObject* AOwner = nullptr);
  int TabCount() const;
  TvxTabItem* Tabs(int AIndex) const;  // none outside 0..TabCount-1
  int TabIndex() const { return FTabIndex; }
  void SetTabIndex(int AIndex);  // outside the range: ignored
  QRectF TabRect(int AIndex) const;
  TNotifyEvent OnChange;

  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void Paint(QPainter& ACanvas) override;

protected:
  void ChildrenChanged() override;
  void Resized() override { LayoutPages(); }

private:
  void LayoutPages();
  int FTabIndex = -1;
};

// A number box: typed text, the two arrows at its right, the up and down
// keys and the wheel. The value stays within Min..Max; typed text that is no
// number gives the value back when committed.
class TvxHudSpinBox : public TvxControl {
public:
  explicit TvxHudSpinBox(QObject* AOwner = nullptr);
  double Value() const { return FValue; }
  void SetValue(double AValue);  // clamped; NaN ignored
  double Min() const { return FMin; }
  double Max() const { return FMax; }
  void SetMin(double AMin);
  void SetMax(double AMax);
  double Increment() const { return FIncrement; }
  void SetIncrement(double AIncrement) { FIncrement = AIncrement; }
  int DecimalDigits() const { return FDecimalDigits; }
  void SetDecimalDigits(int ADigits);  // 0: whole numbers
  QString Text() const { return FEditor.Text(); }
  TNotifyEvent OnChange;

  bool CanFocus() const override { return Visible() && AbsoluteEnabled(); }
  void KeyDown(int& Key, const QString& AText, TShiftState Shift) override;
  void DoExit() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseWheel(TShiftState Shift, int WheelDelta, bool& Handled) override;
  void Paint(QPainter& ACanvas) override;

private:
  QRectF TextRect() const;
  void Commit();
  void ShowValue();
  TvxTextEditor FEditor;
  double FValue = 0;
  double FMin = 0;
  double FMax = 10;
  double FIncrement = 1;
  int FDecimalDigits = 0;
};
