#pragma once
// Base of the interactive scene controls.
#include "platform/scene/vxObject.h"

class TvxControl : public TvxVisualObject {
public:
  explicit TvxControl(QObject* AOwner = nullptr) : TvxVisualObject(AOwner) {}
};
