/*
 * Parses a WAV image into whole PCM frames and plays it synchronously. PlaySoundFile reads at most
 * MaxWavFileBytes, validates it with ParseWav, and then takes a device from the factory set by
 * SetSoundDeviceFactory, or from OpenAlsaDevice when that factory is empty. The factory is shared
 * under a mutex and is copied out, so opening and playing happen with the lock released.
 */
#include "Sound.h"

#include <QFile>
#include <alsa/asoundlib.h>
#include <cstdarg>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

quint32 Le32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  // Assembled byte by byte, so the result does not depend on host byte order or alignment.
  return quint32(u[0]) | (quint32(u[1]) << 8) | (quint32(u[2]) << 16) | (quint32(u[3]) << 24);
}

quint16 Le16(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return quint16(u[0] | (u[1] << 8));
}

}  // namespace

bool ParseWav(const QByteArray& bytes, WavSound& out) {
  out = WavSound();
  const qsizetype n = bytes.size();
  if (n < 12) return false;
  const char* d = bytes.constData();
  if (std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "WAVE", 4) != 0) return false;

  bool haveFmt = false;
  int tag = 0, channels = 0, bits = 0, blockAlign = 0;
  quint32 rate = 0;
  qsizetype dataPos = -1, dataSize = 0;

  qsizetype pos = 12;
  // Each chunk is an 8-byte header (id, 32-bit size) followed by its body.
  while (pos + 8 <= n) {
    const char* id = d + pos;
    const quint64 size = Le32(d + pos + 4);
    const qsizetype body = pos + 8;
    const qsizetype left = n - body;
    if (std::memcmp(id, "fmt ", 4) == 0) {
      // Bytes 8 to 11 of the fmt body are not read.
      if (size < 16 || size > quint64(left)) return false;
      tag = Le16(d + body);
      channels = Le16(d + body + 2);
      rate = Le32(d + body + 4);
      blockAlign = Le16(d + body + 12);
      bits = Le16(d + body + 14);
      haveFmt = true;
    } else if (std::memcmp(id, "data", 4) == 0) {
      // Only the first data chunk counts.
      if (dataPos < 0) {
        dataPos = body;
        // Files written while streaming often leave the size short or huge.
        dataSize = size > quint64(left) ? left : qsizetype(size);
      }
    }
    if (size > quint64(left)) break;
    // Odd-sized bodies carry one pad byte: a 7-byte chunk at 12 moves pos to 12+8+7+1 = 28.
    pos = body + qsizetype(size) + qsizetype(size & 1);
  }

  if (!haveFmt || dataPos < 0) return false;
  if (tag != 1) return false;
  if (channels != 1 && channels != 2) return false;
  if (bits != 8 && bits != 16) return false;
  if (rate < 1000 || rate > 384000) return false;
  if (blockAlign != channels * bits / 8) return false;

  // A partial last frame is dropped: 1001 bytes with block align 4 keep 250 frames, which is 1000
  // bytes.
  const qsizetype frames = dataSize / blockAlign;
  if (frames <= 0) return false;
  out.SampleRate = int(rate);
  out.Channels = channels;
  out.BitsPerSample = bits;
  out.Frames = bytes.mid(dataPos, frames * blockAlign);
  return true;
}

namespace {

void SilentAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

class AlsaDevice : public SoundDevice {
public:
  explicit AlsaDevice(snd_pcm_t* pcm) : FPcm(pcm) {}
  ~AlsaDevice() override { snd_pcm_close(FPcm); }

  bool Play(const WavSound& sound) override {
    const snd_pcm_format_t format = sound.BitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    // Unsigned 8-bit and signed little-endian 16-bit match what ParseWav accepts. ALSA may
    // resample, and the latency asked for is 200000 microseconds.
    if (snd_pcm_set_params(FPcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, unsigned(sound.Channels),
                           unsigned(sound.SampleRate), 1, 200000) < 0)
      return false;
    const char* p = sound.Frames.constData();
    snd_pcm_uframes_t left = snd_pcm_uframes_t(sound.FrameCount());
    const int frameBytes = sound.FrameBytes();
    int retries = 0;
    while (left > 0) {
      // A write may take fewer frames than asked, so the pointer advances by what was written. The
      // retries are counted over the whole sound.
      const snd_pcm_sframes_t written = snd_pcm_writei(FPcm, p, left);
      if (written < 0) {
        // An underrun or a suspend is recovered a few times; anything else ends the sound.
        if (++retries > 5 || snd_pcm_recover(FPcm, int(written), 1) < 0) return false;
        continue;
      }
      p += written * frameBytes;
      left -= snd_pcm_uframes_t(written);
    }
    // Blocks until the queued frames have played, which makes Play synchronous.
    snd_pcm_drain(FPcm);
    return true;
  }

private:
  snd_pcm_t* FPcm;
};

std::mutex gFactoryLock;
SoundDeviceFactory gFactory;

}  // namespace

std::unique_ptr<SoundDevice> OpenAlsaDevice() {
  static std::once_flag quiet;
  // Installed once per process and silences ALSA's own error printing.
  std::call_once(quiet, [] { snd_lib_error_set_handler(&SilentAlsaErrors); });
  snd_pcm_t* pcm = nullptr;
  // Opened without blocking so a busy device fails at once instead of waiting.
  if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return nullptr;
  // Back to blocking mode so writei and drain wait for the device.
  if (snd_pcm_nonblock(pcm, 0) < 0) {
    snd_pcm_close(pcm);
    return nullptr;
  }
  return std::make_unique<AlsaDevice>(pcm);
}

SoundDeviceFactory SetSoundDeviceFactory(SoundDeviceFactory factory) {
  std::lock_guard<std::mutex> lock(gFactoryLock);
  SoundDeviceFactory previous = std::move(gFactory);
  gFactory = std::move(factory);
  return previous;
}

bool PlaySoundFile(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return false;
  if (file.size() > MaxWavFileBytes) return false;
  const QByteArray bytes = file.read(MaxWavFileBytes + 1);
  file.close();
  WavSound sound;
  if (!ParseWav(bytes, sound)) return false;

  SoundDeviceFactory factory;
  {
    std::lock_guard<std::mutex> lock(gFactoryLock);
    factory = gFactory;
  }
  std::unique_ptr<SoundDevice> device = factory ? factory() : OpenAlsaDevice();
  if (!device) return false;
  return device->Play(sound);
}

}  // namespace platform
