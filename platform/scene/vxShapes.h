#pragma once
// Plain scene objects: layouts, backgrounds, shapes with fill and stroke,
// texts and images.
#include "platform/scene/vxObject.h"

class QPen;

// A container that draws nothing and takes no hits of its own.
class TvxLayout : public TvxVisualObject {
public:
  explicit TvxLayout(QObject* AOwner = nullptr);
};

// The usual root: fills itself with a brush (none by default).
class TvxBackground : public TvxVisualObject {
public:
  explicit TvxBackground(QObject* AOwner = nullptr);
  const TvxBrush& Fill() const { return FFill; }
  void SetFill(const TvxBrush& AFill);
  void Paint(QPainter& ACanvas) override;

private:
  TvxBrush FFill = TvxBrush::None();
};

class TvxShape : public TvxVisualObject {
public:
  explicit TvxShape(QObject* AOwner = nullptr);
  const TvxBrush& Fill() const { return FFill; }
  void SetFill(const TvxBrush& AFill);
  void SetFillColor(TvxColor AColor) { SetFill(TvxBrush::Solid(AColor)); }
  const TvxBrush& Stroke() const { return FStroke; }
  void SetStroke(const TvxBrush& AStroke);
  void SetStrokeColor(TvxColor AColor) { SetStroke(TvxBrush::Solid(AColor)); }
  float StrokeThickness() const { return FStrokeThickness; }
  void SetStrokeThickness(float AThickness);
  TvxStrokeDash StrokeDash() const { return FStrokeDash; }
  void SetStrokeDash(TvxStrokeDash ADash);

  // The bounds inset by half the stroke thickness, where the outline runs.
  QRectF ShapeRect() const;
  QPen StrokePen() const;

private:
  TvxBrush FFill = TvxBrush::Solid(0xFFFFFFFF);
  TvxBrush FStroke = TvxBrush::Solid(0xFF000000);
  float FStrokeThickness = 1;
  TvxStrokeDash FStrokeDash = vsdSolid;
};

class TvxRectangle : public TvxShape {
public:
  explicit TvxRectangle(QObject* AOwner = nullptr);
  float XRadius() const { return FXRadius; }
  float YRadius() const { return FYRadius; }
  void SetXRadius(float ARadius);
  void SetYRadius(float ARadius);
  void Paint(QPainter& ACanvas) override;

private:
  float FXRadius = 0;
  float FYRadius = 0;
};

class TvxEllipse : public TvxShape {
public:
  explicit TvxEllipse(QObject* AOwner = nullptr);
  void Paint(QPainter& ACanvas) override;
  bool PointInObject(float X, float Y) const override;
};

// Text drawn with the fill brush (black by default).
class TvxText : public TvxShape {
public:
  explicit TvxText(QObject* AOwner = nullptr);
  QString Text() const { return FText; }
  void SetText(const QString& AText);
  const TvxFont& Font() const { return FFont; }
  void SetFont(const TvxFont& AFont);
  TvxTextAlign HorzTextAlign() const { return FHorzTextAlign; }
  void SetHorzTextAlign(TvxTextAlign AAlign);
  TvxTextAlign VertTextAlign() const { return FVertTextAlign; }
  void SetVertTextAlign(TvxTextAlign AAlign);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool AWrap);
  void Paint(QPainter& ACanvas) override;

private:
  QString FText;
  TvxFont FFont;
  TvxTextAlign FHorzTextAlign = vtaCenter;
  TvxTextAlign FVertTextAlign = vtaCenter;
  bool FWordWrap = true;
};

enum TvxImageWrap { viwOriginal, viwFit, viwStretch, viwTile };

class TvxImage : public TvxVisualObject {
public:
  explicit TvxImage(QObject* AOwner = nullptr);
  // Changing the picture through Bitmap() needs a Repaint() afterwards.
  TvxBitmap& Bitmap() { return FBitmap; }
  const TvxBitmap& Bitmap() const { return FBitmap; }
  void SetBitmap(const TvxBitmap& ABitmap);
  TvxImageWrap WrapMode() const { return FWrapMode; }
  void SetWrapMode(TvxImageWrap AMode);
  void Paint(QPainter& ACanvas) override;

private:
  TvxBitmap FBitmap;
  TvxImageWrap FWrapMode = viwFit;
};

// Paints text inside R with the given alignments; shared by the controls.
void vxDrawText(QPainter& ACanvas, const QRectF& R, const QString& AText, const TvxFont& AFont, const TvxBrush& AFill,
                TvxTextAlign AHorz, TvxTextAlign AVert, bool AWordWrap);
