#pragma once
// A camera without hardware: a page of printed text that drifts a little
// from frame to frame, delivered as YUY2 on a thread of its own, with the
// ten picture properties changing the picture.
#include "platform/dshow/CaptureBackend.h"

#include <QImage>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace platform::dshow {

// The picture controls of one camera. A real camera keeps them in the device
// across openings and format changes, so every opening of the same synthetic
// camera shares one set.
struct TSyntheticControls {
  TSyntheticControls();
  std::mutex Lock;
  int32_t Values[VideoProcAmpPropertyCount];
};

struct TSyntheticCameraOptions {
  QString Name = QStringLiteral("Synthetic Camera 1");
  int Variant = 1;              // 2 offers fewer sizes, so a device switch shows
  bool HasProcAmp = true;       // false: the device lacks the property interface
  bool Still = false;           // true: every frame is the same picture
  double Skew = 0;              // degrees the page lies turned on a dark desk; 0: the page fills the frame
  uint32_t FrameIntervalUs = 33333;
  std::shared_ptr<TSyntheticControls> Controls;  // null: a set of its own, at the defaults
};

class TSyntheticCamera final : public IVideoDevice, public IVideoProcAmp {
public:
  explicit TSyntheticCamera(TSyntheticCameraOptions options = {});
  ~TSyntheticCamera() override;

  QString Name() const override { return FOptions.Name; }
  std::vector<TVideoFormat> Formats() override;
  bool SetFormat(const TVideoFormat& format) override;
  TVideoFormat ActiveFormat() const override;
  IVideoProcAmp* ProcAmp() override { return FOptions.HasProcAmp ? this : nullptr; }
  bool Start(TFrameCallback callback) override;
  void Pause(bool paused) override { FPaused.store(paused); }
  void Stop() override;

  bool GetRange(int property, int32_t& min, int32_t& max, int32_t& steppingDelta, int32_t& defaultValue,
                int32_t& capsFlags) override;
  bool Get(int property, int32_t& value, int32_t& flags) override;
  bool Set(int property, int32_t value, int32_t flags) override;

  // Ends the stream as an unplugged camera does: frames simply stop.
  void Unplug();
  // Frame number N as the streaming thread would deliver it, into a packed
  // YUY2 buffer of the active size. Only valid after Start.
  void RenderFrame(uint64_t n, std::vector<uint8_t>& yuy2);
  uint64_t FramesDelivered() const { return FDelivered.load(); }

  static std::vector<TVideoFormat> FormatsOfVariant(int variant);

private:
  struct Params {
    int32_t Values[VideoProcAmpPropertyCount];
  };
  void StreamLoop();
  void PreparePage();
  void Render(uint64_t n, const Params& p, uint8_t* dst, int dstStride);

  TSyntheticCameraOptions FOptions;
  Params CurrentParams() const;

  mutable std::mutex FLock;  // format and the page
  TVideoFormat FActive;
  std::shared_ptr<TSyntheticControls> FControls;
  std::vector<uint8_t> FPage;  // YUY2, larger than the frame by the drift margin
  int FPageWidth = 0;
  int FPageHeight = 0;
  std::thread FThread;
  std::mutex FWaitLock;
  std::condition_variable FWake;
  bool FStopping = false;
  std::atomic<bool> FPaused{false};
  std::atomic<bool> FUnplugged{false};
  std::atomic<uint64_t> FDelivered{0};
};

// Devices listed for LUMIDESK_SYNTHETIC_CAMERA: none, one or two.
int SyntheticCameraCount();
std::vector<TDeviceInfo> SyntheticCameraDevices();
std::unique_ptr<IVideoDevice> OpenSyntheticCamera(const TDeviceInfo& device);

}  // namespace platform::dshow
