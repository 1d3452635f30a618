#include "capture/u_VideoImage.h"

#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <libyuv/rotate_argb.h>
#include <libyuv/scale_argb.h>
#include <QPaintEngine>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// One 4 x 4 block of a quarter turn: rows a0..a3 of the source become the
// columns of the destination.
#if defined(__SSE2__)
inline void Transpose4(__m128i& a0, __m128i& a1, __m128i& a2, __m128i& a3) {
  const __m128i t0 = _mm_unpacklo_epi32(a0, a1), t1 = _mm_unpacklo_epi32(a2, a3);
  const __m128i t2 = _mm_unpackhi_epi32(a0, a1), t3 = _mm_unpackhi_epi32(a2, a3);
  a0 = _mm_unpacklo_epi64(t0, t1);
  a1 = _mm_unpackhi_epi64(t0, t1);
  a2 = _mm_unpacklo_epi64(t2, t3);
  a3 = _mm_unpackhi_epi64(t2, t3);
}
#endif

// The tile edge in pixels: a tile's source rows and destination rows stay
// in the cache together, whatever the frame's stride.
constexpr int kTile = 32;

// Turns the AWidth x AHeight pixels at ASrc by 90 (clockwise) or 270
// degrees into ADst (AHeight wide, AWidth high). Strides in pixels.
void QuarterTurn(const uint32_t* ASrc, int ASrcStride, uint32_t* ADst, int ADstStride, int AWidth, int AHeight,
                 bool AClockwise) {
  const int dw = AHeight, dh = AWidth;  // the destination
  // Destination pixel (x, y) comes from source (sx, sy).
  auto at = [&](int x, int y) -> const uint32_t& {
    return AClockwise ? ASrc[size_t(AHeight - 1 - x) * ASrcStride + y] : ASrc[size_t(x) * ASrcStride + (AWidth - 1 - y)];
  };
  for (int ty = 0; ty < dh; ty += kTile)
    for (int tx = 0; tx < dw; tx += kTile) {
      const int ey = std::min(ty + kTile, dh), ex = std::min(tx + kTile, dw);
      int y = ty;
#if defined(__SSE2__)
      const ptrdiff_t step = AClockwise ? -ptrdiff_t(ASrcStride) : ptrdiff_t(ASrcStride);
      for (; y + 8 <= ey; y += 8) {
        int x = tx;
        for (; x + 8 <= ex; x += 8) {
          // Eight source rows of eight pixels: four 4 x 4 blocks.
          const uint32_t* r0 = &at(x, AClockwise ? y : y + 7);
          __m128i lo[8], hi[8];
          for (int i = 0; i < 8; ++i) {
            lo[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + i * step));
            hi[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + i * step + 4));
          }
          Transpose4(lo[0], lo[1], lo[2], lo[3]);
          Transpose4(lo[4], lo[5], lo[6], lo[7]);
          Transpose4(hi[0], hi[1], hi[2], hi[3]);
          Transpose4(hi[4], hi[5], hi[6], hi[7]);
          uint32_t* d = ADst + size_t(y) * ADstStride + x;
          for (int j = 0; j < 4; ++j) {
            // Clockwise, lo holds destination rows 0..3 of the block; the other way, rows 7..4.
            uint32_t* a = d + size_t(AClockwise ? j : 7 - j) * ADstStride;
            uint32_t* b = d + size_t(AClockwise ? 4 + j : 3 - j) * ADstStride;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(a), lo[j]);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(a + 4), lo[4 + j]);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(b), hi[j]);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(b + 4), hi[4 + j]);
          }
        }
        for (; x < ex; ++x)
          for (int k = 0; k < 8; ++k) ADst[size_t(y + k) * ADstStride + x] = at(x, y + k);
      }
      for (; y + 4 <= ey; y += 4) {
        int x = tx;
        for (; x + 4 <= ex; x += 4) {
          // Four source rows, four pixels each, in destination order.
          const uint32_t* r0 = &at(x, AClockwise ? y : y + 3);
          __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0));
          __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + step));
          __m128i a2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + 2 * step));
          __m128i a3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + 3 * step));
          Transpose4(a0, a1, a2, a3);
          uint32_t* d = ADst + size_t(y) * ADstStride + x;
          if (AClockwise) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), a0);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + ADstStride), a1);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * ADstStride), a2);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * ADstStride), a3);
          } else {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), a3);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + ADstStride), a2);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * ADstStride), a1);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * ADstStride), a0);
          }
        }
        for (; x < ex; ++x)
          for (int k = 0; k < 4; ++k) ADst[size_t(y + k) * ADstStride + x] = at(x, y + k);
      }
#endif
      for (; y < ey; ++y)
        for (int x = tx; x < ex; ++x) ADst[size_t(y) * ADstStride + x] = at(x, y);
    }
}

// Where the painter draws ARect (in its untransformed coordinates) when
// that rectangle can be written directly with the same result as an opaque
// drawImage: a 32-bit picture at device pixel ratio 1, full opacity, plain
// source-over, no scaling, and ARect inside the picture and inside every
// clip (the painter's and the system's, e.g. a widget's update region).
// Gives the picture and ARect's top-left pixel in it; null otherwise.
QImage* DirectTarget(QPainter& ACanvas, const QRect& ARect, QPoint& ATopLeft) {
  QPaintEngine* engine = ACanvas.paintEngine();
  QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
  if (!device || device->devType() != QInternal::Image) return nullptr;
  auto* image = static_cast<QImage*>(device);
  const QImage::Format f = image->format();
  if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied)
    return nullptr;
  if (image->devicePixelRatio() != 1 || ACanvas.opacity() != 1 ||
      ACanvas.compositionMode() != QPainter::CompositionMode_SourceOver)
    return nullptr;
  ACanvas.save();
  ACanvas.resetTransform();
  // A widget's painter is redirected into its backing store with an offset.
  const QTransform toDevice = ACanvas.deviceTransform();
  const bool clipped = ACanvas.hasClipping();
  const QRegion clip = clipped ? ACanvas.clipRegion() : QRegion();
  ACanvas.restore();
  if (toDevice.type() > QTransform::TxTranslate || toDevice.dx() != std::floor(toDevice.dx()) ||
      toDevice.dy() != std::floor(toDevice.dy()))
    return nullptr;
  if (clipped && (clip.rectCount() != 1 || !clip.boundingRect().contains(ARect))) return nullptr;
  const QRect onDevice = ARect.translated(int(toDevice.dx()), int(toDevice.dy()));
  if (!image->rect().contains(onDevice)) return nullptr;
  const QRegion system = engine->systemClip();
  if (!system.isEmpty() && (system.rectCount() != 1 || !system.boundingRect().contains(onDevice))) return nullptr;
  ATopLeft = onDevice.topLeft();
  return image;
}

// A quarter turn of AWidth x AHeight pixels; 0 copies, 180 goes through libyuv.
void TurnPixels(const uint8_t* ASrc, int ASrcStride, uint8_t* ADst, int ADstStride, int AWidth, int AHeight,
                int AQuarter) {
  if (AQuarter == 90 || AQuarter == 270)
    QuarterTurn(reinterpret_cast<const uint32_t*>(ASrc), ASrcStride / 4, reinterpret_cast<uint32_t*>(ADst),
                ADstStride / 4, AWidth, AHeight, AQuarter == 90);
  else
    libyuv::ARGBRotate(ASrc, ASrcStride, ADst, ADstStride, AWidth, AHeight, RotationOf(AQuarter));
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
  TurnPixels(PixelAt(ASource, 0, 0), ASource.StrideBytes(), reinterpret_cast<uint8_t*>(ADest.Bits()),
             ADest.StrideBytes(), ASource.Width(), ASource.Height(), q);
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

  // Turned pictures are shrunk before they are turned and enlarged after, so
  // the turn always handles the smaller of the two; where the painter
  // writes straight into a picture, the last step writes there too.
  uint8_t* direct = nullptr;
  int directStride = 0;
  if (quarter != 0) {
    QPoint at;
    if (QImage* target = DirectTarget(ACanvas, QRect(dl, dt, dw, dh), at)) {
      direct = target->bits() + size_t(at.y()) * size_t(target->bytesPerLine()) + size_t(at.x()) * 4;
      directStride = int(target->bytesPerLine());
    }
  }
  const uint8_t* from = PixelAt(src, fx, fy);
  const int fromStride = src.StrideBytes();
  QImage part;
  if (quarter == 0) {
    if (dw == rw && dh == rh) {
      part = OpaqueView(src, fx, fy, rw, rh);
    } else {
      FScaled.SetSize(dw, dh);
      const libyuv::FilterMode filter = (dw < rw || dh < rh) ? libyuv::kFilterBox : libyuv::kFilterBilinear;
      libyuv::ARGBScale(from, fromStride, fw, fh, reinterpret_cast<uint8_t*>(FScaled.Bits()), FScaled.StrideBytes(), dw,
                        dh, filter);
      part = OpaqueView(FScaled, 0, 0, dw, dh);
    }
  } else {
    // The screen size in the frame's own orientation.
    const int sw = swap ? dh : dw, sh = swap ? dw : dh;
    FTurned.SetSize(dw, dh);
    uint8_t* out = direct ? direct : reinterpret_cast<uint8_t*>(FTurned.Bits());
    const int outStride = direct ? directStride : FTurned.StrideBytes();
    if (sw == fw && sh == fh) {
      TurnPixels(from, fromStride, out, outStride, fw, fh, quarter);
    } else if (sw <= fw && sh <= fh) {
      FScaled.SetSize(sw, sh);  // box averaging reads every source pixel
      libyuv::ARGBScale(from, fromStride, fw, fh, reinterpret_cast<uint8_t*>(FScaled.Bits()), FScaled.StrideBytes(), sw,
                        sh, libyuv::kFilterBox);
      TurnPixels(reinterpret_cast<const uint8_t*>(FScaled.Bits()), FScaled.StrideBytes(), out, outStride, sw, sh,
                 quarter);
    } else {
      FScaled.SetSize(rw, rh);
      TurnPixels(from, fromStride, reinterpret_cast<uint8_t*>(FScaled.Bits()), FScaled.StrideBytes(), fw, fh, quarter);
      const libyuv::FilterMode filter = (dw < rw || dh < rh) ? libyuv::kFilterBox : libyuv::kFilterBilinear;
      libyuv::ARGBScale(reinterpret_cast<const uint8_t*>(FScaled.Bits()), FScaled.StrideBytes(), rw, rh, out, outStride,
                        dw, dh, filter);
    }
    if (direct) return true;
    part = OpaqueView(FTurned, 0, 0, dw, dh);
  }
  ACanvas.save();
  ACanvas.resetTransform();
  ACanvas.drawImage(QPoint(dl, dt), part);
  ACanvas.restore();
  return true;
}
