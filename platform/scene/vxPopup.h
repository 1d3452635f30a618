#pragma once
// A popup: a branch of the tree that, when opened, is shown in its own
// frameless top-level window beside its placement target, so it may reach
// outside the window it belongs to. Closed, it sits hidden in its parent.
// A click outside the open popup closes it.
#include "platform/scene/vxObject.h"

#include <QPointer>

class TvxScene;

enum TvxPlacement { vplBottom, vplTop, vplLeft, vplRight, vplCenter };

class TvxPopup : public TvxVisualObject {
public:
  explicit TvxPopup(QObject* AOwner = nullptr);
  ~TvxPopup() override;

  // Without a target the popup opens beside its parent.
  TvxVisualObject* PlacementTarget() const { return FPlacementTarget; }
  void SetPlacementTarget(TvxVisualObject* ATarget) { FPlacementTarget = ATarget; }
  TvxPlacement Placement() const { return FPlacement; }
  void SetPlacement(TvxPlacement APlacement) { FPlacement = APlacement; }

  bool IsOpen() const { return FOpen; }
  void Popup();
  void ClosePopup();
  // The window showing the open popup (for tests), or none.
  TvxScene* PopupScene() const { return FWindow; }

  TNotifyEvent OnPopup;
  TNotifyEvent OnClosePopup;

private:
  QPointer<TvxVisualObject> FPlacementTarget;
  TvxPlacement FPlacement = vplBottom;
  bool FOpen = false;
  bool FClosing = false;
  QPointer<TvxObject> FHomeParent;
  int FHomeIndex = -1;
  TvxScene* FWindow = nullptr;
};
