#pragma once
// Synchronous playing of a WAV file, as the still-shot handlers expect: the
// call returns when the sound has ended. A missing or malformed file, or a
// machine without a sound device, returns at once and silently.
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

namespace platform {

// Uncompressed PCM sound as read from a WAV file.
struct WavSound {
  int SampleRate = 0;
  int Channels = 0;       // 1 or 2
  int BitsPerSample = 0;  // 8 (unsigned) or 16 (signed, little-endian)
  QByteArray Frames;      // interleaved samples, whole frames only

  int FrameBytes() const { return Channels * BitsPerSample / 8; }
  qsizetype FrameCount() const { return FrameBytes() > 0 ? Frames.size() / FrameBytes() : 0; }
};

// Files larger than this are not read at all.
constexpr qsizetype MaxWavFileBytes = 32 * 1024 * 1024;

// Reads a RIFF WAVE image holding 8- or 16-bit PCM in one or two channels.
// False for anything else: other formats, inconsistent headers, chunks that
// run past the end (a short data chunk is cut to what is there), no samples.
bool ParseWav(const QByteArray& bytes, WavSound& out);

// An output that plays a sound to its end before returning.
class SoundDevice {
public:
  virtual ~SoundDevice() = default;
  virtual bool Play(const WavSound& sound) = 0;
};

// Opens the output device; returns null when there is none. Replaceable for tests.
using SoundDeviceFactory = std::function<std::unique_ptr<SoundDevice>()>;
// Returns the previous factory; an empty one restores the ALSA device.
SoundDeviceFactory SetSoundDeviceFactory(SoundDeviceFactory factory);

// The ALSA "default" playback device, or null when it cannot be opened.
std::unique_ptr<SoundDevice> OpenAlsaDevice();

// Plays a WAV file and returns when it has ended. The file is read and
// checked before any device is opened. True only when the sound was played.
bool PlaySoundFile(const QString& fileName);

}  // namespace platform
