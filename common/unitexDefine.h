#pragma once
// Single-precision geometry records in scene units and the placement of a
// floating sub-tool panel beside an anchor. Rectangles are origin plus
// extent, never normalised; point tests count all four edges as inside.
// Conversions to integers round half to even.
#include "platform/scene/vxTypes.h"

#include <QPoint>
#include <QRect>
#include <cstdint>
#include <initializer_list>

class QObject;

struct TexPoint {
  float X = 0;
  float Y = 0;
};

struct TexSize {
  float CX = 0;
  float CY = 0;
};

struct TexRect {
  float X = 0;
  float Y = 0;
  float CX = 0;
  float CY = 0;

  TexPoint Point() const { return TexPoint{X, Y}; }
  void SetPoint(TexPoint P) { X = P.X; Y = P.Y; }
  TexSize Size() const { return TexSize{CX, CY}; }
  void SetSize(TexSize S) { CX = S.CX; CY = S.CY; }
};

enum TexSubPlacement : uint8_t { exLeft, exRight, exTop, exBottom, exAlignNear, exAlignCenter, exAlignFar };

// A set of TexSubPlacement in one byte, value n being bit n.
class TexSetSubPlacement {
public:
  TexSetSubPlacement() = default;
  TexSetSubPlacement(std::initializer_list<TexSubPlacement> AValues) {
    for (TexSubPlacement v : AValues) Include(v);
  }
  static TexSetSubPlacement FromByte(uint8_t ABits) { TexSetSubPlacement s; s.FBits = ABits; return s; }
  bool Contains(TexSubPlacement AValue) const { return (FBits >> AValue) & 1u; }
  void Include(TexSubPlacement AValue) { FBits = static_cast<uint8_t>(FBits | (1u << AValue)); }
  void Exclude(TexSubPlacement AValue) { FBits = static_cast<uint8_t>(FBits & ~(1u << AValue)); }
  uint8_t Byte() const { return FBits; }
  bool operator==(const TexSetSubPlacement&) const = default;

private:
  uint8_t FBits = 0;
};

// Construction and conversion.
TexPoint exPoint(float X, float Y);
TexSize exSize(float CX, float CY);
TexRect exRect(float ALeft, float ATop, float ARight, float ABottom);
TexRect RectToexRect(const QRect& ARect);  // a Windows-style rectangle: right = left + width
QPoint exRoundPoint(float X, float Y);
TexRect exRectOfPoints(TexPoint P1, TexPoint P2);
TexRect exRectOfvxPoints(TvxPoint P1, TvxPoint P2);

// Corners and point arithmetic.
TexPoint exLeftBottom(const TexRect& R);
TexPoint exRightTop(const TexRect& R);
TexPoint exRightBottom(const TexRect& R);
TexPoint exAddPoint(TexPoint A, TexPoint B);
TexPoint exSubPoint(TexPoint A, TexPoint B);

// Tests, exact on the single-precision values.
bool exIsZeroPoint(TexPoint P);
bool exIsEmptySize(TexSize S);
bool exIsEmptyRect(const TexRect& R);
bool exPointsEqual(TexPoint A, TexPoint B);
bool exSizesEqual(TexSize A, TexSize B);
bool exRectsEqual(const TexRect& A, const TexRect& B);
bool exPtInRect(TexPoint P, const TexRect& R);

// Bounds of a widget or a scene object; anything else has none.
TexRect GetexBounds(const QObject* AObject);
void SetexBounds(QObject* AObject, const TexRect& ARect);
TexPoint GetexPosition(const QObject* AObject);
void SetexPosition(QObject* AObject, TexPoint APoint);

// Rectangle operations.
TexRect exIntersectByCorners(const TexRect& A, const TexRect& B);
TexRect exIntersectCross(const TexRect& A, const TexRect& B);
TexRect exIntersectRect(const TexRect& A, const TexRect& B);
TexRect exUnionRect(const TexRect& A, const TexRect& B);
TexPoint exFitSize(float AWidth, float AHeight, float ABoxWidth, float ABoxHeight);

// Sub-tool placement.
TexSetSubPlacement exChooseSubPlacement(const TexRect& ASub, const TexRect& AAnchor, TexSize AScreen);
TexRect exPlaceSubRect(const TexRect& ASub, const TexRect& AAnchor, TexSetSubPlacement APlacement, int AGap);
TexPoint exAlignSubRect(const TexRect& ASub, const TexRect& AAnchor, TexSetSubPlacement APlacement,
                        bool AVertical);
