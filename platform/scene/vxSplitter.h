#pragma once
// A bar between two aligned neighbours: dragging it resizes the aligned
// sibling in front of it (for a left-aligned splitter, the one to its left).
#include "platform/scene/vxObject.h"

class TvxSplitter : public TvxVisualObject {
public:
  explicit TvxSplitter(QObject* AOwner = nullptr);

  float MinSize() const { return FMinSize; }
  void SetMinSize(float ASize) { FMinSize = ASize; }
  TvxColor Color() const { return FColor; }
  void SetColor(TvxColor AColor);

  // The sibling this splitter resizes, or none.
  TvxVisualObject* Neighbour() const;

  void Paint(QPainter& ACanvas) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;

private:
  float FMinSize = 30;
  TvxColor FColor = 0xFF505050;
  bool FDragging = false;
  TvxPoint FStart;       // absolute pointer at the press
  float FStartSize = 0;  // neighbour's size at the press
};
