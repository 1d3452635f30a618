#pragma once
// Basic value types of the scene layer: points, edges, colours, brushes,
// fonts, mouse events. Colours are 32-bit alpha, red, green, blue values.
#include "platform/gr32/Bitmap32.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <cstdint>
#include <functional>

class QObject;
class QPainter;
class QRectF;
class QBrush;

using TvxBitmap = platform::Bitmap32;
using TvxColor = uint32_t;

struct TvxPoint {
  float X = 0;
  float Y = 0;
};
inline TvxPoint vxPoint(float X, float Y) { return TvxPoint{X, Y}; }
inline bool operator==(const TvxPoint& a, const TvxPoint& b) { return a.X == b.X && a.Y == b.Y; }

// Left, top, right, bottom; used for margins, padding and plain rectangles.
struct TvxBounds {
  float Left = 0;
  float Top = 0;
  float Right = 0;
  float Bottom = 0;
};
inline TvxBounds vxBounds(float L, float T, float R, float B) { return TvxBounds{L, T, R, B}; }

enum TMouseButton { mbLeft, mbRight, mbMiddle };

using TShiftState = uint32_t;
enum : uint32_t { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64 };

using TNotifyEvent = std::function<void(QObject* Sender)>;
using TvxMouseEvent = std::function<void(QObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y)>;
using TvxMouseMoveEvent = std::function<void(QObject* Sender, TShiftState Shift, float X, float Y, float Dx, float Dy)>;
using TvxMouseWheelEvent = std::function<void(QObject* Sender, TShiftState Shift, int WheelDelta, bool& Handled)>;

enum TvxAlign {
  vaNone,
  vaTop,
  vaBottom,
  vaLeft,
  vaRight,
  vaClient,    // the area the earlier aligned siblings left over
  vaContents,  // the parent's whole area, margins included
  vaCenter,
  vaVertCenter,
  vaHorzCenter,
};

enum TvxTextAlign { vtaCenter, vtaLeading, vtaTrailing };
enum TvxOrientation { vxHorizontal, vxVertical };
enum TvxBrushKind { vbkNone, vbkSolid, vbkGradient, vbkBitmap };
enum TvxWrapMode { vwmTile, vwmTileOriginal, vwmTileStretch };
enum TvxStrokeDash { vsdSolid, vsdDash, vsdDot, vsdDashDot };

// "#AARRGGBB" or "#RRGGBB" (opaque); anything else gives 0 (transparent black).
TvxColor vxColorFromStr(const QString& text);
QString vxColorToStr(TvxColor color);
QColor vxQColor(TvxColor color);
TvxColor vxColorFromQColor(const QColor& color);

// A two-stop linear gradient between fractional start and stop points.
struct TvxGradient {
  TvxColor Color1 = 0xFF000000;
  TvxColor Color2 = 0xFFFFFFFF;
  TvxPoint StartPoint{0, 0};
  TvxPoint StopPoint{0, 1};
};

struct TvxBrush {
  TvxBrushKind Kind = vbkSolid;
  TvxColor Color = 0xFFFFFFFF;
  TvxGradient Gradient;
  TvxBitmap Bitmap;
  TvxWrapMode WrapMode = vwmTileStretch;

  static TvxBrush None() { TvxBrush b; b.Kind = vbkNone; return b; }
  static TvxBrush Solid(TvxColor c) { TvxBrush b; b.Kind = vbkSolid; b.Color = c; return b; }
  // Fills R (local coordinates) with this brush.
  void FillRect(QPainter& p, const QRectF& r, float opacity = 1) const;
  QBrush ToQBrush(const QRectF& r) const;  // bitmap brushes are tiled from the rectangle's origin
};

struct TvxFont {
  QString Family;  // empty: the application font
  float Size = 11;  // pixels
  bool Bold = false;
  bool Italic = false;
  QFont ToQFont() const;
};
