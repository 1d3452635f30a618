/*
 * Implements the single-precision point and rectangle helpers and the sub-tool placement. Sums,
 * differences, products and quotients are worked out in long double and rounded back to float
 * once. Float-to-int conversions use lrint, which rounds half to even under the default rounding
 * mode. exIntersectRect tries the corner-based and the cross-based intersection in both argument
 * orders and keeps the first result exIsEmptyRect accepts. Placement takes two steps:
 * exChooseSubPlacement picks a side and an alignment, then exPlaceSubRect positions the rectangle,
 * using exAlignSubRect for the cross axis.
 */
#include "common/unitexDefine.h"

#include "platform/scene/vxObject.h"

#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {

// Sums and differences are worked out in wide precision and stored as single.
float Sum(float a, float b) { return static_cast<float>(static_cast<long double>(a) + b); }
float Diff(float a, float b) { return static_cast<float>(static_cast<long double>(a) - b); }
// Under the default rounding mode, 2.5 becomes 2 and 3.5 becomes 4.
int RoundEven(float v) { return static_cast<int>(std::lrint(v)); }
// origin + extent - other in one wide expression, rounded to single once.
float EdgeDiff(float origin, float extent, float other) {
  return static_cast<float>(static_cast<long double>(origin) + extent - other);
}

}  // namespace

TexPoint exPoint(float X, float Y) { return TexPoint{X, Y}; }
TexSize exSize(float CX, float CY) { return TexSize{CX, CY}; }

TexRect exRect(float ALeft, float ATop, float ARight, float ABottom) {
  // ALeft 4 and ARight 10 give CX 6; reversed arguments give a negative extent, which is kept as
  // is.
  return TexRect{ALeft, ATop, Diff(ARight, ALeft), Diff(ABottom, ATop)};
}

TexRect RectToexRect(const QRect& ARect) {
  // QRect's width() is right - left in the Windows sense.
  return TexRect{static_cast<float>(ARect.left()), static_cast<float>(ARect.top()),
                 static_cast<float>(ARect.width()), static_cast<float>(ARect.height())};
}

QPoint exRoundPoint(float X, float Y) { return QPoint(RoundEven(X), RoundEven(Y)); }

TexRect exRectOfPoints(TexPoint P1, TexPoint P2) {
  // Normalises the rectangle: (5,1) and (2,4) give X 2, Y 1, CX 3, CY 3.
  return TexRect{std::min(P1.X, P2.X), std::min(P1.Y, P2.Y), std::fabs(Diff(P1.X, P2.X)),
                 std::fabs(Diff(P1.Y, P2.Y))};
}

TexRect exRectOfvxPoints(TvxPoint P1, TvxPoint P2) {
  return exRectOfPoints(TexPoint{P1.X, P1.Y}, TexPoint{P2.X, P2.Y});
}

TexPoint exLeftBottom(const TexRect& R) { return TexPoint{R.X, Sum(R.Y, R.CY)}; }
TexPoint exRightTop(const TexRect& R) { return TexPoint{Sum(R.X, R.CX), R.Y}; }
TexPoint exRightBottom(const TexRect& R) { return TexPoint{Sum(R.X, R.CX), Sum(R.Y, R.CY)}; }
TexPoint exAddPoint(TexPoint A, TexPoint B) { return TexPoint{Sum(A.X, B.X), Sum(A.Y, B.Y)}; }
TexPoint exSubPoint(TexPoint A, TexPoint B) { return TexPoint{Diff(A.X, B.X), Diff(A.Y, B.Y)}; }

bool exIsZeroPoint(TexPoint P) { return P.X == 0 && P.Y == 0; }
bool exIsEmptySize(TexSize S) { return S.CX == 0 || S.CY == 0; }
// Empty only at the origin with a zero extent: (5,5,0,0) is not empty. The fallbacks in
// exIntersectRect rely on this test.
bool exIsEmptyRect(const TexRect& R) { return R.X == 0 && R.Y == 0 && (R.CX == 0 || R.CY == 0); }
bool exPointsEqual(TexPoint A, TexPoint B) { return A.X == B.X && A.Y == B.Y; }
bool exSizesEqual(TexSize A, TexSize B) { return A.CX == B.CX && A.CY == B.CY; }
bool exRectsEqual(const TexRect& A, const TexRect& B) {
  return A.X == B.X && A.Y == B.Y && A.CX == B.CX && A.CY == B.CY;
}

bool exPtInRect(TexPoint P, const TexRect& R) {
  // Right and bottom edges are inclusive: a point at X+CX is inside.
  const long double right = static_cast<long double>(R.X) + R.CX, bottom = static_cast<long double>(R.Y) + R.CY;
  return R.X <= P.X && P.X <= right && R.Y <= P.Y && P.Y <= bottom;
}

TexRect GetexBounds(const QObject* AObject) {
  // Widgets are tried first, then scene objects; anything else gets the all-zero rectangle.
  if (auto* w = qobject_cast<const QWidget*>(AObject)) {
    const QRect g = w->geometry();
    return TexRect{float(g.x()), float(g.y()), float(g.width()), float(g.height())};
  }
  if (auto* v = dynamic_cast<const TvxVisualObject*>(AObject))
    return TexRect{v->Position().X, v->Position().Y, v->Width(), v->Height()};
  return TexRect{};
}

void SetexBounds(QObject* AObject, const TexRect& ARect) {
  if (auto* w = qobject_cast<QWidget*>(AObject)) {
    // Widget geometry is rounded; scene objects keep fractions. Other objects are left unchanged.
    w->setGeometry(RoundEven(ARect.X), RoundEven(ARect.Y), RoundEven(ARect.CX), RoundEven(ARect.CY));
  } else if (auto* v = dynamic_cast<TvxVisualObject*>(AObject)) {
    v->SetPositionX(ARect.X);
    v->SetPositionY(ARect.Y);
    v->SetWidth(ARect.CX);
    v->SetHeight(ARect.CY);
  }
}

TexPoint GetexPosition(const QObject* AObject) { return GetexBounds(AObject).Point(); }

void SetexPosition(QObject* AObject, TexPoint APoint) {
  if (auto* w = qobject_cast<QWidget*>(AObject)) {
    w->move(RoundEven(APoint.X), RoundEven(APoint.Y));
  } else if (auto* v = dynamic_cast<TvxVisualObject*>(AObject)) {
    v->SetPositionX(APoint.X);
    v->SetPositionY(APoint.Y);
  }
}

TexRect exIntersectByCorners(const TexRect& A, const TexRect& B) {
  const TexPoint lt{B.X, B.Y}, rt = exRightTop(B), lb = exLeftBottom(B), rb = exRightBottom(B);
  const bool inRB = exPtInRect(rb, A);
  // B's top-left corner inside A starts the result there. Each extent is B's own when the matching
  // far corner is also inside, otherwise it is clipped to A's edge. With A (0,0,10,10) and B
  // (6,6,8,2), rb (14,8) is outside and lb (6,8) inside, so the result is (6,6,4,2).
  if (exPtInRect(lt, A))
    return TexRect{B.X, B.Y, inRB || exPtInRect(rt, A) ? B.CX : EdgeDiff(A.X, A.CX, B.X),
                   inRB || exPtInRect(lb, A) ? B.CY : EdgeDiff(A.Y, A.CY, B.Y)};
  // Only the right-top corner is inside: B sticks out to the left, so the result starts at A.X.
  if (exPtInRect(rt, A))
    return TexRect{A.X, B.Y, EdgeDiff(B.X, B.CX, A.X), inRB ? B.CY : EdgeDiff(A.Y, A.CY, B.Y)};
  if (exPtInRect(lb, A))
    return TexRect{B.X, A.Y, inRB ? B.CX : EdgeDiff(A.X, A.CX, B.X), EdgeDiff(B.Y, B.CY, A.Y)};
  if (inRB) return TexRect{A.X, A.Y, EdgeDiff(B.X, B.CX, A.X), EdgeDiff(B.Y, B.CY, A.Y)};
  // No corner of B lies inside A; exIntersectRect then swaps the arguments or tries the cross
  // test.
  return TexRect{};
}

TexRect exIntersectCross(const TexRect& A, const TexRect& B) {
  using LD = long double;
  auto between = [](LD lo, LD v, LD ext) { return lo <= v && v <= lo + ext; };
  TexRect R;
  // Fields left unset stay 0. This covers a cross, where neither rectangle has a corner inside the
  // other: A (0,4,10,2) and B (4,0,2,10) give (4,4,2,2).
  if (between(A.X, B.X, A.CX)) R.X = B.X;
  if (between(B.Y, A.Y, B.CY)) R.Y = A.Y;
  if (between(A.X, LD(B.X) + B.CX, A.CX)) R.CX = EdgeDiff(B.X, B.CX, R.X);
  if (between(B.Y, LD(A.Y) + A.CY, B.CY)) R.CY = EdgeDiff(A.Y, A.CY, R.Y);
  return R;
}

TexRect exIntersectRect(const TexRect& A, const TexRect& B) {
  TexRect R = exIntersectByCorners(A, B);
  if (exIsEmptyRect(R)) R = exIntersectByCorners(B, A);
  if (exIsEmptyRect(R)) R = exIntersectCross(A, B);
  if (exIsEmptyRect(R)) R = exIntersectCross(B, A);
  // When all four attempts are empty, the all-zero rectangle is returned.
  return R;
}

TexRect exUnionRect(const TexRect& A, const TexRect& B) {
  const float x = std::min(A.X, B.X), y = std::min(A.Y, B.Y);
  const float right = std::max(Sum(A.X, A.CX), Sum(B.X, B.CX));
  const float bottom = std::max(Sum(A.Y, A.CY), Sum(B.Y, B.CY));
  // (0,0,2,2) and (5,5,1,1) give (0,0,6,6).
  return TexRect{x, y, Diff(right, x), Diff(bottom, y)};
}

TexPoint exFitSize(float AWidth, float AHeight, float ABoxWidth, float ABoxHeight) {
  // Keeps the height-to-width ratio and fits inside the box, returning width as X and height as Y:
  // 400x200 into 100x100 gives 100x50.
  const float ratio = static_cast<float>(static_cast<long double>(AHeight) / AWidth);
  auto mul = [](float a, float b) { return static_cast<float>(static_cast<long double>(a) * b); };
  auto div = [](float a, float b) { return static_cast<float>(static_cast<long double>(a) / b); };
  float w, h;
  if (AWidth > AHeight) {
    w = ABoxWidth;
    h = mul(ABoxWidth, ratio);
    if (h > ABoxHeight) {
      h = ABoxHeight;
      w = div(ABoxHeight, ratio);
    }
  } else {
    h = ABoxHeight;
    w = div(ABoxHeight, ratio);
    if (w > ABoxWidth) {
      w = ABoxWidth;
      h = mul(ABoxWidth, ratio);
    }
  }
  return TexPoint{w, h};
}

TexSetSubPlacement exChooseSubPlacement(const TexRect& ASub, const TexRect& AAnchor, TexSize AScreen) {
  using LD = long double;
  TexSetSubPlacement r;
  // Preference runs below, above, right, left; when none fits, below is used anyway.
  if (LD(AAnchor.Y) + AAnchor.CY + ASub.CY <= AScreen.CY)
    r.Include(exBottom);
  else if (LD(AAnchor.Y) - ASub.CY >= 0)
    r.Include(exTop);
  else if (LD(AAnchor.X) + AAnchor.CX + ASub.CX <= AScreen.CX)
    r.Include(exRight);
  else if (LD(AAnchor.X) - ASub.CX >= 0)
    r.Include(exLeft);
  else
    r.Include(exBottom);
  const bool sideways = r.Contains(exLeft) || r.Contains(exRight);
  // Alignment is near when the anchor's far edge on the cross axis passes the screen, otherwise
  // far.
  const bool beyond = sideways ? LD(AAnchor.Y) + AAnchor.CY > AScreen.CY : LD(AAnchor.X) + AAnchor.CX > AScreen.CX;
  r.Include(beyond ? exAlignNear : exAlignFar);
  return r;
}

TexPoint exAlignSubRect(const TexRect& ASub, const TexRect& AAnchor, TexSetSubPlacement APlacement,
                        bool AVertical) {
  using LD = long double;
  const LD origin = AVertical ? AAnchor.X : AAnchor.Y;
  const LD extent = AVertical ? AAnchor.CX : AAnchor.CY;
  const LD sub = AVertical ? ASub.CX : ASub.CY;
  LD c;
  // Center wins over far, and far wins over near.
  if (APlacement.Contains(exAlignCenter))
    c = origin + (extent - sub) / 2;
  else if (APlacement.Contains(exAlignFar))
    c = origin + extent - sub;
  else
    c = origin;
  const float cf = static_cast<float>(c);
  // AVertical means the sub sits above or below, so only X is aligned; Y is passed through.
  return AVertical ? TexPoint{cf, ASub.Y} : TexPoint{ASub.X, cf};
}

TexRect exPlaceSubRect(const TexRect& ASub, const TexRect& AAnchor, TexSetSubPlacement APlacement, int AGap) {
  using LD = long double;
  TexRect r = ASub;
  if (APlacement.Contains(exTop)) {
    r.X = exAlignSubRect(ASub, AAnchor, APlacement, true).X;
    // The sub's bottom edge lies AGap above the anchor's top edge.
    r.Y = static_cast<float>(LD(AAnchor.Y) - ASub.CY - AGap);
  } else if (APlacement.Contains(exBottom)) {
    r.X = exAlignSubRect(ASub, AAnchor, APlacement, true).X;
    r.Y = static_cast<float>(LD(AAnchor.Y) + AAnchor.CY + AGap);
  } else if (APlacement.Contains(exLeft)) {
    r.X = static_cast<float>(LD(AAnchor.X) - ASub.CX - AGap);
    r.Y = exAlignSubRect(ASub, AAnchor, APlacement, false).Y;
  } else {
    // Any set with no top, bottom or left side, including an empty one, places the sub to the
    // right.
    r.X = static_cast<float>(LD(AAnchor.X) + AAnchor.CX + AGap);
    r.Y = exAlignSubRect(ASub, AAnchor, APlacement, false).Y;
  }
  return r;
}
