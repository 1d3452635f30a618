/*
 * Paints the buttons, panel, check box, radio button and busy indicator with shared translucent
 * HUD colours, and keeps their small state: captions, state bitmaps, the checked flag and the
 * animation step. Each setter stores its value and asks for a repaint. The check box reports real
 * changes through OnChange, a radio button clears its same-group siblings under one parent, and a
 * timer advances the indicator's step.
 */
#include "platform/scene/vxControls.h"

#include <QPainter>
#include <QTimer>
#include <cmath>
#include <numbers>

namespace {
const QColor kHudFill(0x20, 0x20, 0x20, 0xD0);
const QColor kHudHot(0x48, 0x48, 0x48, 0xE0);
const QColor kHudDown(0x10, 0x10, 0x10, 0xF0);
const QColor kHudFrame(0xFF, 0xFF, 0xFF, 0x70);
}  // namespace

TvxCustomButton::TvxCustomButton(QObject* AOwner) : TvxControl(AOwner) {}

void TvxCustomButton::SetText(const QString& AText) {
  FText = AText;
  Repaint();
}

void TvxCustomButton::SetFont(const TvxFont& AFont) {
  FFont = AFont;
  Repaint();
}

void TvxCustomButton::SetTextColor(TvxColor AColor) {
  FTextColor = AColor;
  Repaint();
}

void TvxCustomButton::DrawCaption(QPainter& ACanvas, const QRectF& R) const {
  vxDrawText(ACanvas, R, FText, FFont, TvxBrush::Solid(FTextColor), vtaCenter, vtaCenter, false);
}

TvxHudButton::TvxHudButton(QObject* AOwner) : TvxCustomButton(AOwner) { SetSize(80, 22); }

void TvxHudButton::Paint(QPainter& ACanvas) {
  ACanvas.setPen(QPen(kHudFrame, 1));
  ACanvas.setBrush(IsDown() ? kHudDown : IsMouseOver() ? kHudHot : kHudFill);
  // The half-pixel inset puts the 1-pixel frame on pixel centres, so it stays sharp and inside the
  // bounds.
  ACanvas.drawRoundedRect(LocalRect().adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  DrawCaption(ACanvas, LocalRect());
}

TvxTextButton::TvxTextButton(QObject* AOwner) : TvxCustomButton(AOwner) {}

void TvxTextButton::Paint(QPainter& ACanvas) {
  if (IsMouseOver()) ACanvas.fillRect(LocalRect(), IsDown() ? kHudDown : kHudHot);
  DrawCaption(ACanvas, LocalRect());
}

TvxBitmapStateButton::TvxBitmapStateButton(QObject* AOwner) : TvxCustomButton(AOwner) { SetSize(40, 40); }

void TvxBitmapStateButton::SetBitmaps(const TvxBitmap& ANormal, const TvxBitmap& AHot, const TvxBitmap& ADown) {
  FBitmap.Assign(ANormal);
  FBitmapHot.Assign(AHot);
  FBitmapDown.Assign(ADown);
  Repaint();
}

const TvxBitmap& TvxBitmapStateButton::CurrentBitmap() const {
  if (IsDown() && !FBitmapDown.Empty()) return FBitmapDown;
  if (IsMouseOver() && !FBitmapHot.Empty()) return FBitmapHot;
  return FBitmap;
}

void TvxBitmapStateButton::Paint(QPainter& ACanvas) {
  const TvxBitmap& b = CurrentBitmap();
  if (!b.Empty()) {
    const QImage img = b.View();
    // The whole picture is stretched to the button's bounds, and the caption is drawn over it.
    ACanvas.drawImage(LocalRect(), img, QRectF(0, 0, img.width(), img.height()));
  }
  DrawCaption(ACanvas, LocalRect());
}

TvxHudCircleButton::TvxHudCircleButton(QObject* AOwner) : TvxCustomButton(AOwner) { SetSize(24, 24); }

void TvxHudCircleButton::Paint(QPainter& ACanvas) {
  ACanvas.setPen(QPen(kHudFrame, 1.5));
  ACanvas.setBrush(IsDown() ? kHudDown : IsMouseOver() ? kHudHot : kHudFill);
  ACanvas.drawEllipse(LocalRect().adjusted(1, 1, -1, -1));
  DrawCaption(ACanvas, LocalRect());
}

bool TvxHudCircleButton::PointInObject(float X, float Y) const {
  // A zero size would divide by zero below, so such a button takes no hits.
  if (Width() <= 0 || Height() <= 0) return false;
  // Hits use the ellipse inscribed in the bounds: at 24 by 24, the point (20,12) scores about 0.44
  // and hits, while the corner point (1,1) scores about 1.68 and misses.
  const float dx = (X - Width() / 2) / (Width() / 2), dy = (Y - Height() / 2) / (Height() / 2);
  return dx * dx + dy * dy <= 1;
}

TvxHudPanel::TvxHudPanel(QObject* AOwner) : TvxControl(AOwner) {}

void TvxHudPanel::Paint(QPainter& ACanvas) {
  ACanvas.setPen(QPen(kHudFrame, 1));
  ACanvas.setBrush(kHudFill);
  ACanvas.drawRoundedRect(LocalRect().adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

TvxCheckBox::TvxCheckBox(QObject* AOwner) : TvxControl(AOwner) { SetSize(120, 19); }

void TvxCheckBox::SetIsChecked(bool AChecked) {
  // Setting the state it already has returns early, so OnChange fires only on a real change.
  if (AChecked == FIsChecked) return;
  FIsChecked = AChecked;
  Repaint();
  if (OnChange) OnChange(this);
}

void TvxCheckBox::SetText(const QString& AText) {
  FText = AText;
  Repaint();
}

void TvxCheckBox::Click() {
  // The state flips before the inherited Click, so click handlers already see the new state.
  SetIsChecked(!FIsChecked);
  TvxControl::Click();
}

void TvxCheckBox::Paint(QPainter& ACanvas) {
  const qreal s = std::min<qreal>(13, Height());
  // The box is at most 13 pixels square and centred vertically, and the caption starts 4 pixels to
  // its right.
  const QRectF box(0.5, (Height() - s) / 2 + 0.5, s - 1, s - 1);
  ACanvas.setPen(QPen(kHudFrame, 1));
  ACanvas.setBrush(kHudFill);
  ACanvas.drawRoundedRect(box, 2, 2);
  if (FIsChecked) {
    ACanvas.setPen(QPen(Qt::white, 2));
    ACanvas.drawLine(QPointF(box.left() + 3, box.center().y()), QPointF(box.center().x(), box.bottom() - 3));
    ACanvas.drawLine(QPointF(box.center().x(), box.bottom() - 3), QPointF(box.right() - 2, box.top() + 2));
  }
  vxDrawText(ACanvas, QRectF(s + 4, 0, Width() - s - 4, Height()), FText, TvxFont(), TvxBrush::Solid(0xFFFFFFFF),
             vtaLeading, vtaCenter, false);
}

TvxRadioButton::TvxRadioButton(QObject* AOwner) : TvxCheckBox(AOwner) {}

void TvxRadioButton::SetIsChecked(bool AChecked) {
  if (AChecked && Parent()) {
    for (int i = 0; i < Parent()->ChildrenCount(); ++i) {
      auto* other = dynamic_cast<TvxRadioButton*>(Parent()->Children(i));
      // The qualified call skips this override, so unchecking a sibling does not walk the siblings
      // again; each sibling's OnChange fires before this button's own.
      if (other && other != this && other->FGroupName == FGroupName) other->TvxCheckBox::SetIsChecked(false);
    }
  }
  TvxCheckBox::SetIsChecked(AChecked);
}

void TvxRadioButton::Click() {
  // Click only ever checks, so clicking a checked radio button changes nothing and raises no
  // OnChange.
  SetIsChecked(true);
  TvxControl::Click();
}

void TvxRadioButton::Paint(QPainter& ACanvas) {
  const qreal s = std::min<qreal>(13, Height());
  const QRectF box(0.5, (Height() - s) / 2 + 0.5, s - 1, s - 1);
  ACanvas.setPen(QPen(kHudFrame, 1));
  ACanvas.setBrush(kHudFill);
  ACanvas.drawEllipse(box);
  if (FIsChecked) {
    ACanvas.setPen(Qt::NoPen);
    ACanvas.setBrush(Qt::white);
    ACanvas.drawEllipse(box.adjusted(3, 3, -3, -3));
  }
  vxDrawText(ACanvas, QRectF(s + 4, 0, Width() - s - 4, Height()), FText, TvxFont(), TvxBrush::Solid(0xFFFFFFFF),
             vtaLeading, vtaCenter, false);
}

TvxAniIndicator::TvxAniIndicator(QObject* AOwner) : TvxControl(AOwner), FTimer(new QTimer(this)) {
  // Hit testing is off, so the indicator does not take pointer input.
  SetHitTest(false);
  // Twelve steps at 80 ms make one full turn about every 960 ms.
  FTimer->setInterval(80);
  QObject::connect(FTimer, &QTimer::timeout, this, [this] {
    FStep = (FStep + 1) % 12;
    Repaint();
  });
}

TvxAniIndicator::~TvxAniIndicator() { FTimer->stop(); }

void TvxAniIndicator::SetEnabled(bool AEnabled) {
  if (AEnabled == FEnabled) return;
  FEnabled = AEnabled;
  if (FEnabled)
    FTimer->start();
  else
    FTimer->stop();
  Repaint();
}

void TvxAniIndicator::Paint(QPainter& ACanvas) {
  // Twelve spokes; the one at the current step is brightest, the rest fade behind it.
  const QPointF c(Width() / 2, Height() / 2);
  const qreal r = std::min(Width(), Height()) / 2;
  for (int i = 0; i < 12; ++i) {
    // Age counts how many steps ago spoke i was lit. With FStep 3, spoke 3 has age 0 and alpha
    // 1.0, spoke 2 has age 1 and about 0.92, and spoke 4 has age 11, whose 0.08 is raised to the
    // 0.15 floor. A stopped indicator draws every spoke at 0.3.
    const int age = (FStep - i + 12) % 12;
    QColor col(Qt::white);
    col.setAlphaF(FEnabled ? std::max(0.15, 1.0 - age / 12.0) : 0.3);
    ACanvas.setPen(QPen(col, std::max<qreal>(2, r / 8), Qt::SolidLine, Qt::RoundCap));
    // Spokes are 30 degrees apart, start straight up, go clockwise and run from 45 to 90 percent
    // of the radius.
    const qreal a = i * std::numbers::pi / 6;
    ACanvas.drawLine(c + QPointF(std::sin(a), -std::cos(a)) * r * 0.45, c + QPointF(std::sin(a), -std::cos(a)) * r * 0.9);
  }
}
