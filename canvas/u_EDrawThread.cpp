/*
 * A stroke pump. A worker thread takes queued stroke records and hands each one, by a synchronised
 * call, to the GUI thread. There it is drawn into the draw bitmap, and the touched area is copied
 * to the canvas. Push queues records and Execute loops over them. ProcessOne checks each record
 * and routes it to the freehand or shape drawers, which all end in StrokeSegment, then StampAt,
 * then PaintPixel or RestorePixel. FPP (the previous pen point) and FLP (the last stamp centre)
 * carry state from one record to the next, so Draw_Move or a ptPosition record must come before a
 * stroke to start it at a new place.
 */
#include "canvas/u_EDrawThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr float Pi = 3.14159265358979323846f;

// Nearest integer, halves to even; NaN and huge values are pinned so that
// callers can add margins without overflow.
int Near(float v) {
  if (std::isnan(v)) return 0;
  // nearbyint follows the current rounding mode, which by default sends halves to even: 2.5 gives
  // 2 and 3.5 gives 4.
  const double r = std::nearbyint(static_cast<double>(v));
  // Pinning to 2^30 leaves room below INT_MAX, so a caller's margin such as +10 cannot overflow.
  constexpr double lim = 1 << 30;
  if (r > lim) return 1 << 30;
  if (r < -lim) return -(1 << 30);
  return static_cast<int>(r);
}

// NaN and infinities fail isfinite, so any value that is not a number is rejected along with
// values beyond the limit.
bool Sane(float v, float limit) { return std::isfinite(v) && std::fabs(v) <= limit; }

uint8_t Trunc255(float v) {
  // The negated test also sends NaN to 0. In range the value is cut down, not rounded: 127.9 gives
  // 127.
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint8_t>(v);
}

// Clips a pixel scan from..to (inclusive) to lo..hi; false when nothing is left.
bool ClipScan(int& from, int& to, int lo, int hi) {
  // Example: the scan -3..5 clipped to 1..9 becomes 1..5 and returns true. The scan 12..15 becomes
  // 12..9 and returns false.
  from = std::max(from, lo);
  to = std::min(to, hi);
  return from <= to;
}

// Intersection of a rectangle with 0..W x 0..H.
TRect ClipRect(TRect r, int W, int H) {
  // A rectangle lying wholly outside comes back with Right < Left or Bottom < Top, so callers must
  // check for an empty result.
  r.Left = std::max(r.Left, 0);
  r.Top = std::max(r.Top, 0);
  r.Right = std::min(r.Right, W);
  r.Bottom = std::min(r.Bottom, H);
  return r;
}

}  // namespace

// Copies Source pixels into the canvas bitmap inside Rect, clipped to the smaller of the two
// bitmaps, one memcpy of 4 bytes per pixel per row. A copy of the bitmap onto itself is skipped.
void TBitmap32Canvas::CopyRect(const TRect& Rect, const platform::Bitmap32& Source) {
  if (!FBitmap || FBitmap == &Source) return;
  TRect r = ClipRect(Rect, std::min(FBitmap->Width(), Source.Width()), std::min(FBitmap->Height(), Source.Height()));
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  for (int y = r.Top; y < r.Bottom; ++y)
    std::memcpy(FBitmap->ScanLine(y) + r.Left, Source.ScanLine(y) + r.Left, size_t(r.Right - r.Left) * 4);
}

// One synchronised call at a time: the worker parks a method here and waits;
// the GUI thread runs it from a queued invocation, or directly while it is
// itself waiting for the worker in WaitFor, so the two never wait on each other.
struct TDrawThread::TSyncState {
  std::mutex m;
  std::condition_variable cv;
  // The one parked call. Synchronize sets it, and it is dropped only after Serve has run it or the
  // pump is cancelled.
  std::function<void()> pending;
  bool hasPending = false;
  // Set while Serve is inside the call, so that neither a second Serve (posted event and WaitFor
  // together) nor the destructor touches the pending call.
  bool running = false;
  bool cancelled = false;  // the pump is being destroyed: no more calls
  bool finished = false;   // the worker has left its body

  // GUI thread only.
  void Serve() {
    // The call is copied under the mutex and run outside it, so Synchronize, Push and the
    // destructor are not blocked while the GUI thread draws.
    std::function<void()> fn;
    {
      std::lock_guard<std::mutex> lk(m);
      // A posted event that arrives after WaitFor has already served the call finds nothing
      // pending and does nothing.
      if (!hasPending || running || cancelled) return;
      running = true;
      fn = pending;
    }
    // Exceptions are swallowed so that the flags below are always reset and the worker waiting in
    // Synchronize is released.
    try {
      fn();
    } catch (...) {
    }
    {
      std::lock_guard<std::mutex> lk(m);
      running = false;
      hasPending = false;
      pending = nullptr;
    }
    // Wakes the worker in Synchronize, whose wait ends once hasPending is false.
    cv.notify_all();
  }
};

namespace {

// Lives on the GUI thread and serves the parked call when the worker's event
// arrives. The event carries nothing: the call itself is handed over under the
// state's mutex, so no data crosses threads inside Qt's event queue.
class TSyncContext : public QObject {
public:
  explicit TSyncContext(std::function<void()> Serve) : FServe(std::move(Serve)) {}

protected:
  // Every custom event delivered to this object serves the parked call; the event's type is not
  // checked here.
  void customEvent(QEvent*) override { FServe(); }

private:
  std::function<void()> FServe;
};

QEvent::Type ServeEventType() {
  // A function-local static is initialised once, even if several threads reach it.
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

}  // namespace

TDrawThread::TDrawThread(TCanvas* Canvas, bool Loop, bool Transparent)
    : FLoop(Loop), FCanvas(Canvas), FTransparent(Transparent), FSync(std::make_shared<TSyncState>()),
      FSyncContext(std::make_unique<TSyncContext>([st = FSync] { st->Serve(); })) {
  ServeEventType();  // registered here, on the GUI thread, not first by the worker
}

TDrawThread::~TDrawThread() {
  // Terminate stops the loop. Cancelling then releases a worker blocked in Synchronize and refuses
  // new calls, and only after that can the join return. The queue is cleared last, once no record
  // can be drawn any more.
  Terminate();
  {
    std::lock_guard<std::mutex> lk(FSync->m);
    FSync->cancelled = true;
    // While Serve is running it clears pending itself when the call returns.
    if (!FSync->running) {
      FSync->hasPending = false;
      FSync->pending = nullptr;
    }
  }
  FSync->cv.notify_all();
  if (FThread.joinable()) FThread.join();
  Clear();
}

void TDrawThread::Start() {
  // A second Start while the worker is joinable is ignored.
  if (FThread.joinable()) return;
  FThread = std::thread([this] { ThreadMain(); });
}

void TDrawThread::Terminate() {
  FTerminated.store(true);
  Wake();
}

void TDrawThread::Wake() {
  { std::lock_guard<std::mutex> lk(FWakeLock); }
  FWake.notify_all();
}

// Draws every queued record on the calling thread, without the worker.
void TDrawThread::Drain() {
  while (!Completed()) ProcessOne();
}

void TDrawThread::WaitFor() {
  // Returns at once if the worker was never started or has already been joined.
  if (!FThread.joinable()) return;
  const auto st = FSync;
  for (;;) {
    {
      std::unique_lock<std::mutex> lk(st->m);
      // The worker may be blocked in Synchronize waiting for this thread. Serving its parked call
      // here, instead of only joining, is what keeps the two from waiting on each other.
      st->cv.wait(lk, [&] { return st->finished || (st->hasPending && !st->running); });
      if (st->finished) break;
    }
    st->Serve();
  }
  FThread.join();
}

void TDrawThread::SetCallback_OnIdle(TOnIdle Value) {
  Callback_OnIdle = std::move(Value);
  // The worker reads this atomic instead of the std::function, which only the caller's thread
  // touches. The wake lets a sleeping worker start calling the idle callback at once.
  FHasOnIdle.store(static_cast<bool>(Callback_OnIdle));
  Wake();
}

void TDrawThread::Push(TDrawData* Value) {
  if (!Value) return;
  // Ownership passes to the queue; a null record is ignored. FCount mirrors the queue size so
  // Execute can test it without the lock.
  std::unique_ptr<TDrawData> item(Value);
  std::lock_guard<std::mutex> lk(FCriticalSection);
  FQueue.push_back(std::move(item));
  FCount.store(FQueue.size());
  Wake();
}

void TDrawThread::Draw_Move(TRealPoint rp) {
  // Both pen points jump to rp and pending records are dropped, so the next stroke starts at rp
  // instead of joining the last one.
  std::lock_guard<std::mutex> lk(FCriticalSection);
  FLP = rp;
  FPP = rp;
  FQueue.clear();
  FCount.store(0);
}

void TDrawThread::Clear() {
  std::lock_guard<std::mutex> lk(FCriticalSection);
  FQueue.clear();
  FCount.store(0);
}

void TDrawThread::ThreadMain() {
  try {
    Execute();
  } catch (...) {
  }
  {
    std::lock_guard<std::mutex> lk(FSync->m);
    // Set even when Execute throws, so a WaitFor in progress always ends.
    FSync->finished = true;
  }
  FSync->cv.notify_all();
}

void TDrawThread::Synchronize(const std::function<void()>& Method) {
  const auto st = FSync;
  {
    std::lock_guard<std::mutex> lk(st->m);
    // After cancellation nothing is parked and the worker returns without the call having run.
    if (st->cancelled) return;
    st->pending = Method;
    st->hasPending = true;
  }
  st->cv.notify_all();  // a GUI thread inside WaitFor serves it directly
  // Qt takes ownership of the event and delivers it on the thread of the context object.
  QCoreApplication::postEvent(FSyncContext.get(), new QEvent(ServeEventType()));
  std::unique_lock<std::mutex> lk(st->m);
  // Blocks the worker until the GUI thread has run the call or the pump is cancelled.
  st->cv.wait(lk, [&] { return !st->hasPending || st->cancelled; });
}

void TDrawThread::Execute() {
  using namespace std::chrono_literals;
  while (!Terminated()) {
    try {
      if (FCount.load() > 0) {
        // Each record is a separate synchronised call, so GUI events can run between records.
        Synchronize([this] { ProcessOne(); });
        std::this_thread::yield();
      } else if (FLoop) {
        // In loop mode the worker ends as soon as the queue is empty.
        break;
      } else {
        if (FHasOnIdle.load()) {
          Synchronize([this] {
            if (Callback_OnIdle) Callback_OnIdle();
          });
          std::this_thread::sleep_for(1ms);
        } else {
          // Nothing to call while idle: sleep until a push or the end instead of polling.
          std::unique_lock<std::mutex> lk(FWakeLock);
          // The one-second timeout only bounds the sleep: the loop tests the queue again either
          // way.
          FWake.wait_for(lk, 1s, [this] { return FCount.load() > 0 || Terminated() || FHasOnIdle.load(); });
        }
      }
    } catch (...) {
    }
  }
}

void TDrawThread::ProcessOne() {
  std::unique_ptr<TDrawData> item;
  {
    std::lock_guard<std::mutex> lk(FCriticalSection);
    if (FQueue.empty()) return;
    // The record is taken out under the lock and drawn without it, so Push can go on queueing
    // meanwhile.
    item = std::move(FQueue.front());
    FQueue.pop_front();
    FCount.store(FQueue.size());
  }
  const RDrawData D = item->DrawInfo;
  // Records can come from a stream file: values no canvas produces are dropped
  // instead of being allowed to stall the GUI thread.
  const TRealPoint sp = D.SP, ep = D.EP;
  if (!InReach(sp) || !InReach(ep) || !Sane(sp.r, MaxThickness) || !Sane(ep.r, MaxThickness) ||
      !Sane(D.Thickness, MaxThickness))
    return;
  try {
    switch (D.Tool) {
      // The tool value itself is passed as the stamp kind, which StampAt matches against 1 to 4;
      // any other value stamps nothing.
      case ptPen:
      case ptBrush:
      case ptMarker:
      case ptEraser:
        StrokeTo(D.Tool, D.Color, D.Thickness, ep);
        break;
      // These tools always draw with kind 1, the pen stamp.
      case ptAdjustFigure:
      case ptAccent:
        StrokeTo(1, D.Color, D.Thickness, ep);
        break;
      case ptEraserRect: EraseRectangle(D); break;
      case ptRectangle: DrawRectangle(D); break;
      case ptCircle: DrawEllipse(D); break;
      case ptLine: DrawLine(D); break;
      case ptUnderline: DrawWave(D); break;
      case ptFillrect: FillRectangle(D); break;
      case ptPosition:
        // Moves both pen points without drawing, so the next freehand record starts here.
        FLP = sp;
        FPP = sp;
        break;
      default: break;
    }
  } catch (...) {
  }
}

bool TDrawThread::InReach(const TRealPoint& p) const {
  const float w = FDrawBitmap ? static_cast<float>(FDrawBitmap->Width()) : 0.0f;
  const float h = FDrawBitmap ? static_cast<float>(FDrawBitmap->Height()) : 0.0f;
  // Example: for an 800 x 600 bitmap the margin is 1600, so x may lie in -1600..2400 and y in
  // -1600..2200.
  const float m = std::max({2.0f * w, 2.0f * h, 1024.0f});
  return std::isfinite(p.x) && std::isfinite(p.y) && p.x >= -m && p.x <= w + m && p.y >= -m && p.y <= h + m;
}

void TDrawThread::Dirty(const TRect& r) const {
  if (Callback_Drawing) Callback_Drawing(r);
}

void TDrawThread::PaintPixel(TColor Color, int X, int Y, int Percent) {
  platform::Bitmap32* bmp = FDrawBitmap;
  // Column 0 and row 0 are never painted; the last column and row can be.
  if (!bmp || X < 1 || X > bmp->Width() - 1 || Y < 1 || Y > bmp->Height() - 1 || Percent < 1) return;
  // The colour holds red in its low byte, while the pixel holds blue in its low byte, hence the
  // swapped shifts below.
  const uint32_t nr = Color & 0xFF, ng = (Color >> 8) & 0xFF, nb = (Color >> 16) & 0xFF;
  uint32_t& px = bmp->ScanLine(Y)[X];
  if (!FTransparent) {
    // Example: at 40 % a blue level of 200 mixed with 0 gives 200 x 0.6 = 120. Alpha is kept as it
    // was.
    const float keep = static_cast<float>(100 - Percent), take = static_cast<float>(Percent);
    auto mix = [&](uint32_t oldv, uint32_t newv) -> uint32_t {
      return Trunc255(static_cast<float>(oldv) * keep / 100.0f + static_cast<float>(newv) * take / 100.0f);
    };
    const uint32_t b = mix(px & 0xFF, nb), g = mix((px >> 8) & 0xFF, ng), r = mix((px >> 16) & 0xFF, nr);
    px = (px & 0xFF000000u) | (r << 16) | (g << 8) | b;
  } else {
    // Alpha grows by Percent of 255 and the colour is replaced outright: alpha 100 at 50 % gives
    // 227.
    const uint32_t a = Trunc255(static_cast<float>(px >> 24) + static_cast<float>(Percent) * 255.0f / 100.0f);
    px = (a << 24) | (nr << 16) | (ng << 8) | nb;
  }
}

void TDrawThread::RestorePixel(int X, int Y, int Percent) {
  platform::Bitmap32* bmp = FDrawBitmap;
  if (!bmp || X < 1 || X > bmp->Width() - 1 || Y < 1 || Y > bmp->Height() - 1 || Percent < 1) return;
  uint32_t& px = bmp->ScanLine(Y)[X];
  if (FTransparent) {
    px = 0;
    return;
  }
  const platform::Bitmap32* base = FBaseBitmap;
  if (!base || X >= base->Width() || Y >= base->Height()) return;
  const uint32_t bp = base->Pixel(X, Y);
  // Capping at 100 keeps a step from overshooting the base level.
  const int take = std::min(Percent, 100);
  // Each pass moves at least one level towards the base, never short of it:
  // rounding down would leave a stroke's soft edge a level off for good.
  auto mix = [&](int shift) -> uint32_t {
    const int v = int((px >> shift) & 0xFF), d = int((bp >> shift) & 0xFF) - v;
    // Example: level 100 towards base 200 at 30 % gives (3000 + 99) / 100 = 30, so 130. A gap of 1
    // at any percent closes in one pass, and -1 gives (-30 - 99) / 100 = -1 since division
    // truncates.
    return uint32_t(v + (d * take + (d > 0 ? 99 : -99)) / 100) << shift;
  };
  px = (px & 0xFF000000u) | mix(16) | mix(8) | mix(0);
}

void TDrawThread::StampPen(TColor Color, float W, float X, float Y, float R) {
  // The stamp is centred halfway between the new point and the last stamp centre, which smooths
  // the line.
  const float cx = (X + FLP.x) / 2.0f, cy = (Y + FLP.y) / 2.0f;
  const float M = std::clamp(R, 0.0f, 100.0f);
  int x0 = Near(cx - W - 0.5f), x1 = Near(cx + W + 0.5f), y0 = Near(cy - W - 0.5f), y1 = Near(cy + W + 0.5f);
  if (FDrawBitmap && ClipScan(x0, x1, 1, FDrawBitmap->Width() - 1) && ClipScan(y0, y1, 1, FDrawBitmap->Height() - 1)) {
    for (int py = y0; py <= y1; ++py)
      for (int px = x0; px <= x1; ++px) {
        const float ddx = static_cast<float>(px) - cx, ddy = static_cast<float>(py) - cy;
        // d is the distance as a percentage of the radius W: with W = 4, a pixel 2 away has d = 50
        // and gets min(50, M) percent.
        const float d = std::sqrt(ddx * ddx + ddy * ddy) * 100.0f / W;
        if (d < 100.0f) PaintPixel(Color, px, py, Near(std::min(100.0f - d, M)));
      }
  }
  // The next stamp is halved against this centre.
  FLP = TRealPoint{cx, cy, R};
  Dirty(TRect{Near(cx - W), Near(cy - W), Near(cx + W), Near(cy + W)});
}

void TDrawThread::StampBrush(TColor Color, float /*W*/, float X, float Y, float R) {
  const float cx = (X + FLP.x) / 2.0f, cy = (Y + FLP.y) / 2.0f;
  FLP = TRealPoint{cx, cy, R};
  // R serves as both size and strength. At R >= 1 the radius is R at full strength; below 1 the
  // radius is 1 and the strength is R x 100, so R = 0.5 paints the centre pixel at 50 %.
  const float M = R >= 1.0f ? 100.0f : R * 100.0f;
  const float Q = R >= 1.0f ? R : 1.0f;
  try {
    int x0 = Near(cx - R - 0.5f), x1 = Near(cx + R + 0.5f), y0 = Near(cy - R - 0.5f), y1 = Near(cy + R + 0.5f);
    if (FDrawBitmap && ClipScan(x0, x1, 1, FDrawBitmap->Width() - 1) &&
        ClipScan(y0, y1, 1, FDrawBitmap->Height() - 1)) {
      for (int py = y0; py <= y1; ++py)
        for (int px = x0; px <= x1; ++px) {
          const float ddx = static_cast<float>(px) - cx, ddy = static_cast<float>(py) - cy;
          const float d = std::sqrt(ddx * ddx + ddy * ddy);
          if (d <= Q) PaintPixel(Color, px, py, Near((100.0f - d * 100.0f / Q) * M / 100.0f));
        }
    }
  } catch (...) {
  }
  Dirty(TRect{Near(cx - R), Near(cy - R), Near(cx + R), Near(cy + R)});
}

void TDrawThread::StampMarker(TColor Color, float W, float X, float Y) {
  const float cx = (X + FLP.x) / 2.0f, cy = (Y + FLP.y) / 2.0f;
  // A chisel tip: a 2-wide pen line across a 2W by 3W box, drawn through StrokeSegment, which also
  // flushes that line to the canvas.
  StrokeSegment(1, Color, 2.0f, TRealPoint{cx - W, cy - 1.5f * W, 2.0f}, TRealPoint{cx + W, cy + 1.5f * W, 2.0f});
  FLP = TRealPoint{cx, cy, 2.0f};
  Dirty(TRect{Near(cx - W), Near(cy - 1.5f * W), Near(cx + W), Near(cy + 1.5f * W)});
}

// Unlike the pen, the disc is centred on the given point itself, not on a midpoint, and FLP is
// left as it is.
void TDrawThread::EraseDisc(float W, float X, float Y, float M) {
  int x0 = Near(X - W - 0.5f), x1 = Near(X + W + 0.5f), y0 = Near(Y - W - 0.5f), y1 = Near(Y + W + 0.5f);
  if (FDrawBitmap && ClipScan(x0, x1, 1, FDrawBitmap->Width() - 1) && ClipScan(y0, y1, 1, FDrawBitmap->Height() - 1)) {
    for (int py = y0; py <= y1; ++py)
      for (int px = x0; px <= x1; ++px) {
        const float ddx = static_cast<float>(px) - X, ddy = static_cast<float>(py) - Y;
        const float d = std::sqrt(ddx * ddx + ddy * ddy) * 100.0f / W;
        if (d < 100.0f) RestorePixel(px, py, Near(std::min(100.0f - d, M)));
      }
  }
  Dirty(TRect{Near(X - W), Near(Y - W), Near(X + W), Near(Y + W)});
}

void TDrawThread::StampAt(int Kind, TColor Color, float W, float X, float Y, float R) {
  switch (Kind) {
    case 1: StampPen(Color, W, X, Y, R); break;
    case 2: StampBrush(Color, W, X, Y, R); break;
    case 3: StampMarker(Color, W, X, Y); break;
    case 4: EraseDisc(W, X, Y, 100.0f); break;
    default: break;
  }
}

void TDrawThread::StrokeSegment(int Kind, TColor Color, float W, TRealPoint P0, TRealPoint P1) {
  const float dx = P1.x - P0.x, dy = P1.y - P0.y;
  const float sx = dx > 0 ? 1.0f : -1.0f, sy = dy > 0 ? 1.0f : -1.0f;
  float rstep = 0.0f;
  // The radius, which carries pressure, changes by rstep per pixel step along the major axis.
  // Example: r from 10 to 20 over dx = 10 gives rstep = 1.
  if (P0.r != P1.r) {
    float L;
    if (dy == 0) L = std::fabs(dx);
    else if (dx == 0) L = std::fabs(dy);
    else if (std::fabs(dy / dx) < 1) L = std::fabs(dx);
    else L = std::fabs(dy);
    if (L != 0) {
      rstep = std::fabs(P0.r - P1.r) / L;
      if (P0.r > P1.r) rstep = -rstep;
    }
  }
  StampAt(Kind, Color, W, P0.x, P0.y, P0.r);
  enum { AlongX, AlongY, SlopeX, SlopeY } mode;
  int N;
  float slope = 0.0f;
  if (dy == 0) {
    mode = AlongX;
    // N is the number of one-pixel steps along the major axis. Example: P0 (0,0), P1 (10,4) has a
    // slope of 0.4 < 1, so the mode is SlopeX and N = 10.
    N = Near(std::fabs(dx));
  } else if (dx == 0) {
    mode = AlongY;
    N = Near(std::fabs(dy));
  } else if (std::fabs(dy / dx) < 1) {
    mode = SlopeX;
    slope = dy / dx;
    N = Near(std::fabs(dx));
  } else {
    mode = SlopeY;
    slope = dy / dx;
    N = Near(std::fabs(dy));
  }
  // MaxSegmentSteps bounds the work one segment can cost.
  N = std::min(N, MaxSegmentSteps);
  float x = P0.x, y = P0.y, r = P0.r;
  for (int k = 1; k <= N; ++k) {
    // Stamps fall at P0 and then after steps 1 to N-1, so the point N steps along (P1) is not
    // stamped here.
    if (k > 1) StampAt(Kind, Color, W, x, y, r);
    switch (mode) {
      case AlongX: x += sx; break;
      case AlongY: y += sy; break;
      case SlopeX:
        x += sx;
        y = P0.y + (x - P0.x) * slope;
        break;
      case SlopeY:
        y += sy;
        x = P0.x + (y - P0.y) / slope;
        break;
    }
    r += rstep;
  }
  // Copies the segment's box, widened by the flush margin, to the canvas.
  FlushRect(P0.x, P0.y, P1.x, P1.y);
}

void TDrawThread::StrokeTo(int Kind, TColor Color, float W, TRealPoint EP) {
  // Draws only to the midpoint of FPP and EP, and pressure is averaged too. Example: FPP (0,0)
  // with EP (10,0) draws to (5,0); the same EP again then draws to (7.5,0).
  const TRealPoint M{(FPP.x + EP.x) / 2.0f, (FPP.y + EP.y) / 2.0f, (FPP.r + EP.r) / 2.0f};
  try {
    StrokeSegment(Kind, Color, W, FPP, M);
    FPP = M;
  } catch (...) {
  }
}

void TDrawThread::DrawLine(const RDrawData& D) {
  const TRealPoint sp = D.SP, ep = D.EP;
  // With FLP at sp, the first pen stamp is centred on sp itself.
  FLP = sp;
  // An r of 100 makes each pen stamp full strength at its centre.
  StrokeSegment(1, D.Color, D.Thickness, TRealPoint{sp.x, sp.y, 100.0f}, TRealPoint{ep.x, ep.y, 100.0f});
}

void TDrawThread::DrawRectangle(const RDrawData& D) {
  const TRealPoint sp = D.SP, ep = D.EP;
  FLP = sp;
  const float w = D.Thickness;
  // The four sides run in turn, each starting at the corner where the last one ended.
  StrokeSegment(1, D.Color, w, TRealPoint{sp.x, sp.y, 100.0f}, TRealPoint{ep.x, sp.y, 100.0f});
  StrokeSegment(1, D.Color, w, TRealPoint{ep.x, sp.y, 100.0f}, TRealPoint{ep.x, ep.y, 100.0f});
  StrokeSegment(1, D.Color, w, TRealPoint{ep.x, ep.y, 100.0f}, TRealPoint{sp.x, ep.y, 100.0f});
  StrokeSegment(1, D.Color, w, TRealPoint{sp.x, ep.y, 100.0f}, TRealPoint{sp.x, sp.y, 100.0f});
}

void TDrawThread::FillRectangle(const RDrawData& D) {
  const TRealPoint sp = D.SP, ep = D.EP;
  FLP = sp;
  if (FDrawBitmap) {
    const int W = FDrawBitmap->Width(), H = FDrawBitmap->Height();
    // The rows are the same for every column: collect the ones inside once.
    std::vector<int> rows;
    // Both corners are included, in one-pixel steps; row 0 and column 0 are skipped as in
    // PaintPixel.
    for (float y = std::min(sp.y, ep.y), ymax = std::max(sp.y, ep.y); y <= ymax; y += 1.0f) {
      const int py = Near(y);
      if (py >= 1 && py <= H - 1) rows.push_back(py);
    }
    for (float x = std::min(sp.x, ep.x), xmax = std::max(sp.x, ep.x); x <= xmax; x += 1.0f) {
      const int px = Near(x);
      if (px < 1 || px > W - 1) continue;
      for (int py : rows) PaintPixel(D.Color, px, py, 100);
    }
  }
  FlushRect(sp.x, sp.y, ep.x, ep.y);
}

void TDrawThread::DrawEllipse(const RDrawData& D) {
  const TRealPoint sp = D.SP, ep = D.EP;
  const float cx = (sp.x + ep.x) / 2.0f, cy = (sp.y + ep.y) / 2.0f;
  const float rx = std::fabs(cx - sp.x), ry = std::fabs(cy - sp.y);
  const float t = 2.0f * Pi / 100.0f;
  // k equals 4/3 x tan(t/2), the cubic Bézier handle length for an arc of 2t, which is the 2π/50
  // spacing of the anchors.
  const float k = 4.0f * (1.0f - std::cos(t)) / (3.0f * std::sin(t));
  struct P {
    float x, y;
  };
  std::array<P, 151> e{};
  for (int i = 0; i < 50; ++i) {
    const float a = static_cast<float>(i) * 2.0f * Pi / 50.0f;
    const P A{rx * std::cos(a), ry * std::sin(a)};
    const P h{k * rx * std::sin(a), k * ry * std::cos(a)};
    // Each anchor i sits at 3i, with the point along its tangent after it at 3i+1 and the one
    // before it at 3i-1 (149 for anchor 0). The outline is drawn as straight pieces through them
    // in order.
    e[3 * i] = A;
    e[3 * i + 1] = P{A.x - h.x, A.y + h.y};
    e[i == 0 ? 149 : 3 * i - 1] = P{A.x + h.x, A.y - h.y};
  }
  e[150] = e[0];
  for (P& p : e) {
    p.x += cx;
    p.y += cy;
  }
  FLP = TRealPoint{e[0].x, e[0].y, 100.0f};
  P last = e[0];
  for (int j = 1; j <= 150; ++j) {
    // Points less than a pixel from the last drawn point are skipped, so a small ellipse is drawn
    // with fewer, longer pieces.
    if (std::fabs(e[j].x - last.x) > 1.0f || std::fabs(e[j].y - last.y) > 1.0f) {
      StrokeSegment(1, D.Color, D.Thickness, TRealPoint{last.x, last.y, 100.0f}, TRealPoint{e[j].x, e[j].y, 100.0f});
      last = e[j];
    }
  }
  // The extra piece from the closing point to e[1] overlaps the start so the join has no gap.
  StrokeSegment(1, D.Color, D.Thickness, TRealPoint{e[150].x, e[150].y, 100.0f}, TRealPoint{e[1].x, e[1].y, 100.0f});
}

void TDrawThread::DrawWave(const RDrawData& D) {
  const TRealPoint sp = D.SP, ep = D.EP;
  // The point list holds MaxWavePoints: a wider wave is cut at its right end.
  const int n = std::min(std::abs(Near(sp.x - ep.x)) / 2, MaxWavePoints - 1);
  const float L = sp.x < ep.x ? sp.x : ep.x;
  std::vector<TRealPoint> pts(static_cast<size_t>(n) + 1);
  for (int i = 0; i <= n; ++i)
    pts[i] = TRealPoint{L + 2.0f * static_cast<float>(i),
                        sp.y + 2.0f * std::sin(static_cast<float>(i) * 2.0f * Pi / 10.0f), 100.0f};
  FLP = sp;
  for (int i = 1; i <= n; ++i) {
    try {
      StrokeSegment(1, D.Color, D.Thickness, pts[i - 1], pts[i]);
    } catch (...) {
    }
  }
}

void TDrawThread::EraseRectangle(const RDrawData& D) {
  const TRealPoint sp = D.SP, ep = D.EP;
  FLP = sp;
  const TRect r{Near(sp.x), Near(sp.y), Near(ep.x), Near(ep.y)};
  if (!FDrawBitmap) return;
  // Opaque: the background pixels under the rectangle are copied back. Transparent: pixels are set
  // to 0 from the start corner up to one pixel short of the end corner.
  if (!FTransparent) {
    // Source and destination mirror alike, so an inverted rectangle copies the same pixels.
    TRect n{std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right),
            std::max(r.Top, r.Bottom)};
    // Without a separate background nothing is restored, but the area is still flushed.
    if (FBaseBitmap && FBaseBitmap != FDrawBitmap) {
      n = ClipRect(n, std::min(FDrawBitmap->Width(), FBaseBitmap->Width()),
                   std::min(FDrawBitmap->Height(), FBaseBitmap->Height()));
      // A rectangle beside the bitmap clips to a negative width.
      if (n.Right > n.Left)
        for (int y = n.Top; y < n.Bottom; ++y)
          std::memcpy(FDrawBitmap->ScanLine(y) + n.Left, FBaseBitmap->ScanLine(y) + n.Left,
                      size_t(n.Right - n.Left) * 4);
    }
    FlushRect(static_cast<float>(r.Left), static_cast<float>(r.Top), static_cast<float>(r.Right),
              static_cast<float>(r.Bottom));
  } else {
    // The end is clipped to the bitmap's last row and column, and a start below 0 is raised to 0.
    const int yEnd = std::min(Near(ep.y - 1.0f), FDrawBitmap->Height() - 1);
    const int xEnd = std::min(Near(ep.x - 1.0f), FDrawBitmap->Width() - 1);
    for (int y = std::max(r.Top, 0); y <= yEnd; ++y)
      for (int x = std::max(r.Left, 0); x <= xEnd; ++x) FDrawBitmap->ScanLine(y)[x] = 0;
    Dirty(r);
  }
}

void TDrawThread::FlushRect(float X0, float Y0, float X1, float Y1) {
  if (!FCanvas || !FDrawBitmap) return;
  // Adds 10 pixels on each side. Example: (5,5)-(20,8) becomes (-5,-5,30,18), which the clip below
  // turns into (0,0,30,18).
  TRect r{Near(std::min(X0, X1)) - 10, Near(std::min(Y0, Y1)) - 10, Near(std::max(X0, X1)) + 10,
          Near(std::max(Y0, Y1)) + 10};
  r = ClipRect(r, FDrawBitmap->Width(), FDrawBitmap->Height());
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  FCanvas->CopyRect(r, *FDrawBitmap);
}
