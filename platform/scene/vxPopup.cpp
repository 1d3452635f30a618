/*
 * Shows a popup branch of the tree in its own frameless top-level scene window and returns it to
 * its tree when it closes. Popup picks the placement target, else the parent visual, turns the
 * chosen corner into screen pixels through that target's scene and host, and saves the popup's
 * parent and index. It then makes the popup the root of a lazily created TvxPopupWindow sized to
 * the popup times the scale. Escape, a press outside and Qt hiding the window all end in
 * hideEvent, which calls ClosePopup to detach the root and reinsert the popup at its saved place.
 */
#include "platform/scene/vxPopup.h"

#include "platform/scene/vxScene.h"

#include <QHideEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <cmath>

namespace {

// The popup's own window; being hidden (also by Qt, on an outside click)
// closes the popup.
class TvxPopupWindow : public TvxScene {
public:
  explicit TvxPopupWindow(TvxPopup* APopup) : TvxScene(nullptr), FPopup(APopup) {
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    SetTransparency(true);
  }

protected:
  // Escape closes an open list as it does any other drop-down.
  void keyPressEvent(QKeyEvent* AEvent) override {
    if (AEvent->key() == Qt::Key_Escape) {
      hide();
      return;
    }
    TvxScene::keyPressEvent(AEvent);
  }
  // While open the list has the mouse: a press outside it closes the list.
  void mousePressEvent(QMouseEvent* AEvent) override {
    if (!rect().contains(AEvent->position().toPoint())) {
      hide();
      return;
    }
    TvxScene::mousePressEvent(AEvent);
  }
  void hideEvent(QHideEvent* AEvent) override {
    TvxScene::hideEvent(AEvent);
    // ClosePopup clears FOpen before it hides the window, so the hide it causes does not re-enter
    // it.
    if (FPopup && FPopup->IsOpen()) FPopup->ClosePopup();
  }

private:
  QPointer<TvxPopup> FPopup;
};

}  // namespace

TvxPopup::TvxPopup(QObject* AOwner) : TvxVisualObject(AOwner) { SetVisible(false); }

TvxPopup::~TvxPopup() {
  if (FWindow) {
    FWindow->Model().SetRoot(nullptr);  // the window must not free this popup
    delete FWindow;
  }
}

void TvxPopup::Popup() {
  if (FOpen) return;
  TvxVisualObject* target = FPlacementTarget ? FPlacementTarget.data() : ParentVisual();
  float scale = 1;
  QPoint global(0, 0);
  if (target && target->Scene()) {
    TvxSceneModel* model = target->Scene();
    scale = model->Scale();
    TvxPoint corner{0, 0};
    switch (FPlacement) {
      case vplBottom: corner = vxPoint(0, target->Height()); break;
      case vplTop: corner = vxPoint(0, -Height()); break;
      case vplLeft: corner = vxPoint(-Width(), 0); break;
      case vplRight: corner = vxPoint(target->Width(), 0); break;
      // Centres the popup on the target: a 100x40 target and a 60x20 popup give the corner (20,
      // 10).
      case vplCenter: corner = vxPoint((target->Width() - Width()) / 2, (target->Height() - Height()) / 2); break;
    }
    const TvxPoint a = target->LocalToAbsolute(corner);
    const QPoint local(static_cast<int>(std::lrint(a.X * scale)), static_cast<int>(std::lrint(a.Y * scale)));
    if (auto* scene = dynamic_cast<TvxScene*>(model->Host()))
      global = scene->WidgetToScreen(local);
    else
      global = model->Host() ? model->Host()->mapToGlobal(local) : local;
  }
  FHomeParent = Parent();
  FHomeIndex = Index();
  if (!FWindow) FWindow = new TvxPopupWindow(this);
  FWindow->SetSceneScale(scale);
  FOpen = true;
  SetPosition(0, 0);
  FWindow->SetRoot(this);  // takes it out of its home parent
  SetVisible(true);
  // Rounding up keeps a fractional edge inside the window: a width of 60.3 at scale 1.5 is 90.45
  // pixels, so the window is 91 wide.
  FWindow->setGeometry(global.x(), global.y(), static_cast<int>(std::ceil(Width() * scale)),
                       static_cast<int>(std::ceil(Height() * scale)));
  FWindow->show();
  FWindow->raise();
  if (OnPopup) OnPopup(this);
}

void TvxPopup::ClosePopup() {
  if (!FOpen || FClosing) return;
  FClosing = true;
  FOpen = false;
  FWindow->Model().SetRoot(nullptr);
  FWindow->hide();
  SetVisible(false);
  // FHomeParent is a QPointer, so if the old parent was freed while the popup was open, the popup
  // stays without a parent.
  if (FHomeParent) FHomeParent->InsertObject(FHomeIndex, this);
  FClosing = false;
  if (OnClosePopup) OnClosePopup(this);
}
