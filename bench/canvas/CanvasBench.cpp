// The drawing canvas's hot paths against anchors measured in the same run:
// a press at 300 % against one memcpy of the zoomed picture (interleaved
// round by round), pen strokes from the first record to the last pixel on
// the widget, one pen record against a plain antialiased QPainter line, and
// one blink step with its repaint.
#include "bench/Goals.h"
#include "canvas/u_EDrawCanvas.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sched.h>
#include <string>
#include <vector>

namespace {

constexpr int kW = 1920, kH = 1080;

struct Board {
  QWidget viewport;
  std::unique_ptr<TDrawCanvas> canvas;
  Board(int zoom, bool shown) {
    viewport.resize(kW, kH);
    canvas = std::make_unique<TDrawCanvas>(&viewport, kW, kH, true, QImage::Format_ARGB32, false);
    QImage pic(kW, kH, QImage::Format_RGB32);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) pic.setPixel(x, y, qRgb(x & 255, y & 255, (x ^ y) & 255));
    canvas->SetBackGround(pic, true);
    if (zoom != 100) canvas->SetZoom(zoom);
    if (shown) {
      viewport.show();
      QCoreApplication::processEvents();
    }
  }
  // Serves the pump's synchronised calls until its queue is empty, sleeping
  // in the event loop between them as the program's GUI thread does. The
  // queue only empties inside a served call, so no wake-up can be missed.
  void RunPump() {
    while (!canvas->DrawThread().Completed()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
};

// A press at 300 % and one memcpy of the 300 % picture, back to back in
// every round, so both meet the same load and the same cache state.
TRoundRatios gPress;
void BM_PressAgainstMemcpy300(benchmark::State& state) {
  Board b(300, false);
  const size_t n = size_t(kW * 3) * size_t(kH * 3);
  std::vector<uint32_t> from(n, 1), to(n, 2);
  int i = 0;
  for (auto _ : state)
    gPress.Round(
        [&] {
          b.canvas->FOnMouseDown(nullptr, mbLeft, ssLeft, 100 + (i++ & 63), 100, nullptr);
          benchmark::DoNotOptimize(b.canvas->BackBuffer().Bits());
        },
        [&] {
          std::memcpy(to.data(), from.data(), n * 4);
          benchmark::DoNotOptimize(to.data());
          benchmark::ClobberMemory();
        });
  state.counters["ratio_min"] = gPress.Min();
  state.counters["ratio_median"] = gPress.Median();
}

// Press, 100 moves and release as the mouse sends them; the pump thread
// draws every record through the GUI thread, then the widget is repainted.
void BM_Stroke100(benchmark::State& state) {
  Board b(int(state.range(0)), true);
  b.canvas->SetPenWidth(float(state.range(1)));
  const int y0 = 300;
  int round = 0;
  for (auto _ : state) {
    const int y = y0 + (round++ % 20) * 10;
    b.canvas->FOnMouseDown(nullptr, mbLeft, ssLeft, 100, y, nullptr);
    for (int k = 1; k <= 100; ++k)
      b.canvas->FOnMouseMove(nullptr, ssLeft, 100 + k * 12, y + (k % 7), nullptr);
    b.canvas->FOnMouseUp(nullptr, mbLeft, ssLeft, 1300, y, nullptr);
    b.RunPump();
    b.canvas->repaint();
  }
  state.counters["per_record_us"] =
      benchmark::Counter(102, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
                         benchmark::Counter::kIs1000);
}

// One record through the pump and onto the screen at 300 %.
void BM_OneRecordOnScreen300(benchmark::State& state) {
  Board b(300, true);
  b.canvas->SetPenWidth(11);
  b.canvas->FOnMouseDown(nullptr, mbLeft, ssLeft, 300, 600, nullptr);
  int x = 300;
  for (auto _ : state) {
    x = x >= 5000 ? 300 : x + 40;
    b.canvas->FOnMouseMove(nullptr, ssLeft, x, 600, nullptr);
    b.RunPump();
    b.canvas->repaint();
  }
}

// One pen record whose segment is 30 pixels long (the record's end point
// is 60 pixels away; the pen draws half a step behind).
void BM_PenRecord(benchmark::State& state) {
  const float w = float(state.range(0));
  Board b(100, false);
  int i = 0;
  for (auto _ : state) {
    const float y = float(100 + (i++ % 800));
    b.canvas->DrawThread().Draw_Move(TRealPoint{100, y, 100});
    auto* d = new TDrawData;
    d->DrawInfo = RDrawData{ptPen, 0x0000FF, w, {}, {160, y, 100}, 0};
    b.canvas->DrawThread().Push(d);
    b.canvas->DrawThread().Drain();
  }
}

// The same line with QPainter: width 2 W (the pen stamp's radius is W), antialiased.
void BM_QPainterLine(benchmark::State& state) {
  const qreal w = qreal(state.range(0));
  QImage img(kW, kH, QImage::Format_ARGB32);
  img.fill(Qt::white);
  int i = 0;
  for (auto _ : state) {
    const qreal y = 100 + (i++ % 800);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 0, 0), 2 * w, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(100, y), QPointF(130, y));
  }
}

void BM_BlinkStep(benchmark::State& state) {
  Board b(100, true);
  auto* layer = b.canvas->Layers().Add<TBlinkBitmaplayer>();
  layer->BlinkThread().Terminate();  // stepped by hand here
  layer->Bitmap.SetSize(kW, kH);
  layer->Bitmap.Clear(0);
  for (int y = 400; y < 700; ++y)
    for (int x = 0; x < kW; ++x) layer->Bitmap.SetPixel(x, y, 0xFFFF0000u);
  layer->SetLocation({0, 0, float(kW), float(kH)});
  for (auto _ : state) {
    layer->BlinkThread().BlinkStep();
    b.canvas->repaint();
  }
}

BENCHMARK(BM_PressAgainstMemcpy300)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Stroke100)->Args({100, 3})->Args({300, 3})->Args({300, 11})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneRecordOnScreen300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PenRecord)->Arg(3)->Arg(11)->Arg(15)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QPainterLine)->Arg(3)->Arg(11)->Arg(15)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlinkStep)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
  std::map<std::string, double> Times;  // nanoseconds per iteration
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred)
        Times[r.benchmark_name()] = r.real_accumulated_time / double(r.iterations) * 1e9;
    ConsoleReporter::ReportRuns(runs);
  }
  double Get(const std::string& n) const {
    const auto it = Times.find(n);
    return it == Times.end() ? 0 : it->second;
  }
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  u_ECanvasDefine_Init();
  benchmark::Initialize(&argc, argv);
  RatioReporter r;
  benchmark::RunSpecifiedBenchmarks(&r);
  cpu_set_t cpus;
  const int cores = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
  std::printf("\n");
  if (gPress.Rounds() > 0) {
    // The median is the goal's figure: one round whose memcpy alone was
    // pre-empted drags the minimum down, whatever the press cost.
    ReportAtMost("canvas: press at 300 % / memcpy of the 300 % picture, median", gPress.Median(), 1.5);
    ReportFigure("canvas: press at 300 % / memcpy, min of rounds", gPress.Min());
    ReportFigure("canvas: press at 300 % / memcpy, fastest / fastest", gPress.BestA() / gPress.BestB());
  }
  for (const char* s : {"100/3", "300/3", "300/11"})
    if (const double t = r.Get(std::string("BM_Stroke100/") + s); t > 0)
      ReportAtMost("canvas: stroke record, zoom/width " + std::string(s) + ", " + std::to_string(cores) + " cores",
                   t / 102 / 1e6, 1, "ms");
  if (const double t = r.Get("BM_OneRecordOnScreen300"); t > 0)
    ReportAtMost("canvas: one record on screen at 300 %, " + std::to_string(cores) + " cores", t / 1e6, 16.7, "ms");
  for (const char* w : {"3", "11", "15"})
    if (const double q = r.Get(std::string("BM_QPainterLine/") + w); q > 0)
      ReportFigure(std::string("canvas: pen record / QPainter line, width ") + w,
                   r.Get(std::string("BM_PenRecord/") + w) / q);
  if (const double t = r.Get("BM_BlinkStep"); t > 0)
    ReportAtMost("canvas: blink step with repaint at 1920x1080", t / 1e6, 5, "ms");
  benchmark::Shutdown();
  u_ECanvasDefine_Fini();
  return 0;
}
