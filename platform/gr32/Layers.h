#pragma once
// Layers drawn above an image view's picture, in creation order: bitmap
// layers (blended with a master alpha) and rubber-band frames that move and
// resize the layer they carry. Locations are in the view's client pixels.
#include "platform/gr32/Bitmap32.h"

#include <QPainter>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

struct TFloatRect {
  float Left = 0, Top = 0, Right = 0, Bottom = 0;
  float Width() const { return Right - Left; }
  float Height() const { return Bottom - Top; }
};

enum class TDrawMode { dmOpaque, dmBlend };

class TLayerCollection;

class TCustomLayer {
public:
  explicit TCustomLayer(TLayerCollection* ALayerCollection) : FLayerCollection(ALayerCollection) {}
  virtual ~TCustomLayer() = default;
  TCustomLayer(const TCustomLayer&) = delete;
  TCustomLayer& operator=(const TCustomLayer&) = delete;

  TLayerCollection* LayerCollection() const { return FLayerCollection; }
  int Tag = 0;
  bool Visible = true;
  bool MouseEvents = false;  // only such layers are found under the pointer

  // Asks the view to repaint what this layer covers.
  void Changed();
  virtual TFloatRect Bounds() const { return {}; }
  virtual void Paint(QPainter& /*painter*/) const {}
  virtual bool HitTest(int /*X*/, int /*Y*/) const { return false; }

private:
  TLayerCollection* FLayerCollection;
};

class TPositionedLayer : public TCustomLayer {
public:
  using TCustomLayer::TCustomLayer;
  TFloatRect Location() const { return FLocation; }
  virtual void SetLocation(const TFloatRect& Value);
  TFloatRect Bounds() const override { return FLocation; }
  bool HitTest(int X, int Y) const override;

private:
  TFloatRect FLocation;
};

class TBitmapLayer : public TPositionedLayer {
public:
  using TPositionedLayer::TPositionedLayer;
  Bitmap32 Bitmap;
  TDrawMode DrawMode = TDrawMode::dmBlend;
  uint8_t MasterAlpha = 255;
  void Paint(QPainter& painter) const override;
};

// A dotted frame with eight handles; dragging inside moves it, dragging a
// handle or an edge resizes it. The child layer follows its location.
class TRubberbandLayer : public TPositionedLayer {
public:
  using TPositionedLayer::TPositionedLayer;
  TPositionedLayer* ChildLayer = nullptr;
  float MinWidth = 1, MinHeight = 1;
  static constexpr int HandleSize = 4;  // in window pixels

  void SetLocation(const TFloatRect& Value) override;
  TFloatRect Bounds() const override;
  void Paint(QPainter& painter) const override;
  bool HitTest(int X, int Y) const override;

  // Pointer protocol, called by the view.
  void MouseDown(int X, int Y);
  void MouseMove(int X, int Y);
  void MouseUp();
  bool Dragging() const { return FDragEdges != 0; }

private:
  float Handle() const;  // HandleSize in the view's pixels
  enum : int { eLeft = 1, eTop = 2, eRight = 4, eBottom = 8, eAll = 15 };
  int EdgesAt(int X, int Y) const;
  int FDragEdges = 0;
  int FDragX = 0, FDragY = 0;
  TFloatRect FDragStart;
};

class TLayerCollection {
public:
  TLayerCollection() = default;
  ~TLayerCollection() { Clear(); }
  TLayerCollection(const TLayerCollection&) = delete;
  TLayerCollection& operator=(const TLayerCollection&) = delete;

  // The collection owns the new layer.
  template <class T, class... Args>
  T* Add(Args&&... args) {
    auto layer = std::make_unique<T>(this, std::forward<Args>(args)...);
    T* raw = layer.get();
    FItems.push_back(std::move(layer));
    return raw;
  }
  int Count() const { return static_cast<int>(FItems.size()); }
  TCustomLayer* Items(int Index) const { return FItems[static_cast<size_t>(Index)].get(); }
  void Delete(TCustomLayer* Layer);
  // Frees every layer for which Pred holds, keeping the order of the rest.
  void RemoveIf(const std::function<bool(TCustomLayer*)>& Pred);
  void Clear();
  // The topmost visible layer that takes mouse events and holds the point.
  TCustomLayer* LayerAt(int X, int Y) const;
  void PaintAll(QPainter& painter) const;

  // The view's pixels per window pixel: handles keep their size on the screen.
  int Scale = 1;
  // Told the area (client pixels) a layer needs repainted.
  std::function<void(const TFloatRect&)> OnChange;
  void Changed(const TFloatRect& r) const {
    if (OnChange) OnChange(r);
  }

private:
  void Unlink(TCustomLayer* Layer);
  std::vector<std::unique_ptr<TCustomLayer>> FItems;
};

}  // namespace platform
