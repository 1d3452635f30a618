#include "platform/scene/vxColor.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>

// Converts between HSB and ARGB through QColor and links three controls. TvxColorPicker turns a
// vertical position into a hue and pushes it into its quad. TvxColorQuad turns a position into
// saturation and brightness, and every change goes through Changed, which updates its colour box,
// repaints and fires OnChange. Partners are held by QPointer, so one that is destroyed is simply
// skipped. Tracking starts with the left button and ends on any button release.
TvxColor vxHSBToColor(float H, float S, float B, float A) {
  // A hue of 1 is the same red as 0 on the wheel, so it is mapped to 0; all inputs are clamped
  // first.
  QColor c = QColor::fromHsvF(std::clamp(H, 0.0f, 1.0f) >= 1 ? 0 : std::clamp(H, 0.0f, 1.0f),
                              std::clamp(S, 0.0f, 1.0f), std::clamp(B, 0.0f, 1.0f), std::clamp(A, 0.0f, 1.0f));
  return vxColorFromQColor(c.toRgb());
}

void vxColorToHSB(TvxColor AColor, float& H, float& S, float& B) {
  const QColor c = vxQColor(AColor).toHsv();
  float h, s, v;
  c.getHsvF(&h, &s, &v);
  H = h < 0 ? 0 : h;  // grey has no hue
  S = s;
  B = v;
}

TvxColorBox::TvxColorBox(QObject* AOwner) : TvxControl(AOwner) {}

void TvxColorBox::SetColor(TvxColor AColor) {
  if (AColor == FColor) return;
  FColor = AColor;
  Repaint();
}

void TvxColorBox::Paint(QPainter& ACanvas) { ACanvas.fillRect(LocalRect(), vxQColor(FColor)); }

TvxColorQuad::TvxColorQuad(QObject* AOwner) : TvxControl(AOwner) {}

// The box is updated before OnChange fires, so a handler already sees the new colour there.
void TvxColorQuad::Changed() {
  if (FColorBox) FColorBox->SetColor(Color());
  Repaint();
  if (OnChange) OnChange(this);
}

void TvxColorQuad::SetHue(float AHue) {
  AHue = std::clamp(AHue, 0.0f, 1.0f);
  if (AHue == FHue) return;
  FHue = AHue;
  Changed();
}

void TvxColorQuad::SetSat(float ASat) {
  ASat = std::clamp(ASat, 0.0f, 1.0f);
  if (ASat == FSat) return;
  FSat = ASat;
  Changed();
}

void TvxColorQuad::SetBright(float ABright) {
  ABright = std::clamp(ABright, 0.0f, 1.0f);
  if (ABright == FBright) return;
  FBright = ABright;
  Changed();
}

void TvxColorQuad::SetAlpha(float AAlpha) {
  AAlpha = std::clamp(AAlpha, 0.0f, 1.0f);
  if (AAlpha == FAlpha) return;
  FAlpha = AAlpha;
  Changed();
}

void TvxColorQuad::SetColorBox(TvxColorBox* ABox) {
  FColorBox = ABox;
  if (FColorBox) FColorBox->SetColor(Color());
}

void TvxColorQuad::PickAt(float X, float Y) {
  // Example: width 200 and X 50 give saturation 0.25; Y 0 gives brightness 1 and Y equal to the
  // height gives 0. A zero size gives 0.
  const float s = Width() > 0 ? std::clamp(X / Width(), 0.0f, 1.0f) : 0;
  const float b = Height() > 0 ? 1 - std::clamp(Y / Height(), 0.0f, 1.0f) : 0;
  // An unchanged pick fires no event during a drag.
  if (s == FSat && b == FBright) return;
  FSat = s;
  FBright = b;
  Changed();
}

void TvxColorQuad::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  TvxControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  FTracking = true;
  PickAt(X, Y);
}

void TvxColorQuad::MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) {
  TvxControl::MouseMove(Shift, X, Y, Dx, Dy);
  if (FTracking) PickAt(X, Y);
}

void TvxColorQuad::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  // Any button release ends tracking, not only the left one.
  FTracking = false;
  TvxControl::MouseUp(Button, Shift, X, Y);
}

void TvxColorQuad::Paint(QPainter& ACanvas) {
  const QRectF r = LocalRect();
  // Paints white to the pure hue across the quad, then overlays transparent to black downward. The
  // marker is placed by the inverse of PickAt's mapping.
  QLinearGradient sat(r.topLeft(), r.topRight());
  sat.setColorAt(0, Qt::white);
  sat.setColorAt(1, vxQColor(vxHSBToColor(FHue, 1, 1)));
  ACanvas.fillRect(r, sat);
  QLinearGradient dark(r.topLeft(), r.bottomLeft());
  dark.setColorAt(0, QColor(0, 0, 0, 0));
  dark.setColorAt(1, QColor(0, 0, 0, 255));
  ACanvas.fillRect(r, dark);
  const QPointF p(FSat * Width(), (1 - FBright) * Height());
  ACanvas.setBrush(Qt::NoBrush);
  ACanvas.setPen(QPen(Qt::white, 1.5));
  ACanvas.drawEllipse(p, 4, 4);
}

TvxColorPicker::TvxColorPicker(QObject* AOwner) : TvxControl(AOwner) {}

void TvxColorPicker::SetHue(float AHue) {
  AHue = std::clamp(AHue, 0.0f, 1.0f);
  if (AHue == FHue) return;
  FHue = AHue;
  // The quad's own OnChange fires before this strip's.
  if (FColorQuad) FColorQuad->SetHue(FHue);
  Repaint();
  if (OnChange) OnChange(this);
}

void TvxColorPicker::SetColor(TvxColor AColor) {
  float h, s, b;
  // Only the hue is kept; a grey gives hue 0.
  vxColorToHSB(AColor, h, s, b);
  SetHue(h);
}

void TvxColorPicker::SetColorQuad(TvxColorQuad* AQuad) {
  FColorQuad = AQuad;
  if (FColorQuad) FColorQuad->SetHue(FHue);
}

void TvxColorPicker::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  TvxControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  FTracking = true;
  // Top is hue 0 and bottom hue 1: height 360 and Y 90 give 0.25.
  if (Height() > 0) SetHue(std::clamp(Y / Height(), 0.0f, 1.0f));
}

void TvxColorPicker::MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) {
  TvxControl::MouseMove(Shift, X, Y, Dx, Dy);
  if (FTracking && Height() > 0) SetHue(std::clamp(Y / Height(), 0.0f, 1.0f));
}

void TvxColorPicker::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  FTracking = false;
  TvxControl::MouseUp(Button, Shift, X, Y);
}

void TvxColorPicker::Paint(QPainter& ACanvas) {
  const QRectF r = LocalRect();
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  // Seven stops at sixths; the last uses hue 0 so the strip ends in red, matching how a hue of 1
  // is converted.
  for (int i = 0; i <= 6; ++i) g.setColorAt(i / 6.0, QColor::fromHsvF(i == 6 ? 0 : i / 6.0, 1, 1));
  ACanvas.fillRect(r, g);
  const qreal y = FHue * Height();
  ACanvas.setPen(QPen(Qt::white, 2));
  ACanvas.drawLine(QPointF(0, y), QPointF(Width(), y));
}
