#pragma once
// The stroke pump: a worker thread that hands queued stroke records back to
// the GUI thread one at a time, where they are rasterised into the drawing
// bitmap and the touched area is copied to the target canvas. The worker only
// reads the queue's count and waits; all pixel work runs on the GUI thread.
#include "canvas/u_ECanvasDefine.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QObject;

using TOnIdle = std::function<void()>;
using TOnRect = std::function<void(TRect rect)>;

// Where finished areas are copied to: the screen canvas of the drawing
// control, or a bitmap.
class TCanvas {
public:
  virtual ~TCanvas() = default;
  // Copy Rect of Source (already inside Source) to the same place.
  virtual void CopyRect(const TRect& Rect, const platform::Bitmap32& Source) = 0;
};

// A canvas over a bitmap; copies are clipped to it.
class TBitmap32Canvas : public TCanvas {
public:
  explicit TBitmap32Canvas(platform::Bitmap32* Bitmap) : FBitmap(Bitmap) {}
  void CopyRect(const TRect& Rect, const platform::Bitmap32& Source) override;

private:
  platform::Bitmap32* FBitmap;
};

class TDrawThread {
public:
  // Created suspended: set DrawBitmap, BaseBitmap and Callback_Drawing, then Start.
  TDrawThread(TCanvas* Canvas, bool Loop, bool Transparent);
  virtual ~TDrawThread();
  TDrawThread(const TDrawThread&) = delete;
  TDrawThread& operator=(const TDrawThread&) = delete;

  void Start();
  void Terminate();
  bool Terminated() const { return FTerminated.load(); }
  // GUI thread: waits for the thread to end, serving its synchronised calls meanwhile.
  void WaitFor();

  // The queue owns what is pushed.
  void Push(TDrawData* Value);
  void Draw_Move(TRealPoint rp);  // drops every pending record
  void Clear();
  bool Completed() const { return FCount.load() == 0; }
  // GUI thread: draws every queued record now, in order. A press calls it
  // before it copies the picture, so the tail of the last stroke is kept.
  void Drain();

  void SetDrawBitmap(platform::Bitmap32* Value) { FDrawBitmap = Value; }
  void SetBaseBitmap(platform::Bitmap32* Value) { FBaseBitmap = Value; }
  float PenWidth() const { return FPenWidth; }
  void SetPenWidth(float Value) { FPenWidth = Value; }
  TColor PenColor() const { return FPenColor; }
  void SetPenColor(TColor Value) { FPenColor = Value; }
  TPenTool PenTool() const { return FPenTool; }
  void SetPenTool(TPenTool Value) { FPenTool = Value; }
  int32_t MouseSen() const { return FMouseSen; }
  void SetMouseSen(int32_t Value) { FMouseSen = Value; }

  // Told the dirty rectangle after each stamp (GUI thread).
  TOnRect Callback_Drawing;
  // Called through the GUI thread on every idle pass of a looping pump. Set
  // through here so the worker can see whether one is assigned without a race.
  void SetCallback_OnIdle(TOnIdle Value);

protected:
  virtual void Execute();
  // Runs Method on the GUI thread and waits for it; returns at once when the
  // pump is being destroyed.
  void Synchronize(const std::function<void()>& Method);

  void ProcessOne();
  void PaintPixel(TColor Color, int X, int Y, int Percent);
  void RestorePixel(int X, int Y, int Percent);
  void StampPen(TColor Color, float W, float X, float Y, float R);
  void StampBrush(TColor Color, float W, float X, float Y, float R);
  void StampMarker(TColor Color, float W, float X, float Y);
  void EraseDisc(float W, float X, float Y, float M = 100);
  void StampAt(int Kind, TColor Color, float W, float X, float Y, float R);
  void StrokeSegment(int Kind, TColor Color, float W, TRealPoint P0, TRealPoint P1);
  void StrokeTo(int Kind, TColor Color, float W, TRealPoint EP);
  void DrawLine(const RDrawData& D);
  void DrawRectangle(const RDrawData& D);
  void FillRectangle(const RDrawData& D);
  void DrawEllipse(const RDrawData& D);
  void DrawWave(const RDrawData& D);
  void EraseRectangle(const RDrawData& D);
  void FlushRect(float X0, float Y0, float X1, float Y1);

  // Limits against hostile records: larger values never come from a real
  // canvas. Coordinates may lie at most two bitmap sizes (and at least 1024
  // pixels) outside the bitmap, as a drag past the edge does, so a record
  // never costs more than a few bitmaps' worth of clipped stamps.
  bool InReach(const TRealPoint& p) const;
  static constexpr float MaxThickness = 1024.0f;
  static constexpr int MaxSegmentSteps = 65536;
  static constexpr int MaxWavePoints = 512;

  platform::Bitmap32* FDrawBitmap = nullptr;
  platform::Bitmap32* FBaseBitmap = nullptr;
  std::deque<std::unique_ptr<TDrawData>> FQueue;
  float FPenWidth = 3.0f;
  TColor FPenColor = 0xFF0000;
  TPenTool FPenTool = ptPen;
  TRealPoint FPP{};
  TRealPoint FLP{};
  bool FLoop;
  TCanvas* FCanvas;
  int32_t FMouseSen = 100;
  bool FTransparent;
  std::mutex FCriticalSection;

private:
  struct TSyncState;
  void Dirty(const TRect& r) const;
  void ThreadMain();

  TOnIdle Callback_OnIdle;
  std::atomic<bool> FHasOnIdle{false};
  std::atomic<size_t> FCount{0};  // the queue's count, the only thing the thread reads
  std::atomic<bool> FTerminated{false};
  std::mutex FWakeLock;  // an idle pump without Callback_OnIdle sleeps on FWake
  std::condition_variable FWake;
  void Wake();
  std::shared_ptr<TSyncState> FSync;
  std::unique_ptr<QObject> FSyncContext;  // lives on the GUI thread; queued calls go to it
  std::thread FThread;
};
