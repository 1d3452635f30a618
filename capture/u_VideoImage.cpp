#include "capture/u_VideoImage.h"

#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <libyuv/rotate_argb.h>
#include <libyuv/scale_argb.h>

namespace {

// 0, 90, 180 or 270 for a quarter turn, -1 for any other angle.
int QuarterTurn(float AAngle) {
  const double a = std::fmod(double(AAngle), 360.0);
  const double n = a < 0 ? a + 360.0 : a;
  for (int q : {0, 90, 180, 270, 360})
    if (std::abs(n - q) < 1e-4) return q % 360;
  return -1;
}

libyuv::RotationMode RotationOf(int AQuarter) {
  switch (AQuarter) {
    case 90: return libyuv::kRotate90;
    case 180: return libyuv::kRotate180;
    case 270: return libyuv::kRotate270;
    default: return libyuv::kRotate0;
  }
}

const uint8_t* PixelAt(const TvxBitmap& ABitmap, int X, int Y) {
  return reinterpret_cast<const uint8_t*>(ABitmap.ScanLine(Y) + X);
}

// A frame's pixels as an opaque picture for QPainter: no alpha blending.
QImage OpaqueView(const TvxBitmap& ABitmap, int X, int Y, int AWidth, int AHeight) {
  return QImage(PixelAt(ABitmap, X, Y), AWidth, AHeight, ABitmap.StrideBytes(), QImage::Format_RGB32);
}

}  // namespace

void RotateBitmap(const TvxBitmap& ASource, float AAngle, TvxBitmap& ADest) {
  const int q = QuarterTurn(AAngle);
  if (ASource.Empty()) {
    ADest.SetSize(0, 0);
    return;
  }
  if (q < 0) {
    QTransform t;
    t.rotate(AAngle);
    ADest.FromImage(ASource.View().transformed(t, Qt::SmoothTransformation));
    return;
  }
  const bool swap = q == 90 || q == 270;
  ADest.SetSize(swap ? ASource.Height() : ASource.Width(), swap ? ASource.Width() : ASource.Height());
  libyuv::ARGBRotate(PixelAt(ASource, 0, 0), ASource.StrideBytes(), reinterpret_cast<uint8_t*>(ADest.Bits()),
                     ADest.StrideBytes(), ASource.Width(), ASource.Height(), RotationOf(q));
}

void ScaleBitmap(const TvxBitmap& ASource, int AWidth, int AHeight, TvxBitmap& ADest) {
  ADest.SetSize(AWidth, AHeight);
  if (ASource.Empty() || ADest.Empty()) return;
  libyuv::ARGBScale(PixelAt(ASource, 0, 0), ASource.StrideBytes(), ASource.Width(), ASource.Height(),
                    reinterpret_cast<uint8_t*>(ADest.Bits()), ADest.StrideBytes(), AWidth, AHeight, libyuv::kFilterBox);
}

TvxVideoImage::TvxVideoImage(QObject* AOwner) : TvxImage(AOwner) {}

QRectF TvxVideoImage::PictureRect() const {
  const TvxBitmap& b = Bitmap();
  if (b.Empty()) return QRectF();
  if (WrapMode() == viwStretch) return LocalRect();
  if (WrapMode() != viwFit) return QRectF(0, 0, b.Width(), b.Height());
  const qreal s = std::min(qreal(Width()) / b.Width(), qreal(Height()) / b.Height());
  const QSizeF size(b.Width() * s, b.Height() * s);
  return QRectF(QPointF((Width() - size.width()) / 2, (Height() - size.height()) / 2), size);
}

void TvxVideoImage::Paint(QPainter& ACanvas) {
  if (Bitmap().Empty()) return;
  if ((WrapMode() == viwFit || WrapMode() == viwStretch || WrapMode() == viwOriginal) && PaintQuarterTurn(ACanvas))
    return;
  TvxImage::Paint(ACanvas);
}

// The common case: the picture is only moved, zoomed and turned by quarter
// turns. Then only the part in view is turned (libyuv), zoomed to its screen
// size (libyuv) and put on screen without any further transformation.
bool TvxVideoImage::PaintQuarterTurn(QPainter& ACanvas) {
  const QTransform m = ACanvas.worldTransform();
  const qreal eps = 1e-9 * (std::abs(m.m11()) + std::abs(m.m12()) + std::abs(m.m21()) + std::abs(m.m22()));
  auto zero = [eps](qreal v) { return std::abs(v) <= eps; };
  int quarter = -1;
  if (zero(m.m12()) && zero(m.m21()) && m.m11() > 0 && m.m22() > 0) quarter = 0;
  else if (zero(m.m11()) && zero(m.m22()) && m.m12() > 0 && m.m21() < 0) quarter = 90;
  else if (zero(m.m12()) && zero(m.m21()) && m.m11() < 0 && m.m22() < 0) quarter = 180;
  else if (zero(m.m11()) && zero(m.m22()) && m.m12() < 0 && m.m21() > 0) quarter = 270;
  if (quarter < 0 || (m.type() == QTransform::TxProject) || !ACanvas.device()) return false;

  const TvxBitmap& src = Bitmap();
  const int W = src.Width(), H = src.Height();
  const bool swap = quarter == 90 || quarter == 270;
  const int RW = swap ? H : W, RH = swap ? W : H;  // the turned picture

  const QRectF D = m.mapRect(PictureRect());  // the turned picture on the device
  QRectF V = D.intersected(QRectF(0, 0, ACanvas.device()->width(), ACanvas.device()->height()));
  if (ACanvas.hasClipping()) V = V.intersected(m.mapRect(ACanvas.clipBoundingRect()));
  if (V.isEmpty() || D.width() <= 0 || D.height() <= 0) return true;  // nothing in view

  // The part in view, in pixels of the turned picture.
  const qreal sx = D.width() / RW, sy = D.height() / RH;
  const int rx0 = std::clamp(int(std::floor((V.left() - D.left()) / sx)), 0, RW);
  const int rx1 = std::clamp(int(std::ceil((V.right() - D.left()) / sx)), 0, RW);
  const int ry0 = std::clamp(int(std::floor((V.top() - D.top()) / sy)), 0, RH);
  const int ry1 = std::clamp(int(std::ceil((V.bottom() - D.top()) / sy)), 0, RH);
  const int rw = rx1 - rx0, rh = ry1 - ry0;
  if (rw <= 0 || rh <= 0) return true;

  // Its screen rectangle, in whole pixels.
  const int dl = int(std::lrint(D.left() + rx0 * sx)), dr = int(std::lrint(D.left() + rx1 * sx));
  const int dt = int(std::lrint(D.top() + ry0 * sy)), db = int(std::lrint(D.top() + ry1 * sy));
  const int dw = dr - dl, dh = db - dt;
  if (dw <= 0 || dh <= 0) return true;

  // The same part in the frame as delivered.
  int fx = rx0, fy = ry0, fw = rw, fh = rh;
  switch (quarter) {
    case 90: fx = ry0; fy = H - rx1; fw = rh; fh = rw; break;
    case 180: fx = W - rx1; fy = H - ry1; break;
    case 270: fx = W - ry1; fy = rx0; fw = rh; fh = rw; break;
    default: break;
  }

  QImage part;
  const TvxBitmap* turned = &src;
  int tx = fx, ty = fy;
  if (quarter != 0) {
    FTurned.SetSize(rw, rh);
    libyuv::ARGBRotate(PixelAt(src, fx, fy), src.StrideBytes(), reinterpret_cast<uint8_t*>(FTurned.Bits()),
                       FTurned.StrideBytes(), fw, fh, RotationOf(quarter));
    turned = &FTurned;
    tx = ty = 0;
  }
  if (dw == rw && dh == rh) {
    part = OpaqueView(*turned, tx, ty, rw, rh);
  } else {
    FScaled.SetSize(dw, dh);
    // Box averaging only when shrinking: it reads every source pixel.
    const libyuv::FilterMode filter = (dw < rw || dh < rh) ? libyuv::kFilterBox : libyuv::kFilterBilinear;
    libyuv::ARGBScale(PixelAt(*turned, tx, ty), turned->StrideBytes(), rw, rh, reinterpret_cast<uint8_t*>(FScaled.Bits()),
                      FScaled.StrideBytes(), dw, dh, filter);
    part = OpaqueView(FScaled, 0, 0, dw, dh);
  }
  ACanvas.save();
  ACanvas.resetTransform();
  ACanvas.drawImage(QPoint(dl, dt), part);
  ACanvas.restore();
  return true;
}
