#pragma once
// The capture backend: video and audio capture devices behind one small
// interface, so the capture component never sees V4L2, ALSA or the
// synthetic camera directly, and tests can put their own devices in.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform::dshow {

class EDShowError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}
constexpr uint32_t FourCC_YUYV = MakeFourCC('Y', 'U', 'Y', 'V');
constexpr uint32_t FourCC_MJPG = MakeFourCC('M', 'J', 'P', 'G');

// One media type a video device offers.
struct TVideoFormat {
  uint32_t FourCC = 0;
  int Width = 0;
  int Height = 0;
  int BitCount = 0;
  // Seconds per frame as a fraction; 0/0 leaves the device's own rate.
  uint32_t IntervalNumerator = 0;
  uint32_t IntervalDenominator = 0;
};
bool operator==(const TVideoFormat& a, const TVideoFormat& b);

// "YUY2" for packed YUYV, otherwise the four characters of the code.
QString SubtypeName(uint32_t fourcc);
// "Major Type: Video - Sub Type: YUY2 Format: VideoInfo YUY2 640X480, 16 bits"
QString FormatLongText(const TVideoFormat& format);
// "640X480"
QString FormatShortText(const TVideoFormat& format);

// Picture properties, numbered as the capture component counts them.
enum TVideoProcAmpProperty {
  VideoProcAmp_Brightness = 0,
  VideoProcAmp_Contrast,
  VideoProcAmp_Hue,
  VideoProcAmp_Saturation,
  VideoProcAmp_Sharpness,
  VideoProcAmp_Gamma,
  VideoProcAmp_ColorEnable,
  VideoProcAmp_WhiteBalance,
  VideoProcAmp_BacklightCompensation,
  VideoProcAmp_Gain,
};
constexpr int VideoProcAmpPropertyCount = 10;
constexpr int32_t VideoProcAmp_Flags_Auto = 1;
constexpr int32_t VideoProcAmp_Flags_Manual = 2;
QString VideoProcAmpPropertyName(int property);  // "Brightness" .. "Gain"

// The device's picture properties. Every call returns false for a property
// the device does not have; that is "not supported", never an error.
class IVideoProcAmp {
public:
  virtual ~IVideoProcAmp() = default;
  virtual bool GetRange(int property, int32_t& min, int32_t& max, int32_t& steppingDelta, int32_t& defaultValue,
                        int32_t& capsFlags) = 0;
  virtual bool Get(int property, int32_t& value, int32_t& flags) = 0;
  virtual bool Set(int property, int32_t value, int32_t flags) = 0;
};

// One delivered sample. YUY2 rows of Stride bytes; valid only during the call.
struct TFrameBuffer {
  const uint8_t* Data = nullptr;
  size_t Length = 0;
  int Width = 0;
  int Height = 0;
  int Stride = 0;
  double SampleTime = 0;  // seconds since streaming started
};
using TFrameCallback = std::function<void(const TFrameBuffer&)>;

// An opened video capture device. Start runs a streaming thread of the
// device's own that calls the callback; Stop always joins that thread
// before the buffers go away, and may be called at any time.
class IVideoDevice {
public:
  virtual ~IVideoDevice() = default;
  virtual QString Name() const = 0;
  virtual std::vector<TVideoFormat> Formats() = 0;
  // False when the device refuses the format; the device may adjust the size.
  virtual bool SetFormat(const TVideoFormat& format) = 0;
  // The format in force after SetFormat, with the size the device chose.
  virtual TVideoFormat ActiveFormat() const = 0;
  // Null when the device has no picture properties at all.
  virtual IVideoProcAmp* ProcAmp() = 0;
  virtual bool Start(TFrameCallback callback) = 0;
  virtual void Pause(bool paused) = 0;
  virtual void Stop() = 0;
};

struct TAudioFormat {
  int SampleRate = 0;
  int Channels = 0;
  int BitsPerSample = 0;
};
bool operator==(const TAudioFormat& a, const TAudioFormat& b);
// "Major Type: Audio - Sub Type: PCM Format: WaveFormatEx 44100 Hz, 16 bits, 2 channels"
QString AudioFormatLongText(const TAudioFormat& format);

struct TAudioInputLine {
  QString Name;
  bool Enabled = false;
};
using TAudioCallback = std::function<void(const uint8_t* data, size_t length)>;

class IAudioDevice {
public:
  virtual ~IAudioDevice() = default;
  virtual QString Name() const = 0;
  virtual std::vector<TAudioFormat> Formats() = 0;
  virtual bool SetFormat(const TAudioFormat& format) = 0;
  virtual TAudioFormat ActiveFormat() const = 0;
  virtual std::vector<TAudioInputLine> InputLines() = 0;
  virtual bool EnableInputLine(int index) = 0;
  virtual bool Start(TAudioCallback callback) = 0;
  virtual void Stop() = 0;
};

struct TDeviceInfo {
  QString Name;  // friendly name shown to the user
  QString Id;    // what the backend needs to open it again
};

class ICaptureBackend {
public:
  virtual ~ICaptureBackend() = default;
  virtual std::vector<TDeviceInfo> VideoDevices() = 0;
  // Null when the device is gone or cannot be opened.
  virtual std::unique_ptr<IVideoDevice> OpenVideoDevice(const TDeviceInfo& device) = 0;
  virtual std::vector<TDeviceInfo> AudioDevices() = 0;
  virtual std::unique_ptr<IAudioDevice> OpenAudioDevice(const TDeviceInfo& device) = 0;
};

// The backend of this machine: synthetic cameras first when
// LUMIDESK_SYNTHETIC_CAMERA is 1 or 2, then V4L2 cameras; ALSA audio.
std::shared_ptr<ICaptureBackend> SystemCaptureBackend();

// The backend the capture component uses; tests put their own in.
std::shared_ptr<ICaptureBackend> CaptureBackend();
std::shared_ptr<ICaptureBackend> SetCaptureBackend(std::shared_ptr<ICaptureBackend> backend);  // returns the old one

}  // namespace platform::dshow
