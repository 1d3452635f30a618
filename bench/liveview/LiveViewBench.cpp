// The live view's GUI-thread work per frame (copy, the turned thumbnail and
// painting the window with the picture turned by 90 degrees) against
// libyuv's ARGBRotate of the same frame alone, measured in the same run.
#include "capture/u_video.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <libyuv/rotate_argb.h>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kScreenW = 1920, kScreenH = 1080;

TvxBitmap TestFrame(int w, int h) {
  TvxBitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.SetPixel(x, y, 0xFF000000u | uint32_t((x * 7) & 0xFF) << 16 | uint32_t((y * 5) & 0xFF) << 8 | uint32_t((x ^ y) & 0xFF));
  return b;
}

void BM_ARGBRotate90(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  const TvxBitmap src = TestFrame(w, h);
  TvxBitmap dst(h, w);
  for (auto _ : state) {
    libyuv::ARGBRotate(reinterpret_cast<const uint8_t*>(src.Bits()), src.StrideBytes(),
                       reinterpret_cast<uint8_t*>(dst.Bits()), dst.StrideBytes(), w, h, libyuv::kRotate90);
    benchmark::DoNotOptimize(dst.Bits());
    benchmark::ClobberMemory();
  }
}

// One frame as the capture component hands it over, then one paint of the
// whole window, as the next screen update does.
void BM_FrameWork(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  const float zoom = float(state.range(2));
  TVideoForm form;
  form.GridShape()->SetVisible(false);
  form.resize(kScreenW, kScreenH);
  form.SetDualScreen(false);
  form.SetRotateAngle(90);
  form.SetNavigationWidth(64);
  long thumbs = 0;
  form.Callback_Navigation = [&](const TvxBitmap& b, TexRect, TexRect) { thumbs += b.Width(); };
  form.ImgFrame->SetSize(w, h);
  TvxBitmap frame = TestFrame(w, h);
  form.DSVideo()->FirstFrameFlag = true;
  form.DSVideoFrame(form.DSVideo(), &frame);  // centres the picture
  form.SetZoom(zoom);                          // about (0, 0): centre again
  form.ImgFrame->SetPosition((form.LayoutFrame->Width() - w * zoom) / 2, (form.LayoutFrame->Height() - h * zoom) / 2);
  QImage screen(kScreenW, kScreenH, QImage::Format_RGB32);
  for (auto _ : state) {
    form.DSVideoFrame(form.DSVideo(), &frame);
    QPainter p(&screen);
    form.vxScene->Model().Paint(p);
    p.end();
    benchmark::DoNotOptimize(screen.constBits());
    benchmark::ClobberMemory();
  }
  if (thumbs == 0) state.SkipWithError("no navigation report");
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

void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({2048, 1536})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
}
void SizesAndZooms(benchmark::internal::Benchmark* b) {
  for (int z : {1, 4}) b->Args({2048, 1536, z})->Args({1920, 1080, z});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ARGBRotate90)->Apply(Sizes);
BENCHMARK(BM_FrameWork)->Apply(SizesAndZooms);
BENCHMARK(BM_FrameCopy)->Apply(Sizes);
BENCHMARK(BM_Thumbnail)->Apply(Sizes);

// Keeps each run's time per iteration so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  std::map<std::string, double> Times;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred) Times[r.benchmark_name()] = r.GetAdjustedRealTime();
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
  std::printf("\nPer-frame GUI work / ARGBRotate of the same frame (goal: at most 1.5)\n");
  for (const char* size : {"2048/1536", "1920/1080"}) {
    const auto rotate = reporter.Times.find(std::string("BM_ARGBRotate90/") + size);
    if (rotate == reporter.Times.end()) continue;
    for (const char* zoom : {"1", "4"}) {
      const auto work = reporter.Times.find(std::string("BM_FrameWork/") + size + "/" + zoom);
      if (work == reporter.Times.end()) continue;
      std::printf("  %s zoom %s: %.2f\n", size, zoom, work->second / rotate->second);
    }
  }
  benchmark::Shutdown();
  return 0;
}
