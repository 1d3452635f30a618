// The live view's GUI-thread work per frame (copy, the turned thumbnail and
// painting the window with the picture turned) at 90 and 270 degrees
// against the same work at 0 degrees, and against a plain copy of the frame
// (memory bandwidth) and libyuv's ARGBRotate of it, all in the same run.
#include "bench/BestTimes.h"
#include "bench/Goals.h"
#include "capture/u_video.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <libyuv/rotate_argb.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kScreenW = 1920, kScreenH = 1080;

TvxBitmap TestFrame(int w, int h) {
  TvxBitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.SetPixel(x, y, 0xFF000000u | uint32_t((x * 7) & 0xFF) << 16 | uint32_t((y * 5) & 0xFF) << 8 | uint32_t((x ^ y) & 0xFF));
  return b;
}

// The rotation anchor reads and writes rows padded by 64 pixels: at a
// power-of-two width (2048 pixels, 8192 bytes) every row of a column maps to
// the same cache sets, which makes ARGBRotate several times slower per pixel
// than at 1920 and would flatter whatever is compared against it.
constexpr int kAnchorPad = 64;

void BM_ARGBRotate90(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  const TvxBitmap frame = TestFrame(w, h);
  const int srcStride = (w + kAnchorPad) * 4, dstStride = (h + kAnchorPad) * 4;
  std::vector<uint8_t> src(size_t(srcStride) * h), dst(size_t(dstStride) * w);
  for (int y = 0; y < h; ++y)
    std::memcpy(src.data() + size_t(y) * srcStride, frame.Bits() + size_t(y) * w, size_t(w) * 4);
  for (auto _ : state) {
    libyuv::ARGBRotate(src.data(), srcStride, dst.data(), dstStride, w, h, libyuv::kRotate90);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
}

// One live view as the benchmark drives it: a frame of w x h, shown at the
// given zoom and turn, centred in a 1920 x 1080 window.
struct TFrameRig {
  TVideoForm form;
  TvxBitmap frame;
  QImage screen{kScreenW, kScreenH, QImage::Format_RGB32};
  long thumbs = 0;
  TFrameRig(int w, int h, float zoom, float angle) : frame(TestFrame(w, h)) {
    form.GridShape()->SetVisible(false);
    form.resize(kScreenW, kScreenH);
    form.SetDualScreen(false);
    form.SetRotateAngle(angle);
    form.SetNavigationWidth(64);
    form.Callback_Navigation = [this](const TvxBitmap& b, TexRect, TexRect) { thumbs += b.Width(); };
    form.ImgFrame->SetSize(w, h);
    form.DSVideo()->FirstFrameFlag = true;
    form.DSVideoFrame(form.DSVideo(), &frame);  // centres the picture
    form.SetZoom(zoom);                          // about (0, 0): centre again
    form.ImgFrame->SetPosition((form.LayoutFrame->Width() - w * zoom) / 2,
                               (form.LayoutFrame->Height() - h * zoom) / 2);
  }
  // One frame as the capture component hands it over, then one paint of the
  // whole window, as the next screen update does.
  void Run() {
    form.DSVideoFrame(form.DSVideo(), &frame);
    QPainter p(&screen);
    form.vxScene->Model().Paint(p);
    p.end();
    benchmark::DoNotOptimize(screen.constBits());
    benchmark::ClobberMemory();
  }
};

void BM_FrameWork(benchmark::State& state) {
  TFrameRig rig(int(state.range(0)), int(state.range(1)), float(state.range(2)) / 100, float(state.range(3)));
  for (auto _ : state) rig.Run();
  if (rig.thumbs == 0) state.SkipWithError("no navigation report");
}

// The same work at 0, 90 and 270 degrees and a plain copy of the frame, back
// to back in every iteration and each timed on its own, so load from other
// processes hits all alike; the ratios come from the fastest time of each.
void BM_TurnedAgainstUnturned(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  const float zoom = float(state.range(2)) / 100;
  TFrameRig at0(w, h, zoom, 0), at90(w, h, zoom, 90), at270(w, h, zoom, 270);
  TvxBitmap copy;
  TBestTimes<4> best;
  for (auto _ : state) {
    best.Time(0, [&] { at0.Run(); });
    best.Time(1, [&] { at90.Run(); });
    best.Time(2, [&] { at270.Run(); });
    best.Time(3, [&] {
      copy.Assign(at0.frame);
      benchmark::DoNotOptimize(copy.Bits());
      benchmark::ClobberMemory();
    });
  }
  state.counters["r90"] = best[1] / best[0];
  state.counters["r270"] = best[2] / best[0];
  state.counters["r0_copy"] = best[0] / best[3];
  state.counters["r90_copy"] = best[1] / best[3];
  state.counters["r270_copy"] = best[2] / best[3];
}

// The frame's parts alone, for reading the whole.
void BM_FrameCopy(benchmark::State& state) {
  const TvxBitmap src = TestFrame(int(state.range(0)), int(state.range(1)));
  TvxBitmap dst;
  for (auto _ : state) {
    dst.Assign(src);
    benchmark::DoNotOptimize(dst.Bits());
  }
}

void BM_Thumbnail(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  const TvxBitmap src = TestFrame(w, h);
  TvxBitmap thumb, turned;
  for (auto _ : state) {
    ScaleBitmap(src, 64, int(std::lrint(double(h) / w * 64)), thumb);
    RotateBitmap(thumb, 90, turned);
    benchmark::DoNotOptimize(turned.Bits());
  }
}

// The fastest of several runs: the machine is shared, and interference only ever adds time.
double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({2048, 1536})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)
      ->ComputeStatistics("min", Fastest);
}
// Zoom in percent, then the turn in degrees.
const int kZooms[] = {100, 10, 400};
const int kAngles[] = {0, 90, 270};
void SizesAndZooms(benchmark::internal::Benchmark* b) {
  for (int z : kZooms)
    for (int a : kAngles) b->Args({2048, 1536, z, a})->Args({1920, 1080, z, a});
  b->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->ComputeStatistics("min", Fastest);
}

BENCHMARK(BM_ARGBRotate90)->Apply(Sizes);
BENCHMARK(BM_FrameWork)->Apply(SizesAndZooms);
BENCHMARK(BM_TurnedAgainstUnturned)
    ->Args({2048, 1536, 100})->Args({2048, 1536, 10})->Args({1920, 1080, 100})->Args({1920, 1080, 10})
    ->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FrameCopy)->Apply(Sizes);
BENCHMARK(BM_Thumbnail)->Apply(Sizes);

// Keeps each run's time per iteration so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  std::map<std::string, double> Times;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "min" && !r.error_occurred)
        Times[r.run_name.function_name + "/" + r.run_name.args] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qunsetenv("LUMIDESK_SYNTHETIC_CAMERA");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto time = [&](const std::string& name) {
    const auto it = reporter.Times.find(name);
    return it == reporter.Times.end() ? 0.0 : it->second;
  };
  std::printf("\nPer-frame GUI work, fastest of 5 runs, against the same work unturned (goal), a plain frame\n"
              "copy and ARGBRotate of the frame with rows padded by %d pixels\n", kAnchorPad);
  for (const char* size : {"2048/1536", "1920/1080"}) {
    const double copy = time(std::string("BM_FrameCopy/") + size);
    const double rotate = time(std::string("BM_ARGBRotate90/") + size);
    for (int z : kZooms) {
      const std::string base = std::string("BM_FrameWork/") + size + "/" + std::to_string(z) + "/";
      const double at0 = time(base + "0");
      if (at0 <= 0 || copy <= 0 || rotate <= 0) continue;
      for (int a : kAngles) {
        const double t = time(base + std::to_string(a));
        char what[96];
        std::snprintf(what, sizeof what, "live view: %s zoom %.2f, %d degrees", size, z / 100.0, a);
        if (a != 0) ReportAtMost(std::string(what) + ", turned / unturned", t / at0, 1.2);
        ReportFigure(std::string(what) + ", / frame copy", t / copy);
        ReportFigure(std::string(what) + ", / padded ARGBRotate", t / rotate);
      }
    }
  }
  benchmark::Shutdown();
  return 0;
}
