#pragma once
// Audio capture devices through ALSA. A machine without a sound card
// simply lists none.
#include "platform/dshow/CaptureBackend.h"

#include <atomic>
#include <thread>

namespace platform::dshow {

// Every PCM device with a capture stream: "card name: device name", id "hw:C,D".
std::vector<TDeviceInfo> EnumerateAlsaCaptureDevices();

class TAlsaAudioDevice final : public IAudioDevice {
public:
  static std::unique_ptr<TAlsaAudioDevice> Open(const TDeviceInfo& device);
  ~TAlsaAudioDevice() override;

  QString Name() const override { return FName; }
  std::vector<TAudioFormat> Formats() override;
  bool SetFormat(const TAudioFormat& format) override;
  TAudioFormat ActiveFormat() const override { return FActive; }
  std::vector<TAudioInputLine> InputLines() override;
  bool EnableInputLine(int index) override;
  bool Start(TAudioCallback callback) override;
  void Stop() override;

private:
  TAlsaAudioDevice(QString name, QString id) : FName(std::move(name)), FId(std::move(id)) {}
  QString CardName() const;  // "hw:C", for the mixer

  QString FName;
  QString FId;
  TAudioFormat FActive{44100, 2, 16};
  std::thread FThread;
  std::atomic<bool> FStopping{false};
};

}  // namespace platform::dshow
