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

// A frame of the project's own layout copied into rows padded by kAnchorPad.
struct TPaddedFrame {
  int Stride;
  std::vector<uint8_t> Bytes;
  TPaddedFrame(const TvxBitmap& frame) : Stride((frame.Width() + kAnchorPad) * 4), Bytes(size_t(Stride) * frame.Height()) {
    for (int y = 0; y < frame.Height(); ++y)
      std::memcpy(Bytes.data() + size_t(y) * Stride, frame.Bits() + size_t(y) * frame.Width(), size_t(frame.Width()) * 4);
  }
};

void BM_ARGBRotate90(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  const TPaddedFrame src(TestFrame(w, h));
  const int dstStride = (h + kAnchorPad) * 4;
  std::vector<uint8_t> dst(size_t(dstStride) * w);
  for (auto _ : state) {
    libyuv::ARGBRotate(src.Bytes.data(), src.Stride, dst.data(), dstStride, w, h, libyuv::kRotate90);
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

// Interleaved figures of each size and zoom, for the goal table.
struct TTurnFigures {
  double r90, r270, at0_copy, at90_copy, at90_rotate, at270_rotate;
};
std::map<std::string, TTurnFigures> gTurns;

// The same work at 0, 90 and 270 degrees, a plain copy of the frame and the
// padded ARGBRotate of it, back to back in every iteration and each timed on
// its own, so load from other processes hits all alike; the ratios come from
// the fastest time of each.
void BM_TurnedAgainstUnturned(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  const float zoom = float(state.range(2)) / 100;
  TFrameRig at0(w, h, zoom, 0), at90(w, h, zoom, 90), at270(w, h, zoom, 270);
  TvxBitmap copy;
  const TPaddedFrame src(at0.frame);
  std::vector<uint8_t> turned(size_t(h + kAnchorPad) * 4 * w);
  TBestTimes<5> best;
  for (auto _ : state) {
    best.Time(0, [&] { at0.Run(); });
    best.Time(1, [&] { at90.Run(); });
    best.Time(2, [&] { at270.Run(); });
    best.Time(3, [&] {
      copy.Assign(at0.frame);
      benchmark::DoNotOptimize(copy.Bits());
      benchmark::ClobberMemory();
    });
    best.Time(4, [&] {
      libyuv::ARGBRotate(src.Bytes.data(), src.Stride, turned.data(), (h + kAnchorPad) * 4, w, h, libyuv::kRotate90);
      benchmark::DoNotOptimize(turned.data());
      benchmark::ClobberMemory();
    });
  }
  const TTurnFigures f{best[1] / best[0], best[2] / best[0], best[0] / best[3],
                       best[1] / best[3], best[1] / best[4], best[2] / best[4]};
  gTurns[std::to_string(w) + "x" + std::to_string(h) + " zoom " + std::to_string(state.range(2)) + " %"] = f;
  state.counters["r90"] = f.r90;
  state.counters["r270"] = f.r270;
  state.counters["r90_rotate"] = f.at90_rotate;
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

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qunsetenv("LUMIDESK_SYNTHETIC_CAMERA");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\nPer-frame GUI work, interleaved runs: turned / unturned (the goal), against a plain frame copy\n"
              "and against ARGBRotate of the frame with rows padded by %d pixels\n", kAnchorPad);
  for (const auto& [what, f] : gTurns) {
    ReportAtMost("live view: " + what + ", 90 degrees / unturned", f.r90, 1.2);
    ReportAtMost("live view: " + what + ", 270 degrees / unturned", f.r270, 1.2);
    ReportFigure("live view: " + what + ", unturned / frame copy", f.at0_copy);
    ReportFigure("live view: " + what + ", 90 degrees / frame copy", f.at90_copy);
    ReportFigure("live view: " + what + ", 90 degrees / padded ARGBRotate", f.at90_rotate);
    ReportFigure("live view: " + what + ", 270 degrees / padded ARGBRotate", f.at270_rotate);
  }
  benchmark::Shutdown();
  return 0;
}
