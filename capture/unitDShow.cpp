/*
 * Turns a capture backend into a camera player that lists devices and their YUY2 formats, runs one
 * video source with optional sound and optional recording, and hands each frame to the window
 * thread. On the streaming thread each YUY2 frame is converted to 32-bit ARGB, and its colours are
 * inverted when asked, into one shared bitmap. A pooled message posted to a hidden object then
 * hands that bitmap to the thread that owns the object, and the next frame is dropped until
 * FlushFrame releases the bitmap; snapshots take the same path with their own bitmap and
 * FlushSnapShot. The usual order is: device lists at construction, then device, format and Play.
 * Ten picture properties are kept in matching tables, moved between the camera, the bound track
 * bars, save slots and the settings.
 */
#include "capture/unitDShow.h"

#include "common/u_Config.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <libyuv.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#endif

using namespace platform::dshow;

namespace {

// The two hand-over messages come from a small fixed pool: at most one of
// each kind is in flight, so posting a frame costs no heap allocation.
class TVideoMessage final : public QEvent {
public:
  explicit TVideoMessage(Type AType) : QEvent(AType) {}
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);
};

// Each slot holds one message; when every slot is taken, operator new falls back to the global
// heap.
constexpr int kMessageSlots = 16;
alignas(std::max_align_t) unsigned char gMessagePool[kMessageSlots][sizeof(TVideoMessage)];
// Globals start zeroed, so every slot begins free.
std::atomic<bool> gMessageUsed[kMessageSlots];

void* TVideoMessage::operator new(size_t size) {
  // Only requests of exactly this class's size use the pool. The relaxed load skips taken slots
  // cheaply, and the acquire exchange claims a slot so two threads never get the same one.
  if (size == sizeof(TVideoMessage))
    for (int i = 0; i < kMessageSlots; ++i)
      if (!gMessageUsed[i].load(std::memory_order_relaxed) && !gMessageUsed[i].exchange(true, std::memory_order_acquire))
        return gMessagePool[i];
  return ::operator new(size);
}

void TVideoMessage::operator delete(void* p, size_t) {
  // The address decides the owner: a pointer inside the pool frees its slot, found by offset, e.g.
  // the third slot starts at offset 2 * sizeof(TVideoMessage); any other pointer came from the
  // heap.
  auto* bytes = static_cast<unsigned char*>(p);
  if (bytes >= &gMessagePool[0][0] && bytes < &gMessagePool[0][0] + sizeof gMessagePool) {
    // The release store lets the slot be claimed again only after the message's destruction is
    // complete.
    gMessageUsed[(bytes - &gMessagePool[0][0]) / sizeof(TVideoMessage)].store(false, std::memory_order_release);
    return;
  }
  ::operator delete(p);  // unsized: clang does not declare the sized form by default
}

// First entry equal to AText ignoring case, or -1 when none is.
int IndexOfText(const QStringList& AList, const QString& AText) {
  for (int i = 0; i < AList.size(); ++i)
    if (AList[i].compare(AText, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

// The number before the first capital X, e.g. "1280X720" gives 1280; a text that does not start
// with digits gives 0.
int WidthOfShortText(const QString& AText) { return AText.section(QLatin1Char('X'), 0, 0).toInt(); }

// Property index 0..9 to the settings record field; this order must match the three member tables
// further down.
int32_t TVideoPropertyRecord::*const kRecordFields[10] = {
    &TVideoPropertyRecord::Brightness, &TVideoPropertyRecord::Contrast,     &TVideoPropertyRecord::Hue,
    &TVideoPropertyRecord::Saturation, &TVideoPropertyRecord::Sharpness,    &TVideoPropertyRecord::Gamma,
    &TVideoPropertyRecord::ColorEnable, &TVideoPropertyRecord::WhiteBalance,
    &TVideoPropertyRecord::BacklightCompensation, &TVideoPropertyRecord::Gain};

// Converting a row or two at a time keeps them in the first-level cache for
// the inversion, which then costs next to nothing beside the conversion.
constexpr int kInvertBand = 2;

// Written with vector instructions by hand: a plain loop is only fast where
// the compiler's loop vectoriser happens to run (-O3, not -O2).
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void InvertPixelsAvx2(uint32_t* APixels, size_t ACount) {
  // XOR with 0x00FFFFFF inverts the three low bytes of each pixel and keeps the top byte, alpha in
  // libyuv's ARGB, e.g. 0xFF102030 becomes 0xFFEFDFCF.
  const __m256i mask = _mm256_set1_epi32(0x00FFFFFF);
  size_t i = 0;
  // Sixteen pixels per step as two unaligned 256-bit loads, so any pointer works; for 37 pixels
  // two steps cover 32 and the scalar loop the last 5.
  for (; i + 16 <= ACount; i += 16) {
    auto* p = reinterpret_cast<__m256i*>(APixels + i);
    const __m256i a = _mm256_loadu_si256(p), b = _mm256_loadu_si256(p + 1);
    _mm256_storeu_si256(p, _mm256_xor_si256(a, mask));
    _mm256_storeu_si256(p + 1, _mm256_xor_si256(b, mask));
  }
  for (; i < ACount; ++i) APixels[i] ^= 0x00FFFFFFu;
}

bool HasAvx2() {
  // Checked once; the static local's initialisation is thread-safe.
  static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
  return has;
}
#endif

// Picks AVX2 when the CPU has it, else SSE2 where the build targets it, else the scalar loop.
void InvertPixels(uint32_t* APixels, size_t ACount) {
#if defined(__x86_64__) || defined(__i386__)
  if (HasAvx2()) return InvertPixelsAvx2(APixels, ACount);
#endif
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i mask = _mm_set1_epi32(0x00FFFFFF);
  // Sixteen pixels per step, then four, then single pixels: 23 pixels go as 16, 4 and 3.
  for (; i + 16 <= ACount; i += 16) {
    auto* p = reinterpret_cast<__m128i*>(APixels + i);
    const __m128i a = _mm_loadu_si128(p), b = _mm_loadu_si128(p + 1), c = _mm_loadu_si128(p + 2),
                  d = _mm_loadu_si128(p + 3);
    _mm_storeu_si128(p, _mm_xor_si128(a, mask));
    _mm_storeu_si128(p + 1, _mm_xor_si128(b, mask));
    _mm_storeu_si128(p + 2, _mm_xor_si128(c, mask));
    _mm_storeu_si128(p + 3, _mm_xor_si128(d, mask));
  }
  for (; i + 4 <= ACount; i += 4) {
    auto* p = reinterpret_cast<__m128i*>(APixels + i);
    _mm_storeu_si128(p, _mm_xor_si128(_mm_loadu_si128(p), mask));
  }
#endif
  for (; i < ACount; ++i) APixels[i] ^= 0x00FFFFFFu;
}

}  // namespace

// --- the hidden message object

bool TDShowVideoWnd::event(QEvent* AEvent) {
  // The two hand-over messages are consumed here on the thread that owns this object; every other
  // event goes to QObject.
  if (AEvent->type() == WM_VIDEOFRAME) {
    WMVideoFrame();
    return true;
  }
  if (AEvent->type() == WM_VIDEOSNAPSHOT) {
    WMVideoSnapShot();
    return true;
  }
  return QObject::event(AEvent);
}

void TDShowVideoWnd::WMVideoFrame() {
  if (OnFrame) OnFrame(this);
}

void TDShowVideoWnd::WMVideoSnapShot() {
  if (OnSnapShot) OnSnapShot(this);
}

// --- construction

struct TDSVideo::TPropertyChangeHandler {
  // A named functor rather than a lambda, so SyncPropertyControl can recognise its own binding
  // through target<>().
  TDSVideo* Owner;
  IPropertyTrackBar* Bar;
  void operator()(QObject*) const { Owner->PropertyTrackChange(Bar); }
};

// Without a backend the default one from CaptureBackend() is used; both device lists are filled at
// once, so they are ready before any handler is set.
TDSVideo::TDSVideo(QObject* AOwner, std::shared_ptr<ICaptureBackend> ABackend)
    : QObject(AOwner), FCapEnum(ABackend ? std::move(ABackend) : CaptureBackend()) {
  mMsgWnd = new TDShowVideoWnd(this);
  mMsgWnd->OnFrame = [this](QObject* Sender) { DoFrame(Sender); };
  mMsgWnd->OnSnapShot = [this](QObject* Sender) { DoSnapShotComplete(Sender); };
  MakeVideoDeviceList();
  MakeAudioDeviceList();
}

TDSVideo::~TDSVideo() {
  try {
    // Stop also stores the picture properties into the settings and fires OnVideoClose.
    Stop();
  } catch (...) {
    // A destructor never throws; the streaming thread is gone either way.
  }
  ReleaseFilters();
  delete mMsgWnd;  // drops any message still queued for it
  mMsgWnd = nullptr;
}

// --- device and format lists

void TDSVideo::MakeVideoDeviceList() {
  // The listener is held aside while the lists are rebuilt and called once when they are complete.
  // The index goes back to -1 but FCurrentVideoDevice keeps its text.
  TNotifyEvent handler = std::move(FOnVideoDeviceListChange);
  FOnVideoDeviceListChange = nullptr;
  FVideoDevices.clear();
  FVideoDeviceInfos.clear();
  FVideoDeviceIndex = -1;
  for (const TDeviceInfo& d : FCapEnum->VideoDevices()) {
    FVideoDevices.append(d.Name);
    FVideoDeviceInfos.push_back(d);
  }
  FOnVideoDeviceListChange = std::move(handler);
  if (FOnVideoDeviceListChange) FOnVideoDeviceListChange(this);
}

void TDSVideo::MakeAudioDeviceList() {
  TNotifyEvent handler = std::move(FOnAudioDeviceListChange);
  FOnAudioDeviceListChange = nullptr;
  FAudioDevices.clear();
  FAudioDeviceInfos.clear();
  FAudioDeviceIndex = -1;
  for (const TDeviceInfo& d : FCapEnum->AudioDevices()) {
    FAudioDevices.append(d.Name);
    FAudioDeviceInfos.push_back(d);
  }
  FOnAudioDeviceListChange = std::move(handler);
  if (FOnAudioDeviceListChange) FOnAudioDeviceListChange(this);
}

// ADevice is not read; the list is built for FCurrentVideoDevice. Playing stops first because the
// bound device and the format tables change under it.
void TDSVideo::MakeVideoFormatList(const QString& /*ADevice*/) {
  const int pos = IndexOfText(FVideoDevices, FCurrentVideoDevice);
  if (pos < 0) return;
  Stop();
  TNotifyEvent handler = std::move(FOnVideoFormatListChange);
  FOnVideoFormatListChange = nullptr;
  FVideoBound = FVideoDeviceInfos[static_cast<size_t>(pos)];
  FVideoFormats.clear();
  FVideoFormatTypes.clear();
  FVideoShortFormats.clear();
  FVideoFormatIndex = -1;
  {
    // The device is opened only to read its formats and closes at the end of this block.
    std::unique_ptr<IVideoDevice> device = FCapEnum->OpenVideoDevice(*FVideoBound);
    FVideoMediaTypes = device ? device->Formats() : std::vector<TVideoFormat>();
  }
  for (size_t i = 0; i < FVideoMediaTypes.size(); ++i) {
    const TVideoFormat& f = FVideoMediaTypes[i];
    // Formats with a zero size or bit count are skipped, the sign of the size is ignored, and only
    // YUY2 formats are listed, the one layout CopyFrame converts.
    if (std::abs(f.Width) == 0 || std::abs(f.Height) == 0 || f.BitCount == 0) continue;
    const QString longText = FormatLongText(f);
    if (!longText.contains(QStringLiteral("YUY2"))) continue;
    FVideoFormats.append(longText);
    // FVideoFormatTypes maps a listed index to its place in FVideoMediaTypes, which also keeps the
    // skipped formats.
    FVideoFormatTypes.push_back(i);
    FVideoShortFormats.append(FormatShortText(f));
  }
  // Only the short texts are sorted, widest first, with equal widths keeping device order, so
  // their indices do not match FVideoFormats; GetSFIndex matches by text.
  std::stable_sort(FVideoShortFormats.begin(), FVideoShortFormats.end(),
                   [](const QString& a, const QString& b) { return WidthOfShortText(a) > WidthOfShortText(b); });
  FOnVideoFormatListChange = std::move(handler);
  if (FOnVideoFormatListChange) FOnVideoFormatListChange(this);
}

void TDSVideo::MakeAudioFormatList(const QString& /*ADevice*/) {
  // Nothing happens until an audio device is chosen.
  if (FAudioDeviceIndex == -1) return;
  FAudioBound = FAudioDeviceInfos[static_cast<size_t>(FAudioDeviceIndex)];
  std::unique_ptr<IAudioDevice> device = FCapEnum->OpenAudioDevice(*FAudioBound);
  TNotifyEvent handler = std::move(FOnAudioFormatListChange);
  FOnAudioFormatListChange = nullptr;
  FAudioFormats.clear();
  FAudioMediaTypes = device ? device->Formats() : std::vector<TAudioFormat>();
  for (const TAudioFormat& f : FAudioMediaTypes) FAudioFormats.append(AudioFormatLongText(f));
  FInputLines.clear();
  FInputLineIndex = -1;
  if (device) {
    const std::vector<TAudioInputLine> lines = device->InputLines();
    for (size_t i = 0; i < lines.size(); ++i) {
      FInputLines.append(lines[i].Name.left(128));
      // When several input lines are enabled, the last one is selected.
      if (lines[i].Enabled) FInputLineIndex = static_cast<int>(i);
    }
  }
  FOnAudioFormatListChange = std::move(handler);
}

bool TDSVideo::IsHasTheVideoDevice(const QString& ADevice) const { return IndexOfText(FVideoDevices, ADevice) >= 0; }

bool TDSVideo::IsHasTheVideoFormat(const QString& AFormat) const { return IndexOfText(FVideoFormats, AFormat) >= 0; }

QString TDSVideo::GetLFbySF(const QString& AShortFormat) const {
  // Guards the empty text, which every format would contain.
  if (AShortFormat.isEmpty()) return QString();
  for (const QString& f : FVideoFormats)
    if (f.contains(AShortFormat, Qt::CaseSensitive)) return f;
  return QString();
}

int TDSVideo::GetSFIndex(const QString& ALongFormat) const {
  for (int i = 0; i < FVideoShortFormats.size(); ++i)
    if (ALongFormat.contains(FVideoShortFormats[i], Qt::CaseSensitive)) return i;
  return -1;
}

QString TDSVideo::GetFormatStringBy(int AWidth, int AHeight) {
  // Refused while playing; otherwise it searches every format of the device, not only the listed
  // YUY2 ones, and rebinds FVideoBound. Any exception gives an empty text.
  if (FIsPlaying) return QString();
  try {
    const int pos = IndexOfText(FVideoDevices, FCurrentVideoDevice);
    if (pos < 0) return QString();
    FVideoBound = FVideoDeviceInfos[static_cast<size_t>(pos)];
    std::unique_ptr<IVideoDevice> device = FCapEnum->OpenVideoDevice(*FVideoBound);
    if (!device) return QString();
    for (const TVideoFormat& f : device->Formats())
      if (std::abs(f.Width) == AWidth && std::abs(f.Height) == AHeight) return FormatLongText(f);
  } catch (...) {
  }
  return QString();
}

// --- selection

void TDSVideo::SetVideoDeviceIndex(int AValue) {
  // Out of range, including -1 from a failed name lookup, leaves the selection unchanged.
  if (AValue < 0 || AValue >= FVideoDevices.size()) return;
  FVideoDeviceIndex = AValue;
  FCurrentVideoDevice = FVideoDevices[AValue];
  if (FAutoUpdateFormat) MakeVideoFormatList(FCurrentVideoDevice);
  if (FOnVideoDeviceSelected) FOnVideoDeviceSelected(this);
}

void TDSVideo::SetVideoFormatIndex(int AValue) {
  if (AValue < 0 || AValue >= FVideoFormats.size()) return;
  FVideoFormatIndex = AValue;
  FCurrentVideoFormat = FVideoFormats[AValue];
  if (FOnVideoFormatSelected) FOnVideoFormatSelected(this);
}

void TDSVideo::SetAudioDeviceIndex(int AValue) {
  if (AValue < 0 || AValue >= FAudioDevices.size()) return;
  FAudioDeviceIndex = AValue;
  FCurrentAudioDevice = FAudioDevices[AValue];
  if (FAutoUpdateFormat) MakeAudioFormatList(FCurrentAudioDevice);
  if (FOnAudioDeviceSelected) FOnAudioDeviceSelected(this);
}

void TDSVideo::SetAudioFormatIndex(int AValue) {
  if (AValue < 0 || AValue >= FAudioFormats.size()) return;
  FAudioFormatIndex = AValue;
  FCurrentAudioFormat = FAudioFormats[AValue];
  if (FOnAudioFormatSelected) FOnAudioFormatSelected(this);
}

void TDSVideo::SetCurrentVideoDevice(const QString& AValue) {
  // An unknown name gives -1, which the index setter ignores.
  if (AValue != FCurrentVideoDevice) SetVideoDeviceIndex(IndexOfText(FVideoDevices, AValue));
}

// Unlike the other setters there is no equality check, so choosing the current format again fires
// OnVideoFormatSelected again.
void TDSVideo::SetCurrentVideoFormat(const QString& AValue) { SetVideoFormatIndex(IndexOfText(FVideoFormats, AValue)); }

void TDSVideo::SetCurrentAudioDevice(const QString& AValue) {
  if (AValue != FCurrentAudioDevice) SetAudioDeviceIndex(IndexOfText(FAudioDevices, AValue));
}

void TDSVideo::SetCurrentAudioFormat(const QString& AValue) {
  if (AValue != FCurrentAudioFormat) SetAudioFormatIndex(IndexOfText(FAudioFormats, AValue));
}

void TDSVideo::SetOnVideoDeviceListChange(TNotifyEvent AEvent) {
  // Called at once, so a new listener sees the current list.
  FOnVideoDeviceListChange = std::move(AEvent);
  if (FOnVideoDeviceListChange) FOnVideoDeviceListChange(this);
}

void TDSVideo::SetOnAudioDeviceListChange(TNotifyEvent AEvent) {
  FOnAudioDeviceListChange = std::move(AEvent);
  if (FOnAudioDeviceListChange) FOnAudioDeviceListChange(this);
}

// --- graph control

void TDSVideo::Play() {
  // A pause is resumed; otherwise a stopped graph is started and the property ranges are read from
  // the camera.
  if (FIsPause) {
    if (FVideoSourceFilter) FVideoSourceFilter->Pause(false);
    FIsPause = false;
  } else if (!FIsPlaying) {
    RunGraph(true, false);
    UpdatePropertySync();
  }
  // A listed camera with no format to run has not opened: the panel would show 0X0.
  if (!FIsPlaying && IsHasTheVideoDevice(FCurrentVideoDevice) && !IsHasTheVideoFormat(FCurrentVideoFormat)) return;
  // In every other case, a resume or a call while already playing included, OnVideoOpen fires.
  if (OnVideoOpen) OnVideoOpen(this);
}

void TDSVideo::ChooseListedFormat() {
  if (FVideoFormats.isEmpty() || IsHasTheVideoFormat(FCurrentVideoFormat)) return;
  // A stored text the camera no longer lists (another driver, another
  // camera of the same name): the same size when listed, else the first.
  static const QRegularExpression kSize(QStringLiteral("(\\d+X\\d+)"));
  // E.g. a stored text holding 1280X720: the listed format containing that size is chosen, else
  // index 0, the first YUY2 format in device order.
  const QRegularExpressionMatch size = kSize.match(FCurrentVideoFormat);
  const int same = size.hasMatch() ? IndexOfText(FVideoFormats, GetLFbySF(size.captured(1))) : -1;
  SetVideoFormatIndex(same >= 0 ? same : 0);
}

void TDSVideo::Pause() {
  // The source stays open while paused; resuming only clears the pause.
  if (!FIsPlaying || FIsPause) return;
  if (FVideoSourceFilter) FVideoSourceFilter->Pause(true);
  FIsPause = true;
}

void TDSVideo::Stop() {
  // Must come before the graph stops: SaveToConfig reads the camera only while playing with the
  // source open. OnVideoClose fires even when nothing was playing.
  SaveToConfig();
  RunGraph(false, false);
  if (OnVideoClose) OnVideoClose(this);
}

void TDSVideo::ChangeVideoFormat(const QString& AFormat, bool AAutoRestart) {
  const bool wasPlaying = FIsPlaying;
  const bool wasRecording = FIsRecording;
  const bool wasPaused = FIsPause;
  // The state is recorded first because Stop clears it; the graph restarts only if it was playing,
  // records again only if it was recording, and is paused again if it was.
  Stop();
  SetCurrentVideoFormat(AFormat);
  if (!AAutoRestart) return;
  RunGraph(wasPlaying, wasPlaying && wasRecording);
  if (wasPaused) Pause();
}

// A recorder is only attached when a graph starts, so recording begins with a short stop and
// restart; RecordStop restarts the same way without one.
void TDSVideo::RecordPlay() {
  if (!FIsPlaying || FIsPause) return;
  RunGraph(false, false);
  RunGraph(true, true);
}

void TDSVideo::RecordStop() {
  if (!FIsPlaying || !FIsRecording) return;
  RunGraph(false, false);
  RunGraph(true, false);
}

void TDSVideo::RunGraph(bool AStart, bool ARecord) {
  if (AStart)
    StartGraph(ARecord);
  else
    StopGraph();
}

bool TDSVideo::StartGraph(bool ARecord) {
  // The source is opened only when a device is bound, and the audio source only when an audio
  // device is chosen. Format failures are chosen by index into FVideoMediaTypes through
  // FVideoFormatTypes.
  FirstFrameFlag = true;
  // Activating the graph opens the bound devices.
  if (!FVideoSourceFilter && FVideoBound) FVideoSourceFilter = FCapEnum->OpenVideoDevice(*FVideoBound);
  if (FAudioDeviceIndex != -1 && FAudioBound && !FAudioSourceFilter)
    FAudioSourceFilter = FCapEnum->OpenAudioDevice(*FAudioBound);
  if (FAudioSourceFilter) {
    // Results ignored: a failure here only means a recording without sound.
    if (FAudioFormatIndex >= 0 && FAudioFormatIndex < static_cast<int>(FAudioMediaTypes.size()))
      FAudioSourceFilter->SetFormat(FAudioMediaTypes[static_cast<size_t>(FAudioFormatIndex)]);
    if (FInputLineIndex != -1) FAudioSourceFilter->EnableInputLine(FInputLineIndex);
  }
  if (IsHasTheVideoDevice(FCurrentVideoDevice)) ChooseListedFormat();
  const int formatPos = static_cast<int>(FVideoFormats.indexOf(FCurrentVideoFormat));
  // A camera that is not listed, a stored format it no longer offers, or a
  // format it refuses: nothing runs and no device is left open.
  if (!IsHasTheVideoDevice(FCurrentVideoDevice) || !FVideoSourceFilter || formatPos < 0) {
    ReleaseFilters();
    return false;
  }
  const TVideoFormat& format = FVideoMediaTypes[FVideoFormatTypes[static_cast<size_t>(formatPos)]];
  if (!FVideoSourceFilter->SetFormat(format)) {
    ReleaseFilters();
    return false;
  }
  // The requested size comes first; the active format overrides it when the device reports a
  // positive size.
  FVideoWidth = std::abs(format.Width);
  FVideoHeight = std::abs(format.Height);
  // The device may have adjusted the size; frames come at its size.
  const TVideoFormat active = FVideoSourceFilter->ActiveFormat();
  if (active.Width > 0 && active.Height > 0) {
    FVideoWidth = active.Width;
    FVideoHeight = active.Height;
  }
  // A recorder that fails to open is dropped, and the camera runs without recording.
  bool recording = false;
  if (ARecord) {
    FRecorder = std::make_unique<TAviWriter>();
    std::optional<TAudioFormat> audio;
    if (FAudioSourceFilter) audio = FAudioSourceFilter->ActiveFormat();
    recording = FRecorder->Open(FRecordFile, FVideoWidth, FVideoHeight, active.IntervalDenominator,
                                active.IntervalNumerator, audio);
    if (!recording) FRecorder.reset();
  }
  TAviWriter* recorder = FRecorder.get();
  // The lambda keeps a raw recorder pointer; ReleaseFilters stops the source before it destroys
  // the recorder, so every callback sees a live one.
  const bool started = FVideoSourceFilter->Start([this, recorder](const TFrameBuffer& ABuffer) {
    if (recorder) recorder->WriteVideoFrame(ABuffer.Data, ABuffer.Stride);
    SampleGrabberBuffer(ABuffer.SampleTime, ABuffer);
  });
  if (!started) {
    ReleaseFilters();
    return false;
  }
  // Sound is captured only into a recording; without a recorder the audio source stays open but is
  // not started.
  if (recorder && FAudioSourceFilter)
    FAudioSourceFilter->Start([recorder](const uint8_t* data, size_t length) { recorder->WriteAudio(data, length); });
  FIsPlaying = true;
  FIsPause = false;
  FIsRecording = recording;
  return true;
}

void TDSVideo::StopGraph() {
  // The flags go false first, so property calls see a stopped camera while the sources are torn
  // down.
  FIsPause = false;
  FIsRecording = false;
  FIsPlaying = false;
  ReleaseFilters();
}

// The order is stop, then destroy, then close the recorder last, because the streaming callbacks
// write into it until they are stopped.
void TDSVideo::ReleaseFilters() {
  // Every streaming thread is joined before its buffers and the recorder go.
  if (FAudioSourceFilter) FAudioSourceFilter->Stop();
  if (FVideoSourceFilter) FVideoSourceFilter->Stop();
  FAudioSourceFilter.reset();
  FVideoSourceFilter.reset();
  if (FRecorder) {
    FRecorder->Close();
    FRecorder.reset();
  }
}

// --- frame and snapshot hand-over

void TDSVideo::InvertFrame(platform::Bitmap32& ABitmap) {
  InvertPixels(ABitmap.Bits(), static_cast<size_t>(ABitmap.Width()) * static_cast<size_t>(ABitmap.Height()));
}

bool TDSVideo::CopyFrame(const TFrameBuffer& ABuffer) {
  const int w = ABuffer.Width;
  const int h = ABuffer.Height;
  // YUY2 takes two bytes per pixel, so a stride below w * 2 or a missing buffer is refused.
  if (!ABuffer.Data || w <= 0 || h <= 0 || ABuffer.Stride < w * 2) return false;
  // The last row need not be padded: 640x480 with a stride of 1280 needs 1280 * 479 + 1280 =
  // 614400 bytes.
  const size_t needed = static_cast<size_t>(ABuffer.Stride) * static_cast<size_t>(h - 1) + static_cast<size_t>(w) * 2;
  if (ABuffer.Length < needed) return false;
  FFrameBitmap.SetSize(w, h);  // allocates only when the picture grows
  uint8_t* dst = reinterpret_cast<uint8_t*>(FFrameBitmap.Bits());
  const int dstStride = FFrameBitmap.StrideBytes();
  // A relaxed read is enough for a flag another thread may toggle between frames.
  if (!FVideoInvert.load(std::memory_order_relaxed)) {
    libyuv::YUY2ToARGB(ABuffer.Data, ABuffer.Stride, dst, dstStride, w, h);
    return true;
  }
  // Bands of kInvertBand rows, each converted and then inverted at once; an odd height ends with a
  // one-row band.
  for (int y = 0; y < h; y += kInvertBand) {
    const int rows = std::min(kInvertBand, h - y);
    uint8_t* band = dst + static_cast<size_t>(y) * static_cast<size_t>(dstStride);
    libyuv::YUY2ToARGB(ABuffer.Data + static_cast<size_t>(y) * static_cast<size_t>(ABuffer.Stride), ABuffer.Stride,
                       band, dstStride, w, rows);
    InvertPixels(reinterpret_cast<uint32_t*>(band), static_cast<size_t>(w) * static_cast<size_t>(rows));
  }
  return true;
}

// Runs on the streaming thread. The frame is dropped while the last one is unreleased, because
// FFrameBitmap is still the consumer's.
void TDSVideo::SampleGrabberBuffer(double /*SampleTime*/, const TFrameBuffer& ABuffer) {
  if (bWaitFrameFlush.load(std::memory_order_acquire)) return;  // dropped: the last frame is not released yet
  if (!CopyFrame(ABuffer)) return;
  // The release store publishes the finished bitmap before the message is posted.
  bWaitFrameFlush.store(true, std::memory_order_release);
  QCoreApplication::postEvent(mMsgWnd, new TVideoMessage(TDShowVideoWnd::WM_VIDEOFRAME));
  // A snapshot request is served from the frame just converted, but only once the previous
  // snapshot is released; until then it waits.
  if (bFlagQuerySnapShot.load(std::memory_order_acquire) && !bWaitSnapShotFlush.load(std::memory_order_acquire)) {
    bFlagQuerySnapShot.store(false, std::memory_order_release);
    FSnapShotBitmap.Assign(FFrameBitmap);
    bWaitSnapShotFlush.store(true, std::memory_order_release);
    QCoreApplication::postEvent(mMsgWnd, new TVideoMessage(TDShowVideoWnd::WM_VIDEOSNAPSHOT));
  }
}

// The callback is stored before the flag, so the streaming thread never serves a request without
// it; a second request before the first is served replaces the callback.
void TDSVideo::QuerySnapShot(TQueryFrameCallBack ACallBack) {
  OnQuerySnapShotComplete = std::move(ACallBack);
  bFlagQuerySnapShot.store(true, std::memory_order_release);
}

// The counter lets DoFrame see whether the consumer released the frame itself. After this call the
// streaming thread may overwrite FFrameBitmap, so the consumer must not read it any more.
void TDSVideo::FlushFrame() {
  ++FFrameFlushes;
  bWaitFrameFlush.store(false, std::memory_order_release);
}

void TDSVideo::FlushSnapShot() {
  ++FSnapShotFlushes;
  bWaitSnapShotFlush.store(false, std::memory_order_release);
}

void TDSVideo::DoFrame(QObject* /*Sender*/) {
  // With no consumer the frame stays unreleased, and later frames are dropped until FlushFrame is
  // called.
  if (!FOnFrame) return;
  // Pairs with the streaming thread's release store: the picture is complete.
  static_cast<void>(bWaitFrameFlush.load(std::memory_order_acquire));
  // Called through a copy: the consumer may hand the event on while it runs.
  const TQueryFrameCallBack consumer = FOnFrame;
  const uint64_t flushes = FFrameFlushes;
  try {
    consumer(this, &FFrameBitmap);
  } catch (...) {
    // A failing consumer must not stop delivery for good, but a second
    // flush would release a newer frame that is already pending.
    if (FFrameFlushes == flushes) FlushFrame();
    throw;
  }
}

void TDSVideo::DoSnapShotComplete(QObject* /*Sender*/) {
  // Without a callback the snapshot is released at once, so later requests can be served.
  if (!OnQuerySnapShotComplete) {
    FlushSnapShot();
    return;
  }
  static_cast<void>(bWaitSnapShotFlush.load(std::memory_order_acquire));
  // A copy: the callback may ask for the next snapshot, which replaces it.
  const TQueryFrameCallBack callback = OnQuerySnapShotComplete;
  const uint64_t flushes = FSnapShotFlushes;
  try {
    callback(this, &FSnapShotBitmap);
  } catch (...) {
    if (FSnapShotFlushes == flushes) FlushSnapShot();
    throw;
  }
}

// --- picture properties

TVideoProperty& TDSVideo::PropertyRecord(int AProperty) {
  // No range check here: AProperty must be 0..9; PropertyInfo clamps first, so -3 reads 0 and 12
  // reads 9.
  static TVideoProperty TDSVideo::*const records[10] = {
      &TDSVideo::FPropertyBrightness, &TDSVideo::FPropertyContrast,    &TDSVideo::FPropertyHue,
      &TDSVideo::FPropertySaturation, &TDSVideo::FPropertySharpness,   &TDSVideo::FPropertyGamma,
      &TDSVideo::FPropertyColorEnable, &TDSVideo::FPropertyWhiteBalance,
      &TDSVideo::FPropertyBacklightCompensation, &TDSVideo::FPropertyGain};
  return this->*records[AProperty];
}

const TVideoProperty& TDSVideo::PropertyInfo(int AProperty) const {
  return const_cast<TDSVideo*>(this)->PropertyRecord(std::clamp(AProperty, 0, 9));
}

int32_t& TDSVideo::SaveValue(int AProperty) {
  // Save slots for PushProperty and PopProperty, in the same property order.
  static int32_t TDSVideo::*const saves[10] = {
      &TDSVideo::FSaveBrightness,  &TDSVideo::FSaveContrast,    &TDSVideo::FSaveHue,
      &TDSVideo::FSaveSaturation,  &TDSVideo::FSaveSharpness,   &TDSVideo::FSaveGamma,
      &TDSVideo::FSaveColorEnable, &TDSVideo::FSaveWhiteBalance, &TDSVideo::FSaveBacklightCompensation,
      &TDSVideo::FSaveGain};
  return this->*saves[AProperty];
}

IPropertyTrackBar*& TDSVideo::CtrlOf(int AProperty) {
  // The track bar bound to each property, or null.
  static IPropertyTrackBar* TDSVideo::*const ctrls[10] = {
      &TDSVideo::FCtrlBrightness,  &TDSVideo::FCtrlContrast,    &TDSVideo::FCtrlHue,
      &TDSVideo::FCtrlSaturation,  &TDSVideo::FCtrlSharpness,   &TDSVideo::FCtrlGamma,
      &TDSVideo::FCtrlColorEnable, &TDSVideo::FCtrlWhiteBalance, &TDSVideo::FCtrlBacklightCompensation,
      &TDSVideo::FCtrlGain};
  return this->*ctrls[AProperty];
}

IVideoProcAmp* TDSVideo::ProcAmp() const { return FVideoSourceFilter ? FVideoSourceFilter->ProcAmp() : nullptr; }

bool TDSVideo::ReadVideoProperty(int AProperty, int32_t& AValue) {
  IVideoProcAmp* amp = ProcAmp();
  int32_t value, flags;
  // Succeeds only while playing, with a source that has a proc amp, and when the camera answers;
  // then the record takes the value and its flags.
  if (!FIsPlaying || !amp || !amp->Get(AProperty, value, flags)) return false;
  TVideoProperty& rec = PropertyRecord(AProperty);
  rec.Value = value;
  rec.Flag = flags;
  AValue = value;
  return true;
}

int32_t TDSVideo::GetVideoProperty(int AProperty) {
  // Stopped, it gives 0, not the record's value.
  if (!FIsPlaying) return 0;
  int32_t value;
  // A property the camera lacks gives what its record last held.
  return ReadVideoProperty(AProperty, value) ? value : PropertyRecord(AProperty).Value;
}

void TDSVideo::SetVideoProperty(int AProperty, int32_t AValue) {
  if (!FIsPlaying) return;
  // The record changes even when the source has no proc amp; the camera is written with the flag
  // VideoProcAmp_Flags_Auto.
  PropertyRecord(AProperty).Value = AValue;
  if (IVideoProcAmp* amp = ProcAmp()) amp->Set(AProperty, AValue, VideoProcAmp_Flags_Auto);
}

void TDSVideo::UpdatePropertySync() {
  if (!FIsPlaying) return;
  IVideoProcAmp* amp = ProcAmp();
  for (int p = 0; p < 10; ++p) {
    TVideoProperty& rec = PropertyRecord(p);
    int32_t min, max, step, def, flags;
    // A property whose range the camera reports gets a fresh record; the others keep theirs. Each
    // bound track bar is then reloaded without saving its handler again.
    if (amp && amp->GetRange(p, min, max, step, def, flags)) rec = TVideoProperty{min, max, step, def, flags};
    SyncPropertyControl(p, CtrlOf(p), false);
  }
}

void TDSVideo::SyncPropertyControl(int AProperty, IPropertyTrackBar* vgCtrl, bool AOldEventReplaced) {
  // Does nothing while FLockPropertyCtrl is set, for a null bar, or for an index outside 0..9.
  if (!vgCtrl || FLockPropertyCtrl || AProperty < 0 || AProperty > 9) return;
  if (AOldEventReplaced) {
    TNotifyEvent current = vgCtrl->OnChange();
    // Binding an already bound track bar again must not chain the binding to itself.
    if (!current.target<TPropertyChangeHandler>()) FOldChangeEvent[AProperty] = std::move(current);
  }
  // A copy: the range writes below fire the track bar's change handler,
  // which stores the bar's old value into the record before it is read.
  const TVideoProperty rec = PropertyRecord(AProperty);
  // The tag is how PropertyTrackChange finds the property.
  vgCtrl->SetTag(AProperty);
  vgCtrl->SetMin(static_cast<float>(rec.Min));
  vgCtrl->SetMax(static_cast<float>(rec.Max));
  vgCtrl->SetValue(static_cast<float>(rec.Value));
  // The handler is set after the range and value writes; those writes still reach the handler the
  // bar had before.
  vgCtrl->SetOnChange(TPropertyChangeHandler{this, vgCtrl});
  CtrlOf(AProperty) = vgCtrl;
}

void TDSVideo::PropertyTrackChange(IPropertyTrackBar* ASender) {
  // A bar tagged outside 0..9 is ignored, its saved handler included.
  const int t = ASender->Tag();
  if (t < 0 || t > 9) return;
  SetVideoProperty(t, static_cast<int32_t>(std::lrint(ASender->Value())));  // a half goes to the even neighbour
  // The handler the bar had before binding is still called afterwards.
  if (FOldChangeEvent[t]) FOldChangeEvent[t](ASender->Control());
}

void TDSVideo::PushProperty() {
  // Copies all ten values into the save slots; PopProperty writes them back, and both work only
  // while playing.
  if (!FIsPlaying) return;
  for (int p = 0; p < 10; ++p) SaveValue(p) = GetVideoProperty(p);
}

void TDSVideo::PopProperty() {
  if (!FIsPlaying) return;
  for (int p = 0; p < 10; ++p) SetVideoProperty(p, SaveValue(p));
}

void TDSVideo::SaveToConfig() {
  if (!FIsPlaying || !VideoPropertyConfig) return;
  for (int p = 0; p < 10; ++p) {
    int32_t value;
    // Only values the camera really reported replace what the settings hold.
    if (ReadVideoProperty(p, value)) VideoPropertyConfig->PropertyRecord.*kRecordFields[p] = value;
  }
}

void TDSVideo::LoadFromConfig() {
  if (!FIsPlaying || !VideoPropertyConfig) return;
  for (int p = 0; p < 10; ++p) {
    const int32_t value = VideoPropertyConfig->PropertyRecord.*kRecordFields[p];
    // VideoPropertyUnset marks a field never stored, which leaves the camera's own value.
    if (value != VideoPropertyUnset) SetVideoProperty(p, value);
  }
}
