/*
 * Implements the shared helpers of the capture interface and the process-wide backend. The
 * equality and text helpers turn formats into the strings the capture component shows.
 * TSystemCaptureBackend sends each device to the synthetic camera, V4L2 or ALSA code according to
 * its Id. CaptureBackend and SetCaptureBackend take the same lock, so a swap and a first-use
 * creation never interleave.
 */
#include "platform/dshow/CaptureBackend.h"

#include "platform/dshow/AlsaAudio.h"
#include "platform/dshow/SyntheticCamera.h"
#include "platform/dshow/V4L2Device.h"

#include <cstdlib>
#include <mutex>

namespace platform::dshow {

// Every field counts, the frame interval too, so 640X480 at 1/30 and 640X480 at 1/15 are different
// formats.
bool operator==(const TVideoFormat& a, const TVideoFormat& b) {
  return a.FourCC == b.FourCC && a.Width == b.Width && a.Height == b.Height && a.BitCount == b.BitCount &&
         a.IntervalNumerator == b.IntervalNumerator && a.IntervalDenominator == b.IntervalDenominator;
}

bool operator==(const TAudioFormat& a, const TAudioFormat& b) {
  return a.SampleRate == b.SampleRate && a.Channels == b.Channels && a.BitsPerSample == b.BitsPerSample;
}

// Bytes are read lowest first, the order MakeFourCC packs them, and spaces and NULs are dropped,
// so MJPG gives "MJPG".
QString SubtypeName(uint32_t fourcc) {
  if (fourcc == FourCC_YUYV) return QStringLiteral("YUY2");
  QString s;
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>((fourcc >> (8 * i)) & 0xFF);
    if (c != ' ' && c != '\0') s += QLatin1Char(c);
  }
  return s;
}

QString FormatLongText(const TVideoFormat& format) {
  const QString subtype = SubtypeName(format.FourCC);
  return QStringLiteral("Major Type: ") + QStringLiteral("Video") + QStringLiteral(" - Sub Type: ") + subtype +
         QStringLiteral(" Format: ") + QStringLiteral("VideoInfo ") +
         QString::asprintf("%s %dX%d, %d bits", subtype.toLatin1().constData(), format.Width, format.Height,
                           format.BitCount);
}

// Sizes are shown by magnitude, so a height of -480 still reads 640X480.
QString FormatShortText(const TVideoFormat& format) {
  return QString::asprintf("%dX%d", std::abs(format.Width), std::abs(format.Height));
}

QString VideoProcAmpPropertyName(int property) {
  static const char* const names[VideoProcAmpPropertyCount] = {
      "Brightness", "Contrast", "Hue", "Saturation", "Sharpness", "Gamma", "ColorEnable", "WhiteBalance",
      "BacklightCompensation", "Gain"};
  // A number outside 0..9 gives an empty string instead of reading past the table.
  return property >= 0 && property < VideoProcAmpPropertyCount ? QString::fromLatin1(names[property]) : QString();
}

QString AudioFormatLongText(const TAudioFormat& format) {
  return QStringLiteral("Major Type: Audio - Sub Type: PCM Format: WaveFormatEx ") +
         QString::asprintf("%d Hz, %d bits, %d channels", format.SampleRate, format.BitsPerSample, format.Channels);
}

namespace {

// A V4L2 Id is a node path, so it never carries this prefix.
bool IsSynthetic(const TDeviceInfo& device) { return device.Id.startsWith(QStringLiteral("synthetic:")); }

class TSystemCaptureBackend final : public ICaptureBackend {
public:
  std::vector<TDeviceInfo> VideoDevices() override {
    std::vector<TDeviceInfo> devices = SyntheticCameraDevices();
    // Both lists are built afresh on each call, so a camera plugged in since the last call
    // appears.
    for (TDeviceInfo& d : EnumerateV4L2Devices(*FIo)) devices.push_back(std::move(d));
    return devices;
  }
  std::unique_ptr<IVideoDevice> OpenVideoDevice(const TDeviceInfo& device) override {
    if (IsSynthetic(device)) return OpenSyntheticCamera(device);
    return TV4L2Device::Open(FIo, device);
  }
  std::vector<TDeviceInfo> AudioDevices() override { return EnumerateAlsaCaptureDevices(); }
  std::unique_ptr<IAudioDevice> OpenAudioDevice(const TDeviceInfo& device) override {
    return TAlsaAudioDevice::Open(device);
  }

private:
  // Each opened V4L2 device gets a shared reference to this one I/O object.
  std::shared_ptr<IV4L2Io> FIo = SystemV4L2Io();
};

std::mutex gBackendLock;
std::shared_ptr<ICaptureBackend> gBackend;

}  // namespace

std::shared_ptr<ICaptureBackend> SystemCaptureBackend() { return std::make_shared<TSystemCaptureBackend>(); }

std::shared_ptr<ICaptureBackend> CaptureBackend() {
  std::lock_guard<std::mutex> lock(gBackendLock);
  // The backend is created on first use while the lock is held, so concurrent first callers all
  // get the same instance.
  if (!gBackend) gBackend = SystemCaptureBackend();
  return gBackend;
}

std::shared_ptr<ICaptureBackend> SetCaptureBackend(std::shared_ptr<ICaptureBackend> backend) {
  std::lock_guard<std::mutex> lock(gBackendLock);
  // Passing null returns the current backend and leaves the slot empty, so the next CaptureBackend
  // call builds a fresh system backend.
  std::swap(gBackend, backend);
  return backend;
}

}  // namespace platform::dshow
