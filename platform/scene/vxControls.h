#pragma once
// Buttons, panels, check boxes and the busy indicator. Their inner parts
// (captions, glyphs, thumbs) are drawn, not child objects, so a hit test
// returns the control itself.
#include "platform/scene/vxControl.h"
#include "platform/scene/vxShapes.h"

class QTimer;

class TvxCustomButton : public TvxControl {
public:
  explicit TvxCustomButton(QObject* AOwner = nullptr);
  QString Text() const { return FText; }
  void SetText(const QString& AText);
  const TvxFont& Font() const { return FFont; }
  void SetFont(const TvxFont& AFont);
  TvxColor TextColor() const { return FTextColor; }
  void SetTextColor(TvxColor AColor);
  // Pressed and still under the pointer: drawn down.
  bool IsDown() const { return IsPressed() && IsMouseOver(); }

protected:
  void DrawCaption(QPainter& ACanvas, const QRectF& R) const;

private:
  QString FText;
  TvxFont FFont;
  TvxColor FTextColor = 0xFFFFFFFF;
};

// A rounded, dark, see-through button with a white caption.
class TvxHudButton : public TvxCustomButton {
public:
  explicit TvxHudButton(QObject* AOwner = nullptr);
  void Paint(QPainter& ACanvas) override;
};

// A plain caption that lights up under the pointer.
class TvxTextButton : public TvxCustomButton {
public:
  explicit TvxTextButton(QObject* AOwner = nullptr);
  void Paint(QPainter& ACanvas) override;
};

// A picture button: the normal picture, the hot one under the pointer and
// the down one while pressed; a missing state picture falls back to normal.
class TvxBitmapStateButton : public TvxCustomButton {
public:
  explicit TvxBitmapStateButton(QObject* AOwner = nullptr);
  TvxBitmap& Bitmap() { return FBitmap; }
  TvxBitmap& BitmapHot() { return FBitmapHot; }
  TvxBitmap& BitmapDown() { return FBitmapDown; }
  void SetBitmaps(const TvxBitmap& ANormal, const TvxBitmap& AHot, const TvxBitmap& ADown);
  // The picture the button shows now.
  const TvxBitmap& CurrentBitmap() const;
  void Paint(QPainter& ACanvas) override;

private:
  TvxBitmap FBitmap;
  TvxBitmap FBitmapHot;
  TvxBitmap FBitmapDown;
};

class TvxHudCircleButton : public TvxCustomButton {
public:
  explicit TvxHudCircleButton(QObject* AOwner = nullptr);
  void Paint(QPainter& ACanvas) override;
  bool PointInObject(float X, float Y) const override;
};

// A rounded, dark, see-through panel.
class TvxHudPanel : public TvxControl {
public:
  explicit TvxHudPanel(QObject* AOwner = nullptr);
  void Paint(QPainter& ACanvas) override;
};

class TvxCheckBox : public TvxControl {
public:
  explicit TvxCheckBox(QObject* AOwner = nullptr);
  bool IsChecked() const { return FIsChecked; }
  virtual void SetIsChecked(bool AChecked);
  QString Text() const { return FText; }
  void SetText(const QString& AText);
  TNotifyEvent OnChange;
  void Click() override;
  void Paint(QPainter& ACanvas) override;

protected:
  bool FIsChecked = false;
  QString FText;
};

// Checking one radio button unchecks the others of its GroupName under the same parent.
class TvxRadioButton : public TvxCheckBox {
public:
  explicit TvxRadioButton(QObject* AOwner = nullptr);
  QString GroupName() const { return FGroupName; }
  void SetGroupName(const QString& AName) { FGroupName = AName; }
  void SetIsChecked(bool AChecked) override;
  void Click() override;
  void Paint(QPainter& ACanvas) override;

private:
  QString FGroupName;
};

// The spinning busy indicator; it turns while Enabled.
class TvxAniIndicator : public TvxControl {
public:
  explicit TvxAniIndicator(QObject* AOwner = nullptr);
  ~TvxAniIndicator() override;
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool AEnabled) override;  // its own meaning: turning, not input
  int Step() const { return FStep; }
  void Paint(QPainter& ACanvas) override;

private:
  bool FEnabled = false;
  int FStep = 0;
  QTimer* FTimer;
};
