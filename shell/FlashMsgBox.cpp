/*
 * Runs a toast window: ShowText sets the text, FitText grows the box to hold it, the box is
 * centred on the home screen's work area and shown, and HideMsg arms THideTimer; aniHideTimer then
 * disables the timer and closes the box. THideTimer wraps a repeating QTimer that starts counting
 * again only when its interval or enabled state really changes, so a repeat call with the same
 * values keeps the running countdown.
 */
#include "shell/FlashMsgBox.h"
#include "platform/vcl/WindowHints.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <climits>
#include <cmath>

TFlashMsgBox* FlashMsgBox = nullptr;

TFlashMsgBox::THideTimer::THideTimer(QObject* AOwner) : QObject(AOwner) {
  // Repeating, but aniHideTimer disables it on the first tick, so the box closes once.
  FTimer.setSingleShot(false);
  FTimer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&FTimer, &QTimer::timeout, this, [this] {
    if (OnTimer) OnTimer(this);
  });
}

void TFlashMsgBox::THideTimer::Restart() {
  // An interval of zero or less stops the timer rather than firing at once.
  if (FEnabled && FInterval > 0)
    FTimer.start(FInterval);
  else
    FTimer.stop();
}

void TFlashMsgBox::THideTimer::SetInterval(int AInterval) {
  // An unchanged value leaves the countdown with its remaining time.
  if (AInterval == FInterval) return;
  FInterval = AInterval;
  Restart();
}

void TFlashMsgBox::THideTimer::SetEnabled(bool AEnabled) {
  if (AEnabled == FEnabled) return;
  FEnabled = AEnabled;
  Restart();
}

TFlashMsgBox::TFlashMsgBox(QWidget* AParent)
    : QWidget(AParent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
  setObjectName("FlashMsgBox");
  setWindowTitle("FlashMsgBox");
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  resize(566, 61);

  vxScene1 = new TvxScene(this);
  vxScene1->setObjectName("vxScene1");
  vxScene1->SetTransparency(true);
  vxScene1->setGeometry(0, 0, 566, 61);

  Root1 = new TvxBackground(this);
  Root1->SetName("Root1");
  Root1->SetAlign(vaClient);
  Root1->SetMargins(vxBounds(5, 5, 5, 5));
  vxScene1->SetRoot(Root1);

  rectMsg = new TvxRectangle(this);
  rectMsg->SetName("rectMsg");
  rectMsg->SetXRadius(5);
  rectMsg->SetYRadius(5);
  rectMsg->SetFillColor(0xFFADAAAA);
  rectMsg->SetStrokeColor(0xFF2A5D69);
  rectMsg->SetStrokeThickness(3);
  rectMsg->SetAlign(vaClient);
  Root1->AddObject(rectMsg);

  txtText = new TvxText(this);
  txtText->SetName("txtText");
  txtText->SetFillColor(0xFFFFFFFF);
  TvxFont font;
  font.Size = 16;
  font.Bold = true;
  txtText->SetFont(font);
  txtText->SetText("Text");
  txtText->SetAlign(vaClient);
  rectMsg->AddObject(txtText);

  aniHide = new THideTimer(this);
  aniHide->setObjectName("aniHide");
  aniHide->OnTimer = [this](QObject* Sender) { aniHideTimer(Sender); };

  platform::CentreOnWorkArea(this);
}

namespace {
constexpr int kWidth = 566, kHeight = 61;
// Root1's margins: 5 on the left plus 5 on the right (and top plus bottom).
constexpr int kFrame = 5 + 5;   // the face's margin, each side
constexpr int kPadding = 24;    // room inside the face's rounded border
}  // namespace

void TFlashMsgBox::FitText(const QString& AText) {
  // A long saved path would wrap and lose its end: the box grows, wider
  // first (up to most of the work area), then higher, until it all shows.
  const QScreen* screen = platform::HomeScreen();
  // Without any screen, a 1024x768 area stands in for the work area.
  const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  const QFontMetrics fm(txtText->Font().ToQFont());
  // At least the design width: a 1920-wide area gives 1728, a 600-wide one gives 566.
  const int widest = std::max(kWidth, work.width() * 9 / 10);
  // A text 800 pixels long gives 800 + 10 + 24 = 834, inside 566..1728, so the box is 834 wide.
  const int w = std::clamp(fm.horizontalAdvance(AText) + kFrame + kPadding, kWidth, widest);
  // An unbounded height makes the bounding rectangle report every wrapped line.
  const QRect lines = fm.boundingRect(QRect(0, 0, w - kFrame, INT_MAX), Qt::TextWordWrap | Qt::AlignCenter, AText);
  // Never below the design height of 61 nor above the work area's height.
  const int h = std::clamp(lines.height() + kFrame + kPadding, kHeight, std::max(kHeight, work.height()));
  resize(w, h);
  vxScene1->setGeometry(rect());
}

void TFlashMsgBox::ShowText(const QString& AText) {
  txtText->SetText(AText);
  FitText(AText);
  platform::CentreOnWorkArea(this);  // the screen as it is now
  // A box being mapped comes up on top by itself.
  if (isVisible()) platform::RaiseWindow(this);
  show();
}

void TFlashMsgBox::ShowMsg(const QString& AText, float ATime) {
  ShowText(AText);
  HideMsg(ATime);
}

void TFlashMsgBox::NoHideMsg(const QString& AText) { ShowText(AText); }

void TFlashMsgBox::HideMsg(float ATime) {
  if (!isVisible()) return;
  // Seconds to milliseconds, rounded: 1.5 becomes 1500.
  aniHide->SetInterval(static_cast<int>(std::lrint(ATime * 1000.0)));
  aniHide->SetEnabled(true);
}

void TFlashMsgBox::aniHideTimer(QObject*) {
  // Disabled before closing, so the next HideMsg is a change and starts a fresh countdown.
  aniHide->SetEnabled(false);
  close();
}
