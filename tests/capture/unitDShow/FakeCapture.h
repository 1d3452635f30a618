#pragma once
// A capture backend whose cameras the test scripts: formats, properties,
// and frames delivered when the test says so.
#include "capture/unitDShow.h"
#include "platform/dshow/SyntheticCamera.h"

#include <QCoreApplication>
#include <libyuv.h>
#include <map>
#include <thread>

namespace testsupport {

using namespace platform::dshow;

// Bounds, step and default that GetRange reports; Default is also what Get returns before any Set.
struct FakeRange {
  int32_t Min, Max, Step, Default;
};

// A camera's state outlives each opening, as a real camera's controls do.
struct FakeCamera {
  QString Name;
  std::vector<TVideoFormat> Formats;
  bool HasProcAmp = true;
  // A property exists only if it has an entry here; Get and Set fail for any other.
  std::map<int, FakeRange> Ranges;
  // Holds only the values set so far, by Set or by the test directly.
  std::map<int, int32_t> Values;
  // Every accepted Set appends its pair, even when the value is unchanged.
  std::vector<std::pair<int, int32_t>> SetLog;
  // When false, SetFormat refuses and Active keeps its previous format.
  bool AcceptsFormat = true;
};

struct FakeAudio {
  QString Name;
  std::vector<TAudioFormat> Formats;
  std::vector<TAudioInputLine> Lines;
  int EnabledLine = -1;
  TAudioFormat SetTo;
  std::vector<std::vector<uint8_t>> Chunks;  // delivered when capture starts
};

class FakeBackend;

class FakeVideoDevice final : public IVideoDevice, public IVideoProcAmp {
public:
  FakeVideoDevice(FakeBackend& b, FakeCamera& c);
  ~FakeVideoDevice() override;
  QString Name() const override { return FCamera.Name; }
  std::vector<TVideoFormat> Formats() override { return FCamera.Formats; }
  bool SetFormat(const TVideoFormat& f) override {
    if (!FCamera.AcceptsFormat) return false;
    Active = f;
    return true;
  }
  TVideoFormat ActiveFormat() const override { return Active; }
  // Returning nullptr when HasProcAmp is false makes the camera appear to have no property
  // interface at all.
  IVideoProcAmp* ProcAmp() override { return FCamera.HasProcAmp ? this : nullptr; }
  bool Start(TFrameCallback cb) override {
    Callback = std::move(cb);
    Started = true;
    return true;
  }
  void Pause(bool p) override { Paused = p; }
  void Stop() override {
    Started = false;
    Callback = nullptr;
  }
  bool GetRange(int p, int32_t& min, int32_t& max, int32_t& step, int32_t& def, int32_t& caps) override {
    auto it = FCamera.Ranges.find(p);
    if (it == FCamera.Ranges.end()) return false;
    min = it->second.Min;
    max = it->second.Max;
    step = it->second.Step;
    def = it->second.Default;
    caps = VideoProcAmp_Flags_Manual;
    return true;
  }
  bool Get(int p, int32_t& value, int32_t& flags) override {
    if (!FCamera.Ranges.count(p)) return false;
    // Falls back to the range default when no value was ever set; a Get records nothing in SetLog.
    value = FCamera.Values.count(p) ? FCamera.Values[p] : FCamera.Ranges[p].Default;
    flags = VideoProcAmp_Flags_Manual;
    return true;
  }
  bool Set(int p, int32_t value, int32_t) override {
    if (!FCamera.Ranges.count(p)) return false;
    FCamera.Values[p] = value;
    FCamera.SetLog.emplace_back(p, value);
    return true;
  }
  // Runs the streaming callback on a thread of its own, as a device would.
  void Deliver(const TFrameBuffer& b) {
    // Frames delivered before Start, while paused or after Stop are dropped without notice.
    if (!Started || Paused || !Callback) return;
    // Capturing b by reference holds because join blocks until the callback returns, so Deliver
    // also returns only after the frame is handled.
    std::thread t([&] { Callback(b); });
    t.join();
  }

  TVideoFormat Active;
  bool Started = false;
  bool Paused = false;
  TFrameCallback Callback;

private:
  FakeBackend& FBackend;
  FakeCamera& FCamera;
};

class FakeAudioDevice final : public IAudioDevice {
public:
  explicit FakeAudioDevice(FakeAudio& a) : FAudio(a) {}
  QString Name() const override { return FAudio.Name; }
  std::vector<TAudioFormat> Formats() override { return FAudio.Formats; }
  bool SetFormat(const TAudioFormat& f) override {
    FAudio.SetTo = f;
    return true;
  }
  TAudioFormat ActiveFormat() const override { return FAudio.SetTo; }
  std::vector<TAudioInputLine> InputLines() override { return FAudio.Lines; }
  bool EnableInputLine(int i) override {
    FAudio.EnabledLine = i;
    return true;
  }
  bool Start(TAudioCallback cb) override {
    // Every chunk is delivered synchronously and in order before Start returns; Stop has nothing
    // to end.
    for (auto& c : FAudio.Chunks) cb(c.data(), c.size());
    return true;
  }
  void Stop() override {}

private:
  FakeAudio& FAudio;
};

class FakeBackend final : public ICaptureBackend {
public:
  std::vector<FakeCamera> Cameras;
  std::vector<FakeAudio> Audio;
  // Points at the most recently constructed live device and is cleared when that device is
  // destroyed, not set back to an older one.
  FakeVideoDevice* Last = nullptr;
  // OpenDevices counts live devices through the device constructor and destructor, while Opened
  // counts every successful open.
  int OpenDevices = 0;
  int Opened = 0;

  std::vector<TDeviceInfo> VideoDevices() override {
    std::vector<TDeviceInfo> r;
    // The id is the camera's index as text, for example "0" for the first.
    for (size_t i = 0; i < Cameras.size(); ++i) r.push_back({Cameras[i].Name, QString::number(i)});
    return r;
  }
  std::unique_ptr<IVideoDevice> OpenVideoDevice(const TDeviceInfo& d) override {
    // QString::toUInt gives 0 for a non-numeric id, so such an id opens the first camera when one
    // exists; an index past the end returns nullptr without counting.
    const size_t i = d.Id.toUInt();
    if (i >= Cameras.size()) return nullptr;
    ++Opened;
    return std::make_unique<FakeVideoDevice>(*this, Cameras[i]);
  }
  std::vector<TDeviceInfo> AudioDevices() override {
    std::vector<TDeviceInfo> r;
    for (size_t i = 0; i < Audio.size(); ++i) r.push_back({Audio[i].Name, QString::number(i)});
    return r;
  }
  std::unique_ptr<IAudioDevice> OpenAudioDevice(const TDeviceInfo& d) override {
    const size_t i = d.Id.toUInt();
    return i < Audio.size() ? std::make_unique<FakeAudioDevice>(Audio[i]) : nullptr;
  }
};

inline FakeVideoDevice::FakeVideoDevice(FakeBackend& b, FakeCamera& c) : FBackend(b), FCamera(c) {
  ++FBackend.OpenDevices;
  FBackend.Last = this;
}
inline FakeVideoDevice::~FakeVideoDevice() {
  --FBackend.OpenDevices;
  if (FBackend.Last == this) FBackend.Last = nullptr;
}

inline TVideoFormat Yuy2(int w, int h, uint32_t den = 30) { return {FourCC_YUYV, w, h, 16, 1, den}; }

// A camera with brightness, contrast and gain, offering 64x8 and 32x4.
inline FakeCamera SmallCamera(const QString& name = QStringLiteral("Fake Cam")) {
  FakeCamera c;
  c.Name = name;
  c.Formats = {Yuy2(32, 4), Yuy2(64, 8)};
  // Only properties 0, 1 and 9 exist, so any other property, such as the 2 that hue uses, is
  // rejected by Get and Set.
  c.Ranges = {{0, {-64, 64, 1, 0}}, {1, {0, 100, 1, 50}}, {9, {0, 100, 1, 0}}};
  return c;
}

// A YUY2 buffer with varied bytes, rows padded to Stride.
struct TestFrame {
  std::vector<uint8_t> Bytes;
  TFrameBuffer Buffer;
  TestFrame(int w, int h, uint32_t seed, int padding = 0) {
    // For w=64, h=8 and padding 4 the stride is 132 and Bytes holds 1056 bytes, padding bytes
    // included.
    const int stride = w * 2 + padding;
    Bytes.resize(static_cast<size_t>(stride) * h);
    // The seed is scrambled once, then each byte takes the top eight bits of a multiply-add step,
    // so the same seed always gives the same bytes.
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : Bytes) {
      x = x * 1664525u + 1013904223u;
      b = static_cast<uint8_t>(x >> 24);
    }
    // Buffer points into this object's own Bytes.
    Buffer = TFrameBuffer{Bytes.data(), Bytes.size(), w, h, stride, 0};
  }
  // The frame as the conversion must give it.
  platform::Bitmap32 Expected(bool negative = false) const {
    platform::Bitmap32 b(Buffer.Width, Buffer.Height);
    // Converts with the frame's own stride, so padding bytes never reach the image.
    libyuv::YUY2ToARGB(Bytes.data(), Buffer.Stride, reinterpret_cast<uint8_t*>(b.Bits()), b.StrideBytes(),
                       Buffer.Width, Buffer.Height);
    if (negative)
      for (int y = 0; y < b.Height(); ++y)
        for (int i = 0; i < b.Width(); ++i) {
          uint8_t* p = reinterpret_cast<uint8_t*>(b.ScanLine(y) + i);
          // Inverts the first three bytes of each 32-bit pixel and leaves the fourth.
          for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(255 - p[c]);
        }
    return b;
  }
};

inline bool SamePixels(const platform::Bitmap32& a, const platform::Bitmap32& b) {
  // The sizes must match first; then Width×Height pixel units are compared from the start of each
  // image.
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  return std::equal(a.Bits(), a.Bits() + static_cast<size_t>(a.Width()) * a.Height(), b.Bits());
}

// With no receiver and event type 0, this dispatches every event posted to the calling thread, so
// queued work reaches its objects before the next check.
inline void DeliverPosted() { QCoreApplication::sendPostedEvents(nullptr, 0); }

// A track bar as the scene layer has one: clamps its value and fires
// OnChange whenever Min, Max or Value actually change.
class FakeTrackBar final : public QObject, public IPropertyTrackBar {
public:
  QObject* Control() override { return this; }
  int Tag() const override { return FTag; }
  void SetTag(int t) override { FTag = t; }
  // Raising Min above Max pulls Max up with it, then Value is clamped; the handler fires for any
  // new Min, even if Value stays the same.
  void SetMin(float v) override {
    if (v == FMin) return;
    FMin = v;
    if (FMax < FMin) FMax = FMin;
    FValue = std::clamp(FValue, FMin, FMax);
    if (Change) Change(this);
  }
  void SetMax(float v) override {
    if (v == FMax) return;
    FMax = v;
    if (FMin > FMax) FMin = FMax;
    FValue = std::clamp(FValue, FMin, FMax);
    if (Change) Change(this);
  }
  float Value() const override { return FValue; }
  void SetValue(float v) override {
    // The value is clamped before the comparison: with range 0..10 and value 10, SetValue(20)
    // clamps to 10 and fires nothing.
    v = std::clamp(v, FMin, FMax);
    if (v == FValue) return;
    FValue = v;
    if (Change) Change(this);
  }
  TNotifyEvent OnChange() const override { return Change; }
  void SetOnChange(TNotifyEvent e) override { Change = std::move(e); }
  float Min() const { return FMin; }
  float Max() const { return FMax; }

  // Public so a test can set the panel's handler directly, while bindings go through OnChange and
  // SetOnChange.
  TNotifyEvent Change;

private:
  int FTag = -1;
  // A fresh bar spans 0..10 at 0 with Tag -1, and LockedBindingLeavesTrackBarsAlone checks that
  // this Tag stays unchanged.
  float FMin = 0, FMax = 10, FValue = 0;
};

}  // namespace testsupport
