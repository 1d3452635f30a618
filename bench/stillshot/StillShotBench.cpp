// A still shot as the program takes it (the capture component's snapshot
// copy of the frame, then the live view's copy, quarter turn, encode by the
// extension, density patch) against libyuv's ARGBRotate plus TurboJPEG's
// in-process compression of the same pixels at the same quality, written to
// the same folder; BMP and PNG beside it. The anchor's rows are padded by 64
// pixels: unpadded, a 2048-pixel row (8192 bytes) sends every row of a
// column to the same cache sets and makes ARGBRotate several times slower. Each iteration runs every kind of
// work back to back, each timed on its own, so load from other processes
// hits all alike; the ratios come from the fastest time of each.
#include "bench/BestTimes.h"
#include "bench/Goals.h"
#include "capture/u_video.h"
#include "common/u_Config.h"
#include "common/u_FileNames.h"
#include "common/u_common.h"
#include "platform/codecs/Codecs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <libyuv/rotate_argb.h>
#include <map>
#include <string>
#include <vector>
#include <turbojpeg.h>

namespace {

QString gFolder;
constexpr int kAnchorPad = 64;
std::map<std::string, double> gRatios;  // "w/h" -> our JPEG still shot / anchor

// A document-like frame: paper with dark strokes, so the encoders see real detail.
TvxBitmap TestFrame(int w, int h) {
  TvxBitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool ink = ((y / 9) % 3 == 0) && ((x * 7 + y * 3) % 23 < 9);
      const uint32_t g = ink ? 0x30 : 0xEE - ((x ^ y) & 7);
      b.SetPixel(x, y, 0xFF000000u | g << 16 | (g - (ink ? 0 : 3)) << 8 | (g - (ink ? 0 : 10)));
    }
  return b;
}

void BM_StillShot(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  const TvxBitmap frame = TestFrame(w, h);
  TvxBitmap snapshot;
  Config->DefaultConfig.SavePath = gFolder;
  Config->DefaultConfig.DefaultRotation = rvRotate90;
  TVideoForm form;
  QString written;
  form.OnStillShotCallBack = [&](QObject*, const QString& f) { written = f; };

  // The yardstick: the same turn and quality, TurboJPEG in memory, then one write.
  tjhandle tj = tjInitCompress();
  const int srcStride = (w + kAnchorPad) * 4, dstStride = (h + kAnchorPad) * 4;
  std::vector<uint8_t> padded(size_t(srcStride) * h), turned(size_t(dstStride) * w);
  for (int y = 0; y < h; ++y)
    std::memcpy(padded.data() + size_t(y) * srcStride, frame.Bits() + size_t(y) * w, size_t(w) * 4);
  const QString tjName = gFolder + "/yardstick.jpg";

  auto ours = [&](TCaptureFormat f) {
    Config->DefaultConfig.SaveImageFormat = f;
    form.StillShot(false);
    snapshot.Assign(frame);  // what the capture thread copies for a snapshot
    form.StillShotCompleted(form.DSVideo(), &snapshot);
    QFile::remove(written);
  };
  auto yardstick = [&] {
    libyuv::ARGBRotate(padded.data(), srcStride, turned.data(), dstStride, w, h, libyuv::kRotate90);
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(tj, turned.data(), h, dstStride, w, TJPF_BGRX, &jpeg, &size, TJSAMP_420,
                platform::kDefaultJpegQuality, 0);
    FILE* f = std::fopen(QFile::encodeName(tjName).constData(), "wb");
    std::fwrite(jpeg, 1, size, f);
    std::fclose(f);
    tjFree(jpeg);
    QFile::remove(tjName);
  };

  TBestTimes<4> best;
  for (auto _ : state) {
    best.Time(0, [&] { ours(cfJPG); });
    best.Time(1, yardstick);
    best.Time(2, [&] { ours(cfBMP); });
    best.Time(3, [&] { ours(cfPNG); });
  }
  tjDestroy(tj);
  state.counters["jpg_ms"] = best[0] * 1e3;
  state.counters["yardstick_ms"] = best[1] * 1e3;
  state.counters["ratio"] = best[0] / best[1];
  gRatios[std::to_string(w) + "x" + std::to_string(h)] = best[0] / best[1];
  state.counters["bmp_ms"] = best[2] * 1e3;
  state.counters["png_ms"] = best[3] * 1e3;
}
BENCHMARK(BM_StillShot)->Args({1280, 720})->Args({1600, 1200})->Args({2048, 1536})->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qunsetenv("LUMIDESK_SYNTHETIC_CAMERA");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  gFolder = dir.path();
  AppPath = gFolder + "/";
  u_Config_Init();
  SetNowHandler([] { return QDateTime(QDate(2026, 12, 12), QTime(12, 0, 0)); });
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  u_Config_Fini();
  std::printf("\nratio = our JPEG still shot, snapshot copy included / (ARGBRotate with rows padded by %d pixels"
              " + TurboJPEG + write)\n", kAnchorPad);
  for (const auto& [size, ratio] : gRatios) ReportAtMost("still shot: JPEG at " + size + " / anchor", ratio, 1.2);
  return 0;
}
