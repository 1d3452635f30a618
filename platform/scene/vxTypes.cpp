/*
 * Converts the scene layer's 32-bit alpha, red, green, blue colours to and from text and QColor,
 * and turns brushes and fonts into Qt painting objects. FillRect draws stretched or original-size
 * bitmaps itself and hands every other brush to ToQBrush.
 */
#include "platform/scene/vxTypes.h"

#include <QBrush>
#include <QLinearGradient>
#include <QPainter>
#include <QRectF>

TvxColor vxColorFromStr(const QString& text) {
  QString t = text.trimmed();
  // Example: " #80ff0000 " is trimmed and loses its '#'. Eight digits keep their own alpha, giving
  // 0x80FF0000, while "#ff0000" gets alpha 0xFF, giving 0xFFFF0000.
  if (!t.startsWith('#')) return 0;
  t = t.mid(1);
  bool ok = false;
  const uint v = t.toUInt(&ok, 16);
  if (!ok) return 0;
  if (t.size() == 8) return v;
  if (t.size() == 6) return 0xFF000000u | v;
  return 0;
}

QString vxColorToStr(TvxColor color) {
  return QStringLiteral("#%1").arg(color, 8, 16, QLatin1Char('0')).toUpper();
}

QColor vxQColor(TvxColor color) {
  return QColor((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF, (color >> 24) & 0xFF);
}

TvxColor vxColorFromQColor(const QColor& color) {
  return (TvxColor(color.alpha()) << 24) | (TvxColor(color.red()) << 16) | (TvxColor(color.green()) << 8) |
         TvxColor(color.blue());
}

QBrush TvxBrush::ToQBrush(const QRectF& r) const {
  switch (Kind) {
    case vbkSolid:
      return QBrush(vxQColor(Color));
    case vbkGradient: {
      // Start and stop points are fractions of R: (0,0) to (0,1) on a 100x40 rectangle at (10,20)
      // runs from (10,20) to (10,60).
      QLinearGradient g(r.left() + Gradient.StartPoint.X * r.width(), r.top() + Gradient.StartPoint.Y * r.height(),
                        r.left() + Gradient.StopPoint.X * r.width(), r.top() + Gradient.StopPoint.Y * r.height());
      g.setColorAt(0, vxQColor(Gradient.Color1));
      g.setColorAt(1, vxQColor(Gradient.Color2));
      return QBrush(g);
    }
    case vbkBitmap: {
      if (Bitmap.Empty()) return QBrush(Qt::NoBrush);
      QBrush b(Bitmap.ToImage());
      QTransform t;
      t.translate(r.left(), r.top());
      // Other modes leave the image at its own size, tiled from R's corner.
      if (WrapMode == vwmTileStretch && r.width() > 0 && r.height() > 0)
        t.scale(r.width() / Bitmap.Width(), r.height() / Bitmap.Height());
      b.setTransform(t);
      return b;
    }
    case vbkNone:
      break;
  }
  return QBrush(Qt::NoBrush);
}

void TvxBrush::FillRect(QPainter& p, const QRectF& r, float opacity) const {
  if (Kind == vbkNone) return;
  p.save();
  // Multiplied into the painter's opacity; save and restore keep it from leaking into later
  // drawing.
  p.setOpacity(p.opacity() * opacity);
  if (Kind == vbkBitmap) {
    if (!Bitmap.Empty()) {
      const QImage img = Bitmap.View();
      if (WrapMode == vwmTileStretch)
        p.drawImage(r, img, QRectF(0, 0, img.width(), img.height()));
      else if (WrapMode == vwmTileOriginal)
        p.drawImage(r.topLeft(), img, QRectF(0, 0, std::min<qreal>(img.width(), r.width()),
                                              std::min<qreal>(img.height(), r.height())));
      else
        p.fillRect(r, ToQBrush(r));
    }
  } else {
    p.fillRect(r, ToQBrush(r));
  }
  p.restore();
}

QFont TvxFont::ToQFont() const {
  QFont f;
  if (!Family.isEmpty()) f.setFamily(Family);
  // Truncated to whole pixels, with at least 1 pixel.
  f.setPixelSize(std::max(1, static_cast<int>(Size)));
  f.setBold(Bold);
  f.setItalic(Italic);
  return f;
}
