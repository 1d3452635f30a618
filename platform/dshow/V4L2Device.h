#pragma once
// Video capture through V4L2. Every system call goes through IV4L2Io so
// tests can script a device without a camera.
#include "platform/dshow/CaptureBackend.h"

#include <atomic>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>

namespace platform::dshow {

class IV4L2Io {
public:
  virtual ~IV4L2Io() = default;
  // "/dev/videoN" nodes in number order.
  virtual std::vector<std::string> ListNodes() = 0;
  // The calls below return -1 and set errno on failure, like the system calls.
  virtual int Open(const std::string& path) = 0;
  virtual int Close(int fd) = 0;
  virtual int Ioctl(int fd, unsigned long request, void* arg) = 0;
  virtual void* Mmap(size_t length, int fd, off_t offset) = 0;  // MAP_FAILED on failure
  virtual int Munmap(void* address, size_t length) = 0;
  // Waits for the device or for wakeFd; returns the device's poll events,
  // 0 on time-out or wake-up, -1 on failure.
  virtual int Poll(int fd, int wakeFd, int timeoutMs) = 0;
};

std::shared_ptr<IV4L2Io> SystemV4L2Io();

// Capture nodes: only nodes whose device capabilities include video capture.
std::vector<TDeviceInfo> EnumerateV4L2Devices(IV4L2Io& io);

class TV4L2Device final : public IVideoDevice, public IVideoProcAmp {
public:
  // Null when the node cannot be opened.
  static std::unique_ptr<TV4L2Device> Open(std::shared_ptr<IV4L2Io> io, const TDeviceInfo& device);
  ~TV4L2Device() override;

  QString Name() const override { return FName; }
  std::vector<TVideoFormat> Formats() override;
  bool SetFormat(const TVideoFormat& format) override;
  TVideoFormat ActiveFormat() const override;
  IVideoProcAmp* ProcAmp() override { return this; }
  bool Start(TFrameCallback callback) override;
  void Pause(bool paused) override { FPaused.store(paused); }
  void Stop() override;

  bool GetRange(int property, int32_t& min, int32_t& max, int32_t& steppingDelta, int32_t& defaultValue,
                int32_t& capsFlags) override;
  bool Get(int property, int32_t& value, int32_t& flags) override;
  bool Set(int property, int32_t value, int32_t flags) override;

  // True once the streaming thread has ended because the device went away.
  bool Lost() const { return FLost.load(); }

private:
  TV4L2Device(std::shared_ptr<IV4L2Io> io, int fd, QString name);
  struct Buffer {
    void* Address = nullptr;
    size_t Length = 0;
  };
  void StreamLoop();
  void ReleaseBuffers();

  std::shared_ptr<IV4L2Io> FIo;
  int FFd = -1;
  int FWakeFd = -1;
  QString FName;
  mutable std::mutex FLock;  // the format fields
  TVideoFormat FActive;
  int FStride = 0;
  size_t FImageSize = 0;
  std::vector<Buffer> FBuffers;
  std::thread FThread;
  std::atomic<bool> FStopping{false};
  std::atomic<bool> FPaused{false};
  std::atomic<bool> FLost{false};
  bool FStreaming = false;
  TFrameCallback FCallback;
};

}  // namespace platform::dshow
