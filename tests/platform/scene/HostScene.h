#pragma once
#include "platform/scene/vxScene.h"
#include "platform/scene/vxShapes.h"

// Sizes the scene window and gives it a background that fills it, the root
// the controls under test are added to.
inline TvxBackground* ClientRoot(TvxScene& AHost, int AWidth, int AHeight) {
  AHost.resize(AWidth, AHeight);
  auto* root = new TvxBackground;
  root->SetAlign(vaClient);
  AHost.SetRoot(root);
  return root;
}
