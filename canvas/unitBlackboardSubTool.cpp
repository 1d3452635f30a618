/*
 * Gives the board's floating tool forms a shared frame and buttons. The constructor makes a
 * frameless tool window with a translucent background and a scene whose root holds one rounded,
 * gradient-filled panel filling the form. CreateButtons then adds 40 x 40 buttons from a table to
 * that panel, each with three drawn faces and its click routed to the subclass's ButtonClick.
 */
#include "canvas/unitBlackboardSubTool.h"
#include "platform/vcl/WindowHints.h"

#include <QPainter>

namespace {

enum TFace { fNormal, fHot, fDown };

// Our own faces: a rounded plate with a short caption.
TvxBitmap ButtonFace(const QString& AGlyph, TFace AFace) {
  TvxBitmap bmp(40, 40);
  // Every pixel is set to 0 first, so the corners outside the rounded plate hold 0.
  bmp.Clear(0);
  QImage view = bmp.MutableView();
  QPainter p(&view);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QColor plate = AFace == fDown  ? QColor(0x1E, 0x5A, 0x8C)
                       : AFace == fHot ? QColor(0x3C, 0x8C, 0xD2)
                                       : QColor(0x46, 0x4B, 0x55);
  p.setPen(QPen(QColor(0xE6, 0xE6, 0xE6), 1.5));
  p.setBrush(plate);
  p.drawRoundedRect(QRectF(1.5, 1.5, 37, 37), 7, 7);
  QFont font;
  // The caption's size falls with its length: one character gets 22 px, two or three get 12 px,
  // more get 10 px; "X" gets 22, "SAVE" (4) gets 10.
  font.setPixelSize(AGlyph.size() <= 1 ? 22 : AGlyph.size() <= 3 ? 12 : 10);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  // The pressed face draws the caption one pixel lower, so the button looks pushed in.
  p.drawText(QRectF(0, AFace == fDown ? 1 : 0, 40, 40), Qt::AlignCenter, AGlyph);
  p.end();
  return bmp;
}

}  // namespace

TFormBoardSubTool::TFormBoardSubTool(QWidget* AOwner, int AWidth, int AHeight, const QString& ACaption,
                                     bool AStayOnTop, const QString& APanelName)
    : QWidget(AOwner, Qt::Window | Qt::FramelessWindowHint | Qt::Tool |
                          (AStayOnTop ? Qt::WindowStaysOnTopHint : Qt::WindowFlags())) {
  setWindowTitle(ACaption);
  platform::SkipTaskbar(this);
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedSize(AWidth, AHeight);
  vxScene1 = new TvxScene(this);
  vxScene1->setObjectName(QStringLiteral("vxScene1"));
  vxScene1->setGeometry(rect());
  vxScene1->SetTransparency(true);
  Root1 = new TvxBackground(this);
  Root1->SetName(QStringLiteral("Root1"));
  Root1->SetFill(TvxBrush::None());
  Root1->SetAlign(vaContents);
  vxScene1->SetRoot(Root1);
  Panel = new TvxRectangle(this);
  Panel->SetName(APanelName);
  Panel->SetAlign(vaClient);
  Panel->SetXRadius(6);
  Panel->SetYRadius(6);
  TvxBrush fill;
  fill.Kind = vbkGradient;
  fill.Gradient.Color1 = 0xF0505560;
  fill.Gradient.Color2 = 0xF0262A30;
  Panel->SetFill(fill);
  Panel->SetStrokeColor(0xFF8A9099);
  Root1->AddObject(Panel);
}

void TFormBoardSubTool::CreateButtons(const std::vector<TSubToolButton>& ATable) {
  for (const TSubToolButton& b : ATable) {
    auto* button = new TvxBitmapStateButton(this);
    button->SetName(QLatin1String(b.Name));
    button->SetBounds(b.X, b.Y, 40, 40);
    const QString glyph = QLatin1String(b.Glyph);
    button->SetBitmaps(ButtonFace(glyph, fNormal), ButtonFace(glyph, fHot), ButtonFace(glyph, fDown));
    button->SetTag(b.Tag);
    // The lambda captures this and calls the virtual ButtonClick only at click time, so each
    // form's override receives the clicked button as sender.
    button->OnClick = [this](QObject* Sender) { ButtonClick(Sender); };
    button->SetCursor(QCursor(Qt::PointingHandCursor));
    button->SetShowHint(true);
    button->SetHint(b.Hint);
    Panel->AddObject(button);
    FButtons.push_back(button);
  }
}

TvxBitmapStateButton* TFormBoardSubTool::ButtonByTag(int ATag) const {
  // A linear search that returns the first button carrying the tag, or null when none does.
  for (TvxBitmapStateButton* b : FButtons)
    if (b->Tag() == ATag) return b;
  return nullptr;
}
