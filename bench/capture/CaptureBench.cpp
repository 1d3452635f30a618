// Per-frame work of the capture component's streaming thread against
// libyuv's conversion alone and a plain copy of the 32-bit frame.
#include "capture/unitDShow.h"

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libyuv.h>
#include <map>
#include <new>
#include <string>

namespace {
// Counts every call to the replaced global operator new. Relaxed ordering suffices because only
// before and after totals are read, and other threads may allocate meanwhile.
std::atomic<long> gAllocations{0};
}

// A zero-byte request becomes 1 byte so a distinct pointer comes back. Failure throws
// std::bad_alloc as the standard requires. The default array forms forward here, so array
// allocations are counted too.
void* operator new(size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Both deletes free with std::free, matching the std::malloc above.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

using platform::dshow::ICaptureBackend;

// A backend that lists no devices and opens none, so TDSVideo can be built without hardware and be
// fed frames by hand.
class NoDevices final : public ICaptureBackend {
public:
  std::vector<platform::dshow::TDeviceInfo> VideoDevices() override { return {}; }
  std::unique_ptr<platform::dshow::IVideoDevice> OpenVideoDevice(const platform::dshow::TDeviceInfo&) override {
    return nullptr;
  }
  std::vector<platform::dshow::TDeviceInfo> AudioDevices() override { return {}; }
  std::unique_ptr<platform::dshow::IAudioDevice> OpenAudioDevice(const platform::dshow::TDeviceInfo&) override {
    return nullptr;
  }
};

// YUY2 takes 2 bytes a pixel, so 1280x720 gives 1,843,200 bytes. A linear congruential generator
// with a fixed seed fills it with its top byte, so every run sees the same noisy frame.
std::vector<uint8_t> Yuy2Frame(int w, int h) {
  std::vector<uint8_t> f(static_cast<size_t>(w) * 2 * h);
  uint32_t x = 12345;
  for (auto& b : f) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(x >> 24);
  }
  return f;
}

void PerFrame(benchmark::State& state, bool negative) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const std::vector<uint8_t> frame = Yuy2Frame(w, h);
  TDSVideo video(nullptr, std::make_shared<NoDevices>());
  video.SetVideoInvert(negative);
  auto* wnd = video.findChild<TDShowVideoWnd*>();
  const platform::dshow::TFrameBuffer buffer{frame.data(), frame.size(), w, h, w * 2, 0};
  // The first frame shapes the picture; later ones must not allocate.
  video.SampleGrabberBuffer(0, buffer);
  video.FlushFrame();
  // The message posted for the warm-up frame is dropped too, so the timed loop starts with an
  // empty queue.
  QCoreApplication::removePostedEvents(wnd);
  // The baseline is taken after the warm-up, so only allocations made by the timed frames count.
  const long before = gAllocations.load();
  for (auto _ : state) {
    video.SampleGrabberBuffer(0, buffer);
    video.FlushFrame();
    QCoreApplication::removePostedEvents(wnd);  // stands for the GUI thread taking the message
  }
  // Allocations per frame: 0 when no timed frame allocates, and 2000 allocations over 1000
  // iterations read as 2.
  state.counters["allocs_per_frame"] =
      static_cast<double>(gAllocations.load() - before) / static_cast<double>(state.iterations());
}

void BM_PerFrame(benchmark::State& state) { PerFrame(state, false); }
void BM_PerFrameNegative(benchmark::State& state) { PerFrame(state, true); }

// libyuv's conversion alone, with source rows w * 2 bytes and destination rows w * 4 bytes.
void BM_YUY2ToARGB(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const std::vector<uint8_t> frame = Yuy2Frame(w, h);
  std::vector<uint32_t> argb(static_cast<size_t>(w) * h);
  for (auto _ : state) {
    libyuv::YUY2ToARGB(frame.data(), w * 2, reinterpret_cast<uint8_t*>(argb.data()), w * 4, w, h);
    benchmark::DoNotOptimize(argb.data());
  }
}

// A plain copy of one 32-bit frame, the floor any per-frame work must at least pay.
void BM_Copy32(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  std::vector<uint32_t> a(static_cast<size_t>(w) * h, 0x12345678), b(a.size());
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
}

// Registered as the "min" statistic over ten repetitions; the reporter keeps only that aggregate
// for these benchmarks.
double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// The fastest of several runs: the machine is shared, and interference only ever adds time.
// Both kinds of work back to back in every iteration, each timed on its
// own, so load from other processes hits both alike; the ratio is taken
// from the fastest time of each.
void Interleaved(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  // The third argument picks the negative picture, giving the same three sizes once plain and once
  // negative.
  const bool negative = state.range(2) != 0;
  const std::vector<uint8_t> frame = Yuy2Frame(w, h);
  std::vector<uint32_t> argb(static_cast<size_t>(w) * h);
  TDSVideo video(nullptr, std::make_shared<NoDevices>());
  video.SetVideoInvert(negative);
  auto* wnd = video.findChild<TDShowVideoWnd*>();
  const platform::dshow::TFrameBuffer buffer{frame.data(), frame.size(), w, h, w * 2, 0};
  // An untimed warm-up frame, as in PerFrame.
  video.SampleGrabberBuffer(0, buffer);
  video.FlushFrame();
  QCoreApplication::removePostedEvents(wnd);
  using Clock = std::chrono::steady_clock;
  double bestConvert = 1e30, bestFrame = 1e30;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    libyuv::YUY2ToARGB(frame.data(), w * 2, reinterpret_cast<uint8_t*>(argb.data()), w * 4, w, h);
    benchmark::DoNotOptimize(argb.data());
    const auto t1 = Clock::now();
    video.SampleGrabberBuffer(0, buffer);
    video.FlushFrame();
    QCoreApplication::removePostedEvents(wnd);
    const auto t2 = Clock::now();
    bestConvert = std::min(bestConvert, std::chrono::duration<double>(t1 - t0).count());
    bestFrame = std::min(bestFrame, std::chrono::duration<double>(t2 - t1).count());
  }
  // The frame's best time over the conversion's best time: 1.05 ms against 1.00 ms gives 1.05.
  state.counters["ratio"] = bestFrame / bestConvert;
}
BENCHMARK(Interleaved)
    ->Args({1280, 720, 0})->Args({1920, 1080, 0})->Args({2048, 1536, 0})
    ->Args({1280, 720, 1})->Args({1920, 1080, 1})->Args({2048, 1536, 1})
    ->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// Appended after each BENCHMARK below, giving the four benchmarks the same three sizes, ten
// repetitions and aggregates only, plus the "min" statistic.
#define SIZES                                                                                   \
  ->Args({1280, 720})->Args({1920, 1080})->Args({2048, 1536})->Unit(benchmark::kMicrosecond) \
      ->Repetitions(10)->ReportAggregatesOnly(true)->ComputeStatistics("min", Fastest)
BENCHMARK(BM_PerFrame) SIZES;
BENCHMARK(BM_PerFrameNegative) SIZES;
BENCHMARK(BM_YUY2ToARGB) SIZES;
BENCHMARK(BM_Copy32) SIZES;

// Keeps every run's time so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  std::map<std::string, double> Times;
  std::map<std::string, double> Allocs;
  // All three maps are keyed by function name and arguments, such as "BM_PerFrame/1280/720" or
  // "Interleaved/1280/720/0".
  std::map<std::string, double> Ratios;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      // Skips mean, median and other aggregates. Plain runs are kept, which here are only the
      // Interleaved ones, since they have no repetitions.
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "min") continue;
      const std::string key = r.run_name.function_name + "/" + r.run_name.args;
      // Adjusted real time is per-iteration time in the benchmark's unit, microseconds for every
      // benchmark here, so the ratios compare like with like.
      Times[key] = r.GetAdjustedRealTime();
      auto it = r.counters.find("allocs_per_frame");
      if (it != r.counters.end()) Allocs[key] = it->second;
      it = r.counters.find("ratio");
      if (it != r.counters.end()) Ratios[key] = it->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nratios to libyuv's YUY2ToARGB alone (interleaved / separate runs)\n");
  std::printf("size         per-frame          negative           copy32  allocs/frame (plain, negative)\n");
  for (const char* size : {"1280/720", "1920/1080", "2048/1536"}) {
    // The map operator[] inserts 0 for a missing key, so a run that did not take place reads as 0.
    auto t = [&](const char* name) { return reporter.Times[std::string(name) + "/" + size]; };
    auto a = [&](const char* name) { return reporter.Allocs[std::string(name) + "/" + size]; };
    auto r = [&](int negative) { return reporter.Ratios["Interleaved/" + std::string(size) + "/" + std::to_string(negative)]; };
    const double convert = t("BM_YUY2ToARGB");
    // A missing conversion time skips the row, rather than dividing by zero.
    if (convert <= 0) continue;
    // Each column pair shows the interleaved ratio first and the ratio from separate runs second.
    std::printf("%-12s %5.3f / %5.3f    %5.3f / %5.3f    %6.3f  %.3f, %.3f\n", size, r(0), t("BM_PerFrame") / convert, r(1),
                t("BM_PerFrameNegative") / convert, t("BM_Copy32") / convert, a("BM_PerFrame"),
                a("BM_PerFrameNegative"));
  }
  // The goals are printed as text for the reader; nothing here checks them.
  std::printf("goals: per-frame/convert <= 1.1, negative/convert <= 1.3, no allocation per frame\n");
  benchmark::Shutdown();
  return 0;
}
