/*
 * Lists ALSA capture devices and drives one of them. Enumeration walks every card and each of its
 * PCM devices. Open only checks that the device can be opened, and Formats probes a fixed grid of
 * rates, channel counts and sample widths. The mixer calls read and set the card's capture
 * switches, and Start hands a configured stream to a reader thread that feeds the callback until
 * Stop. SetFormat takes effect at the next Start and is refused while capturing; every other call
 * opens its own PCM or mixer handle and closes it before returning.
 */
#include "platform/dshow/AlsaAudio.h"

#include <alsa/asoundlib.h>
#include <vector>

namespace platform::dshow {

namespace {

// Deleter, so the unique_ptr closes the PCM on every early return.
struct PcmCloser {
  void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using PcmPtr = std::unique_ptr<snd_pcm_t, PcmCloser>;

// Null when ALSA refuses to open the capture stream.
PcmPtr OpenPcm(const QString& name, int mode) {
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, name.toLocal8Bit().constData(), SND_PCM_STREAM_CAPTURE, mode) < 0) return nullptr;
  return PcmPtr(pcm);
}

// Only 8 gives unsigned 8-bit samples; every other width maps to signed 16-bit little endian.
snd_pcm_format_t SampleFormat(int bits) { return bits == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE; }

struct MixerCloser {
  void operator()(snd_mixer_t* m) const { snd_mixer_close(m); }
};
using MixerPtr = std::unique_ptr<snd_mixer_t, MixerCloser>;

// A failed attach, register or load returns null, and the unique_ptr closes the partly set up
// mixer.
MixerPtr OpenMixer(const QString& card) {
  snd_mixer_t* m = nullptr;
  if (snd_mixer_open(&m, 0) < 0) return nullptr;
  MixerPtr mixer(m);
  if (snd_mixer_attach(m, card.toLocal8Bit().constData()) < 0 || snd_mixer_selem_register(m, nullptr, nullptr) < 0 ||
      snd_mixer_load(m) < 0)
    return nullptr;
  return mixer;
}

// The mixer elements that switch a capture source on or off: the input lines.
std::vector<snd_mixer_elem_t*> CaptureSwitches(snd_mixer_t* mixer) {
  std::vector<snd_mixer_elem_t*> lines;
  // The order follows the mixer's element order, so an index from InputLines names the same line
  // in EnableInputLine as long as the card's elements do not change between the calls.
  for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer); e; e = snd_mixer_elem_next(e))
    if (snd_mixer_selem_is_active(e) && snd_mixer_selem_has_capture_switch(e)) lines.push_back(e);
  return lines;
}

}  // namespace

std::vector<TDeviceInfo> EnumerateAlsaCaptureDevices() {
  std::vector<TDeviceInfo> devices;
  int card = -1;
  // card starts at -1 to get the first card; snd_card_next sets it to -1 after the last one.
  while (snd_card_next(&card) == 0 && card >= 0) {
    snd_ctl_t* ctl = nullptr;
    const QString hw = QStringLiteral("hw:%1").arg(card);
    if (snd_ctl_open(&ctl, hw.toLatin1().constData(), 0) < 0) continue;
    snd_ctl_card_info_t* info;
    snd_ctl_card_info_alloca(&info);
    // Falls back to the "hw:C" name when the card info cannot be read.
    QString cardName = hw;
    if (snd_ctl_card_info(ctl, info) == 0) cardName = QString::fromLocal8Bit(snd_ctl_card_info_get_name(info));
    int dev = -1;
    while (snd_ctl_pcm_next_device(ctl, &dev) == 0 && dev >= 0) {
      snd_pcm_info_t* pcm;
      snd_pcm_info_alloca(&pcm);
      snd_pcm_info_set_device(pcm, static_cast<unsigned>(dev));
      snd_pcm_info_set_subdevice(pcm, 0);
      snd_pcm_info_set_stream(pcm, SND_PCM_STREAM_CAPTURE);
      if (snd_ctl_pcm_info(ctl, pcm) < 0) continue;  // no capture stream on this device
      devices.push_back({cardName + QStringLiteral(": ") + QString::fromLocal8Bit(snd_pcm_info_get_name(pcm)),
                         QStringLiteral("hw:%1,%2").arg(card).arg(dev)});
    }
    snd_ctl_close(ctl);
  }
  return devices;
}

std::unique_ptr<TAlsaAudioDevice> TAlsaAudioDevice::Open(const TDeviceInfo& device) {
  // The probe handle closes right away; the object keeps only the name and id and reopens the
  // device per call.
  if (!OpenPcm(device.Id, SND_PCM_NONBLOCK)) return nullptr;
  return std::unique_ptr<TAlsaAudioDevice>(new TAlsaAudioDevice(device.Name, device.Id));
}

// Stopping here keeps the capture thread from outliving the object it reads FActive and FStopping
// from.
TAlsaAudioDevice::~TAlsaAudioDevice() { Stop(); }

// "hw:1,0" -> "hw:1".
QString TAlsaAudioDevice::CardName() const { return FId.section(QLatin1Char(','), 0, 0); }

std::vector<TAudioFormat> TAlsaAudioDevice::Formats() {
  std::vector<TAudioFormat> formats;
  PcmPtr pcm = OpenPcm(FId, SND_PCM_NONBLOCK);
  if (!pcm) return formats;
  snd_pcm_hw_params_t* hw;
  snd_pcm_hw_params_alloca(&hw);
  // 7 rates x 2 channel counts x 2 widths = 28 tests, listed from the highest rate down.
  for (int rate : {48000, 44100, 32000, 22050, 16000, 11025, 8000})
    for (int channels : {2, 1})
      for (int bits : {16, 8}) {
        // Each test starts again from the full configuration space so earlier tests do not narrow
        // later ones.
        if (snd_pcm_hw_params_any(pcm.get(), hw) < 0) return formats;
        if (snd_pcm_hw_params_test_format(pcm.get(), hw, SampleFormat(bits)) == 0 &&
            snd_pcm_hw_params_test_channels(pcm.get(), hw, static_cast<unsigned>(channels)) == 0 &&
            snd_pcm_hw_params_test_rate(pcm.get(), hw, static_cast<unsigned>(rate), 0) == 0)
          formats.push_back({rate, channels, bits});
      }
  return formats;
}

bool TAlsaAudioDevice::SetFormat(const TAudioFormat& format) {
  // The width is not checked here; only rate and channels must be positive.
  if (FThread.joinable() || format.SampleRate <= 0 || format.Channels <= 0) return false;
  FActive = format;
  return true;
}

std::vector<TAudioInputLine> TAlsaAudioDevice::InputLines() {
  std::vector<TAudioInputLine> lines;
  MixerPtr mixer = OpenMixer(CardName());
  if (!mixer) return lines;
  for (snd_mixer_elem_t* e : CaptureSwitches(mixer.get())) {
    int on = 0;
    // Only the front-left channel's switch is read as the line's state.
    snd_mixer_selem_get_capture_switch(e, SND_MIXER_SCHN_FRONT_LEFT, &on);
    lines.push_back({QString::fromLocal8Bit(snd_mixer_selem_get_name(e)).left(128), on != 0});
  }
  return lines;
}

bool TAlsaAudioDevice::EnableInputLine(int index) {
  MixerPtr mixer = OpenMixer(CardName());
  if (!mixer) return false;
  const std::vector<snd_mixer_elem_t*> lines = CaptureSwitches(mixer.get());
  if (index < 0 || index >= static_cast<int>(lines.size())) return false;
  // Turns on every channel of that element; other lines keep their state.
  return snd_mixer_selem_set_capture_switch_all(lines[static_cast<size_t>(index)], 1) == 0;
}

bool TAlsaAudioDevice::Start(TAudioCallback callback) {
  // At most one capture thread per device.
  if (FThread.joinable()) return false;
  // The plug layer converts when the card's own format differs.
  const QString plug = QStringLiteral("plug") + FId;
  PcmPtr pcm = OpenPcm(plug, SND_PCM_NONBLOCK);
  if (!pcm) return false;
  // The 1 allows resampling; 100000 microseconds asks for 0.1 s of latency.
  if (snd_pcm_set_params(pcm.get(), SampleFormat(FActive.BitsPerSample), SND_PCM_ACCESS_RW_INTERLEAVED,
                         static_cast<unsigned>(FActive.Channels), static_cast<unsigned>(FActive.SampleRate), 1,
                         100000) < 0)
    return false;
  if (snd_pcm_start(pcm.get()) < 0) return false;
  // Cleared so a Start after Stop runs again.
  FStopping.store(false);
  FThread = std::thread([this, p = std::move(pcm), cb = std::move(callback)]() mutable {
    // 2 channels of 16 bits give 4 bytes per frame.
    const size_t frameBytes = static_cast<size_t>(FActive.Channels) * static_cast<size_t>(FActive.BitsPerSample / 8);
    // One twentieth of a second plus one frame: at 44100 Hz, 2206 frames, 8824 bytes with 4-byte
    // frames.
    std::vector<uint8_t> buffer(frameBytes * static_cast<size_t>(FActive.SampleRate / 20 + 1));
    const snd_pcm_uframes_t capacity = buffer.size() / frameBytes;
    while (!FStopping.load()) {
      // Waits at most 100 ms so a Stop is seen within about that long.
      const int ready = snd_pcm_wait(p.get(), 100);
      if (FStopping.load()) break;
      // Recovers from an overrun or suspend; a failed recovery ends the thread.
      if (ready < 0 && snd_pcm_recover(p.get(), ready, 1) < 0) break;  // the device went away
      const snd_pcm_sframes_t n = snd_pcm_readi(p.get(), buffer.data(), capacity);
      // Nothing to read yet on the nonblocking stream.
      if (n == -EAGAIN) continue;
      if (n < 0) {
        if (snd_pcm_recover(p.get(), static_cast<int>(n), 1) < 0) break;
        continue;
      }
      // The callback runs on this capture thread and gets a byte count, not a frame count.
      if (n > 0) cb(buffer.data(), static_cast<size_t>(n) * frameBytes);
    }
    // Discards frames still queued; the handle closes when the lambda and its captured pointer are
    // destroyed.
    snd_pcm_drop(p.get());
  });
  return true;
}

void TAlsaAudioDevice::Stop() {
  if (!FThread.joinable()) return;
  // The thread sees the flag after at most one wait and drops the stream; join blocks until then.
  FStopping.store(true);
  FThread.join();
}

}  // namespace platform::dshow
