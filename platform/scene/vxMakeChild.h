#pragma once
#include "platform/scene/vxObject.h"

// A control made, placed and added to its scene parent in one step, the way
// the forms lay out their fixed controls.
template <class T>
T* vxMakeChild(TvxVisualObject* AParent, float X, float Y, float W, float H) {
  auto* o = new T(AParent);
  o->SetBounds(X, Y, W, H);
  AParent->AddObject(o);
  return o;
}
