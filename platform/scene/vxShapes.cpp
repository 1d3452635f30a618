/*
 * Basic scene objects and the shared text painter. TvxShape keeps a fill brush, a stroke brush, a
 * thickness and a dash style. From them it derives what its subclasses paint with: ShapeRect, the
 * bounds pulled in so the stroke stays inside, and StrokePen. Each setter stores its value and
 * repaints. TvxText passes its fill brush to vxDrawText, and TvxImage places its bitmap according
 * to its wrap mode.
 */
#include "platform/scene/vxShapes.h"

#include <QPainter>
#include <QPen>
#include <algorithm>

void vxDrawText(QPainter& ACanvas, const QRectF& R, const QString& AText, const TvxFont& AFont, const TvxBrush& AFill,
                TvxTextAlign AHorz, TvxTextAlign AVert, bool AWordWrap) {
  // Nothing is drawn without text or with an empty brush, so a fill of kind vbkNone hides the
  // text.
  if (AText.isEmpty() || AFill.Kind == vbkNone) return;
  int flags = AWordWrap ? Qt::TextWordWrap : 0;
  flags |= AHorz == vtaLeading ? Qt::AlignLeft : AHorz == vtaTrailing ? Qt::AlignRight : Qt::AlignHCenter;
  flags |= AVert == vtaLeading ? Qt::AlignTop : AVert == vtaTrailing ? Qt::AlignBottom : Qt::AlignVCenter;
  ACanvas.save();
  ACanvas.setFont(AFont.ToQFont());
  // Glyphs are drawn with the pen, so the fill brush becomes the pen's brush, laid out over R.
  ACanvas.setPen(QPen(AFill.ToQBrush(R), 1));
  ACanvas.drawText(R, flags, AText);
  ACanvas.restore();
}

TvxLayout::TvxLayout(QObject* AOwner) : TvxVisualObject(AOwner) { SetHitTest(false); }

TvxBackground::TvxBackground(QObject* AOwner) : TvxVisualObject(AOwner) {}

void TvxBackground::SetFill(const TvxBrush& AFill) {
  FFill = AFill;
  Repaint();
}

void TvxBackground::Paint(QPainter& ACanvas) { FFill.FillRect(ACanvas, LocalRect()); }

TvxShape::TvxShape(QObject* AOwner) : TvxVisualObject(AOwner) {}

void TvxShape::SetFill(const TvxBrush& AFill) {
  FFill = AFill;
  Repaint();
}

void TvxShape::SetStroke(const TvxBrush& AStroke) {
  FStroke = AStroke;
  Repaint();
}

void TvxShape::SetStrokeThickness(float AThickness) {
  FStrokeThickness = std::max(0.0f, AThickness);
  Repaint();
}

void TvxShape::SetStrokeDash(TvxStrokeDash ADash) {
  FStrokeDash = ADash;
  Repaint();
}

QRectF TvxShape::ShapeRect() const {
  // The stroke is centred on the outline, so half its thickness is inset: thickness 4 on a 100×50
  // box gives the rect (2, 2, 96, 46). With no stroke brush the rect is the full bounds.
  const qreal h = FStroke.Kind == vbkNone ? 0 : FStrokeThickness / 2.0;
  return LocalRect().adjusted(h, h, -h, -h);
}

QPen TvxShape::StrokePen() const {
  // No stroke brush or a zero thickness gives Qt::NoPen, so only the fill is drawn.
  if (FStroke.Kind == vbkNone || FStrokeThickness <= 0) return QPen(Qt::NoPen);
  QPen pen(FStroke.ToQBrush(LocalRect()), FStrokeThickness);
  pen.setStyle(FStrokeDash == vsdDash   ? Qt::DashLine
               : FStrokeDash == vsdDot  ? Qt::DotLine
               : FStrokeDash == vsdDashDot ? Qt::DashDotLine
                                        : Qt::SolidLine);
  // Miter joins keep the corners of rectangles sharp.
  pen.setJoinStyle(Qt::MiterJoin);
  return pen;
}

TvxRectangle::TvxRectangle(QObject* AOwner) : TvxShape(AOwner) {}

void TvxRectangle::SetXRadius(float ARadius) {
  FXRadius = ARadius;
  Repaint();
}

void TvxRectangle::SetYRadius(float ARadius) {
  FYRadius = ARadius;
  Repaint();
}

void TvxRectangle::Paint(QPainter& ACanvas) {
  const QRectF r = ShapeRect();
  // A square-cornered bitmap fill is painted by the brush's own FillRect into r. The shape is then
  // drawn with no brush, so only the outline goes on top. Rounded shapes and other fills go
  // through a QBrush.
  if (Fill().Kind == vbkBitmap && FXRadius == 0 && FYRadius == 0) {
    Fill().FillRect(ACanvas, r);
    ACanvas.setBrush(Qt::NoBrush);
  } else {
    ACanvas.setBrush(Fill().ToQBrush(r));
  }
  ACanvas.setPen(StrokePen());
  if (FXRadius > 0 || FYRadius > 0)
    ACanvas.drawRoundedRect(r, FXRadius, FYRadius);
  else
    ACanvas.drawRect(r);
}

TvxEllipse::TvxEllipse(QObject* AOwner) : TvxShape(AOwner) {}

void TvxEllipse::Paint(QPainter& ACanvas) {
  const QRectF r = ShapeRect();
  ACanvas.setBrush(Fill().ToQBrush(r));
  ACanvas.setPen(StrokePen());
  ACanvas.drawEllipse(r);
}

bool TvxEllipse::PointInObject(float X, float Y) const {
  // Zero or negative size would divide by zero below, so such an ellipse takes no hits.
  if (Width() <= 0 || Height() <= 0) return false;
  // The point is scaled into a unit circle: on a 100×50 ellipse, (100, 25) gives dx 1 and dy 0,
  // which lies on the edge and counts as inside.
  const float dx = (X - Width() / 2) / (Width() / 2), dy = (Y - Height() / 2) / (Height() / 2);
  return dx * dx + dy * dy <= 1;
}

TvxText::TvxText(QObject* AOwner) : TvxShape(AOwner) {
  SetFill(TvxBrush::Solid(0xFF000000));
  SetStroke(TvxBrush::None());
}

void TvxText::SetText(const QString& AText) {
  // Setting the same text returns early without a repaint.
  if (AText == FText) return;
  FText = AText;
  Repaint();
}

void TvxText::SetFont(const TvxFont& AFont) {
  FFont = AFont;
  Repaint();
}

void TvxText::SetHorzTextAlign(TvxTextAlign AAlign) {
  FHorzTextAlign = AAlign;
  Repaint();
}

void TvxText::SetVertTextAlign(TvxTextAlign AAlign) {
  FVertTextAlign = AAlign;
  Repaint();
}

void TvxText::SetWordWrap(bool AWrap) {
  FWordWrap = AWrap;
  Repaint();
}

void TvxText::Paint(QPainter& ACanvas) {
  vxDrawText(ACanvas, LocalRect(), FText, FFont, Fill(), FHorzTextAlign, FVertTextAlign, FWordWrap);
}

TvxImage::TvxImage(QObject* AOwner) : TvxVisualObject(AOwner) {}

void TvxImage::SetBitmap(const TvxBitmap& ABitmap) {
  FBitmap.Assign(ABitmap);
  Repaint();
}

void TvxImage::SetWrapMode(TvxImageWrap AMode) {
  FWrapMode = AMode;
  Repaint();
}

void TvxImage::Paint(QPainter& ACanvas) {
  if (FBitmap.Empty()) return;
  const QImage img = FBitmap.View();
  const QRectF src(0, 0, img.width(), img.height());
  switch (FWrapMode) {
    case viwOriginal:
      ACanvas.drawImage(QPointF(0, 0), img);
      break;
    case viwStretch:
      ACanvas.drawImage(LocalRect(), img, src);
      break;
    case viwTile:
      // Tile repeats the image as a brush across the bounds.
      ACanvas.fillRect(LocalRect(), QBrush(img));
      break;
    case viwFit: {
      // Fit scales by the smaller ratio so the whole picture shows: a 200×100 image in a 100×100
      // box gets s 0.5 and size 100×50, placed at (0, 25).
      const qreal s = std::min(Width() / src.width(), Height() / src.height());
      const QSizeF size(src.width() * s, src.height() * s);
      ACanvas.drawImage(QRectF(QPointF((Width() - size.width()) / 2, (Height() - size.height()) / 2), size), img, src);
      break;
    }
  }
}
