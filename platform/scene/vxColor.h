#pragma once
// Colour choosing: a box showing one colour, a quad of saturation (left to
// right) and brightness (top to bottom) for one hue, and a vertical hue
// strip. Hue, saturation and brightness run from 0 to 1.
#include "platform/scene/vxControl.h"

#include <QPointer>

class TvxColorBox : public TvxControl {
public:
  explicit TvxColorBox(QObject* AOwner = nullptr);
  TvxColor Color() const { return FColor; }
  void SetColor(TvxColor AColor);
  void Paint(QPainter& ACanvas) override;

private:
  TvxColor FColor = 0xFFFFFFFF;
};

// ARGB from hue, saturation, brightness and alpha, all 0..1.
TvxColor vxHSBToColor(float H, float S, float B, float A = 1);
void vxColorToHSB(TvxColor AColor, float& H, float& S, float& B);

class TvxColorQuad : public TvxControl {
public:
  explicit TvxColorQuad(QObject* AOwner = nullptr);
  float Hue() const { return FHue; }
  void SetHue(float AHue);
  float Sat() const { return FSat; }
  void SetSat(float ASat);
  float Bright() const { return FBright; }
  void SetBright(float ABright);
  float Alpha() const { return FAlpha; }
  void SetAlpha(float AAlpha);
  TvxColor Color() const { return vxHSBToColor(FHue, FSat, FBright, FAlpha); }
  // The box that shows the chosen colour, kept up to date.
  TvxColorBox* ColorBox() const { return FColorBox; }
  void SetColorBox(TvxColorBox* ABox);
  TNotifyEvent OnChange;

  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void Paint(QPainter& ACanvas) override;

private:
  void PickAt(float X, float Y);
  void Changed();
  float FHue = 0;
  float FSat = 1;
  float FBright = 1;
  float FAlpha = 1;
  bool FTracking = false;
  QPointer<TvxColorBox> FColorBox;
};

class TvxColorPicker : public TvxControl {
public:
  explicit TvxColorPicker(QObject* AOwner = nullptr);
  float Hue() const { return FHue; }
  void SetHue(float AHue);
  // The pure colour of the hue; setting a colour takes its hue.
  TvxColor Color() const { return vxHSBToColor(FHue, 1, 1); }
  void SetColor(TvxColor AColor);
  // The quad whose hue this strip drives.
  TvxColorQuad* ColorQuad() const { return FColorQuad; }
  void SetColorQuad(TvxColorQuad* AQuad);
  TNotifyEvent OnChange;

  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void Paint(QPainter& ACanvas) override;

private:
  float FHue = 0;
  bool FTracking = false;
  QPointer<TvxColorQuad> FColorQuad;
};
